/*
 * Reads position maps, location maps and anchors from Ion streams. Each parse method calls next()
 * to step onto the top-level value, then gives parseContainer a handler, and a handler meeting a
 * nested container passes the same parser a further handler built on the stack. Handlers either
 * append through references into tables owned further up or fill a public row that the parent
 * picks up once the nested parse returns. The parse methods turn a null stream or a nonzero parser
 * result into 4, but they differ in what a failure leaves in the output.
 */
#include "PositionMapCreators.h"

#include <algorithm>
#include <limits>

#include "AbstractParserHandler.h"
#include "PropertyList.h"
#include "SDKLog.h"
#include "StreamParser.h"
#include "StreamReaderUtils.h"
#include "VersionInfo.h"

namespace quorsdk {

namespace {

// Floats truncated toward zero, anything else as its 32-bit payload.
uint32_t wordOf(PropertyValue &value)
{
    // The argument is a reference so that the release below acts on the caller's own value;
    // handlers that call this need no release of their own.
    uint32_t word = value.isFloatKind() ? static_cast<uint32_t>(value.getInt()) : static_cast<uint32_t>(value.getPayload());
    if (value.isComplex()) value.releaseComplexData();
    return word;
}

// Covers ids first to first + count - 1, so a count of 0 is an empty run.
struct Run {
    uint32_t first;
    uint32_t count;
};

// [first, count]
class ElementIDListCompressed : public AbstractParserHandler {
public:
    int handleValue(StreamParser *, SymbolID, PropertyValue value) override
    {
        uint32_t word = wordOf(value);
        // The first value becomes the start and each later one overwrites the count, so [120, 5]
        // gives first 120, count 5. A list with one value leaves count at 0, and
        // PositionMappingList then drops the run.
        if (state == 0) {
            run.first = word;
            state = 1;
        } else {
            run.count = word;
        }
        return 0;
    }
    int state = 0;
    Run run{0, 0};
};

// `contains`: element ids and [first, count] runs.
class ElementIDList : public AbstractParserHandler {
public:
    explicit ElementIDList(std::vector<Run> &runs) : m_runs(runs) {}
    int handleValue(StreamParser *, SymbolID, PropertyValue value) override
    {
        // A bare id is stored as a run of one, so both spellings go through the same range
        // arithmetic later.
        m_runs.push_back(Run{wordOf(value), 1});
        return 0;
    }
    int handleList(StreamParser *parser, SymbolID) override
    {
        ElementIDListCompressed compressed;
        parser->parseContainer(&compressed);
        m_runs.push_back(compressed.run);
        return 0;
    }

private:
    std::vector<Run> &m_runs;
};

// Collects one section's id and runs; PositionMappingList turns them into rows after the whole
// struct has been read.
class PositionMapStruct : public AbstractParserHandler {
public:
    int handleValue(StreamParser *, SymbolID field, PropertyValue value) override
    {
        // wordOf releases complex data itself, so the explicit release is needed just for the
        // fields that are skipped.
        if (field == kSym_section_name)
            sectionId = wordOf(value);
        else if (value.isComplex())
            value.releaseComplexData();
        return 0;
    }
    int handleList(StreamParser *parser, SymbolID field) override
    {
        if (field != kSym_contains) return 0;
        ElementIDList list(runs);
        parser->parseContainer(&list);
        return 0;
    }
    uint32_t sectionId = 0;
    // Kept until the struct ends, because section_name may come after contains.
    std::vector<Run> runs;
};

class PositionMappingList : public AbstractParserHandler {
public:
    explicit PositionMappingList(std::vector<SectionElementRange> &rows) : m_rows(rows) {}
    int handleStruct(StreamParser *parser, SymbolID) override
    {
        PositionMapStruct section;
        parser->parseContainer(&section);
        for (const Run &run : section.runs) {
            // An empty run matches nothing and would only shadow rows with the same first id;
            // a run past the last id is cut at it.
            if (run.count == 0) continue;
            // The last id is inclusive: first 120 with count 5 ends at 124. The sum is 64-bit
            // because first 0xFFFFFFFE with count 5 would wrap to 2 in 32 bits; here it stays
            // above the limit and is cut to 0xFFFFFFFF.
            uint64_t last = uint64_t(run.first) + run.count - 1;
            m_rows.push_back(SectionElementRange{section.sectionId, run.first,
                                                 static_cast<uint32_t>(std::min<uint64_t>(last, std::numeric_limits<uint32_t>::max()))});
        }
        return 0;
    }
    int handleEnd(StreamParser *) override
    {
        // Orders the whole vector, including rows it held before this parse. std::sort is not
        // stable, so rows with equal first ids may end up in either order, and overlapping ranges
        // are not merged.
        std::sort(m_rows.begin(), m_rows.end(), [](const SectionElementRange &a, const SectionElementRange &b) {
            return a.firstElementId < b.firstElementId;
        });
        return 0;
    }

private:
    std::vector<SectionElementRange> &m_rows;
};

// {pid, eid, offset}
class PositionIdMapEntryStruct : public AbstractParserHandler {
public:
    int handleValue(StreamParser *, SymbolID field, PropertyValue value) override
    {
        uint32_t word = wordOf(value);
        // Here pid is an absolute position id, unlike the delta in the list form. Fields that are
        // absent keep the zeros set in row.
        if (field == kSym_pid) row.positionId = word;
        else if (field == kSym_eid) row.elementId = word;
        else if (field == kSym_offset) row.offset = word;
        return 0;
    }
    PositionIdEntry row{0, 0, 0};
};

// [pid delta, eid, offset]
class PositionIdMapEntryList : public AbstractParserHandler {
public:
    int handleValue(StreamParser *, SymbolID, PropertyValue value) override
    {
        uint32_t word = wordOf(value);
        // State runs 1, 0, 2: the first value is the pid delta, the second the element id, and
        // later ones the offset. [7, 340, 12] gives 7, 340 and 12, while [7, 340] leaves the
        // offset at 0. The delta is made absolute by PositionIdMapsList, not here.
        if (state == 1) {
            row.positionId = word;
            state = 0;
        } else if (state == 0) {
            row.elementId = word;
            state = 2;
        } else {
            row.offset = word;
        }
        return 0;
    }
    int state = 1;
    PositionIdEntry row{0, 0, 0};
};

// The rows of one table.
class PositionIdMapsList : public AbstractParserHandler {
public:
    explicit PositionIdMapsList(PositionIdMap::_PidAccessor &table) : m_table(table) {}
    int handleValue(StreamParser *, SymbolID, PropertyValue value) override
    {
        // A bare number is the shortest row form: a pid delta, with the element id taken as the
        // previous one plus 1 and offset 0. After a row with pid 100 and element 50, the value 8
        // appends {108, 51, 0}.
        uint32_t delta = wordOf(value);
        append(PositionIdEntry{delta + lastPositionId(), m_previousElement + 1, 0});
        return 0;
    }
    int handleStruct(StreamParser *parser, SymbolID) override
    {
        PositionIdMapEntryStruct entry;
        // Struct rows carry an absolute pid, so the row goes in without adding lastPositionId().
        if (parser->parseContainer(&entry) == 0) append(entry.row);
        return 0;
    }
    int handleList(StreamParser *parser, SymbolID) override
    {
        PositionIdMapEntryList entry;
        if (parser->parseContainer(&entry) == 0) {
            // The delta must be added before append, since append makes this row the new last one.
            // With a last pid of 100, [7, 340, 12] becomes {107, 340, 12}.
            entry.row.positionId += lastPositionId();
            append(entry.row);
        }
        return 0;
    }

private:
    // Gives 0 for an empty table, so the first delta is in effect an absolute position id.
    uint32_t lastPositionId() const { return m_table.rows.empty() ? 0 : m_table.rows.back().positionId; }
    void append(const PositionIdEntry &row)
    {
        // The size is taken before the push_back, so it is the index the row is about to get.
        // Swapping the two lines would make the stored index one too high.
        m_table.elements.emplace(row.elementId, static_cast<uint32_t>(m_table.rows.size()));
        m_table.rows.push_back(row);
        // Updated for all three row forms, so a bare delta can follow a struct or a list and count
        // on from its element id.
        m_previousElement = row.elementId;
    }

