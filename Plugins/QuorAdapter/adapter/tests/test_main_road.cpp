// A converted PDF book opened from its database and drawn by a plug-in host on a pbuffer, page
// by page, beside the PDF layer's own renders of the same pages.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/ViewSettings.h>

#include "BookFactory.h"
#include "BookQuor.h"
#include "ConvertedBook.h"
#include "GLTestDisplay.h"
#include "HostPbufferContext.h"
#include "NavigationHandlerQuor.h"
#include "PdfPictures.h"
#include "ReadBackPbuffer.h"
#include "PdfWriter.h"
#include "RendererStart.h"
#include "TestTempDir.h"
#include "ThumbnailBitmaps.h"

namespace {

using folimor_test::compare;
using folimor_test::Difference;
using folimor_test::Picture;
using quor_adapter_test::pageViewSettings;
using quor_adapter_test::waitFor;

int const kWidth = 600;
int const kHeight = 800;
int const kPages = 5;

// The host's pbuffer; each presentation keeps its picture.
class ReadBackContext : public quor_adapter_test::ReadBackPbuffer {
public:
    ReadBackContext() : ReadBackPbuffer(kWidth, kHeight) {}
};

// Page n: a tinted ground, its number in text, an image and a shading.
std::string fixture()
{
    pdftest::DocSpec doc;
    for (int n = 0; n < kPages; ++n) {
        pdftest::PageSpec page;
        page.mediaBox = {0, 0, 300, 400};
        page.withImage = true;
        page.withShading = true;
        float const tint = 0.15f * float(n);
        page.content = "1 " + pdftest::fmt(1 - tint) + " " + pdftest::fmt(0.5f + tint / 2) + " rg 0 0 300 400 re f\n" +
                       "BT /F1 28 Tf 30 320 Td (Page " + std::to_string(n + 1) + ") Tj ET\n" +
                       "q 80 0 0 80 " + std::to_string(40 + 30 * n) + " 160 cm /Im1 Do Q\n" +
                       "q 30 30 240 90 re W n /Sh1 sh Q\n";
        doc.pages.push_back(page);
    }
    return pdftest::makePdf(doc);
}

class MainRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        quor_adapter_test::registerAdapter();
        quorsdk::BookFactory::initialize();
        pdf = dir.file("fixture.pdf");
        ASSERT_TRUE(folimor_test::TempDir::write(pdf, fixture()));
        std::string error;
        ASSERT_TRUE(quor_adapter_test::ConvertedBook::convert(dir.path(), pdf, kPages, error)) << error;
        // Opened again from the database the conversion wrote.
        ASSERT_TRUE(converted.open(dir.path(), error)) << error;
        framework = converted.framework;
        document = FSPDFWrapper::createPDFDocument(pdf);
        ASSERT_TRUE(document);
    }
    void TearDown() override
    {
        if (host) host->stop();
        host.reset();
        framework.reset();
        converted.close();
        Vesk::Plugin::QuorRendererLibrary::stop();
        quorsdk::BookFactory::terminate();
    }

    boost::shared_ptr<Vesk::Core::ViewSettings> settings() { return pageViewSettings(kWidth, kHeight); }

    // True once a presented frame matches the PDF layer's render of the page; the best match
    // seen is left in closest.
    bool shows(int index, Difference &closest)
    {
        Picture const expected = folimor_test::pdfRender(*document, index, kWidth);
        closest = Difference{255, 0};
        waitFor([&] {
            Difference const d = compare(context->last(), expected);
            if (d.mean < closest.mean) closest = d;
            return closest.mean <= 3 && closest.psnr >= 30;
        });
        return closest.mean <= 3 && closest.psnr >= 30;
    }

    folimor_test::TempDir dir{"main-road"};
    std::string pdf;
    quor_adapter_test::ConvertedBook converted;
    boost::shared_ptr<Vesk::Plugin::BookQuor> framework;
    std::shared_ptr<FSPDFWrapper::IPDFDocument> document;
    boost::shared_ptr<Vesk::Core::PluginHost> host;
    boost::shared_ptr<ReadBackContext> context = boost::make_shared<ReadBackContext>();
    boost::shared_ptr<quor_adapter_test::FrameLog> log = boost::make_shared<quor_adapter_test::FrameLog>();
};

