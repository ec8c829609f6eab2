// Qt platform services, offscreen: localised strings and the shipped catalogue, timers,
// the HTTP client against a loopback server, dialogs, mail links, the main window's
// areas, and the error-code table.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTranslator>
#include <QUrlQuery>

#include <boost/make_shared.hpp>

#include "AppErrorCode.h"
#include "MailCatcher.h"
#include "NonClosableProgressDialog.h"
#include "QtApplication.h"
#include "QtMainWindow.h"
#include "QtPlatform.h"
#include "QtTestApp.h"

using namespace appframework_test;

namespace {

// Gives each test its own application object. The platform is a plain member, so it is built
// before SetUp creates the application and is destroyed after TearDown has released it; its
// constructor and destructor must therefore work without one.
class AppPlatform : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the application is built, because Qt reads its environment settings,
        // such as the platform plugin, at that moment.
        prepareQtEnvironment();
        app.reset(new tomeqt::QtApplication(testArgs().argc, testArgs().argv));
    }
    void TearDown() override
    {
        // Objects marked with deleteLater are freed only when this event is delivered. It is
        // forced here while the application still exists; the null receiver means all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.reset();
    }
    // The cast is unchecked, so it holds only for strings made by the Qt platform.
    QString text(const boost::shared_ptr<tomecore::ILocaleString> &s)
    {
        return static_cast<tomeqt::QtLocaleString *>(s.get())->toQString();
    }
    std::unique_ptr<tomeqt::QtApplication> app;
    tomeqt::QtPlatform platform{"tomeres"};
};

// Answers each request with the next status of its list (the last one repeats), or
// never answers when the list is empty.
class LoopbackServer : public QObject {
public:
    explicit LoopbackServer(std::vector<int> statuses) : fStatuses(std::move(statuses))
    {
        // Port 0 lets the system pick a free port, so parallel runs do not collide. url() reads
        // the chosen port back.
        fServer.listen(QHostAddress::LocalHost, 0);
        connect(&fServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = fServer.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
            }
        });
    }
    // Server and client share one thread, so a request is answered only while the client's
    // blocking get runs an event loop.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(fServer.serverPort()) + "/metrics"; }
    int requests = 0;
    QByteArray lastRequest;

private:
    // A request may arrive in several pieces. They are collected per socket, and nothing is
    // counted until the blank line that ends the headers has come in.
    void onData(QTcpSocket *s)
    {
        QByteArray &buffer = fBuffers[s];
        buffer += s->readAll();
        if (!buffer.contains("\r\n\r\n")) return;
        // Counted before the check for an empty list, so unanswered requests count too.
        ++requests;
        lastRequest = buffer;
        // The socket stays open without a reply, so the client sees neither data nor an error and
        // has to run into its timeout.
        if (fStatuses.empty()) return;
        // The counter is already raised, hence the minus one. With {500, 503, 200} the third
        // request reads index 2 and gets 200; with {500} it reads min(2, 0) = 0 and gets 500
        // again.
        const int status = fStatuses[std::min<size_t>(requests - 1, fStatuses.size() - 1)];
        // The length 2 matches the body "ok". Closing the connection makes each attempt use a new
        // socket, and so a fresh buffer.
        s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        // Qt sends the bytes still waiting to be written before it closes the socket.
        s->disconnectFromHost();
    }
    QTcpServer fServer;
    std::vector<int> fStatuses;
    std::map<QTcpSocket *, QByteArray> fBuffers;
};

struct CountingHandler : tomecore::ITimerHandler {
    void onTimer() override { ++calls; }
    int calls = 0;
};

// Writes its attach and detach calls to a log held by reference. Several screens can share one
// log, which shows their relative order; the log must outlive them.
struct RecordingScreen : tomecore::IScreen {
    RecordingScreen(std::vector<std::string> &log, std::string name) : log(log), name(std::move(name)) {}
    void attach(tomecore::MainWindow &) override { log.push_back("attach " + name); }
    void detach(tomecore::MainWindow &) override { log.push_back("detach " + name); }
    std::vector<std::string> &log;
    std::string name;
};

}  // namespace