    PositionIdMap::_PidAccessor &m_table;
    uint32_t m_previousElement = 0;
};

// {section_name, pid, length}
class ROPositionIDMapEntry : public AbstractParserHandler {
public:
    int handleValue(StreamParser *, SymbolID field, PropertyValue value) override
    {
        uint32_t word = wordOf(value);
        if (field == kSym_section_name) section.sectionId = word;
        else if (field == kSym_pid) section.firstPositionId = word;
        else if (field == kSym_length) length = word;
        return 0;
    }
    PositionIdSection section;
    // Stays 0 when the field is missing, and ROPositionIDMapList then skips the entry.
    uint32_t length = 0;
};

// Converts pid and length pairs into inclusive ranges and records where each section sits in the
// vector.
class ROPositionIDMapList : public AbstractParserHandler {
public:
    ROPositionIDMapList(std::unordered_map<uint32_t, uint32_t> &index, std::vector<PositionIdSection> &sections)
        : m_index(index), m_sections(sections)
    {
    }
    int handleStruct(StreamParser *parser, SymbolID) override
    {
        ROPositionIDMapEntry entry;
        int rc = parser->parseContainer(&entry);
        if (rc != 0) return rc;
        // A section without position ids, or one running past the last id, is refused.
        if (entry.length == 0 || uint64_t(entry.section.firstPositionId) + entry.length - 1 > std::numeric_limits<uint32_t>::max())
            return 0;
        // Both ends are inclusive: pid 1000 with length 250 ends at 1249. The check above has
        // ruled out length 0 and a sum that would wrap.
        entry.section.lastPositionId = entry.section.firstPositionId + (entry.length - 1);
        // The index must be set before the push_back so that it matches the new element. If a
        // section id repeats, the map points at the later entry while the earlier one stays in the
        // vector.
        m_index[entry.section.sectionId] = static_cast<uint32_t>(m_sections.size());
        m_sections.push_back(entry.section);
        return 0;
    }

private:
    std::unordered_map<uint32_t, uint32_t> &m_index;
    std::vector<PositionIdSection> &m_sections;
};

class ROPositionIDMapStruct : public AbstractParserHandler {
public:
    ROPositionIDMapStruct(std::unordered_map<uint32_t, uint32_t> &index, std::vector<PositionIdSection> &sections)
        : m_index(index), m_sections(sections)
    {
    }
    int handleList(StreamParser *parser, SymbolID) override
    {
        // The field name is not checked, so lists under different fields all add to the same index
        // and sections.
        ROPositionIDMapList list(m_index, m_sections);
        return parser->parseContainer(&list);
    }

private:
    std::unordered_map<uint32_t, uint32_t> &m_index;
    std::vector<PositionIdSection> &m_sections;
};

class SectionPositionIDMapStruct : public AbstractParserHandler {
public:
    explicit SectionPositionIDMapStruct(PositionIdMap::_PidAccessor &table) : m_table(table) {}
    int handleList(StreamParser *parser, SymbolID) override
    {
        // Lists add to one shared table: position deltas carry on from its last row, while the
        // element counter restarts at 0 with each new PositionIdMapsList.
        PositionIdMapsList list(m_table);
        return parser->parseContainer(&list);
    }

private:
    PositionIdMap::_PidAccessor &m_table;
};

typedef handler_PositionStruct PositionStruct;

class LocationListHandler : public AbstractParserHandler {
public:
    LocationListHandler(IDigitalBook *book, std::vector<Position> &locations)
        : AbstractParserHandler(book), m_locations(locations)
    {
    }
    int handleStruct(StreamParser *parser, SymbolID) override
    {
        PositionStruct item(m_book);
        int rc = parser->parseContainer(&item);
        // The position is stored after its struct has parsed in full; an error is passed up and
        // ends the list.
        if (rc == 0) m_locations.push_back(item.position);
        return rc;
    }
    int handleValue(StreamParser *, SymbolID, PropertyValue value) override
    {
        // Plain values are not locations and add nothing, but complex data they hold must still be
        // released.
        if (value.isComplex()) value.releaseComplexData();
        return 0;
    }

private:
    std::vector<Position> &m_locations;
};

class LocationMapStructHandler : public AbstractParserHandler {
public:
    LocationMapStructHandler(IDigitalBook *book, LocationMapCreator::ReadingOrders &table)
        : AbstractParserHandler(book), m_table(table)
    {
    }
    int handleValue(StreamParser *, SymbolID field, PropertyValue value) override
    {
        // A name that is not a symbol is ignored, which leaves the kSym_default set below in
        // place.
        if (field == kSym_reading_order_name && value.isSymbol()) m_name = static_cast<uint32_t>(value.getPayload());
        if (value.isComplex()) value.releaseComplexData();
        return 0;
    }
    int handleList(StreamParser *parser, SymbolID field) override
    {
        if (field != kSym_locations) return 0;
        LocationListHandler list(m_book, m_locations);
        return parser->parseContainer(&list);
    }
    int handleEnd(StreamParser *) override
    {
        // The first entry for a name wins; a later struct with the same name is dropped together
        // with its locations. This waits for the end of the struct because the name may follow the
        // locations.
        for (const auto &entry : m_table)
            if (entry.first == m_name) return 0;
        m_table.emplace_back(m_name, m_locations);
        return 0;
    }

private:
    LocationMapCreator::ReadingOrders &m_table;
    uint32_t m_name = kSym_default;
    std::vector<Position> m_locations;
};

class LocationMapListHandler : public AbstractParserHandler {
public:
    LocationMapListHandler(IDigitalBook *book, LocationMapCreator::ReadingOrders &table)
        : AbstractParserHandler(book), m_table(table)
    {
    }
    int handleStruct(StreamParser *parser, SymbolID) override
    {
        LocationMapStructHandler item(m_book, m_table);
        return parser->parseContainer(&item);
    }

private:
    LocationMapCreator::ReadingOrders &m_table;
};

class AnchorStruct : public AbstractParserHandler {
public:
    AnchorStruct(IDigitalBook *book, Anchor &anchor) : AbstractParserHandler(book), m_anchor(anchor)
    {
        // Created before parsing starts so that handleValue can store fields as they arrive. The
        // pointer is tested there before use.
        m_anchor.properties = __PropertyList::create(book);
    }
    int handleValue(StreamParser *, SymbolID field, PropertyValue value) override
    {
        if (field == kSym_anchor_name)
            m_anchor.name = static_cast<uint32_t>(value.getPayload());
        else if (m_anchor.properties)
            m_anchor.properties->setProperty(field, value, true);
        return 0;
    }
    int handleStruct(StreamParser *parser, SymbolID field) override
    {
        if (field == kSym_position) {
            PositionStruct position(m_book);
            parser->parseContainer(&position);
            m_anchor.position = position.position;
        } else if (field == kSym_version_info) {
            m_anchor.setVersion(parseVersionInfo(m_book, kSym_anchor, parser));
        }
        return 0;
    }

private:
    Anchor &m_anchor;
};

}  // namespace

// Fills the position from its id and offset fields. An id that is neither numeric nor a symbol
// leaves elementId as it was, and the result of reading the offset becomes the return code. The
// release comes last so that complex data is freed on that error path too.
int handler_PositionStruct::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    int rc = 0;
    if (field == kSym_id) {
        if (value.isNumeric() || value.isSymbol()) position.elementId = static_cast<uint32_t>(value.getInt());
    } else if (field == kSym_offset) {
        rc = StreamReaderUtils::readPositionValue(value, position.value, false);
    }
    if (value.isComplex()) value.releaseComplexData();
    return rc;
}

