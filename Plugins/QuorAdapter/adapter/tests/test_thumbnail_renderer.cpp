// The thumbnail renderer over a scripted render view: which books get one, bitmap sizes,
// the page steps and jumps that reach a page, and the bounds of its page queries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/PageElement.h>
#include <Vesk/Feature/NativeGraphicsContext.h>

#include "BookQuor.h"
#include "PositionQuor.h"
#include "ScriptedRenderView.h"
#include "TextBook.h"
#include "ThumbnailRendererQuor.h"
#include "interface/Settings.h"

namespace {

using Vesk::Core::PageInfo;
using Vesk::Core::PageInfoProvider;
using Vesk::Core::ThumbnailRenderer;
using Vesk::Core::ViewSettings;
using Vesk::Plugin::BookQuor;
using Vesk::Plugin::ThumbnailRendererQuor;
using Vesk::Types::Dimension2D;
using quor_adapter_test::ScriptedPage;
using quor_adapter_test::ScriptedRenderView;

// The scripted view gets this many pages, and bookText spells out as many sections by hand (s1 to
// s6), so the two have to change together. Some tests also name page 5 directly as the last one.
const int kSections = 6;

// The two texts differ in the value of quor_fixed_layout alone; both list the same six sections. A
// test that gets different answers for them therefore gets them from that value.
std::string bookText(bool fixed)
{
    return std::string("book_metadata::{categorised_metadata:[{category:\"ovello_capability_metadata\", metadata:["
                       "{key:\"quor_fixed_layout\", value:") +
           (fixed ? "true" : "false") +
           "}]}]}\n"
           "document_data::{reading_orders:[{reading_order_name:default, sections:[s1, s2, s3, s4, s5, s6]}]}\n";
}

// Element ids run from 100, so page 3 is element 103. FakePages and the scripted view's table both
// take their positions from here, which is what lets a position from the one be found in the
// other.
quorsdk::Position pagePosition(unsigned int index)
{
    quorsdk::Position position;
    position.elementId = 100 + index;
    return position;
}

// Pages of one size whose positions lead to the scripted view's pages.
class FakePages : public PageInfoProvider {
public:
    // The book is held by reference, so it has to outlive the provider's use; in the fixture
    // m_book keeps it.
    FakePages(Vesk::Core::Book const &book, unsigned int count, Dimension2D size)
        : m_book(book), m_count(count), m_size(size)
    {
    }
    // The book the pages belong to. A provider that answers with another book than the renderer's
    // is expected to be passed over, and its page count with it.
    Vesk::Core::Book const &getBook() const override { return m_book; }
    boost::shared_ptr<PageInfo> getPageInfo(unsigned int index) const override
    {
        ++infoCalls;
        // Page info past the end is a plain null, whereas getPageDimension treats such an index as
        // a test failure.
        if (index >= m_count) return nullptr;
        // The page still exists and keeps its index, but its position is a default one without
        // text, so a renderer has nothing to jump to and must go by the section.
        if (positionless) return boost::make_shared<PageInfo>(Vesk::Types::Position(), index, "");
        // The position travels as serialised text, so the renderer has to read it back into the
        // same element id before the scripted view can find the page.
        boost::shared_ptr<std::string> text =
            boost::make_shared<std::string>(quorsdk::__SerializedPosition(pagePosition(index)).text());
        return boost::make_shared<PageInfo>(Vesk::Plugin::PositionQuor(index, text, 0, 0), index, "");
    }
    boost::shared_ptr<PageInfo> getPageInfoForPosition(Vesk::Types::Position const &) const override
    {
        return nullptr;
    }
    PageInfoList getPageInfosForLabel(std::string const &) const override { return PageInfoList(); }
    Dimension2D const &getPageDimension(unsigned int index) const override
    {
        // ADD_FAILURE marks the test failed without leaving the method, so a size is still
        // returned. With 3 pages and 6 sections, a renderer that checked index 4 against the
        // sections alone would be caught here.
        if (index >= m_count) ADD_FAILURE() << "page dimension asked past the page count: " << index;
        return m_size;
    }
    unsigned int getPageCount() const override { return m_count; }

