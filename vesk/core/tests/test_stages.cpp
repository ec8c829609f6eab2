/*
 * Exercises offscreen buffers, the rendering stage that owns one and the drawing of a plugin
 * group, mostly by reading GL state back after a step. The stage test walks through use before
 * init, init, activation, a failed second init and release. The group test hangs a plugin under
 * the stage's root container and runs processMessages after adding or removing it, before it looks
 * at the effect.
 */
#include "GLTestContext.h"
#include "TestPlugins.h"

#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/RenderingStage.h>

#include <stdexcept>
#include <type_traits>
#include <vector>

using namespace Vesk::Core;
using namespace testplugins;
using Vesk::Types::Color;

namespace {

static_assert(!std::is_copy_constructible<OffscreenBuffer>::value && !std::is_copy_assignable<OffscreenBuffer>::value,
              "a buffer deletes its GL objects once");

class Stages : public CoreGLTest {};

TEST_F(Stages, ZeroSizedBufferThrowsAndTouchesNoGL)
{
    GLuint before = 0;
    // One name is taken before the failed construction and one after it. If they follow each
    // other, such as 1 and 2, the constructor took none; this counts on names being handed out in
    // sequence.
    glGenTextures(1, &before);
    try {
        OffscreenBuffer buffer(0, 600, Color(1.0f, 0.0f, 0.0f, 1.0f), false);
        ADD_FAILURE() << "made";
    } catch (std::range_error const& e) {
        EXPECT_STREQ("Please inform width and height to create an offscreen buffer.", e.what());
    }
    // No texture name was taken in between.
    GLuint after = 0;
    glGenTextures(1, &after);
    EXPECT_EQ(before + 1, after);
    glDeleteTextures(1, &before);
    glDeleteTextures(1, &after);
}

TEST_F(Stages, NewBufferHoldsItsClearColourAndDestructionBindsZero)
{
    for (bool depth : {false, true}) {
        {
            // Width and height differ, so swapping them would show in the two dimension checks.
            OffscreenBuffer buffer(16, 8, Color(1.0f, 0.0f, 1.0f, 1.0f), depth);
            EXPECT_EQ(16u, buffer.getDimension().width);
            EXPECT_EQ(8u, buffer.getDimension().height);
            EXPECT_NE(0, integer(GL_FRAMEBUFFER_BINDING));
            EXPECT_EQ(0, integer(GL_TEXTURE_BINDING_2D));
            std::vector<unsigned char> pixels(16 * 8 * 4);
            // Reads from the framebuffer that the constructor left bound. The 16 by 8 pixels take
            // four bytes each, 512 in all; alpha is not compared.
            glReadPixels(0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            for (size_t i = 0; i < pixels.size(); i += 4) {
                ASSERT_EQ(255, pixels[i]) << i;
                ASSERT_EQ(0, pixels[i + 1]) << i;
                ASSERT_EQ(255, pixels[i + 2]) << i;
            }
            EXPECT_TRUE(glIsTexture(buffer.getTextureID()));
        }
        // The inner block has destroyed the buffer by now, so this sees the binding its destructor
        // left behind.
        EXPECT_EQ(0, integer(GL_FRAMEBUFFER_BINDING));
    }
}

TEST_F(Stages, StageBufferLifeCycle)
{
    RenderingStage stage;
    ASSERT_TRUE(stage.getRootContainer());
    EXPECT_EQ("PluginGroup", stage.getRootContainer()->getName());
    EXPECT_FALSE(stage.isOffscreenDefined());
    try {
        stage.activate();
        ADD_FAILURE() << "activated";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ("OffscreenBuffer not defined", e.what());
    }
    EXPECT_THROW(stage.getTextureID(), std::logic_error);
    // Neither of the two refused calls may have bound a framebuffer.
    EXPECT_EQ(0, integer(GL_FRAMEBUFFER_BINDING));

    stage.initOffscreenBuffer(80, 60, Color(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(stage.isOffscreenDefined());
    // Unbinding first makes sure that the nonzero binding checked below comes from activate and
    // not from the init call.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    stage.activate();
    EXPECT_NE(0, integer(GL_FRAMEBUFFER_BINDING));
    EXPECT_EQ(stage.getOffscreenBuffer()->getTextureID(), stage.getTextureID());

    ::testing::internal::CaptureStdout();
    // The stage prints the failure to stdout and still lets the exception out. The 80 by 60 buffer
    // from before is gone afterwards too, so a failed init leaves the stage with no buffer at all.
    EXPECT_THROW(stage.initOffscreenBuffer(0, 60, Color(0.0f, 0.0f, 0.0f, 1.0f)), std::range_error);
    EXPECT_EQ("ERROR:  OffscreenBuffer threw an exception Please inform width and height to create an offscreen buffer.\n",
              ::testing::internal::GetCapturedStdout());
    EXPECT_FALSE(stage.isOffscreenDefined());

    stage.initOffscreenBuffer(8, 8, Color(0.0f, 0.0f, 0.0f, 1.0f));
    stage.releaseOffscreenBuffer();
    EXPECT_FALSE(stage.isOffscreenDefined());
}

TEST_F(Stages, GroupDrawsChildrenWithFlippedScissorAndViewport)
{
    auto host = boost::make_shared<RecordingHost>();
    host->window = Rect25D(0, 0, 256, 800, 0);
    host->safeGL = true;
    RenderingStage stage;
    auto root = boost::dynamic_pointer_cast<PluginGroup>(stage.getRootContainer());
    root->setPluginHost(host);
    root->hostSizeChanged(host->window);
    auto child = boost::make_shared<Plug>("child");
    child->setRect(Rect25D(10, 20, 100, 50, 0));
    root->addPlugin(child);
    root->processMessages();
    ASSERT_TRUE(child->isGCInitialized());
    root->drawFrame(GLESPlugin::TimePoint());
    EXPECT_EQ(1, child->draws);
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(10, box[0]);
    // GL counts y from the bottom edge while the child's rectangle counts from the top: 800 - 20 -
    // 50 = 730.
    EXPECT_EQ(730, box[1]);
    EXPECT_EQ(100, box[2]);
    EXPECT_EQ(50, box[3]);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(730, viewport[1]);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));

    // A child clipped away is neither drawn nor asked for a redraw.
    child->setRect(Rect25D(300, 20, 100, 50, 0));
    // The window is 256 wide and the child now starts at x = 300, so clipping leaves nothing of it
    // and the draw count stays at 1.
    root->drawFrame(GLESPlugin::TimePoint());
    EXPECT_EQ(1, child->draws);
    root->removePlugin(child);
    root->processMessages();
    EXPECT_EQ(1, child->finals);
}

} // namespace
