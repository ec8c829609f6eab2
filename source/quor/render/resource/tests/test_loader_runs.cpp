// The loader's own runs: texture builds and their GL context, page renders, structure
// layouts stopped before they start and the zoom states of a page's entries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GLWorks/GLContextInterface.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "MarkedSet.h"
#include "ProxyTestSupport.h"
#include "interface/Settings.h"
#include "render/container/PageRenderProxy.h"
#include "render/container/RenderDocPage.h"
#include "render/resource/LoaderRuns.h"
#include "render/resource/OpenGLTextureProxy.h"
#include "render/resource/PageRenderImage.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/RenderDocSection.h"
#include "services/DecorationTypes.h"
#include "services/testing/FakeServices.h"
#include "services/testing/TreeBuilder.h"

using quor::ImageResourceProxy;
using quor::OpenGLTextureProxy;
using quor::PageRenderProxy;
using quor::PageStateSet;
using quor::RenderDocPage;
using quor::Preloader::AsyncLoader;
using quor::Preloader::PreloaderRuns;
using quor::Preloader::ResultStatusType;
using quor::testing::CountedTexture;
using quor::testing::TreeBuilder;
using ::testing::_;

namespace {

typedef PageStateSet::StateKey StateKey;
// The loader's calls fill such a future through an out parameter or return it; get() hands over
// the result once and leaves the future empty.
typedef std::future<ResultStatusType> Status;

// A decoded image whose texture build runs the test's step first.
class TexturingImage : public quor::__AbstractImage {
public:
    float getWidth() const override { return 4; }
    float getHeight() const override { return 4; }
    int32_t getPixelWidth() const override { return 4; }
    int32_t getPixelHeight() const override { return 4; }
    int64_t getMemoryUsage() const override { return 0; }
    int64_t getGPUMemoryUsage() const override { return 0; }
    int64_t releaseMemory() override { return 0; }
    std::shared_ptr<quor::Texture> createTexture(bool, int32_t) override
    {
        // The build is counted before the step runs, so a test can tell a build that was begun and
        // then discarded from one that was refused beforehand.
        ++builds;
        if (onBuild) onBuild();
        return std::make_shared<CountedTexture>();
    }
    // Runs on whichever thread builds the texture, in the middle of the build. Left empty, the
    // build goes straight through.
    std::function<void()> onBuild;
    // Atomic because the loader's thread increments it while the test's thread reads it.
    std::atomic<int> builds{0};
};

// A context that can always be made current.
class ReadyContext : public GLWorks::GLContextInterface {
public:
    bool initialize() override { return true; }
    void finalize() override {}
    bool display() const override { return true; }
    unsigned int getError() const override { return 0; }
    int getWidth() const override { return 1; }
    int getHeight() const override { return 1; }
    bool isInitialized() const override { return true; }
    bool refreshContext(HWND) override { return false; }
    std::string getContextInfo() const override { return std::string(); }
    int getVisualId() const override { return 0; }
};

// Passed to the loader as its way of making a context. It ignores the context to share with and
// returns a new one on each call.
AsyncLoader::ContextPtr readyContext(const AsyncLoader::ContextPtr &) { return AsyncLoader::ContextPtr(new ReadyContext); }

class TextureRunTest : public quor::testing::ProxyTest {
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        image = std::make_shared<TexturingImage>();
        source = ImageResourceProxy::create(9, quor::ImageRequest(), 1);
        source->setImage(image, 1.0f);
        // The chain is texture, source proxy, decoded image: building the texture fetches the
        // image from the source and calls its createTexture.
        texture = OpenGLTextureProxy::create(true, source);
    }
    std::shared_ptr<TexturingImage> image;
    std::shared_ptr<ImageResourceProxy> source;
    std::shared_ptr<OpenGLTextureProxy> texture;
};

// Book content without styles or resources.
class BareContent : public quorsdk::IBookContent {
public:
    int getStyle(quorsdk::SharedPtr<quorsdk::__PropertyList> &out, quorsdk::SymbolID) override
    {
        out.reset();
        return 2;
    }
};

// A book whose resources live in one container that is attached on demand; it holds no
// resource data.
class ContainerBook : public quorsdk::IDigitalBook {
public:
    // Nonzero, with the out parameter left untouched: this is how the book has no data to give
    // even when its container is attached.
    int getBookStorage(quorsdk::SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &out) override
    {
        out = content;
        return 0;
    }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return nullptr; }
    // Every resource is placed in the same container, so one flag decides whether its data can be
    // reached.
    int getResourceContainerName(quorsdk::ImmutableString &out, quorsdk::SymbolID) override
    {
        out = quorsdk::ImmutableString(std::string("pictures"));
        return 0;
    }
    // Zero means attached. A name other than the one container gets 15, whatever the flag says.
    int isContainerAttached(const char *name) override { return attached && std::string(name) == "pictures" ? 0 : 15; }

    quorsdk::SharedPtr<quorsdk::IBookContent> content{new BareContent};
    // Flipped by the test in the middle, to go from a container that is not there to one that is
    // there without data.
    bool attached = false;
};

