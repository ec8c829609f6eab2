// The inspector, the preview frame and the previewer's window lifecycle with a recording
// manager whose canvas is a plain widget.
#include "BookViewManager_Ovello.h"
#include "BookViewManager_Touch.h"
#include "BookViewManager_Vesk.h"
#include "IPreviewer.h"
#include "LeafwebProcess.h"
#include "OvelloGenInvoker.h"
#include "PreviewFrame.h"
#include "PreviewPrograms.h"
#include "PreviewerController.h"
#include "PropertyInspector.h"

#include "PreviewerTestSupport.h"
#include "ServerRegistry.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QFile>
#include <QUuid>

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FileSystemHelper.h"
#include "ScopedEnv.h"
#include "TestTempDir.h"

using namespace previewer_test;

namespace {

// Counts the reports of a close, so a test can tell none, one and a repeated one apart.
class Closed : public IPreviewerEventHandler {
public:
    void previewerClosed() override { ++count; }
    int count = 0;
};

// Objects released with deleteLater are destroyed by a posted event. The tests run no event loop
// at their top level, so they deliver those events here, at a moment of their own choosing.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A missing label gives "(none)" in place of a null dereference, so the comparison in the test
// fails with a readable value.
QString text(QWidget *aParent, const char *aName)
{
    QLabel *label = aParent->findChild<QLabel *>(QString::fromLatin1(aName));
    return label ? label->text() : QStringLiteral("(none)");
}

// The slot is looked up by name through the meta-object, so the test needs no C++ access to it.
// The direct connection runs it before this returns, and false means that no such slot could be
// called.
bool invoke(QObject *aObject, const char *aSlot)
{
    return QMetaObject::invokeMethod(aObject, aSlot, Qt::DirectConnection);
}

// The manager belongs to the registry and the windows to the controller, both of which outlive a
// single test. The fixture holds plain or guarded pointers to them and has to undo its
// registrations at the end.
class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointer stays valid until the registry is given another in-process manager,
        // which destroys this one.
        manager = new RecordingManager();
        BookViewManagerRegistry::instance().setInProcessManager(std::unique_ptr<BookViewManagerImpl>(manager));
        closed = boost::make_shared<Closed>();
    }
    void TearDown() override
    {
        PreviewerController &controller = PreviewerController::instance();
        // The order matters. The handler goes first so that this close is not reported to it; the
        // windows are then closed and really deleted; after that the manager they call can be
        // destroyed. The view comes last and is already null if it died as a child of the frame.
        controller.eventHandler.reset();
        controller.close();
        flushDeletes();
        BookViewManagerRegistry::instance().setInProcessManager(nullptr);
        delete view.data();
    }
    // The previewer open on the creator's book at a location, with the handler set.
    void preview(int aLocation)
    {
        // The previewer is a local handle that is gone when this returns, while the windows stay
        // open, because the controller holds them. The view is fetched after the open and guarded,
        // so tests can see when it is destroyed.
        boost::shared_ptr<IPreviewer> previewer;
        createInlinePreviewer(previewer);
        previewer->setEventHandler(closed);
        previewer->previewBook(quorsdk::SharedPtr<quorsdk::IDigitalBook>(), aLocation);
        view = manager->view;
    }
    // The controller is asked each time, since a close clears its pointers and the next preview
    // creates new windows.
    PreviewFrame *frame() const { return PreviewerController::instance().frame; }
    PropertyInspector *inspector() const { return PreviewerController::instance().inspector; }

    RecordingManager *manager = nullptr;
    boost::shared_ptr<Closed> closed;
    QPointer<QWidget> view;
};

