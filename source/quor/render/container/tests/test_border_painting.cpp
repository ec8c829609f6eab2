// The box painter: band splits and shading, corner radii, the sides and corners it hands the
// line primitives (recorded), and the background fill.
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "graphics/AbstractGraphics.h"
#include "render/container/BorderPainting.h"
#include "render/container/tests/DrawRecord.h"
#include "render/property/tests/PropertyFixture.h"

using quor::BandSplit;
using quor::BorderSides;
using quor::CornerRadii;
using quor::Rectangle;
using quor_test::DrawRecord;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

namespace {

// Holds recorded drawing calls in the order they were made, so comparing two of these checks the
// order as well as the calls.
typedef std::vector<std::string> Lines;

class BorderPaintingTest : public quor_test::PropertyTest {
protected:
    // Sides are indexed 0 top, 1 left, 2 bottom, 3 right. The other three keep the defaults of
    // BorderSides, which paint nothing, so the lines a test records come from the given side.
    static BorderSides oneSide(int side, sym::SymbolID style, float width, uint32_t color = 0xFF000000u)
    {
        BorderSides sides;
        sides.styles[side] = style;
        sides.widths[side] = width;
        sides.colors[side] = color;
        return sides;
    }
    // A two-entry radius value: a is the horizontal radius and b the vertical one, as the pair
    // rows of the radius test expect.
    static PropertyValue pair(double a, double b)
    {
        quorsdk::PropertyVector entries;
        entries.push_back(number(a));
        entries.push_back(number(b));
        return PropertyValue::makeVector(entries);
    }
};

TEST_F(BorderPaintingTest, SplitsSidesIntoBandsByStyle)
{
    // The three expected parts add up to the width in each row. A double border of 10 gives 3, 4,
    // 3, with the odd unit in the gap, while a groove of 5 has no gap and gives its odd unit to
    // the first band, 3 and 2. A double border of 2 is too thin to divide and stays one band.
    struct Case {
        sym::SymbolID style;
        float width;
        float first, gap, second;
    } cases[] = {
        {sym::kSym_double, 2, 2, 0, 0},      {sym::kSym_double, 9, 3, 3, 3},     {sym::kSym_double, 10, 3, 4, 3},
        {sym::kSym_thick_thin, 10, 5, 3, 2}, {sym::kSym_thin_thick, 10, 2, 3, 5}, {sym::kSym_groove, 5, 3, 0, 2},
        {sym::kSym_ridge, 4, 2, 0, 2},       {sym::kSym_solid, 10, 10, 0, 0},    {sym::kSym_dashed, 6, 6, 0, 0},
    };
    for (const Case &c : cases) {
        // The radii are zero and side 0 is the one compared; the remaining sides have no width, so
        // hasSecondBand below depends on side 0 alone.
        BandSplit split = quor::splitBands(oneSide(0, c.style, c.width), CornerRadii());
        EXPECT_FLOAT_EQ(split.first[0], c.first) << c.style << " " << c.width;
        EXPECT_FLOAT_EQ(split.gap[0], c.gap) << c.style << " " << c.width;
        EXPECT_FLOAT_EQ(split.second[0], c.second) << c.style << " " << c.width;
        EXPECT_EQ(split.hasSecondBand, c.second > 0) << c.style << " " << c.width;
    }
}

TEST_F(BorderPaintingTest, ShadesTheThreeDimensionalStyles)
{
    // Inset and outset keep one shade across both bands, while groove and ridge swap shades
    // between the first and the second. Double is the control row: it takes no shading, so white
    // stays white.
    struct Case {
        sym::SymbolID style;
        uint32_t topLeftFirst, bottomRightFirst, topLeftSecond;
    } cases[] = {
        {sym::kSym_inset, 0xFF999999u, 0xFFFFFFFFu, 0xFF999999u},
        {sym::kSym_outset, 0xFFFFFFFFu, 0xFF999999u, 0xFFFFFFFFu},
        {sym::kSym_groove, 0xFF999999u, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {sym::kSym_ridge, 0xFFFFFFFFu, 0xFF999999u, 0xFF999999u},
        {sym::kSym_double, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case &c : cases) {
        // White makes the two shades easy to tell apart: the dark one is 0.6 of 255, which is 153
        // or 0x99, and the light one has no room to rise and stays 0xFF.
        BorderSides sides;
        for (int s = 0; s < 4; ++s) {
            sides.styles[s] = c.style;
            sides.widths[s] = 6;
            sides.colors[s] = 0xFFFFFFFFu;
        }
        BandSplit split = quor::splitBands(sides, CornerRadii());
        // Top and left share one shade, and bottom and right take the opposite one in the styles
        // that are shaded.
        for (int s : {0, 1}) {
            EXPECT_EQ(split.firstColors[s], c.topLeftFirst) << c.style << " side " << s;
            EXPECT_EQ(split.secondColors[s], c.topLeftSecond) << c.style << " side " << s;
        }
        for (int s : {2, 3}) EXPECT_EQ(split.firstColors[s], c.bottomRightFirst) << c.style << " side " << s;
    }
}

TEST_F(BorderPaintingTest, ShadesGreysAndBlackWithoutAHue)
{
    // A grey's hue would be 0 / 0; the shades stay grey.
    uint32_t dark = 0, light = 0;
    quor::shadeColor(0xFF808080u, dark, light);
    // The dark shade is 0.6 of the brightness: 128 * 0.6 = 76.8, rounded to 77 or 0x4D.
    EXPECT_EQ(dark, 0xFF4D4D4Du);
    // The light shade covers 0.4 of the way to full brightness: 128 + 0.4 * 127 = 178.8, rounded
    // to 179 or 0xB3.
    EXPECT_EQ(light, 0xFFB3B3B3u);
    quor::shadeColor(0xFF000000u, dark, light);
    EXPECT_EQ(dark, 0xFF000000u);
    // Black cannot get darker, but its light shade still rises by 0.4 * 255 = 102 or 0x66, so a
    // black groove shows two different bands.
    EXPECT_EQ(light, 0xFF666666u);
    // A coloured side keeps its hue.
    quor::shadeColor(0xFFFF0000u, dark, light);
    EXPECT_EQ(dark, 0xFF990000u);
    // Red is already at full brightness, so its light shade is the colour itself.
    EXPECT_EQ(light, 0xFFFF0000u);
}

TEST_F(BorderPaintingTest, CornerRadiiFromTheRadiusProperties)
{
    // Expected radii for a box of 30 by 10, whose half sides are 15 and 5. Percentages are taken
    // of the half sides, so 50 percent gives 7.5 and 2.5, and 40 percent gives 6 and 2 whether it
    // is stored as a float or an integer. A single plain number is limited by the smaller half
    // side, so 20 becomes 5 both ways.
    struct Case {
        PropertyValue value;
        float horizontal, vertical;
    } cases[] = {
        {number(20), 5, 5},                           // circular: limited by half the height
        {number(50, quorsdk::kUnitPercent), 7.5f, 2.5f},  // a percentage stays elliptical
        {PropertyValue::setInteger(40, quorsdk::kUnitPercent), 6, 2},
        {pair(4, 3), 4, 3},                           // a pair gives its own radii
        {pair(40, 40), 15, 5},                        // each limited to its half side
        {number(-4), 0, 0},                           // never below 0
        {number(std::nan("")), 0, 0},
        {symbol(sym::kSym_none), 0, 0},
    };
    for (const Case &c : cases) {
        // A new property list for each case, so no radius carries over from the row before.
        auto list = node();
        list->setProperty(sym::kSym_border_radius_bottom_right, c.value);
        CornerRadii radii;
        quor::computeCornerRadii(Rectangle(0, 0, 30, 10), list.get(), radii);
        // Index 2 is the bottom right corner, the one the property was set for.
        EXPECT_FLOAT_EQ(radii.horizontal[2], c.horizontal) << c.value.getType();
        EXPECT_FLOAT_EQ(radii.vertical[2], c.vertical) << c.value.getType();
        // Corners whose property is unset must stay square; index 0 is the top left.
        EXPECT_EQ(radii.horizontal[0] + radii.vertical[0] + radii.horizontal[3], 0);
        // A corner counts as rounded when both of its radii are above 0. The negative, NaN and
        // none rows therefore leave the whole box square.
        EXPECT_EQ(radii.isRounded(), c.horizontal > 0 && c.vertical > 0) << c.value.getType();
    }
}

TEST_F(BorderPaintingTest, SolidTopWithoutRadiiDrawsItsLineAndCornerPiece)
{
    DrawRecord r;
    // The left side has no width here, yet the corner piece at the top left is still drawn, with 4
    // as the one width and 0 as the other.
    quor::paintBorderBands(Rectangle(10, 20, 100, 50), CornerRadii(), r.canvas(), oneSide(0, sym::kSym_solid, 4),
                           1.0f);
    // The complete record is compared: the dash pattern is cleared before the line, and a single
    // stroke ends the side. The line starts at the box's own origin 10, 20 and runs its full width
    // of 100, since there is no radius to leave room for.
    EXPECT_EQ(r.take(), (Lines{"setDash:0.00:0[]", DrawRecord::describe("LINE", 10, 20, 1, 100, 4, 0xFF000000u, 1),
                               DrawRecord::describe("CORNER", 10, 20, 0, 0, 4, 0, 1, 1, 0xFF000000u, 0xFF000000u, 1, 1),
                               "stroke:"}));
}

TEST_F(BorderPaintingTest, SolidSidesStopShortOfRoundedCorners)
{
    DrawRecord r;
    BorderSides sides;
    // Widths are all that is set; the black solid lines expected below come from the default style
    // and colour of BorderSides.
    for (int s = 0; s < 4; ++s) sides.widths[s] = 2;
    CornerRadii radii;
    for (int c = 0; c < 4; ++c) radii.horizontal[c] = radii.vertical[c] = 8;
    // Draws one band directly, without the split into bands that paintBorderBands makes first.
    quor::paintBorderPass(r.canvas(), sides, Rectangle(0, 0, 100, 50), 1.0f, radii);
    Lines lines = r.take();
    const uint32_t black = 0xFF000000u;
    // The straight parts lose a radius at both ends: 100 - 8 - 8 = 84 for top and bottom, 50 - 8 -
    // 8 = 34 for left and right. Bottom and right are placed by their outer edge less the width,
    // 50 - 2 = 48 and 100 - 2 = 98.
    EXPECT_EQ(DrawRecord::only(lines, "LINE"),
              (Lines{DrawRecord::describe("LINE", 8, 0, 1, 84, 2, black, 1),     // top
                     DrawRecord::describe("LINE", 8, 48, 1, 84, 2, black, 1),    // bottom
                     DrawRecord::describe("LINE", 0, 8, 0, 34, 2, black, 1),     // left
                     DrawRecord::describe("LINE", 98, 8, 0, 34, 2, black, 1)}));  // right
    // Each piece is anchored at the box's real corner, and its pair of signs points from there
    // into the box: 1, 1 at the top left and -1, -1 at the bottom right.
    EXPECT_EQ(DrawRecord::only(lines, "CORNER"),
              (Lines{DrawRecord::describe("CORNER", 0, 0, 8, 8, 2, 2, 1, 1, black, black, 1, 1),
                     DrawRecord::describe("CORNER", 0, 50, 8, 8, 2, 2, 1, -1, black, black, 1, 1),
                     DrawRecord::describe("CORNER", 100, 50, 8, 8, 2, 2, -1, -1, black, black, 1, 1),
                     DrawRecord::describe("CORNER", 100, 0, 8, 8, 2, 2, -1, 1, black, black, 1, 1)}));
}

TEST_F(BorderPaintingTest, DashedAndDottedSidesGetTheirDashesAndDots)
{
    // Halves round up for dashes: width 1.125 gives a dash of 4.5 rounded to 5 and a gap of 2.25
    // rounded to 2. Dots differ, since 2.5 becomes a dot of 2 but a dash line of 3, and this moves
    // the bottom side too: 50 - 3 = 47 for dashes, 50 - 2 = 48 for dots. The left and right dashed
    // rows expect 1 as their last number, not round(w) + 1.
    struct Case {
        int side;
        sym::SymbolID style;
        float width;
        std::string call;
    } cases[] = {
        // Dash round up(4 w), gap round up(2 w), line width round(w), ends round(w) + 1.
        {0, sym::kSym_dashed, 1.125f, DrawRecord::describe("DASHED", 100, 0, 0, 1, 1, 5, 2, 0xFF000000u, 1, 2)},
        {0, sym::kSym_dashed, 2.5f, DrawRecord::describe("DASHED", 100, 0, 0, 1, 3, 10, 5, 0xFF000000u, 1, 4)},
        {2, sym::kSym_dashed, 2.5f, DrawRecord::describe("DASHED", 100, 0, 47, 1, 3, 10, 5, 0xFF000000u, 1, 4)},
        {1, sym::kSym_dashed, 2, DrawRecord::describe("DASHED", 50, 0, 0, 0, 2, 8, 4, 0xFF000000u, 1, 1)},
        {3, sym::kSym_dashed, 2, DrawRecord::describe("DASHED", 50, 98, 0, 0, 2, 8, 4, 0xFF000000u, 1, 1)},
        // Dots 2 w apart of size nearest(w); left and right reach into the corners.
        {0, sym::kSym_dotted, 3, DrawRecord::describe("DOTTED", 6, 0, 0, 1, 100, 3, 0, 0xFF000000u, 1)},
        {2, sym::kSym_dotted, 2.5f, DrawRecord::describe("DOTTED", 5, 0, 48, 1, 100, 2, 0, 0xFF000000u, 1)},
        {3, sym::kSym_dotted, 3, DrawRecord::describe("DOTTED", 6, 97, 0, 0, 50, 3, 1, 0xFF000000u, 1)},
    };
    for (const Case &c : cases) {
        DrawRecord r;
        quor::paintBorderPass(r.canvas(), oneSide(c.side, c.style, c.width), Rectangle(0, 0, 100, 50), 1.0f,
                              CornerRadii());
        Lines lines = r.take();
        // Exactly one match, so a side that is drawn twice fails as well as one that is missing.
        // The whole record is printed on failure because the count alone does not show what was
        // drawn instead.
        EXPECT_EQ(DrawRecord::count(lines, c.call), 1) << c.call << "\n" << ::testing::PrintToString(lines);
        // A dashed or dotted side owns no corner piece.
        EXPECT_EQ(DrawRecord::count(lines, "CORNER"), 0) << c.call;
    }
}

TEST_F(BorderPaintingTest, PaintsSidesInOrderWithAStrokeBetweenAndSkipsEmptyOnes)
{
    DrawRecord r;
    BorderSides sides;
    sides.widths[0] = sides.widths[1] = sides.widths[2] = sides.widths[3] = 1;
    // The colours act as labels: a recorded line carries its colour, which tells the side it
    // belongs to. 0xFF000001 is recorded as 4278190081.00.
    sides.colors[0] = 0xFF000001u;
    sides.colors[1] = 0xFF000002u;
    sides.colors[2] = 0xFF000003u;
    sides.colors[3] = 0xFF000004u;
    quor::paintBorderPass(r.canvas(), sides, Rectangle(0, 0, 100, 50), 1.0f, CornerRadii());
    Lines lines = r.take();
    Lines order;
    // Drops the dash resets and corner pieces, which leaves the alternation of lines and strokes
    // to be checked by position.
    for (const std::string &line : lines)
        if (line.compare(0, 4, "LINE") == 0 || line == "stroke:") order.push_back(line);
    // Four lines and four strokes. This has to stop the test on failure, because the checks below
    // index the list directly.
    ASSERT_EQ(order.size(), 8u) << ::testing::PrintToString(lines);
    // The painting order is top, bottom, left, right and not the index order: the label of side 2
    // comes second and that of side 1 third.
    EXPECT_NE(order[0].find(":4278190081.00:"), std::string::npos);  // top
    EXPECT_EQ(order[1], "stroke:");
    EXPECT_NE(order[2].find(":4278190083.00:"), std::string::npos);  // bottom
    EXPECT_EQ(order[3], "stroke:");
    EXPECT_NE(order[4].find(":4278190082.00:"), std::string::npos);  // left
    EXPECT_EQ(order[5], "stroke:");
    EXPECT_NE(order[6].find(":4278190084.00:"), std::string::npos);  // right
    EXPECT_EQ(order[7], "stroke:");
    // The dash pattern is cleared once per side, so a pattern left by one side cannot reach the
    // next.
    EXPECT_EQ(DrawRecord::count(lines, "setDash:0.00:0[]"), 4);
    EXPECT_EQ(DrawRecord::count(lines, "CORNER"), 4);

    // Width 0 and style none are skipped; nothing at all for no width.
    sides.widths[1] = 0;
    // This side still has a width of 1 and is skipped for its style alone, while the left one is
    // skipped for its width. Top and bottom remain, hence two lines.
    sides.styles[3] = sym::kSym_none;
    quor::paintBorderPass(r.canvas(), sides, Rectangle(0, 0, 100, 50), 1.0f, CornerRadii());
    EXPECT_EQ(DrawRecord::count(r.take(), "LINE"), 2);
    quor::paintBorderBands(Rectangle(0, 0, 100, 50), CornerRadii(), r.canvas(), BorderSides(), 1.0f);
    // Taking the record also empties it, so this sees the last call alone: without any width not
    // even a dash reset or a stroke is recorded.
    EXPECT_TRUE(r.take().empty());
}

TEST_F(BorderPaintingTest, DoubleBorderPaintsTheSecondBandInside)
{
    DrawRecord r;
    BorderSides sides;
    for (int s = 0; s < 4; ++s) {
        sides.styles[s] = sym::kSym_double;
        // A width of 9 splits into a band of 3, a gap of 3 and a band of 3.
        sides.widths[s] = 9;
    }
    CornerRadii radii;
    // Just the top left corner is rounded, so the second pass has to treat rounded and square
    // corners differently.
    radii.horizontal[0] = radii.vertical[0] = 10;
    quor::paintBorderBands(Rectangle(0, 0, 100, 50), radii, r.canvas(), sides, 1.0f);
    Lines lines = DrawRecord::only(r.take(), "LINE");
    // Four lines per pass in the order top, bottom, left, right, so index 4 is the second pass's
    // top and index 6 its left side.
    ASSERT_EQ(lines.size(), 8u);
    // The second pass: inside the first band and the gap (6 each side), its radius less 6,
    // the other corners square at the band's width of 3.
    EXPECT_EQ(lines[4], DrawRecord::describe("LINE", 10, 6, 1, 81, 3, 0xFF000000u, 1));
    // The second pass works in the box 6, 6, 88, 38 with a top left radius of 10 - 6 = 4. The left
    // line starts at 6 + 4 = 10 and is 38 - 4 - 3 = 31 long; by the same sum the top line is 88 -
    // 4 - 3 = 81.
    EXPECT_EQ(lines[6], DrawRecord::describe("LINE", 6, 10, 0, 31, 3, 0xFF000000u, 1));
}

TEST_F(BorderPaintingTest, DoubleBorderOnTheSoftwareCanvasReadsBandGapBand)
{
    auto canvas = quor::createRGBAImageCanvas(60, 40);
    ASSERT_TRUE(canvas);
    // The gap is left unpainted, so it shows this white and stands out from the red bands.
    canvas->resetCanvasToColor(0xFFFFFFFFu);
    BorderSides sides;
    for (int s = 0; s < 4; ++s) {
        sides.styles[s] = sym::kSym_double;
        sides.widths[s] = 9;
        sides.colors[s] = 0xFFFF0000u;
    }
    quor::paintBorderBands(Rectangle(0, 0, 60, 40), CornerRadii(), *canvas, sides, 1.0f);
    int32_t width = 0, height = 0;
    std::unique_ptr<uint8_t[]> rgb = canvas->readPixelsRGB(width, height);
    ASSERT_TRUE(rgb);
    // Pixels are rows of three bytes from the top left. The cast comes first so that the offset is
    // computed in size_t.
    auto pixel = [&](int x, int y) {
        const uint8_t *p = rgb.get() + (size_t(y) * width + x) * 3;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> red{255, 0, 0}, white{255, 255, 255};
    // Both rows lie between the top and bottom borders, which end at 9 and begin at 31. Across,
    // the bands cover 0 to 3 and 6 to 9 with the gap at 3 to 6; on the right the outer band starts
    // at 57 and the gap at 54.
    for (int y : {20, 30}) {
        EXPECT_EQ(pixel(1, y), red) << y;
        EXPECT_EQ(pixel(4, y), white) << y;
        EXPECT_EQ(pixel(7, y), red) << y;
        EXPECT_EQ(pixel(20, y), white) << y;
        EXPECT_EQ(pixel(58, y), red) << y;
        EXPECT_EQ(pixel(55, y), white) << y;
    }
    // Column 30 is clear of the left and right borders, so it crosses the top border's band, gap
    // and band alone.
    EXPECT_EQ(pixel(30, 1), red);
    EXPECT_EQ(pixel(30, 4), white);
    EXPECT_EQ(pixel(30, 7), red);
}

TEST_F(BorderPaintingTest, BoxBorderResolvesWidthsStylesAndColours)
{
    DrawRecord r;
    auto list = node();
    list->setProperty(sym::kSym_text_color, PropertyValue::setInteger(0xFF112233, quorsdk::kUnitNone));
    list->setProperty(sym::kSym_border_style_left, symbol(sym::kSym_dotted));
    // The value has no alpha bits; the bottom line below is expected as 0xFF445566.
    list->setProperty(sym::kSym_border_color_bottom, PropertyValue::setInteger(0x445566, quorsdk::kUnitNone));
    // An opacity above 1 is limited: the recorded calls below carry 1.
    list->setProperty(sym::kSym_fill_opacity, number(1.5));
    quor::EdgeLengths border;
    border.set(0, 2, quor::kUnitDevice);
    border.set(1, 3, quor::kUnitPercentOf);  // percent of 100
    // The right edge gets no width, so that side must not be drawn.
    border.set(2, 4, quor::kUnitDevice);
    quor::drawBoxBorder(*list, border, r.canvas(), Rectangle(0, 0, 100, 50));
    Lines lines = r.take();
    // Top: the text colour, solid; bottom: its own colour made opaque; left dotted 3.
    EXPECT_EQ(DrawRecord::count(lines, DrawRecord::describe("LINE", 3, 0, 1, 97, 2, 0xFF112233u, 1)), 1)
        << ::testing::PrintToString(lines);
    // The line starts after the left border of 3 and is 100 - 3 = 97 long; its top is at 50 - 4 =
    // 46.
    EXPECT_EQ(DrawRecord::count(lines, DrawRecord::describe("LINE", 3, 46, 1, 97, 4, 0xFF445566u, 1)), 1);
    // The dots run between the top border of 2 and the bottom one of 4: they start at 2 and cover
    // 50 - 2 - 4 = 44.
    EXPECT_EQ(DrawRecord::count(lines, DrawRecord::describe("DOTTED", 6, 0, 2, 0, 44, 3, 1, 0xFF112233u, 1)), 1);
    EXPECT_EQ(DrawRecord::count(lines, "LINE"), 2);
}

// A vector canvas that makes a gradient for id 7.
class GradientCanvas : public quor::__VectorCanvas {
public:
    explicit GradientCanvas(const quor::VectorGC *gc) : __VectorCanvas(100, 100, gc) {}
    std::shared_ptr<quor::AbstractGradient> getGradient(quorsdk::IDigitalBook *, int32_t id) override
    {
        // Other ids give null, which the last check of the background test uses with id 8 to reach
        // the plain colour.
        return id == 7 ? std::make_shared<quor::AbstractGradient>() : nullptr;
    }
};

TEST_F(BorderPaintingTest, BackgroundFillOpacityCornersAndGradient)
{
    std::ostringstream out;
    quor::VectorGC gc(&out);
    GradientCanvas canvas(&gc);
    // Returns the calls written since the last use and clears the stream, so each check sees its
    // own calls. A result needed twice has to be stored, as with the rounded corner below.
    auto lines = [&out] {
        Lines all;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) all.push_back(line);
        out.str(std::string());
        return all;
    };
    // Discards whatever building the canvas has written.
    lines();
    auto list = node();
    list->setProperty(sym::kSym_fill_opacity, number(1.5));
    quor::drawBoxBackground(Rectangle(0.4f, 0.6f, 100.4f, 50), canvas, *list, 0xFFFF0000u);
    // Position and size are rounded separately: 0.4 to 0, 0.6 to 1 and 100.4 to 100. Rounding the
    // right edge of 100.8 instead would give a width of 101. The opacity of 1.5 is limited to 1.
    EXPECT_EQ(lines(), (Lines{"setSourceRGBA:1.00:0.00:0.00:1.00", "rectangle:0.00:1.00:100.00:50.00", "fill"}));

    list->setProperty(sym::kSym_fill_opacity, number(0));
    quor::drawBoxBackground(Rectangle(0, 0, 100, 50), canvas, *list, 0xFFFF0000u);
    // At opacity 0 not even the colour is set.
    EXPECT_TRUE(lines().empty());

    // A corner with one radius of 0 is not rounded; one with both is.
    list->setProperty(sym::kSym_fill_opacity, number(0.5));
    list->setProperty(sym::kSym_border_radius_top_left, pair(5, 0));
    quor::drawBoxBackground(Rectangle(0, 0, 100, 50), canvas, *list, 0xFFFF0000u);
    EXPECT_EQ(DrawRecord::count(lines(), "rectangle:"), 1);
    list->setProperty(sym::kSym_border_radius_top_left, pair(5, 4));
    quor::drawBoxBackground(Rectangle(0, 0, 100, 50), canvas, *list, 0xFFFF0000u);
    Lines rounded = lines();
    EXPECT_EQ(DrawRecord::count(rounded, "rectangle:"), 0);
    // One arc for the one rounded corner. Its centre and its radii both read 5, 4 because the box
    // starts at 0, 0.
    EXPECT_EQ(DrawRecord::count(rounded, "addEllipticalArc:5.00:4.00:5.00:4.00"), 1);

    // The gradient source is reset after its fill.
    list->setProperty(sym::kSym_fill_gradient, PropertyValue::setInteger(7, quorsdk::kUnitNone));
    // Without a radius the fill is a plain rectangle again, which keeps the expected record short.
    list->removeProperty(sym::kSym_border_radius_top_left);
    quor::drawBoxBackground(Rectangle(0, 0, 100, 50), canvas, *list, 0xFFFF0000u);
    // The gradient receives the box and the opacity of 0.5, and no colour is set beside it.
    EXPECT_EQ(lines(), (Lines{"setSourceGradient:0.00:0.00:100.00:50.00:0.50", "rectangle:0.00:0.00:100.00:50.00",
                              "fill", "setSourceGradient:0.00:0.00:0.00:0.00:1.00"}));
    // An id the canvas has no gradient for paints the colour.
    list->setProperty(sym::kSym_fill_gradient, PropertyValue::setInteger(8, quorsdk::kUnitNone));
    quor::drawBoxBackground(Rectangle(0, 0, 100, 50), canvas, *list, 0xFFFF0000u);
    EXPECT_EQ(DrawRecord::count(lines(), "setSourceRGBA:"), 1);
}

TEST_F(BorderPaintingTest, RectangleOutlineIsFourLinesInside)
{
    DrawRecord r;
    // The upright lines fit between the horizontal ones: they start at 2 and are 50 - 2 - 2 = 46
    // long, so no corner is covered twice. The outline needs no corner pieces and ends in one
    // stroke.
    quor::drawRectangleOutline(Rectangle(0, 0, 100, 50), r.canvas(), 2, 0xFF000000u, 1.0f);
    EXPECT_EQ(r.take(), (Lines{DrawRecord::describe("LINE", 0, 0, 1, 100, 2, 0xFF000000u, 1),
                               DrawRecord::describe("LINE", 0, 48, 1, 100, 2, 0xFF000000u, 1),
                               DrawRecord::describe("LINE", 0, 2, 0, 46, 2, 0xFF000000u, 1),
                               DrawRecord::describe("LINE", 98, 2, 0, 46, 2, 0xFF000000u, 1), "stroke:"}));
}

TEST_F(BorderPaintingTest, HugeAndNonFiniteWidthsDoNotBreakThePainter)
{
    DrawRecord r;
    const float inf = std::numeric_limits<float>::infinity();
    // These styles do arithmetic on the width, for dash lengths, dot spacing or band splits, where
    // extreme values matter.
    for (sym::SymbolID style : {sym::kSym_dashed, sym::kSym_dotted, sym::kSym_double, sym::kSym_groove}) {
        BorderSides sides;
        for (int s = 0; s < 4; ++s) {
            sides.styles[s] = style;
            // Twice 3e38 overflows a float to infinity, and four times 1e9 is beyond a 32-bit
            // integer; infinity and NaN cover the widths that are not finite.
            sides.widths[s] = s == 0 ? 3e38f : s == 1 ? inf : s == 2 ? std::nanf("") : 1e9f;
        }
        quor::paintBorderBands(Rectangle(0, 0, 100, 50), CornerRadii(), r.canvas(), sides, 1.0f);
        // Nothing is expected of the calls themselves: the test passes when painting returns.
        // Taking the record keeps it from growing over the styles.
        r.take();
    }
}

}  // namespace