// The layout item needs a structure to point to, but the fake layout service never reads it, so
// its book parts stay empty.
std::shared_ptr<quor::__RenderDocSection> anySection()
{
    return std::make_shared<quor::__RenderDocSection>(nullptr, nullptr, quorsdk::SharedPtr<quorsdk::IDocSection>(), 1);
}

}  // namespace

TEST_F(TextureRunTest, ABuildOnTheLoaderThreadWithoutAContextFails)
{
    // No way of making a context is passed and none is shared later, so the loader's thread has
    // nothing to make current.
    AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), PreloaderRuns::instance());
    loader.start(true);
    Status built;
    loader.loadTexture(3, built, nullptr, false, texture);
    EXPECT_EQ(ResultStatusType::Failed, built.get());
    // The refusal comes before createTexture is called; the image is not touched and stays usable
    // for the build below.
    EXPECT_EQ(0, image->builds.load());
    EXPECT_EQ(nullptr, texture->getTexture());
    loader.stop();
    // Off the loader thread the build goes on.
    AsyncLoader idle(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), PreloaderRuns::instance());
    EXPECT_TRUE(texture->fetchTexture(&idle, true));
    EXPECT_TRUE(texture->isUpToDate());
    // The source lets its image go once the texture is made.
    EXPECT_EQ(nullptr, source->getImage());
}

TEST_F(TextureRunTest, AContextChangeDuringTheBuildDeletesTheTexture)
{
    AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), PreloaderRuns::instance(), readyContext);
    loader.start(true);
    // Two distinct contexts are needed: the texture is begun under the first and must not be kept
    // under the second.
    AsyncLoader::ContextPtr first(new ReadyContext), second(new ReadyContext);
    loader.setSharedContext(true, first);
    // The switch happens inside createTexture, after the build has begun and before its texture
    // can be stored.
    image->onBuild = [&] { loader.setSharedContext(false, second); };
    // The counter is shared by all textures of this type, so the test compares with its value
    // before the build.
    const int deleted = CountedTexture::deleted().load();
    Status built;
    loader.loadTexture(3, built, nullptr, false, texture);
    EXPECT_EQ(ResultStatusType::Failed, built.get());
    // The build did run once. The failure therefore comes from the check after it, and the
    // finished texture has to be deleted instead of stored.
    EXPECT_EQ(1, image->builds.load());
    EXPECT_EQ(deleted + 1, CountedTexture::deleted().load());
    EXPECT_EQ(nullptr, texture->getTexture());
    loader.stop();
}

class RenderRunTest : public ::testing::Test {
protected:
    // A page held in a set under the whole-page key.
    std::shared_ptr<RenderDocPage> shownPage()
    {
        auto page = std::make_shared<RenderDocPage>(TreeBuilder::list());
        set = std::dynamic_pointer_cast<PageStateSet>(PageStateSet::create(page, StateKey()));
        // The page must know its set as well as the set its page; a render of a page that has no
        // set fails.
        page->setStateSet(set);
        return page;
    }
    // The fixture's loader is never started, so the render runs on the calling thread and get()
    // finds its result ready.
    ResultStatusType render(const std::shared_ptr<PageRenderProxy> &proxy)
    {
        Status rendered;
        loader.renderPage(5, rendered, nullptr, proxy);
        return rendered.get();
    }

    // Declared before the loader so that it is destroyed after it; a run that ends late still
    // finds the fake services.
    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    AsyncLoader loader{nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), PreloaderRuns::instance()};
    std::shared_ptr<PageStateSet> set;
};

TEST_F(RenderRunTest, AReleasedPageOrOneOutsideASetFails)
{
    EXPECT_CALL(fakes.pages, draw(_, _, _, _)).Times(0);
    // This page is never put into a set, which is enough for its render to fail before anything is
    // drawn.
    auto page = std::make_shared<RenderDocPage>(TreeBuilder::list());
    auto outside = PageRenderProxy::create(nullptr, page);
    EXPECT_EQ(ResultStatusType::Failed, render(outside));
    auto released = PageRenderProxy::create(nullptr, page);
    page.reset();
    EXPECT_EQ(ResultStatusType::Failed, render(released));
}

