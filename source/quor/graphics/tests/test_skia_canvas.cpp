// The software canvas: pixel formats, paint resets, drawPath modes, arcs, gradients of a
// book, images, shadows, clips that belong to their frame, and decoding resource streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "Gradient.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "Resource.h"
#include "SimpleIStream.h"
#include "TestTempDir.h"
#include "gfx/Canvas.h"
#include "graphics/ColorUtilities.h"
#include "graphics/OwnerObjects.h"
#include "graphics/SkiaGraphics.h"
#include "render/property/RenderPropertyList.h"
#include "services/ColorTheme.h"

namespace {

using quor::__SkiaCanvas;

// Holds one pixel's bytes in the order they lie in memory: blue, green, red, alpha. The colour
// bytes are premultiplied, so half-transparent pure red is {0, 0, 0x80, 0x80} and not {0, 0, 0xFF,
// 0x80}. The members are int so that failures print numbers rather than characters.
struct Bgra {
    int b, g, r, a;
    bool operator==(const Bgra &o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
    bool operator!=(const Bgra &o) const { return !(*this == o); }
};

// gtest picks this up to print a Bgra in a failed comparison; without it the message would be a
// raw byte dump.
std::ostream &operator<<(std::ostream &out, const Bgra &c)
{
    return out << "(b " << c.b << " g " << c.g << " r " << c.r << " a " << c.a << ")";
}

// The members run b, g, r, a, so red has its 255 in third place. The three opaque colours read the
// same with or without premultiplying; kClear is also what an untouched pixel of a new canvas
// reads as.
const Bgra kWhite{255, 255, 255, 255}, kRed{0, 0, 255, 255}, kBlack{0, 0, 0, 255}, kClear{0, 0, 0, 0};

class SkiaCanvasTest : public ::testing::Test {
protected:
    // Replaces the fixture's canvas with a blank one, so a test can call it midway to start over
    // at another size. An ASSERT that fails here returns from make alone, not from the test that
    // called it.
    void make(int w, int h)
    {
        holder = quor::createRGBAImageCanvas(w, h);
        ASSERT_TRUE(holder);
        canvas = dynamic_cast<__SkiaCanvas *>(holder.get());
        ASSERT_NE(canvas, nullptr);
    }
    void SetUp() override { make(64, 64); }
    // Reads the bitmap's memory directly, past any transform or clip of the canvas. It checks no
    // bounds, so x and y must lie inside the size last given to make.
    Bgra at(int x, int y) const
    {
        const auto *p = static_cast<const uint8_t *>(canvas->getCanvas().getBitmap().getAddr(x, y));
        return Bgra{p[0], p[1], p[2], p[3]};
    }
    // Starts a new subpath and adds one segment without painting. The caller strokes it, or goes
    // on with lineTo to build a polygon.
    void line(float x0, float y0, float x1, float y1)
    {
        canvas->moveTo(x0, y0);
        canvas->lineTo(x1, y1);
    }

