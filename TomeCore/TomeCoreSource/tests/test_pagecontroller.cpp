// The page manager controller over a recording page list: the loader's order around the
// visible range, going to a page, the list following inserted and moved pages, stopping
// and restarting the loader, and long books that never wait for their thumbnails.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include <boost/filesystem.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include "AppContext.h"
#include "TomeActionProcessor.h"
#include "BookFactory.h"
#include "IPageManagerView.h"
#include "PageListTestSupport.h"
#include "ProjectTestSupport.h"
#include "LRUCacheManager.h"
#include "PageManagerController.h"
#include "QtEventDispatcher.h"
#include "QtImageData.h"
#include "QtTomePlatform.h"
#include "ResourceManager.h"
#include "ShellTestSupport.h"
#include "SilqWorkspaceBook.h"
#include "TomeEvents.h"

using namespace tomecore;
using quorsdk::SharedPtr;

namespace {

typedef boost::shared_ptr<IImageData> Image;
using page_test::RecordingView;

class ViewPlatform : public tomeqt::QtTomePlatform {
public:
    boost::shared_ptr<IPageManagerView> createPageManagerView(const boost::shared_ptr<AppContext> &) override
    {
        return view;
    }
    boost::shared_ptr<RecordingView> view{new RecordingView};
};

// Makes a small picture per key and remembers the keys in order. While closed, the gate
// holds every render from the one numbered gateAt on (counted from 0), until it opens or
// the loader is asked to stop.
class GatedFactory : public IResourceFactory<int, IImageData> {
public:
    Image create(const int &aKey) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        const int number = started++;
        changed.notify_all();
        while (!open && number >= gateAt && !boost::this_thread::interruption_requested())
            changed.wait_for(lock, std::chrono::milliseconds(1));
        keys.push_back(aKey);
        images[aKey] = Image(new tomeqt::QtImageData(QPixmap(4, 4)));
        return images[aKey];
    }
    void refresh() override { ++refreshes; }

    void closeAt(int aNumber)
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = false;
        gateAt = aNumber;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    // Lets renders through up to (not including) aNumber.
    void releaseUpTo(int aNumber)
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateAt = aNumber;
        changed.notify_all();
    }
    bool waitStarted(int aCount)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return started >= aCount; });
    }
    std::vector<int> rendered()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return keys;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    int gateAt = 0;
    int started = 0;
    int refreshes = 0;
    std::vector<int> keys;
    std::map<int, Image> images;
};

std::vector<int> range(int aFrom, int aTo)
{
    std::vector<int> out;
    for (int i = aFrom; aFrom <= aTo ? i <= aTo : i >= aTo; aFrom <= aTo ? ++i : --i) out.push_back(i);
    return out;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PageControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_test::prepareEnvironment();
        app.reset(new QApplication(args.argc, args.argv()));
        dispatcher = SharedPtr<EventDispatcher>(new tomeqt::QtEventDispatcher());
        platform.reset(new ViewPlatform());
        context.reset(new AppContext(platform, dispatcher, boost::shared_ptr<metrics::MetricManager>(),
                                     boost::shared_ptr<IAppData>()));
        recorder.reset(new shell_test::Recorder(
            dispatcher, {kEventLoadPage, kEventUnloadPage, kEventPageChanged, kEventRefreshDocument}));
        factory.reset(new GatedFactory());
        resources.reset(new ResourceManager<int, IImageData>());
        resources->setResourceFactory(factory);
        resources->setCacheManager(boost::shared_ptr<ICacheManager<int, IImageData>>(
            new LRUCacheManager<int, IImageData>(150, 180)));
    }
    void TearDown() override
    {
        factory->release();
        controller.reset();
        resources.reset();
        recorder.reset();
        if (context) context->getActionProcessor()->release();
        context.reset();
        platform.reset();
        dispatcher = SharedPtr<EventDispatcher>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ids.clear();
        project_test::removeProject(workspace);
        quorsdk::BookFactory::terminate();
        app.reset();
    }

    // A project whose book has aPages sections.
    void openBook(int aPages)
    {
        for (uint32_t id : project_test::makeProject(workspace, aPages)) ids.push_back(static_cast<int>(id));
        context->setWorkspace(workspace);
    }
    void start(int aPages) { controller.reset(new PageManagerController(context, resources, aPages)); }
    RecordingView &view() { return *platform->view; }

    bool pumpUntil(const std::function<bool()> &aDone)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!aDone()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Pumps until aCount loader events have arrived, then a little longer to catch extras.
    void settle(std::size_t aCount)
    {
        EXPECT_TRUE(pumpUntil([&] { return loaderEvents().size() >= aCount; })) << loaderEvents().size();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Load events as the index, unload events as -1 - index.
    std::vector<int> loaderEvents() const
    {
        std::vector<int> out;
        for (const auto &event : recorder->events) {
            if (auto load = boost::dynamic_pointer_cast<tomeevents::LoadPageEvent>(event)) out.push_back(load->fValue);
            if (auto unload = boost::dynamic_pointer_cast<tomeevents::UnloadPageEvent>(event))
                out.push_back(-1 - unload->fValue);
        }
        return out;
    }
    std::vector<int> pageChanges() const
    {
        std::vector<int> out;
        for (const auto &event : recorder->events)
            if (auto changed = boost::dynamic_pointer_cast<tomeevents::PageChangedEvent>(event))
                out.push_back(changed->fValue);
        return out;
    }
    std::vector<int> keysOf(const std::vector<int> &aIndices) const
    {
        std::vector<int> out;
        for (int i : aIndices) out.push_back(ids.at(i));
        return out;
    }
    void publish(Event *aEvent) { dispatcher->publishEvent(SharedPtr<Event>(aEvent)); }

    shell_test::TestArgs args{{"pagecontroller-test"}};
    std::unique_ptr<QApplication> app;
    SharedPtr<EventDispatcher> dispatcher;
    boost::shared_ptr<ViewPlatform> platform;
    boost::shared_ptr<AppContext> context;
    std::unique_ptr<shell_test::Recorder> recorder;
    boost::shared_ptr<GatedFactory> factory;
    boost::shared_ptr<ResourceManager<int, IImageData>> resources;
    boost::shared_ptr<IWorkspace> workspace;
    std::vector<int> ids;
    boost::shared_ptr<PageManagerController> controller;
};

}  // namespace