    mutable int infoCalls = 0;
    // Pages made from sections, without a page list: no position.
    bool positionless = false;

private:
    Vesk::Core::Book const &m_book;
    unsigned int m_count;
    Dimension2D m_size;
};

// A bitmap that no drawing layer is attached to.
class CanvaslessBitmap : public Vesk::Feature::NativeGraphicsContext {
public:
    unsigned int getWidth() const override { return 1; }
    unsigned int getHeight() const override { return 1; }
    // The null canvas is the point of this class: the bitmap itself is handed over, yet there is
    // nothing to draw on, and the renderer must give up before it attaches a context to the view.
    gfx::Canvas *getPlatformGCRef() const override { return nullptr; }
    unsigned char *getPixels() const override { return nullptr; }
};

// Bitmaps of the sizes asked for, kept until the provider goes.
class RecordingBitmaps : public ThumbnailRenderer::BitmapProvider {
public:
    Vesk::Feature::NativeGraphicsContext *createBitmapContext(unsigned int width, unsigned int height) override
    {
        // Noted before the refusal below, so sizes counts requests and not bitmaps made. An empty
        // list proves that the renderer never asked.
        sizes.push_back(Dimension2D(width, height));
        if (refuse) return nullptr;
        if (canvasless) {
            bitmaps.emplace_back(new CanvaslessBitmap);
            return bitmaps.back().get();
        }
        bitmaps.emplace_back(Vesk::Feature::NativeGraphicsContext::createBitmapGraphicsContext(width, height));
        // The caller gets a plain pointer while the vector keeps ownership. Growing the vector
        // moves the unique_ptrs and not the bitmaps, so pointers given out earlier stay valid.
        return bitmaps.back().get();
    }
    std::vector<Dimension2D> sizes;
    std::vector<std::unique_ptr<Vesk::Feature::NativeGraphicsContext>> bitmaps;
    bool refuse = false;
    bool canvasless = false;
};

// The scripted view, also recording the rectangles and the targets it is given.
class RecordingView : public ScriptedRenderView {
public:
    using ScriptedRenderView::ScriptedRenderView;
    bool setGraphicsContext(const std::shared_ptr<quor::AbstractGC> &gc, int32_t, int32_t) override
    {
        // Contexts are counted when they are offered, even if acceptContext then makes the view
        // refuse them; a null context is not counted.
        if (gc) ++contexts;
        return acceptContext;
    }
    bool setRenderTarget(const std::shared_ptr<quor::__AbstractCanvas> &target) override
    {
        // A null target is the renderer letting go of the bitmap's canvas. Tests compare this
        // count with the number of draws to see that no canvas stays with the view.
        if (!target) ++targetsDropped;
        return true;
    }
    quor::ResultCode renderRect(int32_t mode, const quor::Rectangle &target, const quor::Rectangle &clip) override
    {
        // The rectangles are noted before the base class runs, so they can be read whatever result
        // it gives. The clip is kept as lastSource, and an empty one stands for the whole page.
        lastTarget = target;
        lastSource = clip;
        return ScriptedRenderView::renderRect(mode, target, clip);
    }
    // Records the values and answers settingsResult without calling the base class, so the view's
    // own settings member keeps whatever a test put there. The values are recorded even when the
    // answer is a failure.
    quor::ResultCode setSettings(const quor::Settings &settings) override
    {
        lastWidth = settings.width().value;
        lastHeight = settings.height().value;
        lastPreloading = settings.getPreloading();
        return settingsResult;
    }
    int contexts = 0;
    int targetsDropped = 0;
    bool acceptContext = true;
    quor::ResultCode settingsResult = quor::kResultSuccess;
    quor::Rectangle lastTarget, lastSource;
    int32_t lastWidth = 0;
    int32_t lastHeight = 0;
    // Starts as true so that a later false can have come from setSettings alone.
    bool lastPreloading = true;
};

// Builds a renderer whose view is a RecordingView, keeps a pointer to that view, and lets tests
// compare what the renderer answered with what reached the view. Each make call replaces the book,
// the pages and the view, while m_bitmaps and m_viewsMade carry on through the test.
class ThumbnailRendererTest : public testing::Test {
protected:
    ThumbnailRendererTest() : m_text("thumbnail-renderer") {}

    void SetUp() override
    {
        // Upright, so the renderer hands the size on unturned, and of the same 3:4 shape as the
        // default 600 x 800 page.
        m_settings.setWidth(300);
        m_settings.setHeight(400);
    }

