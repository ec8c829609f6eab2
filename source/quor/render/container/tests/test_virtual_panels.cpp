// Virtual panel regions: the quadrant orders of an upright page, the thirds of pages seen
// side by side, and pages that give no regions.
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "render/container/VirtualPanels.h"
#include "render/property/tests/PropertyFixture.h"
#include "services/testing/TreeBuilder.h"

using quor::Container;
using quor::PanelRecord;
using quor::PanelRequest;
using quor::Rectangle;
using quor::testing::TreeBuilder;
namespace sym = quorsdk;

namespace {

// Each test builds a small container tree with box(), passes it with a viewport to panels(), and
// compares the returned records through where(). The request is a member rather than a local of
// panels(), so a test can also read what computePanels() left in it after the call.
class VirtualPanelsTest : public quor_test::PropertyTest {
protected:
    // A box of the size at the offsets.
    static Container *box(Container *parent, float width, float height, float x = 0, float y = 0,
                          std::initializer_list<TreeBuilder::Property> properties = {})
    {
        // With a null parent the result is a root that the caller must own, which is why the tests
        // wrap it in a unique_ptr. With a parent the result can be ignored.
        Container *made = TreeBuilder::add(parent, properties);
        made->setSize(width, height);
        if (x != 0 || y != 0) made->setOffsets(x, y);
        return made;
    }
    static TreeBuilder::Property layout(sym::SymbolID value) { return {sym::kSym_layout, TreeBuilder::symbol(value)}; }

    std::vector<PanelRecord> panels(const Container &page, const Rectangle &viewport, bool leftToRight = true,
                                    sym::SymbolID mode = sym::kSym_horizontal_tb, bool *answer = nullptr)
    {
        std::vector<PanelRecord> out;
        const bool made = quor::computePanels(request, out, page, viewport, mode, leftToRight);
        if (answer) *answer = made;
        // Holds for every call made through this helper: true goes with at least one region, false
        // with none. The check works because out starts empty here; computePanels() itself appends
        // to what it is given.
        EXPECT_EQ(made, !out.empty());
        return out;
    }
    // A region as (target x, target y, origin x, origin y).
    static std::vector<float> where(const PanelRecord &r) { return {r.targetX, r.targetY, r.x, r.y}; }

    PanelRequest request;
};

// An upright 600 x 800 page in a 600 x 900 viewport: zoom 600 / (600 / 1.6) = 1.6, regions
// 300 x 400, right-hand scroll 960 - 600, bottom scroll 1280 - 900.
struct UprightCase {
    bool leftToRight;
    sym::SymbolID mode;
    // The expected regions in reading order, each in the four-number form that where() returns.
    std::vector<std::vector<float>> regions;
};

TEST_F(VirtualPanelsTest, AnUprightPageIsCutIntoQuadrantsInReadingOrder)
{
    // The first pair is a scroll in zoomed units, the second an origin in page units. Scaling the
    // origin would give 300 * 1.6 = 480 and 400 * 1.6 = 640, but the scroll stops at 360 and 380,
    // where the page's far edges meet those of the viewport.
    const std::vector<float> topRight{360, 0, 300, 0}, bottomRight{360, 380, 300, 400}, topLeft{0, 0, 0, 0},
        bottomLeft{0, 380, 0, 400};
    // Horizontal text goes row by row and the progression picks the side to start from. The
    // vertical modes go column by column and pick the side themselves.
    const UprightCase cases[] = {
        {true, sym::kSym_horizontal_tb, {topLeft, topRight, bottomLeft, bottomRight}},
        {false, sym::kSym_horizontal_tb, {topRight, topLeft, bottomRight, bottomLeft}},
        // The writing mode wins over the progression.
        {false, sym::kSym_vertical_lr, {topLeft, bottomLeft, topRight, bottomRight}},
        {true, sym::kSym_vertical_rl, {topRight, bottomRight, topLeft, bottomLeft}},
    };
    std::unique_ptr<Container> page(box(nullptr, 600, 800));
    for (const UprightCase &c : cases) {
        std::vector<PanelRecord> out = panels(*page, Rectangle(0, 0, 600, 900), c.leftToRight, c.mode);
        ASSERT_EQ(out.size(), 4u);
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(where(out[i]), c.regions[i]) << "mode " << c.mode << " region " << i;
            EXPECT_DOUBLE_EQ(out[i].zoom, 1.6);
            EXPECT_FLOAT_EQ(out[i].width, 300);
            EXPECT_FLOAT_EQ(out[i].height, 400);
        }
        // The request is also an output: after the call it holds the zoom, the writing mode and
        // the progression that were used. One request serves all the cases, so each call has to
        // overwrite the values of the one before.
        EXPECT_DOUBLE_EQ(request.zoom, 1.6);
        EXPECT_EQ(request.writingMode, c.mode);
        EXPECT_EQ(request.leftToRight, c.leftToRight);
    }
}

