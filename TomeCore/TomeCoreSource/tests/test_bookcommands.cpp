// The controller's book commands over real projects, PDFs and conversions: new book, open,
// close, the save prompt, packaging and preview, with a platform whose dialogs are scripted
// and whose messages are recorded as their keys and arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <stdexcept>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>

#include "AppContext.h"
#include "BookActions.h"
#include "ConversionWorkflow.h"
#include "IAppData.h"
#include "IDigitalBook.h"
#include "IWorkspace.h"
#include "MetricManager.h"
#include "BookPages.h"
#include "PdfWriter.h"
#include "QtEventDispatcher.h"
#include "QtMainWindow.h"
#include "QtTomeApplication.h"
#include "QtTomeMenuBar.h"
#include "QtTomePlatform.h"
#include "ShellTestSupport.h"
#include "SilqWorkspaceBook.h"
#include "TomeActionProcessor.h"
#include "TomeEvents.h"

using quorsdk::SharedPtr;
using tomecore::Event;
using tomecore::EventDispatcher;
namespace fs = boost::filesystem;

namespace {

// A localised text as its key followed by "|" and each argument.
class KeyString : public tomecore::ILocaleString, public boost::enable_shared_from_this<KeyString> {
public:
    // The key starts the text and each arg() call adds to it, so the tests can compare a whole
    // message as one plain string, without any translation.
    explicit KeyString(std::string aKey) : text(std::move(aKey)) {}
    // std::to_string writes a double with six decimals, so 1.5 becomes "|1.500000". A test that
    // expects "|650" therefore also pins that the caller passed an int or a string.
    boost::shared_ptr<tomecore::ILocaleString> arg(double aValue) override { return add(std::to_string(aValue)); }
    boost::shared_ptr<tomecore::ILocaleString> arg(int aValue) override { return add(std::to_string(aValue)); }
    // A null pointer counts as empty text and leaves a bare "|", because building a std::string
    // from null is undefined.
    boost::shared_ptr<tomecore::ILocaleString> arg(const char *aValue) override { return add(aValue ? aValue : ""); }
    std::string text;

private:
    // Changes this object and hands the same one back, so chained calls gather on one text: the
    // key "bookSizeExceeded" followed by arg(650) reads "bookSizeExceeded|650". shared_from_this()
    // needs the object to be held by a shared_ptr already, which createLocaleString() sees to.
    boost::shared_ptr<tomecore::ILocaleString> add(const std::string &aValue)
    {
        text += "|" + aValue;
        return shared_from_this();
    }
};

// The cast gives null both for a null text and for one of another class. Either way the result is
// "<no text>", so a comparison fails with something readable instead of a crash.
std::string textOf(const boost::shared_ptr<tomecore::ILocaleString> &aText)
{
    auto key = boost::dynamic_pointer_cast<KeyString>(aText);
    return key ? key->text : std::string("<no text>");
}

// Stands in for the user. The overridden dialogs return at once with the answer held in a field
// and note that they were called, so no test waits for a click; whatever is not overridden still
// runs the real Qt code. An empty path answer plays the part of a cancelled dialog.
class CommandPlatform : public tomeqt::QtTomePlatform {
public:
    // Each call makes a fresh KeyString, so the arguments of one message cannot leak into the next
    // one that uses the same key.
    boost::shared_ptr<tomecore::ILocaleString> createLocaleString(const std::string &aKey) override
    {
        return boost::shared_ptr<tomecore::ILocaleString>(new KeyString(aKey));
    }
    void showImportPdfDialog(std::string &aPath, const std::string &aFolder) override
    {
        // Recorded before the branch, so the start folder is known for the scripted answer and for
        // the real dialog alike.
        importFolders.push_back(aFolder);
        if (realImportDialog) tomeqt::QtTomePlatform::showImportPdfDialog(aPath, aFolder);
        else aPath = pdfAnswer;
    }
    void showOpenBookDialog(std::string &aPath, const std::string &) override
    {
        ++openDialogs;
        aPath = openAnswer;
    }
    // Save and Save As share saveAnswer: a new book saved with either command lands in the same
    // folder.
    void showSaveDialog(std::string &aPath, const std::string &) override { aPath = saveAnswer; }
    void showSaveAsDialog(std::string &aPath, const std::string &) override { aPath = saveAnswer; }
    void showPackageDialog(std::string &aPath, const std::string &) override
    {
        ++packageDialogs;
        aPath = packageAnswer;
    }
    boost::shared_ptr<tomecore::IProgressDialog> createProgressDialog(
        const boost::shared_ptr<tomecore::ILocaleString> &aLabel) override
    {
        // The label is noted and the real progress dialog is still created. That is why several
        // tests check afterwards that no modal widget is active: a dialog left open would show up
        // there.
        progressLabels.push_back(textOf(aLabel));
        return tomeqt::QtTomePlatform::createProgressDialog(aLabel);
    }
    // Takes the place of the blocking message box. The order of the entries is the order of the
    // messages, and the tests compare the whole list, so an extra message fails them as well.
    void showErrorMessage(const boost::shared_ptr<tomecore::ILocaleString> &aMessage) override
    {
        errors.push_back(textOf(aMessage));
    }
    int askSaveChanges(bool aWithDiscard, const std::string &aKey) override
    {
        // The suffix tells whether the question offered Discard: closing an edited book gives
        // "saveDirtyText+discard", packaging one gives plain "packageDirtyText".
        prompts.push_back(aKey + (aWithDiscard ? "+discard" : ""));
        return promptAnswer;
    }
    bool showPackagingCompleted(const std::string &aPath) override
    {
        packagedNotes.push_back(aPath);
        // The return value is the state of the "don't show again" tick, not whether the note was
        // shown.
        return tickDontShowAgain;
    }
    bool askReplaceProject(const std::string &aFolder) override
    {
        // The folder is recorded so that a test can tell which project the question was about, and
        // an empty list shows that nothing was asked.
        replaceQuestions.push_back(aFolder);
        return replaceAnswer;
    }

