// The marginal loader's own context when EGL refuses it: made current or re-created, a
// failure drops it silently, decorator payloads are dropped while there is none, and the next
// shared context makes it anew.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <boost/make_shared.hpp>

#include <GLWorks/GLContext.h>

#include "EGLInterpose.h"
#include "GLTestDisplay.h"
#include "MarginalFakes.h"
#include "MarginalLayoutManager.h"

using Vesk::Plugin::MarginalLayoutManager;
using Vesk::Plugin::MarginalQuorDecorator;
using namespace quor_adapter_test;

namespace {

class MarginalLoaderContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        egltest::reset();
        context = boost::make_shared<GLWorks::GLOffscreenContext>(200, 100, nullptr);
        ASSERT_TRUE(context->initialize());
        manager.reset(new MarginalLayoutManager(Vesk::Core::ViewSettings()));
        manager->setArea(Vesk::Types::Rect25D(0, 0, 200, 100, 0));
        manager->setMarginalSizes(10, 20);
        manager->setContentRenderer(renderer);
    }
    void TearDown() override
    {
        egltest::reset();
        if (manager) manager->finalizeGraphics();
        manager.reset();
        if (context) context->finalize();
    }
    // Hands the loader the render context and waits until it has dealt with it.
    void share()
    {
        manager->setSharedContext(context);
        ASSERT_TRUE(eventually([&] { return manager->pendingPayloads() == 0; }));
    }
    // Reloads one new marginal; its texture state once the loader has seen the payload.
    int reload()
    {
        manager->setMarginals(listOf({makeMarginal(0, 0)}));
        eventually([&] { return manager->pendingPayloads() == 0; });
        return (*manager->getCells())[0]->getTextureState();
    }

    boost::shared_ptr<GLWorks::GLOffscreenContext> context;
    std::shared_ptr<FakeContentRenderer> renderer = std::make_shared<FakeContentRenderer>();
    std::unique_ptr<MarginalLayoutManager> manager;
};

TEST_F(MarginalLoaderContextTest, AContextThatCannotBeMadeCurrentIsDroppedAndMadeAnewByTheNext)
{
    egltest::failAfter(egltest::kBindContext, 0);
    share();
    EXPECT_GE(egltest::calls(egltest::kBindContext), 1);
    EXPECT_EQ(reload(), MarginalQuorDecorator::eTextureWanted);
    EXPECT_EQ(renderer->renders, 0);

    share();
    EXPECT_EQ(reload(), MarginalQuorDecorator::eTextureReady);
    EXPECT_EQ(renderer->renders, 1);
}

TEST_F(MarginalLoaderContextTest, ARefreshThatFailsDropsTheContextUntilTheNextOne)
{
    share();
    EXPECT_EQ(reload(), MarginalQuorDecorator::eTextureReady);
    // The second context payload re-creates the loader's context: EGL refuses it.
    egltest::failAfter(egltest::kCreateContext, 0);
    share();
    EXPECT_GE(egltest::calls(egltest::kCreateContext), 1);
    EXPECT_EQ(reload(), MarginalQuorDecorator::eTextureWanted);

    share();
    EXPECT_EQ(reload(), MarginalQuorDecorator::eTextureReady);
    EXPECT_EQ(renderer->renders, 2);
}

TEST_F(MarginalLoaderContextTest, TheLoaderReleasesItsContextOnItsOwnThreadBeforeItEnds)
{
    share();
    EXPECT_EQ(reload(), MarginalQuorDecorator::eTextureReady);
    manager->finalizeGraphics();
    const int released = egltest::calls(egltest::kReleaseContext);
    manager.reset();
    // Only the thread a context is current on can release it: here the loader, as it ends.
    EXPECT_EQ(egltest::calls(egltest::kReleaseContext), released + 1);
}

}  // namespace
