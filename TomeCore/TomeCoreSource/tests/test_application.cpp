// The application object and the controller: the command line decides between one
// open-book event and the welcome screen, the exit event quits with 0 and empties the
// crash-dump folder, and the controller's services come up around the application data.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileOpenEvent>
#include <QMenu>
#include <QTimer>

#include <set>

#include "AboutDialog.h"
#include "AppData.h"
#include "QtEventDispatcher.h"
#include "QtMainWindow.h"
#include "QtTomeApplication.h"
#include "QtTomeMenuBar.h"
#include "SQLiteMetricsDB.h"
#include "ShellTestSupport.h"
#include "TomeEvents.h"
#include "ui_QtTomeMenuBar.h"
#include "welcomescreen/WelcomeScreen.h"

using quorsdk::SharedPtr;
using tomecore::EventDispatcher;

namespace {

// Keeps the open-book requests it is given instead of delivering them: the controller
// would open the named book, and a missing one is reported in a modal message box.
class OpenKeepingDispatcher : public tomeqt::QtEventDispatcher {
public:
    // Only a non-null open-book event is kept; everything else, a null event included, takes the
    // normal way. Kept events never reach the subscribers, which is why the tests look for them in
    // opened and expect the recorder to stay empty.
    void publishEvent(const SharedPtr<tomecore::Event> &aEvent) override
    {
        if (aEvent && aEvent->getId() == tomecore::kEventOpenBook) opened.push_back(aEvent);
        else tomeqt::QtEventDispatcher::publishEvent(aEvent);
    }
    std::vector<SharedPtr<tomecore::Event>> opened;
};

// Builds the whole application on a dispatcher that the test supplies, so that events published
// during construction can be seen. Tests call start with the command line, then look at keeper for
// open-book requests, at recorder for delivered events and at the controller for what came up.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { shell_test::prepareEnvironment(); }
    void TearDown() override
    {
        // The recorder goes before the application, while the dispatcher and the arguments stay
        // until the fixture itself is destroyed.
        recorder.reset();
        app.reset();
    }
    // The dispatcher exists first, so the recorder sees what the constructor publishes.
    void start(std::vector<std::string> aArgs)
    {
        // Qt keeps using argc and argv for as long as the application object lives, so they are
        // held in the fixture and not in a local.
        args.reset(new shell_test::TestArgs(std::move(aArgs)));
        // The raw pointer gives access to opened; ownership passes to the shared pointer on the
        // next line, so keeper is valid only while dispatcher holds this object.
        keeper = new OpenKeepingDispatcher();
        dispatcher = SharedPtr<EventDispatcher>(keeper);
        recorder.reset(new shell_test::Recorder(dispatcher, {tomecore::kEventOpenBook, tomecore::kEventExit}));
        app.reset(new QtTomeApplication(args->argc, args->argv(), shell_test::offlineSettings(), dispatcher));
    }
    std::unique_ptr<shell_test::TestArgs> args;
    SharedPtr<EventDispatcher> dispatcher;
    OpenKeepingDispatcher *keeper = nullptr;
    std::unique_ptr<shell_test::Recorder> recorder;
    std::unique_ptr<QtTomeApplication> app;
};

TEST_F(ApplicationTest, OneArgumentPublishesOneOpenBookWithItsBytesAndNoWelcomeScreen)
{
    // The literal is split after \xbc because a hex escape takes all the hex digits that follow:
    // joined, the "c" of "cher" would become part of the escape.
    const std::string path = "/b\xc3\xbc" "cher/\xe6\x9c\xac book.tomeb";
    start({"Folimor", path});
    EXPECT_TRUE(recorder->events.empty());
    ASSERT_EQ(1u, keeper->opened.size());
    auto open = boost::dynamic_pointer_cast<tomeevents::OpenBookEvent>(keeper->opened[0]);
    ASSERT_TRUE(open);
    EXPECT_EQ(path, open->fPath);
    EXPECT_FALSE(app->controller()->getWelcomeScreen());
}

