// A view with preloading on and the composition root's loader: its sections and the pages
// after a set are laid out on the loader thread and come back into the view.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PageSetBook.h"
#include "ViewFixtures.h"
#include "interface/Composition.h"
#include "interface/Log.h"
#include "render/container/PageRenderProxy.h"
#include "render/container/RenderDocPage.h"
#include "render/resource/ImageResourceProxy.h"
#include "render/resource/LoaderRuns.h"
#include "render/resource/PageRenderImage.h"
#include "services/Canvas.h"

namespace {

using ::testing::_;

// Fixture whose fake page layout notes the id of the thread it runs on and then lets the book
// double lay the page out. With the composition root's resource services installed, a test can
// make a view, ask it for sections and pages, and then tell from the noted ids whether the work
// ran on the loader thread or on the test's own.
class ViewLoaderTest : public view_test::ViewTest {
protected:
    ViewLoaderTest()
    {
        // Each pair is a section id and its page count. Page ids come out as the section id times
        // 1000 plus the page's index, so section 22 with three pages gives 22000, 22001 and 22002.
        book.setBook({{11, 2}, {22, 3}, {33, 1}});
        ON_CALL(book.fakes.pages, layoutNextPage(_)).WillByDefault([this](quor::__LayoutState &state) {
            {
                // The layout call may arrive on the loader thread while the test thread reads the
                // set, so the insert takes the lock. The inner block releases it again before the
                // book does the layout.
                std::lock_guard<std::mutex> hold(lock);
                layoutThreads.insert(std::this_thread::get_id());
            }
            return book.layOut(quor::testing::unwrap<quor::testing::LayoutDouble>(state));
        });
        quor::Services root;
        root.resources = &quor::rootResourceServices();
        installer.reset(new quor::ScopedServices(root));
    }
    // This body runs before the members below are destroyed, so the views go while the book, the
    // installed services and the lock still exist. Left to the base class, they would outlive all
    // of these.
    ~ViewLoaderTest() override { views.clear(); }

    // Hands back a copy made under the lock, so a test can compare the ids without holding the
    // mutex that the layout action needs.
    std::set<std::thread::id> threads()
    {
        std::lock_guard<std::mutex> hold(lock);
        return layoutThreads;
    }

    // Hides the base fixture's member of the same name, which is a pointer; a test that wants that
    // one has to qualify it with view_test::ViewTest.
    quor::testing::PageSetBook book;
    // Declared after the book, so it is destroyed before it and the services are uninstalled while
    // the book is still there.
    std::unique_ptr<quor::ScopedServices> installer;
    std::mutex lock;
    std::set<std::thread::id> layoutThreads;
};

}  // namespace

// Section 22 is opened through the view and its second page is reached with getNext, so both ways
// of asking for a layout are checked against the thread ids.
TEST_F(ViewLoaderTest, SectionsAndFollowingPagesAreLaidOutOnTheLoaderThread)
{
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(true);
    quor::DocRenderImpl &view = makeView(settings);
    quor::ResourceServices &resources = *quor::services().resources;
    ASSERT_TRUE(resources.isPreloaderRunning(view.getPreloader()));
    EXPECT_FALSE(resources.isLoaderThread(view.getPreloader()));

    std::shared_ptr<quor::__RenderDocSection> section = view.getSection(22, true);
    ASSERT_NE(nullptr, section);
    std::shared_ptr<quor::PageStateSet> first = view.getPageState(section);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(22000, book.pageId(first));
    std::shared_ptr<quor::PageObjectBase> second = first->getNext(quor::PageStateSet::kLayoutInSection);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(22001, book.pageId(second));
    std::set<std::thread::id> seen = threads();
    EXPECT_EQ(0u, seen.count(std::this_thread::get_id()));
    // An empty set would also pass the count of zero above, so this proves that layouts were in
    // fact noted.
    EXPECT_FALSE(seen.empty());
}

