// The page edits through the page manager controller over a recording page list and a real
// project book: moves, deletions and imports change the list and the book's reading order
// together, undo and redo bring both back, each step is bracketed by the edit events, and
// edits that change nothing leave no undo entry.
#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "AppContext.h"
#include "ConversionWorkflow.h"
#include "BookFactory.h"
#include "IExecutionContext.h"
#include "LRUCacheManager.h"
#include "MetricManager.h"
#include "MetricTable.h"
#include "PageListTestSupport.h"
#include "ProjectTestSupport.h"
#include "PageManagerController.h"
#include "BookPages.h"
#include "QtEventDispatcher.h"
#include "QtImageData.h"
#include "QtTomePlatform.h"
#include "ResourceManager.h"
#include "ShellTestSupport.h"
#include "SilqWorkspaceBook.h"
#include "TomeActionProcessor.h"
#include "TestPdf.h"
#include "TomeEvents.h"

using namespace tomecore;
using page_test::RecordingView;
using quorsdk::SharedPtr;

namespace {

typedef boost::shared_ptr<IImageData> Image;

// A busy dialog whose exec pumps the event loop until close is called.
class PumpingDialog : public IProgressDialog {
public:
    PumpingDialog(std::vector<std::string> &aLog, std::function<void()> aBeforePump)
        : beforePump(std::move(aBeforePump)), fLog(aLog)
    {
    }
    void show() override {}
    void hide() override {}
    void setVisible(bool) override {}
    bool close() override
    {
        fOpen = false;
        fLog.push_back("close");
        return true;
    }
    int exec() override
    {
        fLog.push_back("exec");
        if (beforePump) beforePump();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (fOpen && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        fLog.push_back(fOpen ? "timeout" : "done");
        return 0;
    }

    std::function<void()> beforePump;

private:
    std::vector<std::string> &fLog;
    bool fOpen = true;
};

// The list, the import dialogs and the message boxes, recorded.
class EditPlatform : public tomeqt::QtTomePlatform {
public:
    boost::shared_ptr<IPageManagerView> createPageManagerView(const boost::shared_ptr<AppContext> &) override
    {
        return view;
    }
    void showImportPdfDialog(std::string &aPath, const std::string &) override
    {
        log.push_back("ask");
        aPath = importPath;
        if (onAsk) onAsk();
    }
    boost::shared_ptr<IProgressDialog> createProgressDialog(const boost::shared_ptr<ILocaleString> &) override
    {
        return boost::make_shared<PumpingDialog>(log, beforePump);
    }
    void showErrorMessage(const boost::shared_ptr<ILocaleString> &aMessage) override
    {
        log.push_back("error " + static_cast<tomeqt::QtLocaleString *>(aMessage.get())->toQString().toStdString());
    }
    boost::shared_ptr<RecordingView> view{new RecordingView};
    std::string importPath;
    std::vector<std::string> log;
    std::function<void()> onAsk, beforePump;
};

// Stands in the book's execution context for the running action: hands each operation on
// to it and counts them, so a test can wait for the conversion thread's sections.
class CountingAction : public Action {
public:
    explicit CountingAction(SharedPtr<Action> aTarget) : fTarget(std::move(aTarget)) {}
    int execute() override { return 0; }
    bool isUndoable() override { return false; }
    int addOperation(SharedPtr<Operation> aOperation) override
    {
        const int result = fTarget->addOperation(aOperation);
        std::lock_guard<std::mutex> lock(fMutex);
        ++fAdded;
        fChanged.notify_all();
        return result;
    }
    bool waitFor(int aCount)
    {
        std::unique_lock<std::mutex> lock(fMutex);
        return fChanged.wait_for(lock, std::chrono::seconds(10), [&] { return fAdded >= aCount; });
    }

private:
    SharedPtr<Action> fTarget;
    std::mutex fMutex;
    std::condition_variable fChanged;
    int fAdded = 0;
};

// One picture per section id, remembering whose it is.
class PlainImages : public IResourceFactory<int, IImageData> {
public:
    Image create(const int &aKey) override
    {
        Image image(new tomeqt::QtImageData(QPixmap(2, 2)));
        std::lock_guard<std::mutex> lock(mutex);
        keys[image.get()] = aKey;
        return image;
    }
    void refresh() override {}
    // The section id of the picture, 0 for none.
    int keyOf(const Image &aImage)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = keys.find(aImage.get());
        return found == keys.end() ? 0 : found->second;
    }
    std::mutex mutex;
    std::map<IImageData *, int> keys;
};

struct RecordingChannel : metrics::IChannel {
    void addEntry(boost::shared_ptr<metrics::MetricEntry> aEntry) override
    {
        entries.push_back(aEntry->getMetric().getName() + "=" + aEntry->getValue());
    }
    // The entries of the metric, "name=value".
    std::vector<std::string> of(const std::string &aName) const
    {
        std::vector<std::string> out;
        for (const std::string &e : entries)
            if (e.compare(0, aName.size() + 1, aName + "=") == 0) out.push_back(e);
        return out;
    }
    std::vector<std::string> entries;
};

class PageEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_test::prepareEnvironment();
        app.reset(new QApplication(args.argc, args.argv()));
        metrics::initializeMetrics();
        dispatcher = SharedPtr<EventDispatcher>(new tomeqt::QtEventDispatcher());
        platform.reset(new EditPlatform());
        channel = boost::make_shared<RecordingChannel>();
        context.reset(new AppContext(platform, dispatcher, boost::make_shared<metrics::MetricManager>(channel, true),
                                     boost::shared_ptr<IAppData>()));
        context->setConversionWorkflow(boost::make_shared<ConversionWorkflow>());
        recorder.reset(new shell_test::Recorder(dispatcher, {kEventEditStarted, kEventEditFinished, kEventUndoEnabled,
                                                             kEventUndoDisabled, kEventRedoEnabled,
                                                             kEventRedoDisabled}));
        resources.reset(new ResourceManager<int, IImageData>());
        images = boost::make_shared<PlainImages>();
        resources->setResourceFactory(images);
        resources->setCacheManager(boost::shared_ptr<ICacheManager<int, IImageData>>(
            new LRUCacheManager<int, IImageData>(150, 180)));
    }
    void TearDown() override
    {
        if (context) context->getActionProcessor()->clear();
        controller.reset();
        resources.reset();
        recorder.reset();
        if (context) context->getActionProcessor()->release();
        context.reset();
        platform.reset();
        dispatcher = SharedPtr<EventDispatcher>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tags.clear();
        project_test::removeProject(workspace);
        quorsdk::BookFactory::terminate();
        app.reset();
    }

    // A project whose book has aPages sections tagged A, B, ... like the list's items, and
    // the controller over it.
    void open(int aPages)
    {
        std::vector<uint32_t> ids = project_test::makeProject(workspace, aPages, &order);
        for (size_t i = 0; i < ids.size(); ++i) tags[ids[i]] = char('A' + i % 26);
        context->setWorkspace(workspace);
        controller.reset(new PageManagerController(context, resources, aPages));
        recorder->events.clear();
    }
    // The book's reading order by tag; sections the test did not make are "+".
    std::string bookTags()
    {
        std::string out;
        for (int i = 0; i < order->getSectionCount(); ++i) {
            auto found = tags.find(order->getSectionAt(i)->getId());
            out += found == tags.end() ? '+' : found->second;
        }
        return out;
    }
    // What the list shows: the tag of each row's thumbnail, "?" without one.
    std::string shownTags()
    {
        std::string out;
        for (const RecordingView::Row &row : view().rows) {
            auto found = tags.find(images->keyOf(row.image));
            out += found == tags.end() ? (row.image ? '+' : '?') : found->second;
        }
        return out;
    }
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
    RecordingView &view() { return *platform->view; }
    std::vector<std::string> labels(int aCount)
    {
        std::vector<std::string> out;
        for (int i = 1; i <= aCount; ++i) out.push_back(std::to_string(i));
        return out;
    }
    void publish(Event *aEvent) { dispatcher->publishEvent(SharedPtr<Event>(aEvent)); }
    void move(int aFirst, int aLast, int aDrop)
    {
        view().select(aFirst, aLast);
        publish(new tomeevents::MovePageEvent(aDrop));
    }
    void remove(int aFirst, int aLast)
    {
        view().select(aFirst, aLast);
        publish(new Event(kEventDeletePages));
    }
    // An edit that changed nothing: book and items as they were. (The loader stays paused
    // until the list next moves, so thumbnails are not awaited.)
    void expectUnchanged(const std::string &aOrder, int aCurrent)
    {
        EXPECT_EQ(aOrder, bookTags());
        EXPECT_EQ(aOrder, view().tags());
        EXPECT_EQ(labels(aOrder.size()), view().labels());
        EXPECT_EQ(int(aOrder.size()), controller->getPageCount());
        EXPECT_EQ(aCurrent, view().current);
    }
    boost::shared_ptr<TomeActionProcessor> processor() { return context->getActionProcessor(); }
    // The book reads aOrder and the list, once its thumbnails are loaded, shows it numbered
    // 1..N, with aCurrent current.
    void expectPages(const std::string &aOrder, int aCurrent)
    {
        EXPECT_EQ(aOrder, bookTags());
        pumpUntil([&] { return shownTags() == aOrder; });
        EXPECT_EQ(aOrder, shownTags());
        EXPECT_EQ(labels(aOrder.size()), view().labels());
        EXPECT_EQ(int(aOrder.size()), controller->getPageCount());
        EXPECT_EQ(aCurrent, view().current);
    }

    // A PDF of aPages pages in the test's folder.
    std::string writePdf(const std::string &aName, int aPages)
    {
        const std::string pdf = shell_test::makePdf(std::vector<std::tuple<int, int, const char *>>(
            aPages, std::make_tuple(200, 300, "0.2 0.4 0.6")));
        const std::string path = files.file(aName);
        std::ofstream(path, std::ios::binary) << pdf;
        return path;
    }

    folimor_test::TempDir files{"pageedit"};
    shell_test::TestArgs args{{"pageedit-test"}};
    std::unique_ptr<QApplication> app;
    SharedPtr<EventDispatcher> dispatcher;
    boost::shared_ptr<EditPlatform> platform;
    boost::shared_ptr<RecordingChannel> channel;
    boost::shared_ptr<AppContext> context;
    std::unique_ptr<shell_test::Recorder> recorder;
    boost::shared_ptr<PlainImages> images;
    boost::shared_ptr<ResourceManager<int, IImageData>> resources;
    boost::shared_ptr<IWorkspace> workspace;
    SharedPtr<silq::ISilqReadingOrder> order;
    std::map<uint32_t, char> tags;
    boost::shared_ptr<PageManagerController> controller;
};

}  // namespace