    // A renderer over a book of six sections and a view of six pages; null when init fails.
    std::unique_ptr<ThumbnailRendererQuor> make(bool fixed = true, unsigned int pages = kSections,
                                                Dimension2D size = Dimension2D(600, 800))
    {
        if (!m_text.open(bookText(fixed))) {
            // The ASSERT macros return without a value and cannot be used in a function that
            // returns a pointer, so the failure is recorded and null returned by hand.
            ADD_FAILURE() << "the book does not open";
            return nullptr;
        }
        m_book = BookQuor::create(m_text.book);
        m_pages = boost::make_shared<FakePages>(*m_book, pages, size);
        std::unique_ptr<ThumbnailRendererQuor> renderer(new ThumbnailRendererQuor(
            m_book, m_settings, m_pages,
            [this](quorsdk::SharedPtr<quorsdk::IDigitalBook> const &book, quor::Settings const &record) {
                // Runs when the renderer asks for its view, so the count shows whether one was
                // wanted at all. The settings are copied out here because the record is a
                // reference that may not last beyond the call.
                ++m_viewsMade;
                m_preloading = record.getPreloading();
                m_selectionMode = record.getSelectionMode();
                m_recordWidth = record.width().value;
                std::vector<ScriptedPage> table;
                // Both positions of entry i are the one FakePages serialises for page i, so a jump
                // to element 103 ends on page 3.
                for (int i = 0; i < kSections; ++i) table.push_back(ScriptedPage{pagePosition(i), pagePosition(i)});
                std::unique_ptr<RecordingView> view(new RecordingView(table));
                view->book = book;
                // Taken before ownership moves to the renderer. The pointer is good for as long as
                // that renderer lives, so a test must keep the renderer while it reads m_view.
                m_view = view.get();
                return std::unique_ptr<Vesk::Plugin::RenderView>(std::move(view));
            }));
        // A failed init destroys the renderer together with any view it had, so m_view must not be
        // followed after a null answer.
        if (!renderer->init()) return nullptr;
        return renderer;
    }

    // Steps and jumps of the view so far, as (next, previous, jumps).
    std::vector<int> moves() const
    {
        // The counts run from the making of the view and are not reset between renders, so
        // expected triples add up: {1, 1, 2} after five renders means one step each way and two
        // jumps in all.
        return {m_view->nextPageCalls.load(), m_view->previousPageCalls.load(), m_view->positionCalls.load()};
    }