int PositionMapCreator::parse(const SharedPtr<__ISimpleIStream> &content, std::vector<SectionElementRange> &rows)
{
    // This value stands when there is no content, so a null stream counts as a failure.
    int rc = 4;
    if (content) {
        StreamParser parser(m_book, content);
        PositionMappingList list(rows);
        rc = parser.next();
        if (rc == 0) rc = parser.parseContainer(&list);
    }
    if (rc != 0) {
        // rows is not cleared on entry, so a failure also removes rows the caller had put there.
        rows.clear();
        return 4;
    }
    return 0;
}

// Accepts two layouts. A struct lists sections with their ranges and fills both outputs; a list is
// itself the row table and becomes one section spanning all position ids, with the index left
// empty.
int PositionIdMapCreator::parse(const SharedPtr<__ISimpleIStream> &content, std::unordered_map<uint32_t, uint32_t> &index,
                                std::vector<PositionIdSection> &sections)
{
    // The handlers store vector sizes as indexes, so both outputs start empty together.
    index.clear();
    sections.clear();
    int rc = 4;
    if (content) {
        StreamParser parser(m_book, content);
        rc = parser.next();
        if (rc == 0) {
            ION_TYPE type = parser.getType();
            if (type == tid_STRUCT) {
                ROPositionIDMapStruct handler(index, sections);
                rc = parser.parseContainer(&handler);
            } else if (type == tid_LIST) {
                // Shared ownership lets the section keep the table after this block and its
                // handler are gone.
                SharedPtr<PositionIdMap::_PidAccessor> table(new PositionIdMap::_PidAccessor());
                PositionIdMapsList handler(*table);
                rc = parser.parseContainer(&handler);
                // Without a terminator row the table has no position ids.
                if (rc == 0 && table->rows.empty()) rc = 4;
                if (rc == 0 && table->rows.back().positionId == 0) rc = 4;
                if (rc == 0) {
                    PositionIdSection section;
                    section.firstPositionId = 0;
                    // The last row marks the end, so its pid is one past the final valid id: a
                    // last row at 5000 gives 4999. A pid of 0 was refused above, as the
                    // subtraction would wrap to 0xFFFFFFFF.
                    section.lastPositionId = table->rows.back().positionId - 1;
                    section.sectionId = 0xFFFFFFFFu;
                    section.table = table;
                    // Set after the table pointer, so a thread that reads the flag as true with an
                    // acquire load also sees the table.
                    section.loaded.store(true, std::memory_order_release);
                    sections.push_back(section);
                }
            } else {
                rc = 4;
            }
        }
    }
    if (rc != 0) {
        index.clear();
        sections.clear();
        return 4;
    }
    return 0;
}

