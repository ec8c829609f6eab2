// The position and navigation holders of a book. The position maps load their entity once,
// on the first query that needs them; the navigation info (its own header) loads once.
#ifndef QUORSDK_BOOKPOSITIONINFO_H
#define QUORSDK_BOOKPOSITIONINFO_H

#include <atomic>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include <boost/thread/shared_mutex.hpp>

#include "BookNavigationInfo.h"
#include "Mutex.h"
#include "IObjectStream.h"
#include "Position.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"

namespace quorsdk {

class BookPositionInfo;
class IDigitalBook;

struct PositionIdEntry;
struct AnchorRecord;

// Position questions about one opened book. Results: 0, or the code each operation names.
class QUORSDK_API IBookPositionInfo {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IBookPositionInfo() {}
    // Location numbers start at 1; 13 for 0 or above the count.
    virtual int getPositionForLocation(uint32_t location, Position &out) = 0;
    // The last location at or before the position; 13, or the position's conversion code.
    virtual int getLocationForPosition(Position position, uint32_t &out) = 0;
    virtual int getLocationCount(uint32_t &out) = 0;
    virtual int getPositionFromPositionId(uint32_t positionId, Position &out) = 0;
    virtual int getPositionIdFromPosition(Position position, uint32_t &out) = 0;
    virtual int getMaxPositionId(uint32_t &out) = 0;
    // The location a section starts in; 1 when the section is not recorded.
    virtual uint32_t getSectionStartLocation(uint32_t sectionId) = 0;
    // Every position-id row with absolute ids; 1 when there is nothing to walk.
    virtual int getPositionIdEntries(std::vector<PositionIdEntry> &out) = 0;
    // 2 for any failure, also for id 0.
    virtual int getAnchorRecord(uint32_t anchorId, AnchorRecord &out) = 0;
    virtual int getSectionIdForElement(uint32_t elementId, uint32_t &sectionId) = 0;
    // The spans from start to end inclusive; 10 for ends that do not convert or are out of order.
    virtual int getPositionSetForRange(const Position &start, const Position &end, __PositionSet &out) = 0;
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

    boost::shared_mutex m_lock;

private:
    std::atomic<bool> m_loaded;
};

// A map read from the entities of one type.
class QUORSDK_API EntityMap : public virtual LazyLoadedMap {
public:
    EntityMap(IDigitalBook *book, BookPositionInfo *owner, SymbolID entityType);
    // Asks the storage for the entities of the type: 0 when there are some, else its code.
    int load() override;
    // How often load ran.
    int loadCount() const { return m_loads.load(); }

protected:
    // The entities of the map's type (the storage's code when it has none).
    int entities(ObjectStreamVector &out);

    SymbolID m_entityType;
    std::atomic<int> m_loads;
};

// One row of the position map: the section of a run of element ids (inclusive).
struct SectionElementRange {
    uint32_t sectionId;
    uint32_t firstElementId;
    uint32_t lastElementId;
};

// The section of each content element, from the `position_map` entities.
class QUORSDK_API PositionMap : public EntityMap {
public:
    PositionMap(IDigitalBook *book, BookPositionInfo *owner);
    int load() override;
    // 0 and the section of the element, or 13.
    int sectionOf(uint32_t elementId, uint32_t &sectionId);

    std::vector<SectionElementRange> rows;  // sorted by first element id
};

// One row of a position-id table; position ids relative to the section's first.
struct PositionIdEntry {
    uint32_t positionId;
    uint32_t elementId;
    uint32_t offset;
};

class QUORSDK_API PositionIdMap : public EntityMap {
public:
    // The table of one section: rows in position-id order, the last a terminator, and the
    // row indexes of each element in row order.
    struct QUORSDK_API _PidAccessor {
        QUORSDK_DECLARE_ALLOCATION
        std::vector<PositionIdEntry> rows;
        std::multimap<uint32_t, uint32_t> elements;
    };

    PositionIdMap(IDigitalBook *book, BookPositionInfo *owner);
    int load() override;

    int getMaxPositionId(uint32_t &out);
    int findSectionByPositionId(uint32_t positionId, struct PositionIdSection &out);
    int findSectionByElement(uint32_t elementId, struct PositionIdSection &out);
    // 0 when the section's table is loaded or has no entity; 13, or the storage's or the
    // parser's code.
    int ensureSectionLoaded(uint32_t sectionId);

    std::vector<struct PositionIdSection> sections;
    std::unordered_map<uint32_t, uint32_t> sectionIndex;

    // Index of the first section row not wholly before the id; sections.size() when none.
    size_t sectionRowFor(uint32_t positionId) const;
};

// One section of the position-id map: its position ids (inclusive) and, once loaded, its table.
struct QUORSDK_API PositionIdSection {
    QUORSDK_DECLARE_ALLOCATION
    PositionIdSection() : firstPositionId(0), lastPositionId(0), sectionId(0), loaded(false) {}
    PositionIdSection(const PositionIdSection &other) { *this = other; }
    PositionIdSection &operator=(const PositionIdSection &other)
    {
        firstPositionId = other.firstPositionId;
        lastPositionId = other.lastPositionId;
        sectionId = other.sectionId;
        bool isLoaded = other.loaded.load(std::memory_order_acquire);
        table = other.table;
        loaded.store(isLoaded, std::memory_order_release);
        return *this;
    }

