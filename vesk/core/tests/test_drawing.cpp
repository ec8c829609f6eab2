// The drawing helper and drawables over a real GL ES context, read back with glReadPixels and
// glGet*: placement and clipping, the circle's viewport, the flag's layout, the spinner's
// rotation, and the tessellations' limits.
#include <Vesk/Core/GLSLProgram.h>
#include <Vesk/Utils/GLESDrawingHelper.h>

#include "GLTestContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

using namespace Vesk::Utils;
using Vesk::Types::Color;
using Vesk::Types::Rect25D;

// A copied wrapper would hold the same GL name as its source, and the first of the two destroyed
// would delete it under the other. Checking the traits at compile time makes an accidentally
// restored copy operation break the build.
static_assert(!std::is_copy_constructible<Vesk::Core::GLSLShader>::value, "shaders own their GL name");
static_assert(!std::is_copy_assignable<Vesk::Core::GLSLProgram>::value, "programs own their GL names");
static_assert(!std::is_copy_constructible<Vesk::Core::GLSLProgram>::value, "programs own their GL names");
static_assert(!std::is_copy_constructible<RectangleDrawable>::value, "drawables own their buffers");
static_assert(!std::is_copy_assignable<StarDrawable>::value, "drawables own their buffers");
static_assert(!std::is_copy_constructible<USFlagDrawable>::value, "drawables own their buffers");

namespace {

using Rgba = std::array<int, 4>;

// Matches the colour that clear() sets; 64 / 255 reads back as 64 from an 8-bit channel. The green
// tells an untouched pixel from black as well as from the colours drawn.
Rgba const kCleared = {0, 64, 0, 255};
Rgba const kRed = {255, 0, 0, 255};
Rgba const kBlue = {0, 0, 255, 255};
Rgba const kWhite = {255, 255, 255, 255};
double const kFullCircle = 6.283185307179586;

// Each test starts from a cleared surface and a fresh helper, draws through it, and reads the
// result back as pixels or GL state. Positions passed to pixel() count rows from the top, whereas
// frame() keeps GL's bottom-up order and serves only for comparing whole images.
class DrawingTest : public CoreGLTest {
protected:
    void SetUp() override
    {
        CoreGLTest::SetUp();
        // A fatal failure or skip in the base only returns from the base's SetUp, so it has to be
        // checked here before any GL call. TearDown still runs after this return, and resetting
        // the empty pointer there does nothing.
        if (HasFatalFailure() || IsSkipped())
            return;
        clear();
        m_helper.reset(new GLESDrawingHelper());
    }
    void TearDown() override
    {
        // The helper goes before the base cleans up, because deleting GL objects needs a current
        // context.
        m_helper.reset();
        CoreGLTest::TearDown();
    }