TEST(AppErrorCode, AuthoringErrorsMapToApplicationCodes)
{
    // 26 has a code of its own, and 29 and 30 share one. The other nonzero values tried, including
    // -1 and 31, fall back to 1, so an unlisted error does not turn into 0.
    const std::pair<int, int> table[] = {{0, 0}, {26, 21}, {29, 9}, {30, 9}, {12, 1}, {1, 1}, {-1, 1}, {31, 1}};
    for (const auto &row : table) EXPECT_EQ(row.second, tomecore::toAppErrorCode(row.first)) << row.first;
}

TEST_F(AppPlatform, CatalogueTranslatesEveryKeyAndArgFillsMarkersInOrder)
{
    // Before a locale is set, a key is returned as its own text.
    EXPECT_EQ("unknownKey", text(platform.createLocaleString("unknownKey")));
    platform.setLocale("en");
    EXPECT_STREQ("en", platform.getLocale());
    // The shipped catalogue holds every key, so no raw key reaches the user.
    QTranslator catalogue;
    // A separate translator is asked directly because it returns an empty string for a missing
    // entry. QCoreApplication::translate would return the key itself and hide the gap.
    ASSERT_TRUE(catalogue.load(QCoreApplication::applicationDirPath() + "/locale/Folimor_en.qm"));
    const std::pair<const char *, const char *> keys[] = {
        {"tomeres", "updatePromptTitle"}, {"tomeres", "updatePromptText"},
        {"tomeres", "updatePromptInformativeText"}, {"tomeres", "Install"}, {"QtMainWindow", "MainWindow"},
        {"CrashReportHandler", "%1-%2 - Crash Report"},
        {"CrashReportHandler",
         "Application : %1 \n\nPlease attach the file \"%2\" from the \"%3\" directory to the mail and send"}};
    for (const auto &k : keys) EXPECT_FALSE(catalogue.translate(k.first, k.second).isEmpty()) << k.second;
    EXPECT_EQ("Install", text(platform.createLocaleString("Install")));
    EXPECT_EQ("Update Available", text(platform.createLocaleString("updatePromptTitle")));
    EXPECT_EQ("Folimor", QCoreApplication::translate("QtMainWindow", "MainWindow"));
    // Only the _en catalogues are installed: the French one is not.
    EXPECT_EQ("testFrenchOnly", text(platform.createLocaleString("testFrenchOnly")));
    EXPECT_EQ("unknownKey", text(platform.createLocaleString("unknownKey")));

    // Each arg call fills the next marker and returns a string to chain on, so 3 comes before 10.
    EXPECT_EQ("3 of 10 pages", text(platform.createLocaleString("testCount")->arg(3)->arg(10)));
    // The bytes c3 a9 and c3 a0 are UTF-8 for é and à; read as Latin-1 they would become two
    // characters each. The number appears without trailing zeros.
    EXPECT_EQ("2.5 of déjà pages", text(platform.createLocaleString("testCount")->arg(2.5)->arg("d\xc3\xa9j\xc3\xa0")));
}

TEST_F(AppPlatform, TimersFireThroughTheirHandlerAndANewIntervalCountsFromTheChange)
{
    CountingHandler handler;
    auto shot = platform.createTimer(0);
    shot->setHandler(&handler);
    shot->setSingleShot(true);
    shot->start();
    // A zero interval fires on a pass of the event loop. Several passes give a repeating timer the
    // chance to fire again, so a count of 1 proves the single shot.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(1, handler.calls);

    auto timer = platform.createTimer(120000);
    timer->start();
    // The interface offers no remaining time, so the underlying timer is fetched with a cast.
    tomeqt::Timer *t = static_cast<tomeqt::QtTimer *>(timer.get())->timer();
    ASSERT_TRUE(t->isActive());
    timer->setInterval(300000);
    EXPECT_TRUE(t->isActive());
    // The old interval could leave at most 120000 ms. The margin of one second below 300000 covers
    // the time spent between the two calls.
    EXPECT_GT(t->remainingTime(), 299000);
}