// The thumbnail of the page at 150 x 200 points as top-down RGB; empty when none was drawn.
Picture thumbnailOf(Vesk::Core::ThumbnailRenderer &renderer, int index)
{
    Picture thumbnail;
    quor_adapter_test::ThumbnailBitmaps bitmaps;
    // The page's image is made on the first draw and may be drawn only on the next one.
    bool drawn = renderer.renderImageAtPage(unsigned(index), Vesk::Types::Dimension2D(150, 200), bitmaps);
    if (!drawn) drawn = renderer.renderImageAtPage(unsigned(index), Vesk::Types::Dimension2D(150, 200), bitmaps);
    if (!drawn || !bitmaps.bitmap) return thumbnail;
    thumbnail.width = int(bitmaps.bitmap->getWidth());
    thumbnail.height = int(bitmaps.bitmap->getHeight());
    thumbnail.rgb.resize(size_t(thumbnail.width) * thumbnail.height * 3);
    for (size_t p = 0; p < size_t(thumbnail.width) * thumbnail.height; ++p)
        for (int c = 0; c < 3; ++c) thumbnail.rgb[p * 3 + c] = bitmaps.bitmap->getPixels()[p * 4 + 2 - c];
    return thumbnail;
}

// Opens the viewer on the pbuffer at the first page; true once a frame was drawn.
// A thumbnail of each page is drawn as the PDF layer renders the page at that size, though the
// renderer's settings are the viewer's 600 x 800.
TEST_F(MainRoadTest, ThumbnailsMatchThePdfLayersRenders)
{
    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> renderer = framework->createThumbnailRenderer(settings(), nullptr);
    ASSERT_TRUE(renderer);
    ASSERT_EQ(renderer->getPageCount(), unsigned(kPages));
    for (int i = 0; i < kPages; ++i) {
        Difference const d = compare(thumbnailOf(*renderer, i), folimor_test::pdfRender(*document, i, 150));
        EXPECT_LE(d.mean, 8) << "page " << i;
    }
}

// With the book's page information (a page a section: the converted book has no page list)
// the pages are reached by steps both ways and by jumps to their sections, and the wrapped
// bitmap takes the page's shape.
TEST_F(MainRoadTest, ThumbnailsOfThePageListShowTheirPageInAnyOrder)
{
    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> renderer =
        framework->createThumbnailRenderer(settings(), framework->createPageInfoProvider());
    ASSERT_TRUE(renderer);
    ASSERT_EQ(renderer->getPageCount(), unsigned(kPages));
    renderer->setWrapsContent(true);
    for (int i : {3, 4, 3, 0, 1, 4}) {
        Difference const d = compare(thumbnailOf(*renderer, i), folimor_test::pdfRender(*document, i, 150));
        EXPECT_LE(d.mean, 8) << "page " << i;
    }
}

TEST_F(MainRoadTest, TheFirstFrameAtTheFirstPagePostsFrameDrawn)
{
    host = boost::dynamic_pointer_cast<Vesk::Core::PluginHost>(framework->createContentViewer(settings()));
    ASSERT_TRUE(host);
    host->getEventHandler().lock()->registerListener(Vesk::Core::Event::eFrameDrawn, log);
    host->setGLContext(context);
    ASSERT_TRUE(host->getNavigationHandler()->gotoFirstPage());
    EXPECT_TRUE(waitFor([&] { return log->drawn() > 0; })) << "no frame was drawn";
}

TEST_F(MainRoadTest, TheFirstPageIsDrawnAsThePdfLayerRendersIt)
{
    host = boost::dynamic_pointer_cast<Vesk::Core::PluginHost>(framework->createContentViewer(settings()));
    ASSERT_TRUE(host);
    host->getEventHandler().lock()->registerListener(Vesk::Core::Event::eFrameDrawn, log);
    host->setGLContext(context);
    ASSERT_TRUE(host->getNavigationHandler()->gotoFirstPage());
    ASSERT_TRUE(waitFor([&] { return log->drawn() > 0; })) << "no frame was drawn";
    Difference d;
    EXPECT_TRUE(shows(0, d)) << "mean " << d.mean << " psnr " << d.psnr << " frames " << context->frames()
                             << " drawn " << log->drawn();
}

// Page turns.

// The page changes reported to the navigation listeners: the range left and the range reached.
class PageChangeLog : public Vesk::Core::NavigationListener {
public:
    typedef std::pair<Vesk::Types::PositionRange, Vesk::Types::PositionRange> Change;

