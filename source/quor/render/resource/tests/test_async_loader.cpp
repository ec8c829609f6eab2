// The loader thread: posting and waiting, actions in posting order, stop, work done in
// place, the GL context hand-over, results and log lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GLWorks/GLContextInterface.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "interface/Log.h"
#include "render/resource/AsyncLoader.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/PageStateSet.h"
#include "MarkedSet.h"
#include "render/structure/RenderDocSection.h"
#include "services/testing/FakeServices.h"

using quor::PageStateSet;
using quor::testing::MarkedSet;
using quor::Preloader::AsyncLoader;
using quor::Preloader::LayoutItem;
using quor::Preloader::PrepareStateItem;
using quor::Preloader::ResultStatusType;
using quor::Preloader::WorkItem;
using ::testing::_;

namespace {

// Drives an AsyncLoader through scripted runs and checks the status each posted item's future ends
// with. The queue-order tests park the loader's thread in a section layout that blocks on a gate,
// post or cancel work while nothing can leave the queue, then open the gate and read the futures.
// Other tests leave the thread unstarted, so the work runs on the caller. The context tests put
// fakes in place of the GL context and the graphics services; these write to one event list, which
// is compared after a hand-over.
typedef std::future<ResultStatusType> Future;

const auto kBound = std::chrono::seconds(1);

// Runs that do what each test gives them; a section layout of the gated index blocks on the
// gate until the test opens it.
class FakeRuns : public quor::Preloader::LoaderRuns {
public:
    bool loadResourceID(AsyncLoader &loader, const std::shared_ptr<quor::ImageResourceProxy> &) override
    {
        ++resources;
        return resourceOutcome ? resourceOutcome(loader) : true;
    }
    bool runLoadTexture(AsyncLoader &, const std::shared_ptr<quor::OpenGLTextureProxy> &) override
    {
        ++textures;
        return true;
    }
    bool runRenderPage(AsyncLoader &, const std::shared_ptr<quor::PageRenderProxy> &) override { return true; }
    // The gated index reports that it has the thread, then blocks until the gate opens. Both
    // promises take a value only once, so one FakeRuns can run the gated section a single time.
    // The section is counted last, so one whose onSection throws is not counted.
    void runLayoutSection(AsyncLoader &loader, LayoutItem &item) override
    {
        if (item.sectionIndex == kGated) {
            running.set_value();
            gate.get_future().wait();
        }
        if (onSection) onSection(loader, item);
        ++sections;
    }
    void runLayoutPages(AsyncLoader &loader, LayoutItem &item) override
    {
        if (onPages) onPages(loader, item);
    }
    void runLayoutPageFromStructure(AsyncLoader &, LayoutItem &) override {}
    void runPrepareState(AsyncLoader &loader, PrepareStateItem &item) override
    {
        ++states;
        stateOnLoaderThread = loader.isLoaderThread();
        (void)item;
    }

    static const int32_t kGated = 99;
    std::promise<void> running;
    std::promise<void> gate;
    // The hooks are plain std::function objects without a lock, so set them before a run that
    // reads them can begin.
    std::function<bool(AsyncLoader &)> resourceOutcome;
    std::function<void(AsyncLoader &, LayoutItem &)> onSection;
    std::function<void(AsyncLoader &, LayoutItem &)> onPages;
    std::atomic<int> resources{0}, textures{0}, sections{0}, states{0};
    std::atomic<bool> stateOnLoaderThread{false};
};

std::unique_ptr<LayoutItem> section(int32_t index)
{
    std::unique_ptr<LayoutItem> item(new LayoutItem);
    item->sectionIndex = index;
    return item;
}

std::shared_ptr<quor::__RenderDocSection> someStructure()
{
    return std::make_shared<quor::__RenderDocSection>(nullptr, nullptr, quorsdk::SharedPtr<quorsdk::IDocSection>(), 1);
}

// Checks that the status arrives within the bound, then takes it. The check is not fatal, so get
// still waits if the bound has passed. get also empties the future, so call this only once for a
// future.
ResultStatusType within(Future &future)
{
    EXPECT_EQ(std::future_status::ready, future.wait_for(kBound));
    return future.get();
}

// A running loader whose thread is held in a gated section layout.
struct HeldLoader {
    // Declared before the loader and so destroyed after it: the loader's thread may use the runs
    // until the loader is gone.
    FakeRuns runs;
    AsyncLoader loader{nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs};
    Future held;
    HeldLoader()
    {
        loader.start(true);
        held = loader.layoutSection(section(FakeRuns::kGated), 0);
        // Only now is the thread known to sit in the gated section. From here on, posts stay
        // queued in their order until release.
        runs.running.get_future().wait();
    }
    ~HeldLoader()
    {
        if (!released) release();
    }
    void release()
    {
        // Keeps the destructor from setting the promise a second time, which would throw
        // std::future_error out of a destructor and end the process.
        released = true;
        runs.gate.set_value();
    }
    bool released = false;
};

}  // namespace