// With preloading off the view still has a preloader, but one that is not running. The set must
// equal exactly one id, the test thread's, which rules out a layout on another thread.
TEST_F(ViewLoaderTest, WithoutPreloadingTheIdleLoaderLaysOutOnTheCallersThread)
{
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(false);
    quor::DocRenderImpl &view = makeView(settings);
    ASSERT_NE(nullptr, view.getPreloader());
    EXPECT_FALSE(quor::services().resources->isPreloaderRunning(view.getPreloader()));
    std::shared_ptr<quor::__RenderDocSection> section = view.getSection(11, true);
    ASSERT_NE(nullptr, section);
    std::shared_ptr<quor::PageStateSet> first = view.getPageState(section);
    ASSERT_NE(nullptr, first);
    std::shared_ptr<quor::PageObjectBase> second = first->getNext(quor::PageStateSet::kLayoutInSection);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(11001, book.pageId(second));
    EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, threads());
}

// Although the preloader is running, performNow is called from the test thread and must do the
// layout there, linking the new page straight to the set it was given.
TEST_F(ViewLoaderTest, WorkDoneNowOffTheLoaderThreadRunsOnTheCallersThreadAndFilesNothing)
{
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(true);
    quor::DocRenderImpl &view = makeView(settings);
    quor::ResourceServices &resources = *quor::services().resources;
    ASSERT_TRUE(resources.isPreloaderRunning(view.getPreloader()));
    std::shared_ptr<quor::PageStateSet> first = view.getPageState(view.getSection(11, true));
    ASSERT_NE(nullptr, first);
    std::vector<quor::LoaderResult> results;
    // Takes out what opening section 11 filed, so the check at the end sees only what performNow
    // might add.
    resources.takeResults(view.getPreloader(), results);
    {
        // The block ends before performNow is called: the layout action locks the same
        // non-recursive mutex, and on this thread it would block for good if the lock were still
        // held.
        std::lock_guard<std::mutex> hold(lock);
        layoutThreads.clear();
    }
    quor::PageLayoutRequest request;
    request.set = first;
    request.settings = view.getSettings();
    request.owner = &view;
    // Only the second part of the view's revision pair goes into the request.
    request.revision = view.getRevision().second;
    resources.performNow(request);
    // The link is read without asking for a layout, so a page here means performNow made it:
    // 11001, the second of section 11's two pages.
    ASSERT_NE(nullptr, first->nextLink());
    EXPECT_EQ(11001, book.pageId(first->nextLink()));
    EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, threads());
    // Nothing waits in the loader's lists for the view to take.
    results.clear();
    resources.takeResults(view.getPreloader(), results);
    EXPECT_TRUE(results.empty());
}

// Section 7 is given no pages, so its layout finds no first page. The result must still arrive,
// carrying the section but a null set.
TEST_F(ViewLoaderTest, ASectionWithoutAFirstPageComesBackEmptyWithItsDebugLine)
{
    book.setBook({{11, 2}, {7, 0}});
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(true);
    quor::DocRenderImpl &view = makeView(settings);
    const std::string line = "QUOR-DEBUG:   AsyncLoader::runLayoutSection - paginateSingle() FAILED during layout of "
                             "section 7\n";
    // The debug line must be absent at level 4 and present at level 5; the result checks are the
    // same for both.
    for (int level : {4, 5}) {
        quor::setLogLevel(level);
        ::testing::internal::CaptureStdout();
        // The output and the results are read right after this call, so the test relies on
        // layoutSection having finished the run, on whichever thread, by the time it returns.
        quor::services().resources->layoutSection(view.getPreloader(), 7, 0);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        // Reset before the assertions, since a failing ASSERT leaves the test at once and would
        // carry the changed level into later tests.
        quor::resetLogLevel();
        EXPECT_EQ(level == 5, printed.find(line) != std::string::npos) << printed;
        std::vector<quor::LoaderResult> results;
        quor::services().resources->takeResults(view.getPreloader(), results);
        // Holds in the second round as well because takeResults emptied the loader's list in the
        // first.
        ASSERT_EQ(1u, results.size());
        EXPECT_EQ(7, results[0].sectionId);
        EXPECT_NE(nullptr, results[0].section);
        EXPECT_EQ(nullptr, results[0].set);
    }
}

