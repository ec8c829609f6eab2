#include "BookPositionInfo.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "IBookStorage.h"
#include "IDigitalBook.h"
#include "PositionMapCreators.h"
#include "SDKLog.h"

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
    m_loaded.store(true, std::memory_order_release);
}

bool LazyLoadedMap::isLoaded()
{
    return m_loaded.load(std::memory_order_acquire);
}

EntityMap::EntityMap(IDigitalBook *book, BookPositionInfo *owner, SymbolID entityType)
    : LazyLoadedMap(book, owner), m_entityType(entityType), m_loads(0)
{
}

int EntityMap::entities(ObjectStreamVector &out)
{
    SharedPtr<IBookStorage> storage;
    if (!m_book || m_book->getBookStorage(storage) != 0 || !storage) return 1;
    int rc = storage->getObjectsByType(out, m_entityType);
    if (rc == 0 && out.empty()) rc = 13;
    return rc;
}

int EntityMap::load()
{
    ++m_loads;
    ObjectStreamVector found;
    return entities(found);
}

PositionMap::PositionMap(IDigitalBook *book, BookPositionInfo *owner)
    : LazyLoadedMap(book, owner), EntityMap(book, owner, kSym_position_map)
{
}

int PositionMap::load()
{
    ++m_loads;
    ObjectStreamVector found;
    int rc = entities(found);
    if (rc != 0) return rc;
    PositionMapCreator creator(m_book);
    for (const SharedPtr<IObjectStream> &entity : found) {
        SharedPtr<__ISimpleIStream> content;
        if (!entity || entity->getStream(content) != 0) content.reset();
        rc = creator.parse(content, rows);
    }
    return rc;
}

int PositionMap::sectionOf(uint32_t elementId, uint32_t &sectionId)
{
    ensureLoaded();
    auto row = std::partition_point(rows.begin(), rows.end(), [elementId](const SectionElementRange &r) {
        return r.firstElementId < elementId && r.lastElementId < elementId;
    });
    if (row == rows.end() || row->firstElementId > elementId || elementId > row->lastElementId) return 13;
    sectionId = row->sectionId;
    return 0;
}

PositionIdMap::PositionIdMap(IDigitalBook *book, BookPositionInfo *owner)
    : LazyLoadedMap(book, owner), EntityMap(book, owner, kSym_position_id_map)
{
}

int PositionIdMap::load()
{
    ++m_loads;
    ObjectStreamVector found;
    int rc = entities(found);
    if (rc != 0) return rc;
    SharedPtr<__ISimpleIStream> content;
    if (!found[0] || found[0]->getStream(content) != 0) content.reset();
    PositionIdMapCreator creator(m_book);
    rc = creator.parse(content, sectionIndex, sections);
    if (found.size() > 1)
        sdkLog(0, __FILE__, __LINE__, "%s:Found multiple position id maps in the file (Error Code: %d)\r", kLogError, 3);
    return rc;
}

int PositionIdMap::getMaxPositionId(uint32_t &out)
{
    ensureLoaded();
    if (sections.empty()) return 13;
    out = sections.back().lastPositionId;
    return 0;
}

size_t PositionIdMap::sectionRowFor(uint32_t positionId) const
{
    auto row = std::partition_point(sections.begin(), sections.end(), [positionId](const PositionIdSection &s) {
        return s.firstPositionId < positionId && s.lastPositionId < positionId;
    });
    return static_cast<size_t>(row - sections.begin());
}

int PositionIdMap::findSectionByPositionId(uint32_t positionId, PositionIdSection &out)
{
    ensureLoaded();
    size_t i = sectionRowFor(positionId);
    if (i >= sections.size()) return 13;
    if (ensureSectionLoaded(sections[i].sectionId) != 0) return 13;
    out = sections[i];
    return 0;
}

int PositionIdMap::findSectionByElement(uint32_t elementId, PositionIdSection &out)
{
    ensureLoaded();
    uint32_t sectionId = 0;
    if (!m_owner || m_owner->getSectionIdForElement(elementId, sectionId) != 0) return 13;
    size_t i;
    auto found = sectionIndex.find(sectionId);
    if (found != sectionIndex.end())
        i = found->second;
    else if (sectionIndex.empty() && sections.size() == 1)
        i = 0;
    else
        return 13;
    if (i >= sections.size()) return 13;
    if (ensureSectionLoaded(sections[i].sectionId) != 0) return 13;
    out = sections[i];
    return 0;
}

