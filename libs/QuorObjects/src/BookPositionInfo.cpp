/*
 * Translates between a book's position ids, element positions, sections and locations. Three maps
 * load on first use: ranges of element ids give a section, a section's table gives position ids,
 * and the location list is read from the book or built at a fixed spacing. The location map calls
 * back into its owner while loading and so loads the other two under its own lock; those two must
 * not call into it. PositionIdIterator walks the tables section by section and underlies the
 * location searches and the splitting of ranges.
 */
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

// The result of load is not looked at, so a load that returns an error is not tried again; lookups
// notice it by finding the map's data empty. load runs under the exclusive m_lock and must not
// call ensureLoaded on the same map.
void LazyLoadedMap::ensureLoaded()
{
    // Once loaded, lookups need no lock: the flag is stored after the load, with release.
    if (m_loaded.load(std::memory_order_acquire)) return;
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

// Returns 1 without a usable storage and 13 when the storage has no object of the type, so after 0
// the vector has at least one element.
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

// The binary search needs rows sorted by element id without overlaps. With rows 1..10 and 15..20,
// element 10 stops at the first row, while 12 stops at the second, whose first id is larger, and
// gives 13.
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
    // Only the first object is read; entities has made sure there is one. Further objects are
    // logged but do not change the return code.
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

// Gives the first section that does not end before the id, or the section count when there is
// none. With sections 0..99 and 100..249, id 99 gives 0, 100 gives 1 and 250 gives 2, so callers
// must check the result against the size.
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
    // Without an index, a map of exactly one section can still be used, as there is no doubt which
    // row is meant.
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

// Fetches one section's table on first need. With an empty index nothing is fetched, and the row
// has to hold its table from load already. A loaded row is read without the lock: the table is
// stored before the flag is set with release, so a reader that sees the flag also sees the table.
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
    // Success without a table: loaded stays false, so a later call asks again, and callers have to
    // test the table itself.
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

// Prepares a walk from the row covering start through the whole section that holds end; a caller
// wanting to stop at end must compare ids itself. An early return leaves m_done true, so next
// yields nothing.
PositionIdIterator::PositionIdIterator(PositionIdMap &map, uint32_t start, uint32_t end)
    : m_map(map), m_section(0), m_stop(0), m_row(0), m_first(true), m_done(true)
{
    map.ensureLoaded();
    const size_t count = map.sections.size();
    m_section = map.sectionRowFor(start);
    m_stop = map.sectionRowFor(end);
    if (m_stop < count) ++m_stop;
    if (m_section >= m_stop || !enterSection(m_section)) return;
    const uint32_t first = map.sections[m_section].firstPositionId;
    const uint32_t rel = start > first ? start - first : 0;
    const std::vector<PositionIdEntry> &rows = m_table->rows;
    // Picks the last row that starts at or before start. With relative ids 0, 15 and 40 and start
    // 120 in a section beginning at 100, rel is 20, upper_bound lands on index 2 and m_row becomes
    // 1.
    auto r = std::upper_bound(rows.begin(), rows.end(), rel,
                              [](uint32_t v, const PositionIdEntry &e) { return v < e.positionId; });
    m_row = r == rows.begin() ? 0 : static_cast<size_t>(r - rows.begin()) - 1;
    m_done = false;
}

bool PositionIdIterator::enterSection(size_t section)
{
    if (section >= m_map.sections.size()) return false;
    if (m_map.ensureSectionLoaded(m_map.sections[section].sectionId) != 0) return false;
    PositionIdSection &row = m_map.sections[section];
    if (!row.loaded.load(std::memory_order_acquire) || !row.table) return false;
    m_table = row.table;
    m_row = 0;
    return true;
}

// Steps to the next row and moves into the next section when the rows run out. A section that
// cannot be entered ends the walk with 13, just like the real end. Row ids are relative, so the
// section's first id is added: 15 in a section starting at 100 is reported as 115.
int PositionIdIterator::next(PositionIdEntry &out)
{
    if (m_done) return 13;
    bool yield = false;
    // The constructor has already placed m_row on the starting row, so the first call must not
    // step past it.
    if (m_first) {
        m_first = false;
        yield = m_row < m_table->rows.size();
    }
    while (!yield) {
        ++m_row;
        if (m_row >= m_table->rows.size()) {
            ++m_section;
            if (m_section >= m_stop || !enterSection(m_section)) {
                m_done = true;
                return 13;
            }
            if (m_table->rows.empty()) {
                m_row = 0;
                continue;
            }
            m_row = 0;
        }
        // Terminators of the sections before the last one are not positions.
        const bool terminator = m_row + 1 == m_table->rows.size();
        yield = !(terminator && m_section + 1 < m_stop);
        if (m_table->rows.empty()) yield = false;
    }
    const PositionIdEntry &row = m_table->rows[m_row];
    out.positionId = m_map.sections[m_section].firstPositionId + row.positionId;
    out.elementId = row.elementId;
    out.offset = row.offset;
    return 0;
}

LocationMap::LocationMap(IDigitalBook *book, BookPositionInfo *owner)
    : LazyLoadedMap(book, owner), EntityMap(book, owner, kSym_location_map), defaultsTried(false), computed(false)
{
}

int LocationMap::load()
{
    ++m_loads;
    int rc = m_owner ? m_owner->loadLocationMap() : 1;
    if (rc != 0)
        sdkLog(0, __FILE__, __LINE__, "%s:initializing location_map failed with error code %d\r", kLogError, rc);
    return rc;
}

// Builds locations only if loading left none, so ensureLoaded has to come first. It takes m_lock
// exclusively, so calling it with the shared lock held would deadlock.
void LocationMap::ensureDefaultLocations()
{
    if (defaultsTried.load(std::memory_order_acquire)) return;
    std::unique_lock<boost::shared_mutex> exclusive(m_lock);
    if (defaultsTried.load(std::memory_order_acquire)) return;
    if (locations.empty()) {
        std::vector<Position> built;
        std::unordered_map<uint32_t, uint32_t> starts;
        int rc = buildDefaultLocations(built, starts);
        if (rc != 0)
            sdkLog(0, __FILE__, __LINE__, "%s:initializing default location_map failed with error code %d\r", kLogError, rc);
        locations.swap(built);
        sectionStartLocations.swap(starts);
    }
    defaultsTried.store(true, std::memory_order_release);
}

int LocationMap::buildDefaultLocations(std::vector<Position> &out, std::unordered_map<uint32_t, uint32_t> &starts)
{
    out.clear();
    if (!m_owner) return 1;
    uint32_t max = 0;
    int rc = m_owner->getMaxPositionId(max);
    if (rc != 0) return rc;
    // The 64-bit counter cannot wrap when max is close to the 32-bit limit. Location n starts at
    // position id (n - 1) * kDefaultSpacing, so a max of 2 * kDefaultSpacing + 5 gives three
    // locations.
    for (uint64_t p = 0; p <= max; p += kDefaultSpacing) {
        Position position;
        rc = m_owner->getPositionFromPositionId(static_cast<uint32_t>(p), position);
        if (rc != 0) return rc;
        out.push_back(position);
    }
    return indexSectionLocations(out, starts);
}

int LocationMap::indexSectionLocations(const std::vector<Position> &from, std::unordered_map<uint32_t, uint32_t> &starts)
{
    if (from.empty()) return 1;
    if (!m_owner) return 1;
    uint32_t max = 0;
    if (m_owner->getMaxPositionId(max) != 0) return 13;
    PositionIdIterator walk(m_owner->positionIdMap, 0, max);
    if (walk.isEmpty()) return 13;
    PositionIdEntry entry{0, 0, 0};
    bool exhausted = false;
    for (size_t i = 0; i < from.size() && !exhausted; ++i) {
        // Elements passed on the way to index i belong to the location before it, whose 1-based
        // number is i. Index 2 is location 3, so they get 2; those ahead of the first location get
        // 1.
        const uint32_t number = i == 0 ? 1 : static_cast<uint32_t>(i);
        if (walk.next(entry) != 0) break;
        while (entry.elementId != from[i].elementId) {
            uint32_t section = 0;
            // emplace keeps the first number stored for a section, so later elements of it do not
            // move its start.
            if (m_owner->getSectionIdForElement(entry.elementId, section) == 0) starts.emplace(section, number);
            if (walk.next(entry) != 0) {
                exhausted = true;
                break;
            }
        }
    }
    return 0;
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

// Several rows can share a position id. preferFirst takes the first row with exactly that id;
// otherwise the last row at or before it is used. With relative ids 0, 10, 10 and 25, rel 10 gives
// index 1 with preferFirst and index 2 without; rel 12 gives index 2 both ways, with 2 added to
// the row's offset.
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

// Finds the element's row that covers the value, then adds the distance from the row's offset to
// its position id. With a row at relative id 15 and offset 0, a next id of 40 and a section
// starting at 100, value 24 gives 139, while 25 lies past the row's 25 positions and returns 13. A
// kPair value gets the row's own id with nothing added.
int BookPositionInfo::getPositionIdFromPosition(Position position, uint32_t &out)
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
    // The search lands on the first entry whose offset is not below v. Unless that matches
    // exactly, the entry before it covers v: offsets 0 and 50 with v 30 land on 50 and step back
    // to 0.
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
    // Rows with the same id are skipped so that the length below is at least 1; with a length of
    // 0, length - 1 would wrap and let any larger offset through.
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

int BookPositionInfo::loadLocationMap()
{
    SharedPtr<IBookStorage> storage;
    if (!m_book) return 1;
    int rc = m_book->getBookStorage(storage);
    if (rc != 0) return rc;
    if (!storage) return 1;
    ObjectStreamVector found;
    rc = storage->getObjectsByType(found, kSym_location_map);
    if (rc != 0) return rc;
    if (found.empty()) return 13;
    LocationMapCreator::ReadingOrders table;
    LocationMapCreator creator(m_book);
    for (const SharedPtr<IObjectStream> &entity : found) {
        SharedPtr<__ISimpleIStream> content;
        if (!entity || entity->getStream(content) != 0) content.reset();
        rc = creator.parse(content, table);
        if (rc != 0) return rc;
    }
    if (table.empty()) return 1;
    auto chosen = std::find_if(table.begin(), table.end(),
                               [](const LocationMapCreator::ReadingOrders::value_type &e) { return e.first == kSym_default; });
    if (chosen == table.end()) chosen = table.begin();
    std::unordered_map<uint32_t, uint32_t> starts;
    // An indexing failure is returned, and LocationMap::load logs it, but the locations are kept
    // all the same and can still be looked up.
    rc = locationMap.indexSectionLocations(chosen->second, starts);
    // Called from the location map's load, under its exclusive lock.
    locationMap.locations.swap(chosen->second);
    locationMap.sectionStartLocations.swap(starts);
    return rc;
}

int BookPositionInfo::getPositionForLocation(uint32_t location, Position &out)
{
    locationMap.ensureLoaded();
    locationMap.ensureDefaultLocations();
    std::shared_lock<boost::shared_mutex> shared(locationMap.m_lock);
    const std::vector<Position> &locations = locationMap.locations;
    // Locations are numbered from 1. Zero is tested first, as location - 1 would wrap.
    if (location == 0 || location - 1 >= locations.size()) return 13;
    out = locations[location - 1];
    return 0;
}

// Walks the position rows and the locations side by side to find the last location at or before
// the position. With locations at offsets 0 and 50 of one element, offset 30 is less than the
// second and gives 1, while 50 matches it and gives 2. An element met before a location's own
// element belongs to the previous location, or to location 1 when there is none.
int BookPositionInfo::getLocationForPosition(Position position, uint32_t &out)
{
    locationMap.ensureLoaded();
    locationMap.ensureDefaultLocations();
    std::shared_lock<boost::shared_mutex> shared(locationMap.m_lock);
    const std::vector<Position> &locations = locationMap.locations;
    if (locations.empty()) return 13;
    uint32_t max = 0;
    if (getMaxPositionId(max) != 0) return 13;
    PositionIdIterator walk(positionIdMap, 0, max);
    if (walk.isEmpty()) return 13;
    PositionIdEntry entry{0, 0, 0};
    if (walk.next(entry) != 0) return 13;
    for (size_t i = 0; i < locations.size(); ++i) {
        const uint32_t number = i == 0 ? 1 : static_cast<uint32_t>(i);
        const Position &location = locations[i];
        while (entry.elementId != location.elementId) {
            if (entry.elementId == position.elementId) {
                out = number;
                return 0;
            }
            if (walk.next(entry) != 0) return 13;
        }
        if (location.elementId == position.elementId) {
            if (lessThan(position.value, location.value)) {
                out = number;
                return 0;
            }
            if (position.value == location.value) {
                out = static_cast<uint32_t>(i + 1);
                return 0;
            }
        }
    }
    // No location lies beyond the position, so it belongs to the last one, but only if it resolves
    // to a position id; otherwise that error is returned.
    uint32_t pid = 0;
    int rc = getPositionIdFromPosition(position, pid);
    if (rc != 0) return rc;
    out = static_cast<uint32_t>(locations.size());
    return 0;
}

int BookPositionInfo::getLocationCount(uint32_t &out)
{
    locationMap.ensureLoaded();
    {
        std::shared_lock<boost::shared_mutex> shared(locationMap.m_lock);
        if (!locationMap.locations.empty()) {
            out = static_cast<uint32_t>(locationMap.locations.size());
            return 0;
        }
    }
    uint32_t max = 0;
    if (getMaxPositionId(max) != 0) return 13;
    // The number of default locations the first location query builds.
    out = max / LocationMap::kDefaultSpacing + 1;
    return 0;
}

// A section with no recorded start reports location 1 instead of an error.
uint32_t BookPositionInfo::getSectionStartLocation(uint32_t sectionId)
{
    locationMap.ensureLoaded();
    std::shared_lock<boost::shared_mutex> shared(locationMap.m_lock);
    auto found = locationMap.sectionStartLocations.find(sectionId);
    return found == locationMap.sectionStartLocations.end() ? 1 : found->second;
}

int BookPositionInfo::getPositionIdEntries(std::vector<PositionIdEntry> &out)
{
    uint32_t max = 0;
    if (getMaxPositionId(max) != 0) return 1;
    PositionIdIterator walk(positionIdMap, 0, max);
    if (walk.isEmpty()) return 1;
    // Cleared only once a walk is possible, so on an error the caller's vector is unchanged.
    out.clear();
    PositionIdEntry entry{0, 0, 0};
    while (walk.next(entry) == 0) out.push_back(entry);
    return 0;
}

// Looks in the cache first, then parses the stored anchor. No lock is held during parsing, so two
// threads may both load the same anchor, and the later one overwrites the record. Failures return
// 2 and are not cached, so the next call tries again.
int BookPositionInfo::getAnchorRecord(uint32_t anchorId, AnchorRecord &out)
{
    if (anchorId == 0) return 2;
    {
        std::shared_lock<boost::shared_mutex> shared(m_anchorLock);
        auto found = m_anchors.find(anchorId);
        if (found != m_anchors.end()) {
            out = found->second;
            return 0;
        }
    }
    SharedPtr<IBookStorage> storage;
    if (!m_book || m_book->getBookStorage(storage) != 0 || !storage) return 2;
    SharedPtr<IObjectStream> entity;
    if (storage->getObjectOfType(entity, kSym_anchor, anchorId) != 0 || !entity) return 2;
    SharedPtr<__ISimpleIStream> content;
    if (entity->getStream(content) != 0 || !content) return 2;
    SharedPtr<Anchor> anchor;
    AnchorCreator creator(m_book);
    if (creator.parse(content, anchor) != 0 || !anchor) return 2;
    AnchorRecord record;
    record.position = anchor->position;
    record.properties = anchor->properties;
    record.version = anchor->getVersion();
    out = record;
    std::unique_lock<boost::shared_mutex> exclusive(m_anchorLock);
    // Kept under the id asked for, so that the next lookup of it finds the record.
    m_anchors[anchorId] = record;
    return 0;
}

// Splits the range, with both ends included, into spans of one row each. With rows at ids 0, 10
// and 25 for elements 1, 2 and 3, all at offset 0, the range 4 to 12 gives element 1 offset 4
// length 6, then element 2 offset 0 length 3.
int BookPositionInfo::getPositionSetForRange(const Position &start, const Position &end, __PositionSet &out)
{
    out.clear();
    uint32_t max = 0, s = 0, e = 0;
    if (getMaxPositionId(max) != 0 || getPositionIdFromPosition(start, s) != 0 || getPositionIdFromPosition(end, e) != 0)
        return 10;
    if (s > max || e > max || s > e) return 10;
    PositionIdIterator walk(positionIdMap, s, e);
    if (walk.isEmpty()) return 13;
    PositionIdEntry entry{0, 0, 0};
    if (walk.next(entry) != 0) return 13;
    // b, x and o are the id, element and offset of the current row, and t is the first id not yet
    // covered. t starts at s, which can lie inside the row, so o + (t - b) is the offset where the
    // span begins.
    uint32_t b = entry.positionId, x = entry.elementId, o = entry.offset, t = s;
    auto addSpan = [&out](uint32_t element, uint32_t offset, uint32_t length) {
        PositionSpan span;
        span.start.elementId = element;
        span.start.value.kind = PositionValue::kOffset;
        span.start.value.tagged.setWord(offset);
        span.extent.kind = PositionValue::kOffset;
        span.extent.tagged.setWord(length);
        out.add(span);
    };
    PositionIdEntry following{0, 0, 0};
    // The walk runs to the end of the section that holds e, so the id has to be tested here.
    while (walk.next(following) == 0 && following.positionId <= e) {
        if (following.positionId != t) addSpan(x, o + (t - b), following.positionId - t);
        t = following.positionId;
        x = following.elementId;
        o = following.offset;
        b = following.positionId;
    }
    addSpan(x, o + (t - b), e - t + 1);
    return 0;
}

}  // namespace quorsdk