TEST_F(VirtualPanelsTest, TheScrollIncludesThePagesZoomedPosition)
{
    // The offsets 10 and 20 become 16 and 32 at zoom 1.6 and are added to the targets only. The
    // region origins stay relative to the page.
    std::unique_ptr<Container> page(box(nullptr, 600, 800, 10, 20));
    std::vector<PanelRecord> out = panels(*page, Rectangle(0, 0, 600, 900), false);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(where(out[0]), (std::vector<float>{360 + 16, 32, 300, 0}));
    // Right to left, the order is top right, top left, bottom right, bottom left, so the last
    // region is the bottom left one.
    EXPECT_EQ(where(out[3]), (std::vector<float>{16, 380 + 32, 0, 400}));
}

TEST_F(VirtualPanelsTest, AWidePageInAnUprightViewportTakesItsQuadrantsFromTheViewport)
{
    // Zoom 1.6; regions half the viewport; tops at (500 - 900) / 2, bottoms at 250 - 200.
    std::unique_ptr<Container> page(box(nullptr, 800, 500));
    std::vector<PanelRecord> out = panels(*page, Rectangle(0, 0, 600, 900));
    ASSERT_EQ(out.size(), 4u);
    // The page is 500 high in a viewport of 900, so the top target is negative: it centres the
    // page's unzoomed height.
    EXPECT_EQ(where(out[0]), (std::vector<float>{0, -200, 0, 0}));
    EXPECT_EQ(where(out[1]), (std::vector<float>{960 - 600, -200, 300, 0}));
    // The origin 450 is half the viewport's height, not half the page's 250. The page's half
    // enters only the target, as 250 - 200 = 50.
    EXPECT_EQ(where(out[2]), (std::vector<float>{0, 50, 0, 450}));
    EXPECT_FLOAT_EQ(out[0].width, 300);
    EXPECT_FLOAT_EQ(out[0].height, 450);
}

TEST_F(VirtualPanelsTest, AWideSinglePageInAWideViewportGivesSixThirdsAtZoomOnePointSix)
{
    // Halves of 400 x 500: m = 640, zoomed height 800, shift 480.
    std::unique_ptr<Container> page(box(nullptr, 800, 500));
    // The thirds divide the page height of 500. Their scrolls divide the overflow instead: 800
    // zoomed less 600 visible leaves 200, giving the stops 0, 100 and 200.
    const float third = 500.0f / 3;
    for (bool leftToRight : {true, false}) {
        std::vector<PanelRecord> out = panels(*page, Rectangle(0, 0, 1000, 600), leftToRight);
        ASSERT_EQ(out.size(), 6u);
        std::vector<std::vector<float>> left{{0, 0, 0, 0}, {0, 100, 0, third}, {0, 200, 0, 2 * third}};
        // The shift of 480 is three quarters of the zoomed half width of 640, the same share that
        // 750 is of 1000 in the spread test.
        std::vector<std::vector<float>> right{{480, 0, 400, 0}, {480, 100, 400, third}, {480, 200, 400, 2 * third}};
        for (size_t i = 0; i < 3; ++i) {
            // The progression only decides which half comes first; within a half the thirds run
            // from top to bottom either way.
            EXPECT_EQ(where(out[i]), leftToRight ? left[i] : right[i]);
            EXPECT_EQ(where(out[i + 3]), leftToRight ? right[i] : left[i]);
        }
        for (const PanelRecord &r : out) {
            EXPECT_DOUBLE_EQ(r.zoom, 1.6);
            EXPECT_FLOAT_EQ(r.width, 400);
            EXPECT_FLOAT_EQ(r.height, third);
        }
    }
}

TEST_F(VirtualPanelsTest, ASpreadInAWideViewportShiftsToItsSecondPageAcrossTheGap)
{
    // Two 400 x 600 pages, the second at x 420: zoom 1000 / 400 = 2.5, shift 750 + 50.
    std::unique_ptr<Container> page(box(nullptr, 820, 600, 0, 0, {layout(sym::kSym_page_spread)}));
    box(page.get(), 400, 600);
    box(page.get(), 400, 600, 420, 0);
    // Right to left, so the second page's three regions come first and the first page's follow
    // from index 3.
    std::vector<PanelRecord> out = panels(*page, Rectangle(0, 0, 1000, 600), false);
    ASSERT_EQ(out.size(), 6u);
    // The target adds the zoomed gap, 20 * 2.5 = 50, to 750. The origin is the second page's own x
    // in the spread, 420.
    EXPECT_EQ(where(out[0]), (std::vector<float>{800, 0, 420, 0}));
    // The page is 600 * 2.5 = 1500 high when zoomed, so the last third stops at 900 and the middle
    // one, checked next, at half of that, 450.
    EXPECT_EQ(where(out[2]), (std::vector<float>{800, 1500 - 600, 420, 400}));
    EXPECT_EQ(where(out[4]), (std::vector<float>{0, 450, 0, 200}));
    EXPECT_DOUBLE_EQ(out[0].zoom, 2.5);
}