TEST_F(RenderRunTest, AProxyHoldingAnImageSucceedsWithoutRendering)
{
    EXPECT_CALL(fakes.pages, draw(_, _, _, _)).Times(0);
    std::shared_ptr<RenderDocPage> page = shownPage();
    auto proxy = PageRenderProxy::create(nullptr, page);
    std::shared_ptr<quor::__AbstractImage> image = quor::testing::pixelImage(2, 2);
    const int32_t key[2] = {0, 0};
    // Storing the image beforehand leaves the render nothing to do. The mock allows no draw call,
    // so success must come from the check for an existing image.
    ASSERT_TRUE(proxy->storeRenderedImage(key, image));
    EXPECT_EQ(ResultStatusType::Succeeded, render(proxy));
    EXPECT_EQ(image, proxy->getImage(5, 0));
    EXPECT_FALSE(proxy->isRenderPending(&loader));
}

TEST_F(RenderRunTest, ARenderThatStoresNothingLetsTheProxyAskAgain)
{
    // The other tests let draw answer 1001 and get an image; with 1002 the run succeeds too but
    // the proxy stays without one.
    ON_CALL(fakes.pages, draw(_, _, _, _)).WillByDefault(::testing::Return(1002));
    std::shared_ptr<RenderDocPage> page = shownPage();
    set->setSettings(std::make_shared<quor::Settings>());
    auto proxy = PageRenderProxy::create(nullptr, page);
    // The fake resource services post nothing: the render stays pending until it runs.
    EXPECT_TRUE(proxy->requestRender(&loader, 5));
    EXPECT_TRUE(proxy->isRenderPending(&loader));
    EXPECT_EQ(ResultStatusType::Succeeded, render(proxy));
    // The pending mark has to go even though no image came. If it stayed, the proxy would think a
    // render was still on its way and would not ask again.
    EXPECT_FALSE(proxy->isRenderPending(&loader));
    EXPECT_EQ(nullptr, proxy->getImage(5, 0));
}

TEST_F(RenderRunTest, ARenderDrawsAtItsProxysQualityAndAnOutdatedImageIsRenderedAgain)
{
    std::shared_ptr<RenderDocPage> page = shownPage();
    page->setSize(8, 6);
    set->setSettings(std::make_shared<quor::Settings>());
    // One registry serves both rounds. The quality is mixed into the type numbers below so that
    // the second round can add to it again and outdate the new proxy's image.
    quor::DecorationTypeRegistry types;
    // A reduced render draws its pictures without waiting for their full decodes (flag 0).
    struct Case {
        int32_t quality;
        int32_t drawFlag;
    } cases[] = {{0, 0}, {1, 1}};
    for (const Case &c : cases) {
        auto proxy = PageRenderProxy::create(nullptr, page, c.quality);
        EXPECT_CALL(fakes.pages, draw(_, _, c.drawFlag, _)).WillOnce(::testing::Return(1001));
        EXPECT_EQ(ResultStatusType::Succeeded, render(proxy));
        // The render leaves its quality in the page's prepared word: 0 after the reduced round, 1
        // after the full one.
        EXPECT_EQ(c.quality, page->preparedWord().load());
        EXPECT_TRUE(proxy->isUpToDate());

        // Other types outdate the image; a change during the next render leaves that one
        // outdated too, and only a render begun after it is current.
        types.add(quor::kDecorationCustom1 | uint32_t(c.quality), {});
        proxy->setDecorationTypes(types);
        EXPECT_FALSE(proxy->isUpToDate());
        // Exactly two draws are expected: one that is overtaken by a change and one that is not. A
        // further draw by the last render of the round would fail the test.
        EXPECT_CALL(fakes.pages, draw(_, _, c.drawFlag, _))
            .WillOnce([&](RenderDocPage &, quor::__AbstractCanvas *, int32_t, quor::DrawContext *) {
                // Changing the types from inside draw places the change after the render has begun
                // and before its image is stored.
                types.add(quor::kDecorationCustom2 | uint32_t(c.quality), {});
                proxy->setDecorationTypes(types);
                return 1001;
            })
            .WillOnce(::testing::Return(1001));
        // The overtaken render still counts as succeeded and its image is kept; just the
        // up-to-date check tells that another render is due.
        EXPECT_EQ(ResultStatusType::Succeeded, render(proxy));
        EXPECT_FALSE(proxy->isUpToDate());
        EXPECT_EQ(ResultStatusType::Succeeded, render(proxy));
        EXPECT_TRUE(proxy->isUpToDate());
        // Up to date: nothing is drawn.
        EXPECT_EQ(ResultStatusType::Succeeded, render(proxy));
        ::testing::Mock::VerifyAndClearExpectations(&fakes.pages);
    }
}

