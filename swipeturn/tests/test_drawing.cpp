// The slide on screen: its program and quads, the page images shifted by the progress, the
// background where no page lies, and the spinner over a page not rendered yet.
#include "GLSpy.h"
#include "SlideShaders.h"
#include "SwipeTurnTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace swipetest;
using Vesk::Plugin::kSlideFragmentShader;
using Vesk::Plugin::kSlideVertexShader;
using Vesk::Plugin::kSlideVertices;

namespace {

std::string lines(std::initializer_list<char const*> text)
{
    std::string joined;
    for (char const* line : text)
        joined += std::string(line) + "\n";
    return joined;
}

TEST(SlideProgram, ShaderTextsAndQuads)
{
    std::string const vertex = lines({"precision mediump float;", "attribute highp vec4    a_vertex;",
                                      "attribute mediump vec4  a_uv;", "uniform mediump mat4    u_pmv;",
                                      "varying mediump vec2    v_texCoord;", "", "void main(void) {",
                                      "    gl_Position = u_pmv * a_vertex;", "    v_texCoord = a_uv.st;", "}"});
    std::string const fragment =
        lines({"precision mediump float;", "uniform sampler2D       u_sampler2d;", "varying mediump vec2    v_texCoord;",
               "", "void main (void) {", "    gl_FragColor = texture2D(u_sampler2d, v_texCoord);", "}"});
    EXPECT_EQ(vertex, kSlideVertexShader);
    EXPECT_EQ(fragment, kSlideFragmentShader);
    EXPECT_EQ(239u, vertex.size());
    EXPECT_EQ(175u, fragment.size());

    // Quad k shows page k: x from 2k - 3 to 2k - 1, y from -1 to 1, the whole texture.
    ASSERT_EQ(240u, sizeof(kSlideVertices));
    for (int quad = 0; quad < 3; ++quad) {
        float const left = 2.0f * quad - 3, right = 2.0f * quad - 1;
        float const expected[4][5] = {
            {left, -1, 0, 0, 0}, {right, -1, 0, 1, 0}, {left, 1, 0, 0, 1}, {right, 1, 0, 1, 1}};
        for (int vertexIndex = 0; vertexIndex < 4; ++vertexIndex)
            for (int component = 0; component < 5; ++component)
                EXPECT_EQ(expected[vertexIndex][component], kSlideVertices[quad * 20 + vertexIndex * 5 + component])
                    << "quad " << quad << " vertex " << vertexIndex << " component " << component;
    }
}

class Slide : public SlideFixture {
protected:
    // Fills the pbuffer with a colour no drawing of the plug-in makes.
    void fillScreen()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The document at rest, rendered.
    void atRest()
    {
        startPlugin();
        frame();
        ASSERT_TRUE(plugin->isCurrentPageReady());
    }
    // A touch at 400, dragged to where the progress is p.
    boost::shared_ptr<UIHandle> slideTo(double p)
    {
        boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(400, 300, UIData::Touch);
        slide(handle, p);
        return handle;
    }
    void slide(boost::shared_ptr<UIHandle> const& handle, double p)
    {
        EXPECT_TRUE(plugin->UISendEvent(handle, datum(UIData::Drag, static_cast<float>(400 + p * kWidth))));
    }
    // drawFrame draws nothing, binds no texture and changes no flag.
    void expectDrawFrameDoesNothing()
    {
        bool const redraw = plugin->needsRedraw(clock.now());
        bool const page = plugin->pageNeedsRedraw();
        bool const spinner = plugin->spinnerNeedsRedraw();
        fillScreen();
        glspy::start();
        draw();
        glspy::stop();
        EXPECT_EQ(0, glspy::drawCalls());
        EXPECT_TRUE(glspy::boundTextures().empty());
        EXPECT_TRUE(uniform(row(), 0, kWidth - 1, RGB{0, 0, 0}));
        EXPECT_EQ(redraw, plugin->needsRedraw(clock.now()));
        EXPECT_EQ(page, plugin->pageNeedsRedraw());
        EXPECT_EQ(spinner, plugin->spinnerNeedsRedraw());
    }
    bool anyPixelDiffers(int x0, int y0, int side, RGB colour)
    {
        for (int y = y0; y < y0 + side; ++y) {
            std::vector<RGB> const line = row(y);
            for (int x = x0; x < x0 + side; ++x)
                if (!(line[static_cast<size_t>(x)] == colour))
                    return true;
        }
        return false;
    }
};

TEST_F(Slide, ThePagesSlideWithTheProgress)
{
    struct Case {
        double progress;
    } const cases[] = {{0.0}, {0.3}, {-0.3}, {0.55}, {-0.8}};
    for (Case const& c : cases) {
        navigation->offset = 0;
        atRest();
        if (c.progress != 0)
            slideTo(c.progress);
        frame();
        std::vector<RGB> const line = row();
        // The left page lies left of the centre page's left edge, the right page right of its
        // right edge; the edge moves with the progress.
        int const edge = static_cast<int>(std::lround(c.progress * kWidth));
        if (edge > 0) {
            EXPECT_TRUE(uniform(line, 0, edge - 1, kRed)) << c.progress;
            EXPECT_TRUE(uniform(line, edge, kWidth - 1, kGreen)) << c.progress;
        } else {
            EXPECT_TRUE(uniform(line, 0, kWidth - 1 + edge, kGreen)) << c.progress;
            if (edge < 0) {
                EXPECT_TRUE(uniform(line, kWidth + edge, kWidth - 1, kBlue)) << c.progress;
            }
        }
        EXPECT_FALSE(plugin->spinnerNeedsRedraw());
        plugin->finalizeGC();
    }
}

TEST_F(Slide, AtAWholePageTheCentreQuadIsNotDrawn)
{
    for (double p : {1.0, -1.0}) {
        navigation->offset = 0;
        atRest();
        unsigned int const centreTexture = stage.getOffscreenBuffer()->getTextureID();
        slideTo(p * 2); // beyond the edge: one page
        prePass();
        paintBook();
        glspy::start();
        draw();
        glspy::stop();
        std::vector<unsigned int> const bound = glspy::boundTextures();
        EXPECT_EQ(bound.end(), std::find(bound.begin(), bound.end(), centreTexture)) << p;
        EXPECT_EQ(1, glspy::drawCalls()) << p;
        EXPECT_TRUE(uniform(row(), 0, kWidth - 1, p > 0 ? kRed : kBlue)) << p;
        plugin->finalizeGC();
    }
}

TEST_F(Slide, AtRestNoNeighbourIsBound)
{
    atRest();
    prePass();
    glspy::start();
    draw();
    glspy::stop();
    EXPECT_EQ(std::vector<unsigned int>{stage.getOffscreenBuffer()->getTextureID()}, glspy::boundTextures());
    EXPECT_EQ(1, glspy::drawCalls());
}

TEST_F(Slide, BeforeTheFirstPrePassOnlyTheBackgroundShows)
{
    startPlugin();
    fillScreen();
    draw();
    EXPECT_TRUE(uniform(row(), 0, kWidth - 1, kSlideBackground));
    EXPECT_TRUE(uniform(row(5), 0, kWidth - 1, kSlideBackground));
}

TEST_F(Slide, ASpinnerTurnsOverTheCentreUntilItsPageIsRendered)
{
    startPlugin();
    prePass(); // the stage's buffer, still white, is the centre image
    draw();
    EXPECT_TRUE(plugin->spinnerNeedsRedraw());
    EXPECT_TRUE(plugin->needsRedraw(clock.now()));
    EXPECT_TRUE(anyPixelDiffers(kWidth / 2 - 20, kHeight / 2 - 20, 40, kWhite));
    EXPECT_TRUE(uniform(row(100), 0, kWidth - 1, kWhite));
    EXPECT_TRUE(uniform(row(), 0, kWidth / 2 - 30, kWhite));
    EXPECT_TRUE(uniform(row(), kWidth / 2 + 30, kWidth - 1, kWhite));

    paintBook(); // event 2: the centre is ready
    prePass();
    draw();
    EXPECT_FALSE(plugin->spinnerNeedsRedraw());
    EXPECT_FALSE(plugin->needsRedraw(clock.now()));
    EXPECT_TRUE(uniform(row(), 0, kWidth - 1, kGreen));
}

TEST_F(Slide, TheSpinnerOfALeftPageStandsAtThatPagesCentre)
{
    atRest();
    navigation->failing = true; // the document stays: the left image is never rendered
    boost::shared_ptr<UIHandle> handle = slideTo(0.25);
    frame(false);
    // The left page's centre is at x = -200, outside the view: no spinner shows, yet it turns.
    EXPECT_TRUE(plugin->spinnerNeedsRedraw());
    std::vector<RGB> const line = row();
    EXPECT_TRUE(uniform(line, 0, 199, kWhite));
    EXPECT_TRUE(uniform(line, 200, kWidth - 1, kGreen));

    slide(handle, 0.75); // the left page's centre is at x = 200 now
    frame(false);
    EXPECT_TRUE(anyPixelDiffers(200 - 20, kHeight / 2 - 20, 40, kWhite));
}

TEST_F(Slide, WithTheSpinnerDisabledNoneIsDrawnAndItsFlagStays)
{
    startPlugin();
    prePass();
    draw();
    ASSERT_TRUE(plugin->spinnerNeedsRedraw());
    plugin->setSpinnerEnabled(false);
    EXPECT_FALSE(plugin->isSpinnerEnabled());
    draw();
    EXPECT_TRUE(plugin->spinnerNeedsRedraw());
    EXPECT_TRUE(uniform(row(), 0, kWidth - 1, kWhite));
}

TEST_F(Slide, AProgramThatCannotBeUsedIsReportedAndDrawsNothing)
{
    struct Case {
        char const* vertex;
        char const* fragment;
        char const* message;
    } const cases[] = {
        {"this is no shader", nullptr, "ERROR:  GLSLProgram threw Exception\n"},
        // Builds, but has no sampler: the lookup of u_sampler2d fails.
        {nullptr,
         "precision mediump float;\n"
         "varying mediump vec2    v_texCoord;\n"
         "void main (void) {\n"
         "    gl_FragColor = vec4(v_texCoord, 0.0, 1.0);\n"
         "}\n",
         "ERROR:  A required uniform or attribute name does not match with shader code\n"},
    };
    for (Case const& c : cases) {
        options.vertexShader = c.vertex;
        options.fragmentShader = c.fragment;
        makePlugin();
        plugin->hostSizeChanged(Rect25D(0, 0, kWidth, kHeight, 0));
        testing::internal::CaptureStdout();
        plugin->initGC();
        // The framework prints its own account first.
        std::string const printed = testing::internal::GetCapturedStdout();
        std::string const expected = c.message;
        ASSERT_GE(printed.size(), expected.size());
        EXPECT_EQ(expected, printed.substr(printed.size() - expected.size())) << printed;
        prePass();
        expectDrawFrameDoesNothing();
    }
}

TEST_F(Slide, DrawFrameBeforeTheGLSetUpChangesNothing)
{
    makePlugin();
    expectDrawFrameDoesNothing();
}

TEST_F(Slide, AfterTheGLIsTornDownAndSetUpAgainThePagesComeBack)
{
    atRest();
    plugin->finalizeGC();
    EXPECT_FALSE(plugin->isCurrentPageReady());
    EXPECT_FALSE(plugin->needsRedraw(clock.now()));
    fillScreen();
    draw();
    EXPECT_TRUE(uniform(row(), 0, kWidth - 1, RGB{0, 0, 0}));

    plugin->initGC(); // the same rectangle, but no spinner yet: the images are made again
    EXPECT_TRUE(plugin->needsRedraw(clock.now()));
    frame();
    EXPECT_TRUE(uniform(row(), 0, kWidth - 1, kGreen));
}

} // namespace