    void onPageTransitionStart(Vesk::Core::NavigationTransitionEventArgs const &) override {}
    void onPageTransitionAnimationEnd(bool) override {}
    void onPageTransitionEnd(Vesk::Core::NavigationTransitionEndEventArgs const &) override {}
    void onGotoTransitionStart(Vesk::Core::NavigationTransitionEventArgs const &) override {}
    void onGotoTransitionEnd(Vesk::Core::NavigationTransitionEndEventArgs const &) override {}
    void onNavigationLayoutEnd(Vesk::Core::NavigationTransitionEndEventArgs const &) override {}
    void onPageChange(Vesk::Core::NavigationTransitionEndEventArgs const &args) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_changes.push_back(Change(args.getPreviousPositionRange(), args.getPositionRange()));
    }
    void onExternalFullscreenViewOpened() override {}
    void onExternalFullscreenViewClosed() override {}
    void onViewportChanged() override {}
    void onExternalLinkClicked(char const *) override {}

    std::vector<Change> changes()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_changes;
    }

private:
    std::mutex m_mutex;
    std::vector<Change> m_changes;
};

// The go-to calls a navigation listener hears, in order.
class GoToCalls : public Vesk::Core::NavigationListener {
public:
    void onPageTransitionStart(Vesk::Core::NavigationTransitionEventArgs const &) override {}
    void onPageTransitionAnimationEnd(bool) override {}
    void onPageTransitionEnd(Vesk::Core::NavigationTransitionEndEventArgs const &) override {}
    void onGotoTransitionStart(Vesk::Core::NavigationTransitionEventArgs const &) override { add("start"); }
    void onGotoTransitionEnd(Vesk::Core::NavigationTransitionEndEventArgs const &) override { add("end"); }
    void onNavigationLayoutEnd(Vesk::Core::NavigationTransitionEndEventArgs const &) override { add("layout"); }
    void onPageChange(Vesk::Core::NavigationTransitionEndEventArgs const &) override {}
    void onExternalFullscreenViewOpened() override {}
    void onExternalFullscreenViewClosed() override {}
    void onViewportChanged() override {}
    void onExternalLinkClicked(char const *) override {}

    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        std::vector<std::string> out;
        out.swap(m_calls);
        return out;
    }
    bool ended()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return std::find(m_calls.begin(), m_calls.end(), "end") != m_calls.end();
    }

private:
    void add(char const *call)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_calls.push_back(call);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// Counts the events it is registered for.
class EventCount : public Vesk::Core::EventObserver {
public:
    void notifyEvent(Vesk::Core::Event const &) override { ++m_count; }
    int count() const { return m_count.load(); }
    void reset() { m_count = 0; }

private:
    std::atomic<int> m_count{0};
};

// Holds the event bus's thread in the delivery of one event until opened.
class BusGate : public Vesk::Core::EventObserver {
public:
    void notifyEvent(Vesk::Core::Event const &) override
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(hold, [this] { return m_open; });
    }
    void waitEntered()
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_changed.wait(hold, [this] { return m_entered; });
    }
    void open()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

class PageTurnTest : public MainRoadTest {
protected:
    // The viewer at the first page, drawn; the page changes logged from here on.
    void open()
    {
        host = boost::dynamic_pointer_cast<Vesk::Core::PluginHost>(framework->createContentViewer(settings()));
        ASSERT_TRUE(host);
        bus = host->getEventHandler().lock();
        ASSERT_TRUE(bus);
        bus->registerListener(Vesk::Core::Event::eFrameDrawn, log);
        bus->registerListener(Vesk::Core::Event::eNavigationEnd, ends);
        navigation = host->getNavigationHandler();
        ASSERT_TRUE(navigation);
        navigation->addNavigationListener(changes);
        host->setGLContext(context);
        ASSERT_TRUE(navigation->gotoFirstPage());
        Difference d;
        ASSERT_TRUE(shows(0, d)) << "mean " << d.mean << " psnr " << d.psnr;
        ASSERT_TRUE(bus->flushMessages(boost::chrono::milliseconds(60000)));
        ends->reset();
    }
    // The range of the page on screen.
    Vesk::Types::PositionRange visible()
    {
        return Vesk::Types::PositionRange(navigation->getFirstVisiblePosition(), navigation->getLastVisiblePosition());
    }
    static bool same(Vesk::Types::PositionRange const &a, Vesk::Types::PositionRange const &b)
    {
        return a.getStart() == b.getStart() && a.getEnd() == b.getEnd();
    }

    boost::shared_ptr<Vesk::Core::EventHandler> bus;
    boost::shared_ptr<Vesk::Core::NavigationHandler> navigation;
    boost::shared_ptr<PageChangeLog> changes = boost::make_shared<PageChangeLog>();
    // Navigation ends (event 11) from the first page on.
    boost::shared_ptr<EventCount> ends = boost::make_shared<EventCount>();
};