// A picture with a reduced stage.
class ReducedPicture : public quor::Container {
public:
    using Container::Container;
    bool matchesA(const void *argument) const override { return argument == nullptr; }
};

TEST_F(RenderRunTest, APageImageUsedWhileTheLoaderRendersItAndItsTypesChangeSettlesOnTheLastTypes)
{
    std::shared_ptr<RenderDocPage> page = shownPage();
    // The picture gives the page a reduced stage beside the full one. Without it the quality
    // switches in the loop below would have a single stage to work on, which the assertion on
    // isFullQualityOnly guards against.
    TreeBuilder::add<ReducedPicture>(page.get());
    page->setSize(8, 6);
    set->setSettings(std::make_shared<quor::Settings>());
    ON_CALL(fakes.pages, draw(_, _, _, _)).WillByDefault(::testing::Return(1001));
    // The fake hands each render request to the loader it came with, so the renders really run on
    // the loader's thread and race with the two sides below.
    ON_CALL(fakes.resources, renderPage(_, _, _, _))
        .WillByDefault([](AsyncLoader *on, const std::shared_ptr<RenderDocPage> &, int32_t priority,
                          const std::shared_ptr<PageRenderProxy> &proxy) {
            Status posted;
            on->renderPage(priority, posted, nullptr, proxy);
            return posted.share();
        });
    AsyncLoader running(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), PreloaderRuns::instance());
    running.start(true);
    auto image = std::make_shared<quor::PageRenderImage>(nullptr, page);
    ASSERT_FALSE(image->isFullQualityOnly());
    quor::DecorationTypeRegistry plain, marked;
    // The two registries differ by one type, so going from one to the other outdates the rendered
    // image each time.
    marked.add(quor::kDecorationCustom1, {});
    std::atomic<bool> done{false};
    // The layouts' side: types handed over and the page marked to be rendered again.
    std::thread layouts([&] {
        // Even rounds hand over marked, odd ones plain, and rounds 0, 60, 120, 180 and 240 also
        // drop the images. Round 299 ends on plain, so the marked set after the loop is a real
        // change.
        for (int i = 0; i < 300; ++i) {
            image->setDecorationTypes(i % 2 ? plain : marked);
            if (i % 60 == 0) image->releaseAll();
        }
        image->setDecorationTypes(marked);
        done.store(true);
    });
    // The drawing side, frame by frame.
    for (int frame = 0; !done.load() || frame < 100; ++frame) {
        // The quality changes every ten frames: frames 0 to 9 ask for the reduced stage, 10 to 19
        // for the full one. At least 100 frames run, even if the other thread finishes early.
        image->setQuality(&running, frame / 10 % 2, false);
        image->poll(&running, false);
        image->prepare(&running, false, false, true);
        image->getImage(&running, false);
    }
    // The order matters: once the layouts' thread has ended no new types arrive, and once the
    // loader has stopped no render runs beside the checks.
    layouts.join();
    running.stop();
    // With the loader stopped the renders run here: the full stage ends current.
    image->prepare(&running, true, false, true);
    EXPECT_TRUE(image->getProxy()->isUpToDate());
    EXPECT_TRUE(image->prepare(&running, true, false, true));
    // The answer tells whether the types were already in place. False here means that plain
    // differs from the current types, as it should after marked came last; the same call again
    // then finds plain and answers true.
    EXPECT_FALSE(image->setDecorationTypes(plain));
    EXPECT_TRUE(image->setDecorationTypes(plain));
}

