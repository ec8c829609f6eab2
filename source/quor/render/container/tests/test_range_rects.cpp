// Range rectangles: area ranges, plain ranges through the book's pieces, index bookkeeping,
// inline anchors, transforms, piece bounds and the failures of the book.
#include <deque>
#include <map>
#include <utility>

#include "BookPositionInfo.h"
#include "IDigitalBook.h"
#include "interface/QuorException.h"
#include "render/container/RangeRects.h"
#include "render/container/RenderDocPage.h"
#include "render/property/tests/PropertyFixture.h"
#include "services/testing/TreeBuilder.h"

using quor::Container;
using quor::QuorTransform;
using quor::Rectangle;
using quor::RectInfo;
using quor::testing::TestContainer;
using quor::testing::TreeBuilder;
using quorsdk::Position;
using quorsdk::PositionValue;
using ::testing::_;
using ::testing::Return;

// A static data member needs exactly one definition in the program. A second source linked into
// the same test binary must not define it again, or the link fails.
int quor_test::SizedFont::alive = 0;

namespace {

typedef std::pair<uint32_t, uint32_t> IndexRange;

// Leaves the kind of the value at its default, which the lookup set up in SetUp expects to be
// kOffset.
Position plain(uint32_t element, uint32_t index)
{
    Position p;
    p.elementId = element;
    p.value.tagged.setWord(index);
    return p;
}

Position point(uint32_t element, double x, double y)
{
    Position p;
    p.elementId = element;
    p.value = quorsdk::fromPoint(x, y);
    return p;
}

// Serves both as the start of a piece and as its extent, since a span stores the two in the same
// value type.
PositionValue word(uint32_t w)
{
    PositionValue v;
    v.tagged.setWord(w);
    return v;
}

// A container of the range pass: content rectangles one per index it holds (x = 10 per
// index, width 10), or a fixed list; a point box; its own transform and inline anchors.
class RangeContainer : public TestContainer {
public:
    RangeContainer(const quor::RenderPropertyListPtr &properties, uint32_t kind) : TestContainer(properties, kind) {}

    bool hasContentRects() const override { return contentRects; }
    bool acceptsPointPositions() const override { return pointBox; }
    void getContentRects(int32_t first, int32_t last, std::vector<Rectangle> &out) override
    {
        // Recorded before any clamping, so a test sees the bounds the caller passed. A request for
        // 12-12 on a line holding 0-9 is kept here although it yields no rectangle.
        asked.emplace_back(static_cast<uint32_t>(first), static_cast<uint32_t>(last));
        if (!fixed.empty()) {
            out.insert(out.end(), fixed.begin(), fixed.end());
            return;
        }
        // Clamps to the indexes held and includes both ends: a request for 2-4 gives rectangles at
        // x = 20, 30 and 40. The comparison is unsigned, so a negative first becomes a huge start
        // and the loop does not run.
        for (uint32_t i = std::max<uint32_t>(first, firstIndex); i <= std::min<uint32_t>(last, lastIndex); ++i)
            out.push_back(Rectangle(10.0f * i, 0, 10, 12));
    }
    float getPointBoxWidth() override { return boxWidth; }
    float getPointBoxHeight() override { return boxHeight; }
    void getTransform(QuorTransform &out, int32_t flag) const override
    {
        // The range pass has to ask for the transform with flag 1; another value fails the running
        // test.
        EXPECT_EQ(flag, 1);
        out = transform;
    }
    // Together with getLastPosition this tells the range pass which indexes the container holds,
    // so that a piece with an oversized count can be cut to them.
    void getFirstPosition(Position &out) const override { out = plain(getId(), firstIndex); }
    void getLastPosition(Position &out) const override { out = plain(getId(), lastIndex); }
    // The index returned is a position within this container, where the child is anchored. When
    // the child has no anchor, index is left as it was.
    bool findInlineAnchor(uint32_t childId, uint32_t &index) const override
    {
        auto it = anchors.find(childId);
        if (it == anchors.end()) return false;
        index = it->second;
        return true;
    }

