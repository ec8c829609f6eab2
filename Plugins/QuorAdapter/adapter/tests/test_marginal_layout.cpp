// The marginal layout manager: cells, reuse across reloads, hit tests, the loader thread and
// drawing over a GLWorks pbuffer.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <GLES2/gl2.h>

#include <boost/make_shared.hpp>

#include <GLWorks/GLContext.h>
#include <GLWorks/GLTexture.h>
#include <Vesk/Utils/GLESBoxRenderer.h>

#include "GLTestDisplay.h"
#include "HostPbufferContext.h"
#include "MarginalFakes.h"
#include "MarginalLayoutManager.h"
#include "ThreadNames.h"

using Vesk::Core::Marginal;
using Vesk::Core::UIData;
using Vesk::Plugin::MarginalLayoutManager;
using Vesk::Plugin::MarginalQuorDecorator;
using Vesk::Types::Rect25D;
using namespace quor_adapter_test;

namespace {

// Table entries are shared pointers, so a decorator read from an old table stays alive after a
// reload has replaced that table.
typedef boost::shared_ptr<MarginalQuorDecorator> Decorator;

// Gives each test a manager with a 100 x 200 area, a top band of 10 and a bottom band of 20, and
// no GL context. Without a context the loader cannot make textures, so these tests look at layout,
// hit tests and counters only.
class MarginalLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.reset(new MarginalLayoutManager(Vesk::Core::ViewSettings()));
        manager->setArea(Rect25D(0, 0, 100, 200, 0));
        manager->setMarginalSizes(10, 20);
    }
    // The index is three times the band plus the placement: 0 to 2 are centre, left and right of
    // the top band, 3 to 5 the same in the bottom band. makeMarginal(1, 2) therefore lands in cell
    // 5. The pointer is null where the cell is empty.
    Decorator cell(size_t index) { return (*manager->getCells())[index]; }
    // An empty cell gives a default rectangle, so a missing decorator shows up as a failed
    // expectation and not as a null dereference.
    Rect25D rectOf(size_t index)
    {
        Decorator d = cell(index);
        return d ? d->getCellRect() : Rect25D();
    }
    // The result says whether the manager consumed the event; a null listener is a valid argument
    // here.
    bool click(float x, float y, int kind, boost::shared_ptr<Vesk::Core::MarginalListener> listener)
    {
        return manager->dispatchUIData(UIData(UIData::Touch, kind, x, y), listener);
    }

    // Held by pointer so that a test can destroy the manager early or hand it to another thread.
    std::unique_ptr<MarginalLayoutManager> manager;
    boost::shared_ptr<RecordingListener> listener = boost::make_shared<RecordingListener>();
};

// One row of the layout table: an area width, the placements put in the top band and the cell
// expected for each.
struct Split {
    unsigned int width;
    std::vector<int> placements;
    // x and width of each placement, in the order above.
    std::vector<std::pair<int, unsigned int>> cells;
};

// Three marginals at width 101 give x 0, 33 and 67 with widths 33, 33 and 34, so the right cell
// ends at the edge (67 + 34) and column 66 stays free. Centre and right without a left one both
// get x 50 and width 51, which means they overlap completely.
TEST_F(MarginalLayoutTest, CellsSplitTheBandByCountAndPlacement)
{
    const std::vector<Split> table = {
        {100, {1, 0, 2}, {{0, 33}, {33, 33}, {66, 34}}},
        {101, {1, 0, 2}, {{0, 33}, {33, 33}, {67, 34}}},
        {100, {1, 0}, {{0, 50}, {50, 50}}},
        {101, {0, 2}, {{50, 51}, {50, 51}}},
        {101, {2}, {{0, 101}}},
    };
    for (const Split &row : table) {
        // The area starts at 5, 7 with depth 3, yet the cells below are expected from 0, 0 with
        // depth 0: cell rectangles are relative to the area.
        manager->setArea(Rect25D(5, 7, row.width, 200, 3));
        std::vector<boost::shared_ptr<Marginal>> items;
        for (int p : row.placements) items.push_back(makeMarginal(0, p));
        manager->setMarginals(listOf(items));
        for (size_t i = 0; i < row.placements.size(); ++i) {
            // All marginals here are in band 0, so the placement is also the cell index.
            const Rect25D r = rectOf(static_cast<size_t>(row.placements[i]));
            SCOPED_TRACE(testing::Message() << "width " << row.width << " placement " << row.placements[i]);
            EXPECT_EQ(r.getX(), row.cells[i].first);
            EXPECT_EQ(r.getWidth(), row.cells[i].second);
            EXPECT_EQ(r.getY(), 0);
            EXPECT_EQ(r.getHeight(), 10u);
            EXPECT_EQ(r.getZ(), 0u);
            // Wanted is the state right after a layout. It stays so here, because the loader has
            // no context to make a texture with.
            EXPECT_EQ(cell(static_cast<size_t>(row.placements[i]))->getTextureState(),
                      MarginalQuorDecorator::eTextureWanted);
        }
    }
}