TEST_F(PageEditTest, MovedPagesMoveInListAndBookTogetherAndUndoAndRedoFollow)
{
    const struct {
        int first, last, drop;
        const char *moved;
        int current, undoneCurrent;
    } cases[] = {
        {0, 1, 3, "CABDE", 2, 0},  // towards the back
        {3, 4, 1, "ADEBC", 2, 4},  // towards the front
        {4, 4, 0, "EABCD", 0, 4},
        {0, 0, 5, "BCDEA", 4, 0},  // behind the last page
        {1, 3, 5, "AEBCD", 4, 1},
        {2, 4, 0, "CDEAB", 2, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.moved);
        TearDown();
        SetUp();
        open(5);
        move(c.first, c.last, c.drop);
        expectPages(c.moved, c.current);
        EXPECT_EQ(c.moved, view().tags());  // the items themselves moved
        EXPECT_EQ(1u, processor()->getUndoCount());
        processor()->undo();
        expectPages("ABCDE", c.undoneCurrent);
        EXPECT_EQ("ABCDE", view().tags());
        processor()->redo();
        expectPages(c.moved, c.current);
        processor()->undo();
        expectPages("ABCDE", c.undoneCurrent);
    }
}

// Dropping a selection on itself (before its first page, inside it or right behind it)
// moves nothing: page by page it would come out scrambled (A B C before C gives B A C).
TEST_F(PageEditTest, ADropOnTheSelectionItselfOrOutsideTheListIsNoMoveAndNoUndoEntry)
{
    open(5);
    const struct {
        int first, last, drop;
    } cases[] = {{0, 2, 0}, {0, 2, 1}, {0, 2, 2}, {0, 2, 3}, {1, 1, 2}, {1, 2, -1}, {1, 2, 6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.drop);
        recorder->events.clear();
        move(c.first, c.last, c.drop);
        expectUnchanged("ABCDE", 0);
        EXPECT_EQ((std::vector<int>{kEventEditStarted, kEventEditFinished}), recorder->ids());
    }
    EXPECT_EQ(0u, processor()->getUndoCount());
    EXPECT_TRUE(channel->of("MovePage").empty());
    EXPECT_TRUE(channel->of("PageMoved").empty());
}