TEST_F(ViewLoaderTest, PagesAroundASectionsLastPageLayOutTheNextSection)
{
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(true);
    quor::DocRenderImpl &view = makeView(settings);
    std::shared_ptr<quor::PageStateSet> first = view.getPageState(view.getSection(11, true));
    ASSERT_NE(nullptr, first);
    // getNext yields the base type while layoutPages is given a PageStateSet, hence the cast.
    // Section 11 has two pages, so this one, 11001, is its last.
    auto last = std::dynamic_pointer_cast<quor::PageStateSet>(first->getNext(quor::PageStateSet::kLayoutInSection));
    ASSERT_EQ(11001, book.pageId(last));
    // Compared as a difference, so the pages laid out during the setup don't matter: starting from
    // 11001, exactly one more page may be made, and it has to be 22000.
    const int laidOut = book.laidOut;
    quor::ResourceServices &resources = *quor::services().resources;
    std::vector<quor::LoaderResult> results;
    resources.takeResults(view.getPreloader(), results);
    results.clear();
    resources.layoutPages(view.getPreloader(), last, 0);
    EXPECT_EQ(laidOut + 1, book.laidOut);
    resources.takeResults(view.getPreloader(), results);
    bool next = false;
    for (const quor::LoaderResult &result : results)
        if (result.sectionId == 22 && book.pageId(result.set) == 22000) next = true;
    EXPECT_TRUE(next);
}

namespace {

// Keeps the requests in order of arrival, each as the container's name with its urgent flag, so a
// test can check both their content and their number.
class RecordingHandler : public quor::Callbacks::Resource::Handler {
public:
    void requestContainer(const quorsdk::ImmutableString &name, bool urgent) override
    {
        // A null c_str becomes an empty string, because building a std::string from a null pointer
        // is undefined.
        requests.emplace_back(name.c_str() ? name.c_str() : "", urgent);
    }
    std::vector<std::pair<std::string, bool>> requests;
};

}  // namespace

TEST_F(ViewLoaderTest, AResourceInAContainerNotAttachedAsksTheDocumentsHandlerUrgently)
{
    // Qualified because the fixture's own book hides the base's pointer, and the missing container
    // is set on the base's.
    view_test::ViewTest::book->missingContainer = "chapter-2.res";
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(true);
    quor::DocRenderImpl &view = makeView(settings);
    RecordingHandler handler;
    document->setResourceHandler(&handler);
    std::shared_ptr<quor::ImageResourceProxy> proxy = quor::ImageResourceProxy::create(5, quor::ImageRequest(), 1);
    EXPECT_EQ(nullptr, proxy->fetchImage(view.getPreloader(), true));
    EXPECT_EQ(quor::ImageResourceProxy::kUnavailable, proxy->getStatus());
    ASSERT_EQ(1u, handler.requests.size());
    EXPECT_EQ("chapter-2.res", handler.requests[0].first);
    EXPECT_TRUE(handler.requests[0].second);
    // Missing, it asks nothing more until the book's resources change.
    EXPECT_EQ(nullptr, proxy->fetchImage(view.getPreloader(), true));
    EXPECT_EQ(1u, handler.requests.size());
    // The handler lives on this test's stack, so the document has to let go of it before the
    // function ends.
    document->setResourceHandler(nullptr);
}

namespace {

// The render images of the book's pages, one per page, made as the loader's runs ask.
class PageImages {
public:
    explicit PageImages(quor::testing::FakePageServices &pages)
    {
        ON_CALL(pages, getRenderImage(::testing::_)).WillByDefault([this](quor::RenderDocPage &page) {
            std::lock_guard<std::mutex> hold(lock);
            std::shared_ptr<quor::PageRenderImage> &image = images[&page];
            // The image gets only a weak reference to its page, so the map does not keep pages
            // alive.
            if (!image) image = std::make_shared<quor::PageRenderImage>(nullptr, page.weak_from_this());
            return std::static_pointer_cast<quor::VariableQualityImage>(image);
        });
    }
    // The decoration-type generation of the page's image; -1 without one.
    int64_t loadCount(const std::shared_ptr<quor::PageObjectBase> &set)
    {
        std::lock_guard<std::mutex> hold(lock);
        auto it = images.find(set ? set->getPage().get() : nullptr);
        return it == images.end() ? -1 : int64_t(it->second->getProxy()->getLoadCount());
    }