    bool contentRects = true;
    bool pointBox = false;
    float boxWidth = 0;
    float boxHeight = 0;
    uint32_t firstIndex = 0;
    uint32_t lastIndex = 9;
    QuorTransform transform;
    std::vector<Rectangle> fixed;
    std::map<uint32_t, uint32_t> anchors;
    std::vector<IndexRange> asked;
};

class MockPositionInfo : public quorsdk::IBookPositionInfo {
public:
    MOCK_METHOD(int, getPositionForLocation, (uint32_t, Position &), (override));
    MOCK_METHOD(int, getLocationForPosition, (Position, uint32_t &), (override));
    MOCK_METHOD(int, getLocationCount, (uint32_t &), (override));
    MOCK_METHOD(int, getPositionFromPositionId, (uint32_t, Position &), (override));
    MOCK_METHOD(int, getPositionIdFromPosition, (Position, uint32_t &), (override));
    MOCK_METHOD(int, getMaxPositionId, (uint32_t &), (override));
    MOCK_METHOD(uint32_t, getSectionStartLocation, (uint32_t), (override));
    MOCK_METHOD(int, getPositionIdEntries, (std::vector<quorsdk::PositionIdEntry> &), (override));
    MOCK_METHOD(int, getAnchorRecord, (uint32_t, quorsdk::AnchorRecord &), (override));
    MOCK_METHOD(int, getSectionIdForElement, (uint32_t, uint32_t &), (override));
    MOCK_METHOD(int, getPositionSetForRange, (const Position &, const Position &, quorsdk::__PositionSet &),
                (override));
};

// Answers its position info with the queued codes (0 once the queue is empty).
class BookWithPositions : public quorsdk::IDigitalBook {
public:
    int getBookStorage(quorsdk::SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &) override { return 18; }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return nullptr; }
    // Each call uses up one queued code, so a test can let an early request succeed and a later
    // one fail: with {0, 4} the first call hands out the info and the second returns 4. On a
    // nonzero code, out is left untouched.
    int getBookPositionInfo(quorsdk::SharedPtr<quorsdk::IBookPositionInfo> &out) override
    {
        int code = 0;
        if (!codes.empty()) {
            code = codes.front();
            codes.pop_front();
        }
        // The deleter does nothing because info is a member of the book and goes away with it; a
        // deleting pointer would free memory that was never allocated on its own.
        if (code == 0) out = quorsdk::SharedPtr<quorsdk::IBookPositionInfo>(&info, [](quorsdk::IBookPositionInfo *) {});
        return code;
    }

    ::testing::NiceMock<MockPositionInfo> info;
    std::deque<int> codes;
};

class RangeRectsTest : public quor_test::PropertyTest {
protected:
    // Builds a page with one block that gives no rectangles of its own but moves everything below
    // it by (5, 7). A line's rectangle at x = 20, y = 0 therefore ends up at (25, 7) in page
    // coordinates.
    void SetUp() override
    {
        PropertyTest::SetUp();
        page.reset(TreeBuilder::add<quor::RenderDocPage>(nullptr));
        page->setBook(&book);
        block = add(page.get(), 0, 0);
        block->contentRects = false;
        block->transform = QuorTransform::makeTranslate(5, 7);
        // Position ids: element * 100 + index.
        ON_CALL(book.info, getPositionIdFromPosition(_, _)).WillByDefault([this](Position p, uint32_t &out) {
            // Keeps the order of the lookups, which the tests compare. With these ids element 5
            // index 2 is 502 and element 6 index 1 is 601, so later elements have higher ids.
            lookedUp.emplace_back(p.elementId, quor::positionIndex(p.value));
            EXPECT_EQ(p.value.kind, PositionValue::kOffset);
            out = p.elementId * 100 + quor::positionIndex(p.value);
            return 0;
        });
        ON_CALL(book.info, getPositionSetForRange(_, _, _))
            .WillByDefault([this](const Position &, const Position &, quorsdk::__PositionSet &out) {
                // Reads the fixture's pieces when the call happens, so pieces added or cleared
                // after SetUp take effect. The range asked for is ignored.
                out = pieces;
                return 0;
            });
    }