    static void clear()
    {
        // glClear respects the scissor box, so a scissor left on by an earlier draw would leave
        // old pixels outside it.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 64 / 255.0f, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The pixel in column x of row y counted from the top of the 256-pixel surface.
    static Rgba pixel(int x, int yFromTop)
    {
        unsigned char p[4] = {0, 0, 0, 0};
        // glReadPixels counts rows from the bottom: on 256 rows, row 0 from the top is GL row 255.
        glReadPixels(x, kSize - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return Rgba{p[0], p[1], p[2], p[3]};
    }

    static std::vector<unsigned char> frame()
    {
        std::vector<unsigned char> all(kSize * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        return all;
    }

    // Probes names 1 to 63. glIsBuffer is true only for a name that has been bound and not deleted
    // since, so a name merely generated does not count.
    static bool noBufferAlive()
    {
        for (GLuint name = 1; name < 64; ++name)
            if (glIsBuffer(name))
                return false;
        return true;
    }

    Rect25D const m_bounds{0, 0, kSize, kSize, 0};
    std::unique_ptr<GLESDrawingHelper> m_helper;
};

} // namespace

TEST_F(DrawingTest, RectColoursItsPixelsOnlyAndIsClippedBelowTheBounds)
{
    m_helper->drawRect(m_bounds, Rect25D(10, 20, 30, 40, 0), Color::s_red);
    // Width 30 and height 40 from (10, 20) cover columns 10 to 39 and rows 20 to 59. These are two
    // opposite corners; the loop below checks one pixel beyond each edge.
    EXPECT_EQ(kRed, pixel(10, 20));
    EXPECT_EQ(kRed, pixel(39, 59));
    for (auto xy : {std::array<int, 2>{9, 20}, {40, 20}, {10, 19}, {10, 60}})
        EXPECT_EQ(kCleared, pixel(xy[0], xy[1])) << xy[0] << "," << xy[1];

    clear();
    // Rows 240 to 279 asked for: the part inside stays where it was asked for.
    m_helper->drawRect(m_bounds, Rect25D(10, 240, 30, 40, 0), Color::s_blue);
    // The surface ends at row 255, so 24 of the 40 rows are cut off. A rectangle moved up to fit
    // would start at row 216 and colour this pixel.
    EXPECT_EQ(kCleared, pixel(10, 239));
    EXPECT_EQ(kBlue, pixel(10, 240));
    EXPECT_EQ(kBlue, pixel(39, 255));
    EXPECT_EQ(kCleared, pixel(40, 255));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    // The one-shot draw calls must leave no program in use and no buffer behind.
    EXPECT_EQ(0, integer(GL_CURRENT_PROGRAM));
    EXPECT_TRUE(noBufferAlive());
}

TEST_F(DrawingTest, BorderFramesTheRectWithHalfTheWidthOnEachSide)
{
    m_helper->drawBorder(m_bounds, Rect25D(0, 0, kSize, kSize, 7), Color::s_white, 8);
    EXPECT_EQ(kWhite, pixel(1, 128));
    EXPECT_EQ(kWhite, pixel(128, 2));
    EXPECT_EQ(kWhite, pixel(253, 128));
    // The 8-pixel line is centred on the edge, so only 4 pixels fall inside. Column 6 would be
    // white if the full width lay inside.
    EXPECT_EQ(kCleared, pixel(6, 128));
    EXPECT_EQ(kCleared, pixel(128, 128));
}

TEST_F(DrawingTest, CircleSitsInTheFlippedSquareAroundItsCentre)
{
    // The height differs from the surface's on purpose: the flip must use the bounds. The viewport
    // starts at 200 - 40 - 10 = 150; flipping by 256 would give 206.
    Rect25D const bounds(0, 0, kSize, 200, 0);
    m_helper->drawCircle(bounds, 50, 40, 10, Color::s_red);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(40, viewport[0]);
    EXPECT_EQ(150, viewport[1]);
    EXPECT_EQ(20, viewport[2]);
    EXPECT_EQ(20, viewport[3]);
    // GL window rows count from the bottom: the centre is at (50, 160).
    EXPECT_EQ(kRed, pixel(50, kSize - 1 - 160));
    EXPECT_EQ(kCleared, pixel(40, kSize - 1 - 150)) << "the square's corner lies outside the circle";
    EXPECT_EQ(kCleared, pixel(50, kSize - 1 - 171));

    EXPECT_EQ(43, CircleDrawable(*m_helper, bounds, 10, Color::s_red).getVertexCount());
    EXPECT_EQ(440, CircleBorderDrawable(*m_helper, bounds, 10, Color::s_red, Color::s_blue, 0.1).getVertexCount());
}

TEST_F(DrawingTest, ShapesWithoutExtentDrawNothing)
{
    std::vector<unsigned char> const before = frame();
    m_helper->drawArcBorder(m_bounds, 128, 128, 50, 0, kFullCircle, Color::s_red, Color::s_blue, 0);
    m_helper->drawCircle(m_bounds, 128, 128, 0, Color::s_red);
    m_helper->drawCircle(m_bounds, 128, 128, -20, Color::s_red);
    m_helper->drawArc(m_bounds, 128, 128, 50, 0, 0, Color::s_red);
    m_helper->drawArc(m_bounds, 128, 128, 50, 1, -2, Color::s_red);
    m_helper->drawArcBorder(m_bounds, 128, 128, -50, 0, kFullCircle, Color::s_red, Color::s_blue, 0.1);
    m_helper->drawArcBorder(m_bounds, 128, 128, 50, 0, -1, Color::s_red, Color::s_blue, 0.1);
    // NaN compares false with everything, so a plain "radius <= 0" check would let it through.
    m_helper->drawArcBorder(m_bounds, 128, 128, NAN, 0, kFullCircle, Color::s_red, Color::s_blue, 0.1);
    EXPECT_TRUE(before == frame());
    EXPECT_EQ(0, ArcDrawable(*m_helper, m_bounds, -5, 0, kFullCircle, Color::s_red).getVertexCount());
    EXPECT_EQ(0, ArcBorderDrawable(*m_helper, m_bounds, 5, 0, kFullCircle, Color::s_red, Color::s_blue, 0)
                     .getVertexCount());
    // A sweep too short for one ring segment.
    EXPECT_EQ(0, ArcBorderDrawable(*m_helper, m_bounds, 1, 0, 1, Color::s_red, Color::s_blue, 0.1)
                     .getVertexCount());
    // The drawables above are temporaries, destroyed at the end of their statements, so their
    // buffers must be gone by now.
    EXPECT_TRUE(noBufferAlive());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(DrawingTest, HugeRadiiAreCappedAt65536Segments)
{
    // An arc has two vertices more than it has segments, and a ring has 11 per segment. Without
    // the cap, a count growing with such radii would not fit an int.
    EXPECT_EQ(65536 + 2, ArcDrawable(*m_helper, m_bounds, 1e12, 0, kFullCircle, Color::s_red).getVertexCount());
    EXPECT_EQ(11 * 65536, ArcBorderDrawable(*m_helper, m_bounds, 1e300, 0, kFullCircle, Color::s_red,
                                            Color::s_blue, 0.1)
                              .getVertexCount());
    // Its square lies far beyond any viewport the GL allows: drawn without error or crash.
    m_helper->drawCircle(m_bounds, 128, 128, 1e12, Color::s_red);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(DrawingTest, FlagOf130PixelsHasItsCantonAndStripes)
{
    // At height 130 each of the 13 stripes is 10 rows high and the flag covers columns 0 to 246.
    // Row 75 thus lies in the eighth stripe and row 85 in the ninth.
    m_helper->drawUSFlag(m_bounds, 0, 0, 130, 1.0f);
    // Rows 1 and 5 cross the canton, then the first short red stripe. The first row of stars
    // is centred on row 7 at columns trunc(8.19 k) for odd k; the tips of their upper spikes
    // reach row 5 in the two columns beside each centre.
    for (int x = 0; x <= 98; ++x) {
        EXPECT_EQ(kBlue, pixel(x, 1)) << "column " << x;
        // The integer division picks the star for a column: x = 24 gives 24 / 16 = 1, so k = 3 and
        // trunc(24.57) = 24, which makes columns 23 and 24 the tip. Columns 96 to 98 give k = 13
        // and centre 106, beyond the canton, so they stay blue.
        int const nearest = static_cast<int>((2 * (x / 16) + 1) * 0.063 * 130);
        bool const tip = x == nearest || x == nearest - 1;
        EXPECT_EQ(tip ? kWhite : kBlue, pixel(x, 5)) << "column " << x;
    }
    for (int x = 99; x <= 246; ++x) {
        EXPECT_EQ(kRed, pixel(x, 1)) << "column " << x;
        EXPECT_EQ(kRed, pixel(x, 5)) << "column " << x;
    }
    for (int x = 0; x <= 246; ++x) {
        EXPECT_EQ(kWhite, pixel(x, 75)) << "column " << x;
        EXPECT_EQ(kRed, pixel(x, 85)) << "column " << x;
    }
    for (int y = 0; y < 130; ++y)
        EXPECT_EQ(kCleared, pixel(247, y)) << "row " << y;
    for (int x = 0; x < kSize; ++x)
        EXPECT_EQ(kCleared, pixel(x, 130)) << "column " << x;
    // The canton is 71 rows high, then the eighth stripe (white) begins.
    EXPECT_EQ(kBlue, pixel(2, 70));
    EXPECT_EQ(kWhite, pixel(2, 71));
    // The first star is centred on (8, 7).
    EXPECT_EQ(kWhite, pixel(8, 7));
    EXPECT_TRUE(noBufferAlive());
}

TEST_F(DrawingTest, AndroidSpinnerTurnsClockwiseOnceASecond)
{
    AndroidSpinnerDrawable spinner(*m_helper, m_bounds, 40);
    boost::shared_ptr<Vesk::Core::GLSLProgram> const gradient = m_helper->getGradientColorProgram();
    GLint const location = gradient->getUniformLocation("matrix");
    float m[16];

    // Times are offsets from the spinner's own start, so the result does not depend on how fast
    // the test runs. 1250 ms is one and a quarter turns, which leaves a quarter turn: cosine 0,
    // sine 1.
    spinner.updateSpinner(spinner.getStartTime() + boost::chrono::milliseconds(1250));
    spinner.draw(128, 128, 0);
    // Uniforms belong to the program object, so the matrix that draw() set can be read even when
    // the program is no longer in use.
    glGetUniformfv(gradient->getProgramID(), location, m);
    EXPECT_NEAR(0.0f, m[0], 1e-6);
    EXPECT_NEAR(1.0f, m[1], 1e-6);
    EXPECT_NEAR(-1.0f, m[4], 1e-6);
    EXPECT_NEAR(0.0f, m[5], 1e-6);

    // Two whole turns give the identity, whose ones sit at entries 0, 5, 10 and 15. Were the angle
    // added to the earlier 1.25 turns, a quarter turn would remain.
    spinner.updateSpinner(spinner.getStartTime() + boost::chrono::seconds(2));
    spinner.draw(128, 128, 0);
    glGetUniformfv(gradient->getProgramID(), location, m);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(i % 5 == 0 ? 1.0f : 0.0f, m[i], 1e-6) << "entry " << i;
    // The thin grey ring shows straight below the centre, where the arc is not; the centre
    // stays as cleared.
    int brightest = 0;
    // The scan covers distances 30 to 40 instead of assuming the ring's exact row. Cleared pixels
    // have red 0, so the red channel alone reveals the grey.
    for (int y = 128 + 30; y <= 128 + 40; ++y)
        brightest = std::max(brightest, pixel(128, y)[0]);
    EXPECT_GT(brightest, 128);
    EXPECT_EQ(kCleared, pixel(128, 128));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(DrawingTest, OtherShapesDrawWhereAsked)
{
    Vesk::Types::Point3D const points[3] = {{0, 0, 0}, {256, 0, 0}, {0, 256, 0}};
    m_helper->drawTriangle(m_bounds, points, Color::s_red);
    // Triangles are not flipped: the filled half is the bottom-left one.
    EXPECT_EQ(kRed, pixel(10, 245));
    EXPECT_EQ(kCleared, pixel(245, 10));

    clear();
    m_helper->drawStar(m_bounds, 64, 64, 40, Color::s_white);
    EXPECT_EQ(kWhite, pixel(64, 64));
    EXPECT_EQ(kWhite, pixel(64, 64 - 15)) << "the upper spike";
    EXPECT_EQ(kCleared, pixel(64, 64 + 17)) << "between the lower spikes";

    clear();
    // A cleared frame, compared with both spinners. It shows only that something was drawn, not
    // its shape.
    std::vector<unsigned char> const before = frame();
    m_helper->drawSpinner(m_bounds, 128, 128, 40);
    EXPECT_FALSE(before == frame());

    clear();
    AppleSpinnerDrawable apple(*m_helper, m_bounds, 40);
    apple.updateSpinner(apple.getStartTime() + boost::chrono::milliseconds(500));
    apple.draw(128, 128, 0);
    EXPECT_FALSE(before == frame());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    EXPECT_EQ(0, integer(GL_CURRENT_PROGRAM));
}

// Converting NaN or an out-of-range double to int is undefined in C++, so toPixel must handle
// these itself: NaN becomes 0 and the rest stop at the int limits. -2.9 gives -2, where rounding
// down would give -3.
TEST(PixelPosition, TruncatesTowardZeroAndSaturates)
{
    double const nan = std::nan("");
    struct Case {
        double value;
        int pixel;
    } const cases[] = {
        {2.9, 2}, {-2.9, -2}, {0.0, 0}, {nan, 0}, {1e12, std::numeric_limits<int>::max()},
        {-1e12, std::numeric_limits<int>::min()}, {HUGE_VAL, std::numeric_limits<int>::max()},
        {-HUGE_VAL, std::numeric_limits<int>::min()},
    };
    for (Case const& c : cases)
        EXPECT_EQ(toPixel(c.value), c.pixel) << c.value;
}
