// The views of the shell: welcome screen, menu bar, main window and about dialog, driven
// through the platform factory with a recording handler on the dispatcher.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include "AboutDialog.h"
#include "QtEventDispatcher.h"
#include "QtMainWindow.h"
#include "QtTomeApplication.h"
#include "QtTomeMenuBar.h"
#include "QtTomePlatform.h"
#include "ShellTestSupport.h"
#include "TomeEvents.h"
#include "ui_AboutDialog.h"
#include "ui_QtTomeMenuBar.h"
#include "welcomescreen/WelcomeScreen.h"
#include "welcomescreen/ui_QtWelcomeScreen.h"

using quorsdk::SharedPtr;
using tomecore::Event;
using tomecore::EventDispatcher;

namespace {

// Builds a new application, dispatcher, platform and recorder for the tests below. A test creates
// a view through the platform, drives it with clicks, triggered actions or published events, and
// then compares the ids the recorder collected, in order. Widget state is read through the Qt
// wrapper behind the platform-neutral interface.
class ShellTest : public ::testing::Test {
protected:
    // The order matters: the environment is prepared before Qt starts, widgets need a running
    // QApplication, and the recorder needs the dispatcher it listens on.
    void SetUp() override
    {
        shell_test::prepareEnvironment();
        app.reset(new QApplication(args.argc, args.argv()));
        initTomeResources();
        dispatcher = SharedPtr<EventDispatcher>(new tomeqt::QtEventDispatcher());
        platform.reset(new tomeqt::QtTomePlatform());
        // These are the event ids the recorder is registered for. A test that expects some further
        // event needs its id added here, or the event will be missing from ids().
        recorder.reset(new shell_test::Recorder(dispatcher, {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 19, 1013,
                                                             1014, 1015, 1016}));
    }
    // Takes things down in reverse order of use. The recorder goes before the dispatcher it was
    // built on, and objects queued with deleteLater() are destroyed while the QApplication still
    // exists, because a QWidget must not outlive it.
    void TearDown() override
    {
        recorder.reset();
        platform.reset();
        dispatcher = SharedPtr<EventDispatcher>();
        shell_test::deleteLaterObjects();
        app.reset();
    }
    // Gives the path carried by the recorded event at this index. An event of another type yields
    // a marker text, so the comparison fails with a readable message instead of dereferencing
    // null; an index past the end makes at() throw.
    std::string openPath(std::size_t aIndex)
    {
        auto open = boost::dynamic_pointer_cast<tomeevents::OpenBookEvent>(recorder->events.at(aIndex));
        return open ? open->fPath : std::string("<not an open-book event>");
    }