    bool realImportDialog = false;
    std::string pdfAnswer, openAnswer, saveAnswer, packageAnswer;
    bool replaceAnswer = false;
    std::vector<std::string> replaceQuestions;
    // Cancel is the starting answer, so a save question that a test did not plan for stops the
    // command instead of quietly saving or dropping pages.
    int promptAnswer = tomecore::eSaveChoiceCancel;
    bool tickDontShowAgain = false;
    int openDialogs = 0;
    int packageDialogs = 0;
    std::vector<std::string> importFolders, progressLabels, errors, prompts, packagedNotes;
};

// Publishes a chosen status, optionally after removing the PDF or by throwing.
class ScriptedWorkflow : public tomecore::ConversionWorkflow {
public:
    // The order of the steps matters. The folder is noted first, so it is known even when the call
    // throws; the PDF is removed before the event goes out, so the receiver already finds it
    // missing; and a throwing run publishes no completion event at all.
    void convert(SharedPtr<EventDispatcher> aDispatcher, boost::shared_ptr<tomecore::IWorkspace> aWorkspace,
                 std::string aPath, uint32_t, bool) override
    {
        folder = aWorkspace ? aWorkspace->getPath() : std::string();
        if (removePdf) fs::remove(aPath);
        if (throwing) throw std::runtime_error("conversion broke");
        aDispatcher->publishEvent(SharedPtr<Event>(new tomeevents::ConversionCompleteEvent(status, aPath, 0)));
    }
    // With the defaults the workflow leaves the PDF alone and reports status 1, which the
    // controller turns into "conversionFailed".
    int status = 1;
    bool removePdf = false;
    bool throwing = false;
    std::string folder;
};

// Runs the real controller, dispatcher and application data, with only the platform's dialogs
// scripted. Tests drive it with publish() or by calling the controller directly, then look at the
// workspace, the window and what the platform recorded.
class BookCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the QApplication, which reads its environment while it is being built.
        shell_test::prepareEnvironment();
        app.reset(new QApplication(args.argc, args.argv()));
        dispatcher = SharedPtr<EventDispatcher>(new tomeqt::QtEventDispatcher());
        platform.reset(new CommandPlatform());
        tomecore::ControllerSettings settings = shell_test::offlineSettings();
        settings.checkForUpdates = false;
        controller.reset(new tomecore::TomeAppController(platform, dispatcher, settings));
        // The tests start from the welcome screen with no main window yet. StartRequestTest undoes
        // this step by building a second controller that has shown nothing.
        controller->showWelcomeScreen();
    }
    // Takes things down in reverse order of use: the controller first, since it was given the
    // platform and the dispatcher, then the objects waiting in deleteLater, and the QApplication
    // last, because widgets must not outlive it.
    void TearDown() override
    {
        controller.reset();
        platform.reset();
        dispatcher = SharedPtr<EventDispatcher>();
        shell_test::deleteLaterObjects();
        app.reset();
    }
    boost::shared_ptr<tomecore::AppContext> context() const { return controller->getAppContext(); }
    boost::shared_ptr<tomecore::IWorkspace> workspace() const { return context()->getWorkspace(); }
    // Takes ownership of the raw pointer, so pass a newly made event and do not use it afterwards.
    // The event loop is then run once, so that work the handlers queued is done before the test
    // goes on to its checks.
    void publish(Event *aEvent)
    {
        dispatcher->publishEvent(SharedPtr<Event>(aEvent));
        QCoreApplication::processEvents();
    }
    // Pages of the widths given, each 200 high.
    std::string writePdf(const std::string &aName, const std::vector<int> &aWidths)
    {
        fs::create_directories(dir.file("pdfs"));
        const std::string path = dir.file("pdfs/" + aName);
        // EXPECT rather than ASSERT, as in makeProject(): the ASSERT macros return without a value
        // and do not compile in a function that returns one.
        EXPECT_TRUE(folimor_test::TempDir::write(path, pdftest::makePdf(pdftest::widthPages(aWidths))));
        return path;
    }
    // A saved project of the pages, closed again; its manifest path.
    std::string makeProject(const std::string &aName, const std::vector<int> &aWidths)
    {
        // Goes through the same commands as a user: new book from a PDF, save, close. It leaves
        // pdfAnswer and saveAnswer set to this project, so a test that needs other answers must
        // set them after this call.
        platform->pdfAnswer = writePdf(aName + ".pdf", aWidths);
        publish(new Event(tomecore::kEventNewBook));
        EXPECT_TRUE(workspace());
        platform->saveAnswer = dir.file(aName);
        publish(new Event(tomecore::kEventSaveBook));
        EXPECT_TRUE(workspace() && !workspace()->isNew());
        // Read before the close, because closing takes the workspace away. For the name "Atlas"
        // the path ends in "Atlas/Atlas.tomeb".
        const std::string manifest = workspace() ? workspace()->getManifestPath() : std::string();
        // false closes without the save question, whatever state the book is in.
        EXPECT_EQ(0, controller->closeBook(false));
        // The records of the set-up are dropped so that a test sees just its own messages.
        // importFolders and replaceQuestions are not cleared here; a test that counts those must
        // allow for it or clear them itself.
        platform->errors.clear();
        platform->prompts.clear();
        platform->progressLabels.clear();
        return manifest;
    }
    // The widths of the open book's pages, in reading order.
    std::vector<int> pageWidths()
    {
        // The widths serve as the pages' identity: each page of a test PDF can be told from its
        // neighbours, so a lost, doubled or moved page shows up in the list. With no book open the
        // list is empty.
        SharedPtr<silq::ISilqDigitalBook> book = tomecore::getDigitalBook(workspace());
        return book ? book_pages::pageWidths(book->getBook()) : std::vector<int>();
    }
    std::string windowTitle() const
    {
        // An empty string means there is no main window, which differs from the bare program name
        // that a new, unsaved book shows.
        auto window = boost::dynamic_pointer_cast<tomeqt::QtMainWindow>(controller->getMainWindow());
        return window && window->window() ? window->window()->windowTitle().toStdString() : std::string();
    }
    std::vector<std::string> recentBooks() const
    {
        std::vector<std::string> recent;
        // Newest first: the project saved or opened last is at the front.
        context()->getAppData()->getRecentWorkspaces(recent);
        return recent;
    }
    tomeqt::TomeMenuBar *menuBar() const
    {
        auto bar = boost::dynamic_pointer_cast<tomeqt::QtTomeMenuBar>(controller->getMenuBar());
        return bar ? bar->tomeMenuBar() : nullptr;
    }
    // Adds sections straight to the book's reading order instead of using a menu command. That is
    // enough to make the book count as edited, which the save prompt tests rely on.
    void addPages(int aCount)
    {
        SharedPtr<silq::ISilqDigitalBook> book = tomecore::getDigitalBook(workspace());
        // A failed ASSERT leaves this helper but not the calling test, so the test runs on with
        // fewer pages and its later checks fail too.
        ASSERT_TRUE(book);
        SharedPtr<silq::ISilqObjectFactory> factory;
        SharedPtr<silq::ISilqReadingOrder> order;
        ASSERT_EQ(silq::kError_Success, book->getObjectFactory(factory));
        ASSERT_EQ(silq::kError_Success, book->getReadingOrder(order, 0));
        for (int i = 0; i < aCount; ++i) {
            SharedPtr<silq::ISilqSection> section;
            ASSERT_EQ(silq::kError_Success, factory->createSection(section, true));
            ASSERT_EQ(silq::kError_Success, order->addSection(section, -1));
        }
    }

    // Declared ahead of the application because QApplication keeps references to argc and argv,
    // which must stay valid for as long as it lives.
    shell_test::TestArgs args{{"bookcommands-test"}};
    std::unique_ptr<QApplication> app;
    SharedPtr<EventDispatcher> dispatcher;
    boost::shared_ptr<CommandPlatform> platform;
    std::unique_ptr<tomecore::TomeAppController> controller;
    // The folder is a member, so it exists until after TearDown() has released the controller and
    // the files it works on.
    folimor_test::TempDir dir{"bookcommands"};
};