TEST_F(WindowsTest, PreviewOpensTheBookOnDeviceOneAtTheLocation)
{
    preview(4);
    ASSERT_TRUE(frame());
    ASSERT_TRUE(inspector());
    // Device 1 is set before the book is opened, because the manager needs its screen first. The
    // flag 0 stands for portrait, and drawing comes after the location is reached.
    EXPECT_EQ((std::vector<std::string>{"setDevice 1 0", "openBook", "gotoLocation 4", "gotoLocation 4", "drawPage"}),
              manager->calls);
    EXPECT_EQ(Qt::ApplicationModal, frame()->windowModality());
    EXPECT_TRUE(frame()->windowFlags() & Qt::FramelessWindowHint);
    // Without this attribute being off, closing the last preview window could end the application
    // that embeds the previewer.
    EXPECT_FALSE(frame()->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_FALSE(inspector()->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(QStringLiteral("PreviewFrame"), frame()->objectName());
    EXPECT_TRUE(frame()->styleSheet().contains(":icon/Slate Lux 8.9"));
    // The frame becomes the parent of the canvas, so deleting the frame deletes the canvas too;
    // the closing tests rely on it.
    EXPECT_EQ(frame(), view->parentWidget());
    EXPECT_EQ(frame()->screenArea(), view->geometry());
    EXPECT_EQ(QPoint(50, 50), inspector()->pos());
    EXPECT_EQ(QSize(280, 300), inspector()->size());
    // Locations count from 0 and the label from 1, so location 4 is page 5. The percentage drops
    // its fraction: 5 of 12 is 41.67 and shows as 41, and the next page, 6 of 12, is exactly 50.
    EXPECT_EQ(QStringLiteral("Page 5 of 12"), text(inspector(), "pageLabel"));
    EXPECT_EQ(QStringLiteral("41 %"), text(inspector(), "percentLabel"));

    manager->calls.clear();
    invoke(frame(), "navigateRight");
    EXPECT_EQ(QStringLiteral("Page 6 of 12"), text(inspector(), "pageLabel"));
    EXPECT_EQ(QStringLiteral("50 %"), text(inspector(), "percentLabel"));
    EXPECT_EQ((std::vector<std::string>{"nextPage", "gotoLocation 5", "drawPage", "drawPage"}), manager->calls);
}

TEST_F(WindowsTest, InspectorPercentLocationsAndDevices)
{
    // The panel is built alone on its own notifier, so no frame reacts to its signals and the log
    // holds just what the panel itself causes.
    auto notifier = boost::make_shared<EventNotifier>();
    SignalLog log(notifier.get());
    PropertyInspector panel(notifier);
    // The panel reads the number of locations from the controller, not from an argument, so it is
    // set there before traversal is enabled.
    PreviewerController::instance().locationCount = 300;
    panel.enableLocationTraversal(0);
    panel.changeLocationIndicator(1);
    // 1 of 300 is a third of a percent, which would be cut to 0; the first page is expected to
    // show 1 all the same. 150 of 300 gives 50 by plain division.
    EXPECT_EQ(QStringLiteral("1 %"), text(&panel, "percentLabel"));
    panel.changeLocationIndicator(150);
    EXPECT_EQ(QStringLiteral("50 %"), text(&panel, "percentLabel"));

    // Without locations: no division, nothing emitted.
    panel.disableLocationTraversal();
    log.entries.clear();
    QLineEdit *box = panel.findChild<QLineEdit *>("locationTextBox");
    ASSERT_TRUE(box);
    // A number is typed although traversal is off, so the silence checked below comes from the
    // disabled state and not from an empty box.
    box->setText("3");
    panel.gotoCustomLocation();
    invoke(&panel, "gotoSliderLocation");
    EXPECT_EQ(QStringLiteral("0 %"), text(&panel, "percentLabel"));
    EXPECT_TRUE(log.entries.empty());

    PreviewerController::instance().locationCount = 12;
    panel.enableLocationTraversal(0);
    // Each case holds the typed text, the location that must be emitted, counted from 0, and the
    // page number shown, counted from 1.
    struct Case {
        const char *typed;
        int location, indicator;
    };
    // Input is clamped to pages 1 to 12: "0" and "-4" go to page 1, which is location 0, and "99"
    // goes to page 12, which is location 11. "7" is in range and becomes location 6.
    for (const Case &c : {Case{"0", 0, 1}, Case{"-4", 0, 1}, Case{"99", 11, 12}, Case{"7", 6, 7}}) {
        log.entries.clear();
        box->setText(c.typed);
        panel.gotoCustomLocation();
        // At least two entries are required before they are indexed. More may follow them, so the
        // whole list is not compared.
        ASSERT_GE(log.entries.size(), 2u) << c.typed;
        EXPECT_EQ("gotoLocation " + std::to_string(c.location), log.entries[0]) << c.typed;
        EXPECT_EQ("indicator " + std::to_string(c.indicator), log.entries[1]) << c.typed;
        // The box is rewritten with the page actually reached, so typing 99 leaves 12 in it.
        EXPECT_EQ(QString::number(c.indicator), box->text()) << c.typed;
    }

    QComboBox *devices = panel.findChild<QComboBox *>("deviceComboBox");
    ASSERT_TRUE(devices);
    QStringList items;
    // Item data is the device id less one, hence the added 1. Separators carry no data and are
    // written as a bar, so the joined text checks the order and the grouping together.
    for (int i = 0; i < devices->count(); ++i)
        items << (devices->itemData(i).isValid() ? QString::number(devices->itemData(i).toInt() + 1) : QStringLiteral("|"));
    EXPECT_EQ(QStringLiteral("1 2 3 | 4 5 | 6 7 | 8 9"), items.join(' '));
    auto *model = qobject_cast<QStandardItemModel *>(devices->model());
    ASSERT_TRUE(model);
    for (int i = 0; i < devices->count(); ++i) {
        if (!devices->itemData(i).isValid()) continue;
        const int id = devices->itemData(i).toInt() + 1;
        const bool off = id == 3 || id == 4 || id == 5 || id == 6 || id == 8;
        // Selectable is 1 and enabled is 32, together 0x21 or 33. For a device that is off, the
        // mask -1 keeps all bits and the flags must be -34, which is every bit but those two. For
        // the others the mask keeps just the two bits, and both must be set.
        EXPECT_EQ(off ? -34 : int(Qt::ItemIsSelectable | Qt::ItemIsEnabled), int(model->item(i)->flags()) & (off ? -1 : 0x21))
            << id;
    }
    log.entries.clear();
    // Choosing by name runs the same path as a click in the list. The signal carries 8, the item's
    // data, which means device 9, and a device change also puts the zoom back to its start.
    devices->setCurrentIndex(devices->findText("Open Tablet"));
    EXPECT_EQ((std::vector<std::string>{"deviceChange 8", "orientationIcon", "resetZoomToInit"}), log.entries);

    // Selecting the zoom already shown emits nothing.
    log.entries.clear();
    // A combo box signals a change of index only when the index differs, and the panel already
    // shows the initial zoom.
    panel.resetZoomIndexToInit();
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(WindowsTest, FrameZoomStepsAndSlotsWithoutACanvas)
{
    preview(0);
    SignalLog log(PreviewerController::instance().notifier.get());
    // The preview starts at the lowest zoom step, so stepping out has nowhere to go and must not
    // emit a change to the same value.
    invoke(frame(), "zoomOut");
    EXPECT_TRUE(log.entries.empty());
    // The application-wide context lets the key work while the inspector, a separate window, has
    // the focus.
    bool zoomInKey = false;
    for (QShortcut *shortcut : frame()->findChildren<QShortcut *>())
        zoomInKey = zoomInKey || (shortcut->key() == QKeySequence(Qt::CTRL + Qt::Key_Equal) &&
                                  shortcut->context() == Qt::ApplicationShortcut);
    EXPECT_TRUE(zoomInKey);
    manager->calls.clear();
    invoke(frame(), "zoomIn");
    // The inspector, connected before the log, selects "200%" inside the emission.
    EXPECT_EQ((std::vector<std::string>{"zoomChange 200", "resetZoomIndex 1"}), log.entries);
    // The signal carries a percentage and the manager takes a factor, so 200 becomes setZoom 2.
    EXPECT_EQ((std::vector<std::string>{"setZoom 2"}), manager->calls);
    EXPECT_EQ(QStringLiteral("200%"), inspector()->findChild<QComboBox *>("zoomComboBox")->currentText());
    // Two more steps reach the upper limit of 400, so the fourth zoomIn emits nothing and leaves
    // the value alone.
    for (int i = 0; i < 2; ++i) invoke(frame(), "zoomIn");
    log.entries.clear();
    invoke(frame(), "zoomIn");
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(400.0f, frame()->zoomPercent());

    // At the first page a step back moves nothing: only the zoom is reset (from 400%).
    manager->page = 0;
    manager->calls.clear();
    log.entries.clear();
    invoke(frame(), "previousPage");
    EXPECT_EQ((std::vector<std::string>{"previousPage", "setZoom 1"}), manager->calls);
    EXPECT_EQ((std::vector<std::string>{"zoomChange 100", "resetZoomToInit"}), log.entries);

    // A frame without a canvas does nothing and says nothing.
    auto notifier = boost::make_shared<EventNotifier>();
    // The second frame gets a notifier of its own, so signals of the open preview cannot reach
    // this log.
    SignalLog bare(notifier.get());
    PreviewFrame empty(notifier);
    // The frame does have a manager, so it is the absent canvas, not a null manager, that has to
    // stop the slots.
    empty.setManager(manager);
    manager->calls.clear();
    for (const char *slot : {"nextPage", "previousPage", "scrollDown", "scrollUp", "gotoCover", "gotoBeginning"})
        invoke(&empty, slot);
    QMetaObject::invokeMethod(&empty, "gotoLocation", Qt::DirectConnection, Q_ARG(int, 3));
    QMetaObject::invokeMethod(&empty, "zoom", Qt::DirectConnection, Q_ARG(float, 200.0f));
    EXPECT_TRUE(manager->calls.empty());
    EXPECT_TRUE(bare.entries.empty());
}

TEST_F(WindowsTest, APressInsideTheScreenStartsNoDragOneOnTheSkinDoes)
{
    preview(0);
    PreviewFrame *f = frame();
    const QPoint start = f->pos();
    // Sends a left-button press, move and release straight to the frame. As in real Qt events, the
    // move names no button but reports the left one as held, and the release reports none held.
    auto drag = [f](QPoint aFrom, QPoint aBy) {
        QMouseEvent press(QEvent::MouseButtonPress, aFrom, f->mapToGlobal(aFrom), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(f, &press);
        const QPoint to = aFrom + aBy;
        QMouseEvent move(QEvent::MouseMove, to, f->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f, &move);
        // The global position is worked out again after the move, so on a frame that was dragged
        // it lies a further step away. The expected offset of a single step therefore also shows
        // that the release does not move the frame.
        QMouseEvent release(QEvent::MouseButtonRelease, to, f->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(f, &release);
    };
    drag(f->screenArea().center(), QPoint(30, 20));
    EXPECT_EQ(start, f->pos());
    // Half of the screen area's left edge is a point on the skin beside the screen.
    drag(QPoint(f->screenArea().left() / 2, 200), QPoint(30, 20));
    EXPECT_EQ(start + QPoint(30, 20), f->pos());
}

TEST_F(WindowsTest, EveryWayOfClosingReportsOnceAfterTheWindowsAreGone)
{
    const std::vector<std::string> ways{"button", "window", "previewer"};
    for (const std::string &way : ways) {
        closed->count = 0;
        preview(2);
        // Guarded pointers are needed because the controller's own pointers no longer lead to the
        // windows after the close, yet the test must see when they are destroyed.
        QPointer<PreviewFrame> shown = frame();
        QPointer<PropertyInspector> panel = inspector();
        if (way == "button") shown->findChild<QPushButton *>("closeButton")->click();
        else if (way == "window") shown->close();
        else {
            // A fresh previewer object closes windows that another one opened; this works because
            // both act on the same controller.
            boost::shared_ptr<IPreviewer> previewer;
            createInlinePreviewer(previewer);
            previewer->close();
        }
        // Hidden at once, deleted later; the creator hears of it once they are gone.
        ASSERT_FALSE(shown.isNull()) << way;
        EXPECT_FALSE(shown->isVisible()) << way;
        EXPECT_EQ(0, closed->count) << way;
        flushDeletes();
        EXPECT_TRUE(shown.isNull()) << way;
        EXPECT_TRUE(panel.isNull()) << way;
        EXPECT_TRUE(view.isNull()) << way;
        EXPECT_EQ(1, closed->count) << way;
        // This second close finds no windows. As the end of the test shows, such a close does tell
        // a handler that is set, so the first report must have used the handler up for the count
        // to stay at 1.
        PreviewerController::instance().close();
        flushDeletes();
        EXPECT_EQ(1, closed->count) << way;
    }
    // Without windows the handler still hears of the close, at once.
    PreviewerController::instance().eventHandler = closed;
    closed->count = 0;
    PreviewerController::instance().close();
    EXPECT_EQ(1, closed->count);
}

TEST_F(WindowsTest, EachPreviewStartsOnDeviceOneInPortrait)
{
    preview(0);
    // The signal value is one less than the device id, so 2 selects device 3. In orientationChange
    // the flag is true for portrait, so false turns the device to landscape.
    QMetaObject::invokeMethod(frame(), "deviceChange", Qt::DirectConnection, Q_ARG(int, 2));
    QMetaObject::invokeMethod(frame(), "orientationChange", Qt::DirectConnection, Q_ARG(bool, false));
    EXPECT_EQ(3, PreviewerController::instance().currentDeviceId);
    EXPECT_TRUE(PreviewerController::instance().landscape);
    EXPECT_TRUE(frame()->styleSheet().contains(":icon/Slate Phone L"));
    PreviewerController::instance().close();
    flushDeletes();
    // The calls of the first preview are dropped so that front() is the first call of the second
    // one, which must be back on device 1 without the turn.
    manager->calls.clear();
    preview(1);
    EXPECT_EQ(1, PreviewerController::instance().currentDeviceId);
    EXPECT_FALSE(PreviewerController::instance().landscape);
    EXPECT_EQ("setDevice 1 0", manager->calls.front());
    const DeviceProfile *one = findDeviceById(1);
    EXPECT_EQ(QSize(int(one->scaledSkinWidth), int(one->scaledSkinHeight)), frame()->size());
}

// A manager call that runs a nested event loop in which the previewer is closed.
class ClosingManager : public RecordingManager {
public:
    // Closes the previewer and delivers pending deletions while the frame's slot is still on the
    // stack. Were the frame deleted here, the slot would return into a destroyed object; the frame
    // pointer is noted to prove that it is still there.
    bool nextPage() override
    {
        PreviewerController::instance().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frameDuringCall = PreviewerController::instance().frame;
        return RecordingManager::nextPage();
    }
    QPointer<PreviewFrame> frameDuringCall;
};

TEST_F(WindowsTest, ACloseDuringAManagerCallWaitsForTheCall)
{
    auto *closing = new ClosingManager();
    manager = closing;
    // Registering the new manager destroys the one from SetUp, so the fixture's pointer was
    // switched to the new one just before.
    BookViewManagerRegistry::instance().setInProcessManager(std::unique_ptr<BookViewManagerImpl>(closing));
    preview(0);
    QPointer<PreviewFrame> shown = frame();
    invoke(shown, "nextPage");
    // During the call the controller still had its frame and nothing was reported. Once the slot
    // has returned, the delayed close has been carried out: the controller's pointer is cleared,
    // and the deletion and the single report follow with the next flush.
    EXPECT_TRUE(closing->frameDuringCall);
    EXPECT_EQ(0, closed->count);
    EXPECT_FALSE(PreviewerController::instance().frame);
    flushDeletes();
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(1, closed->count);
}

TEST_F(WindowsTest, ABookToCompileIsPreviewedFromAPrivateCopyDeletedAtClose)
{
    folimor_test::TempDir dir("compile");
    // The compiler run by this test takes its exit code and its way of failing from these two
    // variables. The scoped objects keep the settings from leaking into other tests.
    folimor_test::ScopedEnv exitCode("STANDIN_EXIT");
    folimor_test::ScopedEnv mode("STANDIN_MODE");
    folimor_test::TempDir::write(dir.file("Book.EPUB"), "fixed=true\n");
    // The compiled book is opened by the render-server manager, not the in-process one, so a
    // second recorder is registered. The registry owns it and the raw pointer is for reading.
    auto *server = new RecordingManager();
    BookViewManagerRegistry::instance().setRenderServerManager(std::unique_ptr<BookViewManagerImpl>(server));
    boost::shared_ptr<IPreviewer> previewer;
    createInlinePreviewer(previewer);

    // Exit 1 counts as success.
    exitCode.set("1");
    previewer->previewBookFile(dir.file("Book.EPUB"));
    const std::string copy = PreviewerController::instance().compiledPath;
    // The copy must lie directly in the private folder: everything before the last slash is
    // compared with it.
    EXPECT_EQ(previewerPrivateFolder(), copy.substr(0, copy.rfind('/')));
    // The file name starts with a UUID in braces: 32 hex digits, 4 hyphens and 2 braces make the
    // 38 characters cut out here. A text that is not a UUID would parse to a null one.
    EXPECT_TRUE(QUuid(QString::fromStdString(copy.substr(copy.rfind('/') + 1, 38))).isNull() == false) << copy;
    EXPECT_EQ(".tarq", copy.substr(copy.size() - 5));
    // The size is checked before calls[1] is read; the open is the second call, after the one that
    // comes first for the device.
    ASSERT_GE(server->calls.size(), 2u);
    EXPECT_EQ("openBook " + copy, server->calls[1]);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(copy)));
    view = server->view;
    previewer->close();
    // The copy has to be gone after the windows are, and the book it was made from is not what is
    // checked here.
    flushDeletes();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(copy)));

    // Exit 2, a crash or no output: nothing is opened.
    for (const char *failure : {"exit", "crash", "no-output"}) {
        // One cause is tried at a time: "exit" sets code 2 with no special mode, while "crash" and
        // "no-output" keep code 0, so that the code alone cannot give the failure away.
        exitCode.set(std::string(failure) == "exit" ? "2" : "0");
        mode.set(std::string(failure) == "exit" ? "" : failure);
        server->calls.clear();
        previewer->previewBookFile(dir.file("Book.EPUB"));
        EXPECT_TRUE(server->calls.empty()) << failure;
        EXPECT_FALSE(PreviewerController::instance().compiledFile) << failure;
        previewer->close();
        flushDeletes();
    }
    // The view is deleted before the registry destroys the manager that made it. The guarded
    // pointer is null if a frame has already taken the view with it.
    delete server->view.data();
    BookViewManagerRegistry::instance().setRenderServerManager(nullptr);
}

}  // namespace

