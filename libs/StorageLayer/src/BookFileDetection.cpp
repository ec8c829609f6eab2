/*
 * Tells a binary container from a text book by the first bytes of a file, and picks the storage
 * that opens it. detectBookFileFormat tries the container magic and then the text form, while
 * openStorageForFile tests for text alone and hands the rest to BinaryStorage. Both paths end in
 * textFormFrom, which reads forward and leaves the file position wherever it stopped.
 */
#include "BookFileDetection.h"

#include <cstring>

#include "BinaryStorage.h"
#include "FileSystemUtils.h"
#include "QuorTextStorage.h"
#include "SDKResult.h"

namespace quorsdk {

namespace {

const char kBookWord[] = "ZunaroDigitalBook";
constexpr std::size_t kBookWordLength = sizeof kBookWord - 1;

// Takes an int so that a getc result can be passed straight in; EOF is not blank, which ends the
// skipping loop on a file of nothing but blanks.
bool isBlank(int c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The text form from the current position, the first byte already read: blanks, the word,
// then a byte that ends the symbol there (a blank or an opening brace) or the end of the
// file.
bool textFormFrom(int c, FILE *file)
{
    while (isBlank(c)) c = std::getc(file);
    if (c != kBookWord[0]) return false;
    char rest[kBookWordLength - 1];
    if (std::fread(rest, 1, sizeof rest, file) != sizeof rest) return false;
    if (std::memcmp(rest, kBookWord + 1, sizeof rest) != 0) return false;
    int after = std::getc(file);
    // "ZunaroDigitalBook{" passes, while "ZunaroDigitalBooks" fails because the symbol goes on.
    return after == EOF || isBlank(after) || after == '{';
}

}  // namespace

// Reads from the current position without rewinding, and writes format on a match alone.
int detectBookFileFormat(int &format, FILE *file)
{
    if (!file) return kResultMissingArgument;
    int c = std::getc(file);
    if (c == kContainerMagic[0]) {
        for (std::size_t i = 1; i < sizeof kContainerMagic; ++i)
            if (std::getc(file) != kContainerMagic[i]) return kResultMissingArgument;
        format = kBookFileBinaryContainer;
        return QUORSDK_OK;
    }
    if (!textFormFrom(c, file)) return kResultMissingArgument;
    format = kBookFileIonText;
    return QUORSDK_OK;
}

int detectBookFileFormat(int &format, const char *path)
{
    FILE *file = FileSystemUtils::openFile(path, "rb");
    if (!file) return kResultFileNotOpened;
    int result = detectBookFileFormat(format, file);
    std::fclose(file);
    return result;
}

int sniffTextBook(bool &isText, FILE *file)
{
    isText = false;
    if (!file) return kResultMissingArgument;
    // Unlike detectBookFileFormat, the test starts at the first byte whatever was read before.
    std::rewind(file);
    if (!textFormFrom(std::getc(file), file)) return kResultMissingArgument;
    isText = true;
    return QUORSDK_OK;
}

int sniffTextBookFile(bool &isText, const char *path)
{
    FILE *file = FileSystemUtils::openFile(path, "r");
    if (!file) return kResultFileNotOpened;
    int result = sniffTextBook(isText, file);
    std::fclose(file);
    return result;
}

int openStorageForFile(SharedPtr<IBookStorage> &out, const char *path, IContainerFileManager *fileManager)
{
    bool isText = false;
    // A file that can't be opened or isn't text falls through, so the caller then gets
    // BinaryStorage's result and not the sniffing error.
    if (sniffTextBookFile(isText, path) == QUORSDK_OK && isText) return createQuorTextStorage(out, path);
    return BinaryStorage::create(out, path, fileManager);
}

}  // namespace quorsdk