// A section, a texture, the action and another section are posted while the thread is held. The
// action is typed on WorkItem and takes the section and the texture alike, but only what was
// queued ahead of it, so section 2 still runs.
TEST(AsyncLoader, AnActionTakesOnlyTheItemsPostedBeforeIt)
{
    HeldLoader held;
    Future before = held.loader.layoutSection(section(1), 0);
    std::future<ResultStatusType> textureBefore;
    held.loader.loadTexture(3, textureBefore, nullptr, false, nullptr);
    Future action = held.loader.applyAction(std::make_shared<quor::Preloader::EraseItemAction<WorkItem>>());
    Future after = held.loader.layoutSection(section(2), 0);
    held.release();
    EXPECT_EQ(ResultStatusType::Succeeded, within(held.held));
    EXPECT_EQ(ResultStatusType::Cancelled, within(before));
    EXPECT_EQ(ResultStatusType::Cancelled, within(textureBefore));
    // The action's own future ends as Cancelled too. That does not mean it was skipped, as the two
    // results above show.
    EXPECT_EQ(ResultStatusType::Cancelled, within(action));
    EXPECT_EQ(ResultStatusType::Succeeded, within(after));
    EXPECT_EQ(0, held.runs.textures.load());
}

// The state and the resource posted with 5 survive the cancel; the section layout and the texture
// posted with 2 do not. The gate opens only after the cancel, or the items could have run before
// it.
TEST(AsyncLoader, CancellingPendingWorkKeepsStatesAndWaitedWork)
{
    HeldLoader held;
    Future layout = held.loader.layoutSection(section(1), 0);
    std::unique_ptr<PrepareStateItem> state(new PrepareStateItem);
    Future background = held.loader.layoutAndRenderState(0, 0, std::move(state));
    std::future<ResultStatusType> waited, texture;
    held.loader.loadResource(5, waited, nullptr, false, nullptr);
    held.loader.loadTexture(2, texture, nullptr, false, nullptr);
    held.loader.cancelPendingWork();
    held.release();
    EXPECT_EQ(ResultStatusType::Cancelled, within(layout));
    EXPECT_EQ(ResultStatusType::Cancelled, within(texture));
    EXPECT_EQ(ResultStatusType::Succeeded, within(background));
    EXPECT_EQ(ResultStatusType::Succeeded, within(waited));
}

// The two textures differ in their first argument: the one posted with 3 is cancelled, the one
// with 5 stays. The resource load also has 3 but is no texture, so it runs as well.
TEST(AsyncLoader, CancellingTextureLoadsTakesOnlyBackgroundTextures)
{
    HeldLoader held;
    std::future<ResultStatusType> background, waited, resource;
    held.loader.loadTexture(3, background, nullptr, false, nullptr);
    held.loader.loadTexture(5, waited, nullptr, false, nullptr);
    held.loader.loadResource(3, resource, nullptr, false, nullptr);
    held.loader.cancelTextureLoads();
    held.release();
    EXPECT_EQ(ResultStatusType::Cancelled, within(background));
    EXPECT_EQ(ResultStatusType::Succeeded, within(waited));
    EXPECT_EQ(ResultStatusType::Succeeded, within(resource));
    EXPECT_EQ(1, held.runs.textures.load());
}