// The bottom band starts at 200 - 20 = 180. With a requested height of 500 it is cut to the area's
// 200 and starts at 0.
TEST_F(MarginalLayoutTest, TheBottomBandSitsAtTheAreaHeightLessItsOwn)
{
    manager->setMarginals(listOf({makeMarginal(1, 0), makeMarginal(0, 0)}));
    EXPECT_EQ(rectOf(3), Rect25D(0, 180, 100, 20, 0));
    EXPECT_EQ(rectOf(0), Rect25D(0, 0, 100, 10, 0));

    // A band of height 0 is still laid out, with height 0; one higher than the area stops at its top.
    manager->setMarginalSizes(0, 500);
    // The marginals are set again because the new heights show in the cells after a reload.
    manager->setMarginals(listOf({makeMarginal(1, 0), makeMarginal(0, 0)}));
    EXPECT_EQ(rectOf(0), Rect25D(0, 0, 100, 0, 0));
    EXPECT_EQ(rectOf(3), Rect25D(0, 0, 100, 200, 0));
}

// Band and placement need a range check of their own. Checking only the combined index would let
// band 0, placement 3 through as cell 3 and band 1, placement -1 as cell 2. A null entry in the
// list is passed over, and of two marginals for one cell the last in the list stays.
TEST_F(MarginalLayoutTest, MarginalsOfNoCellAndEmptyEntriesAreSkippedAndTheLaterOneWins)
{
    boost::shared_ptr<Marginal> first = makeMarginal(0, 2);
    boost::shared_ptr<Marginal> later = makeMarginal(0, 2);
    manager->setMarginals(listOf({makeMarginal(-1, 0), makeMarginal(2, 0), makeMarginal(0, 3), makeMarginal(1, -1),
                                  boost::shared_ptr<Marginal>(), first, later, makeMarginal(1, 1)}));
    // One table is read for all the checks, so they describe the same reload.
    auto cells = manager->getCells();
    EXPECT_FALSE((*cells)[0]);
    EXPECT_FALSE((*cells)[1]);
    ASSERT_TRUE((*cells)[2]);
    EXPECT_EQ((*cells)[2]->getMarginal(), later);
    EXPECT_FALSE((*cells)[3]);
    ASSERT_TRUE((*cells)[4]);
    EXPECT_FALSE((*cells)[5]);
    // Alone in their bands: the skipped ones counted for nothing.
    EXPECT_EQ(rectOf(2).getWidth(), 100u);
    // The width is the full 100 because only cells that are really filled share a band.
    EXPECT_EQ(rectOf(4).getWidth(), 100u);
}

// A null list and a list without entries mean different things: null keeps the current table, an
// empty list clears the cells.
TEST_F(MarginalLayoutTest, AnEmptyAnswerLeavesTheMarginalsAsTheyAre)
{
    manager->setMarginals(listOf({makeMarginal(0, 1)}));
    auto before = manager->getCells();
    manager->setMarginals(boost::shared_ptr<Vesk::Core::MarginalList>());
    // Compares the table pointers, so the table was not even rebuilt with equal contents.
    EXPECT_EQ(manager->getCells(), before);
    manager->setMarginals(listOf({}));
    EXPECT_FALSE((*manager->getCells())[1]);
}

