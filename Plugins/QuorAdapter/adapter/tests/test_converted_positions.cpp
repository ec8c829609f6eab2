// Positions, page changes and locations of a converted PDF book, which stores no position
// maps: its positions take their places in the book, so pages are told apart and ordered.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/unordered_map.hpp>

#include <Vesk/Core/BookInfo.h>
#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/Marginal.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/PluginHost.h>

#include "BookFactory.h"
#include "BookQuor.h"
#include "ConvertedBook.h"
#include "GLTestDisplay.h"
#include "HostPbufferContext.h"
#include "PdfWriter.h"
#include "PositionQuor.h"
#include "RendererStart.h"
#include "TestTempDir.h"

namespace {

using quor_adapter_test::waitFor;
using Vesk::Types::Position;
using Vesk::Types::PositionRange;

int const kBookPages = 12;

// Page n: a ground of its own tint, its number and an image at a place of its own.
std::string twelvePagesPdf()
{
    pdftest::DocSpec doc;
    for (int n = 0; n < kBookPages; ++n) {
        pdftest::PageSpec page;
        page.mediaBox = {0, 0, 300, 400};
        page.withImage = true;
        float const tint = 0.06f * float(n);
        page.content = pdftest::fmt(1 - tint) + " 0.8 " + pdftest::fmt(0.3f + tint) + " rg 0 0 300 400 re f\n" +
                       "BT /F1 24 Tf 30 340 Td (Page " + std::to_string(n + 1) + ") Tj ET\n" +
                       "q 60 0 0 60 " + std::to_string(20 + 15 * n) + " " + std::to_string(60 + 10 * n) +
                       " cm /Im1 Do Q\n";
        doc.pages.push_back(page);
    }
    return pdftest::makePdf(doc);
}

// The ranges of every page change, the page left first.
class PageChanges : public Vesk::Core::NavigationListener {
public:
    typedef std::pair<PositionRange, PositionRange> Change;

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

// Counts navigation ends (event 11).
class EndCount : public Vesk::Core::EventObserver {
public:
    void notifyEvent(Vesk::Core::Event const &) override { ++m_count; }
    int count() const { return m_count.load(); }

private:
    std::atomic<int> m_count{0};
};

// The "article" entries of the "changed" metrics posted, in order; empty for one without.
class ChangedMetrics : public Vesk::Core::EventObserver {
public:
    void notifyEvent(Vesk::Core::Event const &event) override
    {
        typedef boost::unordered_map<std::string, boost::any> MetricMap;
        MetricMap const *map = boost::any_cast<MetricMap>(&event.getData());
        if (!map || !map->count(Vesk::Core::kMetricName) ||
            boost::any_cast<std::string>(map->at(Vesk::Core::kMetricName)) != Vesk::Core::kPageChanged)
            return;
        MetricMap::const_iterator found = map->find(Vesk::Core::kArticleID);
        std::string const *article = found != map->end() ? boost::any_cast<std::string>(&found->second) : nullptr;
        std::lock_guard<std::mutex> hold(m_mutex);
        m_articles.push_back(article ? *article : std::string());
    }
    std::vector<std::string> articles()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_articles;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_articles;
};

// Holds the event bus's thread in the delivery of one event until opened.
class BusHold : public Vesk::Core::EventObserver {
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

// The ranges the marginals were asked for, in order; it has none to give.
class MarginalRequests : public Vesk::Core::MarginalDataProvider {
public:
    boost::shared_ptr<Vesk::Core::MarginalList> getMarginals(Position const &first, Position const &last) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_ranges.push_back(PositionRange(first, last));
        return boost::make_shared<Vesk::Core::MarginalList>();
    }
    std::vector<PositionRange> ranges()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_ranges;
    }

private:
    std::mutex m_mutex;
    std::vector<PositionRange> m_ranges;
};

bool same(Position const &a, Position const &b) { return a == b && a.getShortPosition() == b.getShortPosition(); }

// The book converted from the twelve pages and shown on a pbuffer at its first page.
class ConvertedPositionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        quor_adapter_test::registerAdapter();
        quorsdk::BookFactory::initialize();
        std::string const pdf = dir.file("twelve.pdf");
        ASSERT_TRUE(folimor_test::TempDir::write(pdf, twelvePagesPdf()));
        std::string error;
        ASSERT_TRUE(quor_adapter_test::ConvertedBook::convert(dir.path(), pdf, kBookPages, error)) << error;
        ASSERT_TRUE(converted.open(dir.path(), error)) << error;

