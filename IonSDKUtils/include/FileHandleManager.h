// Shared open files keyed by string id: the path is the text of the id in a string table,
// and the most recently used files stay open in an LRU cache.
#ifndef IONSDKUTILS_FILEHANDLEMANAGER_H
#define IONSDKUTILS_FILEHANDLEMANAGER_H

#include <cstddef>

#include "LRUCache.h"
#include "SDKExport.h"
#include "UtilSharedPtr.h"
#include "UtilStreams.h"
#include "UtilStringTable.h"

namespace fileutil {

struct StringIDHash {
    std::size_t operator()(const ionutil::StringID &key) const { return static_cast<std::size_t>(key.id); }
};

struct StringIDEquals {
    bool operator()(const ionutil::StringID &a, const ionutil::StringID &b) const { return a.id == b.id; }
};

typedef cache::LRUCache<ionutil::StringID, memoryutil::SharedPtr<MultiAccessFile>, StringIDHash, StringIDEquals>
    FileCache;

class QUORSDK_API IFileHandleManager {
public:
    virtual ~IFileHandleManager();
    // 0 with the shared file of the id's path; 1 for an id without text or a path that
    // cannot be opened (out then stays as it was).
    virtual int getFile(ionutil::StringID key, memoryutil::SharedPtr<MultiAccessFile> &out) = 0;
};

class QUORSDK_API FileHandleManager : public IFileHandleManager {
public:
    // The table is not owned and must outlive the manager.
    FileHandleManager(const memoryutil::SharedPtr<FileCache> &cache, stringutil::IStringTable *table);
    ~FileHandleManager() override;

    int getFile(ionutil::StringID key, memoryutil::SharedPtr<MultiAccessFile> &out) override;

    FileCache *getCache() const { return m_cache.get(); }

private:
    memoryutil::SharedPtr<FileCache> m_cache;
    stringutil::IStringTable *m_table;
};

// A manager with an empty cache of the capacity; null when memory is short.
QUORSDK_API FileHandleManager *createFileHandleManager(int capacity, stringutil::IStringTable *table);

}  // namespace fileutil

#endif
