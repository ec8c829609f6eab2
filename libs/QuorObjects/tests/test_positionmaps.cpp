/*
 * Builds small text books and checks how their position maps turn position ids, elements, sections
 * and locations into one another. The position map assigns elements to sections, the position id
 * map numbers the offsets within elements, and locations lie on top of those ids. Each test opens
 * a book through the fixture and queries its position info; the maps are read on demand, which
 * load counts, loaded flags and table pointers make visible. In these queries 0 means success, 13
 * mostly a position, id or location that does not exist, and 2 an anchor that cannot be given.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "BookFactory.h"
#include "BookFixtures.h"
#include "BookPositionInfo.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "PropertyList.h"
#include "SDKLog.h"
#include "SymbolTable.h"

using namespace quorsdk;
using namespace book_test;

namespace {

// Elements 10, 11 and 20-21 in section s1; 30-31 in s2.
const char kPositionMap[] = "position_map::[{section_name:s1, contains:[10, 11, [20, 2]]},"
                            " {section_name:s2, contains:[[30, 2]]}]\n";
// The first entry sets the starting id and element. A plain number n moves the id on by n and the
// element by one, while [n, element, offset] moves the id by n and names the element itself. So 5
// leads to id 5 at element 11, [3, 20, 0] to id 8 at element 20, and the closing 2 to id 10, which
// only marks the end.
const char kRows[] = "[{pid:0, eid:10}, 5, [3, 20, 0], 2]";

// Keeps the book, its position info and the directory alive for one test. Members are destroyed in
// reverse order, so m_dir, declared first, goes after the two references.
class PositionMapsTest : public testing::Test {
protected:
    void SetUp() override { BookFactory::initialize(); }
    void TearDown() override
    {
        // The fixture's reference to the book is dropped before the factory is shut down.
        m_book.reset();
        BookFactory::terminate();
    }

    // Returns null when the book does not open, so callers check the result first. The pointer is
    // borrowed from m_info and must not be used after m_info is reset or filled again.
    BookPositionInfo *open(const std::string &entities)
    {
        std::string path = textBook(m_dir, entities);
        if (BookFactory::openTextBook(path.c_str(), m_book) != 0 || !m_book) return nullptr;
        // An ASSERT macro returns without a value and cannot be used in a function that returns a
        // pointer, hence EXPECT.
        EXPECT_EQ(m_book->getBookPositionInfo(m_info), 0);
        return static_cast<BookPositionInfo *>(m_info.get());
    }
    // Needs an open book, since the symbols are looked up in that book's own table.
    uint32_t symbol(const char *text) { return m_book->getSymbolTable()->findSymbol(text, -1); }

    folimor_test::TempDir m_dir{"folimor-positions"};
    SharedPtr<IDigitalBook> m_book;
    SharedPtr<IBookPositionInfo> m_info;
};

Position at(uint32_t element, uint32_t offset, int32_t kind = PositionValue::kOffset)
{
    Position p;
    p.elementId = element;
    p.value.kind = kind;
    p.value.tagged.setWord(offset);
    return p;
}

TEST_F(PositionMapsTest, ListFormRowsAndLookups)
{
    BookPositionInfo *info = open(std::string(kPositionMap) + "position_id_map::" + kRows + "\n");
    ASSERT_NE(info, nullptr);
    uint32_t max = 0;
    ASSERT_EQ(info->getMaxPositionId(max), 0);
    // The closing row is at id 10, so the highest usable id is 9.
    EXPECT_EQ(max, 9u);

    ASSERT_EQ(info->positionIdMap.sections.size(), 1u);
    const PositionIdSection &section = info->positionIdMap.sections[0];
    // The list form has no named sections; the whole map becomes one section under this id.
    EXPECT_EQ(section.sectionId, 0xFFFFFFFFu);
    EXPECT_TRUE(section.loaded.load());
    ASSERT_TRUE(section.table);
    const std::vector<PositionIdEntry> &rows = section.table->rows;
    ASSERT_EQ(rows.size(), 4u);
    // Position id, element and offset of each row. The fourth row is the end mark and holds no
    // position.
    const uint32_t expected[4][3] = {{0, 10, 0}, {5, 11, 0}, {8, 20, 0}, {10, 21, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].positionId, expected[i][0]) << i;
        EXPECT_EQ(rows[i].elementId, expected[i][1]) << i;
        EXPECT_EQ(rows[i].offset, expected[i][2]) << i;
    }

    for (uint32_t pid = 0; pid <= 9; ++pid) {
        SCOPED_TRACE(pid);
        Position p;
        ASSERT_EQ(info->getPositionFromPositionId(pid, p), 0);
        // Ids 0 to 4 belong to element 10, 5 to 7 to element 11, and 8 and 9 to element 20. The
        // offset is the distance from the row's id, so id 7 gives element 11 at offset 2.
        EXPECT_EQ(p.elementId, pid < 5 ? 10u : pid < 8 ? 11u : 20u);
        EXPECT_EQ(p.value.kind, PositionValue::kFromBytes);
        EXPECT_EQ(p.value.tagged.tag, TaggedValue::kOneWord);
        EXPECT_EQ(p.value.tagged.first, pid < 5 ? pid : pid < 8 ? pid - 5 : pid - 8);
        // No id in this map is 99, so an output that was not written cannot pass as a match.
        uint32_t back = 99;
        ASSERT_EQ(info->getPositionIdFromPosition(p, back), 0);
        EXPECT_EQ(back, pid);
    }
    Position p;
    // Id 10 exists only as the end mark and must not be answered with element 21.
    EXPECT_EQ(info->getPositionFromPositionId(10, p), 13);
    EXPECT_EQ(info->getPositionFromPositionId(0xFFFFFFFFu, p), 13);

    uint32_t pid = 0;
    EXPECT_EQ(info->getPositionIdFromPosition(at(11, 2), pid), 0);
    EXPECT_EQ(pid, 7u);
    EXPECT_EQ(info->getPositionIdFromPosition(at(11, 3), pid), 13);  // beyond the element's run
    EXPECT_EQ(info->getPositionIdFromPosition(at(20, 1, PositionValue::kPair), pid), 0);
    EXPECT_EQ(pid, 8u);  // kind 2: the first id of the element's run
    EXPECT_EQ(info->getPositionIdFromPosition(at(12, 0), pid), 13);  // absent from the position map
    EXPECT_EQ(info->getPositionIdFromPosition(at(31, 0), pid), 13);  // mapped, but no rows

    uint32_t sectionId = 0;
    // 21 and 31 are the last elements of their runs, and 19 and 32 lie just outside, which pins
    // both ends of [first, count].
    EXPECT_EQ(info->getSectionIdForElement(21, sectionId), 0);
    EXPECT_EQ(sectionId, symbol("s1"));
    EXPECT_EQ(info->getSectionIdForElement(31, sectionId), 0);
    EXPECT_EQ(sectionId, symbol("s2"));
    EXPECT_EQ(info->getSectionIdForElement(19, sectionId), 13);
    EXPECT_EQ(info->getSectionIdForElement(32, sectionId), 13);
}

TEST_F(PositionMapsTest, ZeroLengthElementsSharingAnId)
{
    // Elements 11 and 12 have no positions of their own: pid 5 starts 11, 12 and 20.
    BookPositionInfo *info = open("position_map::[{section_name:s1, contains:[[10, 3], 20, 21]}]\n"
                                  "position_id_map::[{pid:0, eid:10}, 5, 0, [0, 20, 0], 3]\n");
    ASSERT_NE(info, nullptr);
    Position p;
    // Rows 11, 12 and 20 share id 5. With false the last of them wins, the element that really
    // holds the position; with true the first one does.
    ASSERT_EQ(info->positionFromPositionId(5, p, false), 0);
    EXPECT_EQ(p.elementId, 20u);
    ASSERT_EQ(info->positionFromPositionId(5, p, true), 0);
    EXPECT_EQ(p.elementId, 11u);
    ASSERT_EQ(info->positionFromPositionId(0, p, true), 0);  // exact match on the first row
    EXPECT_EQ(p.elementId, 10u);
    // Id 7 matches no row exactly, so the flag makes no difference: the row at 5 for element 20
    // gives offset 7 - 5 = 2.
    ASSERT_EQ(info->positionFromPositionId(7, p, true), 0);
    EXPECT_EQ(p.elementId, 20u);
    EXPECT_EQ(p.value.tagged.first, 2u);
}

TEST_F(PositionMapsTest, SectionedMapLoadsOnlyVisitedSectionsOnce)
{
    BookPositionInfo *info = open(std::string(kPositionMap) +
                                  "position_id_map::{sections:[{section_name:s1, pid:0, length:10},"
                                  " {section_name:s2, pid:10, length:4}, {section_name:s3, pid:14, length:0}]}\n"
                                  "section_position_id_map::{section_name:s1, map:" + kRows + "}\n"
                                  "section_position_id_map::{section_name:s2, map:[{pid:0, eid:30}, 2, 2]}\n");
    ASSERT_NE(info, nullptr);
    uint32_t max = 0;
    ASSERT_EQ(info->getMaxPositionId(max), 0);
    // The maximum comes from the section list alone, 10 + 4 - 1 = 13, and the checks below show
    // that it loads no section table.
    EXPECT_EQ(max, 13u);  // the empty section s3 is refused
    PositionIdMap &map = info->positionIdMap;
    ASSERT_EQ(map.sections.size(), 2u);
    EXPECT_FALSE(map.sections[0].loaded.load());
    EXPECT_FALSE(map.sections[1].loaded.load());

    Position p;
    // Ids inside a section table count from the section's start: 12 - 10 = 2 is the row of element
    // 31, at offset 0. Only s2 has to be read for this.
    ASSERT_EQ(info->getPositionFromPositionId(12, p), 0);
    EXPECT_EQ(p.elementId, 31u);
    EXPECT_EQ(p.value.tagged.first, 0u);
    EXPECT_FALSE(map.sections[0].loaded.load());
    ASSERT_TRUE(map.sections[1].loaded.load());
    // Kept for comparing addresses: a second read of the section would put a new table in its
    // place.
    const PositionIdMap::_PidAccessor *table = map.sections[1].table.get();

    uint32_t pid = 0;
    // The position map first finds that element 30 is in s2, so s1 can stay unread. The id is 10 +
    // 0 + 1 = 11.
    ASSERT_EQ(info->getPositionIdFromPosition(at(30, 1), pid), 0);
    EXPECT_EQ(pid, 11u);
    EXPECT_EQ(map.sections[1].table.get(), table);  // not read again
    EXPECT_FALSE(map.sections[0].loaded.load());

    ASSERT_EQ(info->getPositionIdFromPosition(at(20, 1), pid), 0);
    EXPECT_EQ(pid, 9u);
    EXPECT_TRUE(map.sections[0].loaded.load());
    // Counts the reading of the map itself; loading its sections later does not raise it.
    EXPECT_EQ(info->positionIdMap.loadCount(), 1);
    EXPECT_EQ(info->positionMap.loadCount(), 1);
}

TEST_F(PositionMapsTest, CraftedMapsAreRefused)
{
    struct Case {
        const char *name;
        const char *entities;
    };
    // These either hold no usable position or cannot be read. A single starting entry is already
    // the end mark, so it leaves no ids. In the overflowing section 4294967290 + 10 passes the
    // 32-bit limit, and a wrapped end would be 4.
    const Case cases[] = {
        {"empty list", "position_id_map::[]\n"},
        {"terminator at 0", "position_id_map::[{pid:0, eid:10}]\n"},
        {"s-expression", "position_id_map::(1 2)\n"},
        {"overflowing section", "position_id_map::{s:[{section_name:s1, pid:4294967290, length:10}]}\n"},
        {"section without table", "position_id_map::{s:[{section_name:s1, pid:0, length:10}]}\n"},
        {"truncated", "position_id_map::[{pid:0, eid:10}, 5, [3, 20"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both references go before the next book is opened, so no answer can come from the
        // previous case.
        m_book.reset();
        m_info.reset();
        BookPositionInfo *info = open(std::string(kPositionMap) + c.entities);
        if (!info) continue;  // a truncated book may not open at all
        Position p;
        uint32_t pid = 0;
        for (uint32_t id : {0u, 1u, 9u, 0xFFFFFFFFu}) EXPECT_EQ(info->getPositionFromPositionId(id, p), 13);
        // Element 10 is in the position map, so the refusal comes from the position id map.
        EXPECT_EQ(info->getPositionIdFromPosition(at(10, 0), pid), 13);
    }
}

TEST_F(PositionMapsTest, PositionMapRunsAreClamped)
{
    // A run of 0 elements matches nothing (and does not hide the row beside it); a run past
    // the last id ends there.
    BookPositionInfo *info = open("position_map::[{section_name:a, contains:[[0, 0], [20, 0], 20,"
                                  " [4294967290, 100]]}]\n");
    ASSERT_NE(info, nullptr);
    uint32_t section = 0;
    EXPECT_EQ(info->getSectionIdForElement(0, section), 13);
    EXPECT_EQ(info->getSectionIdForElement(5, section), 13);
    EXPECT_EQ(info->getSectionIdForElement(20, section), 0);
    // The run starting at 4294967290 asks for 100 elements but only six ids remain; its end must
    // stop at 0xFFFFFFFF and not wrap round to small ids. That is why element 5 is not found
    // above.
    EXPECT_EQ(info->getSectionIdForElement(0xFFFFFFFFu, section), 0);
    // Only the single 20 and the clamped run are kept; the two runs of 0 leave no row.
    EXPECT_EQ(info->positionMap.rows.size(), 2u);
}

TEST_F(PositionMapsTest, ConcurrentFirstQueriesLoadOnce)
{
    BookPositionInfo *info = open(std::string(kPositionMap) + "position_id_map::" + kRows + "\n");
    ASSERT_NE(info, nullptr);
    std::vector<std::thread> threads;
    // Starts at -1 so that a failed query cannot look like id 0. Each thread writes its own slot
    // and the slots are read after the joins, so no lock is needed.
    std::vector<int> answers(8, -1);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([info, i, &answers] {
            Position p;
            uint32_t pid = 0;
            // Each thread goes from id to position and back, which uses the position id map and
            // the position map while neither may have been loaded yet.
            if (info->getPositionFromPositionId(static_cast<uint32_t>(i), p) == 0 &&
                info->getPositionIdFromPosition(p, pid) == 0)
                answers[i] = static_cast<int>(pid);
        });
    for (std::thread &t : threads) t.join();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(answers[i], i);
    EXPECT_EQ(info->positionMap.loadCount(), 1);
    EXPECT_EQ(info->positionIdMap.loadCount(), 1);
}

// Elements 10-13 in sections s1 (10), s2 (11) and s3 (12, 13); position ids 0-300.
const char kLocationBook[] = "position_map::[{section_name:s1, contains:[10]}, {section_name:s2, contains:[11]},"
                             " {section_name:s3, contains:[[12, 2]]}]\n"
                             "position_id_map::[{pid:0, eid:10}, 100, 100, 100, 1]\n";

// The sink receives no context argument, so the captured lines have to be kept outside LogCapture.
std::vector<std::string> g_logged;

// Formats at once, because the argument list is valid only during the call. A message longer than
// 511 characters is cut, so searches should rely on text near its start.
void keepLog(int, const char *, int, const char *format, va_list args)
{
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    g_logged.push_back(text);
}

// Redirects the log for its own lifetime and puts the previous sink back on destruction. It also
// empties the shared list, so one test does not see another's lines. Create it before opening the
// book to catch messages logged while opening.
class LogCapture {
public:
    LogCapture() : m_previous(setSdkLogSink(keepLog)) { g_logged.clear(); }
    ~LogCapture() { setSdkLogSink(m_previous); }
    bool saw(const std::string &part) const
    {
        for (const std::string &line : g_logged)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

private:
    SdkLogSink m_previous;
};

TEST_F(PositionMapsTest, DefaultLocationsEvery128PositionIds)
{
    BookPositionInfo *info = open(kLocationBook);
    ASSERT_NE(info, nullptr);
    uint32_t max = 0;
    ASSERT_EQ(info->getMaxPositionId(max), 0);
    ASSERT_EQ(max, 300u);
    uint32_t count = 0;
    ASSERT_EQ(info->getLocationCount(count), 0);
    EXPECT_EQ(count, 3u);  // floor(300 / 128) + 1, before any location is built
    // No location_map gives s3 a start, so the answer here is 1.
    EXPECT_EQ(info->getSectionStartLocation(symbol("s3")), 1u);

    Position p;
    // Locations are numbered from 1, so both 0 and count + 1 are refused.
    EXPECT_EQ(info->getPositionForLocation(0, p), 13);
    EXPECT_EQ(info->getPositionForLocation(4, p), 13);
    // Locations 1, 2 and 3 stand at ids 0, 128 and 256. Each element spans 100 ids, so 128 is
    // element 11 at offset 28 and 256 is element 12 at offset 56.
    const uint32_t expected[3][2] = {{10, 0}, {11, 28}, {12, 56}};
    for (uint32_t n = 1; n <= 3; ++n) {
        ASSERT_EQ(info->getPositionForLocation(n, p), 0) << n;
        EXPECT_EQ(p.elementId, expected[n - 1][0]) << n;
        EXPECT_EQ(p.value.kind, PositionValue::kFromBytes) << n;
        EXPECT_EQ(p.value.tagged.first, expected[n - 1][1]) << n;
    }
    ASSERT_EQ(info->getLocationCount(count), 0);
    EXPECT_EQ(count, 3u);

    uint32_t location = 0;
    ASSERT_EQ(info->getLocationForPosition(at(10, 0), location), 0);
    EXPECT_EQ(location, 1u);
    // The position becomes an id, 100 + 50 = 150, and the last location not after it is the one at
    // 128.
    ASSERT_EQ(info->getLocationForPosition(at(11, 50), location), 0);  // between locations 2 and 3
    EXPECT_EQ(location, 2u);
    ASSERT_EQ(info->getLocationForPosition(at(12, 90), location), 0);  // after the last
    EXPECT_EQ(location, 3u);
    // Element 12 has only offsets 0 to 99. An offset beyond them is refused instead of running on
    // into element 13.
    EXPECT_EQ(info->getLocationForPosition(at(12, 500), location), 13);  // does not convert
}

TEST_F(PositionMapsTest, LocationCountMatchesDefaultsAtAMultipleOf128)
{
    BookPositionInfo *info = open("position_map::[{section_name:s1, contains:[10]}]\n"
                                  "position_id_map::[{pid:0, eid:10}, 257]\n");
    ASSERT_NE(info, nullptr);
    uint32_t count = 0;
    ASSERT_EQ(info->getLocationCount(count), 0);
    // Ids run from 0 to 256, and 256 / 128 + 1 = 3. The third location falls exactly on the last
    // id, where a count rounded differently would disagree with the list that is built.
    EXPECT_EQ(count, 3u);
    Position p;
    EXPECT_EQ(info->getPositionForLocation(3, p), 0);
    EXPECT_EQ(p.value.tagged.first, 256u);
    EXPECT_EQ(info->getPositionForLocation(4, p), 13);
}

TEST_F(PositionMapsTest, LocationMapKeepsTheFirstDefault)
{
    BookPositionInfo *info = open(std::string(kLocationBook) +
                                  "location_map::[{reading_order_name:default, locations:[{id:10, offset:0},"
                                  " {id:11, offset:0}, {id:13, offset:0}, 7]}, {locations:[{id:12}]},"
                                  " {reading_order_name:other, locations:[]}]\n");
    ASSERT_NE(info, nullptr);
    uint32_t count = 0;
    ASSERT_EQ(info->getLocationCount(count), 0);
    // Three come from the first list, whose stray 7 is not a location. Neither the later unnamed
    // list nor the one called other adds to or replaces them.
    EXPECT_EQ(count, 3u);
    Position p;
    ASSERT_EQ(info->getPositionForLocation(3, p), 0);
    EXPECT_EQ(p.elementId, 13u);
    // Positions read from a location_map are plain offsets, while the computed defaults have the
    // kind kFromBytes.
    EXPECT_EQ(p.value.kind, PositionValue::kOffset);
    // s3's element 12 is first met between locations 2 and 3.
    EXPECT_EQ(info->getSectionStartLocation(symbol("s3")), 2u);
    // Element 11 is itself location 2, yet the start given for s2 is the location before it.
    EXPECT_EQ(info->getSectionStartLocation(symbol("s2")), 1u);
    uint32_t location = 0;
    // In ids the three locations stand at 0, 100 and 300, and this position at 205.
    ASSERT_EQ(info->getLocationForPosition(at(12, 5), location), 0);
    EXPECT_EQ(location, 2u);
    ASSERT_EQ(info->getLocationForPosition(at(13, 0), location), 0);
    EXPECT_EQ(location, 3u);
}

// The book answers location and position-id questions through its position info, and its
// content hands out the position info's anchors.
TEST_F(PositionMapsTest, BookAndContentForwardToThePositionInfo)
{
    ASSERT_NE(open(std::string(kLocationBook) +
                   "location_map::[{locations:[{id:10, offset:0}, {id:11, offset:0}, {id:13, offset:0}]}]\n"
                   "anchor::{anchor_name:a1, position:{id:11, offset:3}}\n"),
              nullptr);
    IDigitalBook &book = *m_book;
    uint32_t count = 0;
    ASSERT_EQ(book.getLocationCount(count), 0);
    EXPECT_EQ(count, 3u);
    Position p;
    EXPECT_EQ(book.getLocation(0, p), 13);
    EXPECT_EQ(book.getLocation(4, p), 13);
    ASSERT_EQ(book.getLocation(3, p), 0);
    EXPECT_EQ(p, at(13, 0));
    uint32_t location = 0;
    ASSERT_EQ(book.getLocationForPosition(at(12, 5), location), 0);
    EXPECT_EQ(location, 2u);
    EXPECT_EQ(book.getPositionIdEntry(symbol("s3")), 2u);   // where each section starts
    EXPECT_EQ(book.getPositionIdEntry(symbol("s2")), 1u);
    // A section that is not known gives the first location rather than an error.
    EXPECT_EQ(book.getPositionIdEntry(0x7FFFFFF0u), 1u);

    uint32_t max = 0;
    ASSERT_EQ(book.getMaxPid(max), 0);
    EXPECT_EQ(max, 300u);
    for (uint32_t pid : {0u, 99u, 100u, 128u, 250u, 300u}) {
        ASSERT_EQ(book.getPositionFromPid(pid, p), 0) << pid;
        // Each element has 100 ids starting with element 10, so id 250 is in element 12 and id 300
        // is the first of element 13.
        EXPECT_EQ(p.elementId, 10 + pid / 100) << pid;
        uint32_t back = 0;
        // Rebuilt as a plain offset, so the round trip also covers a kind other than the one the
        // lookup returned.
        ASSERT_EQ(book.getPidFromPosition(at(p.elementId, p.value.tagged.first), back), 0) << pid;
        EXPECT_EQ(back, pid);
    }
    // The last row starts at 300 and the end mark is at 301, which is not a position.
    EXPECT_EQ(book.getPositionFromPid(301, p), 13);
    uint32_t pid = 0;
    EXPECT_EQ(book.getPidFromPosition(at(12, 500), pid), 13);

    SharedPtr<IBookContent> content;
    ASSERT_EQ(book.getBookContent(content), 0);
    ASSERT_TRUE(content);
    AnchorRecord anchor;
    ASSERT_EQ(content->getAnchor(symbol("a1"), &anchor), 0);
    EXPECT_EQ(anchor.position, at(11, 3));
    // Symbol 0, an unknown symbol and a null output all give the same code.
    EXPECT_EQ(content->getAnchor(0, &anchor), 2);
    EXPECT_EQ(content->getAnchor(0x7FFFFFF0u, &anchor), 2);
    EXPECT_EQ(content->getAnchor(symbol("a1"), nullptr), 2);
}

TEST_F(PositionMapsTest, UnparsableLocationMapFallsBackToDefaults)
{
    LogCapture log;
    // A width and height do not form an offset, so the list cannot be parsed. The answers then
    // come from the 128-id spacing, where location 2 is element 11 at offset 28.
    BookPositionInfo *info = open(std::string(kLocationBook) +
                                  "location_map::[{locations:[{id:10, offset:{width:1, height:2}}]}]\n");
    ASSERT_NE(info, nullptr);
    Position p;
    ASSERT_EQ(info->getPositionForLocation(2, p), 0);
    EXPECT_EQ(p.elementId, 11u);
    EXPECT_EQ(p.value.tagged.first, 28u);
    EXPECT_TRUE(log.saw("ERROR::Error parsing the location_map (Error Code: 22)"));
    EXPECT_TRUE(log.saw("initializing location_map failed with error code 4"));
    // The failed load counts as done and is not tried again by later queries.
    EXPECT_EQ(info->locationMap.loadCount(), 1);
}

TEST_F(PositionMapsTest, WalksAndRanges)
{
    BookPositionInfo *info = open(std::string(kPositionMap) +
                                  "position_id_map::{sections:[{section_name:s1, pid:0, length:10},"
                                  " {section_name:s2, pid:10, length:4}]}\n"
                                  "section_position_id_map::{section_name:s1, map:" + kRows + "}\n"
                                  "section_position_id_map::{section_name:s2, map:[{pid:0, eid:30}, 2, 2]}\n");
    ASSERT_NE(info, nullptr);
    std::vector<PositionIdEntry> entries;
    ASSERT_EQ(info->getPositionIdEntries(entries), 0);
    std::vector<uint32_t> pids, elements;
    for (const PositionIdEntry &e : entries) {
        pids.push_back(e.positionId);
        elements.push_back(e.elementId);
    }
    // The terminator of s1 is skipped, that of the last section kept.
    EXPECT_EQ(pids, (std::vector<uint32_t>{0, 5, 8, 10, 12, 14}));
    EXPECT_EQ(elements, (std::vector<uint32_t>{10, 11, 20, 30, 31, 32}));

    __PositionSet set;
    // A range that runs backwards is refused, as is one with an end that is not in the maps.
    EXPECT_EQ(info->getPositionSetForRange(at(20, 1), at(10, 2), set), 10);
    EXPECT_EQ(info->getPositionSetForRange(at(10, 1), at(99, 0), set), 10);
    ASSERT_EQ(info->getPositionSetForRange(at(10, 1), at(10, 3), set), 0);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set.begin()->second.start.value.tagged.first, 1u);
    // Both ends belong to the range: offsets 1, 2 and 3 give length 3.
    EXPECT_EQ(set.begin()->second.extent.tagged.first, 3u);

    // The same set is passed again and must be replaced, not added to. Left in place, the earlier
    // 1 to 3 would join 2 to 4 and element 10 would start at 1.
    ASSERT_EQ(info->getPositionSetForRange(at(10, 2), at(30, 1), set), 0);
    std::vector<std::vector<uint32_t>> spans;
    for (const auto &entry : set)
        spans.push_back({entry.first, entry.second.start.value.tagged.first, entry.second.extent.tagged.first});
    // The first element is cut at its start and the last at its end. Those between are covered
    // whole, across the border from s1 to s2: 2 to 4, then 3 and 2 offsets, then 0 to 1.
    EXPECT_EQ(spans, (std::vector<std::vector<uint32_t>>{{10, 2, 3}, {11, 0, 3}, {20, 0, 2}, {30, 0, 2}}));
}

TEST_F(PositionMapsTest, AnchorsAreCachedOnceFound)
{
    BookPositionInfo *info = open(std::string(kPositionMap) +
                                  "anchor::{anchor_name:a1, position:{id:11, offset:3}, uri:\"https://example.org/\"}\n"
                                  "anchor::{anchor_name:a2, version_info:{version:{major:1}}, uri:\"x\", tags:[1, 2]}\n");
    ASSERT_NE(info, nullptr);
    AnchorRecord record;
    EXPECT_EQ(info->getAnchorRecord(0, record), 2);
    const uint32_t missing = 0x7FFFFFF0u;
    EXPECT_EQ(info->getAnchorRecord(missing, record), 2);
    // Asked twice because a miss must not leave behind a record that the second call would return
    // as found.
    EXPECT_EQ(info->getAnchorRecord(missing, record), 2);

    ASSERT_EQ(info->getAnchorRecord(symbol("a1"), record), 0);
    EXPECT_EQ(record.position, at(11, 3));
    ASSERT_TRUE(record.properties);
    EXPECT_TRUE(record.properties->getProperty(symbol("uri")).isString());
    AnchorRecord again;
    ASSERT_EQ(info->getAnchorRecord(symbol("a1"), again), 0);
    // The same address shows that the second record shares the stored properties instead of
    // parsing the anchor again.
    EXPECT_EQ(again.properties.get(), record.properties.get());
    EXPECT_EQ(again.position, record.position);

    AnchorRecord bare;
    ASSERT_EQ(info->getAnchorRecord(symbol("a2"), bare), 0);
    // An anchor without a position still succeeds and gives the default one.
    EXPECT_EQ(bare.position, Position());
    EXPECT_EQ(bare.getVersion(), 0);  // the book has no client versions to refuse it by
    ASSERT_TRUE(bare.properties);
    EXPECT_TRUE(bare.properties->getProperty(symbol("uri")).isString());
    PropertyVector *tags = nullptr;
    EXPECT_TRUE(bare.properties->getProperty(symbol("tags")).getPropertyVector(&tags));
}

TEST_F(PositionMapsTest, OnlyTheFirstPositionIdMapIsRead)
{
    LogCapture log;
    BookPositionInfo *info = open(std::string(kPositionMap) + "position_id_map::[{pid:0, eid:10}, 4, [7], 1]\n"
                                  "position_id_map::[{pid:0, eid:20}, 50]\n");
    ASSERT_NE(info, nullptr);
    uint32_t max = 0;
    ASSERT_EQ(info->getMaxPositionId(max), 0);
    // Ids move 0, 4, 11 and then 12 for the end mark, so the maximum is 11. The second map alone
    // would give 49.
    EXPECT_EQ(max, 11u);
    // [7] moves the position id on and names element 0 at offset 0.
    const std::vector<PositionIdEntry> &rows = info->positionIdMap.sections.at(0).table->rows;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].positionId, 11u);
    EXPECT_EQ(rows[2].elementId, 0u);
    EXPECT_EQ(rows[2].offset, 0u);
    EXPECT_TRUE(log.saw("ERROR::Found multiple position id maps in the file (Error Code: 3)"));
}

TEST_F(PositionMapsTest, ConcurrentLocationQueriesBuildDefaultsOnce)
{
    LogCapture log;
    BookPositionInfo *info = open(kLocationBook);
    ASSERT_NE(info, nullptr);
    std::vector<std::thread> threads;
    std::vector<uint32_t> answers(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([info, i, &answers] {
            uint32_t location = 0;
            // Id 150 again, so the answer is 2 once the defaults exist. The slot stays 0, which is
            // not a location, if the query fails.
            if (info->getLocationForPosition(at(11, 50), location) == 0) answers[i] = location;
        });
    for (std::thread &t : threads) t.join();
    for (uint32_t a : answers) EXPECT_EQ(a, 2u);
    EXPECT_EQ(info->locationMap.loadCount(), 1);
    // A second build adding to the same list would leave more than three locations.
    EXPECT_EQ(info->locationMap.locations.size(), 3u);
    // This is the code logged when the book has no location_map; an unparsable one logs 4 instead.
    EXPECT_TRUE(log.saw("initializing location_map failed with error code 13"));
}

}  // namespace