namespace {

// Structure layouts over the fakes: the layout made over the set's state is a real one, so
// that its cancel request can be read; its page comes unless the layout was stopped.
class StructureRunTest : public ::testing::Test {
protected:
    StructureRunTest()
    {
        // The fake stands between the loader and the layout: it records which state it was given,
        // keeps the layout for the test to inspect, and lets the test act before the loader gets
        // the layout back.
        ON_CALL(fakes.pages, createStructureLayout(_, _))
            .WillByDefault([this](const std::shared_ptr<quor::__LayoutState> &state,
                                  const std::shared_ptr<quor::__RenderDocSection> &) {
                copied = state;
                layout = std::make_shared<quor::__AdaptiveLayoutState>(nullptr);
                if (making) making();
                return layout;
            });
        ON_CALL(fakes.pages, layoutPageFromStructure(_)).WillByDefault([this](quor::__AdaptiveLayoutState &made) {
            if (during) during(made);
            // A stopped layout yields no page. The request is read after the test's step has run,
            // so a stop asked inside that step takes effect here.
            return made.isCancelRequested() ? nullptr : std::make_shared<RenderDocPage>(TreeBuilder::list());
        });
        set = std::make_shared<::testing::NiceMock<quor::testing::MarkedSet>>();
        // The set's own layout state; the fakes never look into it.
        pageState = std::shared_ptr<quor::__LayoutState>(std::make_shared<int>(0),
                                                         reinterpret_cast<quor::__LayoutState *>(&marker));
        set->setLayoutState(pageState);
    }
    // The position 4 and page number 2 set here make up the StateKey(4, 2) that the tests look
    // for. The default wait mode runs the layout at once on a loader without a thread.
    Status post(AsyncLoader &loader, int32_t waitMode = 1)
    {
        std::unique_ptr<quor::Preloader::LayoutItem> item(new quor::Preloader::LayoutItem);
        item->startPages = set;
        item->structure = anySection();
        item->positionId = 4;
        item->pageNumber = 2;
        return loader.layoutPageFromStructure(waitMode, std::move(item));
    }
    std::vector<quor::Preloader::PageResult> results(AsyncLoader &loader)
    {
        std::vector<quor::Preloader::PageResult> out;
        // The item is posted without a request key, and its results are taken under the key {0,
        // 0}.
        const int32_t key[2] = {0, 0};
        loader.takePageResults(out, key);
        return out;
    }

    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    std::shared_ptr<::testing::NiceMock<quor::testing::MarkedSet>> set;
    // Just its address is used, as a pointer the tests can recognise. The shared pointer made from
    // it owns a separate int, so this member is never deleted through it; it must not be read as a
    // layout state either.
    int marker = 0;
    std::shared_ptr<quor::__LayoutState> pageState, copied;
    // Holds the layout made last; a test that wants to look at an earlier one has to keep its own
    // pointer.
    std::shared_ptr<quor::__AdaptiveLayoutState> layout;
    // Called in the middle of a layout, on the thread that runs it.
    std::function<void(quor::__AdaptiveLayoutState &)> during;
    // Called earlier than the step above, while the layout is being created and the loader does
    // not have it yet.
    std::function<void()> making;
};

}  // namespace

TEST_F(StructureRunTest, AStopAskedBeforeItsStartEndsTheLayoutAtOnce)
{
    for (bool stopFirst : {true, false}) {
        AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), PreloaderRuns::instance());
        // A stopped layout has no page to put into the set, so the run itself must clear the
        // pending mark. In the other round no such call is expected.
        EXPECT_CALL(*set, setLayoutPending(StateKey(4, 2), false)).Times(stopFirst ? 1 : 0);
        // Asked while the run makes its layout, before the layout's action is in.
        making = [&] {
            // The stop comes from inside the run, so there is an item to cancel but no layout to
            // pass the request to yet. The loader has to remember it and apply it once the layout
            // exists.
            if (stopFirst) loader.cancelRunningItem();
        };
        // A stop is not a failure: both rounds report success, and the difference shows in the
        // filed results.
        EXPECT_EQ(ResultStatusType::Succeeded, post(loader).get());
        // The layout went on from a copy of the set's own state.
        EXPECT_EQ(pageState, copied);
        ASSERT_NE(nullptr, layout);
        EXPECT_EQ(stopFirst, layout->isCancelRequested());
        std::vector<quor::Preloader::PageResult> filed = results(loader);
        ASSERT_EQ(stopFirst ? 0u : 1u, filed.size());
        if (!stopFirst) {
            EXPECT_EQ(set, filed[0].startPages);
            EXPECT_NE(nullptr, filed[0].structurePage);
            // The finished page reaches the caller in two ways, as a filed result and as the set's
            // page for the key, and both must be the same page.
            EXPECT_EQ(filed[0].structurePage, set->getPageForKey(StateKey(4, 2)));
        }
        ::testing::Mock::VerifyAndClearExpectations(set.get());
    }
}