    // QApplication keeps referring to argc and argv for its whole life, so they live in the
    // fixture. Declared before app, they are also destroyed after it.
    shell_test::TestArgs args{{"shell-test"}};
    std::unique_ptr<QApplication> app;
    SharedPtr<EventDispatcher> dispatcher;
    boost::shared_ptr<tomeqt::QtTomePlatform> platform;
    std::unique_ptr<shell_test::Recorder> recorder;
};

TEST_F(ShellTest, WelcomeScreenIsFixedCentredAndOnlyPublishes)
{
    boost::shared_ptr<tomecore::MainWindow> screen = platform->createWelcomeScreen(dispatcher);
    // The factory returns the neutral interface; the cast reaches the Qt window behind it. The
    // assertion below stops the test before a failed cast is dereferenced.
    auto *wrapper = dynamic_cast<tomeqt::QtWelcomeScreen *>(screen.get());
    ASSERT_TRUE(wrapper);
    QMainWindow *window = wrapper->window();
    EXPECT_EQ(QString("Folimor"), window->windowTitle());
    EXPECT_TRUE(window->isVisible());
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(QSize(900, 550), wrapper->form().centralWidget->size());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

    auto *row = window->findChild<tomeqt::WelcomeScreenStatusBar *>();
    ASSERT_TRUE(row);
    QPushButton *open = row->findChild<QPushButton *>("actionOpenExistingBook");
    QPushButton *create = row->findChild<QPushButton *>("actionNewBook");
    ASSERT_TRUE(open && create);
    EXPECT_EQ(QString("Open an Existing Book..."), open->text());
    EXPECT_EQ(QString("Create New Textbook from File..."), create->text());
    // Compares the right edge of one button with the left edge of the other, so overlapping
    // buttons fail as well as swapped ones.
    EXPECT_LT(open->geometry().right(), create->geometry().left());
    QTest::mouseClick(open, Qt::LeftButton);
    QTest::mouseClick(create, Qt::LeftButton);
    // Opening gives id 5 and creating gives id 4, in click order. The open event carries an empty
    // path, as no book has been chosen at this point.
    ASSERT_EQ((std::vector<int>{5, 4}), recorder->ids());
    EXPECT_EQ("", openPath(0));

    // close() returns false when the close event is ignored. The window stays up and the request
    // appears as a third event, id 0, leaving the decision to whoever handles it.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ((std::vector<int>{5, 4, 0}), recorder->ids());
}

// Walks the real menus beside a table of expected entries, so a moved, renamed or missing entry
// fails at its own position.
TEST_F(ShellTest, MenusHoldTheirEntriesInOrderWithShortcuts)
{
    boost::shared_ptr<tomecore::ITomeMenuBar> bar = platform->createMenuBar(dispatcher);
    tomeqt::TomeMenuBar *menuBar = dynamic_cast<tomeqt::QtTomeMenuBar *>(bar.get())->tomeMenuBar();
    ASSERT_TRUE(menuBar);
    // A text of "-" stands for a separator; its shortcut and enabled values are placeholders that
    // the loop skips. An empty shortcut means the entry must have none.
    struct Entry {
        const char *text;
        const char *shortcut;
        bool enabled;
    };
    const std::vector<std::pair<QString, std::vector<Entry>>> expected = {
        {"&File",
         {{"New Book", "Ctrl+N", true}, {"Open Book", "Ctrl+O", true}, {"Open Recent", "", true}, {"-", "", true},
          {"Close Book", "Ctrl+W", false}, {"Save Book", "Ctrl+S", false}, {"Save Book As", "Ctrl+Shift+S", false},
          {"-", "", true}, {"Package for Publishing...", "Ctrl+Shift+P", false}, {"-", "", true}, {"Exit", "", true}}},
        {"&Edit",
         {{"Undo", "Ctrl+Z", false}, {"Redo", "Ctrl+Shift+Z", false}, {"-", "", true},
          {"Insert Page(s)...", "", false}, {"Delete Pages", "Del", false}}},
        {"&View",
         {{"Zoom In", "Ctrl+=", false}, {"Zoom Out", "Ctrl+-", false}, {"Fit To Window", "Ctrl+0", false},
          {"Fit Page Width", "Ctrl+2", false}, {"-", "", true}, {"GoTo Page...", "", false}, {"-", "", true},
          {"Show/Hide Pages Panel", "", false}}},
        {"&Help",
         {{"About Folimor", "", true}, {"-", "", true}, {"Folimor Help", "", true}, {"-", "", true},
          {"Visit the Product Web Site", "", true}, {"Visit the Ovzaria Web Site", "", true}}},
    };
    const QList<QAction *> menus = menuBar->actions();
    ASSERT_EQ(static_cast<int>(expected.size()), menus.size());
    for (std::size_t m = 0; m < expected.size(); ++m) {
        // The menu title is compared with its ampersand, which marks the mnemonic letter, so
        // "&File" and "File" are different here.
        EXPECT_EQ(expected[m].first, menus[int(m)]->text());
        std::vector<QAction *> shown;
        // Hidden actions stay in the menu's list, so they are filtered out before positions are
        // compared. In the Help menu seven visible actions remain, and dropping one of the doubled
        // separators leaves the six in the table.
        for (QAction *a : menus[int(m)]->menu()->actions())
            if (a->isVisible()) shown.push_back(a);
        // The hidden "Check for Updates" leaves two separators in a row; they show as one.
        if (m == 3) shown.erase(shown.begin() + 3);
        // Must be an assertion that ends the test: the loop below uses one index for both lists
        // and would run past the shorter one.
        ASSERT_EQ(expected[m].second.size(), shown.size()) << expected[m].first.toStdString();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const Entry &e = expected[m].second[i];
            if (std::string(e.text) == "-") {
                EXPECT_TRUE(shown[i]->isSeparator());
                continue;
            }
            EXPECT_EQ(QString(e.text), shown[i]->text());
            EXPECT_EQ(QKeySequence(e.shortcut), shown[i]->shortcut()) << e.text;
            EXPECT_EQ(e.enabled, shown[i]->isEnabled()) << e.text;
        }
    }
    // The panel entry starts ticked although the table above expects it to be disabled; the mark
    // and the enabled state are independent.
    EXPECT_TRUE(menuBar->form().actionShow_Hide_Pages_Panel->isChecked());
    EXPECT_FALSE(menuBar->form().actionCheck_for_Updates->isVisible());
}