    std::mutex lock;
    std::map<quor::RenderDocPage *, std::shared_ptr<quor::PageRenderImage>> images;
};

}  // namespace

// Drives runLayoutSection directly with preloading off, so each case can choose its own flags.
// Preparing forward marks the section's first page and preparing backward its last; pages in
// between stay unmarked, yet every page takes the decoration types.
TEST_F(ViewLoaderTest, ASectionLayoutMarksItsPreparedEndsAndGivesEveryPageTheViewsDecorationTypes)
{
    book.setBook({{11, 3}, {22, 3}, {33, 3}, {44, 1}});
    PageImages images(book.fakes.pages);
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(false);
    quor::DocRenderImpl &view = makeView(settings);
    view.getDecorationTypes()->add(quor::kDecorationCustom1, {});
    struct Case {
        int32_t section;
        bool forward, backward;
        bool firstMarked, lastMarked;
    } cases[] = {{11, true, false, true, false},
                 {22, false, true, false, true},
                 {33, false, false, false, false},
                 {44, true, true, true, true}};
    for (const Case &c : cases) {
        // The whole section laid out first: the run walks the sets laid out so far.
        std::shared_ptr<quor::PageStateSet> first = view.getPageState(view.getSection(c.section, true));
        ASSERT_NE(nullptr, first);
        std::vector<std::shared_ptr<quor::PageObjectBase>> sets{first};
        // Each getNext lays out one more page of the section, and null ends the loop after the
        // last; section 11 yields 11000, 11001 and 11002.
        while (std::shared_ptr<quor::PageObjectBase> next = sets.back()->getNext(quor::PageStateSet::kLayoutInSection))
            sets.push_back(next);
        quor::Preloader::LayoutItem item;
        item.sectionIndex = c.section;
        item.prepareForward = c.forward;
        item.prepareBackward = c.backward;
        item.forwardQuality = item.backwardQuality = 1;
        item.decorationTypes = view.getDecorationTypes();
        quor::Preloader::PreloaderRuns::instance().runLayoutSection(*view.getPreloader(), item);
        EXPECT_EQ(c.firstMarked, sets.front()->getPage()->isMarkedPrepared()) << c.section;
        EXPECT_EQ(c.lastMarked, sets.back()->getPage()->isMarkedPrepared()) << c.section;
        if (sets.size() > 2) {
            EXPECT_FALSE(sets[1]->getPage()->isMarkedPrepared()) << c.section;
        }
        // One add to the view's types moves the count from 0 to 1, and this must hold for the
        // unmarked pages too.
        for (const std::shared_ptr<quor::PageObjectBase> &set : sets) EXPECT_EQ(1, images.loadCount(set)) << c.section;
        // The same types again change nothing.
        quor::Preloader::PreloaderRuns::instance().runLayoutSection(*view.getPreloader(), item);
        EXPECT_EQ(1, images.loadCount(sets.back())) << c.section;
        std::vector<quor::LoaderResult> results;
        // Empties the loader's list so that no case leaves its results for the next.
        quor::services().resources->takeResults(view.getPreloader(), results);
    }
}