        host = boost::dynamic_pointer_cast<Vesk::Core::PluginHost>(converted.framework->createContentViewer(settings()));
        ASSERT_TRUE(host);
        bus = host->getEventHandler().lock();
        ASSERT_TRUE(bus);
        bus->registerListener(Vesk::Core::Event::eFrameDrawn, frames);
        bus->registerListener(Vesk::Core::Event::eNavigationEnd, ends);
        navigation = host->getNavigationHandler();
        ASSERT_TRUE(navigation);
        navigation->addNavigationListener(changes);
        host->setGLContext(context);
        ASSERT_TRUE(navigation->gotoFirstPage());
        ASSERT_TRUE(waitFor([&] { return frames->drawn() > 0 && ends->count() > 0; }));
        ASSERT_TRUE(bus->flushMessages(boost::chrono::milliseconds(60000)));
        pageStarts.push_back(navigation->getFirstVisiblePosition());
    }
    void TearDown() override
    {
        if (host) host->stop();
        host.reset();
        navigation.reset();
        bus.reset();
        converted.close();
        Vesk::Plugin::QuorRendererLibrary::stop();
        quorsdk::BookFactory::terminate();
    }

    // A 300 x 400 page without margins.
    virtual boost::shared_ptr<Vesk::Core::ViewSettings> settings()
    {
        return quor_adapter_test::pageViewSettings(300, 400);
    }
    // Waits for the navigation end of a step that was asked for.
    void settle(int endsBefore)
    {
        ASSERT_TRUE(waitFor([&] { return ends->count() > endsBefore; }));
        ASSERT_TRUE(bus->flushMessages(boost::chrono::milliseconds(60000)));
    }
    // Each page's start, turned to one by one from the first.
    void turnThroughTheBook()
    {
        for (int i = 1; i < kBookPages; ++i) {
            int const before = ends->count();
            ASSERT_TRUE(navigation->gotoNextPage()) << "to page " << i + 1;
            settle(before);
            pageStarts.push_back(navigation->getFirstVisiblePosition());
        }
    }
    // Goes to the first page and back to the position: true when it shows the page it starts.
    bool goesTo(Position const &position, int page)
    {
        int before = ends->count();
        if (!navigation->gotoFirstPage()) return false;
        settle(before);
        before = ends->count();
        if (!navigation->gotoPosition(position)) return false;
        settle(before);
        return same(navigation->getFirstVisiblePosition(), pageStarts[size_t(page - 1)]);
    }

    folimor_test::TempDir dir{"converted-positions"};
    quor_adapter_test::ConvertedBook converted;
    boost::shared_ptr<folimor_test::HostPbufferContext> context =
        boost::make_shared<folimor_test::HostPbufferContext>(300, 400);
    boost::shared_ptr<Vesk::Core::PluginHost> host;
    boost::shared_ptr<Vesk::Core::EventHandler> bus;
    boost::shared_ptr<Vesk::Core::NavigationHandler> navigation;
    boost::shared_ptr<quor_adapter_test::FrameLog> frames = boost::make_shared<quor_adapter_test::FrameLog>();
    boost::shared_ptr<EndCount> ends = boost::make_shared<EndCount>();
    boost::shared_ptr<PageChanges> changes = boost::make_shared<PageChanges>();
    // The first visible position of page n at n - 1.
    std::vector<Position> pageStarts;
};