TEST_F(ShellTest, RecentBooksPublishTheirExactPathsAndNoneDoesNothing)
{
    boost::shared_ptr<tomecore::ITomeMenuBar> bar = platform->createMenuBar(dispatcher);
    tomeqt::TomeMenuBar *menuBar = dynamic_cast<tomeqt::QtTomeMenuBar *>(bar.get())->tomeMenuBar();
    QMenu *recent = menuBar->form().actionOpenRecent;
    // An empty list leaves a single disabled "None" entry. Triggering a disabled QAction emits
    // nothing, so the recorder stays empty.
    bar->setRecentBooks({});
    ASSERT_EQ(1, recent->actions().size());
    EXPECT_EQ(QString("None"), recent->actions()[0]->text());
    EXPECT_FALSE(recent->actions()[0]->isEnabled());
    recent->actions()[0]->trigger();
    EXPECT_TRUE(recorder->events.empty());

    // The accented and Chinese characters are written as UTF-8 bytes, so the test does not depend
    // on the encoding of the source file. The menu must decode them for display and the event must
    // give the same bytes back.
    const std::string accented = "/home/\xc3\xa9l\xc3\xa8ve/\xe6\x9c\xac.tomeb";
    const std::string ampersand = "/b/Tom & Jerry <i>.tomeb";
    bar->setRecentBooks({accented, ampersand});
    ASSERT_EQ(2, recent->actions().size());
    EXPECT_EQ(QString::fromUtf8(accented.c_str()), recent->actions()[0]->text());
    // Qt reads a single ampersand in menu text as a mnemonic mark, so the shown text doubles it.
    // The published path must keep the single one, which is why the event is compared with the
    // original string and not the entry's text.
    EXPECT_EQ(QString("/b/Tom && Jerry <i>.tomeb"), recent->actions()[1]->text());
    // Triggered in reverse order on purpose for the check: event 0 must carry the second path and
    // event 1 the first, which shows that an entry keeps its own path.
    recent->actions()[1]->trigger();
    recent->actions()[0]->trigger();
    ASSERT_EQ(2u, recorder->events.size());
    EXPECT_EQ(ampersand, openPath(0));
    EXPECT_EQ(accented, openPath(1));
    // Setting the list again replaces the old entries: two become the one placeholder rather than
    // three.
    bar->setRecentBooks({});
    EXPECT_EQ(1, recent->actions().size());
}