TEST_F(ViewLoaderTest, ThePagesLaidOutAroundASetTakeTheViewsDecorationTypes)
{
    PageImages images(book.fakes.pages);
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(false);
    quor::DocRenderImpl &view = makeView(settings);
    view.getDecorationTypes()->add(quor::kDecorationCustom2, {});
    std::shared_ptr<quor::PageStateSet> first = view.getPageState(view.getSection(22, true));
    ASSERT_NE(nullptr, first);
    // The composition root's request carries the view's types.
    quor::services().resources->layoutPages(view.getPreloader(), first, 0);
    std::shared_ptr<quor::PageObjectBase> next = first->nextLink();
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(1, images.loadCount(next));
    // Without types in the request nothing is given.
    quor::Preloader::LayoutItem item;
    // Section 22 has three pages, so starting from 22001 leaves 22002 to lay out. Its -1 below
    // means that nobody asked for its image, not merely that the image got no types.
    item.startPages = std::dynamic_pointer_cast<quor::PageStateSet>(next);
    quor::Preloader::PreloaderRuns::instance().runLayoutPages(*view.getPreloader(), item);
    EXPECT_EQ(-1, images.loadCount(next->nextLink()));
    std::vector<quor::LoaderResult> results;
    quor::services().resources->takeResults(view.getPreloader(), results);
}

TEST_F(ViewLoaderTest, APageRenderedAgainTakesItsViewsDecorationTypes)
{
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(false);
    quor::DocRenderImpl &view = makeView(settings);
    std::shared_ptr<quor::PageStateSet> first = view.getPageState(view.getSection(11, true));
    ASSERT_NE(nullptr, first);
    std::shared_ptr<quor::RenderDocPage> page = first->getPage();
    // A raw pointer, so the checks below count on the page keeping this same image object through
    // both calls of markRenderImageStale.
    auto *image = dynamic_cast<quor::PageRenderImage *>(page->getRenderImage().get());
    ASSERT_NE(nullptr, image);
    page->markRenderImageStale();
    EXPECT_EQ(0u, image->getProxy()->getLoadCount());  // the view's types are the proxy's
    view.getDecorationTypes()->add(quor::kDecorationCustom4, {});
    page->markRenderImageStale();
    // Marking the image stale is what picks up the added type: the count stood at 0 after the
    // first call and is 1 after the second.
    EXPECT_EQ(1u, image->getProxy()->getLoadCount());
    EXPECT_TRUE(image->isFullPending());
    // A page outside any view keeps what it has.
    auto alone = std::make_shared<quor::RenderDocPage>();
    // Held in a shared pointer so the image stays alive while the raw pointer below is used.
    std::shared_ptr<quor::VariableQualityImage> own = alone->markRenderImageStale();
    auto *loose = dynamic_cast<quor::PageRenderImage *>(own.get());
    ASSERT_NE(nullptr, loose);
    EXPECT_EQ(0u, loose->getProxy()->getLoadCount());
}

TEST_F(ViewLoaderTest, PagesAroundASectionsFirstPagePrepareThePreviousSectionsLastPage)
{
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(false);
    quor::DocRenderImpl &view = makeView(settings);
    std::shared_ptr<quor::PageStateSet> before = view.getPageState(view.getSection(11, true));
    ASSERT_NE(nullptr, before);
    // Lays out section 11 to its end beforehand, so that the page to be prepared, 11001, exists
    // and can be checked afterwards.
    std::shared_ptr<quor::PageObjectBase> beforeLast = before->getNext(quor::PageStateSet::kLayoutInSection);
    ASSERT_EQ(11001, book.pageId(beforeLast));
    std::shared_ptr<quor::PageStateSet> first = view.getPageState(view.getSection(22, true));
    ASSERT_NE(nullptr, first);
    quor::Preloader::LayoutItem item;
    // Page 22000 has nothing before it in its own section, so preparing backward has to cross into
    // section 11.
    item.startPages = first;
    item.prepareBackward = true;
    item.backwardQuality = 1;
    quor::Preloader::PreloaderRuns::instance().runLayoutPages(*view.getPreloader(), item);
    std::vector<quor::LoaderResult> results;
    quor::services().resources->takeResults(view.getPreloader(), results);
    bool previous = false;
    for (const quor::LoaderResult &result : results)
        if (result.sectionId == 11 && result.set == before) previous = true;
    EXPECT_TRUE(previous);
    EXPECT_TRUE(beforeLast->getPage()->isMarkedPrepared());
    EXPECT_FALSE(before->getPage()->isMarkedPrepared());
    EXPECT_FALSE(first->getPage()->isMarkedPrepared());
}

