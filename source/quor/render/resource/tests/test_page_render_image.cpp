// A page's render image: rendered on the view's loader when asked for, seen once by a poll
// when it arrives, rendered anew after the page changed, and drawn by the page operations of
// the composition root; the root's image factories.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ProxyTestSupport.h"
#include "render/container/PageRenderProxy.h"
#include "render/container/RenderDocPage.h"
#include "render/resource/PageRenderImage.h"
#include "render/resource/TiledImage.h"
#include "render/resource/VariableQualityLoader.h"
#include "render/structure/PageStateSet.h"
#include "services/DecorationTypes.h"
#include "services/testing/TreeBuilder.h"
#include "services/Canvas.h"

using quor::PageRenderImage;
using quor::PageRenderProxy;
using quor::PageStateSet;
using quor::RenderDocPage;
using quor::Preloader::AsyncLoader;
using quor::testing::pixelImage;

namespace {

// The tests do no real rendering: they ask for a render, check that it is pending on the fixture's
// loader, then store an image in the proxy by hand through arrive and see what poll and prepare
// report. The page made here has no pictures; tests that need a reduced stage build their own page
// with Picture children.
class PageImageTest : public quor::testing::ProxyTest {
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        set = PageStateSet::create(page, PageStateSet::StateKey());
        loader.reset(new AsyncLoader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs));
    }
    void TearDown() override
    {
        // The loader goes first, while the set, the page and the base fixture it may work with
        // still exist. The order mirrors SetUp in reverse.
        loader.reset();
        set.reset();
        page.reset();
        ProxyTest::TearDown();
    }
    // Pending is asked per loader, so a render asked for on another loader, as with
    // HeldProxyLoader below, has to be checked there.
    bool renderPending(PageRenderImage &image) { return image.getProxy()->isRenderPending(loader.get()); }
    // The loader's render of the page lands in the image's proxy.
    void arrive(PageRenderImage &image)
    {
        const int32_t key[2] = {0, 0};
        // A fatal assertion in a helper only leaves the helper; the calling test goes on, so a
        // refused image shows up again in the checks that follow.
        ASSERT_TRUE(image.getProxy()->storeRenderedImage(key, pixelImage(6, 4)));
    }

    // A missing proxy counts as not pending, so an expected false alone does not prove that the
    // proxy exists.
    bool renderPending(const std::shared_ptr<PageRenderProxy> &proxy)
    {
        return proxy && proxy->isRenderPending(loader.get());
    }
    // The load count says which load the image belongs to. Passing an older count plays a render
    // that was begun before a change and arrives after it.
    void arrive(const std::shared_ptr<PageRenderProxy> &proxy, uint32_t loadCount)
    {
        const int32_t key[2] = {0, 0};
        ASSERT_TRUE(proxy->storeRenderedImage(key, pixelImage(6, 4), loadCount));
    }
    // The count is read at delivery, so the image answers the latest load.
    void arrive(const std::shared_ptr<PageRenderProxy> &proxy) { arrive(proxy, proxy->getLoadCount()); }

    // Declared ahead of the loader that is built with it, so it is destroyed after the loader.
    quor::testing::ProxyRuns runs;
    std::unique_ptr<AsyncLoader> loader;
    std::shared_ptr<RenderDocPage> page = std::make_shared<RenderDocPage>();
    std::shared_ptr<quor::PageObjectBase> set;
};

// A picture of the page: made by the page's preparation, with or without a reduced stage.
class Picture : public quor::Container {
public:
    Picture(const quor::RenderPropertyListPtr &properties, bool reduced) : Container(properties), reduced(reduced) {}
    // Until this has run, matchesA answers false even for a picture with a reduced stage.
    void prepareImages(int32_t) override { made = true; }
    // Asked without an argument: whether the picture has a reduced stage, once it is made.
    bool matchesA(const void *argument) const override { return argument == nullptr && made && reduced; }
    const bool reduced;
    bool made = false;
};

}  // namespace