TEST_F(PageEditTest, DeletedPagesLeaveListAndBookAndComeBackInPlaceOnUndo)
{
    const struct {
        int pages, first, last;
        const char *left;
        int current, undoneCurrent;
    } cases[] = {
        {10, 2, 4, "ABFGHIJ", 2, 2},
        {6, 0, 5, "A", 0, 1},   // every page selected: the first stays
        {8, 6, 7, "ABCDEF", 5, 6},  // the last two: the new last page is current
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left);
        TearDown();
        SetUp();
        open(c.pages);
        const std::string all = view().tags();
        remove(c.first, c.last);
        expectPages(c.left, c.current);
        processor()->undo();
        expectPages(all, c.undoneCurrent);
        processor()->redo();
        expectPages(c.left, c.current);
        EXPECT_EQ(1u, channel->of("DeletePage").size());
        EXPECT_EQ(std::vector<std::string>{"PageDeleted=" + std::to_string(c.pages - int(std::string(c.left).size()))},
                  channel->of("PageDeleted"));
    }
}

TEST_F(PageEditTest, TheLastPageIsNeverDeletedAndTwoPagesMayLoseOne)
{
    open(1);
    view().select(0, 0);
    publish(new Event(kEventDeletePages));
    EXPECT_EQ(std::vector<std::string>{"error deleteLastPage"}, platform->log);
    EXPECT_TRUE(recorder->events.empty());  // no action, so no edit
    expectUnchanged("A", 0);
    EXPECT_EQ(0u, processor()->getUndoCount());

    TearDown();
    SetUp();
    open(2);
    remove(1, 1);
    expectPages("A", 0);
    EXPECT_TRUE(platform->log.empty());
    EXPECT_EQ(1u, processor()->getUndoCount());
}

