// Column grids: the grid-code parser, the column-count and grid-system computations (and
// that hostile counts and codes end with a usable grid), equality and the grid choice.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "render/container/ColumnGrid.h"
#include "render/container/Container.h"
#include "render/property/tests/PropertyFixture.h"

using quor::__ColumnGrid;
using quor::__GridCode;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

namespace {

// Computes column grids from property lists at chosen widths and compares columns, cells, gap and
// rule with hand-worked numbers. A grid gets its width and list first; then fromColumnCount()
// works from a wanted count, or fromGridSystem() parses a grid code and shrinks the result until
// its cells are wide enough. selectGrid() chooses between these two and then settles the column
// rule. Counts, codes and widths far out of range must still end in a grid of at least one column
// and one cell, with the cell total under kMaxCells.
TEST(GridCodeTest, ParsesDigitsAndLetters)
{
    struct Row {
        const char *text;
        bool ok;
        // The digit count becomes the number of columns and the first nonzero digit the cells in a
        // column. Letters count from a = 1 and give the empty cells before and after, so \"a22b\"
        // reads as 2 columns of 2 cells with 1 empty cell before and 2 after.
        uint32_t digits, lead, before, after;
    } rows[] = {
        {"3", true, 1, 3, 0, 0},
        {"33", true, 2, 3, 0, 0},
        {"a22b", true, 2, 2, 1, 2},
        {"", false, 0, 0, 0, 0},
        {"-", false, 0, 0, 0, 0},
        {"0", false, 1, 0, 0, 0},
        {"123456", true, 5, 1, 0, 0},  // a sixth digit is not counted
        {"0 2", true, 2, 2, 0, 0},     // a leading 0 leaves the lead to the next digit
        {"-a3", true, 1, 3, 1, 0},     // characters below '0' do not count for the letters
        {"3a", true, 1, 3, 0, 1},
        {"abc", true, 0, 0, 1, 2},     // the walk stops at the second letter
        {"\xE9" "b4", true, 1, 4, 2, 0},  // bytes above 0x7F are below '0'
    };
    for (const Row &row : rows) {
        __GridCode code;
        // A stale value that the parser has to overwrite even when it fails: the rows for \"\" and
        // \"-\" expect 0 here together with a false return.
        code.digitCount = 99;
        EXPECT_EQ(__ColumnGrid::parseGridCode(row.text, code), row.ok) << row.text;
        EXPECT_EQ(code.digitCount, row.digits) << row.text;
        EXPECT_EQ(code.leadingDigit, row.lead) << row.text;
        EXPECT_EQ(code.beforeLetter, row.before) << row.text;
        EXPECT_EQ(code.afterLetter, row.after) << row.text;
    }
    __GridCode code;
    EXPECT_FALSE(__ColumnGrid::parseGridCode(nullptr, code));
}

// Gives the grid tests their lists, counts and a shared check for usable results. The computations
// read totalWidth, so a grid comes from grid() with its width already in place.
class ColumnGridTest : public quor_test::PropertyTest {
protected:
    // A grid over a list without settings: root font 12, so M = 143.16.
    __ColumnGrid grid(float width)
    {
        __ColumnGrid g;
        g.properties = node();
        g.totalWidth = width;
        return g;
    }
    // NaN stands for \"leave the property unset\", because 0 and negative numbers are themselves
    // values the tests need to pass in.
    quorsdk::SharedPtr<quorsdk::__PropertyList> item(double gap = std::nan(""), double minWidth = std::nan(""))
    {
        auto list = quorsdk::__PropertyList::create(nullptr);
        if (!std::isnan(gap)) list->setProperty(sym::kSym_column_gap, number(gap), true);
        if (!std::isnan(minWidth)) list->setProperty(sym::kSym_column_min_width, number(minWidth), true);
        return list;
    }
    static PropertyValue count(int32_t n) { return PropertyValue::setInteger(n, sym::kUnitNone); }
    void setString(const quorsdk::SharedPtr<quorsdk::__PropertyList> &list, sym::SymbolID id, const std::string &text)
    {
        list->setProperty(id, PropertyValue::makeString(list->getStringTable(), text.c_str(), -1), true);
    }
    static void expectUsable(const __ColumnGrid &g, const std::string &what)
    {
        EXPECT_GE(g.columns, 1u) << what;
        EXPECT_GE(g.cellsPerColumn, 1u) << what;
        // Widened to 64 bits before multiplying, so two large counts cannot wrap round to a small
        // product and slip under the limit.
        EXPECT_LE(uint64_t(g.cellsPerColumn) * g.columns + g.cellsBefore + g.cellsAfter, __ColumnGrid::kMaxCells)
            << what;
    }
};

TEST_F(ColumnGridTest, ColumnCountTakesTheMostColumnsThatKeepTheMinimumWidth)
{
    __ColumnGrid g = grid(300);
    // Three columns get (300 - 2 x 10) / 3 = 93.33, which meets the minimum of 80. The width is
    // cut to 93 and the 21 left over are shared by two gaps, giving 10.5.
    g.fromColumnCount(*item(10, 80), count(3));
    EXPECT_EQ(g.columns, 3u);
    EXPECT_EQ(g.cellsPerColumn, 1u);
    EXPECT_FLOAT_EQ(g.cellWidth, 93);
    EXPECT_FLOAT_EQ(g.gap, 10.5f);  // absorbs the rounding
    EXPECT_FLOAT_EQ(g.span(3), 300);

    // Three columns of 93.33 miss the minimum of 120, so the count drops to two: (300 - 10) / 2 =
    // 145.
    g.fromColumnCount(*item(10, 120), count(3));
    EXPECT_EQ(g.columns, 2u);
    EXPECT_FLOAT_EQ(g.cellWidth, 145);
    EXPECT_FLOAT_EQ(g.gap, 10);

    // A float count is truncated; nothing fits: one column.
    g.fromColumnCount(*item(10, 120), PropertyValue::fromDouble(2.9, sym::kUnitNone));
    EXPECT_EQ(g.columns, 2u);
    g.fromColumnCount(*item(10, 400), count(3));
    EXPECT_EQ(g.columns, 1u);
    EXPECT_EQ(g.cellsPerColumn, 2u);  // then subdivided: (10 + 136) x 2 <= 300
    EXPECT_FLOAT_EQ(g.cellWidth, 145);
}

TEST_F(ColumnGridTest, OneWantedColumnIsSubdividedWithAMinimumGap)
{
    // An unset, zero or negative gap becomes 0.1, so the two cells are (300 - 0.1) / 2 = 149.95
    // wide.
    for (double gap : {std::nan(""), 0.0, -5.0}) {
        __ColumnGrid g = grid(300);
        g.fromColumnCount(*item(gap), count(1));
        EXPECT_EQ(g.columns, 1u) << gap;
        EXPECT_EQ(g.cellsPerColumn, 2u) << gap;
        EXPECT_FLOAT_EQ(g.gap, 0.1f) << gap;
        EXPECT_FLOAT_EQ(g.cellWidth, 149.95f) << gap;
        EXPECT_EQ(g.cellsBefore + g.cellsAfter, 0u);
    }
    // `auto` is not a count.
    __ColumnGrid g = grid(300);
    g.fromColumnCount(*item(10, 80), PropertyValue::initSymbol(sym::kSym_auto));
    EXPECT_EQ(g.columns, 1u);
}

// A fixed position on the parent list switches off the subdivision that one wanted column gets
// elsewhere, leaving a single cell of 300 and no gap. The position has to be found through the
// parent, as the list itself states none.
TEST_F(ColumnGridTest, UnderAFixedParentOneWantedColumnIsTheFullWidth)
{
    auto parent = quorsdk::__PropertyList::create(nullptr);
    parent->setProperty(sym::kSym_position, symbol(sym::kSym_fixed), true);
    auto list = item(10, 80);
    list->parent = parent;
    __ColumnGrid g = grid(300);
    g.fromColumnCount(*list, count(1));
    EXPECT_EQ(g.columns, 1u);
    EXPECT_EQ(g.cellsPerColumn, 1u);
    EXPECT_FLOAT_EQ(g.cellWidth, 300);
    EXPECT_FLOAT_EQ(g.gap, 0);
    // More than one wanted column is computed as anywhere.
    g.fromColumnCount(*list, count(3));
    EXPECT_EQ(g.columns, 3u);
}

// The count of columns found from the wanted count down, one by one.
uint32_t countDown(int64_t wanted, float width, float gap, float minWidth)
{
    // A plain search that serves as the reference answer: n columns share what n - 1 gaps leave,
    // and the first n from the top that meets the minimum wins. Below two nothing is tested, so
    // one column is the answer even when it is too narrow.
    for (int64_t n = wanted; n >= 2; --n) {
        float t = static_cast<float>((double(width) - (n - 1) * double(gap)) / double(n));
        if (minWidth <= t) return static_cast<uint32_t>(n);
    }
    return 1;
}

TEST_F(ColumnGridTest, HugeCountsDoNotCountDownOneByOne)
{
    struct Row {
        float width, gap, minWidth;
    } rows[] = {{300, 10, 80}, {300, 0.1f, 0.5f}, {1000, 3, 7}, {977, 13, 41}, {50, 10, 80}};
    for (const Row &row : rows) {
        for (int64_t wanted : {2, 3, 7, 64, 499, 500, 501, 5000}) {
            __ColumnGrid g = grid(row.width);
            g.fromColumnCount(*item(row.gap, row.minWidth), count(static_cast<int32_t>(wanted)));
            EXPECT_EQ(g.columns, countDown(wanted, row.width, row.gap, row.minWidth))
                << row.width << " " << row.gap << " " << row.minWidth << " " << wanted;
        }
        // Up to 2^31 - 1: the same answer as a small count, at once.
        __ColumnGrid g = grid(row.width);
        g.fromColumnCount(*item(row.gap, row.minWidth), count(std::numeric_limits<int32_t>::max()));
        // The largest answer among these rows is 500, so the reference search may start at 5000
        // and still give what a start at 2^31 - 1 would, without billions of steps.
        EXPECT_EQ(g.columns, countDown(5000, row.width, row.gap, row.minWidth)) << row.width;
    }
    // A minimum width that every count meets does not make billions of columns.
    __ColumnGrid g = grid(300);
    // With a gap of 0.1 the column width sinks towards -0.1 as the count grows and never drops
    // below -1, so the minimum width sets no bound here. Only the cell limit can.
    g.fromColumnCount(*item(0.1, -1), count(std::numeric_limits<int32_t>::max()));
    expectUsable(g, "negative minimum");
    EXPECT_LE(g.columns, __ColumnGrid::kMaxCells);
}

TEST_F(ColumnGridTest, CellDoublingStopsAtTheCellLimit)
{
    // Cells this wide never become too narrow by halving, least of all at infinite width, so the
    // doubling loop has to end by the cell limit.
    for (float width : {1e30f, std::numeric_limits<float>::infinity(), 1e12f}) {
        __ColumnGrid g = grid(width);
        g.fromColumnCount(*item(), count(1));
        expectUsable(g, std::to_string(width));
        EXPECT_GT(g.cellsPerColumn, 1u);

        __ColumnGrid d = g;
        // One more than half the limit: doubling it would pass kMaxCells, so doubleResolution()
        // must leave the grid as it is.
        d.cellsPerColumn = __ColumnGrid::kMaxCells / 2 + 1;
        d.doubleResolution();
        EXPECT_EQ(d.cellsPerColumn, __ColumnGrid::kMaxCells / 2 + 1);
    }
    __ColumnGrid d = grid(300);
    d.columns = 2;
    d.cellsPerColumn = 3;
    d.cellsBefore = 1;
    d.cellsAfter = 2;
    // The empty cells double along with the columns, which keeps the proportions: 2 x 3 + 1 + 2 =
    // 9 cells become 2 x 6 + 2 + 4 = 18.
    d.doubleResolution();
    EXPECT_EQ(d.cellsPerColumn, 6u);
    EXPECT_EQ(d.cellsBefore, 2u);
    EXPECT_EQ(d.cellsAfter, 4u);
}

TEST_F(ColumnGridTest, GridSystemCodesShrinkUntilTheCellsAreWideEnough)
{
    auto list = item(10);
    setString(list, sym::kSym_grid_system, "a22b");
    // The code asks for 1 + 2 x 2 + 2 = 7 cells with 6 gaps between them, so a cell is (3000 - 60)
    // / 7 = 420 wide.
    __ColumnGrid g = grid(3000);
    g.fromGridSystem(*list);
    EXPECT_EQ(g.columns, 2u);
    EXPECT_EQ(g.cellsPerColumn, 2u);
    EXPECT_EQ(g.cellsBefore, 1u);
    EXPECT_EQ(g.cellsAfter, 2u);
    EXPECT_FLOAT_EQ(g.cellWidth, 420);
    EXPECT_EQ(g.code.digitCount, 2u);
    EXPECT_EQ(g.code.afterLetter, 2u);

    // Two columns of 3 cells do not fit in 700 (118.3 - 10 per cell); 2 of 2 do.
    setString(list, sym::kSym_grid_system, "33");
    g = grid(700);
    g.fromGridSystem(*list);
    EXPECT_EQ(g.columns, 2u);
    EXPECT_EQ(g.cellsPerColumn, 2u);
    // Four cells leave room for three gaps: (700 - 30) / 4 = 167.5.
    EXPECT_FLOAT_EQ(g.cellWidth, 167.5f);
}

TEST_F(ColumnGridTest, GridSystemWithoutACodeTakesOneOrTwoColumns)
{
    // Neither text parses as a code, so the grid is chosen by width alone. 300 lies below 3.4 x
    // 143.16 = 486.7, which gives one column split into two cells.
    for (const char *code : {"-", ""}) {
        auto list = item();
        setString(list, sym::kSym_grid_system, code);
        __ColumnGrid g = grid(300);
        g.fromGridSystem(*list);
        EXPECT_EQ(g.columns, 1u) << code;
        EXPECT_EQ(g.cellsPerColumn, 2u) << code;
        EXPECT_FLOAT_EQ(g.cellWidth, 149.95f) << code;
        EXPECT_EQ(g.code.digitCount, 0u);
    }
    __ColumnGrid g = grid(600);  // above 3.4 M
    g.fromGridSystem(*item());
    EXPECT_EQ(g.columns, 2u);
    EXPECT_EQ(g.cellsPerColumn, 2u);
    // Four cells and three minimum gaps: (600 - 0.3) / 4 = 149.925.
    EXPECT_NEAR(g.cellWidth, 149.925f, 1e-3);
    // Two columns narrower than the minimum: one.
    g = grid(600);
    // Two columns would be (600 - 0.1) / 2 = 299.95 wide, under the minimum of 400, although the
    // width alone would allow two.
    g.fromGridSystem(*item(std::nan(""), 400));
    EXPECT_EQ(g.columns, 1u);
    // Narrow: one column of one cell, the full width.
    g = grid(100);
    g.fromGridSystem(*item());
    EXPECT_EQ(g.columns, 1u);
    EXPECT_EQ(g.cellsPerColumn, 1u);
    EXPECT_FLOAT_EQ(g.cellWidth, 100);
}

TEST_F(ColumnGridTest, AnyCodeInANarrowWidthEndsWithAUsableGrid)
{
    // At a width of 10 no subdivision survives, so the empty cells asked for by letters must
    // vanish too and the single cell takes the full width.
    for (const char *code : {"99999", "z9z", "a", "a0", "9z", "`````", "zz", "a9999z"}) {
        auto list = item();
        setString(list, sym::kSym_grid_system, code);
        __ColumnGrid g = grid(10);
        g.fromGridSystem(*list);
        expectUsable(g, code);
        EXPECT_EQ(g.columns, 1u) << code;
        EXPECT_EQ(g.cellsPerColumn, 1u) << code;
        EXPECT_EQ(g.cellsBefore + g.cellsAfter, 0u) << code;
        EXPECT_FLOAT_EQ(g.cellWidth, 10) << code;
    }
    // A fixed seed makes the same 500 codes come up on each run, so the index in the failure
    // message is enough to find a code again.
    std::mt19937 random(59);
    for (int i = 0; i < 500; ++i) {
        std::string code;
        const int length = 1 + static_cast<int>(random() % 8);
        // Bytes run from 1 to 255. A zero byte would end the text early, because setString()
        // passes it on as a C string.
        for (int k = 0; k < length; ++k) code += static_cast<char>(1 + random() % 255);
        // The cast comes before the subtraction: the generator yields unsigned numbers, and 0 - 5
        // would otherwise wrap. The gaps run from -5 to 34, so the negative ones are covered as
        // well.
        auto list = item(static_cast<double>(random() % 40) - 5);
        setString(list, sym::kSym_grid_system, code);
        __ColumnGrid g = grid(static_cast<float>(random() % 3000));
        g.fromGridSystem(*list);
        expectUsable(g, "code " + std::to_string(i));
    }
}

TEST_F(ColumnGridTest, EqualityIgnoresWidthsAndRules)
{
    // The two grids differ in total width, cell width and rule but agree in code, counts and gap,
    // and that is enough for equality. The later copies of b then change one compared field at a
    // time, so a mismatch points at that field.
    __ColumnGrid a = grid(300), b = grid(900);
    a.code.digitCount = b.code.digitCount = 2;
    a.columns = b.columns = 2;
    a.cellsPerColumn = b.cellsPerColumn = 3;
    a.gap = b.gap = 10;
    a.cellWidth = 40;
    b.cellWidth = 140;
    b.ruleWeight = 2;
    b.ruleStyle = sym::kSym_solid;
    EXPECT_TRUE(a.equals(b));
    __ColumnGrid c = b;
    c.gap = 10.5f;
    EXPECT_FALSE(a.equals(c));
    c = b;
    c.cellsAfter = 1;
    EXPECT_FALSE(a.equals(c));
    c = b;
    c.code.leadingDigit = 3;
    EXPECT_FALSE(a.equals(c));
}

TEST_F(ColumnGridTest, SingleColumnSpansTheSpaceBetweenTheEmptyAreas)
{
    __ColumnGrid from = grid(300);
    from.cellWidth = 40;
    from.gap = 10;
    from.cellsBefore = 2;
    from.cellsAfter = 1;
    from.columns = 3;
    __ColumnGrid into = grid(500);
    __ColumnGrid::deriveSingleColumn(from, into);
    EXPECT_EQ(into.columns, 1u);
    EXPECT_EQ(into.cellsPerColumn, 1u);
    EXPECT_EQ(into.cellsBefore, 2u);
    EXPECT_EQ(into.cellsAfter, 1u);
    // An empty area spans its cells and the gaps inside it: two cells take 2 x 40 + 10 = 90, one
    // takes 40, and 370 of the 500 remain. The width comes from the target grid; cell width, gap
    // and empty counts come from the source.
    EXPECT_FLOAT_EQ(into.cellWidth, 500 - 90 - 40);
    EXPECT_FLOAT_EQ(into.gap, 10);
}

TEST_F(ColumnGridTest, RuleSettings)
{
    uint32_t text = 0;
    // The default theme's text colour is what a grid without an owner falls back to.
    quor::IColorTheme().getTextColor(text);
    struct Row {
        sym::SymbolID style;
        double weight;
        // Wider than the 32-bit colour so that -1 cannot be confused with a colour whose top bit
        // is set, such as 0x80112233.
        int64_t color;  // -1: none
        sym::SymbolID wantStyle;
        float wantWeight;
        uint32_t wantColor;
    } rows[] = {
        {sym::kSym_solid, 2, 0x00FF0000, sym::kSym_solid, 2, 0xFFFF0000u},  // opaque without alpha
        {sym::kSym_dashed, 1.5, 0x80112233, sym::kSym_dashed, 1.5f, 0x80112233u},
        {sym::kSym_solid, 2, -1, sym::kSym_solid, 2, text},
        {sym::kSym_solid, 0, 0x00FF0000, sym::kSym_none, 0, text},
        {sym::kSym_solid, -3, 0x00FF0000, sym::kSym_none, 0, text},
        {sym::kSym_none, 4, 0x00FF0000, sym::kSym_none, 0, text},
    };
    for (const Row &row : rows) {
        auto parent = quorsdk::__PropertyList::create(nullptr);
        auto list = item();
        list->parent = parent;
        list->setProperty(sym::kSym_column_rule_style, symbol(row.style), true);
        list->setProperty(sym::kSym_column_rule_weight, number(row.weight), true);
        // The colour is looked up through the parents.
        if (row.color >= 0)
            parent->setProperty(sym::kSym_column_rule_color,
                                PropertyValue::setInteger(static_cast<int32_t>(row.color), sym::kUnitNone), true);
        __ColumnGrid g = grid(300);
        // Cleared first, so that the text colour in rows without a rule shows that selectGrid()
        // wrote it.
        g.ruleColor = 0;
        g.selectGrid(nullptr, false, *list);
        EXPECT_EQ(g.ruleStyle, row.wantStyle) << row.weight;
        EXPECT_FLOAT_EQ(g.ruleWeight, row.wantWeight) << row.weight;
        EXPECT_EQ(g.ruleColor, row.wantColor) << row.weight;
    }
}

// Shows what the theme was given: the foreground xor the background.
class MixingTheme : public quor::IColorTheme {
public:
    uint32_t getColorWord(int role) const override { return role == kTextColor ? 0xFF123456u : 0; }
    // The result goes out twice, through the parameter and as a reference to that same parameter.
    // The xor lets a test see both colours that were passed in.
    uint32_t &adjustForegroundColor(uint32_t foreground, uint32_t background, uint32_t &out) const override
    {
        return out = foreground ^ background;
    }
};

TEST_F(ColumnGridTest, RuleColoursGoThroughTheOwnersThemeWithItsColour)
{
    auto ownerList = node();
    ownerList->setColorTheme(std::make_shared<MixingTheme>());
    ownerList->setColor(0xFF00FF00u);
    quor::Container owner(ownerList);
    auto list = item();
    list->setProperty(sym::kSym_column_rule_style, symbol(sym::kSym_dotted), true);
    list->setProperty(sym::kSym_column_rule_weight, number(1), true);
    list->setProperty(sym::kSym_column_rule_color, PropertyValue::setInteger(0x00FF0000, sym::kUnitNone), true);
    __ColumnGrid g = grid(300);
    g.selectGrid(&owner, false, *list);
    // The rule colour is first made opaque and then mixed with the owner's colour as background,
    // giving 0x00FFFF00.
    EXPECT_EQ(g.ruleColor, 0xFFFF0000u ^ 0xFF00FF00u);

    // A weight of zero means no rule, so the list's colour is dropped and the theme's text colour
    // is used without mixing.
    list->setProperty(sym::kSym_column_rule_weight, number(0), true);
    g.selectGrid(&owner, false, *list);
    EXPECT_EQ(g.ruleStyle, sym::kSym_none);
    EXPECT_EQ(g.ruleColor, 0xFF123456u);  // the theme's default colour
}

TEST_F(ColumnGridTest, SelectionBetweenTheTwoComputations)
{
    // At 600 the automatic grid has two columns, a count of `auto` one.
    auto chooses = [this](const quorsdk::SharedPtr<quorsdk::__PropertyList> &list, const quor::Container *owner,
                          bool fixed) {
        __ColumnGrid g = grid(600);
        g.selectGrid(owner, fixed, *list);
        return g.columns;
    };
    auto parent = quorsdk::__PropertyList::create(nullptr);
    parent->setProperty(sym::kSym_column_count, PropertyValue::setInteger(3, sym::kUnitNone), true);
    auto inherits = item(10, 80);
    inherits->parent = parent;
    EXPECT_EQ(chooses(inherits, nullptr, false), 3u);  // the count through the parents

    auto own = item(10, 80);
    own->setProperty(sym::kSym_column_count, PropertyValue::setInteger(3, sym::kUnitNone), true);
    // The same count of 3 gives two columns here because it stands on the list itself. The grid
    // system is used instead and picks two by width, (600 - 10) / 2 = 295 being above the minimum
    // of 80.
    EXPECT_EQ(chooses(own, nullptr, false), 2u);  // an own count goes to the grid system

    auto codedParent = parent->clone();
    setString(codedParent, sym::kSym_grid_system, "3");
    auto coded = item(10, 80);
    coded->parent = codedParent;
    // The code \"3\" has one digit, so it means one column of three cells, not three columns.
    EXPECT_EQ(chooses(coded, nullptr, false), 1u);  // a code up the parents wins over the count

    auto autoCount = item();
    autoCount->setProperty(sym::kSym_column_count, symbol(sym::kSym_auto), true);
    auto automatic = item();
    automatic->parent = autoCount;
    auto ownerList = node();
    quor::Container owner(ownerList);
    EXPECT_EQ(chooses(automatic, &owner, false), 1u);  // no view size
    EXPECT_EQ(chooses(automatic, nullptr, false), 1u);
    ownerList->setProperty(sym::kSym_PRIVATE_view_width, number(1000));
    ownerList->setProperty(sym::kSym_PRIVATE_view_height, number(700));
    // The view size alone changes the path: at 1000 x 700 the automatic grid is used and gives two
    // columns, while without a size the `auto` count gives one.
    EXPECT_EQ(chooses(automatic, &owner, false), 2u);  // landscape
    EXPECT_EQ(chooses(automatic, &owner, true), 1u);   // fixed layout counts
    ownerList->setProperty(sym::kSym_PRIVATE_view_height, number(900));
    // 1000 x 900 is still wider than tall, yet it takes the same path as no view size. A width
    // merely above the height does not select the automatic grid.
    EXPECT_EQ(chooses(automatic, &owner, false), 1u);  // portrait
}

}  // namespace