    quor_adapter_test::TextBook m_text;
    ViewSettings m_settings;
    boost::shared_ptr<BookQuor> m_book;
    boost::shared_ptr<FakePages> m_pages;
    // Owned by the renderer that make returned last, not by the fixture.
    RecordingView *m_view = nullptr;
    int m_viewsMade = 0;
    // This and the next two fields start at values the tests do not expect, so a match proves that
    // the view factory wrote them.
    bool m_preloading = true;
    int m_selectionMode = -1;
    int32_t m_recordWidth = 0;
    // Shared by all renderers of a test; sizes keeps growing, so loops clear it before they look
    // at a single request.
    RecordingBitmaps m_bitmaps;
};

// Both ways to a renderer are tried: init on one made directly, and the book's own
// createThumbnailRenderer, with settings and with none. make has set m_book by then although it
// returned null.
TEST_F(ThumbnailRendererTest, AReflowableBookGetsNoRendererAndNoView)
{
    EXPECT_EQ(make(false), nullptr);
    EXPECT_EQ(m_viewsMade, 0);
    EXPECT_FALSE(m_book->createThumbnailRenderer(boost::make_shared<ViewSettings>(m_settings), m_pages));
    EXPECT_FALSE(m_book->createThumbnailRenderer(boost::shared_ptr<ViewSettings>(), m_pages));
}

// The provider has 4 pages and the book 6 sections, so the answer 4 shows whose count is used.
TEST_F(ThumbnailRendererTest, AFixedLayoutBookCountsTheProvidersPagesAndItsViewSkipsPreloadingAndSelection)
{
    std::unique_ptr<ThumbnailRendererQuor> renderer = make(true, 4);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(m_viewsMade, 1);
    EXPECT_EQ(renderer->getPageCount(), 4u);
    EXPECT_FALSE(m_preloading);
    EXPECT_EQ(m_selectionMode, 0);
    EXPECT_EQ(m_recordWidth, 300);
    // A renderer is initialised once; a second init answers false.
    EXPECT_FALSE(renderer->init());
    // The cast brings both sides to the base type, so the addresses compared are those of the same
    // base object.
    EXPECT_EQ(&renderer->getBook(), static_cast<Vesk::Core::Book const *>(m_book.get()));
}

// Runs once without a provider and once with one of another book. That book has the same text, so
// the renderer has to tell them apart by the book object and not by content.
TEST_F(ThumbnailRendererTest, WithoutPagesOfItsBookEverySectionIsAPage)
{
    ASSERT_TRUE(m_text.open(bookText(true)));
    m_book = BookQuor::create(m_text.book);
    quor_adapter_test::TextBook other("thumbnail-renderer-other");
    ASSERT_TRUE(other.open(bookText(true)));
    boost::shared_ptr<BookQuor> otherBook = BookQuor::create(other.book);
    for (bool foreign : {false, true}) {
        boost::shared_ptr<FakePages> pages =
            foreign ? boost::make_shared<FakePages>(*otherBook, 2, Dimension2D(10, 10)) : nullptr;
        auto makeView = [](quorsdk::SharedPtr<quorsdk::IDigitalBook> const &book, quor::Settings const &) {
            // The pages have no positions of their own, which suffices here because they are
            // reached by section.
            std::unique_ptr<ScriptedRenderView> view(new ScriptedRenderView(std::vector<ScriptedPage>(kSections)));
            view->book = book;
            return std::unique_ptr<Vesk::Plugin::RenderView>(std::move(view));
        };
        ThumbnailRendererQuor renderer(m_book, m_settings, pages, makeView);
        ASSERT_TRUE(renderer.init()) << foreign;
        EXPECT_EQ(renderer.getPageCount(), unsigned(kSections)) << foreign;
        Dimension2D size;
        EXPECT_FALSE(renderer.getPageDimension(0, size)) << foreign;
        RecordingBitmaps bitmaps;
        // Page 3 lies beyond the foreign provider's 2 pages, so drawing it shows that the foreign
        // count sets no limit.
        EXPECT_TRUE(renderer.renderImageAtPage(3, Dimension2D(10, 10), bitmaps)) << foreign;
    }
}

// Positions are switched off after init, which works because page info is read when a page is
// drawn. Page 4 and then page 1 are not neighbours, so one step would not do, and the zero jump
// count shows that no position was used.
TEST_F(ThumbnailRendererTest, PagesWithoutAPositionAreReachedByTheirSection)
{
    std::unique_ptr<ThumbnailRendererQuor> renderer = make();
    ASSERT_NE(renderer, nullptr);
    m_pages->positionless = true;
    for (unsigned int page : {4u, 1u}) {
        EXPECT_TRUE(renderer->renderImageAtPage(page, Dimension2D(10, 10), m_bitmaps)) << page;
        EXPECT_EQ(m_view->currentIndex(), page);
    }
    EXPECT_EQ(m_view->positionCalls.load(), 0);
}

// With no view, init fails, and the later calls must answer false without using one. The empty
// size list shows that the refusal comes before a bitmap is asked for.
TEST_F(ThumbnailRendererTest, ARefusedViewGivesNoRenderer)
{
    ASSERT_TRUE(m_text.open(bookText(true)));
    m_book = BookQuor::create(m_text.book);
    ThumbnailRendererQuor renderer(m_book, m_settings, nullptr,
                                   [](quorsdk::SharedPtr<quorsdk::IDigitalBook> const &, quor::Settings const &) {
                                       return std::unique_ptr<Vesk::Plugin::RenderView>();
                                   });
    EXPECT_FALSE(renderer.init());
    EXPECT_FALSE(renderer.renderImageAtPage(0, Dimension2D(10, 10), m_bitmaps));
    EXPECT_FALSE(renderer.applySettings(m_settings));
    EXPECT_TRUE(m_bitmaps.sizes.empty());
}

// With wrapping, the page is first fitted into the size: 600 x 800 in 100 x 100 gives 100 * 600 /
// 800 = 75 by 100. The backing scale then multiplies both sides and fractions are cut, not
// rounded: 33 * 1.5 = 49.5 becomes 49.
TEST_F(ThumbnailRendererTest, BitmapSizesFollowTheBackingScaleAndWrapping)
{
    struct Case {
        float scale;
        bool wraps;
        Dimension2D page, size, bitmap;
    } const cases[] = {
        {1.0f, true, {600, 800}, {100, 100}, {75, 100}},
        {1.0f, false, {600, 800}, {100, 100}, {100, 100}},
        {2.0f, false, {600, 800}, {50, 70}, {100, 140}},
        {1.5f, false, {600, 800}, {33, 33}, {49, 49}},
        {1.0f, true, {800, 600}, {100, 100}, {100, 75}},
        {2.0f, true, {600, 800}, {150, 200}, {300, 400}},
    };
    for (Case const &c : cases) {
        // Set before make, since the renderer takes its settings when it is built.
        m_settings.setBackingScaleFactor(c.scale);
        std::unique_ptr<ThumbnailRendererQuor> renderer = make(true, kSections, c.page);
        ASSERT_NE(renderer, nullptr);
        renderer->setWrapsContent(c.wraps);
        EXPECT_EQ(renderer->wrapsContent(), c.wraps);
        m_bitmaps.sizes.clear();
        EXPECT_TRUE(renderer->renderImageAtPage(1, c.size, m_bitmaps));
        ASSERT_EQ(m_bitmaps.sizes.size(), 1u);
        EXPECT_EQ(m_bitmaps.sizes[0], c.bitmap) << c.scale << " " << c.wraps << " " << c.size.width;
        // The view's target is in bitmap pixels, after scaling, and not in the size the caller
        // asked for.
        EXPECT_FLOAT_EQ(m_view->lastTarget.width, float(c.bitmap.width));
        EXPECT_FLOAT_EQ(m_view->lastTarget.height, float(c.bitmap.height));
        // The whole page, and no context left with the view.
        EXPECT_FLOAT_EQ(m_view->lastSource.width, 0.0f);
        // Each case has a new view, so the count is one per case and does not add up over the
        // loop.
        EXPECT_EQ(m_view->targetsDropped, 1);
    }
}

// Sides may be zero from the start or become zero: 100 * 0.001 = 0.1 is cut to 0 pixels. The pages
// with a zero side are tried with wrapping on, where the page's shape enters the bitmap's size.
// Both render methods must refuse before they ask for a bitmap.
TEST_F(ThumbnailRendererTest, AZeroSideIsRefusedWithoutAskingForABitmap)
{
    struct Case {
        float scale;
        bool wraps;
        Dimension2D page, size;
    } const cases[] = {
        {1.0f, false, {600, 800}, {0, 100}},
        {1.0f, false, {600, 800}, {100, 0}},
        {0.0f, false, {600, 800}, {100, 100}},
        {-1.0f, false, {600, 800}, {100, 100}},
        {0.001f, true, {600, 800}, {100, 100}},
        {1.0f, true, {0, 800}, {100, 100}},
        {1.0f, true, {600, 0}, {100, 100}},
    };
    for (Case const &c : cases) {
        m_settings.setBackingScaleFactor(c.scale);
        std::unique_ptr<ThumbnailRendererQuor> renderer = make(true, kSections, c.page);
        ASSERT_NE(renderer, nullptr);
        renderer->setWrapsContent(c.wraps);
        m_bitmaps.sizes.clear();
        EXPECT_FALSE(renderer->renderImageAtPage(0, c.size, m_bitmaps)) << c.scale << " " << c.page.width;
        EXPECT_FALSE(renderer->renderFirstPageOfSection(0, c.size, m_bitmaps)) << c.scale << " " << c.page.width;
        EXPECT_TRUE(m_bitmaps.sizes.empty()) << c.scale << " " << c.page.width;
    }
}

// The renderer remembers the page it drew last: one page on or back is a single step of the view,
// the same page needs no move, and anything farther is a jump by position. The expected counts add
// up over the rows.
TEST_F(ThumbnailRendererTest, NeighbouringPagesTakeOneStepAndOthersJump)
{
    std::unique_ptr<ThumbnailRendererQuor> renderer = make();
    ASSERT_NE(renderer, nullptr);
    struct Step {
        unsigned int page;
        std::vector<int> moves;  // next, previous, jumps after the render
    } const steps[] = {
        {2, {0, 0, 1}},  // the first render jumps
        {3, {1, 0, 1}},  // next
        {2, {1, 1, 1}},  // previous
        {2, {1, 1, 1}},  // the same page: no move
        {5, {1, 1, 2}},  // jump
        {0, {1, 1, 3}},  // jump back
        {1, {2, 1, 3}},
    };
    for (Step const &s : steps) {
        EXPECT_TRUE(renderer->renderImageAtPage(s.page, Dimension2D(10, 10), m_bitmaps)) << s.page;
        EXPECT_EQ(moves(), s.moves) << s.page;
        EXPECT_EQ(m_view->currentIndex(), s.page);
    }
    // Seven draws for seven requests: asking for page 2 again saves the move but not the drawing.
    EXPECT_EQ(m_view->renderCalls.load(), 7);
}

// Before the first render no page counts as shown. If the renderer began by assuming page 0, page
// 0 would be drawn without a move and page 1 by a step, and the jump count would be 0.
TEST_F(ThumbnailRendererTest, TheFirstRenderJumpsForPageZeroAndPageOne)
{
    for (unsigned int page : {0u, 1u}) {
        std::unique_ptr<ThumbnailRendererQuor> renderer = make();
        ASSERT_NE(renderer, nullptr);
        EXPECT_TRUE(renderer->renderImageAtPage(page, Dimension2D(10, 10), m_bitmaps));
        EXPECT_EQ(moves(), (std::vector<int>{0, 0, 1})) << page;
    }
}

// The renderer remembers page 2 while the view is on page 5, so asking for page 3 tries a
// next-page step, which is counted and fails. The renderer must then forget its place; if it still
// believed in page 2, the second request would repeat the failing step instead of jumping.
TEST_F(ThumbnailRendererTest, AfterAFailedStepTheNextRenderJumps)
{
    std::unique_ptr<ThumbnailRendererQuor> renderer = make();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->renderImageAtPage(2, Dimension2D(10, 10), m_bitmaps));
    // The view went to its last page behind the renderer's back: the next-page step fails.
    m_view->setCurrent(kSections - 1);
    EXPECT_FALSE(renderer->renderImageAtPage(3, Dimension2D(10, 10), m_bitmaps));
    EXPECT_EQ(moves(), (std::vector<int>{1, 0, 1}));
    EXPECT_TRUE(renderer->renderImageAtPage(3, Dimension2D(10, 10), m_bitmaps));
    EXPECT_EQ(moves(), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(m_view->currentIndex(), 3u);
}

// Page 3 is next to both page 2, drawn by the page call, and page 4, drawn by the section call.
// That it is still reached by a jump shows that the section call clears the remembered page. The
// move to a section itself adds to none of the three counts.
TEST_F(ThumbnailRendererTest, ASectionsFirstPageLeavesTheNextRenderToJump)
{
    std::unique_ptr<ThumbnailRendererQuor> renderer = make();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->renderImageAtPage(2, Dimension2D(10, 10), m_bitmaps));
    EXPECT_TRUE(renderer->renderFirstPageOfSection(4, Dimension2D(10, 10), m_bitmaps));
    EXPECT_EQ(m_view->currentIndex(), 4u);
    EXPECT_TRUE(renderer->renderImageAtPage(3, Dimension2D(10, 10), m_bitmaps));
    EXPECT_EQ(moves(), (std::vector<int>{0, 0, 2}));
    // Sections count from 0, so kSections is the first index out of range.
    EXPECT_FALSE(renderer->renderFirstPageOfSection(kSections, Dimension2D(10, 10), m_bitmaps));
}