TEST_F(PageEditTest, WithNothingSelectedNoEditChangesAnythingOrIsRecorded)
{
    open(4);
    view().select(-1, -1);
    publish(new tomeevents::MovePageEvent(2));
    publish(new Event(kEventDeletePages));
    platform->importPath = "/nonexistent/never-asked.pdf";
    publish(new Event(kEventAddPages));
    expectUnchanged("ABCD", 0);
    EXPECT_TRUE(platform->log.empty());  // no file dialog
    EXPECT_EQ(0u, processor()->getUndoCount());
    EXPECT_TRUE(channel->entries.empty()) << channel->entries.front();
    const std::vector<int> bracket{kEventEditStarted, kEventEditFinished};
    std::vector<int> three;
    for (int i = 0; i < 3; ++i) three.insert(three.end(), bracket.begin(), bracket.end());
    EXPECT_EQ(three, recorder->ids());
}

// Each execute, undo and redo is one pause and one resume of the list; the undo and redo
// states follow, and the first edit enables Undo.
TEST_F(PageEditTest, EveryStepIsBracketedByOnePauseAndResumeAndTheFirstEditEnablesUndo)
{
    open(5);
    move(0, 0, 2);
    EXPECT_EQ((std::vector<int>{kEventEditStarted, kEventEditFinished, kEventUndoEnabled}), recorder->ids());
    recorder->events.clear();
    processor()->undo();
    EXPECT_EQ((std::vector<int>{kEventEditStarted, kEventEditFinished, kEventUndoDisabled, kEventRedoEnabled}),
              recorder->ids());
    recorder->events.clear();
    processor()->redo();
    EXPECT_EQ((std::vector<int>{kEventEditStarted, kEventEditFinished, kEventUndoEnabled, kEventRedoDisabled}),
              recorder->ids());
    recorder->events.clear();
    remove(0, 0);
    EXPECT_EQ((std::vector<int>{kEventEditStarted, kEventEditFinished}), recorder->ids());
}

