/*
 * Sets up and tears down process-wide state, tests what kind of book a file holds, and builds
 * DigitalBook objects from a path or a storage. The text path runs initialize, tests the opening
 * bytes, then creates and loads the book. The storage path does not call initialize itself; it
 * first checks that each reported capability is supported. One mutex guards the initialized flag.
 */
#include "BookFactory.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Condition.h"
#include "ContainerFileManager.h"
#include "DigitalBook.h"
#include "IDBStorage.h"
#include "Mutex.h"
#include "SDKLog.h"
#include "SDKMemory.h"
#include "SDKResult.h"
#include "StorageCapability.h"
#include "SymbolTable.h"
#include "ion_alloc.h"

namespace quorsdk {

namespace {

enum {
    kResultNotABook = 1,
    kResultNoMemory = 17,
};

const char kHeaderWord[] = "ZunaroDigitalBook";

Mutex &factoryMutex()
{
    static Mutex mutex;
    return mutex;
}
bool g_initialized = false;

bool isBlank(int byte)
{
    return byte == '\t' || byte == '\n' || byte == '\r' || byte == ' ';
}

}  // namespace

void BookFactory::initialize()
{
    ScopedMutexLock lock(&factoryMutex());
    // The lowest byte of 0xDEADBEEF is 0xEF, so finding it first in memory confirms a
    // little-endian machine. With NDEBUG the assert vanishes, and the cast to void keeps firstByte
    // used.
    const uint32_t probe = 0xDEADBEEF;
    const uint8_t *firstByte = reinterpret_cast<const uint8_t *>(&probe);
    assert(*firstByte == (uint8_t)0xef);
    (void)firstByte;
    if (!g_initialized) {
        initAllocationTracking();
        ion_allocation_set_page_size(8192, 0);
        SymbolTable::initialize();
        Condition::registerFunctors();
    }
    g_initialized = true;
}

// Undoes the setup in reverse order. The flag is not a count, so one call ends the setup however
// many times initialize ran, and a later initialize does it all again.
void BookFactory::terminate()
{
    ScopedMutexLock lock(&factoryMutex());
    if (!g_initialized) return;
    Condition::unregisterFunctors();
    SymbolTable::terminate();
    releaseAllocationTracking();
    g_initialized = false;
}

// Accepts CONT at the very start, or optional blanks, the header word and at least one blank after
// it. A header that runs straight into end of file is refused, as is CONT after leading blanks.
// The file position is left moved.
bool BookFactory::isTextBook(FILE *file)
{
    if (!file) return false;
    int byte = std::fgetc(file);
    if (byte == 'C') {
        char rest[3];
        return std::fread(rest, 1, 3, file) == 3 && std::memcmp(rest, "ONT", 3) == 0;
    }
    bool header = false;
    for (; byte != EOF; byte = std::fgetc(file)) {
        if (isBlank(byte)) {
            if (header) return true;
            continue;
        }
        if (byte != 'Z' || header) return false;
        // The array size of 18 counts the terminator; taking off that and the Z already read
        // leaves 16 bytes to compare.
        char word[sizeof kHeaderWord - 2];
        if (std::fread(word, 1, sizeof word, file) != sizeof word) return false;
        if (std::memcmp(word, kHeaderWord + 1, sizeof word) != 0) return false;
        header = true;
    }
    return false;
}

int BookFactory::openTextBook(const char *path, SharedPtr<IDigitalBook> &out)
{
    initialize();
    FILE *file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return kResultFileNotOpened;
    bool isBook = isTextBook(file);
    std::fclose(file);
    if (!isBook) return kResultNotABook;

    SharedPtr<DigitalBook> book;
    int rc = createFromFile(book, path);
    if (rc != 0) return rc;
    out = book;
    return 0;
}

// The shared pointer owns the book before loading starts, so after a failed load out still holds a
// book. openTextBook shields its caller from this by loading into a local and passing it on only
// on success.
int BookFactory::createFromFile(SharedPtr<DigitalBook> &out, const char *path)
{
    DigitalBook *book = new DigitalBook();
    if (!adoptShared(out, book)) return kResultNoMemory;
    return book->initFromFile(path);
}

int BookFactory::createFromDatabase(SharedPtr<DigitalBook> &out, const SharedPtr<IDBStorage> &storage,
                                    const char *name)
{
    DigitalBook *book = new DigitalBook();
    if (!adoptShared(out, book)) return kResultNoMemory;
    return book->initFromDatabase(storage, name);
}

int BookFactory::openWithStorage(SharedPtr<IDigitalBook> &out, const SharedPtr<IDBStorage> &storage)
{
    sdkLog(0, __FILE__, __LINE__, "%s:%s\r", kLogInfo, "Opening book using storage ");
    if (!storage) return kResultMissingArgument;
    int rc = checkStorageCapabilities(storage);
    if (rc != 0) return rc;
    const char *name = storage->getName();
    SharedPtr<DigitalBook> book;
    rc = createFromDatabase(book, storage, name ? name : "");
    out = book;
    return rc;
}

int BookFactory::checkStorageCapabilities(const SharedPtr<IDBStorage> &storage)
{
    if (!storage) return kResultMissingArgument;
    std::vector<StorageCapability> rows;
    int rc;
    try {
        rc = storage->getCapabilities(rows);
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    // A storage that answers kDBNotSupported is not refused for it; any rows it did fill in are
    // still checked.
    if (rc != 0 && rc != kDBNotSupported) return mapStorageError(rc);
    for (const StorageCapability &row : rows)
        if (!StorageCapabilityManager::isSupported(row)) return kResultIncompatible;
    return 0;
}

bool BookFactory::isBinaryContainer(const char *path, const SharedPtr<IContainerFileManager> &manager)
{
    if (!manager) return false;
    uint16_t handle = 0;
    int rc = manager->registerFile(path, handle);
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Book couldn't be opened, ErrorCode %ld\r", kLogError, static_cast<long>(rc));
        return false;
    }
    SharedPtr<__ISimpleIStream> stream;
    if (manager->openRange(handle, 0, 4, stream) != 0 || !stream) {
        sdkLog(0, __FILE__, __LINE__, "%s:Unable to read file , filePath %s\r", kLogError, path);
        return false;
    }
    static const char kMagic[4] = {'C', 'O', 'N', 'T'};
    for (char expected : kMagic) {
        char byte = 0;
        if (stream->read(&byte, 1) != 1 || byte != expected) {
            sdkLog(0, __FILE__, __LINE__, "%s:Unsupported file , filePath %s\r", kLogError, path);
            return false;
        }
    }
    return true;
}

int initializeSDK()
{
    BookFactory::initialize();
    return 0;
}

int terminateSDK()
{
    BookFactory::terminate();
    return 0;
}

}  // namespace quorsdk