int SectionPositionIDMapCreator::parse(const SharedPtr<__ISimpleIStream> &content,
                                       SharedPtr<PositionIdMap::_PidAccessor> &table)
{
    // The caller's table is replaced before anything can fail. On a return of 4 it holds a new
    // table with whatever rows were read, so go by the return code and not by the pointer.
    table.reset(new PositionIdMap::_PidAccessor());
    if (!content) return 4;
    StreamParser parser(m_book, content);
    int rc = parser.next();
    if (rc == 0) {
        SectionPositionIDMapStruct handler(*table);
        rc = parser.parseContainer(&handler);
    }
    return rc == 0 ? 0 : 4;
}

int LocationMapCreator::parse(const SharedPtr<__ISimpleIStream> &content, ReadingOrders &table)
{
    int rc = 4;
    if (content) {
        StreamParser parser(m_book, content);
        rc = parser.next();
        if (rc == 0) {
            // The table is not cleared first, so reading orders already in it take precedence over
            // parsed ones with the same name, and entries finished before an error remain.
            LocationMapListHandler list(m_book, table);
            rc = parser.parseContainer(&list);
        }
    }
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Error parsing the location_map (Error Code: %d)\r", kLogError, rc);
        return 4;
    }
    return 0;
}

int AnchorCreator::parse(const SharedPtr<__ISimpleIStream> &content, SharedPtr<Anchor> &out)
{
    int rc = 4;
    if (content) {
        StreamParser parser(m_book, content);
        rc = parser.next();
        if (rc == 0) {
            // Parsed into a separate object and handed over on success, so a failed parse leaves
            // out untouched.
            SharedPtr<Anchor> anchor(new Anchor());
            AnchorStruct handler(m_book, *anchor);
            rc = parser.parseContainer(&handler);
            if (rc == 0) out = anchor;
        }
    }
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Error parsing the anchor (Error Code: %d)\r", kLogError, rc);
        return 4;
    }
    return 0;
}

}  // namespace quorsdk