// The decorator is built directly, not by the manager, so it starts without a texture and nobody
// has asked for one. The style is compared by address: the decorator hands out the marginal's own
// object.
TEST_F(MarginalLayoutTest, DecoratorsAnswerTheWrappedMarginalsValues)
{
    boost::shared_ptr<Marginal> m = makeMarginal(1, 2, "page 4");
    MarginalQuorDecorator decorator(m);
    EXPECT_EQ(decorator.getBand(), 1);
    EXPECT_EQ(decorator.getPlacement(), 2);
    EXPECT_EQ(decorator.getStyle(), m->style.get());
    EXPECT_EQ(*decorator.getContent(), "page 4");
    EXPECT_EQ(decorator.getTextureState(), MarginalQuorDecorator::eNoTexture);
}

// Hit tests walk the cells by index, which matters where two overlap. Edges are half open: in the
// bottom band, 180 to 200, the point 199.5 is inside and 200 is outside.
TEST_F(MarginalLayoutTest, ClicksGoToTheFirstCellThatHoldsThePoint)
{
    boost::shared_ptr<Marginal> centre = makeMarginal(0, 0);
    boost::shared_ptr<Marginal> right = makeMarginal(0, 2);
    manager->setArea(Rect25D(0, 0, 101, 200, 0));
    manager->setMarginals(listOf({centre, right, makeMarginal(1, 1)}));
    // Both at x 50, width 51: the lower cell index takes the click.
    EXPECT_TRUE(click(60, 5, UIData::Click, listener));
    // The listener gets the marginal that was passed in, not the decorator around it.
    ASSERT_EQ(listener->clicked().size(), 1u);
    EXPECT_EQ(listener->clicked()[0], centre);

    // One event and whether it should be consumed; without a listener even a point inside a cell
    // is refused.
    struct Case {
        float x, y;
        int kind;
        bool withListener;
        bool consumed;
    };
    const std::vector<Case> cases = {
        {60, 5, UIData::UnconfirmedClick, true, true},  // consumed, the listener not asked
        {60, 5, UIData::DoubleClick, true, false},
        {60, 5, UIData::Click, false, false},
        {60, 5, UIData::UnconfirmedClick, false, false},
        {60, 50, UIData::Click, true, false},  // between the bands
        {20, 5, UIData::Click, true, false},   // left of the two cells: no decorator there
        {101, 5, UIData::Click, true, false},  // past the right edge
        {10, 199.5f, UIData::UnconfirmedClick, true, true},
        {10, 200, UIData::UnconfirmedClick, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " kind " << c.kind);
        EXPECT_EQ(click(c.x, c.y, c.kind, c.withListener ? listener : boost::shared_ptr<RecordingListener>()),
                  c.consumed);
    }
    // Still the one click from the start: the Click rows in the table either miss the cells or
    // come without a listener.
    EXPECT_EQ(listener->clicked().size(), 1u);
}

TEST_F(MarginalLayoutTest, ThreeAtWidth101LeaveColumn66InNoCell)
{
    manager->setArea(Rect25D(0, 0, 101, 200, 0));
    manager->setMarginals(listOf({makeMarginal(0, 1), makeMarginal(0, 0), makeMarginal(0, 2)}));
    EXPECT_TRUE(click(65.5f, 1, UIData::UnconfirmedClick, listener));
    EXPECT_FALSE(click(66.5f, 1, UIData::UnconfirmedClick, listener));
    EXPECT_TRUE(click(67, 1, UIData::UnconfirmedClick, listener));
}

// The reload runs while dispatchUIData is still on the stack. A plain mutex held across the
// listener call and also needed by setMarginals would hang here.
TEST_F(MarginalLayoutTest, AListenerMayReloadFromInsideTheClick)
{
    boost::shared_ptr<Marginal> m = makeMarginal(0, 0);
    manager->setMarginals(listOf({m}));
    // Runs synchronously inside click(), so capturing the locals by reference is fine.
    listener->inside = [&] { manager->setMarginals(listOf({makeMarginal(1, 0)})); };
    EXPECT_TRUE(click(1, 1, UIData::Click, listener));
    EXPECT_FALSE((*manager->getCells())[0]);
    EXPECT_TRUE((*manager->getCells())[3]);
}