TEST_F(VirtualPanelsTest, AnUprightPageWithAZeroSecondBoxGivesTheLeftColumnOnly)
{
    std::unique_ptr<Container> single(box(nullptr, 400, 600));
    std::unique_ptr<Container> pair(box(nullptr, 400, 600));
    box(pair.get(), 400, 600);
    // A second child of zero size must count as no second page, which makes this tree give the
    // same regions as the childless one.
    box(pair.get(), 0, 0);
    for (Container *page : {single.get(), pair.get()}) {
        for (bool leftToRight : {true, false}) {
            std::vector<PanelRecord> out = panels(*page, Rectangle(0, 0, 1000, 600), leftToRight);
            // Three regions in both directions: with no second page there is nothing for the
            // progression to reorder.
            ASSERT_EQ(out.size(), 3u);
            EXPECT_EQ(where(out[0]), (std::vector<float>{0, 0, 0, 0}));
            EXPECT_EQ(where(out[1]), (std::vector<float>{0, 450, 0, 200}));
            EXPECT_EQ(where(out[2]), (std::vector<float>{0, 900, 0, 400}));
            EXPECT_DOUBLE_EQ(out[0].zoom, 2.5);
        }
    }
}

TEST_F(VirtualPanelsTest, PagesWithoutRegionsAnswerFalseAndAddNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // This page has the size that gives four regions in the upright test, so only the property can
    // be the reason for the refusal.
    std::unique_ptr<Container> disabled(
        box(nullptr, 600, 800, 0, 0, {{sym::kSym_virtual_panel, TreeBuilder::symbol(sym::kSym_disabled)}}));
    // A spread with no child has no first page.
    std::unique_ptr<Container> emptySpread(box(nullptr, 800, 600, 0, 0, {layout(sym::kSym_facing_page)}));
    // No width: the fitting zoom has no bound.
    std::unique_ptr<Container> noWidth(box(nullptr, 0, 800));
    std::unique_ptr<Container> nothing(box(nullptr, 0, 0));
    std::unique_ptr<Container> notANumber(box(nullptr, static_cast<float>(nan), 800));
    std::unique_ptr<Container> page(box(nullptr, 600, 800));
    // Negative sizes give negative zooms.
    std::unique_ptr<Container> backwards(box(nullptr, -600, 800));
    // Several pages appear with both an upright and a wide viewport, because the two shapes
    // compute their regions differently and each has to refuse on its own.
    struct Case {
        const Container *page;
        Rectangle viewport;
    } cases[] = {
        {disabled.get(), Rectangle(0, 0, 600, 900)},  {disabled.get(), Rectangle(0, 0, 1000, 600)},
        {emptySpread.get(), Rectangle(0, 0, 600, 900)}, {emptySpread.get(), Rectangle(0, 0, 1000, 600)},
        {noWidth.get(), Rectangle(0, 0, 600, 900)},   {noWidth.get(), Rectangle(0, 0, 1000, 600)},
        {nothing.get(), Rectangle(0, 0, 1000, 600)},  {notANumber.get(), Rectangle(0, 0, 600, 900)},
        {page.get(), Rectangle(0, 0, 0, 900)},        {page.get(), Rectangle(0, 0, 0, 0)},
        {page.get(), Rectangle(0, 0, static_cast<float>(nan), 900)},
        {page.get(), Rectangle(0, 0, 600, static_cast<float>(nan))},
        {page.get(), Rectangle(0, 0, -600, 900)},       {backwards.get(), Rectangle(0, 0, 600, 900)},
        {backwards.get(), Rectangle(0, 0, 1000, 600)},
    };
    for (const Case &c : cases) {
        // Starts as true so that the check below fails unless the call really reported false.
        bool answer = true;
        std::vector<PanelRecord> out = panels(*c.page, c.viewport, true, sym::kSym_horizontal_tb, &answer);
        EXPECT_FALSE(answer) << c.viewport.width << " x " << c.viewport.height;
        EXPECT_TRUE(out.empty());
    }
    // What the caller had stays.
    std::vector<PanelRecord> kept(2);
    EXPECT_FALSE(quor::computePanels(request, kept, *noWidth, Rectangle(0, 0, 600, 900), sym::kSym_horizontal_tb, true));
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_TRUE(quor::computePanels(request, kept, *page, Rectangle(0, 0, 600, 900), sym::kSym_horizontal_tb, true));
    EXPECT_EQ(kept.size(), 6u);
}

}  // namespace