    // The tests use the default kind 10 for text lines, 2 for inline children and 0 for plain
    // boxes. The kind matters for anchors, which are consulted for a line but not for a box.
    RangeContainer *add(Container *parent, uint32_t id, uint32_t kind = 10)
    {
        RangeContainer *made = TreeBuilder::add<RangeContainer>(parent, {}, kind);
        made->setId(id);
        return made;
    }
    // The extent is a count and not a last index: start 2 with count 3 covers the indexes 2 to 4.
    void addPiece(uint32_t id, const PositionValue &start, uint32_t count)
    {
        quorsdk::PositionSpan span;
        span.start.elementId = id;
        span.start.value = start;
        span.extent = word(count);
        pieces.add(span);
    }
    // R is Rectangle or RectInfo, deduced from the output vector. The default range seldom
    // matters, because the stubbed position set returns the prepared pieces for whatever range
    // comes in.
    template <class R>
    quor::ResultCode collect(std::vector<R> &out, int32_t *first, int32_t *last, const Position &from = plain(5, 0),
                             const Position &to = plain(6, 9))
    {
        return quor::collectRangeRects(from, to, QuorTransform(), page.get(), out, first, last);
    }

    // Declared before page, which is given a pointer to it. Members are destroyed in reverse
    // order, so the book outlives the page.
    BookWithPositions book;
    std::unique_ptr<quor::RenderDocPage> page;
    RangeContainer *block = nullptr;
    quorsdk::__PositionSet pieces;
    std::vector<IndexRange> lookedUp;
};