    std::shared_ptr<quor::__AbstractCanvas> holder;
    // Borrowed from holder and valid only while holder keeps that canvas; make sets the two
    // together.
    __SkiaCanvas *canvas = nullptr;
};

TEST_F(SkiaCanvasTest, ResetFillsPremultipliedBytesInEveryFormat)
{
    canvas->resetCanvasToColor(0xFFFF0000u);
    EXPECT_EQ(at(5, 5), kRed);
    make(4, 4);
    // Half-transparent red: 255 * 0x80 / 255 leaves 0x80 in the red byte, equal to the alpha byte.
    canvas->resetCanvasToColor(0x80FF0000u);
    EXPECT_EQ(at(1, 1), (Bgra{0, 0, 0x80, 0x80}));

    // Opaque red as one 16-bit pixel. In format 4 the top five bits are full; in format 5 the two
    // full nibbles carry red and alpha.
    struct Case {
        int format;
        uint16_t red;
    } cases[] = {{4, 0xF800}, {5, 0xF00F}};
    for (const Case &c : cases) {
        std::vector<uint16_t> buffer(6 * 2, 0);
        // A row is 6 pixels of 2 bytes, so the stride of 12 leaves no padding and the whole buffer
        // can be compared with twelve equal words.
        auto image = quor::createImageCanvas(quor::kGraphicsSkia, c.format, buffer.data(), 12, 6, 2);
        ASSERT_TRUE(image);
        image->resetCanvas(1, 0, 0, 1);
        EXPECT_EQ(buffer, std::vector<uint16_t>(12, c.red)) << c.format;
    }
    // Three refusals: a width of 0, a size whose pixels at four bytes each would need 6.4 billion
    // bytes, and a negative stride over a buffer that would otherwise hold the single pixel.
    EXPECT_FALSE(quor::createImageCanvas(quor::kGraphicsSkia, 1, nullptr, 0, 0, 5));
    EXPECT_FALSE(quor::createImageCanvas(quor::kGraphicsSkia, 1, nullptr, 0, 40000, 40000));
    int dummy = 0;
    EXPECT_FALSE(quor::createImageCanvas(quor::kGraphicsSkia, 1, &dummy, -4, 1, 1));
}

TEST_F(SkiaCanvasTest, SiblingCanvasOverTheContextDrawsOnTheSamePixels)
{
    std::shared_ptr<quor::AbstractGC> gc = canvas->getGraphicsContext();
    ASSERT_EQ(gc->getType(), quor::kGraphicsSkia);
    // The 1 by 1 asked for gives way to the size behind the context, so the sibling reports 64.
    auto sibling = quor::createCanvas(1, 1, gc);
    ASSERT_TRUE(sibling);
    EXPECT_EQ(sibling->getWidth(), 64);
    EXPECT_TRUE(sibling->getGraphicsContext()->isSame(*gc));
    sibling->resetCanvasToColor(0xFFFFFFFFu);
    EXPECT_EQ(at(63, 63), kWhite);
    // A context that wraps no canvas gives no canvas.
    EXPECT_FALSE(quor::createSkiaCanvas(std::make_shared<quor::SkiaGC>(nullptr)));

    auto other = quor::createRGBAImageCanvas(8, 8);
    // Moves the sibling's drawing to the 8 by 8 canvas. The black reset that follows lands there,
    // which is why the first canvas stays white at (0, 0).
    EXPECT_TRUE(sibling->setContext(0, 0, other->getGraphicsContext()));
    EXPECT_EQ(sibling->getWidth(), 64);  // the size stays
    sibling->resetCanvasToColor(0xFF000000u);
    EXPECT_EQ(at(0, 0), kWhite);
    EXPECT_FALSE(sibling->setContext(0, 0, nullptr));

    // A sibling keeps its parent's pixels and canvas alive.
    auto parent = quor::createRGBAImageCanvas(4, 4);
    auto child = quor::createCanvas(0, 0, parent->getGraphicsContext());
    parent.reset();
    other.reset();
    child->resetCanvasToColor(0xFF00FF00u);
    // The sibling still points at the context of other, whose holder was just dropped, so this
    // needs those pixels to be alive. The child does the same for parent below.
    ASSERT_TRUE(sibling->convertToImage());
    int32_t w = 0, h = 0;
    // Index 1 is the green byte of the first pixel, in R, G, B order.
    EXPECT_EQ(child->readPixelsRGB(w, h)[1], 0xFF);
}

TEST_F(SkiaCanvasTest, PaintIsResetAfterEachStroke)
{
    canvas->resetCanvasToColor(0xFFFFFFFFu);
    float dash[] = {4, 4};
    // Four on, four off from x = 0: column 2 falls in the first dash and column 6 in the first
    // gap.
    canvas->setDash(dash, 2, 0);
    canvas->setLineWidth(4);
    canvas->setFillColor(0xFF0000FFu);
    line(0, 40, 64, 40);
    canvas->stroke();
    EXPECT_NE(at(2, 40), at(6, 40));  // dashed

    // Nothing is set between the two strokes, so this one shows the defaults: solid, black, one
    // wide. Centred on 10.5 it covers exactly row 10, hence the untouched rows on both sides; at y
    // = 10 it would spill over two rows.
    line(0, 10.5f, 64, 10.5f);
    canvas->stroke();
    for (int x = 0; x < 64; ++x) {
        EXPECT_EQ(at(x, 10), kBlack) << x;
        EXPECT_EQ(at(x, 9), kWhite) << x;
        EXPECT_EQ(at(x, 11), kWhite) << x;
    }
}

// Dropping the kept state empties the path and the paint; level 0 also forgets the stroke
// colour of drawPath, other levels keep it.
TEST_F(SkiaCanvasTest, ResetCachedStateDropsPathAndPaint)
{
    // edge is the colour expected on the outline once the state of that level has been dropped:
    // black when the stroke colour is forgotten, blue when it is kept.
    struct Case {
        int32_t level;
        Bgra edge;
    };
    const Case cases[] = {{0, kBlack}, {1, Bgra{255, 0, 0, 255}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        canvas->resetCanvasToColor(0xFFFFFFFFu);
        canvas->setStrokeColor(0xFF0000FFu);
        canvas->setFillColor(0xFFFF0000u);
        canvas->setLineWidth(4);
        // This path is dropped before the fill, so the fill has nothing to paint and the white
        // background stays, although a red paint was set.
        canvas->rectangle(0, 0, 64, 64);
        canvas->resetCachedState(c.level);
        EXPECT_TRUE(canvas->getCurrentPath().isEmpty());
        canvas->fill();
        EXPECT_EQ(at(30, 30), kWhite);

        // The fill falls back to the default black paint; the edge shows the stroke colour.
        canvas->setStrokeColor(0xFF0000FFu);
        canvas->rectangle(10, 10, 40, 40);
        canvas->resetCachedState(c.level);
        // The path and the line width come after the reset because the reset drops both; the same
        // rectangle given before it does not count.
        canvas->rectangle(10, 10, 40, 40);
        canvas->setLineWidth(4);
        // The outline is 4 wide around x = 10, covering columns 8 to 11, so (10, 30) shows the
        // stroke and (30, 30) the fill.
        canvas->drawPath(4);
        EXPECT_EQ(at(30, 30), kBlack);
        EXPECT_EQ(at(10, 30), c.edge);
    }
}

TEST_F(SkiaCanvasTest, DashReadings)
{
    canvas->resetCanvasToColor(0xFFFFFFFFu);
    struct Case {
        std::vector<float> lengths;
        bool solid;
    } cases[] = {
        {{0, 4}, false},       // a first 0 draws dots of 0.001
        {{4, -1}, true},       // a negative length: solid
        {{0, 0}, true},        // a zero sum: solid (the first 0 became 0.001, the sum is not 0)
        {{6, 2, 9}, false},    // the last of an odd count is dropped
    };
    // Lines sit 8 rows apart, at 4, 12, 20 and 28, so a 2 wide stroke cannot touch its neighbour's
    // pixels.
    int row = 4;
    for (const Case &c : cases) {
        canvas->setDash(c.lengths.data(), int(c.lengths.size()), 0);
        canvas->setLineWidth(2);
        canvas->setLineCap(1);
        line(4, float(row), 60, float(row));
        canvas->stroke();
        int painted = 0;
        // Counts the dark pixels of the line's own 56 columns, 4 to 59. What a cap adds beyond the
        // ends is left out, so a solid line gives exactly 56 and a gap gives fewer.
        for (int x = 4; x < 60; ++x) painted += at(x, row).r < 128;
        if (c.solid)
            EXPECT_EQ(painted, 56) << row;
        else
            EXPECT_LT(painted, 56) << row;
        row += 8;
    }
}

TEST_F(SkiaCanvasTest, DrawPathModes)
{
    // Repaints the pixels white but leaves colours alone, so a stroke colour set in one step still
    // holds in the next.
    auto reset = [&] { canvas->resetCanvasToColor(0xFFFFFFFFu); };
    auto square = [&] { canvas->rectangle(10, 10, 40, 40); };

    // 3 with a transparent stroke colour: nothing.
    reset();
    canvas->setStrokeColor(0x00FF0000u);
    square();
    canvas->drawPath(3);
    EXPECT_EQ(at(10, 30), kWhite);
    EXPECT_EQ(at(30, 30), kWhite);

    // 1 fills only, whatever the stroke colour.
    reset();
    canvas->setStrokeColor(0xFF0000FFu);
    canvas->setFillColor(0xFFFF0000u);
    square();
    // The square spans 10 to 50, so column 10 belongs to the fill. A blue pixel there would mean
    // that mode 1 had stroked as well.
    canvas->drawPath(1);
    EXPECT_EQ(at(30, 30), kRed);
    EXPECT_EQ(at(10, 30), kRed);

    // 4 fills and strokes with the stored colour, which survived the paint reset.
    reset();
    // The fill colour has to be given again because painting resets the paint. The blue stroke
    // colour comes from the step before and is not set here.
    canvas->setFillColor(0xFFFF0000u);
    square();
    canvas->setLineWidth(4);
    canvas->drawPath(4);
    EXPECT_EQ(at(30, 30), kRed);
    EXPECT_EQ(at(10, 30), (Bgra{255, 0, 0, 255}));

    // rectangle is counter-clockwise: a clockwise inner square leaves a hole under 1.
    reset();
    canvas->rectangle(0, 0, 40, 40);
    // Runs right, down and left, against the direction of rectangle. Under mode 1 the windings add
    // up to 1 - 1 = 0 inside, which leaves the hole; the default paint is black.
    line(10, 10, 30, 10);
    canvas->lineTo(30, 30);
    canvas->lineTo(10, 30);
    canvas->closePath();
    canvas->drawPath(1);
    EXPECT_EQ(at(20, 20), kWhite);
    EXPECT_EQ(at(5, 5), kBlack);

    // Two nested rectangles: a hole only under 2.
    for (int mode : {1, 2}) {
        reset();
        canvas->rectangle(0, 0, 40, 40);
        // Both rectangles turn the same way, so (20, 20) has a winding of 2. Mode 1 fills it as
        // non-zero, while mode 2 counts an even number and leaves it white.
        canvas->rectangle(10, 10, 20, 20);
        canvas->drawPath(mode);
        EXPECT_EQ(at(20, 20), mode == 2 ? kWhite : kBlack) << mode;
    }

    // stroke paints with the paint colour, not the stroke colour.
    reset();
    canvas->setStrokeColor(0xFF0000FFu);
    canvas->setFillColor(0xFFFF0000u);
    canvas->setLineWidth(3);
    // Three wide around y = 60 covers 58.5 to 61.5, so row 60 is fully painted with no blending.
    line(0, 60, 64, 60);
    canvas->stroke();
    EXPECT_EQ(at(30, 60), kRed);
}

TEST_F(SkiaCanvasTest, EllipticalArcJoinsTheCurrentPointByALine)
{
    canvas->moveTo(0, 0);
    // Centre (50, 50), radii 10, from 0 to 90 degrees. The arc starts at (60, 50) and ends at (50,
    // 60), and the current point (0, 0) is tied to its start by a straight segment.
    canvas->addEllipticalArc(50, 50, 10, 10, 0, 90, 0);
    quor::SkiaPath path;
    path.getPath().addPath(canvas->getCurrentPath());
    // The callback is a lambda without captures, so what it collects travels through the context
    // pointer.
    struct Walk {
        std::vector<int> kinds;
        std::vector<std::vector<float>> points;
    } walk;
    path.forEachSegment(&walk, [](void *context, int32_t kind, const float *points) {
        auto *w = static_cast<Walk *>(context);
        w->kinds.push_back(kind);
        // Six floats are copied whatever the kind, so forEachSegment has to hand over six readable
        // values for a move or a line too.
        w->points.push_back(std::vector<float>(points, points + 6));
    });
    // At least a move (0), the joining line (1) and one curve (3). The number of curves for the
    // quarter turn is left open.
    ASSERT_GE(walk.kinds.size(), 3u);
    EXPECT_EQ(walk.kinds[0], 0);
    EXPECT_EQ(walk.points[0][0], 0);
    EXPECT_EQ(walk.points[0][1], 0);
    EXPECT_EQ(walk.kinds[1], 1);
    EXPECT_FLOAT_EQ(walk.points[1][0], 60);
    EXPECT_FLOAT_EQ(walk.points[1][1], 50);
    for (size_t i = 2; i < walk.kinds.size(); ++i) EXPECT_EQ(walk.kinds[i], 3);
    // A curve's six values are two control points and then its end, so indexes 4 and 5 of the last
    // segment are where the arc stops.
    EXPECT_NEAR(walk.points.back()[4], 50, 1e-4);
    EXPECT_NEAR(walk.points.back()[5], 60, 1e-4);
}

// A book whose content holds gradient definitions.
class GradientContent : public quorsdk::IBookContent {
public:
    // A nonzero code means no style; gradients are what this content serves.
    int getStyle(quorsdk::SharedPtr<quorsdk::__PropertyList> &, quorsdk::SymbolID) override { return 2; }
    // Counts each ask, failed ones included, so a test can tell a kept object from a repeated
    // lookup. On failure out is left as it was, and the code is 2 for id 0 and 13 for another
    // unknown id.
    int getGradient(quorsdk::SharedPtr<quorsdk::__GradientDefinition> &out, quorsdk::SymbolID id) override
    {
        ++requests;
        auto it = gradients.find(id);
        if (it == gradients.end()) return id == 0 ? 2 : 13;
        out = it->second;
        return 0;
    }
    // Puts a definition under the id, replacing an earlier one. A gradient the canvas already
    // keeps for that id is not told of the change.
    void add(quorsdk::SymbolID id, quorsdk::SymbolID type, std::vector<quorsdk::GradientStop> stops)
    {
        quorsdk::SharedPtr<quorsdk::__GradientDefinition> g(new quorsdk::__GradientDefinition);
        g->type = type;
        for (const auto &s : stops) g->stops.push_back(s);
        gradients[id] = g;
    }
    std::map<quorsdk::SymbolID, quorsdk::SharedPtr<quorsdk::__GradientDefinition>> gradients;
    int requests = 0;
};

// The least of a book that getGradient needs: its content. The storage call fails and the tables
// are null, so code that came to depend on them would show up in these tests.
class GradientBook : public quorsdk::IDigitalBook {
public:
    int getBookStorage(quorsdk::SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &out) override
    {
        out = content;
        return 0;
    }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return nullptr; }
    // The downcast holds because content is created as a GradientContent and nothing here assigns
    // another kind.
    GradientContent *gradients() { return static_cast<GradientContent *>(content.get()); }
    quorsdk::SharedPtr<quorsdk::IBookContent> content{new GradientContent};
};

class SkiaGradientTest : public SkiaCanvasTest {
protected:
    // Does not call the base SetUp, as the gradients want a canvas 100 wide, where a column is one
    // hundredth of the run. The registry is created first because getGradient keeps its objects
    // per owner.
    void SetUp() override
    {
        quor::createOwnerObjectRegistry();
        make(100, 10);
        // A stop is its offset followed by red, green, blue and alpha, so id 5 runs from red at 0
        // to blue at 1.
        book.gradients()->add(5, quorsdk::kSym_horizontal, {{0, 1, 0, 0, 1}, {1, 0, 0, 1, 1}});
        book.gradients()->add(6, quorsdk::kSym_horizontal, {{0.25, 1, 0, 0, 1}});
        book.gradients()->add(7, quorsdk::kSym_vertical, {});
    }
    // Runs before the members are destroyed, so the kept objects are released while the book that
    // owns them still exists.
    void TearDown() override { quor::releaseAllOwnerObjects(); }
    void fillWith(int32_t id)
    {
        // The canvas is given a bare pointer, so this local reference has to last until after the
        // fill.
        auto gradient = canvas->getGradient(&book, id);
        ASSERT_TRUE(gradient);
        canvas->setSourceGradient(gradient.get(), quor::Rectangle(0, 0, 100, 10), 1);
        canvas->rectangle(0, 0, 100, 10);
        canvas->fill();
    }
    GradientBook book;
};

TEST_F(SkiaGradientTest, HorizontalStopsAndOneStopFade)
{
    fillWith(5);
    // Colours are taken at pixel centres. Column 0 is at 0.5 / 100, where red is 255 * 0.995,
    // about 253.7; column 99 mirrors it for blue, with about 1.3 of red left.
    EXPECT_GE(at(0, 5).r, 253);
    EXPECT_GE(at(99, 5).b, 253);
    EXPECT_LE(at(99, 5).r, 2);

    make(100, 10);
    fillWith(6);
    // The single stop at 0.25 sits at x = 25, so columns 0 to 24 are solid red. From there it
    // fades to transparent: column 99 keeps about 255 * 0.5 / 75, or 1.7, of alpha.
    for (int x = 0; x <= 24; ++x) EXPECT_EQ(at(x, 5), kRed) << x;
    EXPECT_LE(at(99, 5).a, 4);

    // No stops: opaque black fading to transparent, top to bottom.
    make(100, 10);
    fillWith(7);
    // With ten rows the centre of row 0 is at 0.05, an alpha near 242, and that of row 9 at 0.95,
    // near 13.
    EXPECT_GE(at(50, 0).a, 220);
    EXPECT_LE(at(50, 9).a, 35);
}

TEST_F(SkiaGradientTest, OneObjectPerBookAndIdUntilTheBookCloses)
{
    auto first = canvas->getGradient(&book, 5);
    EXPECT_EQ(canvas->getGradient(&book, 5), first);
    EXPECT_EQ(book.gradients()->requests, 1);
    EXPECT_FALSE(canvas->getGradient(&book, 0));
    EXPECT_FALSE(canvas->getGradient(&book, 99));
    EXPECT_FALSE(canvas->getGradient(&book, 99));
    // The first object cost one request and the two asks for 99 one each, which makes 3. Id 0 is
    // turned down before the content is asked.
    EXPECT_EQ(book.gradients()->requests, 3);  // nothing is kept for a missing id
    quor::releaseOwnerObjects(&book);
    // first is still held here, so its address cannot be reused and a different pointer proves a
    // new object.
    EXPECT_NE(canvas->getGradient(&book, 5), first);
}

TEST_F(SkiaGradientTest, RadialRadiusIsHalfTheLargerSide)
{
    book.gradients()->add(8, quorsdk::kSym_radial, {{0, 1, 1, 1, 1}, {1, 0, 0, 0, 1}});
    make(100, 100);
    auto gradient = canvas->getGradient(&book, 8);
    // Width 60, height -20 (upwards): centre (30, 40), radius 30.
    canvas->setSourceGradient(gradient.get(), quor::Rectangle(0, 50, 60, -20), 1);
    canvas->rectangle(0, 0, 100, 100);
    canvas->fill();
    EXPECT_GE(at(30, 40).r, 245);
    // The centre of column 45 is 15.5 from the middle, about 0.52 of the radius, so the white has
    // fallen to about 123. Row 71 lies outside the radius and takes the last stop's black.
    EXPECT_NEAR(at(45, 40).r, 128, 12);
    EXPECT_LE(at(30, 71).r, 4);
}

// An image drawn within a pixel of its own size lands pixel for pixel on the whole pixel
// below its corner, as the GL canvas draws it; one scaled further is resampled.
TEST_F(SkiaCanvasTest, NativeImagesWithinAPixelOfTheirSizeAreDrawnPixelForPixel)
{
    // Blue on the left half and red on the right, so a shifted or blended seam between columns 9
    // and 10 shows up.
    auto source = quor::createRGBAImageCanvas(20, 20);
    source->resetCanvasToColor(0xFF0000FFu);
    source->rectangle(10, 0, 10, 20);
    source->setFillColor(0xFFFF0000u);
    source->fill();
    auto image = source->convertToImage();
    ASSERT_TRUE(image);

    canvas->saveFrame();
    canvas->translate(5.4f, 3.7f);
    // 20 * 0.98 = 19.6 and 20 * 1.03 = 20.6, both within a pixel of 20, so the image keeps its 20
    // by 20 pixels and the corner (5.4, 3.7) drops to (5, 3).
    canvas->scale(0.98f, 1.03f);
    canvas->drawNativeImage(*image, 0, 0, 1, 0);
    canvas->restoreFrame();
    // Columns 5..14 blue and 15..24 red, rows 3..22, with no blended edge.
    EXPECT_EQ(at(5, 3), at(14, 22));
    EXPECT_EQ(at(15, 3), at(24, 22));
    EXPECT_NE(at(14, 10), at(15, 10));
    EXPECT_EQ(at(4, 10), kClear);
    EXPECT_EQ(at(25, 10), kClear);
    EXPECT_EQ(at(10, 2), kClear);
    EXPECT_EQ(at(10, 23), kClear);

    canvas->saveFrame();
    canvas->translate(40.5f, 40);
    canvas->scale(0.5f, 0.5f);
    canvas->drawNativeImage(*image, 0, 0, 1, 0);
    canvas->restoreFrame();
    // At half scale the image is 10 wide and ends at 50.5, so column 51 is empty. Drawn at its own
    // size it would have reached past column 51.
    EXPECT_EQ(at(51, 44), kClear);
}

TEST_F(SkiaCanvasTest, NativeImagesAtClampedAlpha)
{
    auto source = quor::createRGBAImageCanvas(8, 8);
    source->resetCanvasToColor(0xFF00FF00u);
    auto image = source->convertToImage();
    ASSERT_TRUE(image);

    canvas->setFillColor(0x80FF0000u);
    // An alpha above 1 counts as 1, and the half-transparent paint set before does not thin the
    // image. Zero and negative alphas below draw nothing.
    canvas->drawNativeImage(*image, 0, 0, 1.7f, 0);
    EXPECT_EQ(at(4, 4), (Bgra{0, 255, 0, 255}));
    canvas->drawNativeImage(*image, 20, 20, 0, 0);
    canvas->drawNativeImage(*image, 20, 20, -1, 0);
    EXPECT_EQ(at(24, 24), kClear);
    // The paint kept its alpha.
    canvas->rectangle(40, 40, 10, 10);
    canvas->fill();
    EXPECT_EQ(at(45, 45), (Bgra{0, 0, 0x80, 0x80}));

    canvas->blit(image, 30, 0);
    EXPECT_EQ(at(31, 1), (Bgra{0, 255, 0, 255}));
    // A null image is ignored; the check is that the call returns.
    canvas->blit(nullptr, 0, 0);
}

TEST(ColorFromFloats, ComponentsAreRoundedAndClamped)
{
    // The arguments are alpha, red, green, blue, the order of the bytes in the word from the top.
    EXPECT_EQ(quor::colorFromFloats(1, 1, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(quor::colorFromFloats(2, 0.5f, -1, 0), 0xFF7F0000u);  // ceil(127.5 - 0.5)
    // 128 / 255 comes back as ceil(128 - 0.5) = 128, so a byte survives the trip through float.
    // Not-a-number gives 0 below.
    EXPECT_EQ(quor::colorFromFloats(128 / 255.0f, 0, 0, 1), 0x800000FFu);
    EXPECT_EQ(quor::colorFromFloats(std::nanf(""), 0, 0, 0), 0u);
}

TEST_F(SkiaCanvasTest, OpacityAboveOneStoresFullAlpha)
{
    canvas->setSourceRGBA(0xFFFF0000u, 2);
    canvas->rectangle(0, 0, 4, 4);
    canvas->fill();
    EXPECT_EQ(at(1, 1), kRed);
    canvas->setSourceRGBA(0xFFFF0000u, 0.5f);
    canvas->rectangle(10, 0, 4, 4);
    canvas->fill();
    // 255 * 0.5 = 127.5 rounds down to 127, the same rounding as colorFromFloats.
    EXPECT_EQ(at(11, 1).a, 127);
}

TEST_F(SkiaCanvasTest, ShadowUnderAFill)
{
    quor::Shadow shadow;
    shadow.horizontalOffset = 4;
    shadow.verticalOffset = 4;
    shadow.blur = 3;
    shadow.color = 0xFF000000u;
    canvas->setShadow(&shadow);
    canvas->setFillColor(0xFFFF0000u);
    canvas->rectangle(10, 10, 20, 20);
    canvas->fill();
    // The fill ends at 30 and its shadow, moved by 4, at 34, so (32, 24) is shadow alone. The blur
    // makes it partly transparent there, and (45, 24) is beyond its reach.
    Bgra dark = at(32, 24);
    EXPECT_GT(dark.a, 20);
    EXPECT_LT(dark.a, 255);
    EXPECT_EQ(at(45, 24), kClear);
    EXPECT_EQ(at(12, 12), kRed);
    // The shadow lasted for one drawing; a clear shadow colour removes it.
    canvas->rectangle(40, 40, 5, 5);
    canvas->fill();
    // With the shadow still in place this would be dark: the square spans 40 to 45 and its shadow
    // would span 44 to 49.
    EXPECT_EQ(at(47, 47), kClear);
    shadow.color = 0x00000000u;
    canvas->setShadow(&shadow);
    canvas->rectangle(50, 10, 5, 5);
    canvas->fill();
    EXPECT_EQ(at(57, 17), kClear);
}

// An image drawn with a shadow set casts it (the shadow of its pixels' coverage), and keeps
// casting it until the shadow is removed.
TEST_F(SkiaCanvasTest, ShadowUnderANativeImage)
{
    auto source = quor::createRGBAImageCanvas(8, 8);
    source->resetCanvasToColor(0xFF00FF00u);
    auto image = source->convertToImage();
    ASSERT_TRUE(image);
    quor::Shadow shadow;
    shadow.horizontalOffset = 5;
    shadow.verticalOffset = 5;
    shadow.color = 0xFFFF0000u;
    canvas->setShadow(&shadow);
    quor::drawImage(*image, *canvas, 10, 10, 1, 0);
    EXPECT_EQ(at(12, 12), (Bgra{0, 255, 0, 255}));
    // The image covers 10 to 18 and its shadow 15 to 23, so (21, 21) is pure shadow and (24, 24)
    // is outside both. No blur is set here, hence the exact red.
    EXPECT_EQ(at(21, 21), kRed);
    EXPECT_EQ(at(24, 24), kClear);
    canvas->drawNativeImage(*image, 40, 10, 1, 0);
    // The second image still casts the shadow without another setShadow, whereas a fill uses it
    // up.
    EXPECT_EQ(at(51, 21), kRed);
    canvas->setShadow(nullptr);
    canvas->drawNativeImage(*image, 10, 40, 1, 0);
    EXPECT_EQ(at(21, 51), kClear);
}

TEST_F(SkiaCanvasTest, ClearsToTheThemesBackground)
{
    canvas->setFillColor(0xFFFF0000u);
    canvas->rectangle(0, 0, 10, 10);
    canvas->fill();
    // A theme whose every colour is one word.
    class OneColourTheme : public quor::IColorTheme {
    public:
        // Answers the same for any index, so the test does not fix which theme colour is the
        // background.
        uint32_t getColorWord(int) const override { return 0xFF204060u; }
    };
    canvas->setColorTheme(std::make_shared<OneColourTheme>());
    canvas->clearToThemeBackground();
    // The word is alpha, red, green, blue from the top; in memory the bytes read blue 0x60, green
    // 0x40, red 0x20. (5, 5) was red, so the clear replaces what was drawn.
    EXPECT_EQ(at(5, 5), (Bgra{0x60, 0x40, 0x20, 0xFF}));
    EXPECT_EQ(at(63, 63), (Bgra{0x60, 0x40, 0x20, 0xFF}));
}

TEST_F(SkiaCanvasTest, ResetClipUndoesOnlyThisFramesLastClip)
{
    canvas->resetCanvasToColor(0xFFFFFFFFu);
    canvas->saveFrame();
    canvas->setClip(quor::Rectangle(0, 0, 50, 50));  // the outer frame's clip
    canvas->saveFrame();
    // A container's background image, clipped to its box...
    canvas->setClip(quor::Rectangle(10, 10, 20, 20));
    EXPECT_TRUE(canvas->isClipped());
    quor::Rectangle clip = canvas->getClip();
    EXPECT_EQ(clip.x, 10);
    EXPECT_EQ(clip.width, 20);
    canvas->setFillColor(0xFF00FF00u);
    canvas->rectangle(0, 0, 64, 64);
    canvas->fill();
    EXPECT_EQ(at(9, 20), kWhite);
    canvas->resetClip();
    // The first call removes the inner frame's clip. If this one went on into the outer frame, the
    // border below would run past row 50 and (5, 55) would turn red.
    canvas->resetClip();  // nothing more of this frame to undo
    // ...then its border outside that box: it shows, within the outer clip.
    canvas->setFillColor(0xFFFF0000u);
    canvas->setLineWidth(2);
    line(5, 0, 5, 64);
    canvas->stroke();
    EXPECT_EQ(at(5, 40), kRed);
    EXPECT_EQ(at(5, 55), kWhite);
    EXPECT_TRUE(canvas->isClipped());
    canvas->restoreFrame();
    canvas->restoreFrame();
    EXPECT_FALSE(canvas->isClipped());
    canvas->resetClip();
    // A colour reset respects the clip, so painting the far corner shows that none is left.
    canvas->resetCanvasToColor(0xFF0000FFu);
    EXPECT_EQ(at(63, 63), (Bgra{255, 0, 0, 255}));
}

TEST_F(SkiaCanvasTest, ClipPathRulesAndTransforms)
{
    quor::SkiaPath path;
    path.moveTo(0, 0);
    path.lineTo(40, 0);
    path.lineTo(40, 40);
    path.lineTo(0, 40);
    path.close();
    path.moveTo(10, 10);
    path.lineTo(30, 10);
    path.lineTo(30, 30);
    path.lineTo(10, 30);
    path.close();
    canvas->saveFrame();
    // Both squares run the same way, so their winding inside is 2; rule 2 counts it as even and
    // cuts the hole. The reset then paints between the squares and leaves (20, 20) untouched.
    canvas->setClipPath(&path, 2);
    canvas->resetCanvasToColor(0xFFFFFFFFu);
    canvas->restoreFrame();
    EXPECT_EQ(at(5, 5), kWhite);
    EXPECT_EQ(at(20, 20), kClear);

    canvas->saveFrame();
    canvas->translate(10, 5);
    canvas->scale(2, 2);
    // The newest transform acts on the point first: (1, 1) scales to (2, 2) and then moves by (10,
    // 5) to (12, 7). Translating last would have given another point.
    quor::PointF p = canvas->mapToDevice(quor::PointF{1, 1});
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 7);
    quor::QuorTransform t = canvas->getTransform();
    EXPECT_EQ(t.m00, 2);
    EXPECT_EQ(t.m20, 10);
    EXPECT_EQ(t.m21, 5);
    canvas->rotate(90, 1, 1);
    // Turning (2, 1) by 90 degrees about (1, 1) gives (1, 2); scaled and moved that is (2 + 10, 4
    // + 5) = (12, 9).
    p = canvas->mapToDevice(quor::PointF{2, 1});
    EXPECT_NEAR(p.x, 12, 1e-4);
    EXPECT_NEAR(p.y, 9, 1e-4);
    canvas->restoreFrame();
    quor::QuorTransform shear;
    shear.m10 = 1;
    shear.m21 = 3;
    canvas->transform(shear);
    // The frame is restored, so only the shear applies. m10 feeds y into x and m21 shifts y: x = 1
    // + 2 = 3 and y = 2 + 3 = 5.
    p = canvas->mapToDevice(quor::PointF{1, 2});
    EXPECT_FLOAT_EQ(p.x, 3);
    EXPECT_FLOAT_EQ(p.y, 5);
}

TEST_F(SkiaCanvasTest, ImagesSharePixelsAndReadBackAsRGB)
{
    // Declared outside the block so that it outlives the canvas; the reads after the block need
    // the image to hold the pixels by itself.
    std::shared_ptr<quor::__AbstractImage> image;
    {
        auto own = quor::createRGBAImageCanvas(3, 2);
        own->resetCanvasToColor(0xFF102030u);
        image = own->convertToImage();
        ASSERT_TRUE(image);
        own->resetCanvasToColor(0xFF405060u);  // seen through the image: the pixels are shared
        int32_t w = 0, h = 0;
        std::unique_ptr<uint8_t[]> rgb = own->readPixelsRGB(w, h);
        ASSERT_TRUE(rgb);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(std::vector<int>(rgb.get(), rgb.get() + 3), (std::vector<int>{0x40, 0x50, 0x60}));
    }
    EXPECT_EQ(image->getPixelWidth(), 3);
    EXPECT_EQ(image->getMemoryUsage(), 3 * 2 * 4);
    // The last pixel of the 3 by 2 image. Its bytes run blue, green, red, alpha, the reverse of
    // the R, G, B order that readPixelsRGB gives. It has to be read before releaseMemory.
    const auto *p = static_cast<const uint8_t *>(dynamic_cast<quor::BitmapImage &>(*image).getBitmap().getAddr(2, 1));
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0x60, 0x50, 0x40, 0xFF}));
    // Returns the bytes freed, 3 * 2 * 4 = 24.
    EXPECT_EQ(image->releaseMemory(), 24);
    EXPECT_EQ(image->getMemoryUsage(), 0);
}