TEST_F(ViewLoaderTest, ADrawWithAPassWaitsForAPageImageNotMadeYetAndADrawWithoutNeverWaits)
{
    PageImages images(book.fakes.pages);
    std::mutex renders;
    std::vector<std::thread::id> renderThreads;
    // Two one-shot signals: entered tells the test that the loader is inside the first render, and
    // gate lets that render go on.
    std::promise<void> entered, gate;
    std::shared_future<void> opened = gate.get_future().share();
    bool held = true;
    // The loader's render of a page; the first one is held until the test opens the gate.
    ON_CALL(book.fakes.pages, draw(_, _, _, _))
        .WillByDefault([&](quor::RenderDocPage &, quor::__AbstractCanvas *, int32_t, quor::DrawContext *) {
            bool hold = false;
            {
                std::lock_guard<std::mutex> guard(renders);
                renderThreads.push_back(std::this_thread::get_id());
                // Swapping under the lock gives true to the first render only and leaves false for
                // later ones, so entered is set once; setting a promise twice would throw.
                std::swap(hold, held);
            }
            if (hold) {
                entered.set_value();
                // Waits after the lock is released, so another render could still record its
                // thread in the meantime.
                opened.wait();
            }
            return 1001;
        });
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(true);
    quor::DocRenderImpl &view = makeView(settings);
    ASSERT_TRUE(quor::services().resources->isPreloaderRunning(view.getPreloader()));
    std::shared_ptr<quor::PageStateSet> shown = view.getPageState(view.getSection(11, true));
    std::shared_ptr<quor::PageStateSet> other = view.getPageState(view.getSection(22, true));
    ASSERT_TRUE(shown && other);
    std::shared_ptr<quor::RenderDocPage> first = shown->getPage(), second = other->getPage();
    ASSERT_TRUE(first && second);
    first->setSize(8, 6);
    second->setSize(8, 6);
    auto *firstImage = dynamic_cast<quor::PageRenderImage *>(quor::services().pages->getRenderImage(*first).get());
    auto *secondImage =
        dynamic_cast<quor::PageRenderImage *>(quor::services().pages->getRenderImage(*second).get());
    ASSERT_TRUE(firstImage && secondImage);

    // Taken from the composition root directly, since the fixture's constructor fills in only the
    // resource services.
    quor::ContainerServices &containers = quor::rootContainerServices();
    std::shared_ptr<quor::__AbstractCanvas> canvas = quor::createRGBAImageCanvas(8, 6);
    ASSERT_TRUE(canvas);
    // Without a pass the draw only asks for the render, and answers while the loader holds it.
    EXPECT_FALSE(containers.drawImage(*first, &view, *canvas, 0, false, nullptr));
    // Makes the order certain: from here until the gate opens, the first page's render is under
    // way and cannot finish, so the next draw meets a pending render and not a finished one.
    entered.get_future().wait();
    EXPECT_FALSE(containers.drawImage(*first, &view, *canvas, 0, false, nullptr));
    EXPECT_TRUE(firstImage->getProxy()->isRenderPending(view.getPreloader()));
    // Has to come before the draws with a pass, because the last of them needs this very render
    // and would never return while it is held.
    gate.set_value();

    // With a pass the draw of a page never rendered returns with its image drawn.
    ASSERT_FALSE(secondImage->getProxy()->getMemoryUsage(nullptr, nullptr));
    EXPECT_TRUE(containers.drawImage(*second, &view, *canvas, 1, false, nullptr));
    EXPECT_TRUE(secondImage->getProxy()->getMemoryUsage(nullptr, nullptr));
    // The first page's held render has landed or is waited for.
    EXPECT_TRUE(containers.drawImage(*first, &view, *canvas, 1, false, nullptr));
    std::lock_guard<std::mutex> guard(renders);
    // Two renders for four draws, one per page: the repeated draws of the first page shared the
    // render already pending. Neither ran on the test thread, so even a draw that waits leaves the
    // rendering to the loader.
    ASSERT_EQ(2u, renderThreads.size());
    for (const std::thread::id &thread : renderThreads) EXPECT_NE(std::this_thread::get_id(), thread);
}