// Eleven next-page turns change the page eleven times, each from the page left to the page
// reached, and every page starts at a valid position after the one before it.
TEST_F(ConvertedPositionsTest, EveryTurnChangesThePageToALaterValidPosition)
{
    ASSERT_TRUE(changes->changes().empty());
    turnThroughTheBook();
    std::vector<PageChanges::Change> const seen = changes->changes();
    ASSERT_EQ(seen.size(), size_t(kBookPages - 1));
    for (int i = 1; i < kBookPages; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        Position const &start = pageStarts[size_t(i)];
        EXPECT_TRUE(bool(start));
        EXPECT_GE(start.getShortPosition(), 0);
        EXPECT_GT(start, pageStarts[size_t(i - 1)]);
        ASSERT_TRUE(start.getLongPosition());
        EXPECT_FALSE(start.getLongPosition()->empty());
        EXPECT_TRUE(same(seen[size_t(i - 1)].first.getStart(), pageStarts[size_t(i - 1)]));
        EXPECT_TRUE(same(seen[size_t(i - 1)].second.getStart(), start));
    }
    EXPECT_TRUE(bool(pageStarts[0]));
}

// Left, left and right queued on page 3 of a left-to-right book make one step back: one page
// change, from page 3 to page 2.
TEST_F(ConvertedPositionsTest, LeftLeftRightQueuedOnPageThreeChangesThePageOnceToPageTwo)
{
    for (int i = 1; i < 3; ++i) {
        int const before = ends->count();
        ASSERT_TRUE(navigation->gotoNextPage());
        settle(before);
        pageStarts.push_back(navigation->getFirstVisiblePosition());
    }
    ASSERT_EQ(changes->changes().size(), 2u);
    int const before = ends->count();
    // The bus is held while the three are queued: the first delivery of event 7 runs them all.
    boost::shared_ptr<BusHold> gate = boost::make_shared<BusHold>();
    bus->registerListener("converted-positions-gate", gate);
    bus->postEvent("converted-positions-gate", Vesk::Core::Event(Vesk::Core::Event::ePluginAction));
    gate->waitEntered();
    EXPECT_TRUE(navigation->gotoLeftPage(true, 1));
    EXPECT_TRUE(navigation->gotoLeftPage(true, 1));
    EXPECT_TRUE(navigation->gotoRightPage(true, 1));
    gate->open();
    settle(before);
    std::vector<PageChanges::Change> const seen = changes->changes();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(same(seen.back().first.getStart(), pageStarts[2]));
    EXPECT_TRUE(same(seen.back().second.getStart(), pageStarts[1]));
    EXPECT_TRUE(same(navigation->getFirstVisiblePosition(), pageStarts[1]));
}

// A position read from page 7 goes back to page 7 through its long form alone, and through
// its location.
TEST_F(ConvertedPositionsTest, APositionOfPageSevenGoesBackToItThroughItsLongFormAndItsLocation)
{
    turnThroughTheBook();
    Position const read = pageStarts[6];
    ASSERT_TRUE(read.getLongPosition());
    Position const fromLongForm =
        converted.framework->createPositionFromLongPosition(boost::make_shared<std::string>(*read.getLongPosition()));
    EXPECT_TRUE(same(fromLongForm, read));
    Position const longFormOnly(Position::kInvalidPosition, boost::make_shared<std::string>(*read.getLongPosition()),
                                0, 0);
    EXPECT_TRUE(goesTo(longFormOnly, 7));
    // The short form alone names the same position.
    EXPECT_TRUE(same(converted.framework->createPositionFromShortPosition(read.getShortPosition()), read));

    boost::shared_ptr<Vesk::Core::BookInfo> info = converted.framework->getBookInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getMaxLocation(), kBookPages);
    ASSERT_EQ(info->getLocationFromPosition(read), 7);
    for (int page : {1, 12}) EXPECT_EQ(info->getLocationFromPosition(pageStarts[size_t(page - 1)]), page);
    int const before = ends->count();
    ASSERT_TRUE(navigation->gotoLocation(7));
    settle(before);
    EXPECT_TRUE(same(navigation->getFirstVisiblePosition(), read));
    EXPECT_FALSE(navigation->gotoLocation(kBookPages + 1));
    EXPECT_FALSE(navigation->gotoLocation(0));
}