int PositionIdMap::ensureSectionLoaded(uint32_t sectionId)
{
    if (sectionIndex.empty()) return sections.empty() ? 13 : 0;
    auto found = sectionIndex.find(sectionId);
    if (found == sectionIndex.end() || found->second >= sections.size()) return 13;
    PositionIdSection &row = sections[found->second];
    if (row.loaded.load(std::memory_order_acquire)) return 0;

    std::unique_lock<boost::shared_mutex> exclusive(m_lock);
    if (row.loaded.load(std::memory_order_acquire)) return 0;
    SharedPtr<IBookStorage> storage;
    if (!m_book) return 1;
    int rc = m_book->getBookStorage(storage);
    if (rc != 0) return rc;
    if (!storage) return 1;
    SharedPtr<IObjectStream> entity;
    rc = storage->getObjectOfType(entity, kSym_section_position_id_map, sectionId);
    if (rc != 0) return rc;
    if (!entity) return 0;
    SharedPtr<__ISimpleIStream> content;
    if (entity->getStream(content) != 0) content.reset();
    SharedPtr<_PidAccessor> table;
    SectionPositionIDMapCreator creator(m_book);
    rc = creator.parse(content, table);
    if (rc != 0) return rc;
    row.table = table;
    row.loaded.store(true, std::memory_order_release);
    return 0;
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

int BookPositionInfo::getSectionIdForElement(uint32_t elementId, uint32_t &sectionId)
{
    return positionMap.sectionOf(elementId, sectionId);
}

int BookPositionInfo::getMaxPositionId(uint32_t &out)
{
    return positionIdMap.getMaxPositionId(out);
}

int BookPositionInfo::positionFromPositionId(uint32_t positionId, Position &out, bool preferFirst)
{
    uint32_t max = 0;
    if (positionIdMap.getMaxPositionId(max) != 0 || positionId > max) return 13;
    PositionIdSection section;
    if (positionIdMap.findSectionByPositionId(positionId, section) != 0 || !section.table) return 13;
    if (positionId < section.firstPositionId) return 13;
    const std::vector<PositionIdEntry> &rows = section.table->rows;
    const uint32_t rel = positionId - section.firstPositionId;
    auto r = preferFirst
                 ? std::lower_bound(rows.begin(), rows.end(), rel,
                                    [](const PositionIdEntry &e, uint32_t v) { return e.positionId < v; })
                 : std::upper_bound(rows.begin(), rows.end(), rel,
                                    [](uint32_t v, const PositionIdEntry &e) { return v < e.positionId; });
    if (!(preferFirst && r != rows.end() && r->positionId == rel)) {
        if (r == rows.begin()) return 13;
        --r;
    }
    Position position;
    position.elementId = r->elementId;
    position.value.kind = PositionValue::kFromBytes;
    position.value.tagged.setWord(r->offset + (rel - r->positionId));
    out = position;
    return 0;
}

int BookPositionInfo::getPositionIdFromPosition(const Position &position, uint32_t &out)
{
    PositionIdSection section;
    if (positionIdMap.findSectionByElement(position.elementId, section) != 0 || !section.table) return 13;
    const PositionIdMap::_PidAccessor &table = *section.table;
    const size_t count = table.rows.size();
    auto range = table.elements.equal_range(position.elementId);
    if (range.first == range.second) return 13;
    uint32_t v = 0;
    if (!valueWord(position.value, v)) v = 0;
    // The element's entries are in row order; an index outside the table counts as not below.
    auto entry = std::partition_point(range.first, range.second, [&](const std::pair<const uint32_t, uint32_t> &e) {
        return e.second < count && table.rows[e.second].offset < v;
    });
    if (entry == range.second) {
        --entry;
    } else if (entry->second >= count || table.rows[entry->second].offset != v) {
        if (entry == range.first) return 13;
        --entry;
    }
    const uint32_t index = entry->second;
    if (index >= count) return 13;
    const PositionIdEntry &row = table.rows[index];
    const uint64_t base = uint64_t(row.positionId) + section.firstPositionId;
    if (position.value.kind == PositionValue::kPair) {
        if (base > 0xFFFFFFFFu) return 13;
        out = static_cast<uint32_t>(base);
        return 0;
    }
    if (index + 1 >= count) return 13;
    size_t next = index + 1;
    while (next < count && table.rows[next].positionId == row.positionId) ++next;
    if (next >= count || table.rows[next].positionId < row.positionId) return 13;
    const uint32_t length = table.rows[next].positionId - row.positionId;
    if (v < row.offset || v - row.offset > length - 1) return 13;
    const uint64_t result = base + (v - row.offset);
    if (result > 0xFFFFFFFFu) return 13;
    out = static_cast<uint32_t>(result);
    return 0;
}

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
