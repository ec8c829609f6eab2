// A view's loader as the composition root makes and drives it: started, stopped, asked for
// layouts and zoom states and emptied of results, with and without its thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "interface/Composition.h"
#include "render/container/PageRenderProxy.h"
#include "render/container/RenderDocPage.h"
#include "render/resource/AsyncLoader.h"
#include "render/resource/ImageResourceProxy.h"
#include "render/resource/VariableQualityImage.h"
#include "render/structure/PageStateSet.h"
#include "services/Canvas.h"

namespace {

// One row of the parameter table. The flag decides whether the fixture starts the loader before
// the test body runs, so a body must hold both for a loader whose thread is running and for one
// that was never started.
struct LoaderCase {
    bool started;
};

class RootLoaderTest : public ::testing::TestWithParam<LoaderCase> {
protected:
    // The loader is made with an empty book pointer, so the tests can only ask for work that a
    // loader without a book can answer.
    RootLoaderTest() : loader(root.createPreloader(quorsdk::SharedPtr<quorsdk::IDigitalBook>(), nullptr))
    {
        if (GetParam().started) root.startPreloader(loader);
    }
    ~RootLoaderTest() override
    {
        // Stopping comes before destroying. It also runs for rows that never started the loader
        // and for bodies that already stopped it, so a stop has to accept a loader that is not
        // running.
        root.stopPreloader(loader);
        root.destroyPreloader(loader);
    }

    // Declared before the loader because members are initialised in declaration order and the
    // loader's initialiser calls through this reference.
    quor::ResourceServices &root = quor::rootResourceServices();
    quor::Preloader::AsyncLoader *loader;
};

}  // namespace

TEST_P(RootLoaderTest, RunsAsStartedAndNeverOnTheCallersThread)
{
    ASSERT_NE(nullptr, loader);
    EXPECT_EQ(GetParam().started, root.isPreloaderRunning(loader));
    EXPECT_FALSE(root.isLoaderThread(loader));
    // In the started row this is a second start of a running loader, which has to leave it
    // running.
    root.startPreloader(loader);
    EXPECT_TRUE(root.isPreloaderRunning(loader));
    // The view releasing its GL resources waits for the thread, which has no context.
    root.setPreloaderGLContext(loader, true, nullptr);
    root.stopPreloader(loader);
    EXPECT_FALSE(root.isPreloaderRunning(loader));
    // A null loader is a permitted question here and is answered with false.
    EXPECT_FALSE(root.isLoaderThread(nullptr));
}

TEST_P(RootLoaderTest, AZoomStateReachesItsOwnerAndRevisionOnly)
{
    auto set = std::make_shared<quor::PageStateSet>();
    quor::PageLayoutRequest request;
    request.kind = 3;
    request.set = set;
    request.key[0] = 5;
    request.key[1] = 2;
    request.revision = 4;
    // Two equal requests leave states of revision 4 behind, so the next take has something it must
    // refuse.
    for (int i = 0; i < 2; ++i) root.layoutAndRenderState(loader, request);
    std::vector<quor::LoaderZoomState> states;
    // Revision 3 matches neither state. The take returns nothing, and it also drops what it passed
    // over, which the take of revision 4 below confirms.
    root.takeZoomStates(loader, nullptr, 3, states);
    EXPECT_TRUE(states.empty());
    // The take of revision 3 discarded the others.
    root.takeZoomStates(loader, nullptr, 4, states);
    EXPECT_TRUE(states.empty());
    // One fresh request after the discard gives exactly one state. The test waits for nothing in
    // between, so the state has to be available to the take in both rows.
    root.layoutAndRenderState(loader, request);
    root.takeZoomStates(loader, nullptr, 4, states);
    ASSERT_EQ(1u, states.size());
    EXPECT_EQ(set, states[0].set);
    EXPECT_EQ(5, states[0].key[0]);
    EXPECT_EQ(2, states[0].key[1]);
    // A state can arrive without a page, so whoever takes it has to check the pointer before using
    // it.
    EXPECT_EQ(nullptr, states[0].page);
}