// The book's execution context gets its previous action back after each edit, so a later
// change of the book never joins an old undo entry.
TEST_F(PageEditTest, TheBooksCurrentActionIsGivenBackAfterEachEdit)
{
    open(5);
    SharedPtr<IExecutionContext> executionContext = getDigitalBook(workspace)->getContext();
    const SharedPtr<Action> before = executionContext->getAction();
    ASSERT_TRUE(before);
    move(0, 1, 3);
    EXPECT_EQ(before, executionContext->getAction());
    remove(0, 0);
    EXPECT_EQ(before, executionContext->getAction());
    expectPages("ABDE", 0);
    // A change made outside the page edits is not undone with them.
    order->moveSection(3, 0);
    EXPECT_EQ("EABD", bookTags());
    processor()->undo();  // C comes back where it stood; E stays in front
    EXPECT_EQ("CEABD", bookTags());
}

TEST_F(PageEditTest, ElevenEditsKeepTenUndoableAndAMoveOfThreePagesRecordsThree)
{
    open(6);
    for (int i = 0; i < 11; ++i) move(0, 0, 2);
    EXPECT_EQ(10u, processor()->getUndoCount());
    EXPECT_EQ(11u, channel->of("PageMoved").size());
    channel->entries.clear();
    move(0, 2, 6);
    expectPages("DEFBAC", 5);
    ASSERT_EQ(1u, channel->of("MovePage").size());
    EXPECT_EQ(std::vector<std::string>{"PageMoved=3"}, channel->of("PageMoved"));
}

TEST_F(PageEditTest, APdfsPagesGoBehindTheSelectionInListAndBookAndUndoTakesThemOut)
{
    open(8);
    platform->importPath = writePdf("three.pdf", 3);
    view().select(4, 5);
    publish(new Event(kEventAddPages));
    EXPECT_EQ((std::vector<std::string>{"ask", "exec", "close", "done"}), platform->log);
    expectPages("ABCDEF+++GH", 6);
    EXPECT_EQ(1u, processor()->getUndoCount());
    EXPECT_EQ(1u, channel->of("AddPage").size());
    EXPECT_EQ(std::vector<std::string>{"PageAdded=3"}, channel->of("PageAdded"));
    processor()->undo();
    expectPages("ABCDEFGH", 5);
    processor()->redo();
    expectPages("ABCDEF+++GH", 6);

    // A cancelled file dialog: nothing changes, no undo entry, and no completion is awaited.
    processor()->clear();
    platform->log.clear();
    platform->importPath.clear();
    publish(new Event(kEventAddPages));
    EXPECT_EQ(std::vector<std::string>{"ask"}, platform->log);
    EXPECT_EQ(0u, processor()->getUndoCount());
    publish(new tomeevents::ConversionCompleteEvent(0, platform->importPath, 2));
    expectUnchanged(view().tags(), 6);
    EXPECT_EQ(11, controller->getPageCount());
}