TEST_F(StructureRunTest, WithoutAThreadAStopAskedBetweenRunsStopsNeitherTheLastNorTheNext)
{
    AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), PreloaderRuns::instance());
    EXPECT_EQ(ResultStatusType::Succeeded, post(loader).get());
    // Keeping the first layout alive lets the test read it after its run. It also rules out that
    // the second layout is created at the same address and passes for the first.
    std::shared_ptr<quor::__AdaptiveLayoutState> last = layout;
    ASSERT_NE(nullptr, last);
    // No action is left in for the finished layout, and the stop is for no run.
    loader.cancelRunningItem();
    EXPECT_FALSE(last->isCancelRequested());
    // No stop reaches the second run, so no pending mark is cleared for one. The earlier request
    // must not be saved up for the next item.
    EXPECT_CALL(*set, setLayoutPending(StateKey(4, 2), false)).Times(0);
    EXPECT_EQ(ResultStatusType::Succeeded, post(loader).get());
    ASSERT_NE(last, layout);
    EXPECT_FALSE(layout->isCancelRequested());
    EXPECT_EQ(2u, results(loader).size());
}

TEST_F(StructureRunTest, AStopAskedWhileTheLoaderThreadLaysOutReachesTheLayout)
{
    AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), PreloaderRuns::instance());
    loader.start(true);
    std::promise<void> started;
    during = [&](quor::__AdaptiveLayoutState &made) {
        // A promise can be set once, so this step serves a single layout; a second one would throw
        // here.
        started.set_value();
        // Between its steps the layout reads the request; this one waits for it.
        while (!made.isCancelRequested()) std::this_thread::yield();
    };
    // With a thread running, the key is marked as pending when the layout is posted and cleared
    // again when the layout is stopped.
    EXPECT_CALL(*set, setLayoutPending(StateKey(4, 2), true)).Times(1);
    EXPECT_CALL(*set, setLayoutPending(StateKey(4, 2), false)).Times(1);
    // Wait mode 0 returns while the layout is still at work; waiting here would block for good,
    // since the layout ends when the stop below is asked.
    Status done = post(loader, 0);
    // The stop is meant for a running layout, so the test first waits until the loader's thread is
    // inside it.
    started.get_future().wait();
    loader.cancelRunningItem();
    EXPECT_EQ(ResultStatusType::Succeeded, done.get());
    EXPECT_TRUE(results(loader).empty());
    loader.stop();
}

TEST(StateRun, OnlyAnEntryThatExistsIsZoomedInto)
{
    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    auto page = std::make_shared<RenderDocPage>(TreeBuilder::list());
    quor::Container *content = TreeBuilder::add(page.get());
    // The content has id 7 and two children with the ordinals 1 and 2. Of the page numbers tried
    // below, 2 names an entry, while 0, 3 and -1 name none.
    content->setId(7);
    for (int ordinal : {1, 2})
        TreeBuilder::add(content, {{quorsdk::kSym_ordinal, quorsdk::PropertyValue::setInteger(ordinal, 0)}});
    auto owner = std::dynamic_pointer_cast<PageStateSet>(PageStateSet::create(page, StateKey()));
    auto zoomed = std::make_shared<RenderDocPage>(TreeBuilder::list());
    // The fake does what the loader relies on: it reports the key of the zoomed state and puts
    // that state's page into the set under the same key.
    ON_CALL(fakes.pages, performAction(_, _, _, _, _))
        .WillByDefault([&](RenderDocPage &, const quorsdk::PropertyValue &, int32_t ordinal, int32_t *key,
                           PageStateSet &set) {
            key[0] = 7;
            key[1] = ordinal;
            set.addPage(StateKey(7, ordinal), zoomed);
        });
    struct Case {
        int32_t pageNumber;
        bool zooms;
    } cases[] = {{0, false}, {3, false}, {-1, false}, {2, true}};
    AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), PreloaderRuns::instance());
    for (const Case &c : cases) {
        EXPECT_CALL(fakes.pages, performAction(_, _, c.pageNumber, _, _)).Times(c.zooms ? 1 : 0);
        std::unique_ptr<quor::Preloader::PrepareStateItem> item(new quor::Preloader::PrepareStateItem);
        item->owner = owner;
        item->positionId = 7;
        item->pageNumber = c.pageNumber;
        // The request key decides under which key the result is filed; it is taken below with {3,
        // 0}.
        item->requestKey[0] = 3;
        loader.layoutAndRenderState(1, 1, std::move(item)).wait();
        std::vector<quor::Preloader::StateResult> states;
        const int32_t key[2] = {3, 0};
        loader.takeStateResults(states, key);
        // A result is filed even when there is nothing to zoom into. It then carries a null state,
        // so the requester learns that its request is finished.
        ASSERT_EQ(1u, states.size()) << c.pageNumber;
        EXPECT_EQ(owner, states[0].owner);
        EXPECT_EQ(c.pageNumber, states[0].pageNumber);
        EXPECT_EQ(c.zooms ? zoomed : nullptr, states[0].state) << c.pageNumber;
        ::testing::Mock::VerifyAndClearExpectations(&fakes.pages);
    }
}

