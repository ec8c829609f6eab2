// The decoration renderer: its rectangle fills on the vector canvas's record, and the
// selection, handles, loupe and squircles on the OpenGL canvas, drawn on Mesa's software
// rasteriser with square vector icons standing in for the standard icons.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <GLWorks/GLContext.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "GLTestDisplay.h"
#include "SimpleIStream.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/GLResources.h"
#include "graphics/Icon.h"
#include "graphics/OpenGLCanvas.h"
#include "graphics/OpenGLGraphics.h"
#include "graphics/RenderTarget.h"
#include "graphics/StandardIcons.h"
#include "interface/Composition.h"
#include "interface/Settings.h"
#include "render/graphics/DecorationRender.h"
#include "render/graphics/SelectionDisplayState.h"
#include "render/graphics/svg/QshNodes.h"
#include "render/structure/RenderDocSection.h"
#include "services/Services.h"

namespace {

using quor::DecorationRender;
using quor::PathPoint;
using quor::QuorTransform;
using quor::Rectangle;
using quor::SelectionDisplayState;

typedef std::vector<std::string> Lines;

// The number of lines that start with the prefix.
int countLines(const Lines &lines, const std::string &prefix)
{
    int n = 0;
    // A line shorter than the prefix compares unequal, so it is not counted. Because the match is
    // tied to the start of the line, "fill" does not count "setFillColor:" lines, and "stroke"
    // does not count "setStrokeColor:" lines.
    for (const std::string &line : lines) n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// Qsh text of a side x side square filled in the RGB colour.
std::string squareIcon(int side, const char *fill)
{
    // The one side length is written wherever the text needs it, so the icon's size and the square
    // it draws agree. Tests that measure a drawn icon rely on this: a side of 8 gives a texture 8
    // pixels wide at the default dpi.
    const std::string s = std::to_string(side);
    return s + "\n" + s + "\n1\n0\n" + fill + "\n0\n13\n0\n0\n0\n1\n" + s + "\n0\n1\n" + s + "\n" + s + "\n1\n0\n" + s +
           "\n4\n";
}

quorsdk::SharedPtr<quorsdk::__ISimpleIStream> streamOf(const std::string &bytes)
{
    return quorsdk::SharedPtr<quorsdk::__ISimpleIStream>(
        new quorsdk::__SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
}

// The lines of a vector canvas that the renderer draws on.
class VectorRecord {
public:
    // The graphics context keeps the address of m_out and the canvas writes through that context,
    // so the members must be declared in the order stream, context, canvas. They are then built in
    // that order and destroyed in reverse.
    VectorRecord() : m_gc(std::make_shared<quor::VectorGC>(&m_out))
    {
        m_canvas = quor::createVectorCanvas(100, 100, m_gc);
        // Drops whatever making the canvas has written, so that index 0 of the first take() is the
        // renderer's own first call.
        m_out.str("");
    }
    const std::shared_ptr<quor::__AbstractCanvas> &canvas() const { return m_canvas; }
    // Splits the record into lines and empties it, so each take covers just the calls since the
    // previous one. Tests use this to check several calls together: one empty take after three
    // calls shows that none of them drew.
    Lines take()
    {
        Lines lines;
        std::istringstream in(m_out.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        m_out.str("");
        return lines;
    }

private:
    std::ostringstream m_out;
    std::shared_ptr<quor::VectorGC> m_gc;
    std::shared_ptr<quor::__AbstractCanvas> m_canvas;
};

TEST(DecorationRender, FillsRectanglesOverTheirAreaThenStrokesTheOutlineOrTheRectangles)
{
    VectorRecord record;
    DecorationRender render;
    render.setCanvas(record.canvas());
    // The second rectangle starts at its bottom-right corner: x 50 with width -10 covers 40 to 50,
    // and y 30 with height -4 covers 26 to 30. The canvas is expected to receive it as 40, 26, 10,
    // 4.
    const std::vector<Rectangle> rects = {Rectangle(10, 20, 30, 5), Rectangle(50, 30, -10, -4)};
    const QuorTransform scale = QuorTransform::makeScale(2, 2);
    // The flag of a PathPoint marks it as relative to the point before. The first is therefore
    // recorded as moveTo 10, 20 and the second as relativeLineTo 30, 0, not as a line to the
    // absolute point 30, 0.
    const std::vector<PathPoint> outline = {PathPoint(10, 20, false), PathPoint(30, 0, true)};

    render.fillRects(rects.data(), rects.data() + rects.size(), 0xFF102030u, scale, 2, 0xFF00FF00u, &outline);
    const Lines withOutline = record.take();
    // The size is asserted before the lines are indexed, since a shorter record would be read past
    // its end. The scale by 2 stands in the "transform:" line, so the rectangles after it keep
    // their unscaled numbers, as does the line width.
    ASSERT_EQ(withOutline.size(), 13u);
    EXPECT_EQ(withOutline[0].compare(0, 13, "setFillColor:"), 0);
    EXPECT_EQ(withOutline[1], "saveFrame");
    EXPECT_EQ(withOutline[2].compare(0, 10, "transform:"), 0);
    // A negative extent spans to the left and upwards.
    EXPECT_EQ(withOutline[3], "rectangle:10.00:20.00:30.00:5.00");
    EXPECT_EQ(withOutline[4], "rectangle:40.00:26.00:10.00:4.00");
    EXPECT_EQ(withOutline[5], "fill");
    EXPECT_EQ(withOutline[6].compare(0, 15, "setStrokeColor:"), 0);
    EXPECT_EQ(withOutline[7], "setLineWidth:2.00");
    EXPECT_EQ(withOutline[8], "beginPath");
    EXPECT_EQ(withOutline[9], "moveTo:10.00:20.00");
    EXPECT_EQ(withOutline[10], "relativeLineTo:30.00:0.00");
    EXPECT_EQ(withOutline[11], "stroke:");
    EXPECT_EQ(withOutline[12], "restoreFrame");

    // Without an outline the rectangles are stroked; through client iterators the same.
    const std::vector<quor::RectInfo> infos = {quor::RectInfo(rects[0]), quor::RectInfo(rects[1])};
    // The iterators walk RectInfo objects built from the same two rectangles, so both overloads of
    // fillRects have to give the same fill lines.
    quor::ClientIteratorRectInfoImpl first(infos.data()), last(infos.data() + infos.size());
    render.fillRects(first, last, 0xFF102030u, scale, 2, 0xFF00FF00u, nullptr);
    const Lines strokedRects = record.take();
    // The count is again 13, because the two stroked rectangles take the place of the outline's
    // moveTo and relativeLineTo.
    ASSERT_EQ(strokedRects.size(), 13u);
    EXPECT_EQ(strokedRects[3], "rectangle:10.00:20.00:30.00:5.00");
    EXPECT_EQ(strokedRects[9], "rectangle:10.00:20.00:30.00:5.00");
    EXPECT_EQ(strokedRects[10], "rectangle:40.00:26.00:10.00:4.00");

    // A stroke width of 0 strokes nothing; no canvas draws nothing.
    render.fillRects(rects.data(), rects.data() + rects.size(), 0xFF102030u, scale, 0, 0xFF00FF00u);
    // Seven lines are the fill colour, saveFrame, the transform, two rectangles, the fill and
    // restoreFrame. The frame is still closed when the stroke is left out.
    EXPECT_EQ(record.take().size(), 7u);
    render.setCanvas(nullptr);
    render.fillRects(rects.data(), rects.data() + rects.size(), 0xFF102030u, scale, 2, 0xFF00FF00u, &outline);
    render.strokeOutline(outline, 1, 0xFF000000u);
    EXPECT_TRUE(record.take().empty());
}

TEST(DecorationRender, PageHighlightsFillTheirRectanglesAndOutlineTheirUnionByTheStyle)
{
    VectorRecord record;
    DecorationRender render;
    quor::__AbstractCanvas &canvas = *record.canvas();
    // The two rectangles share the edge y 15 from x 10 to 20, so their union is an L with the
    // corners (10, 10), (30, 10), (30, 15), (20, 15), (20, 20) and (10, 20).
    const std::vector<Rectangle> rects = {Rectangle(10, 10, 20, 5), Rectangle(10, 15, 10, 5)};
    quor::HighlightStyle style;
    style.backgroundColor = 0x80FF0000u;
    // Colours are packed with alpha in the top byte, then red, green and blue. 0xFF0000FF is thus
    // opaque blue, which the vector canvas writes as 0.00:0.00:1.00:1.00.
    style.borderColor = 0xFF0000FFu;
    const QuorTransform identity;

    render.drawHighlightRectangles(canvas, rects, style, identity);
    Lines lines = record.take();
    EXPECT_EQ(countLines(lines, "rectangle:"), 2);
    EXPECT_EQ(countLines(lines, "fill"), 1);
    EXPECT_EQ(countLines(lines, "stroke"), 0);

    // Without a border weight a graphical highlight is a plain fill too.
    render.drawGraphicalHighlight(canvas, rects, style, identity, 0);
    // The whole record is compared with that of drawHighlightRectangles, order and colours
    // included. The border colour is already set here, so a colour without a weight does not bring
    // a border.
    EXPECT_EQ(record.take(), lines);

    // With one, the union's outline path is stroked in the border colour: one loop of six
    // sides around the two rectangles.
    style.borderWeight = 2;
    render.drawGraphicalHighlight(canvas, rects, style, identity, 0);
    lines = record.take();
    EXPECT_EQ(countLines(lines, "fill"), 1);
    EXPECT_EQ(countLines(lines, "setStrokeColor:0.00:0.00:1.00:1.00"), 1);
    EXPECT_EQ(countLines(lines, "setLineWidth:2.00"), 1);
    EXPECT_EQ(countLines(lines, "moveTo:"), 1);
    EXPECT_EQ(countLines(lines, "relativeLineTo:"), 6);
    EXPECT_EQ(countLines(lines, "stroke:"), 1);

    // Mode 1 strokes only the outline; other modes and no rectangles draw nothing.
    render.drawGraphicalHighlight(canvas, rects, style, identity, 1);
    lines = record.take();
    EXPECT_EQ(countLines(lines, "fill"), 0);
    EXPECT_EQ(countLines(lines, "relativeLineTo:"), 6);
    render.drawGraphicalHighlight(canvas, rects, style, identity, 2);
    render.drawGraphicalHighlight(canvas, {}, style, identity, 0);
    render.drawHighlightRectangles(canvas, {}, style, identity);
    EXPECT_TRUE(record.take().empty());
}

TEST(DecorationRender, RoundedSquaresAreSquirclesInTheirColour)
{
    VectorRecord record;
    DecorationRender render;
    // The groups are a list of rectangle lists; here one group holds one rectangle, from (4, 4) to
    // (44, 34). The renderer keeps its default 240 dpi, which gives the radius 240 / 48 = 5.
    render.drawRoundedSquares(*record.canvas(), {{Rectangle(4, 4, 40, 30)}}, 0xFF0000FFu, 2);
    // The colour passed in stays on the renderer after the call, as both its fill and its second
    // colour.
    EXPECT_EQ(render.getFillColor(), 0xFF0000FFu);
    EXPECT_EQ(render.getSecondColor(), 0xFF0000FFu);
    const Lines lines = record.take();
    // Four straight sides shortened by the radius 5, then four corners drawn in the colour.
    EXPECT_EQ(countLines(lines, "lineTo:"), 4);
    // The top side runs from x 4 + 5 = 9 to 44 - 5 = 39 at y 4, and the right side from y 9 to 34
    // - 5 = 29 at x 44. The gaps of 5 at the ends are left for the corners.
    for (const char *side : {"moveTo:9.00:4.00", "lineTo:39.00:4.00", "moveTo:44.00:9.00", "lineTo:44.00:29.00"})
        EXPECT_EQ(countLines(lines, side), 1) << side;
    // One stroke colour is set for the straight sides and one for each of the four corners. The
    // corner's own white must not appear, which the next check covers.
    EXPECT_EQ(countLines(lines, "setStrokeColor:0.00:0.00:1.00:1.00"), 5);
    EXPECT_EQ(countLines(lines, "setStrokeColor:1.00:1.00:1.00:1.00"), 0);
    // The top-left corner is drawn around its centre, a radius in from the vertex on both axes: 4
    // + 5 = 9.
    EXPECT_EQ(countLines(lines, "translate:9.00:9.00"), 1);

    // Nothing without groups.
    render.drawRoundedSquares(*record.canvas(), {}, 0xFF0000FFu, 2);
    EXPECT_TRUE(record.take().empty());
}

TEST(DecorationRender, SelectionsDrawOnlyOnTheOpenGLCanvas)
{
    VectorRecord record;
    DecorationRender render;
    render.setCanvas(record.canvas());
    SelectionDisplayState state;
    state.rects = {Rectangle(0, 0, 10, 10)};
    state.outline = state.rects;
    // The state has an outline and both handles on the page, which is enough to draw on the OpenGL
    // canvas, so the empty record below comes from the kind of canvas and not from an empty
    // selection.
    state.startHandleOnPage = state.endHandleOnPage = true;
    render.drawSelection(state, false, QuorTransform());
    render.drawHandles(state, true, QuorTransform());
    render.setMagnifierShape(DecorationRender::kLoupeCircle);
    render.drawMagnifier(5, 5);
    EXPECT_TRUE(record.take().empty());
    // The circle asked for above was not taken: without an OpenGL canvas the shape stays at none.
    EXPECT_EQ(render.getMagnifierShape(), DecorationRender::kLoupeNone);
}

TEST(SquircleCorner, IsAQuarterCircleStrokedInTheColourItIsGiven)
{
    quor::SquircleCorner corner(5, 2);
    EXPECT_DOUBLE_EQ(corner.getBaseWidth(), 9);
    EXPECT_DOUBLE_EQ(corner.getBaseHeight(), 9);
    EXPECT_DOUBLE_EQ(corner.getScale(), 1);
    ASSERT_NE(corner.getImage(), nullptr);
    ASSERT_EQ(corner.getImage()->getElementCount(), 1);
    const quor::QshShapeStyle *style = corner.getImage()->getShapeStyle(0);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->paintMode, 3);
    EXPECT_FLOAT_EQ(style->strokeWidth, 2);
    EXPECT_EQ(style->strokeColor, 0xFFFFFFFFu);
    std::shared_ptr<quor::PathCommands> commands = style->path.getCommands();
    ASSERT_NE(commands, nullptr);
    // The factor 0.5523 is the usual one for approximating a quarter circle by a cubic curve. The
    // control points lie 5 * 0.5523 = 2.76 along the tangents from the ends (5, 0) and (0, 5),
    // which gives (5, k) and (k, 5).
    const float k = 5 * 0.5522847771644592f;
    const std::vector<float> expected = {0, 5, 0, 3, 5, k, k, 5, 0, 5};
    ASSERT_EQ(commands->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR((*commands)[i], expected[i], 1e-5) << i;
    EXPECT_NEAR(k, 2.76, 0.005);

    corner.setStrokeColor(0xFF0000FFu);
    // The style is fetched again after the change. The colour is replaced in the image's own shape
    // style, which is how one white corner icon can serve a squircle of another colour.
    EXPECT_EQ(corner.getImage()->getShapeStyle(0)->strokeColor, 0xFF0000FFu);
    EXPECT_EQ(corner.getExtraTransform().kind, quor::Matrix2D::kIdentity);
}

TEST(SquircleCorner, OrientationsAreTheIdentityAndTurnsOf270180And90Degrees)
{
    // Where each kind takes the quarter's ends (5, 0) and (0, 5).
    const float ends[4][4] = {{5, 0, 0, 5}, {0, -5, 5, 0}, {-5, 0, 0, -5}, {0, 5, -5, 0}};
    // The half turn is a scale by -1.
    const int32_t kinds[4] = {QuorTransform::kIdentity, QuorTransform::kAffine, QuorTransform::kScale,
                              QuorTransform::kAffine};
    for (int32_t kind = 0; kind < 4; ++kind) {
        const QuorTransform &t = quor::squircleCornerTransform(kind);
        EXPECT_EQ(t.kind, kinds[kind]) << kind;
        // Points are row vectors here, so (5, 0) goes to (5 * m00, 5 * m01) and (0, 5) to (5 *
        // m10, 5 * m11). Kind 1, for example, takes (5, 0) to (0, -5) and (0, 5) to (5, 0). The
        // tolerance allows for rounding in the turns.
        EXPECT_NEAR(5 * t.m00, ends[kind][0], 1e-9) << kind;
        EXPECT_NEAR(5 * t.m01, ends[kind][1], 1e-9) << kind;
        EXPECT_NEAR(5 * t.m10, ends[kind][2], 1e-9) << kind;
        EXPECT_NEAR(5 * t.m11, ends[kind][3], 1e-9) << kind;
    }
    // A kind outside 0 to 3, negative ones included, gives the identity, so the table behind the
    // function is not read out of its range.
    for (int32_t kind : {-1, 4, 1000}) EXPECT_EQ(quor::squircleCornerTransform(kind).kind, QuorTransform::kIdentity);

    quor::SquircleCorner corner(5, 2);
    corner.setTransform(quor::squircleCornerTransform(3));
    EXPECT_EQ(corner.getExtraTransform().kind, quor::Matrix2D::kAffine);
    // Kind 3 has m01 = 1 and m10 = -1. The icon's matrix must hold them at m[1] and m[3]; swapping
    // the two would turn the corner the opposite way.
    EXPECT_FLOAT_EQ(corner.getExtraTransform().m[1], 1);
    EXPECT_FLOAT_EQ(corner.getExtraTransform().m[3], -1);
}

TEST(DecorationRender, TheLoupeCapturesInsideTheCanvasAndSitsAboveTheTouch)
{
    struct Case {
        float x, y;
        float captureX, captureY;
        int32_t drawX, drawY;
    };
    // A 24 x 24 frame at 1.5 captures 16 x 16; at 240 dpi a quarter inch is 60.
    const Case cases[] = {
        {0, 2, 0, 0, -12, 0},        // the left and top edges
        {30, 30, 22, 22, 18, 0},     // too close to the top for the clearance
        {40, 100, 32, 48, 28, 16},   // the capture stops at the bottom of the 64 high canvas
        {63.5f, 70, 55.5f, 48, 51, 0},
    };
    for (const Case &c : cases) {
        // The capture is centred on the touch, then limited: for (40, 100), x is 40 - 8 = 32, and
        // y is 100 - 8 = 92, cut to 64 - 16 = 48. The loupe goes to x 40 - 12 = 28 and y 100 - 24
        // - 60 = 16, which is held at 0 when negative. For x 63.5 the position 51.5 becomes 51.
        // The function gets the canvas's height but not its width, so x has no limit on the right.
        const quor::LoupePlacement p = quor::placeLoupe(c.x, c.y, 24, 24, 1.5f, 240, 64);
        EXPECT_FLOAT_EQ(p.captureX, c.captureX) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(p.captureY, c.captureY) << c.x << "," << c.y;
        EXPECT_EQ(p.captureWidth, 16);
        EXPECT_EQ(p.captureHeight, 16);
        EXPECT_EQ(p.x, c.drawX) << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.drawY) << c.x << "," << c.y;
    }
}

TEST(DecorationRender, TheSectionsDrawerTakesTheDpiOfItsSettings)
{
    // Without a section there are no settings to take, and the result is null instead of a
    // renderer with default values.
    EXPECT_EQ(quor::rootInteractionServices().createDecorationRender(nullptr), nullptr);
    std::shared_ptr<quor::Settings> settings = std::make_shared<quor::Settings>();
    std::shared_ptr<quor::__RenderDocSection> section =
        std::make_shared<quor::__RenderDocSection>(nullptr, settings, nullptr, 1);
    // Settings start at 72 dpi.
    std::shared_ptr<DecorationRender> plain = quor::rootInteractionServices().createDecorationRender(section);
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->getDpi(), 72);
    EXPECT_EQ(plain->getSettings(), settings);
    // A renderer made directly starts at 240 dpi, the density at which icons have scale 1. The 72
    // above therefore comes from the settings and not from the renderer's default.
    EXPECT_FLOAT_EQ(DecorationRender().getDpi(), 240);
    ASSERT_TRUE(settings->setDpi(160));
    std::shared_ptr<DecorationRender> render = quor::rootInteractionServices().createDecorationRender(section);
    ASSERT_NE(render, nullptr);
    EXPECT_FLOAT_EQ(render->getDpi(), 160);
    EXPECT_EQ(render->getFillColor(), 0x2FFF0000u);
    EXPECT_EQ(render->getMagnifierShape(), DecorationRender::kLoupeNone);
}

// Where each texture lands on the canvas (the top-left corner and the opposite one, in
// device pixels), and the fills.
class RecordingGLCanvas : public quor::OpenGLCanvas {
public:
    struct Drawn {
        quor::PointF origin;
        quor::PointF far;
    };
    RecordingGLCanvas(int32_t width, int32_t height)
        : OpenGLCanvas(width, height, std::make_shared<quor::OpenGLGC>())
    {
    }
    bool drawTexture(uint32_t name, float x, float y, float width, float height, int32_t blendMode,
                     const quor::ResampledCopy *copy) override
    {
        // The corners are mapped with the transform in force at this call, before the base class
        // draws. Under a turned or mirrored transform the far corner can lie to the left of or
        // above the origin, so tests of the squircle corners compare absolute differences.
        drawn.push_back({mapToDevice(quor::PointF{x, y}), mapToDevice(quor::PointF{x + width, y + height})});
        return OpenGLCanvas::drawTexture(name, x, y, width, height, blendMode, copy);
    }
    void fill() override
    {
        ++fills;
        OpenGLCanvas::fill();
    }
    std::vector<Drawn> drawn;
    int fills = 0;
};

const int kSize = 64;

class GLDecorationRender : public ::testing::Test {
protected:
    // The context must exist before anything that calls OpenGL, and the target must be bound
    // before the canvas is cleared. The clear to opaque black gives the pixel tests a known
    // background. A fatal failure here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        m_context = std::make_unique<GLWorks::GLOffscreenContext>(kSize, kSize, nullptr);
        ASSERT_TRUE(m_context->initialize());
        quor::flushGLResources();
        m_target = quor::createRenderTarget(kSize, kSize, true);
        ASSERT_TRUE(m_target);
        quor::bindRenderTarget(*m_target);
        m_canvas = std::make_shared<RecordingGLCanvas>(kSize, kSize);
        m_canvas->resetCanvas(0, 0, 0, 1);
        m_render.setCanvas(m_canvas);
        // Handles 8 wide, the light ones 4, the anchor 6, the loupe's frame and mask 24.
        icon(DecorationRender::kStartHandleIcon, 8, "ff0000");
        icon(DecorationRender::kEndHandleIcon, 8, "ff0000");
        icon(DecorationRender::kStartHandleLiteIcon, 4, "ff0000");
        icon(DecorationRender::kEndHandleLiteIcon, 4, "ff0000");
        icon(DecorationRender::kAnchorIcon, 6, "0000ff");
        icon(DecorationRender::kCircleLoupeIcon, 24, "00ff00");
        icon(DecorationRender::kCircleLoupeMaskIcon, 24, "ffffff");
    }
    void TearDown() override
    {
        // SetUp may have ended before the context was made, and glGetError has a meaning only with
        // a current context. Asking here also makes a GL error left by the test body fail that
        // test.
        if (m_context) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        // The renderer and the fixture both hold the canvas, so both references are dropped.
        // Textures and targets must go while the context still exists, which is why finalize comes
        // last. The free functions between them clear state that would otherwise reach the next
        // test.
        m_render.setCanvas(nullptr);
        m_canvas.reset();
        quor::clearStandardIconCache();
        m_target.reset();
        quor::freePixelScratchBuffer();
        quor::flushGLResources();
        quor::forgetGLThreads();
        quor::setTextureCanvasSize(0, 0);
        if (m_context) m_context->finalize();
    }

    static void icon(uint32_t index, int side, const char *fill)
    {
        // The icon is only checked for null and not kept, because the renderer looks icons up by
        // their index. ASSERT_NE returns from this helper alone, so SetUp goes on to the next
        // icon.
        ASSERT_NE(quor::createStandardIcon(index, true, nullptr, streamOf(squareIcon(side, fill))), nullptr) << index;
    }

    std::array<int, 3> rgbAt(int x, int y)
    {
        int32_t width = 0, height = 0;
        std::unique_ptr<uint8_t[]> rgb = m_canvas->readPixelsRGB(width, height);
        // No pixel has a component of -1, so a failed read or a point off the canvas cannot be
        // taken for a drawn colour.
        if (!rgb || x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
        // Rows are packed without padding, three bytes a pixel. On the 64 wide canvas the pixel
        // (2, 1) starts at byte (1 * 64 + 2) * 3 = 198.
        const uint8_t *p = rgb.get() + (size_t(y) * size_t(width) + size_t(x)) * 3;
        return {p[0], p[1], p[2]};
    }

    // A selection of one rectangle, outlined, both handles shown on the page.
    static SelectionDisplayState selection(const std::vector<Rectangle> &rects)
    {
        SelectionDisplayState state;
        state.rects = rects;
        // The outline has to be filled in, since a selection with an empty one draws nothing.
        // handlesShown and the two rectangle indices keep their defaults; tests that depend on
        // other values set them.
        state.outline = rects;
        state.startHandleOnPage = state.endHandleOnPage = true;
        return state;
    }

    std::unique_ptr<GLWorks::GLOffscreenContext> m_context;
    std::shared_ptr<quor::GLRenderTarget> m_target;
    std::shared_ptr<RecordingGLCanvas> m_canvas;
    DecorationRender m_render;
};

// The blending switch and the four factors.
struct GLBlend {
    bool on = false;
    std::array<GLint, 4> factors{};

    static GLBlend read()
    {
        GLBlend b;
        b.on = glIsEnabled(GL_BLEND) == GL_TRUE;
        // The names follow the argument order of glBlendFuncSeparate, so that apply() can pass the
        // factors on by index.
        const GLenum names[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA};
        for (int i = 0; i < 4; ++i) glGetIntegerv(names[i], &b.factors[i]);
        return b;
    }
    void apply() const
    {
        if (on)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        // The factors are set even when blending is off. OpenGL keeps them apart from the switch,
        // and operator== compares both.
        glBlendFuncSeparate(GLenum(factors[0]), GLenum(factors[1]), GLenum(factors[2]), GLenum(factors[3]));
    }
    bool operator==(const GLBlend &o) const { return on == o.on && factors == o.factors; }
};

TEST_F(GLDecorationRender, AnEmptyOutlineDrawsNothingNotEvenHandles)
{
    SelectionDisplayState state = selection({Rectangle(10, 10, 20, 8)});
    // The rectangles and handle flags stay set, so the missing outline alone has to stop the
    // drawing, with and without region mode.
    state.outline.clear();
    const GLBlend before = GLBlend::read();
    m_render.drawSelection(state, false, QuorTransform());
    m_render.drawSelection(state, true, QuorTransform());
    EXPECT_TRUE(m_canvas->drawn.empty());
    EXPECT_EQ(m_canvas->fills, 0);
    EXPECT_TRUE(GLBlend::read() == before);

    // With its outline the same selection fills and shows both handles below its rectangle.
    state.outline = state.rects;
    m_render.drawSelection(state, false, QuorTransform());
    EXPECT_EQ(m_canvas->fills, 1);
    ASSERT_EQ(m_canvas->drawn.size(), 2u);
    // The start handle hangs from the bottom-left corner (10, 10 + 8) and the end handle from the
    // bottom-right one (10 + 20, 18). Neither is centred on its corner, unlike the region anchors.
    EXPECT_FLOAT_EQ(m_canvas->drawn[0].origin.x, 10);
    EXPECT_FLOAT_EQ(m_canvas->drawn[0].origin.y, 18);
    EXPECT_FLOAT_EQ(m_canvas->drawn[1].origin.x, 30);
    EXPECT_FLOAT_EQ(m_canvas->drawn[1].origin.y, 18);
    EXPECT_TRUE(GLBlend::read() == before);
}

TEST_F(GLDecorationRender, RegionModeCentresFourAnchorsOnTheCornersWhateverTheHandleFlags)
{
    SelectionDisplayState state = selection({Rectangle(5, 8, 15, 8)});
    state.handlesShown = state.startHandleOnPage = state.endHandleOnPage = false;
    // Mapped by its two corners: (12, 19) to (42, 35).
    QuorTransform transform = QuorTransform::makeScale(2, 2);
    transform.setTranslateX(2);
    transform.setTranslateY(3);
    m_render.drawSelection(state, true, transform);
    // Each 6 wide anchor starts 3 before its corner: 12 - 3 = 9, 19 - 3 = 16, 42 - 3 = 39 and 35 -
    // 3 = 32. The transform moves the corners but does not enlarge the icons, so the width stays 6
    // under the scale by 2.
    const float expected[4][2] = {{9, 16}, {9, 32}, {39, 16}, {39, 32}};
    ASSERT_EQ(m_canvas->drawn.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(m_canvas->drawn[i].origin.x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(m_canvas->drawn[i].origin.y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(m_canvas->drawn[i].far.x - m_canvas->drawn[i].origin.x, 6) << i;
    }
    // The anchors are blue and the fill does not cover them; the fill, 0x2F red, is blended
    // over the black canvas by its alpha.
    EXPECT_EQ(rgbAt(10, 17), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(rgbAt(44, 37), (std::array<int, 3>{0, 0, 255}));
    const std::array<int, 3> fill = rgbAt(25, 27);
    // Red blended with alpha 0x2F over black gives 255 * 47 / 255 = 47, which is 0x2F again. The
    // tolerance of 1 covers rounding.
    EXPECT_NEAR(fill[0], 0x2F, 1);
    EXPECT_EQ(fill[1], 0);
    EXPECT_EQ(fill[2], 0);
    EXPECT_EQ(rgbAt(25, 40), (std::array<int, 3>{0, 0, 0}));

    // Handles without region mode follow the flags: none shown, none drawn.
    m_canvas->drawn.clear();
    m_render.drawSelection(state, false, transform);
    EXPECT_TRUE(m_canvas->drawn.empty());
}

TEST_F(GLDecorationRender, AnOutlinedSelectionStrokesItsOutlinePathInTheSecondColour)
{
    SelectionDisplayState state = selection({Rectangle(10, 10, 30, 20)});
    state.handlesShown = false;
    // One absolute start and four relative steps go round the rectangle: (10, 10), (40, 10), (40,
    // 30), (10, 30) and back. The stroke follows this path, and the fill comes from the
    // rectangles.
    state.corners = {PathPoint(10, 10, false), PathPoint(30, 0, true), PathPoint(0, 20, true),
                     PathPoint(-30, 0, true), PathPoint(0, -20, true)};
    m_render.setColors(0xFFFF0000u, 0xFF00FF00u);
    m_render.setLineWidth(2);
    m_render.drawSelection(state, false, QuorTransform());
    const std::array<int, 3> green{0, 255, 0}, red{255, 0, 0};
    // A 2 wide stroke reaches 1 to each side of the edge, so the pixel rows and columns that begin
    // on an edge, y 10 and x 40, are green. Row 20 lies well inside and row 35 below the bottom at
    // 30.
    EXPECT_EQ(rgbAt(25, 10), green);
    EXPECT_EQ(rgbAt(40, 20), green);
    EXPECT_EQ(rgbAt(25, 20), red);
    EXPECT_EQ(rgbAt(25, 35), (std::array<int, 3>{0, 0, 0}));
    EXPECT_TRUE(m_canvas->drawn.empty());
}

TEST_F(GLDecorationRender, HandlesTakeTheirEndsRectanglesAndTheLightIcons)
{
    SelectionDisplayState state = selection({Rectangle(4, 4, 20, 10), Rectangle(30, 40, 10, 12)});
    state.outline = state.rects;
    // The indices are crossed so that the start handle belongs to the later rectangle. The start
    // is expected at (30, 40 + 12) and the end at (4 + 20, 4 + 10).
    state.startRectIndex = 1;
    state.endRectIndex = 0;
    m_render.drawHandles(state, false, QuorTransform());
    ASSERT_EQ(m_canvas->drawn.size(), 2u);
    // The start handle below the left of rectangle 1, the end handle below the right of 0.
    EXPECT_FLOAT_EQ(m_canvas->drawn[0].origin.x, 30);
    EXPECT_FLOAT_EQ(m_canvas->drawn[0].origin.y, 52);
    EXPECT_FLOAT_EQ(m_canvas->drawn[1].origin.x, 24);
    EXPECT_FLOAT_EQ(m_canvas->drawn[1].origin.y, 14);
    EXPECT_FLOAT_EQ(m_canvas->drawn[0].far.x - m_canvas->drawn[0].origin.x, 8);

    m_canvas->drawn.clear();
    m_render.setLiteHandles(true);
    state.endHandleOnPage = false;
    m_render.drawHandles(state, false, QuorTransform());
    ASSERT_EQ(m_canvas->drawn.size(), 1u);
    EXPECT_FLOAT_EQ(m_canvas->drawn[0].far.x - m_canvas->drawn[0].origin.x, 4);
}

// A square icon that keeps the lengths it is stretched to.
class StretchRecordingIcon : public quor::VectorIcon {
public:
    explicit StretchRecordingIcon(int side) : VectorIcon(streamOf(squareIcon(side, "ff0000"))) {}
    // The length is recorded and not passed to the base class, so the icon keeps its size while
    // the test sees what the renderer asked for.
    void setExtension(double length) override { lengths.push_back(length); }
    std::vector<double> lengths;
};

TEST_F(GLDecorationRender, IconsAreStretchedToTheHeightOfTheRectangleTheyMark)
{
    std::shared_ptr<StretchRecordingIcon> start = std::make_shared<StretchRecordingIcon>(8);
    std::shared_ptr<StretchRecordingIcon> end = std::make_shared<StretchRecordingIcon>(8);
    std::shared_ptr<StretchRecordingIcon> anchor = std::make_shared<StretchRecordingIcon>(6);
    // These replace the icons that SetUp cached under the same indices; the renderer picks them up
    // at its next drawing.
    ASSERT_TRUE(quor::cacheStandardIcon(DecorationRender::kStartHandleIcon, start));
    ASSERT_TRUE(quor::cacheStandardIcon(DecorationRender::kEndHandleIcon, end));
    ASSERT_TRUE(quor::cacheStandardIcon(DecorationRender::kAnchorIcon, anchor));
    // Nothing is cached past the table or for no icon.
    EXPECT_FALSE(quor::cacheStandardIcon(quor::kStandardIconCount, start));
    EXPECT_FALSE(quor::cacheStandardIcon(DecorationRender::kAnchorIcon, nullptr));
    EXPECT_EQ(quor::getStandardIcon(DecorationRender::kAnchorIcon), anchor);
    struct Case {
        bool region;
        float scale;
        std::vector<Rectangle> rects;
        std::vector<double> start, end, anchor;  // the lengths each was stretched to
    } cases[] = {
        {false, 1, {Rectangle(4, 4, 20, 10), Rectangle(4, 20, 10, 12)}, {10}, {12}, {}},
        {false, 2, {Rectangle(4, 4, 10, 6)}, {12}, {12}, {}},
        {false, 1, {Rectangle(30, 30, -10, -8)}, {8}, {8}, {}},  // spanning upwards
        {true, 2, {Rectangle(4, 4, 10, 7)}, {}, {}, {14, 14, 14, 14}},
    };
    for (const Case &c : cases) {
        // The same three icons serve all the cases, so the lengths of the case before must be
        // cleared. The expected length is the mapped height without its sign: 6 at scale 2 gives
        // 12, -8 gives 8, and in region mode 7 at scale 2 gives 14 for each of four anchors.
        start->lengths.clear(), end->lengths.clear(), anchor->lengths.clear();
        SelectionDisplayState state = selection(c.rects);
        state.endRectIndex = uint32_t(c.rects.size() - 1);
        m_render.drawHandles(state, c.region, QuorTransform::makeScale(c.scale, c.scale));
        EXPECT_EQ(start->lengths, c.start) << c.region << c.scale;
        EXPECT_EQ(end->lengths, c.end) << c.region << c.scale;
        EXPECT_EQ(anchor->lengths, c.anchor) << c.region << c.scale;
    }

    // A handle with a stem: upright, its knob sits on the rectangle and its stem runs down
    // the rectangle's height to its bottom.
    ASSERT_TRUE(quor::cacheStandardIcon(DecorationRender::kStartHandleIcon,
                                        std::make_shared<quor::SelectionHandleIcon_iOS>(0)));
    m_canvas->drawn.clear();
    SelectionDisplayState state = selection({Rectangle(20, 30, 10, 12)});
    state.endHandleOnPage = false;
    m_render.drawHandles(state, false, QuorTransform());
    ASSERT_EQ(m_canvas->drawn.size(), 1u);
    const float knob = float(quor::SelectionHandleIcon_iOS::kKnobSize);
    // The knob ends at the rectangle's top, y 30, and the stem at its bottom, 30 + 12 = 42.
    // Horizontally the icon is centred on the left edge, x 20.
    EXPECT_FLOAT_EQ(m_canvas->drawn[0].origin.y, 30 - knob);
    EXPECT_FLOAT_EQ(m_canvas->drawn[0].far.y, 42);
    EXPECT_FLOAT_EQ(m_canvas->drawn[0].origin.x, 20 - knob / 2);
}

TEST_F(GLDecorationRender, IconsScaleWithTheDpiAndTheSquircleRadiusIsADpiOver48)
{
    SelectionDisplayState state = selection({Rectangle(20, 20, 10, 10)});
    for (float dpi : {240.0f, 120.0f}) {
        m_canvas->drawn.clear();
        m_render.setDpi(dpi);
        m_render.drawHandles(state, true, QuorTransform());
        // The renderer sets the scale on the shared cached icon. At 120 dpi it is 0.5, so the
        // anchor is 3 wide and starts at 20 - 1.5 = 18.5.
        EXPECT_DOUBLE_EQ(quor::getStandardIcon(DecorationRender::kAnchorIcon)->getScale(), dpi / 240) << dpi;
        ASSERT_EQ(m_canvas->drawn.size(), 4u) << dpi;
        EXPECT_FLOAT_EQ(m_canvas->drawn[0].far.x - m_canvas->drawn[0].origin.x, 6 * dpi / 240) << dpi;
        EXPECT_FLOAT_EQ(m_canvas->drawn[0].origin.x, 20 - 3 * dpi / 240) << dpi;
    }

    // A box from (4, 4) to (44, 34) stroked 2 wide: the corners sit a radius in from its
    // vertices, each icon radius + 4 a side.
    struct Case {
        float dpi;
        float radius;
    };
    // The radius is a whole number: 240 / 48 is 5, while 160 / 48 is about 3.33 and gives 3.
    for (const Case &c : {Case{240, 5}, Case{160, 3}}) {
        m_canvas->drawn.clear();
        m_render.setDpi(c.dpi);
        m_render.setColors(0xFF0000FFu, 0xFF0000FFu);
        m_render.drawSquircle({{Rectangle(4, 4, 40, 30)}}, 2);
        ASSERT_EQ(m_canvas->drawn.size(), 4u) << c.dpi;
        // A set leaves the order of the corners open. Each origin is the centre of its quarter
        // circle; at radius 5 they are (9, 9), (39, 9), (39, 29) and (9, 29).
        std::set<std::pair<float, float>> origins;
        for (const RecordingGLCanvas::Drawn &d : m_canvas->drawn) {
            origins.insert({d.origin.x, d.origin.y});
            EXPECT_NEAR(std::fabs(d.far.x - d.origin.x), c.radius + 4, 1e-4) << c.dpi;
            EXPECT_NEAR(std::fabs(d.far.y - d.origin.y), c.radius + 4, 1e-4) << c.dpi;
        }
        const float r = c.radius;
        EXPECT_EQ(origins, (std::set<std::pair<float, float>>{
                               {4 + r, 4 + r}, {44 - r, 4 + r}, {44 - r, 34 - r}, {4 + r, 34 - r}}))
            << c.dpi;
    }

    // The corners are drawn in the second colour, not in their own white.
    int blue = 0, white = 0;
    // The region holds the top-left corner. Canvas pixels are kept between the two dpi cases, so
    // both radii are in it. The thresholds leave out the faint pixels at the edges of the stroke.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const std::array<int, 3> p = rgbAt(x, y);
            blue += p[2] > 200 && p[0] < 60 && p[1] < 60;
            white += p[0] > 200 && p[1] > 200;
        }
    EXPECT_GT(blue, 0);
    EXPECT_EQ(white, 0);
}

TEST_F(GLDecorationRender, TheLoupeCapturesFromTheLeftEdgeAndSitsAtTheTop)
{
    // Columns 0 to 3 red, the rest black.
    m_canvas->setFillColor(0xFFFF0000u);
    m_canvas->clearRectangle(0, 0, 4, kSize);
    // No shape is set yet, so this call must leave the canvas as it is.
    m_render.drawMagnifier(0, 2);
    EXPECT_EQ(rgbAt(20, 5), (std::array<int, 3>{0, 0, 0}));

    m_render.setMagnifierShape(DecorationRender::kLoupeCircle);
    ASSERT_NE(m_render.getMagnifierTexture(), nullptr);
    // The capture texture is the 24 wide frame divided by the magnification, 24 / 1.5 = 16.
    EXPECT_EQ(m_render.getMagnifierTexture()->getWidth(), 16);
    EXPECT_EQ(m_render.getMagnifierTexture()->getHeight(), 16);
    const GLBlend before = GLBlend::read();
    m_render.drawMagnifier(0, 2);
    EXPECT_TRUE(GLBlend::read() == before);

    // The capture holds the canvas from x 0: four red columns, then black.
    GLuint framebuffer = 0;
    // A texture cannot be read directly in OpenGL ES 2, so it is attached to a framebuffer of its
    // own. The render target is bound again afterwards, because the pixel checks and drawing below
    // need it.
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           m_render.getMagnifierTexture()->getTextureId(), 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    std::array<uint8_t, 16 * 4> row{};
    glReadPixels(0, 0, 16, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    quor::bindRenderTarget(*m_target);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(row[size_t(x) * 4], x < 4 ? 255 : 0) << x;

    // The frame (green) from x -12 and y 0, 24 x 24.
    const std::array<int, 3> green{0, 255, 0};
    // The frame covers x -12 to 12 and y 0 to 24, so (11, 23) is its last visible pixel, while
    // (12, 10) and (5, 24) lie just outside it.
    EXPECT_EQ(rgbAt(0, 0), green);
    EXPECT_EQ(rgbAt(11, 23), green);
    EXPECT_NE(rgbAt(12, 10), green);
    EXPECT_NE(rgbAt(5, 24), green);

    // The same shape again keeps its texture.
    const std::shared_ptr<quor::Texture> texture = m_render.getMagnifierTexture();
    m_render.setMagnifierShape(DecorationRender::kLoupeCircle);
    EXPECT_EQ(m_render.getMagnifierTexture(), texture);

    // A magnification that is not above 0 makes no capture, and so no loupe.
    for (float magnification : {0.0f, -1.5f, NAN}) {
        DecorationRender other;
        other.setCanvas(m_canvas);
        other.setMagnification(magnification);
        other.setMagnifierShape(DecorationRender::kLoupeCircle);
        EXPECT_EQ(other.getMagnifierTexture(), nullptr) << magnification;
        other.drawMagnifier(30, 30);
    }
    // A shape without icons keeps what it has.
    m_render.setMagnifierShape(DecorationRender::kLoupeRectangle);
    EXPECT_EQ(m_render.getMagnifierShape(), DecorationRender::kLoupeRectangle);
    EXPECT_EQ(m_render.getMagnifierTexture(), texture);
    // Clears the loupe drawn earlier. One for the touch (30, 30) would cover x 18 to 42 and y 0 to
    // 24, so a black pixel at (30, 10) shows that none was drawn.
    m_canvas->resetCanvas(0, 0, 0, 1);
    m_render.drawMagnifier(30, 30);
    EXPECT_EQ(rgbAt(30, 10), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(GLDecorationRender, AnEndIndexOutsideTheRectanglesThrowsAndKeepsTheBlendState)
{
    GLBlend off;
    off.factors = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
    GLBlend on;
    on.on = true;
    // The factors differ from OpenGL's defaults and from those the renderer's blend modes set, so
    // putting back a fixed state instead of the saved one would not pass.
    on.factors = {GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ZERO};
    for (const GLBlend &initial : {off, on}) {
        SelectionDisplayState state = selection({Rectangle(10, 10, 20, 8)});
        for (bool start : {true, false}) {
            (start ? state.startRectIndex : state.endRectIndex) = 3;
            initial.apply();
            ASSERT_TRUE(GLBlend::read() == initial);
            // Index 3 is past the single rectangle. The exception leaves drawSelection in the
            // middle of its work, so the blend state has to be restored on that path too.
            EXPECT_THROW(m_render.drawSelection(state, false, QuorTransform()), std::out_of_range);
            EXPECT_TRUE(GLBlend::read() == initial) << initial.on << start;
            (start ? state.startRectIndex : state.endRectIndex) = 0;
        }
    }
}

TEST_F(GLDecorationRender, BlendingIsSetForTheDrawingAndPutBack)
{
    quor::BlendState saved;
    quor::saveBlendState(saved, true);
    // Records that this call turned blending on, which tells restoreBlendState to turn it off
    // again. Had blending been on before, it would have to stay on.
    EXPECT_TRUE(saved.switchedOn);
    GLBlend inside = GLBlend::read();
    EXPECT_TRUE(inside.on);
    // With true the colours multiply: source times destination, plus nothing. The alpha factors
    // GL_ZERO and GL_ONE keep the alpha that is already on the canvas, in this mode and in the
    // normal one below.
    EXPECT_EQ(inside.factors, (std::array<GLint, 4>{GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE}));
    {
        // The guard nests inside the saved state: it sets ordinary alpha blending and, at the end
        // of the block, returns to the multiplying factors and not to those from before
        // saveBlendState.
        quor::BlendStateGuard normal(false);
        inside = GLBlend::read();
        EXPECT_EQ(inside.factors, (std::array<GLint, 4>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE}));
    }
    EXPECT_EQ(GLBlend::read().factors, (std::array<GLint, 4>{GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE}));
    quor::restoreBlendState(saved);
    EXPECT_FALSE(GLBlend::read().on);
    EXPECT_EQ(GLBlend::read().factors, (std::array<GLint, 4>{GL_ONE, GL_ZERO, GL_ONE, GL_ZERO}));
}

}  // namespace