TEST_F(BookCommandsTest, NewBookFromAThreePagePdfOpensTheEditorWithTheToolsStamp)
{
    platform->pdfAnswer = writePdf("three.pdf", {200, 300, 400});
    publish(new Event(tomecore::kEventNewBook));
    ASSERT_TRUE(workspace());
    // Remembered because an unsaved book lives in a temporary folder outside the test's own one;
    // the last line of the test removes it.
    const std::string temp = workspace()->getPath();
    EXPECT_TRUE(workspace()->isNew());
    // Exactly one progress dialog, the one for the import, and no error.
    EXPECT_EQ((std::vector<std::string>{"importPageText"}), platform->progressLabels);
    EXPECT_TRUE(platform->errors.empty());
    EXPECT_EQ((std::vector<int>{200, 300, 400}), pageWidths());
    ASSERT_TRUE(controller->getMainWindow());
    // A book that was not saved yet has no name to show, so the title is the program name alone.
    // Saved as "Biology", it would read "Biology - " and then the program name.
    EXPECT_EQ("Folimor", windowTitle());
    EXPECT_FALSE(QApplication::activeModalWidget());
    ASSERT_TRUE(menuBar());
    EXPECT_TRUE(menuBar()->itemAction(tomecore::eMenuSaveBook)->isEnabled());
    EXPECT_TRUE(menuBar()->itemAction(tomecore::eMenuPackage)->isEnabled());

    // The stamp is read back through the book's metadata rather than from the controller, so it is
    // shown to be in the book itself.
    SharedPtr<silq::ISilqDigitalBook> book = tomecore::getDigitalBook(workspace());
    std::string creator, version;
    EXPECT_TRUE(book->getMetadataString("ovello_audit_metadata", "file_creator", creator));
    EXPECT_TRUE(book->getMetadataString("ovello_audit_metadata", "creator_version", version));
    EXPECT_EQ("Ovm", creator);
    EXPECT_EQ("1.1.0.0", version);

    std::string location;
    ASSERT_EQ(0, context()->getAppData()->getFileLocation(tomecore::kKeyLastImportedLocation, location));
    // What is kept is the folder, not the file: after importing "pdfs/three.pdf" the stored
    // location ends in "pdfs".
    EXPECT_EQ(dir.file("pdfs"), location);
    // The next import starts there.
    platform->pdfAnswer.clear();
    // The book is unsaved, and with the starting answer Cancel a save question could end newBook()
    // before it reached the import dialog.
    platform->promptAnswer = tomecore::eSaveChoiceDiscard;
    // The cleared pdfAnswer acts as a cancelled dialog, for which newBook() returns 30. The dialog
    // was still called, so its start folder is the last entry of importFolders.
    EXPECT_EQ(30, controller->newBook());
    EXPECT_EQ(dir.file("pdfs"), platform->importFolders.back());
    fs::remove_all(temp);
}

TEST_F(BookCommandsTest, TheImportDialogAsksForAPdfAndCancellingLeavesTheOpenBookAlone)
{
    const std::string manifest = makeProject("Biology", {200, 300});
    publish(new tomeevents::OpenBookEvent(manifest));
    // The pointer is kept so that the later comparison proves it is the same workspace object, not
    // the same project opened a second time.
    boost::shared_ptr<tomecore::IWorkspace> open = workspace();
    ASSERT_TRUE(open);

    platform->realImportDialog = true;
    QString title, filters;
    QTimer poll;
    // newBook() does not return until the real dialog is closed, so the test needs something that
    // runs inside the dialog's own event loop. The timer fires there, copies the title and filters
    // while the dialog still exists, and then rejects it. Ticks that find no active file dialog do
    // nothing.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            filters = dialog->nameFilters().join(";");
            dialog->reject();
        }
    });
    poll.start(20);
    EXPECT_EQ(30, controller->newBook());
    poll.stop();
    EXPECT_EQ("Import from a PDF file", title.toStdString());
    EXPECT_EQ("PDFs (*.pdf)", filters.toStdString());
    EXPECT_EQ(open, workspace());
    // makeProject() cleared the labels, so an empty list means that no conversion was started
    // after the cancel.
    EXPECT_TRUE(platform->progressLabels.empty());
    EXPECT_EQ("Biology - Folimor", windowTitle());
}

// One way for a conversion to go wrong, as ScriptedWorkflow plays it, with the message the author
// should get.
struct FailedConversion {
    int status;
    bool removePdf;
    bool throwing;
    const char *expected;  // key; "|name" or "|path" follows as the case asks
    // true when the message carries the full path of the PDF, false when it carries just the file
    // name.
    bool withPath;
};

// Test names stay the same from run to run (not the case's bytes, which hold addresses).
void PrintTo(const FailedConversion &aCase, std::ostream *aOut)
{
    *aOut << "status " << aCase.status << (aCase.removePdf ? ", PDF removed" : "") << (aCase.throwing ? ", throwing" : "")
          << ": " << aCase.expected;
}

class FailedConversionTest : public BookCommandsTest, public ::testing::WithParamInterface<FailedConversion> {};

TEST_P(FailedConversionTest, AFailedConversionSaysWhyAndLeavesNoProjectBehind)
{
    const FailedConversion c = GetParam();
    auto workflow = boost::make_shared<ScriptedWorkflow>();
    workflow->status = c.status;
    workflow->removePdf = c.removePdf;
    workflow->throwing = c.throwing;
    // Replaces the controller's conversion before the command runs; the rest of the new book
    // command stays real.
    context()->setConversionWorkflow(workflow);
    platform->pdfAnswer = writePdf("Cells.pdf", {200});
    // Set up right before the command so that it holds the events of this one attempt.
    shell_test::Recorder changes(dispatcher, {tomecore::kEventDocChangeInitiated});
    publish(new Event(tomecore::kEventNewBook));
    // The "BookCreate" timer handed on is called off again: nothing was created.
    ASSERT_EQ(2u, changes.events.size());
    auto started = boost::dynamic_pointer_cast<tomeevents::DocChangeInitiatedEvent>(changes.events[0]);
    auto cancelled = boost::dynamic_pointer_cast<tomeevents::DocChangeInitiatedEvent>(changes.events[1]);
    ASSERT_TRUE(started && cancelled);
    EXPECT_TRUE(started->fTimer);
    EXPECT_FALSE(cancelled->fTimer);
    EXPECT_FALSE(workspace());
    // Shows that the workflow was really called with a workspace. With an empty path the next
    // check would pass without proving that the temporary project was removed.
    ASSERT_FALSE(workflow->folder.empty());
    EXPECT_FALSE(fs::exists(workflow->folder));
    // The welcome screen was the only thing shown before, and a failed import must not bring up an
    // editor.
    EXPECT_FALSE(controller->getMainWindow());
    EXPECT_FALSE(QApplication::activeModalWidget());
    // The argument is "Cells.pdf" or the whole path to it, so status 7 gives
    // "passwordProtected|Cells.pdf".
    const std::string argument = c.withPath ? platform->pdfAnswer : std::string("Cells.pdf");
    EXPECT_EQ((std::vector<std::string>{std::string(c.expected) + "|" + argument}), platform->errors);
}

// Status 1 appears twice: with the PDF still there the message is "conversionFailed", and with the
// PDF gone it is "writeOnlyFile" with the full path. In the last row status 0 is not published,
// since the workflow throws first; the exception ends in the same message as a plain failure.
INSTANTIATE_TEST_SUITE_P(Statuses, FailedConversionTest,
                         ::testing::Values(FailedConversion{7, false, false, "passwordProtected", false},
                                           FailedConversion{6, false, false, "invalidSourceFile", false},
                                           FailedConversion{8, false, false, "acsessFileError", false},
                                           FailedConversion{1, false, false, "conversionFailed", false},
                                           FailedConversion{1, true, false, "writeOnlyFile", true},
                                           FailedConversion{0, false, true, "conversionFailed", false}));