TEST_F(AppPlatform, HttpGetRetriesAfterTwoFailuresAndSucceeds)
{
    // Two error replies use up the first two attempts, and the third succeeds, so exactly three
    // requests are expected.
    LoopbackServer server({500, 503, 200});
    auto client = platform.createHttpClient();
    EXPECT_TRUE(client->get(server.url()));
    EXPECT_EQ(3, server.requests);
    EXPECT_TRUE(server.lastRequest.contains("User-Agent: Tome\r\n")) << server.lastRequest.toStdString();
    EXPECT_TRUE(server.lastRequest.startsWith("GET /metrics "));
}

TEST_F(AppPlatform, HttpGetGivesUpAfterThreeFailedOrSilentAttempts)
{
    LoopbackServer failing({500});
    tomeqt::QtHttpClient client;
    EXPECT_FALSE(client.get(failing.url()));
    EXPECT_EQ(3, failing.requests);

    LoopbackServer silent({});
    // Three silent attempts now wait about 450 ms in total for replies.
    client.client()->setAttemptTimeout(150);
    EXPECT_FALSE(client.get(silent.url()));
    EXPECT_EQ(3, silent.requests);
}

TEST_F(AppPlatform, EscapeKeepsANonCancellableDialogOpen)
{
    // The second argument says whether the user may cancel. With false, the button, the window's
    // close control and the Escape key must all be out of action.
    tomeqt::NonClosableProgressDialog dialog(nullptr, false);
    dialog.show();
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(dialog.isModal());
    EXPECT_TRUE(dialog.findChildren<QPushButton *>().isEmpty()) << "no cancel button";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.wasCanceled());

    // The counterpart shows that the key event really arrives: the same key closes this dialog.
    // Without it, the checks above could pass with a key that had no effect.
    tomeqt::NonClosableProgressDialog cancellable(nullptr, true);
    cancellable.show();
    QKeyEvent escape2(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&cancellable, &escape2);
    EXPECT_FALSE(cancellable.isVisible());
    cancellable.setAllowCancel(false);
    EXPECT_TRUE(cancellable.findChildren<QPushButton *>().isEmpty());
}