TEST_F(PageImageTest, APagesStagesFollowItsPicturesOnceTheyAreMade)
{
    // One picture with a reduced stage is enough for the page to have one: {false, true} expects
    // fullOnly false, while no pictures or only {false} expect true.
    struct Case {
        std::vector<bool> pictures;  // each with a reduced stage or not
        bool fullOnly;
    } cases[] = {{{}, true}, {{false}, true}, {{false, true}, false}, {{true}, false}};
    for (const Case &c : cases) {
        auto shown = std::make_shared<RenderDocPage>(quor::testing::TreeBuilder::list());
        for (bool reduced : c.pictures) quor::testing::TreeBuilder::add<Picture>(shown.get(), {}, reduced);
        // The test never calls prepareImages itself. For {true} to give fullOnly false, the
        // pictures must have been made by the time isFullQualityOnly answers, otherwise matchesA
        // would still say no.
        PageRenderImage image(nullptr, shown);
        EXPECT_EQ(c.fullOnly, image.isFullQualityOnly()) << c.pictures.size();
        // A picture tells the page from the loader it shows.
        EXPECT_EQ(!c.fullOnly, shown->anyMatchesA(nullptr));
    }
}

TEST_F(PageImageTest, AQuickReducedRenderComesFirstAndGoesOnceTheFullOneIsSeen)
{
    auto shown = std::make_shared<RenderDocPage>(quor::testing::TreeBuilder::list());
    // With this picture the page has two stages: quality 0 is the reduced one and quality 1 the
    // full one.
    quor::testing::TreeBuilder::add<Picture>(shown.get(), {}, true);
    auto holder = PageStateSet::create(shown, PageStateSet::StateKey());
    PageRenderImage image(nullptr, shown);
    image.setQuality(loader.get(), 0, false);
    EXPECT_EQ(0, image.getQuality());
    EXPECT_TRUE(image.isReducedPending());
    EXPECT_FALSE(image.isFullPending());
    std::shared_ptr<PageRenderProxy> reduced = image.peekReducedProxy();
    ASSERT_TRUE(reduced);
    EXPECT_EQ(0, reduced->getQuality());
    // The full proxy is there from the start, but at quality 0 only the reduced one is put on the
    // loader.
    EXPECT_EQ(1, image.getProxy()->getQuality());
    EXPECT_TRUE(renderPending(reduced));
    EXPECT_FALSE(renderPending(image.getProxy()));
    EXPECT_FALSE(image.poll(loader.get(), false));
    EXPECT_FALSE(image.prepare(loader.get(), false, false, false));
    arrive(reduced);
    // prepare sees the arrived image before any poll has reported it; poll is what ends the
    // pending stage.
    EXPECT_TRUE(image.prepare(loader.get(), false, false, false));
    EXPECT_FALSE(image.prepare(loader.get(), true, false, false));  // not the full one yet
    EXPECT_TRUE(image.poll(loader.get(), false));
    EXPECT_FALSE(image.hasPendingStage());
    // The image handed out is the very one the reduced proxy holds, since only that stage has
    // arrived.
    EXPECT_EQ(reduced->getImage(5, 0), image.getImage(loader.get(), false));

    // The full render is asked for and the quick one dropped meanwhile.
    image.setQuality(loader.get(), 1, false);
    EXPECT_TRUE(image.isFullPending());
    EXPECT_TRUE(renderPending(image.getProxy()));
    // The test's own pointer keeps the dropped proxy alive, so it can be asked whether it still
    // holds an image.
    EXPECT_FALSE(reduced->getMemoryUsage(nullptr, nullptr));
    EXPECT_FALSE(image.poll(loader.get(), false));
    arrive(image.getProxy());
    EXPECT_TRUE(image.poll(loader.get(), false));
    // An arrival is reported once; the second poll has nothing new to tell.
    EXPECT_FALSE(image.poll(loader.get(), false));
    // Seeing the full render also lets go of the reduced proxy, so callers must expect null here
    // from now on.
    EXPECT_EQ(nullptr, image.peekReducedProxy());
    EXPECT_EQ(image.getProxy()->getImage(5, 0), image.getImage(loader.get(), false));
    EXPECT_EQ(image.getProxy()->getImage(5, 0), image.getFullImage(loader.get()));
}