TEST_F(BookCommandsTest, ADamagedPdfIsRefusedByTheRealConversion)
{
    fs::create_directories(dir.file("pdfs"));
    platform->pdfAnswer = dir.file("pdfs/Broken.pdf");
    // The file has a PDF's first line but no objects or trailer, so it takes the real conversion
    // to find out that it cannot be read.
    ASSERT_TRUE(folimor_test::TempDir::write(platform->pdfAnswer, "%PDF-1.4\nnothing else\n"));
    publish(new Event(tomecore::kEventNewBook));
    EXPECT_FALSE(workspace());
    EXPECT_EQ((std::vector<std::string>{"invalidSourceFile|Broken.pdf"}), platform->errors);
}

TEST_F(BookCommandsTest, OpeningAValidProjectTitlesTheWindowAndHeadsTheRecentList)
{
    // The order of the two calls matters: Biology is saved last and must therefore come before
    // Chemistry in the list.
    const std::string other = makeProject("Chemistry", {250});
    const std::string manifest = makeProject("Biology", {200, 300});
    const std::vector<std::string> recent = recentBooks();
    // Guards the begin() + 2 below, which would run past the end of a shorter list.
    ASSERT_LE(2u, recent.size());
    EXPECT_EQ((std::vector<std::string>{manifest, other}), std::vector<std::string>(recent.begin(), recent.begin() + 2));
    // Chemistry is opened first, so that Biology has to move back to the front when it is opened
    // in turn. The second open also replaces an open book, which needs no question because nothing
    // was edited.
    publish(new tomeevents::OpenBookEvent(other));
    publish(new tomeevents::OpenBookEvent(manifest));
    ASSERT_TRUE(workspace());
    EXPECT_EQ("Biology - Folimor", windowTitle());
    EXPECT_EQ(manifest, recentBooks().front());
    EXPECT_EQ((std::vector<int>{200, 300}), pageWidths());
    EXPECT_TRUE(platform->errors.empty());
    // Opened and not edited: closing asks nothing.
    EXPECT_EQ(0, controller->closeBook(true));
    EXPECT_TRUE(platform->prompts.empty());
}

TEST_F(BookCommandsTest, ADeletedRecentBookIsReportedAndLeavesTheListWhileTheOpenBookStays)
{
    const std::string manifest = makeProject("Biology", {200});
    const std::string gone = makeProject("Gone", {200});
    // Puts Biology at the front and leaves it open, so there is a book that the failed open could
    // disturb.
    publish(new tomeevents::OpenBookEvent(manifest));
    boost::shared_ptr<tomecore::IWorkspace> open = workspace();
    // Removes the whole project folder; its entry in the recent list is still there until the open
    // is tried.
    fs::remove_all(dir.file("Gone"));
    publish(new tomeevents::OpenBookEvent(gone));
    EXPECT_EQ((std::vector<std::string>{"fileNotPresent|Gone.tomeb"}), platform->errors);
    const std::vector<std::string> recent = recentBooks();
    EXPECT_EQ(recent.end(), std::find(recent.begin(), recent.end(), gone));
    EXPECT_EQ(manifest, recent.front());
    EXPECT_EQ(open, workspace());
    // The menu is checked as well as the stored list, since the entry has to go from both.
    QMenu *recentMenu = menuBar()->itemAction(tomecore::eMenuOpenRecent)->menu();
    ASSERT_TRUE(recentMenu);
    for (QAction *action : recentMenu->actions()) EXPECT_FALSE(action->text().contains("Gone"));
}

// damage is a word that the test's if chain understands, and expected is the whole recorded
// message. A new word needs its own branch there, otherwise the project stays intact.
struct BrokenProject {
    const char *damage;
    const char *expected;
};

void PrintTo(const BrokenProject &aCase, std::ostream *aOut) { *aOut << aCase.damage; }

class BrokenProjectTest : public BookCommandsTest, public ::testing::WithParamInterface<BrokenProject> {};

TEST_P(BrokenProjectTest, AProjectThatCannotBeOpenedIsReportedByItsCode)
{
    const BrokenProject c = GetParam();
    const std::string manifest = makeProject("Biology", {200});
    const std::string damage = c.damage;
    // Each branch harms a good project in one place, so the message can be traced to that one
    // cause.
    if (damage == "database") {
        ASSERT_TRUE(folimor_test::TempDir::write(dir.file("Biology/resources/book.ovlb"), "no database"));
    } else if (damage == "manifest") {
        ASSERT_TRUE(folimor_test::TempDir::write(manifest, "{ not json"));
    } else if (damage == "missing database") {
        fs::remove(dir.file("Biology/resources/book.ovlb"));
    } else if (damage == "no book path") {
        std::string text = folimor_test::TempDir::read(manifest);
        const size_t at = text.find("\"book_path\"");
        ASSERT_NE(std::string::npos, at);
        // Both strings are 11 characters long with their quotes. The manifest stays valid JSON and
        // just lacks the key, which sets this case apart from the unreadable manifest above.
        text.replace(at, 11, "\"other_key\"");
        ASSERT_TRUE(folimor_test::TempDir::write(manifest, text));
    }
    // Created after makeProject(), whose own commands could otherwise add to the count of two
    // expected below.
    shell_test::Recorder changes(dispatcher, {tomecore::kEventDocChangeInitiated});
    publish(new tomeevents::OpenBookEvent(manifest));
    EXPECT_FALSE(workspace());
    EXPECT_EQ((std::vector<std::string>{c.expected}), platform->errors);
    // The open announces a document change with a timer and, once it fails, a second one without a
    // timer that calls the first off.
    ASSERT_EQ(2u, changes.events.size());
    auto cancelled = boost::dynamic_pointer_cast<tomeevents::DocChangeInitiatedEvent>(changes.events[1]);
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(cancelled->fTimer);
}

// Only the damaged database names the file in its message; the other three keys come without an
// argument.
INSTANTIATE_TEST_SUITE_P(Damage, BrokenProjectTest,
                         ::testing::Values(BrokenProject{"database", "corruptFile|Biology.tomeb"},
                                           BrokenProject{"manifest", "manifestFileError"},
                                           BrokenProject{"missing database", "fileDoesNotExist"},
                                           BrokenProject{"no book path", "workspaceNotCreated"}));

TEST_F(BookCommandsTest, AnEditedBookIsAskedAboutAndCancelKeepsItOpen)
{
    const std::string manifest = makeProject("Biology", {200});
    publish(new tomeevents::OpenBookEvent(manifest));
    // Without this page the close would ask nothing and the test would have no prompt to answer.
    addPages(1);
    platform->promptAnswer = tomecore::eSaveChoiceCancel;
    publish(new Event(tomecore::kEventCloseBook));
    // Exactly one question, and one that offers Discard next to Save and Cancel.
    EXPECT_EQ((std::vector<std::string>{"saveDirtyText+discard"}), platform->prompts);
    EXPECT_TRUE(workspace());
    // Save: written in place, then closed.
    platform->promptAnswer = tomecore::eSaveChoiceSave;
    publish(new Event(tomecore::kEventCloseBook));
    EXPECT_FALSE(workspace());
    publish(new tomeevents::OpenBookEvent(manifest));
    // One page from the PDF and one added make two. They are counted after reopening, so the
    // number comes from the saved project and not from memory.
    EXPECT_EQ(2u, pageWidths().size());
}

// A failed open or new book leaves the book that was open as it was: its editor, its
// entries and whatever edits the author kept by answering the save question.
struct RefusedReplacement {
    const char *what;       // "open" of a file that is no project, or "new" of a broken PDF
    bool edited;            // a page added before, kept by Save
    // The one message the refused command gives; it is the same whether or not the book was edited
    // before.
    const char *expected;
};