TEST_F(TextureRunTest, ADecodeWaitsForAMissingContainerAndFailsWithoutData)
{
    // The plain pointer is kept to flip the attached flag later; the shared pointer on the next
    // line owns the book.
    auto book = new ContainerBook;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> held(book);
    AsyncLoader loader(nullptr, held, PreloaderRuns::instance());
    auto proxy = ImageResourceProxy::create(12, quor::ImageRequest(), 1);
    Status decoded;
    loader.loadResource(5, decoded, nullptr, true, proxy);
    EXPECT_EQ(ResultStatusType::Failed, decoded.get());
    // A container that cannot be reached leaves the resource unavailable, not failed in decoding,
    // so a later retry mark can still help.
    EXPECT_EQ(ImageResourceProxy::kUnavailable, proxy->getStatus());
    EXPECT_TRUE(proxy->hasFailed());
    EXPECT_EQ(nullptr, proxy->fetchImage(&loader, true));
    // The change of the book's resources lets the next fetch load again; the attempt clears it.
    proxy->markRetry();
    EXPECT_EQ(nullptr, proxy->fetchImage(&loader, true));
    EXPECT_FALSE(proxy->isChanged());
    EXPECT_EQ(ImageResourceProxy::kUnavailable, proxy->getStatus());
    // Attached, the resource has no data: the decode fails.
    book->attached = true;
    proxy->markRetry();
    EXPECT_EQ(nullptr, proxy->fetchImage(&loader, true));
    // The same fetch now gets past the container and fails on the data. This state is the one that
    // a retry mark no longer lifts.
    EXPECT_EQ(ImageResourceProxy::kDecodeFailed, proxy->getStatus());
    EXPECT_FALSE(proxy->isChanged());
    EXPECT_TRUE(proxy->hasFailed());
    EXPECT_FALSE(proxy->takeBecameAvailable());
    // A proxy that already holds its image at the requested scale decodes nothing.
    auto loaded = ImageResourceProxy::create(13, quor::ImageRequest(), 1);
    // The default request asks for scale 1.0, so the stored image already satisfies it, and the
    // load succeeds although the book could not supply any data.
    loaded->setImage(quor::testing::pixelImage(2, 2), 1.0f);
    Status kept;
    loader.loadResource(5, kept, nullptr, true, loaded);
    EXPECT_EQ(ResultStatusType::Succeeded, kept.get());
    EXPECT_EQ(ImageResourceProxy::kLoaded, loaded->getStatus());
}

TEST_F(RenderRunTest, AWithdrawnRenderLetsTheProxyAskAgain)
{
    quor::testing::ProxyRuns runs;
    quor::testing::HeldProxyLoader held(runs);
    std::shared_ptr<RenderDocPage> page = shownPage();
    auto proxy = PageRenderProxy::create(nullptr, page);
    // The fake resource services post nothing, so this just sets the pending mark. The matching
    // item is posted by hand below.
    EXPECT_TRUE(proxy->requestRender(&held.loader, 3));
    Status rendered;
    held.loader.renderPage(3, rendered, nullptr, proxy);
    // The render is withdrawn while the held loader has not reached it; letting the loader go on
    // afterwards must not bring it back.
    held.loader.cancelPendingWork();
    held.release();
    EXPECT_EQ(ResultStatusType::Cancelled, rendered.get());
    // A cancelled item has to clear the mark too, or the proxy would wait for a render that will
    // never come.
    EXPECT_FALSE(proxy->isRenderPending(&held.loader));
    // So does one still queued when the loader stops.
    quor::testing::ProxyRuns stopped;
    quor::testing::HeldProxyLoader stopping(stopped);
    EXPECT_TRUE(proxy->requestRender(&stopping.loader, 3));
    Status queued;
    stopping.loader.renderPage(3, queued, nullptr, proxy);
    // The stop is asked while the held item still runs, so the render never starts.
    std::thread stopper([&] { stopping.loader.stop(); });
    while (!stopping.loader.isStopping()) std::this_thread::yield();
    // Let go any earlier, the loader could start the queued render before the stop was asked, and
    // the result would not be a cancelled one.
    stopping.release();
    // The stop is asked on a second thread so that this one stays free to let the held item go;
    // the join makes sure it has finished before the result is read.
    stopper.join();
    EXPECT_EQ(ResultStatusType::Cancelled, queued.get());
    EXPECT_FALSE(proxy->isRenderPending(&stopping.loader));
}