TEST_F(ApplicationTest, FileOpenRequestsPublishTheirPathAsUtf8)
{
    start({"Folimor"});
    const std::string path = "/tmp/\xc3\xa9t\xc3\xa9 & <b>/livre \xe6\x9c\xac.tomeb";
    QFileOpenEvent request(QString::fromUtf8(path.c_str()));
    // sendEvent delivers before it returns, so the request can be checked at once without running
    // an event loop. A count of one also shows that starting without a path published no request.
    QCoreApplication::sendEvent(app.get(), &request);
    ASSERT_EQ(1u, keeper->opened.size());
    auto open = boost::dynamic_pointer_cast<tomeevents::OpenBookEvent>(keeper->opened[0]);
    ASSERT_TRUE(open);
    EXPECT_EQ(path, open->fPath);
}

// The parameter is the number of paths after the program name.
class WelcomeArgumentsTest : public ApplicationTest, public ::testing::WithParamInterface<int> {};

TEST_P(WelcomeArgumentsTest, ShowsTheWelcomeScreenWithTheMenuBar)
{
    std::vector<std::string> argv{"Folimor"};
    // For 2 this adds /book0.tomeb and /book1.tomeb; for 0 only the program name is left. Neither
    // is the single path that opens a book.
    for (int i = 0; i < GetParam(); ++i) argv.push_back("/book" + std::to_string(i) + ".tomeb");
    start(argv);
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_TRUE(keeper->opened.empty());
    boost::shared_ptr<tomecore::MainWindow> welcome = app->controller()->getWelcomeScreen();
    ASSERT_TRUE(welcome);
    QMainWindow *window = dynamic_cast<tomeqt::QtMainWindow *>(welcome.get())->window();
    EXPECT_TRUE(window->isVisible());
    // The one menu bar sits in the welcome window.
    auto *bar = dynamic_cast<tomeqt::QtTomeMenuBar *>(app->controller()->getMenuBar().get());
    EXPECT_EQ(bar->menuBar(), window->menuBar());
}

// No argument, or two of them.
INSTANTIATE_TEST_SUITE_P(Arguments, WelcomeArgumentsTest, ::testing::Values(0, 2));

TEST_F(ApplicationTest, ExitWithNoBookQuitsWithZeroAndEmptiesTheCrashDumpFolder)
{
    start({"Folimor"});
    const std::string dumps = shell_test::dataFolder() + "/CrashDump";
    // Made after the start, so it is the exit that has to clear it. The subfolder with a file in
    // it checks that the clearing goes below the top level.
    boost::filesystem::create_directories(dumps + "/old");
    folimor_test::TempDir::write(dumps + "/1.dmp", "dump");
    folimor_test::TempDir::write(dumps + "/old/2.dmp", "dump");
    // The timer fires only once exec runs its loop. Published directly here, the quit would come
    // before there is a loop to end, and exec could then wait forever.
    QTimer::singleShot(0, [this] { tomecore::publishPlainEvent(dispatcher, tomecore::kEventExit); });
    EXPECT_EQ(0, QApplication::exec());
    EXPECT_EQ((std::vector<int>{tomecore::kEventExit}), recorder->ids());
    EXPECT_TRUE(boost::filesystem::is_directory(dumps));
    EXPECT_TRUE(boost::filesystem::is_empty(dumps));
    // The controller is already gone when exec returns, not only when the application object is
    // destroyed.
    EXPECT_FALSE(app->controller());
    // One launch and one session length were recorded, and the close of no book.
    boost::shared_ptr<tomecore::metrics::SQLiteMetricsDB> store =
        tomecore::metrics::SQLiteMetricsDB::open(shell_test::dataFolder());
    ASSERT_TRUE(store);
    std::string session, minute;
    std::vector<tomecore::metrics::MetricRow> rows;
    ASSERT_EQ(0, store->fetchBatch(session, minute, rows));
    // A multiset keeps repeated names, so a launch or session recorded twice would show as a count
    // of 2.
    std::multiset<std::string> names;
    for (const auto &row : rows) names.insert(row.name);
    EXPECT_EQ(1u, names.count("ApplicationLaunched"));
    EXPECT_EQ(1u, names.count("SessionDuration"));
    EXPECT_EQ(1u, names.count("BookClose"));
    EXPECT_EQ(0u, names.count("ApplicationCrashCount"));
    // The launch time reached the file at start.
    tomecore::AppData data;
    std::string time;
    EXPECT_EQ(0, data.getLastLaunchedTime(time));
    EXPECT_FALSE(time.empty());
}