// The refusals come in the order of a draw: no bitmap, a bitmap without a canvas, a context the
// view rejects, a draw that fails. Each stage is cleared before the next is set, so one cause is
// tested at a time.
TEST_F(ThumbnailRendererTest, RefusedBitmapsContextsAndRendersAnswerFalse)
{
    std::unique_ptr<ThumbnailRendererQuor> renderer = make();
    ASSERT_NE(renderer, nullptr);
    m_bitmaps.refuse = true;
    EXPECT_FALSE(renderer->renderImageAtPage(0, Dimension2D(10, 10), m_bitmaps));
    EXPECT_FALSE(renderer->renderFirstPageOfSection(0, Dimension2D(10, 10), m_bitmaps));
    m_bitmaps.refuse = false;
    m_bitmaps.canvasless = true;
    EXPECT_FALSE(renderer->renderImageAtPage(0, Dimension2D(10, 10), m_bitmaps));
    EXPECT_EQ(m_view->contexts, 0);
    m_bitmaps.canvasless = false;
    m_view->acceptContext = false;
    EXPECT_FALSE(renderer->renderImageAtPage(1, Dimension2D(10, 10), m_bitmaps));
    EXPECT_FALSE(renderer->renderFirstPageOfSection(0, Dimension2D(10, 10), m_bitmaps));
    m_view->acceptContext = true;
    m_view->renderResult = quor::kResultFailure;
    EXPECT_FALSE(renderer->renderImageAtPage(2, Dimension2D(10, 10), m_bitmaps));
    // Just the last request got as far as drawing. The 3 dropped targets match the two rejected
    // contexts and the one failed draw, so the canvas is released after a failure too.
    EXPECT_EQ(m_view->renderCalls.load(), 1);
    EXPECT_EQ(m_view->targetsDropped, 3);
}