    uint32_t firstPositionId;
    uint32_t lastPositionId;
    uint32_t sectionId;  // 0xFFFFFFFF for the single table of the list form
    SharedPtr<PositionIdMap::_PidAccessor> table;
    std::atomic<bool> loaded;
};

// Walks the position-id rows from the row holding start through the section holding end;
// the entries carry absolute position ids. Callers compare them with end themselves.
class QUORSDK_API PositionIdIterator {
public:
    QUORSDK_DECLARE_ALLOCATION
    PositionIdIterator(PositionIdMap &map, uint32_t start, uint32_t end);
    bool isEmpty() const { return m_section == m_stop; }
    // 0, or 13 when exhausted.
    int next(PositionIdEntry &out);

private:
    bool enterSection(size_t section);

    PositionIdMap &m_map;
    size_t m_section;
    size_t m_stop;
    size_t m_row;
    bool m_first;
    bool m_done;
    SharedPtr<PositionIdMap::_PidAccessor> m_table;
};

class __PropertyList;

// One parsed `anchor` entity.
class QUORSDK_API Anchor {
public:
    QUORSDK_DECLARE_ALLOCATION
    Anchor() : name(0), version(0) {}
    virtual ~Anchor() {}
    virtual void setVersion(int32_t v) { version = v; }
    virtual int32_t getVersion() const { return version; }

    uint32_t name;
    Position position;
    SharedPtr<__PropertyList> properties;
    int32_t version;
};

// What anchor lookups hand out: the position (copied) and the anchor's property list (shared).
struct QUORSDK_API AnchorRecord {
    QUORSDK_DECLARE_ALLOCATION
    AnchorRecord() : version(0) {}
    virtual ~AnchorRecord() {}
    virtual int32_t getVersion() const { return version; }

    Position position;
    SharedPtr<__PropertyList> properties;
    int32_t version;
};

// The book's locations: those of its `location_map`, else one every 128 position ids.
class QUORSDK_API LocationMap : public EntityMap {
public:
    enum { kDefaultSpacing = 128 };
    LocationMap(IDigitalBook *book, BookPositionInfo *owner);
    // Reads the location map (a failure is logged); answers the reading's code, which
    // ensureLoaded does not look at.
    int load() override;
    // Builds the default locations once, when none were read.
    void ensureDefaultLocations();
    // Into the given vectors; 0 or the first failing conversion's code.
    int buildDefaultLocations(std::vector<Position> &out, std::unordered_map<uint32_t, uint32_t> &starts);
    // The location number each section starts in; 1 without locations, 13 without position ids.
    int indexSectionLocations(const std::vector<Position> &from, std::unordered_map<uint32_t, uint32_t> &starts);

    // Written only under the exclusive lock; read under the shared lock.
    std::vector<Position> locations;
    std::unordered_map<uint32_t, uint32_t> sectionStartLocations;
    std::atomic<bool> defaultsTried;
    bool computed;

private:
    friend class BookPositionInfo;
};

class QUORSDK_API BookPositionInfo : public IBookPositionInfo {
public:
    explicit BookPositionInfo(IDigitalBook *book);
    ~BookPositionInfo() override;

    int getPositionForLocation(uint32_t location, Position &out) override;
    int getLocationForPosition(Position position, uint32_t &out) override;
    int getLocationCount(uint32_t &out) override;
    int getPositionFromPositionId(uint32_t positionId, Position &out) override
    {
        return positionFromPositionId(positionId, out, false);
    }
    int getPositionIdFromPosition(Position position, uint32_t &out) override;
    int getMaxPositionId(uint32_t &out) override;
    uint32_t getSectionStartLocation(uint32_t sectionId) override;
    int getPositionIdEntries(std::vector<PositionIdEntry> &out) override;
    int getAnchorRecord(uint32_t anchorId, AnchorRecord &out) override;
    int getSectionIdForElement(uint32_t elementId, uint32_t &sectionId) override;
    int getPositionSetForRange(const Position &start, const Position &end, __PositionSet &out) override;

    // Kind 0, offset in a word. Among rows sharing a position id the last is taken, the
    // first with preferFirst. 0 or 13.
    int positionFromPositionId(uint32_t positionId, Position &out, bool preferFirst);
    // The locations of the `default` reading order (else the first one read) into the
    // location map; 0, 1 for no reading orders, or the storage's or parser's code.
    int loadLocationMap();

    PositionMap positionMap;
    PositionIdMap positionIdMap;
    LocationMap locationMap;

private:
    IDigitalBook *m_book;
    Mutex m_mutex;
    boost::shared_mutex m_anchorLock;
    std::unordered_map<uint32_t, AnchorRecord> m_anchors;
};

}  // namespace quorsdk

#endif