void PrintTo(const RefusedReplacement &aCase, std::ostream *aOut)
{
    *aOut << aCase.what << (aCase.edited ? ", edited and saved first" : "");
}

class RefusedReplacementTest : public BookCommandsTest,
                               public ::testing::WithParamInterface<RefusedReplacement> {};

TEST_P(RefusedReplacementTest, TheOpenBookStaysOpenAndUsable)
{
    const RefusedReplacement c = GetParam();
    const std::string manifest = makeProject("Biology", {200, 300});
    publish(new tomeevents::OpenBookEvent(manifest));
    // Kept for the identity check below: the book must have stayed open, not been closed and
    // loaded again.
    boost::shared_ptr<tomecore::IWorkspace> open = workspace();
    ASSERT_TRUE(open);
    if (c.edited) {
        addPages(1);
        // The commands below then save the added page first and fail afterwards, which is the
        // order this case is about.
        platform->promptAnswer = tomecore::eSaveChoiceSave;
    }
    fs::create_directories(dir.file("other"));
    if (std::string(c.what) == "open") {
        // Has the extension the packaging tests write to but is no project manifest, so the open
        // ends in "manifestFileError".
        const std::string notProject = dir.file("other/Biology.ovb");
        ASSERT_TRUE(folimor_test::TempDir::write(notProject, "PK\x03\x04 not a project"));
        publish(new tomeevents::OpenBookEvent(notProject));
    } else {
        platform->pdfAnswer = dir.file("other/Broken.pdf");
        ASSERT_TRUE(folimor_test::TempDir::write(platform->pdfAnswer, "%PDF-1.4\nnothing else\n"));
        publish(new Event(tomecore::kEventNewBook));
    }
    EXPECT_EQ((std::vector<std::string>{c.expected}), platform->errors);
    EXPECT_EQ(open, workspace());
    EXPECT_EQ("Biology - Folimor", windowTitle());
    auto window = boost::dynamic_pointer_cast<tomeqt::QtMainWindow>(controller->getMainWindow());
    ASSERT_TRUE(window && window->window());
    // An editor that is still there but hidden would not count: both the central widget and the
    // left dock must be visible.
    EXPECT_TRUE(window->window()->centralWidget() && window->window()->centralWidget()->isVisible());
    ASSERT_TRUE(window->leftDock());
    EXPECT_TRUE(window->leftDock()->isVisible());
    // A failed command must not leave the book's menu entries switched off. The item number is
    // printed with a failure to tell which entry it was.
    for (int item : {tomecore::eMenuSaveBook, tomecore::eMenuSaveBookAs, tomecore::eMenuCloseBook,
                     tomecore::eMenuPackage, tomecore::eMenuDeletePages})
        EXPECT_TRUE(menuBar()->itemAction(item)->isEnabled()) << item;
    // Two pages from the PDF, plus the added one in the edited cases.
    EXPECT_EQ(c.edited ? 3u : 2u, pageWidths().size());
    // Saved before the refusal: nothing left to ask about.
    platform->prompts.clear();
    EXPECT_EQ(0, controller->closeBook(true));
    EXPECT_TRUE(platform->prompts.empty());
    // Opened once more from disk, to show that the page kept by Save reached the project's files.
    publish(new tomeevents::OpenBookEvent(manifest));
    EXPECT_EQ(c.edited ? 3u : 2u, pageWidths().size());
}

// Both ways of replacing a book, each with an untouched and with an edited one.
INSTANTIATE_TEST_SUITE_P(Refusals, RefusedReplacementTest,
                         ::testing::Values(RefusedReplacement{"open", false, "manifestFileError"},
                                           RefusedReplacement{"open", true, "manifestFileError"},
                                           RefusedReplacement{"new", false, "invalidSourceFile|Broken.pdf"},
                                           RefusedReplacement{"new", true, "invalidSourceFile|Broken.pdf"}));

TEST_F(BookCommandsTest, AFailedOpenWithNoBookOpenShowsTheWelcomeScreen)
{
    fs::create_directories(dir.file("other"));
    const std::string notProject = dir.file("other/notes.tomeb");
    ASSERT_TRUE(folimor_test::TempDir::write(notProject, "not a manifest"));
    publish(new tomeevents::OpenBookEvent(notProject));
    EXPECT_EQ((std::vector<std::string>{"manifestFileError"}), platform->errors);
    EXPECT_FALSE(workspace());
    // With no earlier book to keep, the welcome screen must still be there and visible, so that
    // the user is not left without a window.
    auto welcome = boost::dynamic_pointer_cast<tomeqt::QtWidget>(controller->getWelcomeScreen());
    ASSERT_TRUE(welcome && welcome->widget());
    EXPECT_TRUE(welcome->widget()->isVisible());
}

// Save As onto another project's manifest asks the program's own question about that
// project: Yes puts the new book in its place, No leaves it as it was; no project is nested.
TEST_F(BookCommandsTest, SaveAsOntoAnotherProjectsManifestAsksAndReplacesThatProject)
{
    // One page 250 wide, so that it cannot be mistaken for the new book's 200, 300 and 400.
    const std::string other = makeProject("D1", {250});
    // No comes first on purpose: it must leave D1 untouched, and the Yes round then replaces that
    // same project.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        platform->pdfAnswer = writePdf("three.pdf", {200, 300, 400});
        platform->promptAnswer = tomecore::eSaveChoiceDiscard;
        publish(new Event(tomecore::kEventNewBook));
        ASSERT_TRUE(workspace() && workspace()->isNew());
        // As the Save As dialog hands the typed manifest on.
        platform->saveAnswer = tomeqt::QtTomePlatform::projectFolderOfChoice(other);
        platform->replaceAnswer = yes;
        platform->replaceQuestions.clear();
        publish(new Event(tomecore::kEventSaveBookAs));
        EXPECT_EQ((std::vector<std::string>{dir.file("D1")}), platform->replaceQuestions);
        EXPECT_FALSE(fs::exists(dir.file("D1/D1")));
        boost::shared_ptr<tomecore::IWorkspace> saved;
        // Reads the project from disk into a second workspace, apart from the controller's open
        // one, to see what is really stored there.
        ASSERT_EQ(0, tomecore::createWorkspace(saved, other));
        SharedPtr<silq::ISilqDigitalBook> book = tomecore::getDigitalBook(saved);
        ASSERT_TRUE(book);
        const std::vector<int> expected = yes ? std::vector<int>{200, 300, 400} : std::vector<int>{250};
        EXPECT_EQ(expected, book_pages::pageWidths(book->getBook()));
        // After No nothing was saved, so the book is still new; after Yes it is the saved project.
        EXPECT_EQ(!yes, workspace()->isNew());
        saved.reset();
        // After No the book is still unsaved, so it is closed without a question to leave the next
        // round a clean start.
        ASSERT_EQ(0, controller->closeBook(false));
    }
}