TEST_F(ThumbnailRendererTest, PageQueriesStayBelowTheSectionAndPageCounts)
{
    // More pages than sections, then fewer.
    for (unsigned int pages : {kSections + 3u, 3u}) {
        std::unique_ptr<ThumbnailRendererQuor> renderer = make(true, pages, Dimension2D(7, 9));
        ASSERT_NE(renderer, nullptr);
        // The bound is the smaller of the two counts: 6 for 9 pages, 3 for 3 pages. The template
        // argument is needed because the operands are of different types.
        unsigned int const bound = std::min<unsigned int>(pages, kSections);
        Dimension2D size;
        for (unsigned int i = 0; i < pages + 2; ++i) {
            // Reset each time, so a size left by the previous index cannot pass for an answer; a
            // refused query must leave it untouched.
            size = Dimension2D();
            EXPECT_EQ(renderer->getPageDimension(i, size), i < bound) << pages << " " << i;
            EXPECT_EQ(size, i < bound ? Dimension2D(7, 9) : Dimension2D()) << i;
        }
        EXPECT_FALSE(renderer->renderImageAtPage(pages, Dimension2D(10, 10), m_bitmaps));
        renderer->setWrapsContent(true);
        // Section 5 exists even when the provider has 3 pages. Wrapping would need that page's
        // size, which may not be asked for past the count, and the section must be drawn all the
        // same.
        EXPECT_TRUE(renderer->renderFirstPageOfSection(kSections - 1, Dimension2D(10, 10), m_bitmaps)) << pages;
    }
}

