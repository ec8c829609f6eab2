// Application events over the Qt dispatcher: a worker's publish returns before the
// main-thread handler runs, a main-thread publish is synchronous, every publish writes
// "Received event: <id>", and payload classes cast only to their own class.
#include <gtest/gtest.h>

#include <QApplication>

#include "Logger.h"
#include "QtEventDispatcher.h"
#include "ShellTestSupport.h"
#include "TomeEvents.h"

using quorsdk::SharedPtr;
using tomecore::Event;
using tomecore::EventDispatcher;

namespace {

// Gives each test its own QApplication and dispatcher, so no subscription or queued event carries
// over between tests.
class EventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_test::prepareEnvironment();
        app.reset(new QApplication(args.argc, args.argv()));
        dispatcher = SharedPtr<EventDispatcher>(new tomeqt::QtEventDispatcher());
    }
    // Undoes SetUp in reverse: the fixture's hold on the dispatcher goes first, while the
    // application still exists.
    void TearDown() override
    {
        dispatcher = SharedPtr<EventDispatcher>();
        // No event loop runs between tests, so deletions requested with deleteLater are delivered
        // here by hand, before the application goes away. The null receiver means the deletions of
        // all objects of this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.reset();
    }
    // Must stay declared before app: QApplication takes argc by reference and keeps using argv,
    // and members are destroyed in reverse order.
    shell_test::TestArgs args{{"events-test"}};
    std::unique_ptr<QApplication> app;
    SharedPtr<EventDispatcher> dispatcher;
};

TEST_F(EventsTest, WorkerPublishReturnsBeforeTheMainThreadHandlerRuns)
{
    shell_test::Recorder recorder(dispatcher, {tomecore::kEventConversionComplete});
    SharedPtr<Event> sent(new tomeevents::ConversionCompleteEvent(0, "/a.pdf", 3));
    // Starts at a value the test never expects, so a worker that failed to store its reading
    // cannot pass for one that saw 0 events.
    std::size_t seenByWorker = 99;
    std::thread worker([&] {
        dispatcher->publishEvent(sent);
        seenByWorker = recorder.events.size();
    });
    // Joining blocks the main thread without running its event loop, so the handler cannot run
    // yet. It also makes the later reads of the recorder free of a race with the worker.
    worker.join();
    EXPECT_EQ(0u, seenByWorker);
    EXPECT_TRUE(recorder.events.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(1u, recorder.events.size());
    // The same pointer comes out as went in: the event is shared with the handler, not copied.
    EXPECT_EQ(sent.get(), recorder.events[0].get());
    EXPECT_EQ(std::this_thread::get_id(), recorder.threads[0]);
    auto complete = boost::dynamic_pointer_cast<tomeevents::ConversionCompleteEvent>(recorder.events[0]);
    ASSERT_TRUE(complete);
    EXPECT_EQ(0, complete->fStatus);
    EXPECT_EQ(3, complete->fPageCount);
    EXPECT_EQ("/a.pdf", complete->fPath);
}

TEST_F(EventsTest, MainThreadPublishIsSynchronousAndPayloadsCastOnlyToTheirClass)
{
    shell_test::Recorder recorder(dispatcher, {tomecore::kEventOpenBook, tomecore::kEventChangeZoom});
    dispatcher->publishEvent(SharedPtr<Event>(new tomeevents::OpenBookEvent("/b\xc3\xa9.tomeb")));
    // Carries the same id as OpenBookEvent but is a plain Event, so the cast of events[1] below
    // must give null. A matching id alone does not prove the payload class.
    dispatcher->publishEvent(SharedPtr<Event>(new Event(tomecore::kEventOpenBook)));
    dispatcher->publishEvent(SharedPtr<Event>(new tomeevents::ChangeZoomEvent(-2)));
    // Nothing processes events between the publishes and this check, so all three handler calls
    // must have happened inside publishEvent, in publishing order.
    ASSERT_EQ((std::vector<int>{5, 5, 19}), recorder.ids());
    auto open = boost::dynamic_pointer_cast<tomeevents::OpenBookEvent>(recorder.events[0]);
    ASSERT_TRUE(open);
    EXPECT_EQ("/b\xc3\xa9.tomeb", open->fPath);
    EXPECT_FALSE(boost::dynamic_pointer_cast<tomeevents::OpenBookEvent>(recorder.events[1]));
    auto zoom = boost::dynamic_pointer_cast<tomeevents::ChangeZoomEvent>(recorder.events[2]);
    ASSERT_TRUE(zoom);
    EXPECT_EQ(-2, zoom->fValue);
}

TEST_F(EventsTest, EveryPublishWritesItsIdToTheLogAlsoWithoutSubscribers)
{
    folimor_test::TempDir logs("tome-log");
    // The last two arguments form the file name read back below, Ovs.Log.
    initLogger(kLogDebug, logs.path().c_str(), "Ovs", "Log");
    shell_test::Recorder recorder(dispatcher, {tomecore::kEventExit});
    tomecore::publishPlainEvent(dispatcher, tomecore::kEventExit);
    // Neither this event nor the worker's has a subscriber here, and no events are processed
    // afterwards, so their lines must come from the publish itself.
    tomecore::publishPlainEvent(dispatcher, tomecore::kEventDocChangeInitiated);
    std::thread worker([&] { tomecore::publishPlainEvent(dispatcher, tomecore::kEventLoadPage); });
    worker.join();
    closeLogger();
    const std::string log = folimor_test::TempDir::read(logs.file("Ovs.Log"));
    // The search for id 0 cannot be met by the other lines, since their ids start with 1 right
    // after the space.
    for (const char *line : {"Received event: 0", "Received event: 1020", "Received event: 1008"})
        EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
    EXPECT_EQ((std::vector<int>{0}), recorder.ids());
}

TEST_F(EventsTest, EventIdsKeepTheirNumbers)
{
    // The numbers are written out as literals, so renumbering one of these constants fails here
    // instead of moving both sides together.
    const std::vector<std::pair<int, int>> ids = {
        {tomecore::kEventExit, 0},          {tomecore::kEventOpenBook, 5},        {tomecore::kEventAbout, 9},
        {tomecore::kEventPreviousPage, 21}, {tomecore::kEventExportComplete, 1001}, {tomecore::kEventUndoDisabled, 1002},
        {tomecore::kEventRedoEnabled, 1005}, {tomecore::kEventConversionComplete, 1006},
        {tomecore::kEventEditStarted, 1017}, {tomecore::kEventDocViewNavigated, 1019},
        {tomecore::kEventDocChangeInitiated, 1020}};
    for (const auto &id : ids) EXPECT_EQ(id.second, id.first);
    // These payload classes take no id from the caller; each constructor must supply its own.
    EXPECT_EQ(tomecore::kEventMovePage, tomeevents::MovePageEvent(1).getId());
    EXPECT_EQ(tomecore::kEventTogglePagePanel, tomeevents::TogglePagePanelEvent(true).getId());
    EXPECT_EQ(tomecore::kEventPageChanged, tomeevents::PageChangedEvent(1).getId());
    EXPECT_EQ(tomecore::kEventSaveComplete, tomeevents::SaveCompleteEvent(0).getId());
    EXPECT_EQ(tomecore::kEventExportComplete, tomeevents::ExportCompleteEvent(0, "p").getId());
}

}  // namespace