// Page 4's range (its image from start to end) converts back to that image, and goes back to
// page 4 from either end.
TEST_F(ConvertedPositionsTest, ARangeOverPageFoursImageConvertsBackToPageFour)
{
    turnThroughTheBook();
    int const before = ends->count();
    ASSERT_TRUE(navigation->gotoPosition(pageStarts[3]));
    settle(before);
    PositionRange const range(navigation->getFirstVisiblePosition(), navigation->getLastVisiblePosition());
    ASSERT_TRUE(same(range.getStart(), pageStarts[3]));
    // The page's only leaf is its image.
    ASSERT_TRUE(same(range.getEnd(), range.getStart()));
    EXPECT_TRUE(navigation->contains(range.getStart()));

    quorsdk::SharedPtr<quorsdk::IDigitalBook const> book = converted.framework->getSDKBook();
    quorsdk::Position const image =
        Vesk::Plugin::PositionQuor::createQuorPositionFromVeskPosition(range.getStart(), *book);
    EXPECT_NE(image.elementId, 0u);
    EXPECT_TRUE(same(Vesk::Plugin::PositionQuor(image, *book), range.getStart()));
    EXPECT_EQ(Vesk::Plugin::PositionQuor::createQuorPositionFromVeskPosition(range.getEnd(), *book), image);
    EXPECT_TRUE(goesTo(range.getStart(), 4));
    EXPECT_TRUE(goesTo(range.getEnd(), 4));
}

// Each turn that changes the page is counted as a "changed" metric naming the section reached.
TEST_F(ConvertedPositionsTest, EveryChangedPageIsCountedWithItsSection)
{
    boost::shared_ptr<ChangedMetrics> metrics = boost::make_shared<ChangedMetrics>();
    bus->registerListener(Vesk::Core::Event::eMetric, metrics);
    for (int i = 1; i < 4; ++i) {
        int const before = ends->count();
        ASSERT_TRUE(navigation->gotoNextPage());
        settle(before);
        ASSERT_TRUE(waitFor([&] { return metrics->articles().size() >= size_t(i); })) << "to page " << i + 1;
    }
    ASSERT_TRUE(bus->flushMessages(boost::chrono::milliseconds(60000)));
    std::vector<std::string> const articles = metrics->articles();
    ASSERT_EQ(articles.size(), 3u);
    for (size_t i = 0; i < articles.size(); ++i) {
        EXPECT_FALSE(articles[i].empty()) << "page " << i + 2;
        if (i) {
            EXPECT_NE(articles[i], articles[i - 1]) << "page " << i + 2;
        }
    }
}

// The same book in a view with a top margin, where the marginals are shown.
class ConvertedMarginalsTest : public ConvertedPositionsTest {
protected:
    boost::shared_ptr<Vesk::Core::ViewSettings> settings() override
    {
        boost::shared_ptr<Vesk::Core::ViewSettings> made = quor_adapter_test::pageViewSettings(300, 400);
        made->setTopMargin(20, Vesk::Core::ViewSettings::eUnitPixels);
        made->setMarginalPlugin(true);
        return made;
    }
};

// Every page change reloads the marginals for the range of the page reached.
TEST_F(ConvertedMarginalsTest, EveryPageChangeReloadsTheMarginalsOfThePageReached)
{
    boost::shared_ptr<Vesk::Core::MarginalHandler> marginals = host->getMarginalHandler();
    ASSERT_TRUE(marginals);
    boost::shared_ptr<MarginalRequests> requests = boost::make_shared<MarginalRequests>();
    marginals->setMarginalDataProvider(requests);
    for (int i = 1; i < 4; ++i) {
        int const before = ends->count();
        ASSERT_TRUE(navigation->gotoNextPage());
        settle(before);
        pageStarts.push_back(navigation->getFirstVisiblePosition());
    }
    std::vector<PositionRange> const asked = requests->ranges();
    ASSERT_EQ(asked.size(), 3u);
    for (size_t i = 0; i < asked.size(); ++i) {
        EXPECT_TRUE(same(asked[i].getStart(), pageStarts[i + 1])) << "page " << i + 2;
        EXPECT_TRUE(bool(asked[i].getEnd())) << "page " << i + 2;
    }
}

}  // namespace