TEST_F(SkiaCanvasTest, SavedPngDecodesFromAResourceStream)
{
    // Both colours are opaque, so premultiplying loses nothing and the decoded pixels can be
    // compared byte for byte.
    canvas->resetCanvasToColor(0xFF336699u);
    canvas->setFillColor(0xFFFFFFFFu);
    canvas->rectangle(8, 8, 16, 16);
    canvas->fill();
    folimor_test::TempDir dir("skia-canvas");
    std::string path = dir.file("page.png");
    ASSERT_TRUE(canvas->saveToFile(path.c_str()));
    std::string file = folimor_test::TempDir::read(path);
    std::vector<unsigned char> bytes(file.begin(), file.end());
    ASSERT_FALSE(bytes.empty());
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream(
        new quorsdk::__SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
    auto image = quor::loadImage(quorsdk::kSym_png, nullptr, quor::ImageRequest(), stream);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), 64);
    const gfx::Bitmap &bitmap = dynamic_cast<quor::BitmapImage &>(*image).getBitmap();
    EXPECT_EQ(std::memcmp(bitmap.getPixels(), canvas->getCanvas().getBitmap().getPixels(), 64 * 64 * 4), 0);

    std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> truncated(
        new quorsdk::__SimpleIStream_Buffer(cut.data(), static_cast<int>(cut.size()), true));
    // Half a file gives no image at all rather than a partly filled one.
    EXPECT_FALSE(quor::decodeImage(truncated));
    EXPECT_FALSE(quor::decodeImage(nullptr));
    // The folder does not exist, so saving reports failure.
    EXPECT_FALSE(canvas->saveToFile(dir.file("no/such/folder.png").c_str()));
}