TEST_F(ShellTest, MenuEntriesFollowTheControllerAndTheEvents)
{
    boost::shared_ptr<tomecore::ITomeMenuBar> bar = platform->createMenuBar(dispatcher);
    tomeqt::TomeMenuBar *menuBar = dynamic_cast<tomeqt::QtTomeMenuBar *>(bar.get())->tomeMenuBar();
    const Ui::QtTomeMenuBar &f = menuBar->form();
    bar->enableItem(tomecore::eMenuSaveBook);
    EXPECT_TRUE(f.actionSaveBook->isEnabled());
    bar->disableItem(tomecore::eMenuOpenRecent);
    EXPECT_FALSE(f.actionOpenRecent->isEnabled());
    // One id below the range and one above it must be ignored. The first menu entry is looked at
    // to see that neither request landed on it.
    for (int outside : {-1, 17}) {
        bar->disableItem(outside);
        EXPECT_TRUE(f.actionNewBook->isEnabled());
    }
    // Undo and redo follow published events instead of enableItem(). Disabling undo afterwards
    // must leave redo as it was.
    tomecore::publishPlainEvent(dispatcher, tomecore::kEventUndoEnabled);
    tomecore::publishPlainEvent(dispatcher, tomecore::kEventRedoEnabled);
    EXPECT_TRUE(f.actionUndo->isEnabled());
    tomecore::publishPlainEvent(dispatcher, tomecore::kEventUndoDisabled);
    EXPECT_FALSE(f.actionUndo->isEnabled());
    EXPECT_TRUE(f.actionRedo->isEnabled());

    // The pages-panel entry publishes its new state; an incoming toggle only sets the mark.
    bar->enableItem(tomecore::eMenuTogglePagesPanel);
    // The entry was enabled just before because a disabled action would not react. Triggering
    // flips the tick from on to off, and the event carries the new state, false, not the old one.
    f.actionShow_Hide_Pages_Panel->trigger();
    EXPECT_FALSE(f.actionShow_Hide_Pages_Panel->isChecked());
    ASSERT_EQ(1u, recorder->events.size());
    auto toggle = boost::dynamic_pointer_cast<tomeevents::TogglePagePanelEvent>(recorder->events[0]);
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->fValue);
    // The recorder sees this event too, so the count goes from one to two. A third event would
    // mean the menu answered an incoming toggle with one of its own, which could go round in a
    // loop.
    dispatcher->publishEvent(SharedPtr<Event>(new tomeevents::TogglePagePanelEvent(true)));
    EXPECT_TRUE(f.actionShow_Hide_Pages_Panel->isChecked());
    EXPECT_EQ(2u, recorder->events.size());

    // Commands: each entry its event, Ctrl+1 a zoom of 100 even with the View entries off.
    recorder->events.clear();
    // The order of this list fixes the order of the ids expected below: 17 actions, then the
    // shortcut, make 18 ids. A new action must be added at the same place in both.
    for (QAction *a : {f.actionNewBook, f.actionCloseBook, f.actionSaveBook, f.actionSaveBookAs,
                       f.actionPackageForPublishing, f.actionExit, f.actionUndo, f.actionRedo, f.actionAbout,
                       f.actionInsert_Pages, f.actionDelete_Pages, f.actionGoTo_Page, f.actionZoom_In, f.actionZoom_Out,
                       f.actionFit_To_Window, f.actionFit_To_Width, f.actionOpenBook}) {
        // Several entries start disabled, and trigger() has no effect on those, so each one is
        // enabled first.
        a->setEnabled(true);
        a->trigger();
    }
    // Emits the shortcut's signal directly, so the check needs neither keyboard focus nor an
    // active window. The key itself is compared separately at the end.
    menuBar->findChild<QShortcut *>()->activated();
    EXPECT_EQ((std::vector<int>{4, 6, 7, 8, 1, 0, 10, 11, 9, 12, 13, 15, 1013, 1014, 1015, 1016, 5, 19}),
              recorder->ids());
    auto zoom = boost::dynamic_pointer_cast<tomeevents::ChangeZoomEvent>(recorder->events.back());
    ASSERT_TRUE(zoom);
    EXPECT_EQ(100, zoom->fValue);
    EXPECT_EQ(QKeySequence(Qt::CTRL + Qt::Key_1), menuBar->findChild<QShortcut *>()->key());
}