TEST_F(ThumbnailRendererTest, SettingsAreKeptAndHandedToTheView)
{
    std::unique_ptr<ThumbnailRendererQuor> renderer = make();
    ASSERT_NE(renderer, nullptr);
    ViewSettings changed = m_settings;
    changed.setWidth(123);
    EXPECT_TRUE(renderer->applySettings(changed));
    EXPECT_EQ(m_view->lastWidth, 123);
    EXPECT_EQ(renderer->getSettings().getWidth(), 123);
    // A result other than success makes applySettings answer false, yet the new settings are kept:
    // getSettings gives the width of 0 afterwards.
    m_view->settingsResult = 1012;
    changed.setWidth(0);
    EXPECT_FALSE(renderer->applySettings(changed));
    EXPECT_EQ(renderer->getSettings().getWidth(), 0);
}

// A landscape pane's settings lay thumbnails out upright, where a converted book's pages are
// fitted whole, and new settings keep the view from preloading.
TEST_F(ThumbnailRendererTest, ALandscapeViewportIsTurnedUprightForTheView)
{
    m_settings.setWidth(753);
    m_settings.setHeight(485);
    std::unique_ptr<ThumbnailRendererQuor> renderer = make();
    ASSERT_NE(renderer, nullptr);
    // The sides are swapped, not scaled: 753 x 485 reaches the view as 485 wide.
    EXPECT_EQ(m_recordWidth, 485);
    ViewSettings changed = m_settings;
    changed.setWidth(900);
    changed.setHeight(300);
    EXPECT_TRUE(renderer->applySettings(changed));
    EXPECT_EQ(m_view->lastWidth, 300);
    EXPECT_EQ(m_view->lastHeight, 900);
    EXPECT_FALSE(m_view->lastPreloading);
    // The turn is made for the view alone; getSettings still gives the landscape width the caller
    // set.
    EXPECT_EQ(renderer->getSettings().getWidth(), 900);
}

// The corners are fractions of the page: 0.1 and 0.55 of 600 are 60 and 330, 0.2 and 0.5 of 800
// are 160 and 400, which gives 270 x 240 from (60, 160) whichever corner comes first. Equal
// corners give an empty rectangle and not an error.
TEST(ThumbnailRegionTest, BothOrdersGiveOneRectangleInWholePixels)
{
    Dimension2D const page(600, 800);
    quor::Rectangle const ab = ThumbnailRendererQuor::regionBetween(0.1, 0.2, 0.55, 0.5, page);
    quor::Rectangle const ba = ThumbnailRendererQuor::regionBetween(0.55, 0.5, 0.1, 0.2, page);
    for (quor::Rectangle const &r : {ab, ba}) {
        EXPECT_FLOAT_EQ(r.x, 60.0f);
        EXPECT_FLOAT_EQ(r.y, 160.0f);
        EXPECT_FLOAT_EQ(r.width, 270.0f);
        EXPECT_FLOAT_EQ(r.height, 240.0f);
    }
    quor::Rectangle const same = ThumbnailRendererQuor::regionBetween(0.3, 0.3, 0.3, 0.3, page);
    EXPECT_FLOAT_EQ(same.width, 0.0f);
    EXPECT_FLOAT_EQ(same.height, 0.0f);
    quor::Rectangle const cut = ThumbnailRendererQuor::regionBetween(0, 0, 0.0049, 0.999, Dimension2D(1000, 1000));
    // 0.0049 * 1000 = 4.9 is cut to 4, not rounded to 5.
    EXPECT_FLOAT_EQ(cut.width, 4.0f);
    EXPECT_FLOAT_EQ(cut.height, 999.0f);
}