namespace {

// The message box over the frame that names the missing programs; none when there is none.
QMessageBox *missingProgramsBox(PreviewFrame *aFrame)
{
    // The search covers the frame's children, so a box that was given another parent would not be
    // found. A null frame gives null.
    return aFrame ? aFrame->findChild<QMessageBox *>(QStringLiteral("missingProgramsBox")) : nullptr;
}

TEST_F(WindowsTest, AProgramThePreviewNeedsAndLacksIsNamedInAMessageBoxOverTheBareSkin)
{
    folimor_test::TempDir dir("missing");
    folimor_test::TempDir::write(dir.file("Book.epub"), "fixed=true\n");
    folimor_test::TempDir::write(dir.file("Book.tarq"), "book");
    // The folder exists but holds nothing, so what is found missing is the program and not the
    // folder.
    const std::string empty = dir.file("empty");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(empty)));
    // The program's own render-server manager, whose program is looked for.
    BookViewManagerRegistry::instance().setRenderServerManager(std::unique_ptr<BookViewManagerImpl>(new BookViewManager_Vesk()));
    const std::string compiler = "The e-book compiler ovellogen.exe is not installed (looked for at " + empty +
                                 "/ovellogen.exe).";
    const std::string server = "The render server Server_Vesk4 is not installed (looked for at " + empty +
                               "/Server_Vesk4).";
    // Each case says which program folder is pointed at the empty one, and which sentences must
    // follow. An .epub has to be compiled and then rendered, so it can lack both, with the
    // compiler named first; a .tarq needs just the server.
    const struct {
        const char *book;
        bool noCompiler, noServer;
        std::vector<std::string> sentences;
    } cases[] = {
        {"Book.epub", true, false, {compiler}},
        {"Book.tarq", false, true, {server}},
        {"Book.epub", true, true, {compiler, server}},
    };
    boost::shared_ptr<IPreviewer> previewer;
    createInlinePreviewer(previewer);
    for (const auto &c : cases) {
        const std::string what = std::string(c.book) + (c.noCompiler ? " without compiler" : "") +
                                 (c.noServer ? " without server" : "");
        OvelloGenInvoker::setProgramFolder(c.noCompiler ? QString::fromStdString(empty) : QString());
        // The server folder is given with its closing slash and the compiler folder without one,
        // yet both messages show a path with a single slash.
        ServerRegistry::setServerFolder(c.noServer ? empty + "/" : std::string());
        closed->count = 0;
        previewer->setEventHandler(closed);
        previewer->previewBookFile(dir.file(c.book));
        ASSERT_TRUE(frame()) << what;
        QPointer<QMessageBox> box = missingProgramsBox(frame());
        ASSERT_TRUE(box) << what;
        EXPECT_TRUE(box->isVisible()) << what;
        EXPECT_EQ("Preview", box->windowTitle().toStdString()) << what;
        EXPECT_EQ("This book cannot be previewed: a program it needs is missing.", box->text().toStdString()) << what;
        std::vector<std::string> sentences;
        // The informative text holds one sentence per line, so splitting it gives a list that also
        // checks order and number.
        for (const QString &line : box->informativeText().split('\n')) sentences.push_back(line.toStdString());
        EXPECT_EQ(c.sentences, sentences) << what;
        // Nothing was compiled or opened; the previewer's windows stay usable.
        EXPECT_FALSE(PreviewerController::instance().compiledFile) << what;
        EXPECT_FALSE(PreviewerController::instance().bookOpen) << what;
        EXPECT_EQ(nullptr, frame()->canvasWidget()) << what;
        EXPECT_TRUE(frame()->isVisible()) << what;
        EXPECT_TRUE(inspector()->isVisible()) << what;
        // Dismissing the box must delete the box alone: the frame is still there, and the
        // handler's count reaches 1 only after the later close.
        box->button(QMessageBox::Ok)->click();
        flushDeletes();
        EXPECT_TRUE(box.isNull()) << what;
        ASSERT_TRUE(frame()) << what;
        // With no book open, the device change must still be handled; the value 2 selects device
        // 3.
        emit PreviewerController::instance().notifier->deviceChangeEvent(2);
        EXPECT_EQ(3, PreviewerController::instance().currentDeviceId) << what;
        previewer->close();
        flushDeletes();
        EXPECT_EQ(1, closed->count) << what;
    }
    // With every program there, no box: the in-process book opens as before.
    OvelloGenInvoker::setProgramFolder(QString());
    ServerRegistry::setServerFolder(std::string());
    previewer->previewBookFile("shelf/Book.ULX");
    EXPECT_EQ(nullptr, missingProgramsBox(frame()));
    EXPECT_TRUE(PreviewerController::instance().bookOpen);
    view = manager->view;
}

}  // namespace

