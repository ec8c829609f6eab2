/*
 * Turns a string id into a shared open file. getFile asks the cache first; on a miss it takes the
 * id's text from the string table as a path, opens it for binary reading, wraps it and stores it
 * in the cache. A failure returns 1 before the store, so a failed open is not remembered and a
 * later call tries the disk again.
 */
#include "FileHandleManager.h"

#include <cstdio>
#include <new>

#include "FileSystemUtils.h"

namespace fileutil {

IFileHandleManager::~IFileHandleManager() {}

FileHandleManager::FileHandleManager(const memoryutil::SharedPtr<FileCache> &cache, stringutil::IStringTable *table)
    : m_cache(cache), m_table(table)
{
}

FileHandleManager::~FileHandleManager() {}

int FileHandleManager::getFile(ionutil::StringID key, memoryutil::SharedPtr<MultiAccessFile> &out)
{
    if (m_cache && m_cache->get(key, out) == 0) return 0;
    if (!m_table) return 1;
    stringutil::StringRef path = m_table->getStringRef(key.id);
    const char *text = path.c_str();
    // Id 0 and ids unknown to the table end here.
    if (!text) return 1;
    FILE *file = quorsdk::FileSystemUtils::openFile(text, "rb");
    if (!file) return 1;
    MultiAccessFile *shared = new (std::nothrow) MultiAccessFile(file);
    // The wrapper owns the FILE once constructed, so it is closed by hand only when there is no
    // wrapper.
    if (!shared) {
        std::fclose(file);
        return 1;
    }
    try {
        out = memoryutil::SharedPtr<MultiAccessFile>(shared);
    } catch (const std::bad_alloc &) {
        return 1;  // the pointer's constructor deleted the shared file
    }
    if (m_cache) m_cache->put(key, out);
    return 0;
}

FileHandleManager *createFileHandleManager(int capacity, stringutil::IStringTable *table)
{
    FileCache *raw = new (std::nothrow) FileCache(capacity);
    if (!raw) return nullptr;
    memoryutil::SharedPtr<FileCache> cache;
    try {
        cache = memoryutil::SharedPtr<FileCache>(raw);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return new (std::nothrow) FileHandleManager(cache, table);
}

}  // namespace fileutil