// The view's box is drawn so that the page's fitted content covers the bitmap, whatever the
// view's shape; content of another shape than the bitmap is fitted at its corner.
TEST(ThumbnailPageTargetTest, ThePagesContentFillsTheBitmap)
{
    // The factor is bitmap side over content side, and the target is the whole view's box scaled
    // by it and moved by the content's corner. In the first case 100 / 200 = 0.5, so x is -50 *
    // 0.5 = -25 and the width 300 * 0.5 = 150. In the third, 113 / 300 is a little more than 150 /
    // 400, and the larger one leaves no bare edge.
    struct Case {
        quor::Rectangle content;
        int32_t viewWidth, viewHeight, width, height;
        quor::Rectangle expected;
    } const cases[] = {
        // Half size: the margins above and beside the page move off the bitmap.
        {{50, 100, 200, 100}, 300, 400, 100, 50, {-25, -50, 150, 200}},
        // A landscape page in a portrait view, drawn at its own size.
        {{0, 200, 600, 300}, 600, 800, 600, 300, {0, -200, 600, 800}},
        // Sized from the page and rounded: the wider factor covers the bitmap.
        {{0, 0, 300, 400}, 300, 400, 113, 150, {0, 0, 113, 150.666672f}},
        // 19 x 1.
        {{0, 384, 600, 31.5789f}, 600, 800, 190, 10, {0, -121.6f, 190, 253.333344f}},
        // Another shape: fitted.
        {{0, 0, 100, 100}, 100, 100, 200, 100, {0, 0, 100, 100}},
        // No content box, or no view: the whole view into the bitmap.
        {{0, 0, 0, 100}, 600, 800, 150, 200, {0, 0, 150, 200}},
        {{0, 0, 100, 100}, 0, 800, 150, 200, {0, 0, 150, 200}},
    };
    for (auto const &c : cases) {
        quor::Rectangle const t =
            ThumbnailRendererQuor::pageTarget(c.content, c.viewWidth, c.viewHeight, c.width, c.height);
        // The expected values are thirds and other rounded decimals, hence a tolerance instead of
        // equality.
        EXPECT_NEAR(t.x, c.expected.x, 1e-3) << c.width << "x" << c.height;
        EXPECT_NEAR(t.y, c.expected.y, 1e-3) << c.width << "x" << c.height;
        EXPECT_NEAR(t.width, c.expected.width, 1e-3) << c.width << "x" << c.height;
        EXPECT_NEAR(t.height, c.expected.height, 1e-3) << c.width << "x" << c.height;
    }
}

// A page drawn whole gets the target that lays its content over the bitmap; a region of it
// keeps the bitmap as its target.
TEST_F(ThumbnailRendererTest, AWholePageIsDrawnWithItsContentOverTheBitmap)
{
    std::unique_ptr<ThumbnailRendererQuor> renderer = make();
    ASSERT_NE(renderer, nullptr);
    // The view's size has to be set here by hand, because RecordingView notes the settings it is
    // given without storing them in this member.
    m_view->settings = std::make_shared<quor::Settings>();
    ASSERT_TRUE(m_view->settings->setWidth(300));
    ASSERT_TRUE(m_view->settings->setHeight(400));
    // 300 x 150 has the 2:1 shape of both bitmaps, so width and height give the same factor: 1/3
    // for 100 x 50 and 2/3 for 200 x 100. The content's top at 100 then puts the target at -100/3
    // and -200/3.
    m_view->contentBounds = quor::Rectangle(0, 100, 300, 150);
    EXPECT_TRUE(renderer->renderFirstPageOfSection(2, Dimension2D(100, 50), m_bitmaps));
    EXPECT_FLOAT_EQ(m_view->lastTarget.x, 0);
    EXPECT_FLOAT_EQ(m_view->lastTarget.y, -100.0f / 3);
    EXPECT_FLOAT_EQ(m_view->lastTarget.width, 100);
    EXPECT_FLOAT_EQ(m_view->lastTarget.height, 400.0f / 3);
    EXPECT_TRUE(renderer->renderImageAtPage(3, Dimension2D(200, 100), m_bitmaps));
    EXPECT_FLOAT_EQ(m_view->lastTarget.y, -200.0f / 3);
    EXPECT_FLOAT_EQ(m_view->lastTarget.width, 200);
    // Without a content box on the shown page, the view is fitted into the bitmap.
    m_view->contentBounds = quor::Rectangle();
    EXPECT_TRUE(renderer->renderFirstPageOfSection(1, Dimension2D(100, 50), m_bitmaps));
    EXPECT_FLOAT_EQ(m_view->lastTarget.y, 0);
    EXPECT_FLOAT_EQ(m_view->lastTarget.width, 100);
    EXPECT_FLOAT_EQ(m_view->lastTarget.height, 50);
}

TEST_F(ThumbnailRendererTest, ARegionNeedsPointsFromTheBook)
{
    std::unique_ptr<ThumbnailRendererQuor> renderer = make();
    ASSERT_NE(renderer, nullptr);
    // Made from an element id and not from a point on a page, so no region can be measured between
    // the two ends. The call has to answer false before it asks for a bitmap.
    Vesk::Plugin::PositionQuor const a(pagePosition(2), *m_text.book);
    EXPECT_FALSE(renderer->renderImageBetweenPositions(a, a, Dimension2D(10, 10), m_bitmaps));
    EXPECT_TRUE(m_bitmaps.sizes.empty());
}

}  // namespace
