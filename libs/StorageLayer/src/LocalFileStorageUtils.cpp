/*
 * Wraps Boost.Filesystem for the storage code and reads string lists from Ion files. Paths arrive
 * as strings and go through one conversion to the native form before any file system call. Most
 * helpers report failure through a return value or an error code, while the two removal helpers
 * drop errors. Copying into a folder checks the source first, then creates the folder if needed,
 * and copies last.
 */
#include "LocalFileStorageUtils.h"

#include "FileSystemUtils.h"
#include "IonReaderPool.h"
#include "SDKLog.h"
#include "ion_reader.h"
#include "ion_stream.h"

namespace fs = boost::filesystem;

namespace quorsdk {
namespace LocalFileStorageUtils {

namespace {

fs::path pathOf(const std::string &text)
{
    return fs::path(FileSystemUtils::nativePath(text.c_str()));
}

// The folder that holds the file; "." for a bare name.
fs::path folderOf(const fs::path &file)
{
    fs::path parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Equivalence asks the file system, so two spellings of one folder match. It fails when a path
// cannot be examined, and then the normalized texts are compared: "a/./b" equals "a/b".
bool sameFolder(const fs::path &a, const fs::path &b)
{
    boost::system::error_code ec;
    bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
    return a.lexically_normal() == b.lexically_normal();
}

}  // namespace

int copyFileIntoFolder(const std::string &source, const std::string &folder)
{
    fs::path from = pathOf(source);
    fs::path to = pathOf(folder);
    boost::system::error_code ec;

    fs::file_status sourceStatus = fs::status(from, ec);
    // A missing file also sets the error code, so it is let through here to reach the logged
    // message below. Other errors return without a log line.
    if (ec && sourceStatus.type() != fs::file_not_found) return kCopySourceMissing;
    if (!fs::is_regular_file(sourceStatus)) {
        sdkLog(0, __FILE__, __LINE__, "%s:Source file %s does not exist\r", kLogError, source.c_str());
        return kCopySourceMissing;
    }

    fs::file_status folderStatus = fs::status(to, ec);
    if (ec && folderStatus.type() != fs::file_not_found) {
        sdkLog(0, __FILE__, __LINE__, "%s:Unable to check destination directory %s\r", kLogError, folder.c_str());
        return kCopyDestinationFailed;
    }
    if (folderStatus.type() == fs::file_not_found) {
        // Creates the last level alone: with "a/b" missing and "a" missing too, this fails. False
        // without an error means that nothing new was made, which is treated as a failure as well.
        bool made = fs::create_directory(to, ec);
        if (ec) return kCopyDestinationFailed;
        if (!made) {
            sdkLog(0, __FILE__, __LINE__, "%s:Unable to create destination directory %s\r", kLogError,
                   folder.c_str());
            return kCopyDestinationFailed;
        }
    }

    // The file is already where it should go; copying would make it its own target.
    if (sameFolder(folderOf(from), to)) return 0;

    fs::copy_file(from, to / from.filename(), fs::copy_options::overwrite_existing, ec);
    return ec ? kCopyDestinationFailed : 0;
}

// Expects a container as the first value and adds its direct string children to the set, which
// drops duplicates. Existing entries stay, and after an error so do the strings read before it.
int readStringList(FILE *file, std::set<std::string> &out)
{
    ION_STREAM *stream = nullptr;
    iERR err = ion_stream_open_file(file, &stream);
    if (err) return err;
    ION_READER *reader = nullptr;
    ION_READER_OPTIONS options = defaultIonReaderOptions();
    err = ion_reader_open(&reader, stream, &options);
    if (err) {
        ion_stream_close(stream);
        return err;
    }

    ION_TYPE type = tid_none;
    err = ion_reader_next(reader, &type);
    // A first value that cannot be entered gives an error here, which skips the loop and goes
    // straight to the two closes.
    if (!err) err = ion_reader_step_in(reader);
    while (!err) {
        err = ion_reader_next(reader, &type);
        if (err || type == tid_EOF) break;
        if (type != tid_STRING) continue;
        BOOL isNull = FALSE;
        // One line serves two cases: a null string is passed over with err still zero, while an
        // error ends the loop through its condition.
        if ((err = ion_reader_is_null(reader, &isNull)) != IERR_OK || isNull) continue;
        ION_STRING text;
        ion_string_init(&text);
        if ((err = ion_reader_read_string(reader, &text)) != IERR_OK) break;
        try {
            out.insert(text.value ? std::string(reinterpret_cast<const char *>(text.value),
                                                static_cast<std::size_t>(text.length))
                                  : std::string());
        } catch (const std::bad_alloc &) {
            err = IERR_NO_MEMORY;
        }
    }
    if (!err) err = ion_reader_step_out(reader);

    // The reader goes first because it still refers to the stream, which was opened separately and
    // needs its own close. The earliest error is the one reported.
    iERR closeReader = ion_reader_close(reader);
    iERR closeStream = ion_stream_close(stream);
    if (!err) err = closeReader ? closeReader : closeStream;
    return err;
}

bool fileExists(const std::string &path)
{
    boost::system::error_code ec;
    fs::file_status status = fs::status(pathOf(path), ec);
    // A status that cannot be determined counts as absent, so removeIfExists then does nothing.
    return !ec && fs::exists(status);
}

bool isRegularFile(const std::string &path, boost::system::error_code &error)
{
    return fs::is_regular_file(pathOf(path), error);
}

void removeIfExists(const std::string &path)
{
    if (!fileExists(path)) return;
    boost::system::error_code ec;
    // Removes a folder with everything in it, unlike removeFile, which fails on a folder that is
    // not empty.
    fs::remove_all(pathOf(path), ec);
}

void copyFile(const std::string &source, const std::string &target, fs::copy_options option,
              boost::system::error_code &error)
{
    fs::copy_file(pathOf(source), pathOf(target), option, error);
}

void removeFile(const std::string &path)
{
    boost::system::error_code ec;
    fs::remove(pathOf(path), ec);
}

bool pathsEqual(const std::string &a, const std::string &b)
{
    // Compares the converted paths by their parts without asking the file system, so links and
    // "a/../b" against "b" count as different.
    return pathOf(a) == pathOf(b);
}

}  // namespace LocalFileStorageUtils
}  // namespace quorsdk