TEST_F(PageControllerTest, AtStartTheFirstPagesLoadThenTheFollowingTen)
{
    const struct {
        int pages;
        std::vector<int> loads;
    } cases[] = {{5, range(0, 4)}, {40, range(0, 20)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pages);
        TearDown();
        SetUp();
        openBook(c.pages);
        start(c.pages);
        EXPECT_EQ(1, view().populated);
        EXPECT_EQ(std::size_t(c.pages), view().rows.size());
        settle(c.loads.size());
        EXPECT_EQ(c.loads, loaderEvents());
        EXPECT_EQ(keysOf(c.loads), factory->rendered());
        // Each loaded page's own thumbnail reaches the list, taken from the memory cache.
        ASSERT_EQ(c.loads.size(), view().thumbnails.size());
        for (std::size_t i = 0; i < c.loads.size(); ++i) {
            EXPECT_EQ(c.loads[i], view().thumbnails[i].first);
            EXPECT_EQ(factory->images[ids[c.loads[i]]], view().thumbnails[i].second);
        }
    }
}

TEST_F(PageControllerTest, ANewRangeLoadsItselfThenTheNextTenThenTheTenBeforeAndReleasesTheRest)
{
    openBook(35);
    factory->closeAt(1);
    start(35);
    ASSERT_TRUE(factory->waitStarted(2));  // page 0 done, page 1 held
    view().visibleFirst = 20;
    view().visibleLast = 30;
    controller->updateVisibleRange();
    factory->release();
    const std::vector<int> expected = range(0, 1) + range(20, 30) + range(31, 34) + range(19, 10) + std::vector<int>({-1, -2});
    settle(expected.size());
    EXPECT_EQ(expected, loaderEvents());
    EXPECT_EQ((std::vector<int>{0, 1}), view().cleared);
}