TEST_F(BookCommandsTest, SaveAsOntoTheOpenProjectIsAPlainSave)
{
    const std::string manifest = makeProject("D1", {250});
    publish(new tomeevents::OpenBookEvent(manifest));
    addPages(1);
    platform->replaceQuestions.clear();
    // The dialog may hand over the manifest or the folder. Both name the project that is already
    // open, so neither may ask about replacing it.
    for (const std::string &choice : {manifest, dir.file("D1")}) {
        platform->saveAnswer = tomeqt::QtTomePlatform::projectFolderOfChoice(choice);
        publish(new Event(tomecore::kEventSaveBookAs));
        EXPECT_TRUE(platform->replaceQuestions.empty()) << choice;
        EXPECT_TRUE(platform->errors.empty()) << choice;
    }
    EXPECT_FALSE(fs::exists(dir.file("D1/D1")));
    // promptAnswer is still Cancel here, so a book that the saves had left edited would be kept
    // open instead of closing with 0.
    EXPECT_EQ(0, controller->closeBook(true));
    publish(new tomeevents::OpenBookEvent(manifest));
    EXPECT_EQ(2u, pageWidths().size());
}

// The editor's views have the keyboard focus whenever the editor appears or a dialog over
// it closes, so that the menu's shortcuts work without a click first.
TEST_F(BookCommandsTest, TheEditorHasTheKeyboardFocusAfterANewBookAndAfterSaveAs)
{
    // Pending events are handled first, because focus changes may still be queued. Then the
    // focused widget must be visible and belong to the main window; focus in another window, or
    // none at all, gives false.
    auto focusInEditor = [this] {
        QCoreApplication::processEvents();
        auto window = boost::dynamic_pointer_cast<tomeqt::QtMainWindow>(controller->getMainWindow());
        QWidget *focus = QApplication::focusWidget();
        return window && window->window() && focus && focus->window() == window->window() && focus->isVisible();
    };
    platform->pdfAnswer = writePdf("three.pdf", {200, 300, 400});
    publish(new Event(tomecore::kEventNewBook));
    ASSERT_TRUE(workspace());
    EXPECT_TRUE(focusInEditor());
    platform->saveAnswer = dir.file("Focus");
    publish(new Event(tomecore::kEventSaveBookAs));
    ASSERT_FALSE(workspace()->isNew());
    EXPECT_TRUE(focusInEditor());
    // A message box over the editor gives the focus back when it closes.
    QTimer::singleShot(50, [] {
        if (QWidget *box = QApplication::activeModalWidget()) box->close();
    });
    // A plain platform is used here on purpose: the fixture's one merely records the message and
    // would show no box that could take the focus.
    tomeqt::QtTomePlatform().showErrorMessage(boost::shared_ptr<tomecore::ILocaleString>(new KeyString("saveFailed")));
    EXPECT_TRUE(focusInEditor());
}

// Recorded actions hold the application context that owns their history: the controller's
// end frees the context, its processor and every action, with a book still open.
TEST_F(BookCommandsTest, TheControllersEndFreesTheContextWithTheActionsItRecorded)
{
    const std::string manifest = makeProject("Chemistry", {200, 300});
    publish(new tomeevents::OpenBookEvent(manifest));
    ASSERT_TRUE(workspace());
    // Makes the loop this test is about: the context owns the processor, the processor's history
    // owns the action, and the action owns the context. Unless something breaks the loop, none of
    // them is freed.
    struct HoldingContext : tomecore::Action {
        explicit HoldingContext(const boost::shared_ptr<tomecore::AppContext> &aContext) : fContext(aContext) {}
        int execute() override { return 0; }
        bool isUndoable() override { return true; }
        boost::shared_ptr<tomecore::AppContext> fContext;
    };
    boost::shared_ptr<tomecore::TomeActionProcessor> processor = context()->getActionProcessor();
    processor->execute(SharedPtr<tomecore::Action>(new HoldingContext(context())));
    // Moves the first action off the undo side, so after the next execute the undo count is 1 and
    // not 2.
    processor->undo();
    processor->execute(SharedPtr<tomecore::Action>(new HoldingContext(context())));
    ASSERT_EQ(1u, processor->getUndoCount());
    // Weak pointers, since a shared one held by the test would itself keep the objects alive.
    boost::weak_ptr<tomecore::AppContext> watched = context();
    boost::weak_ptr<tomecore::TomeActionProcessor> watchedProcessor = processor;
    // The test's own reference has to go before the check for the same reason.
    processor.reset();
    controller.reset();
    // Objects given to deleteLater can still hold references, so they are deleted now instead of
    // at the end of the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(watchedProcessor.expired());
}

TEST_F(BookCommandsTest, CloseReturnsToTheWelcomeScreenWithBookEntriesOffAndNoHistory)
{
    const std::string manifest = makeProject("Biology", {200});
    publish(new tomeevents::OpenBookEvent(manifest));
    ASSERT_TRUE(workspace());
    // Something on the undo history.
    struct Undoable : tomecore::Action {
        int execute() override { return 0; }
        bool isUndoable() override { return true; }
    };
    context()->getActionProcessor()->execute(SharedPtr<tomecore::Action>(new Undoable()));
    // Makes sure there is something to clear; otherwise the zero after the close would prove
    // nothing.
    ASSERT_EQ(1u, context()->getActionProcessor()->getUndoCount());
    publish(new Event(tomecore::kEventCloseBook));
    EXPECT_FALSE(workspace());
    EXPECT_EQ(0u, context()->getActionProcessor()->getUndoCount());
    auto welcome = boost::dynamic_pointer_cast<tomeqt::QtWidget>(controller->getWelcomeScreen());
    ASSERT_TRUE(welcome && welcome->widget());
    EXPECT_TRUE(welcome->widget()->isVisible());
    for (int item : {tomecore::eMenuSaveBook, tomecore::eMenuSaveBookAs, tomecore::eMenuCloseBook,
                     tomecore::eMenuPackage, tomecore::eMenuGotoPage})
        EXPECT_FALSE(menuBar()->itemAction(item)->isEnabled()) << item;
    // A new book can be started from the welcome screen, so this entry stays on while the others
    // go off.
    EXPECT_TRUE(menuBar()->itemAction(tomecore::eMenuNewBook)->isEnabled());
}

TEST_F(BookCommandsTest, PackagingADirtyBookAsksFirstAndCancelWritesNothing)
{
    const std::string manifest = makeProject("Biology", {200});
    publish(new tomeevents::OpenBookEvent(manifest));
    addPages(1);
    // A valid target is given, so a missing package file is due to the cancelled question and not
    // to an empty path.
    platform->packageAnswer = dir.file("Biology.ovb");
    publish(new Event(tomecore::kEventPackage));
    EXPECT_EQ((std::vector<std::string>{"packageDirtyText"}), platform->prompts);
    // The question comes before the file dialog, so after Cancel the author is not asked for a
    // path.
    EXPECT_EQ(0, platform->packageDialogs);
    EXPECT_FALSE(fs::exists(platform->packageAnswer));
}