TEST(AsyncLoader, StopLetsTheRunningItemFinishAndCancelsTheRest)
{
    HeldLoader held;
    // Had this load run, it would end as Failed, so Cancelled below tells that it was dropped from
    // the queue.
    held.runs.resourceOutcome = [](AsyncLoader &) { return false; };
    std::future<ResultStatusType> failing;
    held.loader.loadResource(4, failing, nullptr, false, nullptr);
    auto marked = std::make_shared<MarkedSet>();
    auto unmarked = std::make_shared<MarkedSet>();
    {
        ::testing::InSequence order;
        // Posting a layout from a structure marks its page, named by positionId 5 and pageNumber
        // 2, as pending. The cancel has to take the mark back, or the page would stay marked for a
        // layout that never comes.
        EXPECT_CALL(*marked, setLayoutPending(PageStateSet::StateKey(5, 2), true));
        EXPECT_CALL(*marked, setLayoutPending(PageStateSet::StateKey(5, 2), false));
    }
    EXPECT_CALL(*unmarked, setLayoutPending(_, _)).Times(0);
    std::unique_ptr<LayoutItem> fromStructure(new LayoutItem);
    fromStructure->startPages = marked;
    fromStructure->structure = someStructure();
    fromStructure->positionId = 5;
    fromStructure->pageNumber = 2;
    // The 0 posts without waiting, as the last 0 of layoutPages does; a wait here would not end
    // while the gate is shut.
    Future structure = held.loader.layoutPageFromStructure(0, std::move(fromStructure));
    std::unique_ptr<LayoutItem> pages(new LayoutItem);
    pages->startPages = unmarked;
    Future following = held.loader.layoutPages(2, std::move(pages), 0);
    // A poster waiting on a priority-2 item from another thread.
    std::promise<void> posted;
    std::future<ResultStatusType> waiter = std::async(std::launch::async, [&] {
        std::unique_ptr<PrepareStateItem> state(new PrepareStateItem);
        Future f = held.loader.layoutAndRenderState(0, 0, std::move(state));
        posted.set_value();
        return f.get();
    });
    posted.get_future().wait();
    // stop cannot return before the gated item does, and this thread is the one that opens the
    // gate, so stop runs on another. The gate stays shut until isStopping is true; opened earlier,
    // it would let queued items run instead of being cancelled.
    std::future<void> stopping = std::async(std::launch::async, [&] { held.loader.stop(); });
    while (!held.loader.isStopping()) std::this_thread::yield();
    held.release();
    EXPECT_EQ(ResultStatusType::Succeeded, within(held.held));
    EXPECT_EQ(ResultStatusType::Cancelled, within(waiter));
    stopping.get();
    EXPECT_EQ(ResultStatusType::Cancelled, within(failing));
    EXPECT_EQ(ResultStatusType::Cancelled, within(structure));
    EXPECT_EQ(ResultStatusType::Cancelled, within(following));
    EXPECT_EQ(0, held.runs.resources.load());
    EXPECT_FALSE(held.loader.isRunning());
}

TEST(AsyncLoader, RunsReportTheirOutcome)
{
    FakeRuns runs;
    runs.resourceOutcome = [](AsyncLoader &) { return false; };
    AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
    loader.start(true);
    std::future<ResultStatusType> failing, texture;
    loader.loadResource(3, failing, nullptr, false, nullptr);
    loader.loadTexture(3, texture, nullptr, false, nullptr);
    EXPECT_EQ(ResultStatusType::Failed, within(failing));
    EXPECT_EQ(ResultStatusType::Succeeded, within(texture));
    EXPECT_TRUE(loader.wasStarted());
}

