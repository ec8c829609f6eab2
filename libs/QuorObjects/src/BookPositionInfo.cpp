#include "BookPositionInfo.h"

#include <mutex>
#include <shared_mutex>

#include "IBookStorage.h"
#include "IDigitalBook.h"

namespace quorsdk {

LazyLoadedMap::LazyLoadedMap(IDigitalBook *book, BookPositionInfo *owner)
    : m_book(book), m_owner(owner), m_loaded(false)
{
}

LazyLoadedMap::~LazyLoadedMap() {}

void LazyLoadedMap::ensureLoaded()
{
    {
        std::shared_lock<boost::shared_mutex> shared(m_lock);
        if (m_loaded) return;
    }
    std::unique_lock<boost::shared_mutex> exclusive(m_lock);
    if (m_loaded) return;
    load();
    m_loaded = true;
}

bool LazyLoadedMap::isLoaded()
{
    std::shared_lock<boost::shared_mutex> shared(m_lock);
    return m_loaded;
}

EntityMap::EntityMap(IDigitalBook *book, BookPositionInfo *owner, SymbolID entityType)
    : LazyLoadedMap(book, owner), m_entityType(entityType), m_loads(0)
{
}

int EntityMap::load()
{
    ++m_loads;
    SharedPtr<IBookStorage> storage;
    if (!m_book || m_book->getBookStorage(storage) != 0 || !storage) return 1;
    ObjectStreamVector found;
    return storage->getObjectsByType(found, m_entityType);
}

PositionMap::PositionMap(IDigitalBook *book, BookPositionInfo *owner)
    : LazyLoadedMap(book, owner), EntityMap(book, owner, kSym_position_map)
{
}

PositionIdMap::PositionIdMap(IDigitalBook *book, BookPositionInfo *owner)
    : LazyLoadedMap(book, owner), EntityMap(book, owner, kSym_position_id_map)
{
}

LocationMap::LocationMap(IDigitalBook *book, BookPositionInfo *owner)
    : LazyLoadedMap(book, owner), EntityMap(book, owner, kSym_location_map), computed(false)
{
}

BookPositionInfo::BookPositionInfo(IDigitalBook *book)
    : positionMap(book, this), positionIdMap(book, this), locationMap(book, this), m_book(book)
{
}

BookPositionInfo::~BookPositionInfo() {}

BookNavigationInfo::BookNavigationInfo(IDigitalBook *book) : m_book(book), m_initialized(false) {}

BookNavigationInfo::~BookNavigationInfo() {}

int BookNavigationInfo::initialize()
{
    ScopedMutexLock lock(&m_mutex);
    m_initialized = true;
    return 0;
}

bool BookNavigationInfo::isInitialized()
{
    ScopedMutexLock lock(&m_mutex);
    return m_initialized;
}

}  // namespace quorsdk