TEST_F(BookCommandsTest, ASuccessfulPackageShowsItsNoteUntilTheAuthorTicksIt)
{
    const std::string manifest = makeProject("Biology", {200, 300});
    publish(new tomeevents::OpenBookEvent(manifest));
    platform->packageAnswer = dir.file("Biology.ovb");
    // The first of three packagings to the same file. The note appears in the first two, the tick
    // is set during the second, and the third stays silent, hence two notes in the end.
    publish(new Event(tomecore::kEventPackage));
    EXPECT_TRUE(platform->prompts.empty());
    EXPECT_TRUE(fs::is_regular_file(platform->packageAnswer));
    EXPECT_EQ((std::vector<std::string>{"exportProgressDialogText"}), platform->progressLabels);
    EXPECT_EQ((std::vector<std::string>{platform->packageAnswer}), platform->packagedNotes);
    std::string state;
    context()->getAppData()->getPackagingDoneDialogState(state);
    // Written even though the box was left unticked, so the state is stored after the first note.
    EXPECT_EQ("DIALOG_UNCHECKED", state);

    platform->tickDontShowAgain = true;
    publish(new Event(tomecore::kEventPackage));
    context()->getAppData()->getPackagingDoneDialogState(state);
    EXPECT_EQ("DIALOG_CHECKED", state);
    publish(new Event(tomecore::kEventPackage));
    EXPECT_EQ(2u, platform->packagedNotes.size());
    EXPECT_TRUE(platform->errors.empty());
    std::string location;
    context()->getAppData()->getFileLocation(tomecore::kKeyLastExportedLocation, location);
    // Here the whole file path is stored, while the import location keeps just the folder.
    EXPECT_EQ(platform->packageAnswer, location);
    EXPECT_FALSE(QApplication::activeModalWidget());
}

// A saved project whose export answers a chosen code, or throws.
struct ExportingWorkspace : tomecore::IWorkspace {
    std::string getPath() const override { return "/nowhere"; }
    std::string getManifestPath() const override { return "/nowhere/x.tomeb"; }
    std::string getName() const override { return "x"; }
    void setBook(const boost::shared_ptr<tomecore::IWorkspaceBook> &) override {}
    // There is no book behind this workspace. Packaging still gets as far as exportPackage(),
    // whose result is all the test needs.
    boost::shared_ptr<tomecore::IWorkspaceBook> getBook() const override { return {}; }
    // Says it is saved and valid, so that packaging goes on to the export instead of stopping to
    // deal with an unsaved project.
    bool isNew() const override { return false; }
    bool isValid() const override { return true; }
    int save() override { return 0; }
    int saveAs(const std::string &, bool) override { return 0; }
    int exportPackage(const std::string &) override
    {
        // throwing comes before result, so a code set earlier does not matter once it is on.
        if (throwing) throw std::runtime_error("zip broke");
        return result;
    }
    bool getCacheFolder(std::string &) const override { return false; }
    bool createCacheFile(std::string &, std::string &) override { return false; }
    bool clearCache() override { return false; }
    int checkPathLength(const std::string &) const override { return 0; }
    int result = 0;
    bool throwing = false;
};

TEST_F(BookCommandsTest, APackageOverTheLimitOrAFailedOneIsReported)
{
    auto fake = boost::make_shared<ExportingWorkspace>();
    context()->setWorkspace(fake);
    platform->packageAnswer = dir.file("x.ovb");
    // One workspace plays three runs: code 28 reports the size limit with its 650, code 2 is a
    // plain failure, and the exception ends in the same "packageFailed" instead of leaving the
    // event handler.
    fake->result = 28;
    publish(new Event(tomecore::kEventPackage));
    fake->result = 2;
    publish(new Event(tomecore::kEventPackage));
    fake->throwing = true;
    publish(new Event(tomecore::kEventPackage));
    EXPECT_EQ((std::vector<std::string>{"bookSizeExceeded|650", "packageFailed", "packageFailed"}), platform->errors);
    EXPECT_TRUE(platform->packagedNotes.empty());
    // The progress dialog must be gone after the exception too.
    EXPECT_FALSE(QApplication::activeModalWidget());
    // No project: nothing is asked.
    context()->setWorkspace(boost::shared_ptr<tomecore::IWorkspace>());
    // packageBook() returns 1 when there is no workspace and 2 when the file dialog is cancelled.
    // This 2 is the command's own and has nothing to do with the export code set above.
    EXPECT_EQ(1, controller->packageBook());
    platform->packageAnswer.clear();
    context()->setWorkspace(fake);
    EXPECT_EQ(2, controller->packageBook());
}

TEST_F(BookCommandsTest, PreviewLocksTheEditorUntilThePreviewerClosesAndCloseClosesIt)
{
    // With no book open the event has no effect, so no previewer appears.
    publish(new Event(tomecore::kEventPreview));
    EXPECT_FALSE(controller->isPreviewerOpen());

    const std::string manifest = makeProject("Biology", {200});
    publish(new tomeevents::OpenBookEvent(manifest));
    auto window = boost::dynamic_pointer_cast<tomeqt::QtMainWindow>(controller->getMainWindow());
    ASSERT_TRUE(window);
    publish(new Event(tomecore::kEventPreview));
    EXPECT_TRUE(controller->isPreviewerOpen());
    // The whole main window is disabled while the previewer is open, so the book cannot be edited
    // behind it.
    EXPECT_FALSE(window->window()->isEnabled());
    // Publishes the event directly instead of closing the previewer's window, so this part checks
    // the controller's reaction alone.
    publish(new Event(tomecore::kEventPreviewerClosed));
    EXPECT_TRUE(window->window()->isEnabled());

    publish(new Event(tomecore::kEventPreview));
    ASSERT_TRUE(controller->isPreviewerOpen());
    EXPECT_EQ(0, controller->closeBook(false));
    // processEvents() alone does not carry out deleteLater requests made at this level, so they
    // are sent explicitly before asking whether the previewer is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->isPreviewerOpen());
    // Closing the book through the controller must also give back the window that the preview had
    // locked.
    EXPECT_TRUE(window->window()->isEnabled());
}

TEST_F(BookCommandsTest, CreateSaveCloseAndReopenFromTheRecentMenuKeepsThePagesInOrder)
{
    // The widths are in no sorted order, so pages that came back sorted or reversed would not
    // match.
    platform->pdfAnswer = writePdf("Atlas.pdf", {310, 220, 260, 400});
    publish(new Event(tomecore::kEventNewBook));
    ASSERT_TRUE(workspace());
    const std::string temp = workspace()->getPath();
    platform->saveAnswer = dir.file("Atlas");
    publish(new Event(tomecore::kEventSaveBookAs));
    EXPECT_EQ("Atlas - Folimor", windowTitle());
    // The first save moves the book out of its temporary folder, which must not be left behind.
    EXPECT_FALSE(fs::exists(temp));
    publish(new Event(tomecore::kEventCloseBook));
    EXPECT_FALSE(workspace());
    EXPECT_TRUE(platform->prompts.empty());

    QMenu *recentMenu = menuBar()->itemAction(tomecore::eMenuOpenRecent)->menu();
    ASSERT_TRUE(recentMenu);
    ASSERT_FALSE(recentMenu->actions().isEmpty());
    // The project just saved is the newest and so the first entry. Triggering its action takes the
    // same way as a click in the menu.
    recentMenu->actions().front()->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(workspace());
    EXPECT_EQ(dir.file("Atlas/Atlas.tomeb"), workspace()->getManifestPath());
    EXPECT_EQ((std::vector<int>{310, 220, 260, 400}), pageWidths());
    EXPECT_TRUE(platform->errors.empty());
}

// Keeps each metric as "name=value" so that a test can search for one string. The lock lets
// entries arrive on another thread while the test reads the list under the same mutex.
struct ValueChannel : tomecore::metrics::IChannel {
    void addEntry(boost::shared_ptr<tomecore::metrics::MetricEntry> aEntry) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(aEntry->getMetric().getName() + "=" + aEntry->getValue());
    }
    std::mutex mutex;
    std::vector<std::string> entries;
};