TEST_F(PageImageTest, AReducedQualityAfterTheFullRenderKeepsTheFullStage)
{
    auto shown = std::make_shared<RenderDocPage>(quor::testing::TreeBuilder::list());
    quor::testing::TreeBuilder::add<Picture>(shown.get(), {}, true);
    auto holder = PageStateSet::create(shown, PageStateSet::StateKey());
    PageRenderImage image(nullptr, shown);
    image.setQuality(loader.get(), 1, false);
    arrive(image.getProxy());
    ASSERT_TRUE(image.poll(loader.get(), false));
    // Going back from 1 to 0 does not start a reduced render. The full stage is pending again and,
    // as its image is still held, the next poll ends it without a new arrival.
    image.setQuality(loader.get(), 0, false);
    EXPECT_TRUE(image.isFullPending());
    EXPECT_FALSE(image.isReducedPending());
    EXPECT_TRUE(image.poll(loader.get(), false));
}

TEST_F(PageImageTest, ChangedDecorationTypesRenderAShownStageAgainWhileItIsStillDrawn)
{
    PageRenderImage image(nullptr, page);
    quor::DecorationTypeRegistry types;
    // Proxies made for the types hold nothing: nothing is pending.
    types.add(quor::kDecorationCustom1, quorsdk::SharedPtr<quorsdk::__PropertyList>());
    // The result is true when the types were already set and false when they are a change, so this
    // first call gives false.
    EXPECT_FALSE(image.setDecorationTypes(types));
    EXPECT_FALSE(image.hasPendingStage());
    // Both proxies start at load count 1, the number used further down for the render that comes
    // too late.
    EXPECT_EQ(1u, image.getProxy()->getLoadCount());
    EXPECT_EQ(1u, image.peekReducedProxy()->getLoadCount());

    image.setQuality(loader.get(), 1, false);
    arrive(image.getProxy());
    ASSERT_TRUE(image.poll(loader.get(), false));
    // The same types again change nothing.
    EXPECT_TRUE(image.setDecorationTypes(quor::DecorationTypeRegistry(types)));
    EXPECT_FALSE(image.hasPendingStage());
    EXPECT_FALSE(image.poll(loader.get(), false));
    EXPECT_FALSE(renderPending(image));

    types.add(quor::kDecorationCustom3, quorsdk::SharedPtr<quorsdk::__PropertyList>());
    EXPECT_FALSE(image.setDecorationTypes(types));
    EXPECT_TRUE(image.hasPendingStage());
    EXPECT_TRUE(image.prepare(loader.get(), true, false, false));  // the old one is drawn meanwhile
    EXPECT_TRUE(image.getImage(loader.get(), false));
    // This poll returns false but leaves a new render pending on the loader, as the next line
    // checks.
    EXPECT_FALSE(image.poll(loader.get(), false));
    EXPECT_TRUE(renderPending(image));
    // A render begun before the change does not end the stage.
    arrive(image.getProxy(), 1);
    // The late image was stored, yet its count of 1 is behind the proxy's current one, so the
    // stage stays pending until an image with the current count arrives.
    EXPECT_FALSE(image.poll(loader.get(), false));
    arrive(image.getProxy());
    EXPECT_TRUE(image.poll(loader.get(), false));
    EXPECT_FALSE(image.hasPendingStage());
}