TEST_F(ApplicationTest, ControllerShowsTheRecentProjectsAndDisablesBookEntries)
{
    {
        // Saved and destroyed before start, so that the application finds both projects in the
        // file.
        tomecore::AppData data;
        ASSERT_EQ(0, data.addRecentWorkspace("/p/one.tomeb"));
        ASSERT_EQ(0, data.addRecentWorkspace("/p/two.tomeb"));
        ASSERT_EQ(0, data.save());
    }
    start({"Folimor"});
    auto *bar = dynamic_cast<tomeqt::QtTomeMenuBar *>(app->controller()->getMenuBar().get());
    const Ui::QtTomeMenuBar &f = bar->tomeMenuBar()->form();
    QList<QAction *> entries = f.actionOpenRecent->actions();
    ASSERT_EQ(2, entries.size());
    // The project added last comes first in the menu.
    EXPECT_EQ(QString("/p/two.tomeb"), entries[0]->text());
    EXPECT_EQ(QString("/p/one.tomeb"), entries[1]->text());

    // Enabled by hand so that closeBook has something to turn off; otherwise the checks could pass
    // without it doing anything. No book is open, and the close still returns 0.
    bar->enableItem(tomecore::eMenuSaveBook);
    bar->enableItem(tomecore::eMenuCloseBook);
    EXPECT_EQ(0, app->controller()->closeBook(true));
    EXPECT_FALSE(f.actionSaveBook->isEnabled());
    EXPECT_FALSE(f.actionCloseBook->isEnabled());
    EXPECT_TRUE(f.actionNewBook->isEnabled());
}

// A meta-object cast by the handler base's name reaches the handler part of the object.
TEST_F(ApplicationTest, HandlerObjectsCastToTheirHandlerBase)
{
    start({"Folimor"});
    auto *bar = dynamic_cast<tomeqt::QtTomeMenuBar *>(app->controller()->getMenuBar().get());
    ASSERT_TRUE(bar);
    tomeqt::TomeMenuBar *menuBar = bar->tomeMenuBar();
    ASSERT_TRUE(menuBar);
    struct Case {
        const char *className;
        QObject *object;
        // The static_cast gives the address of the handler part, which with several base classes
        // can differ from that of the QObject part. Comparing it with the result of qt_metacast
        // catches a cast that returns the unadjusted object address.
        tomecore::EventHandler *handler;
    } cases[] = {
        {"QtTomeApplication", app.get(), static_cast<tomecore::EventHandler *>(app.get())},
        {"tomeqt::TomeMenuBar", menuBar, static_cast<tomecore::EventHandler *>(menuBar)},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(c.className, c.object->metaObject()->className());
        EXPECT_EQ(static_cast<void *>(c.handler), c.object->qt_metacast("tomecore::EventHandler")) << c.className;
        // The base is known only by its qualified name; the bare one must give null.
        EXPECT_EQ(nullptr, c.object->qt_metacast("EventHandler")) << c.className;
    }
}

TEST_F(ApplicationTest, AboutEventShowsTheAboutDialog)
{
    start({"Folimor"});
    tomecore::publishPlainEvent(dispatcher, tomecore::kEventAbout);
    int dialogs = 0;
    // No event loop runs here, so the dialog must be on screen when the publish returns. A dialog
    // that ran its own loop would block the test at the publish.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<tomeqt::AboutDialog *>(w) && w->isVisible()) ++dialogs;
    EXPECT_EQ(1, dialogs);
}

}  // namespace