TEST_F(BookCommandsTest, ASaveRecordsTheBooksPageCount)
{
    platform->pdfAnswer = writePdf("three.pdf", {200, 300, 400});
    publish(new Event(tomecore::kEventNewBook));
    ASSERT_TRUE(workspace());
    auto channel = boost::make_shared<ValueChannel>();
    auto metrics = boost::make_shared<tomecore::metrics::MetricManager>(channel, true);
    // A second context with its own metric manager, so that the entries reach the channel above.
    // It shares the platform, the dispatcher, the application data and, through the next line, the
    // open book.
    auto own = boost::make_shared<tomecore::AppContext>(platform, dispatcher, metrics, context()->getAppData());
    own->setWorkspace(workspace());
    platform->saveAnswer = dir.file("Three");
    // Runs the action directly, not by way of the controller, because the controller's context
    // would report to its own metrics.
    tomecore::SaveBookAction save(nullptr, own, tomecore::SaveBookAction::kModeSave);
    EXPECT_EQ(0, save.execute());
    QCoreApplication::processEvents();
    std::lock_guard<std::mutex> lock(channel->mutex);
    // Looks for the one entry among whatever else the save records: three pages in the PDF give
    // "TotalPageNumber=3".
    EXPECT_NE(channel->entries.end(), std::find(channel->entries.begin(), channel->entries.end(), "TotalPageNumber=3"));
}

// The open request of the program's start, which comes before any window: a controller
// that has shown nothing yet.
class StartRequestTest : public BookCommandsTest {
protected:
    void SetUp() override
    {
        // The base class shows the welcome screen, so restart() is needed to get back to a
        // controller without any window.
        BookCommandsTest::SetUp();
        restart();
    }
    void restart()
    {
        // The old controller is released before the new one is made. A single reset(new ...) would
        // build the new one first, and for a moment two controllers would share the dispatcher.
        controller.reset();
        shell_test::deleteLaterObjects();
        tomecore::ControllerSettings settings = shell_test::offlineSettings();
        settings.checkForUpdates = false;
        controller.reset(new tomecore::TomeAppController(platform, dispatcher, settings));
    }
    // Checks each step for null, since the controller under test may not have made a welcome
    // screen at all.
    bool welcomeShown() const
    {
        auto welcome = boost::dynamic_pointer_cast<tomeqt::QtWidget>(controller->getWelcomeScreen());
        return welcome && welcome->widget() && welcome->widget()->isVisible();
    }
};

TEST_F(StartRequestTest, APdfStartsANewBookFromItAsNewBookDoes)
{
    std::vector<std::string> temps;
    // The second name shows that the extension is matched regardless of case. Its round also
    // starts with the first round's unsaved book still open.
    for (const char *name : {"Atlas.pdf", "ATLAS.PDF"}) {
        SCOPED_TRACE(name);
        const std::string pdf = writePdf(name, {310, 220, 400});
        // Lets the second round replace that unsaved book, which the starting answer Cancel would
        // keep.
        platform->promptAnswer = tomecore::eSaveChoiceDiscard;
        publish(new tomeevents::OpenBookEvent(pdf));
        ASSERT_TRUE(workspace());
        EXPECT_TRUE(workspace()->isNew());
        EXPECT_EQ((std::vector<int>{310, 220, 400}), pageWidths());
        // Not asked for a PDF: the request named it.
        EXPECT_TRUE(platform->importFolders.empty());
        EXPECT_EQ((std::vector<std::string>{"importPageText"}), platform->progressLabels);
        EXPECT_TRUE(platform->errors.empty());
        ASSERT_TRUE(controller->getMainWindow());
        EXPECT_EQ("Folimor", windowTitle());
        EXPECT_FALSE(welcomeShown());
        std::string location;
        ASSERT_EQ(0, context()->getAppData()->getFileLocation(tomecore::kKeyLastImportedLocation, location));
        EXPECT_EQ(dir.file("pdfs"), location);
        platform->progressLabels.clear();
        // Each round leaves a temporary project, so their paths are gathered and removed after the
        // close.
        temps.push_back(workspace()->getPath());
    }
    EXPECT_EQ(0, controller->closeBook(false));
    for (const std::string &temp : temps) fs::remove_all(temp);
}

struct FailedStart {
    const char *name;      // file of the request, below the test folder
    const char *content;   // written there; null: no such file, "project": a saved project
    const char *expected;  // the message
};

// The case as its expected message: test names stay the same from run to run.
void PrintTo(const FailedStart &aCase, std::ostream *aOut) { *aOut << aCase.expected; }

class FailedStartTest : public StartRequestTest, public ::testing::WithParamInterface<FailedStart> {};

TEST_P(FailedStartTest, AFailedStartRequestEndsOnTheWelcomeScreen)
{
    const FailedStart c = GetParam();
    std::string path = dir.file(c.name);
    // content is checked for null first, as a std::string must not be built from a null pointer.
    if (c.content && std::string(c.content) == "project") {
        path = makeProject("Biology", {200});
        ASSERT_TRUE(folimor_test::TempDir::write(dir.file("Biology/resources/book.ovlb"), "no database"));
        // makeProject() has opened and closed a book, so windows were already shown. A new
        // controller brings back the state of a program that has just started.
        restart();
    } else if (c.content) {
        ASSERT_TRUE(folimor_test::TempDir::write(path, c.content));
    }
    publish(new tomeevents::OpenBookEvent(path));
    EXPECT_EQ((std::vector<std::string>{c.expected}), platform->errors);
    EXPECT_FALSE(workspace());
    EXPECT_FALSE(controller->getMainWindow());
    EXPECT_TRUE(welcomeShown());
    EXPECT_FALSE(QApplication::activeModalWidget());
    // The menu bar sits in the welcome window, with the book entries off.
    ASSERT_TRUE(menuBar());
    // A menu bar counts as visible in Qt only while the window it sits in is shown, so this also
    // covers its place in the welcome window.
    EXPECT_TRUE(menuBar()->isVisible());
    EXPECT_FALSE(menuBar()->itemAction(tomecore::eMenuCloseBook)->isEnabled());
}

// Missing files give "fileNotPresent" with the name for a PDF and a project alike. The last row
// has an empty name because makeProject() supplies the path.
INSTANTIATE_TEST_SUITE_P(
    Requests, FailedStartTest,
    ::testing::Values(FailedStart{"Notes.pdf", "a text, not a PDF\n", "invalidSourceFile|Notes.pdf"},
                      FailedStart{"Gone.pdf", nullptr, "fileNotPresent|Gone.pdf"},
                      FailedStart{"Junk.tomeb", "{ not json", "manifestFileError"},
                      FailedStart{"Gone.tomeb", nullptr, "fileNotPresent|Gone.tomeb"},
                      FailedStart{"", "project", "corruptFile|Biology.tomeb"}));

TEST(CommandLinePathTest, ARelativePathIsResolvedAgainstTheFolderOfTheStart)
{
    // An empty argument stays empty and does not turn into the current folder, an absolute path
    // comes back unchanged, and a relative one is put behind the folder the program was started
    // in.
    EXPECT_EQ("", commandLinePath(""));
    EXPECT_EQ("/books/Biology.tomeb", commandLinePath("/books/Biology.tomeb"));
    EXPECT_EQ((fs::current_path() / "books/Biology.tomeb").string(), commandLinePath("books/Biology.tomeb"));
}

}  // namespace