// A reduced proxy made again once the full one was seen does not answer for the full one:
// types that differ from the full proxy's are a change.
TEST_F(PageImageTest, TypesNewToTheFullProxyAreAChangeThoughTheReducedOneIsNew)
{
    auto shown = std::make_shared<RenderDocPage>(quor::testing::TreeBuilder::list());
    quor::testing::TreeBuilder::add<Picture>(shown.get(), {}, true);
    auto holder = PageStateSet::create(shown, PageStateSet::StateKey());
    PageRenderImage image(nullptr, shown);
    ASSERT_FALSE(image.isFullQualityOnly());
    quor::DecorationTypeRegistry plain, marked;
    marked.add(quor::kDecorationCustom1, quorsdk::SharedPtr<quorsdk::__PropertyList>());
    // Both proxies are now made for the marked types; the full one keeps them through the steps
    // below.
    EXPECT_FALSE(image.setDecorationTypes(marked));
    image.setQuality(loader.get(), 1, false);
    arrive(image.getProxy());
    ASSERT_TRUE(image.poll(loader.get(), false));
    ASSERT_EQ(nullptr, image.peekReducedProxy());
    // Releasing and asking for quality 0 brings back a reduced proxy, which the full render had
    // removed.
    image.releaseAll();
    image.setQuality(loader.get(), 0, false);
    ASSERT_NE(nullptr, image.peekReducedProxy());
    // The full proxy still has the marked types, so plain is a change. The second call finds both
    // proxies up to date and gives true.
    EXPECT_FALSE(image.setDecorationTypes(plain));
    EXPECT_TRUE(image.setDecorationTypes(plain));
}

TEST_F(PageImageTest, BothStagesRenderAtTheWaitedPriority)
{
    auto shown = std::make_shared<RenderDocPage>(quor::testing::TreeBuilder::list());
    quor::testing::TreeBuilder::add<Picture>(shown.get(), {}, true);
    auto holder = PageStateSet::create(shown, PageStateSet::StateKey());
    for (int32_t quality : {0, 1}) {
        // Each quality gets its own runs, loader and image, so the queue holds only what this one
        // request put there.
        quor::testing::ProxyRuns held;
        quor::testing::HeldProxyLoader running(held);
        PageRenderImage image(nullptr, shown);
        image.setQuality(&running.loader, quality, false);
        std::vector<quor::testing::RecordQueue::Queued> queued = running.queued();
        // One item for either quality: asking for the full stage does not queue the reduced one as
        // well.
        ASSERT_EQ(1u, queued.size()) << quality;
        EXPECT_EQ(quor::Preloader::WorkItem::RenderPage, queued[0].kind);
        EXPECT_EQ(quor::Preloader::kWaitedPriority, queued[0].priority) << quality;
    }
}

TEST_F(PageImageTest, ARenderAskedOnTheLoaderIsSeenOnceWhenItArrives)
{
    PageRenderImage image(nullptr, page);
    // Before any request the quality is 2, which is neither of the two stages.
    EXPECT_EQ(image.getQuality(), 2);
    EXPECT_TRUE(image.isFullQualityOnly());
    // A page is rendered at its own scale.
    image.setScale(2.0f);
    EXPECT_EQ(image.getScale(), 1.0f);
    // Without a loader nothing can start, and the request is not used up: the same quality with a
    // loader still begins the render.
    image.setQuality(nullptr, 1, false);
    EXPECT_FALSE(renderPending(image));
    image.setQuality(loader.get(), 1, false);
    EXPECT_TRUE(renderPending(image));
    EXPECT_TRUE(image.hasPendingStage());
    EXPECT_FALSE(image.poll(loader.get(), false));
    EXPECT_FALSE(image.prepare(loader.get(), false, false, false));
    arrive(image);
    EXPECT_TRUE(image.poll(loader.get(), false));
    EXPECT_FALSE(image.hasPendingStage());
    EXPECT_FALSE(image.poll(loader.get(), false));
    // prepare goes on answering true after the poll, as it tells whether there is an image to draw
    // and not whether one is new.
    EXPECT_TRUE(image.prepare(loader.get(), false, false, false));
    EXPECT_TRUE(image.getImage(loader.get(), false));
    // Asked again at the same quality: nothing new.
    image.setQuality(loader.get(), 1, false);
    EXPECT_FALSE(renderPending(image));
}

