// The position and navigation holders of a book. The position maps load their entity once,
// on the first query that needs them; the navigation info initialises once.
#ifndef QUORSDK_BOOKPOSITIONINFO_H
#define QUORSDK_BOOKPOSITIONINFO_H

#include <atomic>
#include <cstdint>

#include <boost/thread/shared_mutex.hpp>

#include "Mutex.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"

namespace quorsdk {

class BookPositionInfo;
class IDigitalBook;

class QUORSDK_API IBookPositionInfo {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IBookPositionInfo() {}
};

class QUORSDK_API IBookNavigationInfo {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IBookNavigationInfo() {}
    // The one-time initialisation; 0.
    virtual int initialize() = 0;
    virtual bool isInitialized() = 0;
};

// A map read from one entity of the book the first time it is needed.
class QUORSDK_API LazyLoadedMap {
public:
    QUORSDK_DECLARE_ALLOCATION
    LazyLoadedMap(IDigitalBook *book, BookPositionInfo *owner);
    virtual ~LazyLoadedMap();
    LazyLoadedMap(const LazyLoadedMap &) = delete;
    LazyLoadedMap &operator=(const LazyLoadedMap &) = delete;

    // Reads the map's entity; its answer is not looked at.
    virtual int load() = 0;
    // Loads once: concurrent first callers wait for one load; a failed load is not retried.
    void ensureLoaded();
    bool isLoaded();

protected:
    IDigitalBook *m_book;
    BookPositionInfo *m_owner;

private:
    bool m_loaded;
    boost::shared_mutex m_lock;
};

// The maps of positions, position ids and locations; each reads its entity type. Their
// tables come with the position layer.
class QUORSDK_API EntityMap : public virtual LazyLoadedMap {
public:
    EntityMap(IDigitalBook *book, BookPositionInfo *owner, SymbolID entityType);
    // Asks the storage for the entities of the type: 0 when there are some, else its code.
    int load() override;
    // How often load ran (at most once).
    int loadCount() const { return m_loads.load(); }

private:
    SymbolID m_entityType;
    std::atomic<int> m_loads;
};

class QUORSDK_API PositionMap : public EntityMap {
public:
    PositionMap(IDigitalBook *book, BookPositionInfo *owner);
};

class QUORSDK_API PositionIdMap : public EntityMap {
public:
    PositionIdMap(IDigitalBook *book, BookPositionInfo *owner);
};

class QUORSDK_API LocationMap : public EntityMap {
public:
    LocationMap(IDigitalBook *book, BookPositionInfo *owner);
    bool computed;
};

class QUORSDK_API BookPositionInfo : public IBookPositionInfo {
public:
    explicit BookPositionInfo(IDigitalBook *book);
    ~BookPositionInfo() override;

    PositionMap positionMap;
    PositionIdMap positionIdMap;
    LocationMap locationMap;

private:
    IDigitalBook *m_book;
    Mutex m_mutex;
};

class QUORSDK_API BookNavigationInfo : public IBookNavigationInfo {
public:
    explicit BookNavigationInfo(IDigitalBook *book);
    ~BookNavigationInfo() override;

    int initialize() override;
    bool isInitialized() override;

private:
    IDigitalBook *m_book;
    bool m_initialized;
    Mutex m_mutex;
};

}  // namespace quorsdk

#endif