TEST_F(PageControllerTest, GoingToAPageClampsItToTheListAndTellsTheDocumentOnce)
{
    openBook(12);
    start(12);
    EXPECT_TRUE(pageChanges().empty());  // the recording list publishes nothing itself
    const struct {
        int asked, shown;
    } cases[] = {{50, 11}, {-3, 0}, {7, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        recorder->events.clear();
        publish(new tomeevents::GotoPageInternalEvent(c.asked));
        EXPECT_EQ(c.shown, view().current);
        EXPECT_EQ(std::vector<int>{c.shown}, pageChanges());
    }
    // A page past the book has no id.
    EXPECT_EQ(ids[11], controller->getPageId(11));
    EXPECT_EQ(-1, controller->getPageId(12));
    EXPECT_EQ(-1, controller->getPageId(-1));
}

TEST_F(PageControllerTest, TheListFollowsInsertedRemovedAndMovedPages)
{
    openBook(5);
    start(5);
    settle(5);
    testing::internal::CaptureStdout();
    publish(new Event(kEventEditStarted));
    publish(new Event(kEventEditStarted));
    EXPECT_EQ("\n Killing deamon\n", testing::internal::GetCapturedStdout());

    // Inserting two pages at 3: seven items numbered 1 to 7, and the pages from 3 on are
    // loaded again once the loader restarts.
    controller->onPagesInserted(3, 2);
    EXPECT_EQ("ABC++DE", view().tags());
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}), view().labels());
    EXPECT_EQ(7, controller->getPageCount());
    recorder->events.clear();
    view().visibleFirst = 0;
    view().visibleLast = 6;
    testing::internal::CaptureStdout();
    controller->updateVisibleRange();
    controller->updateVisibleRange();  // running: the range is only stored
    EXPECT_EQ("\n Start :0: EndIndex :6\n\n Therad still running\n\n Start :0: EndIndex :6\n",
              testing::internal::GetCapturedStdout());
    settle(4);
    EXPECT_EQ(range(3, 6), loaderEvents());

    publish(new Event(kEventEditStarted));
    controller->onPagesRemoved(3, 2);
    EXPECT_EQ("ABCDE", view().tags());
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4", "5"}), view().labels());
    EXPECT_EQ(5, controller->getPageCount());

    // Moves: the block goes before the item that stood at the drop index; the touched
    // items are numbered anew.
    const struct {
        int from, to, count;
        const char *order;
    } moves[] = {{0, 3, 2, "CABDE"}, {3, 1, 2, "ADEBC"}, {4, 0, 1, "EABCD"}, {0, 5, 1, "BCDEA"}, {1, 5, 3, "AEBCD"}};
    for (const auto &m : moves) {
        SCOPED_TRACE(m.order);
        view().rows = {{"?", "A", {}}, {"?", "B", {}}, {"?", "C", {}}, {"?", "D", {}}, {"?", "E", {}}};
        controller->onPagesMoved(m.from, m.to, m.count);
        EXPECT_EQ(m.order, view().tags());
        const std::vector<std::string> labels = view().labels();
        const int low = std::min(m.from, m.to), high = std::max(m.from, m.to) + m.count - 1;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(i >= low && i <= high ? std::to_string(i + 1) : "?", labels[i]) << i;
    }
}

TEST_F(PageControllerTest, AnEditsEndRefreshesTheThumbnailsAndAChangedDocumentIsRedrawn)
{
    openBook(3);
    start(3);
    settle(3);
    publish(new Event(kEventEditStarted));
    publish(new Event(kEventEditFinished));
    EXPECT_EQ(1, factory->refreshes);
    recorder->events.clear();
    controller->notifyDocumentChanged();
    EXPECT_EQ(2, factory->refreshes);
    ASSERT_EQ(1u, recorder->events.size());
    EXPECT_EQ(kEventRefreshDocument, recorder->events[0]->getId());
}

// A save pauses the loader half way through its range, as an edit does; once it is over
// the loader goes on with the pages it had not reached.
TEST_F(PageControllerTest, ALoaderPausedHalfWayFinishesItsRangeOnceTheEditIsOver)
{
    openBook(12);
    factory->closeAt(5);
    start(12);
    ASSERT_TRUE(factory->waitStarted(6));  // pages 0 to 4 done, page 5 held
    publish(new Event(kEventEditStarted));  // page 5 is finished, then the loader stops
    factory->release();
    settle(6);
    EXPECT_EQ(range(0, 5), loaderEvents());
    publish(new Event(kEventEditFinished));
    settle(12);
    EXPECT_EQ(range(0, 11), loaderEvents());
    EXPECT_EQ(keysOf(range(0, 11)), factory->rendered());
}

// A long book: the list is filled and the first thumbnail shown while the others are
// still being made.
TEST_F(PageControllerTest, ALongBooksFirstPageNeverWaitsForTheOtherThumbnails)
{
    openBook(500);
    factory->closeAt(0);
    start(500);
    EXPECT_EQ(std::size_t(500), view().rows.size());
    ASSERT_TRUE(factory->waitStarted(1));
    EXPECT_TRUE(view().thumbnails.empty());
    factory->releaseUpTo(1);  // page 0 only
    ASSERT_TRUE(factory->waitStarted(2));
    ASSERT_TRUE(pumpUntil([&] { return !view().thumbnails.empty(); }));
    EXPECT_EQ(0, view().thumbnails[0].first);
    EXPECT_EQ(std::vector<int>{ids[0]}, factory->rendered());
    factory->release();
    settle(21);
    EXPECT_EQ(range(0, 20), loaderEvents());
}

// A fast scroll over a long book: the ranges passed over are never rendered; only the
// final one and its neighbours are.
TEST_F(PageControllerTest, AFastScrollRendersOnlyTheFinalRangeAndItsNeighbours)
{
    openBook(500);
    factory->closeAt(1);
    start(500);
    ASSERT_TRUE(factory->waitStarted(2));
    const int ranges[][2] = {{40, 50}, {150, 160}, {300, 310}, {420, 430}, {489, 499}};
    for (const auto &r : ranges) {
        view().visibleFirst = r[0];
        view().visibleLast = r[1];
        controller->updateVisibleRange();
    }
    factory->release();
    const std::vector<int> loads = range(0, 1) + range(489, 499) + range(488, 479);
    settle(loads.size() + 2);
    EXPECT_EQ(loads + std::vector<int>({-1, -2}), loaderEvents());
    EXPECT_EQ(keysOf(loads), factory->rendered());
}