TEST_F(AppPlatform, ConfirmAnswersWhetherOkWasChosen)
{
    for (bool chooseOk : {true, false}) {
        // confirm blocks in its own event loop, so the click is queued beforehand and runs inside
        // that loop, when the box is the active modal widget.
        QTimer::singleShot(0, [chooseOk] {
            QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // This leaves only the lambda, not the test, if no box is found.
            ASSERT_NE(nullptr, box);
            EXPECT_EQ(QMessageBox::Ok, box->standardButton(box->defaultButton()));
            EXPECT_EQ("Send the report?", box->text());
            box->button(chooseOk ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        EXPECT_EQ(chooseOk, platform.confirm("Send the report?"));
    }
}

TEST_F(AppPlatform, MailLinkKeepsSubjectAndBodyInTheirOwnFields)
{
    MailCatcher catcher;
    // Qt hands mailto links to the catcher's slot, found by the name "open", so no mail program
    // starts. The handler is removed right after the call, because the catcher lives only in this
    // test.
    QDesktopServices::setUrlHandler("mailto", &catcher, "open");
    // Unescaped, "&cc=" in the subject would begin a new field, "#b" in the body would begin a
    // fragment, and the lone percent sign would be a broken escape.
    platform.sendMail("support@example.com", "Folimor-1.1.0.0 - Crash Report&cc=x@y.z", "Line one\n\nuse \"a#b\" & 100%");
    QDesktopServices::unsetUrlHandler("mailto");
    ASSERT_EQ(1u, catcher.urls.size());
    const QUrl url = catcher.urls[0];
    EXPECT_EQ("mailto", url.scheme());
    EXPECT_EQ("support@example.com", url.path());
    const QUrlQuery query(url);
    EXPECT_EQ("Folimor-1.1.0.0 - Crash Report&cc=x@y.z", query.queryItemValue("subject", QUrl::FullyDecoded));
    EXPECT_EQ("Line one\n\nuse \"a#b\" & 100%", query.queryItemValue("body", QUrl::FullyDecoded));
    EXPECT_FALSE(query.hasQueryItem("cc"));
    EXPECT_TRUE(url.fragment().isEmpty());
}

TEST_F(AppPlatform, MainWindowFormAndAreas)
{
    tomeqt::QtMainWindow window(new QMainWindow);
    QMainWindow *w = window.window();
    EXPECT_EQ("QtMainWindow", w->objectName());
    EXPECT_EQ(QSize(600, 400), w->size());
    EXPECT_EQ("centralwidget", w->centralWidget()->objectName());
    EXPECT_EQ("leftDock", window.leftDock()->objectName());
    // Without features, the user can neither close, move nor float the dock.
    EXPECT_EQ(QDockWidget::NoDockWidgetFeatures, window.leftDock()->features());
    EXPECT_EQ(Qt::RightDockWidgetArea, window.rightDock()->allowedAreas());
    EXPECT_EQ(Qt::LeftDockWidgetArea, w->corner(Qt::BottomLeftCorner));
    // A child widget counts as visible only when its window is shown, so hidden docks prove
    // nothing before this call.
    w->show();
    EXPECT_FALSE(window.leftDock()->isVisible());
    EXPECT_FALSE(window.rightDock()->isVisible());

    boost::shared_ptr<tomecore::IWidget> left(new tomeqt::QtWidget(new QWidget)), centre(new tomeqt::QtWidget(new QWidget)),
        centre2(new tomeqt::QtWidget(new QWidget));
    // Area 0 is the left dock, 1 the centre and 2 the right dock. An empty pointer clears an area
    // and hides its dock.
    window.setView(0, left);
    EXPECT_TRUE(window.leftDock()->isVisible());
    window.setView(2, boost::shared_ptr<tomecore::IWidget>());
    EXPECT_FALSE(window.rightDock()->isVisible());
    window.setView(1, centre);
    QWidget *first = dynamic_cast<tomeqt::QtWidget *>(centre.get())->widget();
    EXPECT_EQ(first, w->centralWidget());
    window.setView(1, centre2);
    // QMainWindow deletes a central widget that is replaced while still in place, and it does so
    // through a deferred delete. Delivering those events now makes such a loss show up; the old
    // view must be taken out first, because its wrapper still uses it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(nullptr, dynamic_cast<tomeqt::QtWidget *>(centre.get())->widget()) << "the old view is not deleted";
    EXPECT_EQ(nullptr, first->parent());
    window.setView(0, boost::shared_ptr<tomecore::IWidget>());
    EXPECT_FALSE(window.leftDock()->isVisible());
    EXPECT_EQ(nullptr, dynamic_cast<tomeqt::QtWidget *>(left.get())->widget()->parent());

    boost::shared_ptr<tomecore::IToolBar> bar(new tomeqt::QtToolBar(new QToolBar));
    window.setToolBar(bar);
    EXPECT_EQ(w, dynamic_cast<tomeqt::QtToolBar *>(bar.get())->toolBar()->parentWidget());
    window.setToolBar(boost::shared_ptr<tomecore::IToolBar>());
    EXPECT_EQ(nullptr, dynamic_cast<tomeqt::QtToolBar *>(bar.get())->toolBar()->parentWidget());

    window.setTitle("Folimor \xe2\x80\x93 book");
    EXPECT_EQ(QString::fromUtf8("Folimor \xe2\x80\x93 book"), w->windowTitle());
    window.setEnabled(false);
    EXPECT_FALSE(w->isEnabled());

    std::vector<std::string> log;
    auto a = boost::make_shared<RecordingScreen>(log, "a"), b = boost::make_shared<RecordingScreen>(log, "b");
    window.setScreen(a);
    // Setting the current screen again must do nothing; the log below has a single "attach a".
    window.setScreen(a);
    window.setScreen(b);
    // An empty pointer detaches the current screen and attaches none.
    window.setScreen(boost::shared_ptr<tomecore::IScreen>());
    EXPECT_EQ((std::vector<std::string>{"attach a", "detach a", "attach b", "detach b"}), log);
}

TEST_F(AppPlatform, AMenuBarMovedBetweenWindowsOrReplacedIsNotDeleted)
{
    tomeqt::QtMainWindow first(new QMainWindow), second(new QMainWindow);
    auto *a = new tomeqt::QtMenuBar(new QMenuBar), *b = new tomeqt::QtMenuBar(new QMenuBar);
    boost::shared_ptr<tomecore::IMenuBar> barA(a), barB(b);
    first.setMenuBar(barA);
    // menuWidget() only reports what is there, while QMainWindow::menuBar() would create a bar if
    // the window had none.
    EXPECT_EQ(a->menuBar(), first.window()->menuWidget());
    second.setMenuBar(barA);
    EXPECT_EQ(a->menuBar(), second.window()->menuWidget());
    // The first window has already given barA away, so it takes barB without touching barA. Moving
    // barB on then replaces barA in the second window, the step where Qt would delete the old bar.
    first.setMenuBar(barB);
    second.setMenuBar(barB);
    // Any deletion posted by the replacement takes effect here, before the bar is looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(nullptr, a->menuBar());
    EXPECT_EQ(b->menuBar(), second.window()->menuWidget());
    second.setMenuBar(barA);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(nullptr, b->menuBar());
    EXPECT_EQ(a->menuBar(), second.window()->menuWidget());
}

TEST_F(AppPlatform, AMenuBarMovedIntoAShownWindowShowsWithIt)
{
    tomeqt::QtMainWindow first(new QMainWindow), second(new QMainWindow);
    auto *a = new tomeqt::QtMenuBar(new QMenuBar);
    boost::shared_ptr<tomecore::IMenuBar> bar(a);
    first.setMenuBar(bar);
    first.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(a->menuBar()->isVisible());
    // The first window goes, the second comes; no event is handled in between.
    first.hide();
    second.show();
    // Qt hides a widget when it gets a new parent, and a window already on screen does not show it
    // again by itself. The bar must be shown within this call, as no events are processed before
    // the check.
    second.setMenuBar(bar);
    EXPECT_TRUE(a->menuBar()->isVisible());
    EXPECT_EQ(second.window(), a->menuBar()->window());
    // A window shown after it got the menu bar shows it too.
    tomeqt::QtMainWindow third(new QMainWindow);
    // The reverse order: the bar arrives while the window is still hidden and has to appear
    // together with it.
    third.setMenuBar(bar);
    third.show();
    EXPECT_TRUE(a->menuBar()->isVisible());
}

TEST_F(AppPlatform, ToolLabelIgnoresClicksAndFocus)
{
    tomeqt::TomeToolLabel label(nullptr);
    EXPECT_EQ(Qt::NoFocus, label.focusPolicy());
    EXPECT_EQ(Qt::ToolButtonTextUnderIcon, label.toolButtonStyle());
    int pressed = 0;
    QObject::connect(&label, &QToolButton::pressed, [&] { ++pressed; });
    label.show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the press at once, so the counter and the button state can be read
    // without an event loop.
    QApplication::sendEvent(&label, &press);
    EXPECT_EQ(0, pressed);
    EXPECT_FALSE(label.isDown());
}
