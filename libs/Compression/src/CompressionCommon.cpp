/*
 * Helpers shared by the compression code: passing messages to the log, translating between type
 * names and their indexes, and opening a nameless temporary file. The two lookups read one table,
 * so an index from the first is valid for the second, and both leave the output alone when they
 * fail.
 */
#include "CompressionCommon.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "SDKLog.h"

namespace datacompressionsdk {

namespace {
// The position is the index that the lookups exchange, so reordering the entries changes the
// number behind a name.
const char *const kTypeNames[] = {"NONE", "LZMA", "C2", "AUTO"};
constexpr int kTypeCount = sizeof kTypeNames / sizeof kTypeNames[0];
}  // namespace

void compressionLog(const char *file, int line, const char *message)
{
    // The message goes in as an argument, so a percent sign in it is not read as a format.
    quorsdk::sdkLog(0, file, line, "%s", message);
}

int compressionTypeFromName(const char *name, int *index)
{
    if (!name || !index) return kInvalidArgument;
    for (int i = 0; i < kTypeCount; ++i) {
        if (std::strcmp(name, kTypeNames[i]) == 0) {
            *index = i;
            return kCompressionOk;
        }
    }
    return kNotFound;
}

int compressionTypeName(int index, const char **name)
{
    if (!name) return kInvalidArgument;
    if (index < 0 || index >= kTypeCount) return kNotFound;
    *name = kTypeNames[index];
    return kCompressionOk;
}

FILE *createTemporaryFile()
{
    std::string pattern;
    try {
        boost::system::error_code ec;
        boost::filesystem::path folder = boost::filesystem::temp_directory_path(ec);
        if (ec || folder.empty()) return nullptr;
        pattern = (folder / "dcs-XXXXXX").string();
    } catch (...) {
        return nullptr;
    }
    // mkstemp creates the file exclusively (O_EXCL, mode 0600): no guessed name is opened.
    int fd = ::mkstemp(&pattern[0]);
    if (fd < 0) return nullptr;
    ::unlink(pattern.c_str());  // the caller gets no name, so nothing else could remove it
    FILE *file = ::fdopen(fd, "wb+");
    // When fdopen fails the descriptor still belongs to this function; on success fclose on the
    // stream closes it.
    if (!file) ::close(fd);
    return file;
}

}  // namespace datacompressionsdk