// The loader takes payloads off the queue even without a context and drops them, leaving the state
// at wanted. That state is what makes a later request queue the decorator again.
TEST_F(MarginalLayoutTest, WithoutALoaderContextWantedTexturesStayWanted)
{
    std::shared_ptr<FakeContentRenderer> renderer = std::make_shared<FakeContentRenderer>();
    manager->setContentRenderer(renderer);
    manager->setMarginals(listOf({makeMarginal(0, 0), makeMarginal(1, 2)}));
    EXPECT_EQ(manager->requestedTextureCount(), 2u);
    // An empty queue means the loader has dealt with both payloads, so the states below no longer
    // change.
    ASSERT_TRUE(eventually([&] { return manager->pendingPayloads() == 0; }));
    EXPECT_EQ(cell(0)->getTextureState(), MarginalQuorDecorator::eTextureWanted);
    EXPECT_EQ(cell(5)->getTextureState(), MarginalQuorDecorator::eTextureWanted);
    EXPECT_TRUE(renderer->calls().empty());
    EXPECT_FALSE(manager->hasReadyTextures());
    // The next request queues them again.
    manager->requestTextures();
    // The count is a running total and does not fall when payloads are dropped: 2 from the reload
    // plus 2 from the explicit request.
    EXPECT_EQ(manager->requestedTextureCount(), 4u);
}

// Linux keeps at most 15 characters of a thread name, and this one has exactly 15.
TEST_F(MarginalLayoutTest, TheLoaderThreadIsNamedAndEndsWithTheManager)
{
    // Polled, since the thread may not have set its name by the time the constructor returns.
    ASSERT_TRUE(eventually([&] { return countThreadsNamed("Vesk MarginalPl") == 1; }));
    manager.reset();
    // Checked once without polling: the destructor has to wait for the thread to end.
    EXPECT_EQ(countThreadsNamed("Vesk MarginalPl"), 0);
}