// A resource handing out a new stream over its bytes at each ask; none without bytes.
class StreamResource : public quorsdk::Resource {
public:
    // The base gets nulls, so decoding has just the overridden stream to work from.
    explicit StreamResource(std::vector<unsigned char> bytes)
        : quorsdk::Resource(nullptr, nullptr), m_bytes(std::move(bytes))
    {
    }
    // Without bytes it returns 1 and leaves out alone. The bytes are set once in the constructor
    // and not touched again, so the pointer handed to a stream stays valid as long as the resource
    // lives.
    int getContentStream(quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &out) override
    {
        if (m_bytes.empty()) return 1;
        out = quorsdk::SharedPtr<quorsdk::__ISimpleIStream>(
            new quorsdk::__SimpleIStream_Buffer(m_bytes.data(), static_cast<int>(m_bytes.size()), true));
        return 0;
    }

private:
    std::vector<unsigned char> m_bytes;
};

TEST_F(SkiaCanvasTest, ResourceImagesDecodeFromTheResourcesStream)
{
    canvas->resetCanvasToColor(0xFF336699u);
    folimor_test::TempDir dir("skia-resource");
    std::string path = dir.file("image.png");
    ASSERT_TRUE(canvas->saveToFile(path.c_str()));
    std::string file = folimor_test::TempDir::read(path);
    StreamResource png(std::vector<unsigned char>(file.begin(), file.end()));
    auto image = quor::decodeResourceImage(&png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelWidth(), 64);
    auto loaded = quor::loadResourceImage(nullptr, png, quorsdk::kSym_png, nullptr, quor::ImageRequest());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getPixelHeight(), 64);

    // Braces are needed: with parentheses, this line would declare a function instead of a
    // resource.
    StreamResource unreadable{std::vector<unsigned char>()};
    EXPECT_FALSE(quor::decodeResourceImage(&unreadable));
    EXPECT_FALSE(quor::decodeResourceImage(nullptr));
    // The stream opens but its hundred equal bytes are no image, so here the decoding fails and
    // not the stream.
    StreamResource garbage(std::vector<unsigned char>(100, 7));
    EXPECT_FALSE(quor::decodeResourceImage(&garbage));
}

}  // namespace