TEST(PreparedPage, ItsContentTurnsActiveAndItRendersOrLoadsItsContentAsItCan)
{
    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), PreloaderRuns::instance());
    // drawsDirectly: -1 not yet known (an empty page has no leaf: plain), 1 plain, 0 not.
    struct Case {
        // A page is rendered when it has an image and is either not plain or drawn without
        // textures. So {1, true, true} loads its content, {1, true, false} renders, and {0, false,
        // false} has no image to render into.
        int8_t drawsDirectly;
        bool hasImage;
        bool useTextures;
        bool renders;
    } cases[] = {{1, true, true, false},  {1, true, false, true}, {0, true, true, true},
                 {-1, true, true, false}, {-1, true, false, true}, {0, false, false, false}};
    for (const Case &c : cases) {
        auto page = std::make_shared<RenderDocPage>(TreeBuilder::list());
        page->setDrawsDirectly(c.drawsDirectly);
        auto image = std::make_shared<quor::PageRenderImage>(nullptr, page);
        // Set again in each round, and the newest default applies. The clearing at the end of the
        // round removes expectations, not defaults.
        ON_CALL(fakes.pages, getRenderImage(_))
            .WillByDefault(::testing::Return(c.hasImage ? image : std::shared_ptr<quor::PageRenderImage>()));
        // The two expectations exclude each other: a page is either rendered or has its content
        // loaded, never both. Turning the content active is expected on both paths.
        EXPECT_CALL(fakes.resources, requestRender(_, &loader, 3, c.useTextures)).Times(c.renders ? 1 : 0);
        EXPECT_CALL(fakes.pages, preparePage(_, 3, 1, true)).Times(c.renders ? 0 : 1);
        EXPECT_CALL(fakes.pages, setContentActive(::testing::Ref(*page), true)).Times(1);
        EXPECT_EQ(c.renders, PreloaderRuns::canRenderNow(page.get(), c.useTextures));
        PreloaderRuns::preparePage(loader, page.get(), 3, c.useTextures);
        // Loading the content records the quality 3 at once. On the render path the word stays 0
        // here, because the render itself has not run.
        EXPECT_EQ(c.renders ? 0 : 3, page->preparedWord().load());
        // Asking whether the page can be rendered settles the unknown value -1, so the leaves need
        // not be examined again.
        EXPECT_NE(-1, page->getDrawsDirectly());
        ::testing::Mock::VerifyAndClearExpectations(&fakes.pages);
        ::testing::Mock::VerifyAndClearExpectations(&fakes.resources);
    }
    // A null page is accepted by both calls: it cannot be rendered, and preparing it does nothing.
    EXPECT_FALSE(PreloaderRuns::canRenderNow(nullptr, false));
    PreloaderRuns::preparePage(loader, nullptr, 3, false);
}

TEST(PreparedPage, TheRequestTellsWhetherItsPagesAreDrawnWithTextures)
{
    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), PreloaderRuns::instance());
    auto before = std::make_shared<RenderDocPage>(TreeBuilder::list());
    // Not plain, so the page is rendered with textures and without. Both rounds reach
    // requestRender, and just its last argument differs.
    before->setDrawsDirectly(0);
    auto previous = std::dynamic_pointer_cast<PageStateSet>(PageStateSet::create(before, StateKey()));
    auto start = std::dynamic_pointer_cast<PageStateSet>(
        PageStateSet::create(std::make_shared<RenderDocPage>(TreeBuilder::list()), StateKey()));
    // The page to prepare is found by following this link back from the start pages, as
    // prepareBackward asks.
    start->setPreviousLink(previous);
    auto image = std::make_shared<quor::PageRenderImage>(nullptr, before);
    ON_CALL(fakes.pages, getRenderImage(_)).WillByDefault(::testing::Return(image));
    for (int32_t withoutTexture : {0, 1}) {
        // The flag is turned round on its way: withoutTexture 0 arrives as true, 1 as false. The 2
        // is the item's backwardQuality passed on.
        EXPECT_CALL(fakes.resources, requestRender(_, &loader, 2, withoutTexture == 0)).Times(1);
        quor::Preloader::LayoutItem item;
        item.startPages = start;
        item.prepareBackward = true;
        item.backwardQuality = 2;
        item.withoutTexture = withoutTexture;
        // The run is called directly, without the loader's queue, so its calls have been made by
        // the time the results are taken.
        PreloaderRuns::instance().runLayoutPages(loader, item);
        std::vector<quor::Preloader::PageResult> results;
        const int32_t key[2] = {0, 0};
        loader.takePageResults(results, key);
        EXPECT_EQ(1u, results.size());
        ::testing::Mock::VerifyAndClearExpectations(&fakes.resources);
    }
}