// Checks the window's frame, its close handling, the docks and the title through the wrapper, with
// id 0 as the sole event expected.
TEST_F(ShellTest, MainWindowTurnsCloseIntoOneExitEvent)
{
    boost::shared_ptr<tomecore::MainWindow> main = platform->createMainWindow(dispatcher);
    auto *wrapper = dynamic_cast<tomeqt::QtMainWindow *>(main.get());
    ASSERT_TRUE(wrapper);
    QMainWindow *window = wrapper->window();
    EXPECT_EQ(QString("Folimor"), window->windowTitle());
    EXPECT_TRUE(window->isMaximized());
    // No event loop runs here, so deferred deletions are carried out by hand. A status bar
    // released with deleteLater() would otherwise still be found as a child.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->findChild<QStatusBar *>());
    for (Qt::WindowType hint : {Qt::CustomizeWindowHint, Qt::WindowTitleHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
        EXPECT_TRUE(window->windowFlags() & hint) << hint;
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ((std::vector<int>{0}), recorder->ids());

    // A dock is visible just while its area holds a view: both start hidden, a view in the left
    // area shows the left dock alone, and a null view hides it again.
    EXPECT_FALSE(wrapper->leftDock()->isVisible());
    EXPECT_FALSE(wrapper->rightDock()->isVisible());
    boost::shared_ptr<tomecore::IWidget> view(new tomeqt::QtWidget(new QLabel("pages")));
    main->setView(tomecore::MainWindow::eLeftArea, view);
    EXPECT_TRUE(wrapper->leftDock()->isVisible());
    EXPECT_FALSE(wrapper->rightDock()->isVisible());
    main->setView(tomecore::MainWindow::eLeftArea, boost::shared_ptr<tomecore::IWidget>());
    EXPECT_FALSE(wrapper->leftDock()->isVisible());

    main->setTitle("\xc3\xa9l\xc3\xa8ve - Folimor");
    EXPECT_EQ(QString::fromUtf8("\xc3\xa9l\xc3\xa8ve - Folimor"), window->windowTitle());
}

// Each localised text of "tomeres" as its key, a colon and one placeholder.
class KeyTranslator : public QTranslator {
public:
    // No translation file is loaded, so the base class would report itself empty, and
    // QCoreApplication::installTranslator() looks at that.
    bool isEmpty() const override { return false; }
    // A null string for other contexts lets Qt go on to its usual text. For "tomeres" the key
    // "userGuideMissing" becomes "userGuideMissing:%1", so a test can see both which text was used
    // and what was filled in.
    QString translate(const char *aContext, const char *aSource, const char *, int) const override
    {
        if (QLatin1String(aContext) != QLatin1String("tomeres")) return QString();
        return QString::fromUtf8(aSource) + QLatin1String(":%1");
    }
};

// Records the file addresses the desktop is asked to open.
class FileOpener : public QObject {
    Q_OBJECT

public slots:
    // QDesktopServices calls the handler by its name through the meta-object system, so this has
    // to be a slot of a Q_OBJECT class, and the moc output is included at the end of the file.
    void open(const QUrl &aUrl) { urls.push_back(aUrl); }

public:
    std::vector<QUrl> urls;
};

TEST_F(ShellTest, HelpSaysWhenTheUserGuideIsNotInstalledAndOpensItWhenItIs)
{
    KeyTranslator keys;
    QCoreApplication::installTranslator(&keys);
    FileOpener opener;
    // From here on file addresses go to the opener's slot instead of starting a real viewer. The
    // handler is global to the process and points at a local object, so it is removed at the end
    // of the test.
    QDesktopServices::setUrlHandler("file", &opener, "open");
    folimor_test::TempDir dir("shell-help");
    tomeqt::TomeMenuBar bar(dispatcher);
    EXPECT_EQ(QCoreApplication::applicationDirPath() + "/docs/OvmUserGuide_en.pdf", bar.userGuidePath());

    std::vector<QString> messages;
    // A modal message box runs its own event loop inside trigger() and waits for an answer. This
    // timer fires within that loop, notes the text and closes the box so that the test can go on.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w))
                if (box->isVisible()) {
                    // Checking visibility first keeps a box that is already closed, but not yet
                    // destroyed, from being noted twice.
                    messages.push_back(box->text());
                    box->close();
                }
    });
    answer.start(20);
    const QString missing = QString::fromStdString(dir.file("docs/OvmUserGuide_en.pdf"));
    bar.setUserGuidePath(missing);
    bar.form().actionFolimor_Help->trigger();
    // Comparing the whole list also proves that the message came up once, not merely that it came
    // up.
    EXPECT_EQ((std::vector<QString>{"userGuideMissing:" + missing}), messages);
    EXPECT_TRUE(opener.urls.empty());

    // Installed: handed to the desktop's viewer, and nothing is said.
    messages.clear();
    ASSERT_TRUE(folimor_test::TempDir::write(dir.file("guide.pdf"), "%PDF-1.4\n"));
    bar.setUserGuidePath(QString::fromStdString(dir.file("guide.pdf")));
    bar.form().actionFolimor_Help->trigger();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ((std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(dir.file("guide.pdf")))}), opener.urls);
    // A folder of that name is no guide.
    bar.setUserGuidePath(QString::fromStdString(dir.path()));
    bar.form().actionFolimor_Help->trigger();
    // The list was emptied before the successful opening, so this one message belongs to the
    // folder. The single address is the earlier guide.pdf, which means the folder was not handed
    // on.
    EXPECT_EQ(1u, messages.size());
    EXPECT_EQ(1u, opener.urls.size());
    answer.stop();
    QDesktopServices::unsetUrlHandler("file");
    QCoreApplication::removeTranslator(&keys);
    // No event is published by the help entry.
    EXPECT_TRUE(recorder->events.empty());
}