// A layout on the loader's thread posts a state and waits for it. Queued, that state could run
// only on the very thread that is waiting, so the loader has to run it at once, inside the layout.
TEST(AsyncLoader, AWaitedStateOnTheLoaderThreadRunsInPlace)
{
    FakeRuns runs;
    Future inner;
    // inner is written on the loader's thread. The test reads it only after outer has its status,
    // when the layout has returned.
    runs.onPages = [&](AsyncLoader &loader, LayoutItem &) {
        std::unique_ptr<PrepareStateItem> state(new PrepareStateItem);
        inner = loader.layoutAndRenderState(0, 1, std::move(state));
    };
    AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
    loader.start(true);
    std::unique_ptr<LayoutItem> pages(new LayoutItem);
    pages->startPages = std::make_shared<PageStateSet>();
    Future outer = loader.layoutPages(3, std::move(pages), 1);
    EXPECT_EQ(std::future_status::ready, outer.wait_for(std::chrono::seconds(0)));
    EXPECT_EQ(ResultStatusType::Succeeded, outer.get());
    EXPECT_EQ(ResultStatusType::Succeeded, within(inner));
    EXPECT_TRUE(runs.stateOnLoaderThread.load());
}

TEST(AsyncLoader, WithoutAThreadEveryLoadRunsInPlace)
{
    FakeRuns runs;
    AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
    std::recursive_mutex loadLock;
    for (int i = 0; i < 1000; ++i) {
        std::future<ResultStatusType> out;
        // The proxy holds its load lock once more for the loader, which releases that level.
        loadLock.lock();
        // The mutex is now held twice. The loader gives back one level and the guard the other at
        // the end of the round; a level left over in any round would fail the check after the
        // loop.
        std::lock_guard<std::recursive_mutex> guard(loadLock);
        if (i % 2) loader.loadResource(3, out, &loadLock, false, nullptr);
        else loader.loadTexture(3, out, &loadLock, false, nullptr);
        ASSERT_EQ(std::future_status::ready, out.wait_for(std::chrono::seconds(0)));
        EXPECT_EQ(ResultStatusType::Succeeded, out.get());
    }
    EXPECT_EQ(500, runs.resources.load());
    EXPECT_EQ(500, runs.textures.load());
    // Nothing was left pending: a stop finds nothing to run or cancel.
    loader.stop();
    EXPECT_EQ(1000, runs.resources.load() + runs.textures.load());
    // The lock is free again: another thread takes it at once.
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    // Tried from another thread, because a recursive mutex lets its owner lock it
                    // again and a try from here would succeed even with a level left over.
                    bool taken = loadLock.try_lock();
                    if (taken) loadLock.unlock();
                    return taken;
                }).get());
}

// A take returns the results whose key matches and throws the others away. Sections 7 and 8 are
// laid out in place with the keys {1, 0} and {1, 3}: the take for {1, 3} yields 8, and the take
// for {1, 0} after it finds that 7 is gone.
TEST(AsyncLoader, ResultsOfAnotherKeyAreDiscardedByATake)
{
    FakeRuns runs;
    runs.onSection = [](AsyncLoader &loader, LayoutItem &item) {
        auto *result = new quor::Preloader::LayoutSectionResultItem;
        result->result.sectionIndex = item.sectionIndex;
        result->result.requestKey[0] = item.requestKey[0];
        result->result.requestKey[1] = item.requestKey[1];
        loader.pushResult(result);
    };
    AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
    for (int32_t index : {7, 8}) {
        std::unique_ptr<LayoutItem> request = section(index);
        request->requestKey[0] = 1;
        request->requestKey[1] = index == 7 ? 0 : 3;
        loader.layoutSection(std::move(request), 1);
    }
    std::vector<quor::Preloader::SectionResult> out;
    const int32_t wanted[2] = {1, 3};
    loader.takeSectionResults(out, wanted);
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(8, out[0].sectionIndex);
    out.clear();
    const int32_t first[2] = {1, 0};
    loader.takeSectionResults(out, first);
    EXPECT_TRUE(out.empty());
    const int32_t none[2] = {2, 0};
    loader.layoutSection(section(9), 1);
    loader.takeSectionResults(out, none);
    EXPECT_TRUE(out.empty());
    const int32_t zero[2] = {0, 0};
    loader.takeSectionResults(out, zero);
    EXPECT_TRUE(out.empty());
}