TEST_P(RootLoaderTest, PagesLaidOutAfterASetComeBackWithTheSet)
{
    auto set = std::make_shared<quor::PageStateSet>();
    root.layoutPages(loader, set, 0);
    // Cancelling right after the request must not lose the set: exactly one result is still handed
    // back, carrying the set and no section.
    root.cancelQueuedWork(loader);
    std::vector<quor::LoaderResult> results;
    root.takeResults(loader, results);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(set, results[0].set);
    EXPECT_EQ(nullptr, results[0].section);
    // Emptied first, so the check below shows that the first take drained the loader, whether a
    // take appends to the vector or replaces it.
    results.clear();
    root.takeResults(loader, results);
    EXPECT_TRUE(results.empty());
}

// Both rows apply to every TEST_P of the suite, including those defined further down, because
// gtest expands the suite at start-up and not at this line.
INSTANTIATE_TEST_SUITE_P(Loader, RootLoaderTest, ::testing::Values(LoaderCase{false}, LoaderCase{true}));

namespace {

// A variable-quality image that records the loads asked of it.
class RecordingImage : public quor::VariableQualityImage {
public:
    // Kept apart from the overload with a loader, so a test can tell which of the two was called.
    void setQuality(int32_t quality) override { plain = quality; }
    void setQuality(quor::Preloader::AsyncLoader *on, int32_t quality, bool textures) override
    {
        loader = on;
        asked = quality;
        useTextures = textures;
    }
    quor::Preloader::AsyncLoader *loader = nullptr;
    // Minus one marks a call that did not happen, as the tests ask for quality 5.
    int32_t asked = -1;
    int32_t plain = -1;
    bool useTextures = false;
};

}  // namespace

TEST_P(RootLoaderTest, ARenderRequestLoadsThePageImageOnTheLoaderAsTexturesForOpenGL)
{
    for (bool openGL : {false, true}) {
        RecordingImage image;
        root.requestRender(image, loader, 5, openGL);
        EXPECT_EQ(loader, image.loader);
        EXPECT_EQ(5, image.asked);
        EXPECT_EQ(openGL, image.useTextures);
        // The overload without a loader must stay untouched, otherwise the image would have been
        // asked for twice or on the wrong path.
        EXPECT_EQ(-1, image.plain);
    }
}

TEST_P(RootLoaderTest, APageRenderOfAReleasedPageFreesTheProxy)
{
    auto page = std::make_shared<quor::RenderDocPage>();
    std::shared_ptr<quor::PageRenderProxy> proxy = quor::PageRenderProxy::create(nullptr, page);
    // The installed services queue nothing: the render stays pending until the root's runs.
    EXPECT_TRUE(proxy->requestRender(loader, 5));
    EXPECT_TRUE(proxy->isRenderPending(loader));
    // Drops the test's own reference while the render is still pending, so the root is handed a
    // proxy whose page has been released.
    page.reset();
    root.renderPage(loader, nullptr, 5, proxy);
    // With the thread running the render may be carried out there. Stopping it first settles the
    // pending flag before it is read; without a thread the flag must already be clear when
    // renderPage returns.
    if (GetParam().started) root.stopPreloader(loader);
    EXPECT_FALSE(proxy->isRenderPending(loader));
}

TEST_P(RootLoaderTest, AnImageProxyDecodesTheIdAtTheQualityAndRequest)
{
    quor::ImageRequest request;
    request.scale = 0.5f;
    request.width = 100;
    std::shared_ptr<quor::AbstractImageProxy> made = root.createImageProxy(nullptr, 42, 0, request);
    auto proxy = std::dynamic_pointer_cast<quor::ImageResourceProxy>(made);
    // The root promises only the abstract proxy, so the concrete type is checked before its
    // getters are used.
    ASSERT_NE(nullptr, proxy);
    EXPECT_EQ(42u, proxy->getResourceId());
    EXPECT_EQ(0, proxy->getQuality());
    EXPECT_TRUE(proxy->getRequest() == request);
    // Loaded does not imply a picture: with a null book the proxy ends in this status while its
    // image is null, so callers have to test both.
    EXPECT_EQ(quor::ImageResourceProxy::kLoaded, proxy->getStatus());
    EXPECT_EQ(nullptr, proxy->getImage());
}