// A busy dialog of the platform shows only when it is run, however long it waits for that.
TEST_F(ShellTest, ABusyDialogShowsOnlyWhenRun)
{
    boost::shared_ptr<tomecore::IProgressDialog> busy =
        platform->createProgressDialog(platform->createLocaleString("saveProgressDialogText"));
    auto *dialog = qobject_cast<QProgressDialog *>(dynamic_cast<tomeqt::QtWidget *>(busy.get())->widget());
    ASSERT_TRUE(dialog);
    // QProgressDialog can show itself by a timer once its minimum duration has passed. Waiting 300
    // ms beyond that would reveal such a timer still running.
    QTest::qWait(dialog->minimumDuration() + 300);
    EXPECT_FALSE(dialog->isVisible());
    bool shownWhileRun = false;
    // The zero timer cannot fire until an event loop runs, which here is the one inside exec(). It
    // notes the visibility and closes the dialog; without the close, exec() would not return.
    QTimer::singleShot(0, [&] {
        shownWhileRun = dialog->isVisible();
        busy->close();
    });
    busy->exec();
    EXPECT_TRUE(shownWhileRun);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ShellTest, AboutDialogIsModalFixedAndShowsTheVersion)
{
    // The platform hands back no pointer, so the dialog is looked up among the application's
    // top-level widgets. If none matches, the last failed cast leaves about null and the assertion
    // stops the test.
    platform->showAboutDialog();
    tomeqt::AboutDialog *about = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if ((about = qobject_cast<tomeqt::AboutDialog *>(w))) break;
    ASSERT_TRUE(about);
    EXPECT_EQ(QString("About Folimor"), about->windowTitle());
    EXPECT_EQ(QString("Version: "), about->form().lblVersion->text());
    EXPECT_EQ(QString("1.1.0.0"), about->form().lblVersionInfo->text());
    EXPECT_TRUE(about->isModal());
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(QSize(364, 132), about->size());
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    // QPointer becomes null when its object is destroyed. After Escape and the deferred deletions
    // run by hand, a null pointer shows that the dialog deletes itself and is not just hidden.
    QPointer<tomeqt::AboutDialog> watched(about);
    QTest::keyClick(about, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(ShellTest, SaveDialogsDropOnlyTheExactProjectExtension)
{
    using tomeqt::QtTomePlatform;
    // The extension is matched with its case: ".tomeb" is dropped, while ".TOMEB" and ".ovb"
    // remain part of the name. An empty path stays empty.
    EXPECT_EQ("/x/Name", QtTomePlatform::withoutProjectExtension("/x/Name.tomeb"));
    EXPECT_EQ("/x/Name.TOMEB", QtTomePlatform::withoutProjectExtension("/x/Name.TOMEB"));
    EXPECT_EQ("/x/Name.ovb", QtTomePlatform::withoutProjectExtension("/x/Name.ovb"));
    EXPECT_EQ("", QtTomePlatform::withoutProjectExtension(""));
    // Angle brackets and the ampersand are escaped so that a path shown as rich text is not read
    // as markup; other characters pass through unchanged.
    EXPECT_EQ(QString("/a/&lt;b&gt; &amp; \xc3\xa9").toStdString(),
              tomeqt::richTextPath("/a/<b> & \xc3\xa9").toStdString());
}

// A manifest chosen in a save dialog names its own project when its folder bears its name;
// any other choice is a folder to make.
TEST_F(ShellTest, AChosenManifestInAFolderOfItsNameNamesThatProject)
{
    using tomeqt::QtTomePlatform;
    folimor_test::TempDir dir("shell-choice");
    boost::filesystem::create_directories(dir.file("D1"));
    boost::filesystem::create_directories(dir.file("Other"));
    // Both manifests exist on disk, so what separates these two cases is whether the folder's name
    // equals the file's.
    ASSERT_TRUE(folimor_test::TempDir::write(dir.file("D1/D1.tomeb"), "{}"));
    ASSERT_TRUE(folimor_test::TempDir::write(dir.file("Other/D1.tomeb"), "{}"));
    // D1/D1.tomeb exists in a folder of its name and gives D1. D1/D2.tomeb and Other/D1.tomeb do
    // not match their folder, so they lose the extension and name a folder beneath it.
    // New/New.tomeb matches by name but does not exist, so it gives New/New. A path without the
    // extension, or an empty one, comes back as it is.
    struct Case {
        std::string chosen, folder;
    } const cases[] = {
        {dir.file("D1/D1.tomeb"), dir.file("D1")},
        {dir.file("D1/D2.tomeb"), dir.file("D1/D2")},
        {dir.file("Other/D1.tomeb"), dir.file("Other/D1")},
        {dir.file("New/New.tomeb"), dir.file("New/New")},
        {dir.file("D1"), dir.file("D1")},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(c.folder, QtTomePlatform::projectFolderOfChoice(c.chosen)) << c.chosen;
}

TEST_F(ShellTest, PlatformKeepsItsViewSettingsAndScreens)
{
    EXPECT_EQ(600, platform->viewSettings().getWidth());
    EXPECT_EQ(680, platform->viewSettings().getHeight());
    EXPECT_EQ(140, platform->viewSettings().getBackgroundColor().getRedAsUInt8());
    EXPECT_FALSE(platform->isDebugMode());
    float x = -1, y = -1;
    // The screen count is one past the last valid index. The call must return false and leave the
    // output at its starting value of -1.
    EXPECT_FALSE(platform->getScreenDpi(&x, &y, platform->getScreenCount()));
    EXPECT_EQ(-1, x);
    // A caller may pass null for a value it does not want; the other one is still filled in.
    EXPECT_TRUE(platform->getScreenDpi(&x, nullptr, 0));
    EXPECT_GT(x, 0);
}

}  // namespace

#include "test_shell.moc"