TEST_F(PageImageTest, AStalePageDropsItsImageAndTheNextPollRendersItAgain)
{
    PageRenderImage image(nullptr, page);
    image.setQuality(loader.get(), 1, false);
    arrive(image);
    ASSERT_TRUE(image.poll(loader.get(), false));
    ASSERT_FALSE(renderPending(image));
    image.markStale();
    // Unlike changed decoration types, which leave the old image to be drawn, a stale page has
    // nothing to draw until the new render arrives.
    EXPECT_FALSE(image.getProxy()->getMemoryUsage(nullptr, nullptr));
    EXPECT_FALSE(image.prepare(loader.get(), false, false, false));
    // The poll that finds the image gone puts the render on the loader and itself returns false.
    EXPECT_FALSE(image.poll(loader.get(), false));
    EXPECT_TRUE(renderPending(image));
    arrive(image);
    EXPECT_TRUE(image.poll(loader.get(), false));
}

TEST_F(PageImageTest, ThePageOperationsDrawTheRenderImage)
{
    quor::ContainerServices &containers = *quor::services().containers;
    // The page operations below get only the page, so the image stored through this pointer is
    // seen by them because the page hands out the same render image.
    std::shared_ptr<quor::VariableQualityImage> made = page->getRenderImage();
    auto *image = dynamic_cast<PageRenderImage *>(made.get());
    ASSERT_TRUE(image);
    std::shared_ptr<quor::__AbstractCanvas> canvas = quor::createRGBAImageCanvas(8, 8);
    ASSERT_TRUE(canvas);
    // Starts as true so that the false checked below must have been written by drawImage.
    bool moreSteps = true;
    EXPECT_FALSE(containers.drawImage(*page, nullptr, *canvas, 0, false, &moreSteps));
    EXPECT_FALSE(moreSteps);
    arrive(*image);
    EXPECT_TRUE(containers.prepareImage(*page, nullptr, true, false));
    EXPECT_TRUE(containers.drawImage(*page, nullptr, *canvas, 0, false, &moreSteps));
    EXPECT_FALSE(moreSteps);
    // Without a view there is no loader: nothing steps.
    EXPECT_FALSE(containers.stepImageQuality(*page, nullptr, false));
}

TEST_F(PageImageTest, TheRootMakesLoadersForResourcesLargeImagesAndPages)
{
    quor::ResourceServices &resources = *quor::services().resources;
    // Resource id 0 gives no image, so callers have to check the result.
    EXPECT_FALSE(resources.createImage(0, 1.0));
    std::shared_ptr<quor::VariableQualityImage> image = resources.createImage(640, 0.5);
    auto *variable = dynamic_cast<quor::VariableQualityLoader *>(image.get());
    ASSERT_TRUE(variable);
    EXPECT_EQ(variable->getScale(), 0.5f);
    EXPECT_FALSE(variable->isTiled());

    quor::TiledImageSizes sizes;
    sizes.width = 1000;
    sizes.height = 600;
    sizes.deviceScale = 2.0;
    sizes.wantedScale = 0.5;
    sizes.pageRect = quor::Rectangle(0, 0, 500, 300);
    std::shared_ptr<quor::VariableQualityImage> large = resources.createTiledImage(641, sizes);
    auto *tiled = dynamic_cast<quor::TiledImage *>(large.get());
    ASSERT_TRUE(tiled);
    EXPECT_EQ(tiled->getScale(), 0.5f);
    EXPECT_TRUE(tiled->isTiled());
    // A width of zero gives no tiled image, though the other sizes are still good.
    sizes.width = 0;
    EXPECT_FALSE(resources.createTiledImage(641, sizes));

    // The temporary pointer lives until the end of the statement, so the cast result must not be
    // kept beyond it.
    EXPECT_TRUE(dynamic_cast<PageRenderImage *>(resources.createPageImage(page).get()));
    EXPECT_FALSE(resources.createPageImage(std::weak_ptr<RenderDocPage>()));
}

TEST_F(PageImageTest, ARenderRequestOfTheSetIsAQualityChangeOnTheLoader)
{
    std::shared_ptr<quor::VariableQualityImage> made = page->getRenderImage();
    auto *image = dynamic_cast<PageRenderImage *>(made.get());
    ASSERT_TRUE(image);
    // The request goes through the general image type and has the same effect as setQuality with
    // this loader and quality 1.
    quor::services().resources->requestRender(*made, loader.get(), 1, false);
    EXPECT_EQ(image->getQuality(), 1);
    EXPECT_TRUE(renderPending(*image));
}