// The manager over a pbuffer current on the test thread, which plays the render thread; the
// loader's context shares with it.
class MarginalLoaderTest : public MarginalLayoutTest {
protected:
    // The context must be current before initGC, which makes GL objects. The base SetUp runs only
    // after the context works, so an early return leaves the manager null and TearDown has to cope
    // with that.
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        context = boost::make_shared<GLWorks::GLOffscreenContext>(200, 100, nullptr);
        ASSERT_TRUE(context->initialize());
        MarginalLayoutTest::SetUp();
        manager->setArea(Rect25D(0, 0, 200, 100, 0));
        manager->getBoxRenderer()->initGC(MarginalLayoutManager::eCellCount);
        manager->setContentRenderer(renderer);
    }
    void TearDown() override
    {
        // Googletest calls TearDown even after a fatal failure in SetUp, and one test gives the
        // manager away, so it may be null.
        if (manager) {
            // Lets a loader go on that a test left blocked in the renderer; destroying the manager
            // waits for it and would otherwise hang.
            renderer->open();
            // GL objects are released while the context is still current, before it is finalized
            // below.
            manager->finalizeGraphics();
            manager.reset();
        }
        if (context) context->finalize();
    }
    // Queues the context and waits until the loader has made its own.
    void shareContext()
    {
        manager->setSharedContext(context);
        // An ASSERT in a helper returns from the helper only, so the calling test carries on after
        // a failure here.
        ASSERT_TRUE(eventually([&] { return manager->pendingPayloads() == 0; }));
    }
    bool ready(size_t index)
    {
        // The state is set by the loader thread, hence the polling. A decorator that has already
        // been drawn no longer counts as ready.
        return eventually([&] { return cell(index)->getTextureState() == MarginalQuorDecorator::eTextureReady; });
    }
    // The pixel at x, y of the framebuffer, bottom-up, as RGBA bytes in one word (R high).
    uint32_t pixel(int x, int y)
    {
        // Stays 0 if the read fails, which matches none of the opaque colours the tests expect.
        unsigned char rgba[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return (uint32_t(rgba[0]) << 24) | (uint32_t(rgba[1]) << 16) | (uint32_t(rgba[2]) << 8) | rgba[3];
    }
    void fill(float r, float g, float b)
    {
        // glClear ignores the viewport; it is set for what is drawn afterwards.
        glViewport(0, 0, 200, 100);
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    boost::shared_ptr<GLWorks::GLOffscreenContext> context;
    // Shared with the manager, whose loader thread calls it, so the test reads its record from
    // another thread.
    std::shared_ptr<FakeContentRenderer> renderer = std::make_shared<FakeContentRenderer>();
};

// Setting a context does not bring back payloads that were dropped before it; the next reload
// does.
TEST_F(MarginalLoaderTest, ADecoratorQueuedBeforeAnyContextIsDroppedAndDrawnAfterALaterReload)
{
    boost::shared_ptr<Marginal> m = makeMarginal(0, 0);
    manager->setMarginals(listOf({m}));
    ASSERT_TRUE(eventually([&] { return manager->pendingPayloads() == 0; }));
    EXPECT_EQ(cell(0)->getTextureState(), MarginalQuorDecorator::eTextureWanted);
    EXPECT_EQ(renderer->renders, 0);

    shareContext();
    // Same marginal and same layout, but the state is still wanted, so this reload queues it.
    manager->setMarginals(listOf({m}));
    ASSERT_TRUE(ready(0));
    EXPECT_TRUE(manager->hasReadyTextures());
    fill(0, 0, 0);
    // Drawing moves a ready texture to drawn, and with that the manager has nothing new to show.
    manager->drawMarginals(Vesk::Types::Color::s_white);
    EXPECT_EQ(cell(0)->getTextureState(), MarginalQuorDecorator::eTextureDrawn);
    EXPECT_FALSE(manager->hasReadyTextures());
}

// The one marginal takes the whole top band, so the page is 200 by 10. The four margins are given
// as 1, 2, 3 and 4 to tell them apart: left arrives in property 48, right in 50, top in 47 and
// bottom in 49. The properties must come before the content.
TEST_F(MarginalLoaderTest, TheRendererGetsTheCellTheStyleAndTheTextInOrder)
{
    boost::shared_ptr<Marginal> m = makeMarginal(0, 0, "Chapter 1");
    m->style->setFontSize(12.5f, Vesk::Core::ViewSettings::eUnitPoints);
    m->style->setDefaultFontFace("Serif X");
    m->style->setTextAlignment(Vesk::Core::ViewSettings::eTextAlignCenter);
    m->style->setLeftMargin(1, Vesk::Core::ViewSettings::eUnitPixels);
    m->style->setRightMargin(2, Vesk::Core::ViewSettings::eUnitPixels);
    m->style->setTopMargin(3, Vesk::Core::ViewSettings::eUnitPixels);
    m->style->setBottomMargin(4, Vesk::Core::ViewSettings::eUnitPixels);
    shareContext();
    manager->setMarginals(listOf({m}));
    ASSERT_TRUE(ready(0));
    EXPECT_EQ(renderer->calls(), std::vector<std::string>({"page 200 10 72", "font size 12.5", "string Serif X -1",
                                                           "property 11 type 2 77", "property 34 type 5 320",
                                                           "property 16 type 256 12.5", "property 48 type 256 1",
                                                           "property 50 type 256 2", "property 47 type 256 3",
                                                           "property 49 type 256 4", "content Chapter 1 0",
                                                           "settings", "layout", "render"}));

    struct Alignment {
        Vesk::Core::ViewSettings::eTextAlignment alignment;
        std::string property;
    };
    // Justified text expects no alignment property at all, which the empty string stands for.
    const std::vector<Alignment> alignments = {{Vesk::Core::ViewSettings::eTextAlignLeft, "property 34 type 5 59"},
                                               {Vesk::Core::ViewSettings::eTextAlignRight, "property 34 type 5 61"},
                                               {Vesk::Core::ViewSettings::eTextAlignJustify, ""}};
    for (const Alignment &a : alignments) {
        // A new marginal each time: an unchanged one would keep its decorator and texture, and
        // nothing would be rendered.
        boost::shared_ptr<Marginal> other = makeMarginal(0, 0, "x");
        other->style->setTextAlignment(a.alignment);
        // Must come before the reload, or the record would mix in calls of the previous round.
        renderer->clear();
        manager->setMarginals(listOf({other}));
        ASSERT_TRUE(ready(0));
        std::vector<std::string> calls = renderer->calls();
        int found = 0;
        for (const std::string &call : calls)
            if (call.compare(0, 12, "property 34 ") == 0) {
                // Counted as well as compared, because a property that was never set would
                // otherwise pass unnoticed.
                ++found;
                EXPECT_EQ(call, a.property);
            }
        EXPECT_EQ(found, a.property.empty() ? 0 : 1);
    }
}

// Two marginals share the bottom band as 0 to 100 and 100 to 200, and the 20 rows of that band are
// framebuffer rows 0 to 19.
TEST_F(MarginalLoaderTest, ATextureReadsBackInTheTextColourInsideItsCellOnly)
{
    boost::shared_ptr<Marginal> left = makeMarginal(1, 1);
    left->style->setTextColor(Vesk::Types::Color::s_red);
    boost::shared_ptr<Marginal> right = makeMarginal(1, 2);
    // Transparent: made opaque.
    right->style->setTextColor(Vesk::Types::Color(0.0f, 0.0f, 1.0f, 0.0f));
    shareContext();
    manager->setMarginals(listOf({left, right}));
    ASSERT_TRUE(ready(4));
    ASSERT_TRUE(ready(5));
    ASSERT_TRUE(cell(4)->getTexture());
    EXPECT_EQ(cell(4)->getTexture()->getPixelFormat(), 0x80E1u);

    fill(0, 1, 0);
    manager->drawMarginals(Vesk::Types::Color::s_white);
    EXPECT_EQ(pixel(50, 10), 0xFF0000FFu);   // the left half of the bottom band
    EXPECT_EQ(pixel(150, 10), 0x0000FFFFu);  // the right half
    EXPECT_EQ(pixel(100, 50), 0x00FF00FFu);  // outside the bands
    // The top band has no marginals here, and still it is cleared to the given colour; bottom-up
    // row 95 is 4 pixels below the top edge.
    EXPECT_EQ(pixel(100, 95), 0xFFFFFFFFu);  // the top band, cleared
    // A scissor test left on would clip whatever is drawn after the marginals.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// No marginals are set: clearing depends on the band heights alone. With 10 and 20 in a height of
// 100, rows 90 to 99 and 0 to 19 change and 20 to 89 keep the green.
TEST_F(MarginalLoaderTest, BandsAreClearedInTheirOwnBoxesAndABandOfHeightZeroNotAtAll)
{
    struct Case {
        unsigned int top, bottom;
        std::vector<std::pair<int, bool>> rows;  // bottom-up row, cleared
    };
    const std::vector<Case> cases = {
        {10, 20, {{99, true}, {90, true}, {89, false}, {20, false}, {19, true}, {0, true}}},
        {0, 20, {{99, false}, {19, true}}},
        {10, 0, {{90, true}, {0, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bands " << c.top << " and " << c.bottom);
        manager->setMarginalSizes(c.top, c.bottom);
        fill(0, 1, 0);
        manager->drawMarginals(Vesk::Types::Color::s_blue);
        for (const auto &row : c.rows)
            for (int x : {0, 199}) EXPECT_EQ(pixel(x, row.first), row.second ? 0x0000FFFFu : 0x00FF00FFu) << row.first;
    }
}

// Reuse is per marginal object: a new list with the same pointers finds the same decorators, and
// those already drawn are not requested again.
TEST_F(MarginalLoaderTest, AnUnchangedReloadKeepsEveryDecoratorAndTextureAndQueuesNothing)
{
    std::vector<boost::shared_ptr<Marginal>> items = {makeMarginal(0, 1), makeMarginal(0, 0), makeMarginal(1, 2)};
    shareContext();
    manager->setMarginals(listOf(items));
    ASSERT_TRUE(ready(0) && ready(1) && ready(5));
    manager->drawMarginals(Vesk::Types::Color::s_white);
    auto before = manager->getCells();
    const unsigned int requested = manager->requestedTextureCount();

    manager->setMarginals(listOf(items));
    auto after = manager->getCells();
    for (size_t i : {0, 1, 5}) {
        EXPECT_EQ((*after)[i], (*before)[i]);
        EXPECT_EQ((*after)[i]->getTextureState(), MarginalQuorDecorator::eTextureDrawn);
        EXPECT_TRUE((*after)[i]->getTexture());
    }
    EXPECT_EQ(manager->requestedTextureCount(), requested);

    // Any change of area, band height or background colour: every marginal anew.
    Vesk::Core::ViewSettings red;
    red.setBackgroundColor(Vesk::Types::Color::s_red);
    // The changes add up, since none is undone. Each is measured against the state just before it.
    const std::vector<std::function<void()>> changes = {
        [&] { manager->setArea(Rect25D(0, 0, 200, 99, 0)); },
        [&] { manager->setMarginalSizes(11, 20); },
        [&] { manager->setSettings(red); },
    };
    for (const auto &change : changes) {
        // Keeps the old decorators alive, so a new one cannot get the address of an old one and
        // make the comparison below meaningless.
        auto old = manager->getCells();
        const unsigned int asked = manager->requestedTextureCount();
        change();
        manager->setMarginals(listOf(items));
        auto fresh = manager->getCells();
        for (size_t i : {0, 1, 5}) {
            EXPECT_NE((*fresh)[i], (*old)[i]);
            EXPECT_EQ((*fresh)[i]->getMarginal(), (*old)[i]->getMarginal());
        }
        EXPECT_EQ(manager->requestedTextureCount(), asked + 3);
        ASSERT_TRUE(ready(0) && ready(1) && ready(5));
    }
}

// The decorators are kept but their cells grow from a third of 200 to 100 each, so textures of the
// old size no longer fit and both are rendered again.
TEST_F(MarginalLoaderTest, ABandGoingFromThreeToTwoLaysOutAndRendersThoseThatStay)
{
    boost::shared_ptr<Marginal> l = makeMarginal(0, 1), c = makeMarginal(0, 0), r = makeMarginal(0, 2);
    shareContext();
    manager->setMarginals(listOf({l, c, r}));
    ASSERT_TRUE(ready(0) && ready(1) && ready(2));
    auto before = manager->getCells();
    const int renders = renderer->renders;

    manager->setMarginals(listOf({l, c}));
    auto after = manager->getCells();
    EXPECT_EQ((*after)[1], (*before)[1]);
    EXPECT_EQ((*after)[0], (*before)[0]);
    EXPECT_FALSE((*after)[2]);
    EXPECT_EQ((*after)[1]->getCellRect(), Rect25D(0, 0, 100, 10, 0));
    EXPECT_EQ((*after)[0]->getCellRect(), Rect25D(100, 0, 100, 10, 0));
    ASSERT_TRUE(ready(0) && ready(1));
    EXPECT_EQ(renderer->renders, renders + 2);
}

// A released texture is in the state without a texture, not in wanted, and a reload of the same
// layout therefore asks for nothing. Only new decorators, here through the height of 12, start at
// wanted again.
TEST_F(MarginalLoaderTest, ReleasedTexturesComeBackOnlyWithANewLayout)
{
    boost::shared_ptr<Marginal> m = makeMarginal(0, 0);
    shareContext();
    manager->setMarginals(listOf({m}));
    ASSERT_TRUE(ready(0));
    manager->finalizeGraphics();
    EXPECT_EQ(cell(0)->getTextureState(), MarginalQuorDecorator::eNoTexture);
    EXPECT_FALSE(cell(0)->getTexture());
    manager->getBoxRenderer()->initGC(MarginalLayoutManager::eCellCount);
    const unsigned int requested = manager->requestedTextureCount();
    manager->setMarginals(listOf({m}));
    EXPECT_EQ(manager->requestedTextureCount(), requested);
    EXPECT_EQ(cell(0)->getTextureState(), MarginalQuorDecorator::eNoTexture);
    manager->setMarginalSizes(12, 20);
    manager->setMarginals(listOf({m}));
    ASSERT_TRUE(ready(0));
}

// The top cell has height 0. Its payload is taken from the queue without a call to render, and the
// state stays wanted.
TEST_F(MarginalLoaderTest, AnEmptyCellGetsNoTextureAndIsNotDrawn)
{
    manager->setMarginalSizes(0, 20);
    shareContext();
    manager->setMarginals(listOf({makeMarginal(0, 0), makeMarginal(1, 0)}));
    ASSERT_TRUE(ready(3));
    // The other cell being ready says nothing about this payload, so the queue has to run empty as
    // well.
    ASSERT_TRUE(eventually([&] { return manager->pendingPayloads() == 0; }));
    EXPECT_EQ(cell(0)->getTextureState(), MarginalQuorDecorator::eTextureWanted);
    EXPECT_EQ(renderer->renders, 1);
}

// Drawing checks the texture and not only the state. Without one it sets the state back to wanted,
// from which a later request can queue it again.
TEST_F(MarginalLoaderTest, AReadyStateWithoutATextureIsNotDrawnAndWantsOneAgain)
{
    // A cell wider than GL takes: the upload fails, the state still says ready.
    manager->setArea(Rect25D(0, 0, 100000, 100, 0));
    shareContext();
    manager->setMarginals(listOf({makeMarginal(0, 0)}));
    ASSERT_TRUE(ready(0));
    EXPECT_FALSE(cell(0)->getTexture());
    manager->drawMarginals(Vesk::Types::Color::s_white);
    EXPECT_EQ(cell(0)->getTextureState(), MarginalQuorDecorator::eTextureWanted);
    EXPECT_FALSE(manager->hasReadyTextures());
}

// Textures are visible only within their share group. If the loader kept its first context, the
// new render context could not draw what it uploads.
TEST_F(MarginalLoaderTest, ANewRenderContextGetsALoaderContextInItsOwnShareGroup)
{
    boost::shared_ptr<Marginal> m = makeMarginal(0, 1);
    m->style->setTextColor(Vesk::Types::Color::s_red);
    shareContext();
    manager->setMarginals(listOf({m}));
    ASSERT_TRUE(ready(1));

    // The host moves to a context of its own, which shares nothing with the first.
    manager->finalizeGraphics();
    // Comes after finalizeGraphics, which needs the old context to release its GL objects.
    context->finalize();
    context = boost::make_shared<GLWorks::GLOffscreenContext>(200, 100, nullptr);
    ASSERT_TRUE(context->initialize());
    manager->getBoxRenderer()->initGC(MarginalLayoutManager::eCellCount);
    shareContext();
    // The changed height makes new decorators; those released above would not be asked for again.
    manager->setMarginalSizes(11, 20);
    manager->setMarginals(listOf({m}));
    ASSERT_TRUE(ready(1));
    fill(0, 1, 0);
    manager->drawMarginals(Vesk::Types::Color::s_white);
    // Row 95 is 4 pixels from the top, inside the band. Red instead of the white clear colour
    // shows that the texture itself is usable here.
    EXPECT_EQ(pixel(50, 95), 0xFF0000FFu);
}

// The destructor must let the loader work through what is queued: all three renders are counted by
// the time it returns.
TEST_F(MarginalLoaderTest, DestroyingTheManagerReturnsAfterTheQueuedPayloadsRan)
{
    shareContext();
    renderer->close();
    manager->setMarginals(listOf({makeMarginal(0, 1), makeMarginal(0, 0), makeMarginal(1, 0)}));
    // The loader holds the first inside the renderer; two more wait in the queue.
    ASSERT_TRUE(eventually([&] { return renderer->waiting(); }));
    // Done here because the context is current on this thread and not on the one that destroys the
    // manager.
    manager->getBoxRenderer()->finalizeGC();
    std::atomic<int> rendersAtReturn{-1};
    // Leaves the fixture's pointer null, so TearDown does not touch the manager.
    std::unique_ptr<MarginalLayoutManager> going(manager.release());
    // On a thread of its own, because the destructor blocks while the renderer is closed. The
    // count is read right after it returns, before any later render could hide a missing wait.
    std::thread destroyer([&] {
        going.reset();
        rendersAtReturn = renderer->renders.load();
    });
    renderer->open();
    destroyer.join();
    EXPECT_EQ(rendersAtReturn, 3);
}

}  // namespace