// The thread is held, so the state cannot run during the capture and what is printed comes from
// the post alone. The (5, 2) in the line is the item's positionId and pageNumber.
TEST(AsyncLoader, APostedStatePrintsItsVerboseLineOnlyAtLevel6)
{
    for (int level : {6, 5}) {
        HeldLoader held;
        quor::setLogLevel(level);
        std::unique_ptr<PrepareStateItem> state(new PrepareStateItem);
        state->positionId = 5;
        state->pageNumber = 2;
        ::testing::internal::CaptureStdout();
        Future f = held.loader.layoutAndRenderState(0, 0, std::move(state));
        std::string printed = ::testing::internal::GetCapturedStdout();
        held.release();
        EXPECT_EQ(ResultStatusType::Succeeded, within(f));
        held.loader.stop();
        quor::resetLogLevel();
        EXPECT_EQ(level == 6 ? "QUOR-VERBOSE: AsyncLoader::layoutAndRenderState - Triggering async runPrepareState call "
                               "for (5, 2)\n"
                             : "",
                  printed);
    }
}

// The GL context hand-over.
namespace {

// An event list filled from the loader's thread and the test's. take empties it, so a comparison
// covers only what happened since the last take.
class Events {
public:
    void add(const std::string &event)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.push_back(event);
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<std::string> taken;
        taken.swap(m_events);
        return taken;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

class FakeContext : public GLWorks::GLContextInterface {
public:
    FakeContext(Events &events, bool initializes) : m_events(events), m_initializes(initializes) {}
    bool initialize() override
    {
        m_events.add(m_initializes ? "initialize" : "initialize failed");
        return m_initializes;
    }
    void finalize() override { m_events.add("finalize"); }
    bool display() const override { return true; }
    unsigned int getError() const override { return 0; }
    int getWidth() const override { return 1; }
    int getHeight() const override { return 1; }
    // Answers with the constructor's flag, whether or not initialize was called, so renderContext
    // counts as initialized without adding an event.
    bool isInitialized() const override { return m_initializes; }
    bool refreshContext(HWND) override { return false; }
    std::string getContextInfo() const override { return std::string(); }
    int getVisualId() const override { return 0; }

private:
    Events &m_events;
    bool m_initializes;
};

// The member order matters at teardown: the loader is destroyed while the runs, the installed
// fakes, the graphics and the event list still exist, because its thread may flush and finalize as
// it stops.
struct ContextFixture : ::testing::Test {
    ContextFixture()
    {
        ON_CALL(graphics, flushGLResources()).WillByDefault([this] { events.add("flush"); });
        quor::Services fakes;
        fakes.graphics = &graphics;
        installer.reset(new quor::ScopedServices(fakes));
    }
    AsyncLoader::ContextPtr makeContext(const AsyncLoader::ContextPtr &shared)
    {
        events.add(shared ? "make" : "make without parent");
        return AsyncLoader::ContextPtr(new FakeContext(events, initializes));
    }
    // A running thread past its first pass, without a context.
    void startWithoutContext()
    {
        loader.start(true);
        EXPECT_FALSE(loaderHasContext());
    }
    // The loader's context as its own thread sees it.
    bool loaderHasContext()
    {
        std::promise<bool> seen;
        // The lambda refers to the local promise, which lives while this function waits for the
        // load. It stays installed afterwards, so a later load has to replace it first, as the
        // next call of this function does.
        runs.resourceOutcome = [&](AsyncLoader &l) {
            seen.set_value(l.getLoaderContext() != nullptr);
            return true;
        };
        std::future<ResultStatusType> out;
        loader.loadResource(3, out, nullptr, false, nullptr);
        out.wait();
        return seen.get_future().get();
    }

