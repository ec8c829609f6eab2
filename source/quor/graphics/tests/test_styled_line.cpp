// Styled decoration lines: the split of two-line styles, the side each line takes, pixel
// snapping, dash patterns and what a degenerate segment draws.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "UlxSymbols.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/StyledLine.h"
#include "graphics/VectorCanvas.h"

namespace {

using quor::PointF;
namespace sym = quorsdk;

// Checks which canvas calls a styled line turns into. Most cases draw one segment on a vector
// canvas that writes its calls as text and compare that with text put together from kColour and
// line(), so a change in the canvas's text format fails them just as a change in the geometry
// does. The last test uses a canvas of its own that notes the dash in force at each stroke, since
// the dash is state that carries over from one line to the next.
const uint32_t kBlue = 0xFF0000FFu;
// This is kBlue in the canvas's text: red, green, blue and alpha as fractions, with FF written as
// 1.00.
const char *const kColour = "setSourceRGBA:0.00:0.00:1.00:1.00\n";

PointF point(float x, float y)
{
    PointF p;
    p.x = x;
    p.y = y;
    return p;
}

// The vector canvas's lines for one segment.
std::string draw(sym::SymbolID style, float width, const PointF &start, const PointF &end)
{
    std::ostringstream out;
    auto canvas = quor::createVectorCanvas(100, 100, std::make_shared<quor::VectorGC>(&out));
    // Anything written while the canvas was created is dropped here, so the result holds just the
    // calls made for the segment.
    out.str(std::string());
    quor::drawStyledLine(*canvas, style, width, kBlue, 1.0f, start, end);
    return out.str();
}

// One stroked line as the vector canvas writes it.
std::string line(float x0, float y0, float width, float x1, float y1)
{
    std::ostringstream out;
    // The text must match to the digit: 7.5 has to come out as 7.50, which the default stream
    // format would not give.
    out.setf(std::ios::fixed);
    out.precision(2);
    out << "moveTo:" << x0 << ':' << y0 << "\nsetLineWidth:" << width << "\nlineTo:" << x1 << ':' << y1
        << "\nstroke:\n";
    return out.str();
}

// An odd stroke is centred on a half and an even one on a whole number, so its edges fall on whole
// pixels. Double 10 becomes 3, a gap of 4, and 3: centres 7.5 and 14.5 cover 6 to 9 and 13 to 16.
// Thick_thin 7 covers 7 to 11 and 13 to 14.
TEST(StyledLine, EachStyleStrokesItsLinesOnWholePixels)
{
    // An empty pattern clears the dash. The solid cases expect it; the two-line styles, the
    // unsplit double and inset do not.
    const std::string clear = "setDash:0.00:0[]\n";
    // Rows that join kColour to a literal wrap it in std::string first, because two character
    // pointers cannot be added.
    const struct {
        const char *name;
        sym::SymbolID style;
        float width;
        PointF start, end;
        std::string expected;
    } cases[] = {
        {"double 10, left to right: the first line above", sym::kSym_double, 10, point(0, 10), point(5, 10),
         kColour + line(0, 7.5f, 3, 5, 7.5f) + kColour + line(0, 14.5f, 3, 5, 14.5f)},
        {"double 10, right to left: mirrored", sym::kSym_double, 10, point(5, 10), point(0, 10),
         kColour + line(5, 13.5f, 3, 0, 13.5f) + kColour + line(5, 6.5f, 3, 0, 6.5f)},
        {"double 2 is not split", sym::kSym_double, 2, point(0, 10), point(5, 10), kColour + line(0, 10, 2, 5, 10)},
        {"solid 1 on the pixel centre", sym::kSym_solid, 1, point(0, 10), point(5, 10),
         kColour + clear + line(0, 10.5f, 1, 5, 10.5f)},
        {"solid 2 on the pixel edge", sym::kSym_solid, 2, point(0, 10), point(5, 10),
         kColour + clear + line(0, 10, 2, 5, 10)},
        {"solid 1, right to left", sym::kSym_solid, 1, point(5, 10), point(0, 10),
         kColour + clear + line(5, 9.5f, 1, 0, 9.5f)},
        {"solid 1, downwards", sym::kSym_solid, 1, point(10, 0), point(10, 5),
         kColour + clear + line(10.5f, 0, 1, 10.5f, 5)},
        {"solid 1, upwards", sym::kSym_solid, 1, point(10, 5), point(10, 0),
         kColour + clear + line(9.5f, 5, 1, 9.5f, 0)},
        {"thick_thin 7: thick 4, gap 2, thin 1", sym::kSym_thick_thin, 7, point(0, 10), point(5, 10),
         kColour + line(0, 9, 4, 5, 9) + kColour + line(0, 13.5f, 1, 5, 13.5f)},
        {"thin_thick 7: thin 1, gap 2, thick 4", sym::kSym_thin_thick, 7, point(0, 10), point(5, 10),
         kColour + line(0, 7.5f, 1, 5, 7.5f) + kColour + line(0, 12, 4, 5, 12)},
        {"groove 5: 3 and 2 in one colour", sym::kSym_groove, 5, point(0, 10), point(5, 10),
         kColour + line(0, 9.5f, 3, 5, 9.5f) + kColour + line(0, 12, 2, 5, 12)},
        {"dashed 2", sym::kSym_dashed, 2, point(0, 10), point(5, 10),
         std::string(kColour) + "setLineCap:0\nsetDash:0.00:2[4.00,2.00,]\n" + line(0, 10, 2, 5, 10)},
        {"dotted 2", sym::kSym_dotted, 2, point(0, 10), point(5, 10),
         std::string(kColour) + "setLineCap:1\nsetDash:0.00:2[0.00,4.00,]\n" + line(0, 10, 2, 5, 10)},
        {"another style draws as solid and keeps the dash", sym::kSym_inset, 1, point(0, 10), point(5, 10),
         kColour + line(0, 10.5f, 1, 5, 10.5f)},
    };
    for (const auto &c : cases) EXPECT_EQ(draw(c.style, c.width, c.start, c.end), c.expected) << c.name;
}

TEST(StyledLine, ADegenerateSegmentSetsTheColourOnly)
{
    // NaN compares false with everything, so a plain test for width <= 0 would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char *name;
        float width;
        PointF start, end;
    } cases[] = {
        {"zero width", 0, point(0, 10), point(5, 10)},
        {"negative width", -3, point(0, 10), point(5, 10)},
        {"width not a number", nan, point(0, 10), point(5, 10)},
        {"infinite width", inf, point(0, 10), point(5, 10)},
        {"infinite end", 2, point(0, 10), point(inf, 10)},
        {"start not a number", 2, point(nan, 10), point(5, 10)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(draw(sym::kSym_double, c.width, c.start, c.end), kColour) << c.name;
}

// Keeps the dash the way a back-end does and notes the dash each stroke uses.
class DashCanvas : public quor::__AbstractCanvas {
public:
    std::shared_ptr<quor::AbstractGC> getGraphicsContext() const override { return nullptr; }
    int32_t getWidth() const override { return 0; }
    int32_t getHeight() const override { return 0; }
    void setDash(const float *lengths, int32_t count, float) override
    {
        // For null lengths both ends of the range are the same null pointer, so the dash becomes
        // empty and count is not used.
        dash.assign(lengths, lengths ? lengths + count : lengths);
    }
    // Stores a copy, so a later setDash does not alter what earlier strokes recorded.
    void stroke() override { strokes.push_back(dash); }
    std::vector<float> dash;
    std::vector<std::vector<float>> strokes;
};

TEST(StyledLine, ATwoLineStyleKeepsTheDashASolidLineClearsIt)
{
    DashCanvas canvas;
    quor::drawStyledLine(canvas, sym::kSym_dashed, 1, kBlue, 1, point(0, 10), point(5, 10));
    quor::drawStyledLine(canvas, sym::kSym_double, 3, kBlue, 1, point(0, 20), point(5, 20));
    quor::drawStyledLine(canvas, sym::kSym_solid, 1, kBlue, 1, point(0, 30), point(5, 30));
    // Width 1 dashes as 2 on, 1 off. Four strokes follow: one dashed, two for double 3, which
    // reuse that dash, and one solid, whose dash is empty.
    const std::vector<float> dash = {2, 1};
    EXPECT_EQ(canvas.strokes, (std::vector<std::vector<float>>{dash, dash, dash, {}}));
}

}  // namespace