// Each next page is turned on this thread while the render thread draws frames: every turn ends
// one navigation and is drawn. The last page has no next one: the refused turn ends the
// navigation it started there.
TEST_F(PageTurnTest, EachNextPageTurnedWhileFramesAreDrawnEndsOneNavigation)
{
    open();
    ASSERT_FALSE(navigation->canGotoPreviousPage());
    for (int i = 1; i < kPages; ++i) {
        int const drawn = log->drawn();
        ASSERT_TRUE(navigation->gotoNextPage()) << "to page " << i;
        EXPECT_TRUE(waitFor([&] { return ends->count() >= i && log->drawn() > drawn; })) << "to page " << i;
        EXPECT_EQ(ends->count(), i);
        EXPECT_TRUE(navigation->canGotoPreviousPage()) << "page " << i;
        EXPECT_EQ(navigation->canGotoNextPage(), i + 1 < kPages) << "page " << i;
    }
    EXPECT_FALSE(navigation->gotoNextPage());
    ASSERT_TRUE(bus->flushMessages(boost::chrono::milliseconds(60000)));
    EXPECT_EQ(ends->count(), kPages);
    EXPECT_FALSE(navigation->canGotoNextPage());
}

// Turns back and forth without waiting, so that frames are drawn while the turns run; the
// viewer ends on the page the turns add up to, drawn.
TEST_F(PageTurnTest, TurnsWithoutWaitingWhileFramesAreDrawnEndOnTheirPage)
{
    open();
    for (int round = 0; round < 10; ++round) {
        for (int i = 1; i < kPages; ++i) ASSERT_TRUE(navigation->gotoNextPage()) << "round " << round;
        for (int i = 1; i < kPages; ++i) ASSERT_TRUE(navigation->gotoPreviousPage()) << "round " << round;
    }
    int const drawn = log->drawn();
    ASSERT_TRUE(navigation->gotoNextPage());
    EXPECT_TRUE(waitFor([&] { return log->drawn() > drawn; }));
    ASSERT_TRUE(bus->flushMessages(boost::chrono::milliseconds(60000)));
    EXPECT_EQ(ends->count(), 2 * 10 * (kPages - 1) + 1);
    EXPECT_TRUE(navigation->canGotoPreviousPage());
    EXPECT_TRUE(navigation->canGotoNextPage());
}

// Every page reached by a next-page turn is presented as the PDF layer renders it.
TEST_F(PageTurnTest, EachNextPageIsDrawnAsThePdfLayerRendersIt)
{
    open();
    for (int i = 1; i < kPages; ++i) {
        ASSERT_TRUE(navigation->gotoNextPage()) << "to page " << i;
        Difference d;
        EXPECT_TRUE(shows(i, d)) << "page " << i << " mean " << d.mean << " psnr " << d.psnr;
    }
}

// Each next-page turn reports one page change, from the range of the page left to the range of
// the page reached. Disabled: the conversion stores no position_map or position_id_map entity, so
// the book gives no element a position id. Each page's first and last positions (its leaf
// container's element at offset 0, a different element on every page) then convert to short
// position -1, positions compare by their short position, and no turn counts as a page change.
// It holds for a converted book that carries both maps.
TEST_F(PageTurnTest, DISABLED_EachNextPageChangesThePageOnceFromItsPageToTheNext)
{
    open();
    ASSERT_TRUE(changes->changes().empty());
    Vesk::Types::PositionRange left = visible();
    for (int i = 1; i < kPages; ++i) {
        ASSERT_TRUE(navigation->gotoNextPage()) << "to page " << i;
        ASSERT_TRUE(waitFor([&] { return ends->count() >= i; })) << "to page " << i;
        Vesk::Types::PositionRange const reached = visible();
        EXPECT_FALSE(same(left, reached)) << "page " << i << " starts at " << reached.getStart().getShortPosition();
        std::vector<PageChangeLog::Change> const seen = changes->changes();
        ASSERT_EQ(seen.size(), size_t(i)) << "to page " << i;
        EXPECT_TRUE(same(seen.back().first, left)) << "to page " << i;
        EXPECT_TRUE(same(seen.back().second, reached)) << "to page " << i;
        left = reached;
    }
}