void expectRect(const Rectangle &r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

// The corners are percentages of the point box. With a box of 200 by 100, (10, 20) and (50, 60)
// become (20, 20) and (100, 60); the scale makes them (40, 40) and (200, 120), and the translation
// moves x by 100. The result is (140, 40) with size 160 by 80. Translating before scaling would
// put x at 240.
TEST_F(RangeRectsTest, AreaRanges)
{
    // The point box sits under a translation and scales by 2 itself: its own transform
    // applies first.
    block->transform = QuorTransform::makeTranslate(100, 0);
    RangeContainer *box = add(block, 7, 0);
    box->pointBox = true;
    box->boxWidth = 200;
    box->boxHeight = 100;
    box->transform = QuorTransform::makeScale(2, 2);
    // An area range is answered from the point box alone, without having the book split it into
    // pieces.
    EXPECT_CALL(book.info, getPositionSetForRange(_, _, _)).Times(0);

    // A rectangle needs both corners in one element and two different x values. Equal y values
    // still give one, with height 0, and corners in reversed order are put right.
    struct Case {
        Position from, to;
        bool yields;
        Rectangle rect;
    } cases[] = {
        {point(7, 10, 20), point(8, 50, 60), false, {}},        // different elements
        {point(7, 10, 20), point(7, 10, 60), false, {}},        // equal x
        {point(7, 10, 20), point(7, 50, 20), true, {140, 40, 160, 0}},  // equal y: height 0
        {point(7, 50, 60), point(7, 10, 20), true, {140, 40, 160, 80}},
    };
    for (const Case &c : cases) {
        std::vector<RectInfo> out;
        // -7 is a marker that no valid index can equal, so an output that was not written can be
        // told from one set to 0.
        int32_t first = -7, last = -7;
        EXPECT_EQ(quor::collectRangeRects(c.from, c.to, QuorTransform(), page.get(), out, &first, &last), 1001);
        ASSERT_EQ(out.size(), c.yields ? 1u : 0u);
        EXPECT_EQ(first, c.yields ? 0 : -7);
        EXPECT_EQ(last, c.yields ? 0 : -7);
        if (!c.yields) continue;
        expectRect(out[0].rect, c.rect.x, c.rect.y, c.rect.width, c.rect.height);
        EXPECT_EQ(out[0].info, 0u);
    }
    // One index output alone is still set.
    std::vector<Rectangle> out;
    int32_t first = -7;
    EXPECT_EQ(quor::collectRangeRects(point(7, 10, 20), point(7, 50, 20), QuorTransform(), page.get(), out, &first,
                                      static_cast<int32_t *>(nullptr)),
              1001);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(first, 0);
}

TEST_F(RangeRectsTest, PlainRangeInPageCoordinatesWithIndexes)
{
    RangeContainer *line5 = add(block, 5);
    RangeContainer *line6 = add(block, 6);
    line6->transform = QuorTransform::makeTranslate(0, 20);
    addPiece(5, word(2), 3);
    addPiece(6, word(0), 2);

    // The index outputs follow the lowest start and highest end ids; ties keep the earlier.
    struct Case {
        const char *name;
        uint32_t (*id)(uint32_t element, uint32_t index);
        int32_t first, last;
    } cases[] = {
        {"in order", [](uint32_t e, uint32_t i) { return e * 100 + i; }, 0, 4},
        {"second lower", [](uint32_t e, uint32_t i) { return (e == 6 ? 0u : 1000u) + i; }, 3, 2},
        {"all equal", [](uint32_t, uint32_t) { return 42u; }, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lookedUp.clear();
        // The default action stays installed after this iteration ends, so the lambda holds the
        // function pointer by value.
        auto id = c.id;
        ON_CALL(book.info, getPositionIdFromPosition(_, _)).WillByDefault([this, id](Position p, uint32_t &out) {
            lookedUp.emplace_back(p.elementId, quor::positionIndex(p.value));
            out = id(p.elementId, quor::positionIndex(p.value));
            return 0;
        });
        line5->asked.clear();
        line6->asked.clear();
        std::vector<RectInfo> out;
        int32_t first = -7, last = -7;
        ASSERT_EQ(collect(out, &first, &last), 1001);
        // The count becomes an inclusive last index: 2 + 3 - 1 = 4.
        EXPECT_EQ(line5->asked, (std::vector<IndexRange>{{2, 4}}));
        EXPECT_EQ(line6->asked, (std::vector<IndexRange>{{0, 1}}));
        ASSERT_EQ(out.size(), 5u);
        expectRect(out[0].rect, 25, 7, 10, 12);
        expectRect(out[2].rect, 45, 7, 10, 12);
        expectRect(out[4].rect, 15, 27, 10, 12);
        EXPECT_EQ(out[0].info, reinterpret_cast<std::uintptr_t>(line5));
        EXPECT_EQ(out[3].info, reinterpret_cast<std::uintptr_t>(line6));
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        // Two lookups are made per piece, for its first and last index; the indexes between them
        // are not looked up.
        EXPECT_EQ(lookedUp, (std::vector<IndexRange>{{5, 2}, {5, 4}, {6, 0}, {6, 1}}));
    }
}

// A start that is not a single word counts as index 0, and an oversized count is cut to the line's
// last index 9. A count of 0 asks nothing. In "wrapping count", 10 + 0xFFFFFFFF - 1 wraps to 8 in
// 32 bits, and the line is asked for 8-9.
TEST_F(RangeRectsTest, PieceBoundsAskedOfTheContainer)
{
    RangeContainer *line = add(block, 5);  // holds 0-9
    struct Case {
        const char *name;
        PositionValue start;
        uint32_t count;
        std::vector<IndexRange> asked;
    } cases[] = {
        {"plain", word(2), 3, {{2, 4}}},
        {"eight inline bytes", PositionValue(), 3, {{0, 2}}},
        {"six owned bytes", PositionValue(), 2, {{0, 1}}},
        {"count from a broken book", word(0), 0xFFFFFFF0u, {{0, 9}}},
        {"empty piece", word(4), 0, {}},
        {"wrapping count", word(10), 0xFFFFFFFFu, {{8, 9}}},
        {"beyond the line", word(12), 2, {{12, 12}}},
    };
    // These starts are filled in by table index, so the second and third cases have to keep their
    // places. Their contents begin with 7 and 3, yet the expected requests start at 0, which shows
    // that they are not read as an index.
    cases[1].start.tagged.setWords(7, 9);
    const unsigned char six[6] = {3, 0, 0, 0, 0, 0};
    cases[2].start.tagged.assignBytes(six, 6);
    // Makes sure the six bytes really are stored as kBytes; otherwise the case would test another
    // form of value.
    ASSERT_EQ(cases[2].start.tagged.tag, quorsdk::TaggedValue::kBytes);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pieces.clear();
        addPiece(5, c.start, c.count);
        line->asked.clear();
        std::vector<Rectangle> out;
        int32_t first = -7, last = -7;
        ASSERT_EQ(collect(out, &first, &last), 1001);
        EXPECT_EQ(line->asked, c.asked);
    }
}

// Width alone decides: the rectangle of width 0 is dropped, while the one of height 0 stays.
TEST_F(RangeRectsTest, ZeroWidthRectanglesAreLeftOut)
{
    RangeContainer *line = add(block, 5);
    line->fixed = {Rectangle(0, 0, 0, 10), Rectangle(1, 0, 5, 10), Rectangle(2, 0, 5, 0)};
    addPiece(5, word(0), 3);
    std::vector<Rectangle> out;
    int32_t first = -7, last = -7;
    ASSERT_EQ(collect(out, &first, &last), 1001);
    ASSERT_EQ(out.size(), 2u);
    expectRect(out[0], 6, 7, 5, 10);
    expectRect(out[1], 7, 7, 5, 0);
    // The indexes count the rectangles kept in the output, not the content indexes: three are
    // offered, two remain, so the last is 1.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);
}

// For a plain range the index outputs work as a pair. If either pointer is null, no position id is
// looked up and the other output stays unwritten, unlike an area range, which sets the one it is
// given.
TEST_F(RangeRectsTest, OneIndexOutputWritesNeither)
{
    add(block, 5);
    addPiece(5, word(0), 3);
    EXPECT_CALL(book.info, getPositionIdFromPosition(_, _)).Times(0);
    int32_t first = -7, last = -7;
    std::vector<RectInfo> out;
    EXPECT_EQ(collect(out, &first, static_cast<int32_t *>(nullptr)), 1001);
    EXPECT_EQ(collect(out, static_cast<int32_t *>(nullptr), &last), 1001);
    // Three and not six after two calls: collecting replaces the contents of the vector.
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(first, -7);
    EXPECT_EQ(last, -7);
}

TEST_F(RangeRectsTest, AnchoredInlineChildrenAddTheirAnchorFirst)
{
    RangeContainer *line = add(block, 5);
    RangeContainer *image = add(line, 9, 2);
    image->fixed = {Rectangle(0, 0, 30, 30)};
    RangeContainer *outside = add(line, 11, 2);  // anchored, but not in the range
    line->anchors = {{9, 4}, {11, 6}};
    addPiece(5, word(0), 2);
    addPiece(9, word(0), 1);

    std::vector<RectInfo> out;
    int32_t first = -7, last = -7;
    ASSERT_EQ(collect(out, &first, &last), 1001);
    // The request 4-4 comes from the piece of child 9, whose anchor in the line is index 4. It is
    // made just before the child's own rectangles are added.
    EXPECT_EQ(line->asked, (std::vector<IndexRange>{{0, 1}, {4, 4}}));
    EXPECT_EQ(image->asked, (std::vector<IndexRange>{{0, 0}}));
    EXPECT_TRUE(outside->asked.empty());
    ASSERT_EQ(out.size(), 4u);
    EXPECT_FLOAT_EQ(out[1].rect.x, 15);
    EXPECT_FLOAT_EQ(out[2].rect.x, 45);  // the anchor's index 4
    EXPECT_EQ(out[2].info, reinterpret_cast<std::uintptr_t>(line));
    EXPECT_EQ(out[3].info, reinterpret_cast<std::uintptr_t>(image));
    EXPECT_FLOAT_EQ(out[3].rect.width, 30);

    // Only a text line consults its anchors.
    RangeContainer *box = add(block, 6, 0);
    add(box, 9, 2);
    box->anchors = {{9, 4}};
    line->asked.clear();
    ASSERT_EQ(collect(out, &first, &last), 1001);
    EXPECT_TRUE(box->asked.empty());
}

// The mirror replaces the block's translation. Index 2, at x = 20 with width 10, becomes x = -20
// with width -10. Negative widths are neither normalized nor dropped as zero widths are.
TEST_F(RangeRectsTest, MirroringGivesNegativeWidths)
{
    block->transform = QuorTransform::makeScale(-1, 1);
    add(block, 5);
    addPiece(5, word(2), 2);
    std::vector<Rectangle> out;
    ASSERT_EQ(collect(out, nullptr, nullptr), 1001);
    ASSERT_EQ(out.size(), 2u);
    expectRect(out[0], -20, 0, -10, 12);
    expectRect(out[1], -30, 0, -10, 12);
}

TEST_F(RangeRectsTest, UnconvertibleRangeGives1005AndNothing)
{
    add(block, 5);
    addPiece(5, word(0), 3);
    EXPECT_CALL(book.info, getPositionSetForRange(_, _, _)).WillOnce(Return(10));
    // Starts with two entries, so the empty result shows that the failure path clears the vector.
    std::vector<Rectangle> out(2);
    int32_t first = -7, last = -7;
    EXPECT_EQ(collect(out, &first, &last), 1005);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(first, -7);
}

TEST_F(RangeRectsTest, MissingPositionInfoThrows)
{
    add(block, 5);
    addPiece(5, word(0), 3);
    std::vector<RectInfo> out;
    // One failing code is queued for the one request this call gets to make.
    book.codes = {1};
    try {
        collect(out, nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const QuorException &e) {
        EXPECT_STREQ(e.what(), "render\\container\\Container:1092");
        EXPECT_EQ(e.getCode(), 1);
    }
    // A page without a book fails in the same way as a book that gives no position info: same
    // location, same code 1.
    page->setBook(nullptr);
    try {
        collect(out, nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const QuorException &e) {
        EXPECT_STREQ(e.what(), "render\\container\\Container:1092");
        EXPECT_EQ(e.getCode(), 1);
    }
}

// Position info is requested twice, first to split the range and then for the indexes. The codes
// {0, 4} let the first request pass and fail the second. In the other cases the id lookup fails
// for the piece's first index 2 or its last index 4, and each step reports its own location.
TEST_F(RangeRectsTest, LookupFailuresOfIndexesThrowAndKeepTheRectangles)
{
    add(block, 5);
    addPiece(5, word(2), 3);
    struct Case {
        std::deque<int> infoCodes;
        // 99 matches no index of the piece 2-4, so in that case the lookup itself would not fail.
        uint32_t failingIndex;
        const char *location;
        int code;
    } cases[] = {
        {{0, 4}, 99, "render\\container\\Container:2951", 4},
        {{}, 2, "render\\container\\Container:2953", 3},
        {{}, 4, "render\\container\\Container:2954", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location);
        book.codes = c.infoCodes;
        uint32_t failing = c.failingIndex;
        ON_CALL(book.info, getPositionIdFromPosition(_, _)).WillByDefault([failing](Position p, uint32_t &out) {
            out = 1;
            return quor::positionIndex(p.value) == failing ? 3 : 0;
        });
        std::vector<RectInfo> out;
        int32_t first = -7, last = -7;
        try {
            collect(out, &first, &last);
            FAIL() << "no exception";
        } catch (const QuorException &e) {
            EXPECT_STREQ(e.what(), c.location);
            EXPECT_EQ(e.getCode(), c.code);
        }
        // The rectangles are collected before the indexes are worked out, so the three found stay
        // in the output although the call throws.
        EXPECT_EQ(out.size(), 3u);
        EXPECT_EQ(first, -7);
    }
}

}  // namespace