    Events events;
    bool initializes = true;
    ::testing::NiceMock<quor::testing::FakeGraphicsServices> graphics;
    std::unique_ptr<quor::ScopedServices> installer;
    FakeRuns runs;
    AsyncLoader loader{nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs,
                       [this](const AsyncLoader::ContextPtr &shared) { return makeContext(shared); }};
    AsyncLoader::ContextPtr renderContext{new FakeContext(events, true)};
};

}  // namespace

// The first call returns with the context made and initialized. The second passes false and may
// return before the thread has looked at it, so the load inside loaderHasContext gives the thread
// another pass before the list is checked.
TEST_F(ContextFixture, TheSameLiveContextTwiceChangesNothing)
{
    startWithoutContext();
    loader.setSharedContext(true, renderContext);
    EXPECT_EQ((std::vector<std::string>{"make", "initialize"}), events.take());
    loader.setSharedContext(false, renderContext);
    EXPECT_TRUE(loaderHasContext());
    EXPECT_TRUE(events.take().empty());
}

// A null context asks for a release. With true the call returns only after the thread has flushed
// and then finalized, so both events are in the list at once.
TEST_F(ContextFixture, ReleasingWaitsUntilTheThreadFlushedAndFinalized)
{
    startWithoutContext();
    loader.setSharedContext(true, renderContext);
    events.take();
    loader.setSharedContext(true, nullptr);
    EXPECT_EQ((std::vector<std::string>{"flush", "finalize"}), events.take());
    EXPECT_FALSE(loaderHasContext());
}

// A context whose initialize returns false is not kept, and no finalize is logged for it. The flag
// is set before the hand-over because makeContext reads it then.
TEST_F(ContextFixture, AContextThatDoesNotInitializeIsDropped)
{
    initializes = false;
    startWithoutContext();
    loader.setSharedContext(true, renderContext);
    EXPECT_EQ((std::vector<std::string>{"make", "initialize failed"}), events.take());
    EXPECT_FALSE(loaderHasContext());
}

// Without a thread the hand-over builds nothing, and true does not block. The thread builds its
// own context once started, and stop takes it down: one make, one initialize, one flush and one
// finalize.
TEST_F(ContextFixture, AContextHandedOverBeforeTheStartIsBuiltByTheThread)
{
    loader.setSharedContext(true, renderContext);
    EXPECT_TRUE(events.take().empty());
    loader.start(true);
    EXPECT_TRUE(loaderHasContext());
    loader.stop();
    EXPECT_EQ((std::vector<std::string>{"make", "initialize", "flush", "finalize"}), events.take());
}

// One loader never had a thread and still holds an action; the other is busy with a section queued
// behind. Both have to settle what they hold, or a waiter would block or get a broken_promise
// error.
TEST(AsyncLoader, DestroyingTheLoaderCancelsWhatIsStillQueuedOrPending)
{
    FakeRuns runs;
    Future idleAction;
    {
        // Without a thread an action from another thread waits for the next start or stop.
        AsyncLoader idle(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
        idleAction = idle.applyAction(std::make_shared<quor::Preloader::EraseItemAction<WorkItem>>());
        EXPECT_EQ(std::future_status::timeout, idleAction.wait_for(std::chrono::seconds(0)));
    }
    EXPECT_EQ(ResultStatusType::Cancelled, within(idleAction));

    // On the heap, so that another thread can destroy it while this one opens the gate. Destroyed
    // from here, it would wait for the gated section for good.
    std::unique_ptr<AsyncLoader> loader(new AsyncLoader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs));
    loader->start(true);
    Future held = loader->layoutSection(section(FakeRuns::kGated), 0);
    runs.running.get_future().wait();
    Future queued = loader->layoutSection(section(1), 0);
    std::future<void> destroyed = std::async(std::launch::async, [&] { loader.reset(); });
    runs.gate.set_value();
    destroyed.get();
    EXPECT_EQ(ResultStatusType::Succeeded, within(held));
    // Run before the stop was seen, or cancelled by it: never left without a status.
    ResultStatusType status = within(queued);
    EXPECT_TRUE(status == ResultStatusType::Succeeded || status == ResultStatusType::Cancelled);
}

// An exception ends at the run that threw it: the future gives Failed instead of rethrowing, and
// the thread still lays out section 2 behind it.
TEST(AsyncLoader, ARunThatThrowsFailsAndTheThreadGoesOn)
{
    FakeRuns runs;
    runs.onSection = [](AsyncLoader &, LayoutItem &item) {
        if (item.sectionIndex == 1) throw std::runtime_error("layout");
    };
    AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
    loader.start(true);
    Future thrown = loader.layoutSection(section(1), 0);
    Future next = loader.layoutSection(section(2), 0);
    EXPECT_EQ(ResultStatusType::Failed, within(thrown));
    EXPECT_EQ(ResultStatusType::Succeeded, within(next));
    // In place too.
    Future inPlace = loader.layoutSection(section(1), 1);
    EXPECT_EQ(ResultStatusType::Failed, within(inPlace));
}

// The cancel may come while the running layout has no cancel action yet, or after it has installed
// one. In the first order installCancelAction returns true, in the second false, and in both the
// state ends with its cancel requested. The promises fix the order, so neither case depends on
// timing.
TEST(AsyncLoader, ACancelReachesTheRunningLayoutBeforeOrAfterItInstallsItsAction)
{
    for (bool cancelFirst : {true, false}) {
        FakeRuns runs;
        std::promise<void> installed, cancelled;
        std::shared_future<void> cancelledSignal = cancelled.get_future().share();
        std::promise<void> inRun;
        auto state = std::make_shared<quor::__AdaptiveLayoutState>(nullptr);
        std::atomic<bool> seenAtInstall{false};
        runs.onSection = [&](AsyncLoader &loader, LayoutItem &) {
            inRun.set_value();
            if (cancelFirst) cancelledSignal.wait();
            seenAtInstall = loader.installCancelAction(
                std::make_shared<quor::Preloader::LayoutPreemptivelyCancelAction>(state));
            installed.set_value();
            // Keeps the layout running until the cancel has been made, or the cancel might find no
            // running item.
            if (!cancelFirst) cancelledSignal.wait();
        };
        AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
        loader.start(true);
        Future layout = loader.layoutSection(section(3), 0);
        inRun.get_future().wait();
        if (!cancelFirst) installed.get_future().wait();
        loader.cancelRunningItem();
        cancelled.set_value();
        EXPECT_EQ(ResultStatusType::Succeeded, within(layout));
        EXPECT_TRUE(state->isCancelRequested()) << cancelFirst;
        EXPECT_EQ(cancelFirst, seenAtInstall.load());
    }
}

// The two calls that wait print three lines each; layoutSection is called with 0 and waited on
// through its future, so it prints one: 3 + 3 + 1 = 7 lines. They are compared to the letter, so a
// change to a log line has to be made here too.
TEST(AsyncLoader, WaitedLayoutsPrintTheirThreeVerboseLines)
{
    FakeRuns runs;
    AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
    loader.start(true);
    auto set = std::make_shared<PageStateSet>();
    char page[32];
    // The page is printed as a pointer, whose form under %p depends on the platform, so the
    // expected text is built from the same address the same way.
    std::snprintf(page, sizeof page, "%p", static_cast<const void *>(set->getPage().get()));
    const std::string rdp = std::string("RDP:") + page + "\n";
    quor::setLogLevel(6);
    ::testing::internal::CaptureStdout();
    std::unique_ptr<LayoutItem> pages(new LayoutItem);
    pages->startPages = set;
    loader.layoutPages(3, std::move(pages), 1);
    std::unique_ptr<LayoutItem> structure(new LayoutItem);
    structure->startPages = set;
    structure->structure = someStructure();
    loader.layoutPageFromStructure(1, std::move(structure));
    loader.layoutSection(section(12), 0).wait();
    std::string printed = ::testing::internal::GetCapturedStdout();
    quor::resetLogLevel();
    const std::string v = "QUOR-VERBOSE: AsyncLoader::";
    EXPECT_EQ(v + "layoutPages - Triggering async runLayoutPages call from page " + rdp +
                  v + "layoutPages - Waiting on layout from page " + rdp +
                  v + "layoutPages - Finished waiting on layout from page " + rdp +
                  v + "layoutPageFromStructure - Triggering async runLayoutPageFromStructure call from page " + rdp +
                  v + "layoutPageFromStructure - Waiting on layout of pages from structure of page " + rdp +
                  v + "layoutPageFromStructure - Finisehd waiting on layout of pages from structure of page " + rdp +
                  v + "layoutSection - Triggering async runLayoutSection call for section 12\n",
              printed);
}