// New settings laid out again while frames are drawn, then a go-to to a section: the go-to
// ends once, after its page was laid out, and the section's page is presented.
TEST_F(PageTurnTest, AGoToAfterNewSettingsEndsOnceAfterItsPage)
{
    open();
    boost::shared_ptr<GoToCalls> calls = boost::make_shared<GoToCalls>();
    navigation->addNavigationListener(calls);
    boost::shared_ptr<Vesk::Core::SettingsHandler> handler = host->getSettingsHandler();
    ASSERT_TRUE(handler);
    float size = 12.0f;
    for (int section : {3, 1, 4, 0}) {
        Vesk::Core::ViewSettings changed = handler->getSettings(Vesk::Core::eOrientationCurrent);
        changed.setFontSize(size += 2.0f, changed.getFontSizeUnit());
        handler->applySettings(changed, Vesk::Core::eOrientationCurrent);
        calls->take();
        ASSERT_TRUE(navigation->gotoSection(unsigned(section))) << "section " << section;
        EXPECT_TRUE(waitFor([&] { return calls->ended(); })) << "section " << section;
        ASSERT_TRUE(bus->flushMessages(boost::chrono::milliseconds(60000)));
        EXPECT_EQ(calls->take(), (std::vector<std::string>{"start", "layout", "end"})) << "section " << section;
        Difference d;
        EXPECT_TRUE(shows(section, d)) << "section " << section << " mean " << d.mean << " psnr " << d.psnr;
    }
}

// On the second page of a left-to-right book (direction 3) left, left and right queued before
// their run make one step back to the first page: no failure, one navigation, nothing pending.
TEST_F(PageTurnTest, LeftLeftRightQueuedOnTheSecondPageTurnBackOnce)
{
    open();
    ASSERT_EQ(navigation->getReadingDirection(), Vesk::Core::BookInfo::eHorizontalLeftToRight);
    ASSERT_TRUE(navigation->gotoNextPage());
    ASSERT_TRUE(waitFor([&] { return ends->count() == 1; }));
    ASSERT_TRUE(navigation->canGotoPreviousPage());

    boost::shared_ptr<EventCount> failed = boost::make_shared<EventCount>();
    bus->registerListener(Vesk::Core::Event::eQueuedNavigationFailed, failed);
    // The bus is held while the three are queued: the first delivery of event 7 runs them all.
    boost::shared_ptr<BusGate> gate = boost::make_shared<BusGate>();
    bus->registerListener("main-road-gate", gate);
    bus->postEvent("main-road-gate", Vesk::Core::Event(Vesk::Core::Event::ePluginAction));
    gate->waitEntered();
    EXPECT_TRUE(navigation->gotoLeftPage(true, 1));
    EXPECT_TRUE(navigation->gotoLeftPage(true, 1));
    EXPECT_TRUE(navigation->gotoRightPage(true, 1));
    boost::shared_ptr<Vesk::Plugin::NavigationHandlerQuor> quor =
        boost::dynamic_pointer_cast<Vesk::Plugin::NavigationHandlerQuor>(navigation);
    ASSERT_TRUE(quor);
    EXPECT_TRUE(quor->isPendingLayout());
    gate->open();
    ASSERT_TRUE(bus->flushMessages(boost::chrono::milliseconds(60000)));

    EXPECT_FALSE(quor->isPendingLayout());
    EXPECT_EQ(failed->count(), 0);
    EXPECT_EQ(ends->count(), 2);
    EXPECT_FALSE(navigation->canGotoPreviousPage());
    Difference d;
    EXPECT_TRUE(shows(0, d)) << "mean " << d.mean << " psnr " << d.psnr;
}

// The same queue reports one page change, from the second page to the first. Disabled for the
// same reason: no page of the converted book has a position id, so no turn changes the page.
TEST_F(PageTurnTest, DISABLED_LeftLeftRightQueuedOnTheSecondPageChangesThePageOnce)
{
    open();
    Vesk::Types::PositionRange const first = visible();
    ASSERT_TRUE(navigation->gotoNextPage());
    ASSERT_TRUE(waitFor([&] { return ends->count() == 1; }));
    ASSERT_EQ(changes->changes().size(), 1u);
    Vesk::Types::PositionRange const second = visible();
    EXPECT_TRUE(navigation->gotoLeftPage(true, 2));
    EXPECT_TRUE(navigation->gotoRightPage(true, 1));
    ASSERT_TRUE(waitFor([&] { return ends->count() >= 2; }));
    ASSERT_TRUE(bus->flushMessages(boost::chrono::milliseconds(60000)));
    std::vector<PageChangeLog::Change> const seen = changes->changes();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(same(seen.back().first, second));
    EXPECT_TRUE(same(seen.back().second, first));
}

}  // namespace