// The programs of the other readers, asked directly: the previewer opens a file on device 1 only.
TEST(LocalReaderPrograms, EachReadersProgramIsNamedWhenItIsMissing)
{
    // This test stands outside the fixture because it asks for the missing programs directly and
    // opens no window, which also lets it name devices other than 1.
    folimor_test::TempDir dir("missing");
    PreviewerController::instance();
    fitDevicesToScreen();
    BookViewManagerRegistry &registry = BookViewManagerRegistry::instance();
    // The HTML reader's manager is a single shared instance and is passed as a plain pointer,
    // whereas the registry takes over ownership of the other two.
    registry.setHtmlReaderManager(&BookViewManager_Touch::instance());
    registry.setLocalReaderManager(std::unique_ptr<BookViewManagerImpl>(new BookViewManager_Ovello()));
    registry.setInProcessManager(std::unique_ptr<BookViewManagerImpl>(new RecordingManager()));
    setLeafwebFolder(QString::fromStdString(dir.path()));
    const std::string html = "The HTML reader leafweb.exe is not installed (looked for at " + dir.path() + "/leafweb.exe).";
    const std::string local = "The local reader is not running (none of yours answers at 127.0.0.1:9004).";
    // The device decides which reader is needed: device 4 the HTML reader, device 5 the local one.
    // The upper-case .TARQ shows that the extension is matched without regard to case. The last
    // three need no program, be it for their type or for their device.
    const struct {
        const char *book;
        int device;
        std::vector<std::string> sentences;
    } cases[] = {
        {"x.tbx3", 4, {html}}, {"x.TARQ", 4, {html}}, {"x.tarq", 5, {local}}, {"x.tbx", 5, {local}},
        {"x.ulx", 4, {}},      {"x.xyz", 4, {}},       {"x.tbx", 1, {}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> sentences;
        for (const QString &line : missingPreviewPrograms(c.book, findDeviceById(c.device)))
            sentences.push_back(line.toStdString());
        // The local reader's port is fixed: a reader of this user may be listening there.
        if (c.device == 5 && BookViewManager_Ovello::readerListening()) {
            EXPECT_TRUE(sentences.empty()) << c.book;
            continue;
        }
        EXPECT_EQ(c.sentences, sentences) << c.book << " on " << c.device;
    }
    // A reader program there that can be run is enough; one that cannot is missing.
    folimor_test::TempDir::write(dir.file("leafweb.exe"), "#!/bin/sh\n");
    // The file is written without the right to execute, so it still counts as missing. The chmod
    // is the sole difference before the next check, and the program itself is not started.
    EXPECT_EQ(1, missingPreviewPrograms("x.tbx3", findDeviceById(4)).size());
    chmod(dir.file("leafweb.exe").c_str(), 0700);
    EXPECT_TRUE(missingPreviewPrograms("x.tbx3", findDeviceById(4)).isEmpty());
    // The folder and the managers are process-wide and would otherwise be seen by later tests.
    setLeafwebFolder(QString());
    registry.setLocalReaderManager(nullptr);
    registry.setInProcessManager(nullptr);
}

namespace {

TEST_F(WindowsTest, BookFilesOpenThroughTheRegistryAndASecondFileOnlyRaisesTheFrame)
{
    boost::shared_ptr<IPreviewer> previewer;
    createInlinePreviewer(previewer);
    previewer->setEventHandler(closed);
    previewer->previewBookFile("shelf/Book.ULX");
    ASSERT_TRUE(frame());
    // The open is recorded twice, with the path and then without it. Here the page is drawn before
    // the move to location 0, unlike previewBook, which goes to its location first.
    EXPECT_EQ((std::vector<std::string>{"setDevice 1 0", "openBook shelf/Book.ULX", "openBook", "drawPage",
                                        "gotoLocation 0"}),
              manager->calls);
    EXPECT_EQ("shelf/Book.ULX", PreviewerController::instance().bookPath);
    EXPECT_TRUE(PreviewerController::instance().bookOpen);
    EXPECT_EQ(manager->view.data(), frame()->canvasWidget());
    view = manager->view;

    manager->calls.clear();
    // A preview is already open, so the second file reaches no manager and the first path stays.
    // To show another book, the previewer has to be closed first, as the loop below does between
    // files.
    previewer->previewBookFile("other.ulx");
    EXPECT_TRUE(manager->calls.empty());
    EXPECT_EQ("shelf/Book.ULX", PreviewerController::instance().bookPath);
    previewer->close();
    flushDeletes();
    EXPECT_EQ(1, closed->count);

    // A book the compiler cannot read stops; a type no manager takes shows the bare skin.
    for (const char *file : {"book.epub", "book.xyz"}) {
        // No file named book.epub exists, so compiling fails, and .xyz matches no manager. In both
        // cases the frame is shown with neither a canvas nor a manager, and it must still close
        // normally.
        manager->calls.clear();
        previewer->previewBookFile(file);
        ASSERT_TRUE(frame()) << file;
        EXPECT_TRUE(manager->calls.empty()) << file;
        EXPECT_EQ(nullptr, frame()->canvasWidget()) << file;
        EXPECT_EQ(nullptr, frame()->bookViewManager()) << file;
        previewer->close();
        flushDeletes();
    }
}

}  // namespace

namespace {

TEST_F(WindowsTest, TheInspectorIsDraggedByItsTitleStripOnly)
{
    preview(0);
    PropertyInspector *panel = inspector();
    // Presses at the given point, moves 40 right and 25 down with the button held, and releases.
    // The events are sent synchronously, so the position can be compared straight afterwards.
    auto drag = [panel](QPoint aFrom) {
        const QPoint to = aFrom + QPoint(40, 25);
        QMouseEvent press(QEvent::MouseButtonPress, aFrom, panel->mapToGlobal(aFrom), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &press);
        QMouseEvent move(QEvent::MouseMove, to, panel->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, panel->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &release);
    };
    const QPoint start = panel->pos();
    // The panel is 280 by 300, so this is its centre, where a press must not start a drag. The
    // second point has the same x but lies 10 pixels from the top, inside the title strip.
    drag(QPoint(140, 150));
    EXPECT_EQ(start, panel->pos());
    drag(QPoint(140, 10));
    EXPECT_EQ(start + QPoint(40, 25), panel->pos());
}

}  // namespace