// A failed import shows its message after the busy dialog closed and leaves list and book
// as they were, also when the conversion failed after adding some pages; it is no edit.
TEST_F(PageEditTest, AFailedImportShowsItsMessageAndLeavesListAndBookAsTheyWere)
{
    const struct {
        std::string pdf, message;
    } cases[] = {
        {"damaged.pdf", "error invalidSourceFile"},
        {"three.pdf", "error invalidSourceFile"},  // fails after converting its three pages
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pdf);
        TearDown();
        SetUp();
        open(4);
        // Live until the edit below has run: the platform's callbacks use them.
        boost::shared_ptr<CountingAction> counting;
        SharedPtr<IExecutionContext> books;
        if (c.pdf == "damaged.pdf") {
            platform->importPath = files.file(c.pdf);
            std::ofstream(platform->importPath) << "no PDF at all";
        } else {
            // The conversion adds three sections to the action, then its failure arrives.
            platform->importPath = writePdf(c.pdf, 3);
            books = getDigitalBook(workspace)->getContext();
            platform->onAsk = [&] {
                counting.reset(new CountingAction(books->getAction()));
                books->setAction(counting);
            };
            platform->beforePump = [&] {
                ASSERT_TRUE(counting->waitFor(3));
                publish(new tomeevents::ConversionCompleteEvent(6, platform->importPath, 0));
            };
        }
        view().select(1, 1);
        publish(new Event(kEventAddPages));
        ASSERT_GE(platform->log.size(), 4u);
        EXPECT_EQ((std::vector<std::string>{"ask", "exec", "close"}),
                  std::vector<std::string>(platform->log.begin(), platform->log.begin() + 3));
        EXPECT_EQ(c.message, platform->log[3]);
        EXPECT_EQ("done", platform->log.back());
        EXPECT_EQ("ABCD", bookTags());
        expectUnchanged("ABCD", 0);
        EXPECT_EQ(0u, processor()->getUndoCount());
        EXPECT_TRUE(channel->of("AddPage").empty());
        EXPECT_TRUE(channel->of("PageAdded").empty());
    }
}

// The other page-list commands run as actions that leave the undo history alone: a scroll's
// end takes up the visible range again, a selected page is shown.
TEST_F(PageEditTest, ScrollingAndSelectingRunAsActionsWithoutUndoEntries)
{
    open(4);
    view().select(-1, -1);
    publish(new Event(kEventDeletePages));  // pauses the loader
    std::unique_ptr<shell_test::Recorder> pages(new shell_test::Recorder(dispatcher, {kEventPageChanged}));
    publish(new Event(kEventScrollStop));
    expectPages("ABCD", 0);
    publish(new tomeevents::PageSelectedEvent(2));
    EXPECT_EQ(std::vector<int>{kEventPageChanged}, pages->ids());
    EXPECT_EQ(0u, processor()->getUndoCount());
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's count of the bytes allocated now.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the heap holds now: the sanitizer's count under a sanitizer, else glibc's.
std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace

// The book's pages, as the document pane and the thumbnails measure them, follow the edits:
// a delete, an undo, a redo and a save; and delete and undo over and over leave the heap
// where it was.
TEST_F(PageEditTest, PagesFollowTheEditsAndEditCyclesKeepMemoryBounded)
{
    open(200);
    auto measureAll = [&] {
        boost::shared_ptr<Vesk::Core::PageInfoProvider> pages = book_pages::pagesOf(getDigitalBook(workspace)->getBook());
        if (!pages) return 0u;
        // The sections are empty: measured, they have no size.
        for (unsigned i = 0; i < pages->getPageCount(); ++i)
            EXPECT_EQ(Vesk::Types::Dimension2D(), pages->getPageDimension(i)) << i;
        return pages->getPageCount();
    };
    ASSERT_EQ(200u, measureAll());

    remove(50, 59);
    ASSERT_EQ(190, order->getSectionCount());
    EXPECT_EQ(190u, measureAll());
    processor()->undo();
    EXPECT_EQ(200u, measureAll());
    processor()->redo();
    EXPECT_EQ(190u, measureAll());
    EXPECT_EQ(0, workspace->saveAs(files.file("saved"), true));
    EXPECT_EQ(190u, measureAll());
    processor()->undo();

    std::size_t afterFirst = 0;
    for (int cycle = 0; cycle < 20; ++cycle) {
        remove(50, 59);
        measureAll();
        processor()->undo();
        measureAll();
        if (cycle == 0) afterFirst = heapInUse();
    }
    EXPECT_EQ(200u, measureAll());
    // Twenty cycles on 200 pages: no copy of the book's tables kept per cycle.
    EXPECT_LE(heapInUse(), afterFirst + (2u << 20)) << afterFirst;
}
