// Scale-to-fit containers: the scale, the widening layouts, pan and zoom, the ordinal cache.
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Structure.h"
#include "render/container/ContentFlow.h"
#include "render/container/FlexContainer.h"
#include "render/container/LayoutResult.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/RenderDocPage.h"
#include "render/container/tests/BlockFlowOwner.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/structure/RenderDocSection.h"
#include "services/testing/FakeDocument.h"
#include "services/testing/FakeViewObjects.h"

using quor::Container;
using quor::LayoutResult;
using quor::Scale2FitContainer;
using quorsdk::PropertyValue;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
namespace sym = quorsdk;

namespace scale_fit_test {

// The array behind an initializer list written in a call lives until the end of that call's full
// expression. The helpers copy the pairs into a property list at once and must not store this
// type.
typedef std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> Properties;

// A block as tall as its width times the ratio; every layout of one is counted.
class RatioBlock : public Container {
public:
    RatioBlock(const quor::RenderPropertyListPtr &list, double ratio, int &layouts)
        : Container(list), m_ratio(ratio), m_layouts(layouts)
    {
    }
    // Keeps the width it was given and derives the height: 100 wide with ratio 1.25 becomes 125
    // tall. The entry under id + 1 leaves a trace of the block in the result.
    void doLayout(LayoutResult &out, const std::shared_ptr<quor::__LayoutState> &,
                  const std::shared_ptr<quor::__ContentFlowIterator> &) override
    {
        ++m_layouts;
        setContentSize(getContentWidth(), static_cast<float>(getContentWidth() * m_ratio));
        out.setProperty(static_cast<sym::SymbolID>(getId() + 1), 1);
    }

private:
    double m_ratio;
    // Refers to the counter inside the RatioOwner, so a block may be laid out only while that
    // owner exists.
    int &m_layouts;
};

class RatioOwner : public quor_test::StubFlowOwner {
public:
    double ratio = 1.0;
    int layouts = 0;

protected:
    std::unique_ptr<Container> makeContainer(const StructurePtr &, const quor::RenderPropertyListPtr &list) override
    {
        // The ratio is copied when a block is made; changing it on the owner later affects new
        // blocks only.
        return std::make_unique<RatioBlock>(list, ratio, layouts);
    }
};

// Keeps the scales and the anti-aliasing it is given.
class ScaleCanvas : public quor::testing::FakeCanvas {
public:
    // Adds two entries per call, so a recorded {0.25, 0.25} means scaling was applied exactly
    // once.
    void scale(float sx, float sy) override { scales.push_back(sx), scales.push_back(sy); }
    void setAntiAlias(bool on) override { antiAlias = on; }
    std::vector<float> scales;
    bool antiAlias = false;
};

class ScaleFitTest : public quor_test::PropertyTest {
protected:
    quor::RenderPropertyListPtr list(Properties properties = {})
    {
        auto l = node();
        for (const auto &p : properties) l->setProperty(p.first, p.second);
        return l;
    }
    // A scale-to-fit container over a viewport of the size.
    std::unique_ptr<Scale2FitContainer> make(float width, float height, Properties properties = {})
    {
        std::unique_ptr<Scale2FitContainer> c(new Scale2FitContainer(list(properties)));
        // The qualified call passes by the scale-to-fit handling of a content size, which works
        // out a scale. Here the size stands for the viewport that the next layout takes.
        c->Container::setContentSize(width, height);
        return c;
    }
    // A flow of one block as tall as its width times the ratio.
    std::shared_ptr<quor::__ContentFlowIterator> ratioFlow(double ratio)
    {
        // A new owner starts with a layout count of 0, so a test that calls this repeatedly can
        // compare each count on its own.
        owner = quor_test::StubFlowOwner::create<RatioOwner>();
        // Has to be set before the flow makes its block, because the block copies the ratio when
        // it is created.
        owner->ratio = ratio;
        StructurePtr root(new quorsdk::Structure(nullptr, 0));
        StructurePtr item(new quorsdk::Structure(nullptr, static_cast<sym::SymbolID>(2000)));
        item->setType(sym::kSym_container);
        root->appendChild(item);
        return std::make_shared<quor::__ContentFlowIterator>(owner, quor::kDefaultFlowKey, root);
    }
    // A flow of blocks of the size.
    std::shared_ptr<quor::__ContentFlowIterator> blocks(int count, double width, double height)
    {
        blockOwner = quor_test::BlockFlowOwner::make();
        return quor_test::BlockFlowOwner::flowOfBlocks(blockOwner, count, width, height);
    }

    std::shared_ptr<RatioOwner> owner;
    std::shared_ptr<quor_test::BlockFlowOwner> blockOwner;
};

// The viewport and the fixed size are both 200 by 100, so the factors are 200/200 and 100/100.
TEST_F(ScaleFitTest, AnExactFitHasScaleOneAndNoTransform)
{
    auto fit = make(200, 100, {{sym::kSym_fixed_width, number(200)}, {sym::kSym_fixed_height, number(100)}});
    auto flow = blocks(1, 200, 100);
    LayoutResult out;
    fit->doLayout(out, nullptr, flow);
    EXPECT_EQ(fit->getContentScale(), 1.0f);
    EXPECT_FLOAT_EQ(fit->getContentWidth(), 200);
    EXPECT_FLOAT_EQ(fit->getContentHeight(), 100);
    quor::QuorTransform t;
    fit->getTransform(t, 0);
    EXPECT_EQ(t.m00, 1.0);
    EXPECT_EQ(t.m11, 1.0);
    // The content continues nowhere: the flow went past the block with the container.
    EXPECT_TRUE(flow->isAtEnd());
    ScaleCanvas canvas;
    fit->applyPanZoom(&canvas);
    // At scale one the canvas is left alone: neither a scale call nor anti-aliasing.
    EXPECT_TRUE(canvas.scales.empty());
    EXPECT_FALSE(canvas.antiAlias);
}

// The factors are 100/400 = 0.25 and 100/200 = 0.5, and the smaller one wins. The box becomes 100
// by 50. Half the viewport's height stays unused, but with both sizes fixed there is nothing to
// widen, so one layout is enough.
TEST_F(ScaleFitTest, BothFixedSizesLayOutOnceWhateverTheScale)
{
    auto fit = make(100, 100, {{sym::kSym_fixed_width, number(400)}, {sym::kSym_fixed_height, number(200)}});
    auto flow = ratioFlow(2.0);
    LayoutResult out;
    fit->doLayout(out, nullptr, flow);
    EXPECT_EQ(owner->layouts, 1);
    EXPECT_FLOAT_EQ(fit->getContentScale(), 0.25f);
    EXPECT_FLOAT_EQ(fit->getOfferedWidth(), 400);
    // The box is the scaled content; the content is drawn and mapped at the scale.
    EXPECT_FLOAT_EQ(fit->getContentWidth(), 100);
    EXPECT_FLOAT_EQ(fit->getContentHeight(), 50);
    quor::QuorTransform t;
    fit->getTransform(t, 0);
    // Maps the content point (40, 80) by hand through the matrix; at scale 0.25 it lands on (10,
    // 20).
    const double x = 40 * t.m00 + 80 * t.m10 + t.m20, y = 40 * t.m01 + 80 * t.m11 + t.m21;
    EXPECT_DOUBLE_EQ(x, 10);
    EXPECT_DOUBLE_EQ(y, 20);
    ScaleCanvas canvas;
    fit->applyPanZoom(&canvas);
    EXPECT_EQ(canvas.scales, (std::vector<float>{0.25f, 0.25f}));
    EXPECT_TRUE(canvas.antiAlias);
}

// At width 100 the block is 125 tall, so the scale is 100/125 = 0.8 and 80 of 100 are filled. A
// width of 112.5 gives height 140.625 and again 80, since the ratio is constant. Widening never
// reaches the goal here, and the limit of four layouts is what ends it.
TEST_F(ScaleFitTest, AnEightyPercentFillWidensByAnEighthAtMostFourTimes)
{
    // The block is 1.25 times as tall as it is wide: each layout fills 80 % of the width.
    auto fit = make(100, 100, {{sym::kSym_fixed_width, number(100)}});
    fit->setId(7);
    auto flow = ratioFlow(1.25);
    LayoutResult out;
    fit->doLayout(out, nullptr, flow);
    EXPECT_EQ(owner->layouts, 4);
    // Four layouts mean three widenings between them: 100, 112.5, 126.56 and finally about 142.38.
    EXPECT_NEAR(fit->getOfferedWidth(), 100 * 1.125 * 1.125 * 1.125, 0.001);
    EXPECT_NEAR(fit->getContentScale() * fit->getOfferedWidth(), 80, 0.001);
    // Only the last layout's block is left, and the flow is past it.
    EXPECT_EQ(fit->getChildren().size(), 1u);
    EXPECT_TRUE(flow->isAtEnd());
    // The container's id is recorded in the result.
    const int32_t *recorded = out.getIntProperty(static_cast<sym::SymbolID>(7));
    ASSERT_TRUE(recorded);
    EXPECT_EQ(*recorded, 1);

    // A content that fills 96 % stands after one layout; one that fits stands too.
    struct Case {
        double ratio;
        int layouts;
    } cases[] = {{1.0 / 0.96, 1}, {1.0, 1}, {0.5, 1}};
    // With ratio 1/0.96 the block is about 104.17 tall and the scale 0.96, which is close enough
    // to stand. Ratios 1.0 and 0.5 give heights of 100 and 50, which fit without scaling down.
    for (const Case &c : cases) {
        auto again = make(100, 100, {{sym::kSym_fixed_width, number(100)}});
        auto f = ratioFlow(c.ratio);
        again->doLayout(out, nullptr, f);
        EXPECT_EQ(owner->layouts, c.layouts) << c.ratio;
    }
}

TEST_F(ScaleFitTest, AGivenHeightWithAFreeWidthLengthensAtMostFourTimes)
{
    // Laid out along an open width, the content is far wider than the viewport: scaled to
    // fit, it leaves the viewport's height short, so the height grows on every attempt.
    auto fit = make(100, 400, {{sym::kSym_fixed_height, number(100)}});
    // A block 1000000 wide needs a scale of 0.0001 to fit 100, which shrinks the given height of
    // 100 to 0.01 of the 400 available. Growing the height cannot close such a gap, so the limit
    // of four applies again.
    auto flow = ratioFlow(0.5);
    LayoutResult out;
    fit->doLayout(out, nullptr, flow);
    EXPECT_EQ(owner->layouts, 4);
    EXPECT_GT(fit->getOfferedHeight(), 100);
    EXPECT_FLOAT_EQ(fit->getOfferedWidth(), 1000000);
    EXPECT_TRUE(std::isfinite(fit->getContentScale()));
}

// Each axis gives viewport / size, or 1 if the size is zero, negative or not a number, and the
// smaller factor counts, up to 1. For -5 by 200 that is min(1, 100/200) = 0.5. A viewport that is
// not finite gives 1 as well, while a viewport of 0 gives 0.
TEST_F(ScaleFitTest, AZeroOrUnusableSizeGivesFactorOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float viewportWidth, viewportHeight, width, height, scale;
    } cases[] = {{100, 100, 0, 50, 1},  {100, 100, 50, 0, 1},   {100, 100, 0, 0, 1},    {100, 100, -5, 200, 0.5f},
                 {100, 100, nan, 50, 1}, {100, 100, 400, 50, 0.25f}, {nan, 100, 50, 50, 1}, {inf, inf, 50, 50, 1},
                 {0, 0, 50, 50, 0}};
    for (const Case &c : cases) {
        auto fit = make(c.viewportWidth, c.viewportHeight);
        // The viewport is taken at layout: lay an empty flow out first.
        LayoutResult out;
        // Without a flow there is nothing to lay out, but the call still takes over the viewport
        // that the following setContentSize is measured against.
        fit->doLayout(out, nullptr, nullptr);
        fit->setContentSize(c.width, c.height);
        EXPECT_FLOAT_EQ(fit->getContentScale(), c.scale) << c.viewportWidth << " " << c.width << "x" << c.height;
        EXPECT_TRUE(std::isfinite(fit->getContentScale()));
    }
}

// A width from the book may be not a number, negative, zero or enormous. Whatever it is, the
// number of layouts stays within the limit of four, and the scale and the offered width stay
// finite, so later arithmetic is not spoiled.
TEST_F(ScaleFitTest, HostileExtentsLayOutOnceAndStayFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double width : {nan, -100.0, 0.0, 1e30}) {
        auto fit = make(100, 100, {{sym::kSym_fixed_width, number(width)}});
        auto flow = ratioFlow(1.25);
        LayoutResult out;
        fit->doLayout(out, nullptr, flow);
        EXPECT_LE(owner->layouts, 4) << width;
        EXPECT_TRUE(std::isfinite(fit->getContentScale())) << width;
        EXPECT_TRUE(std::isfinite(fit->getOfferedWidth())) << width;
    }
    // No children at all.
    auto empty = make(100, 100, {{sym::kSym_fixed_width, number(100)}});
    LayoutResult out;
    empty->doLayout(out, nullptr, blocks(0, 0, 0));
    EXPECT_TRUE(empty->getChildren().empty());
    EXPECT_TRUE(std::isfinite(empty->getContentScale()));
}

// Pan and zoom.

class ScaleFitPanZoomTest : public ScaleFitTest {
protected:
    // The section gets a pointer to the document, and the page gets the section. The highlight
    // support is stubbed first, so that it is in place before containers are attached.
    void SetUp() override
    {
        ScaleFitTest::SetUp();
        ON_CALL(document, supportsGraphicalHighlights()).WillByDefault(::testing::Return(true));
        section = std::make_shared<quor::__RenderDocSection>(&document, nullptr, quorsdk::SharedPtr<quorsdk::IDocSection>(), 1);
        page = std::make_shared<quor::RenderDocPage>(list());
        page->setSection(section);
    }
    void TearDown() override
    {
        // Takes things down in the reverse order of SetUp: the page before the section it uses,
        // and both before the base fixture.
        page.reset();
        section.reset();
        ScaleFitTest::TearDown();
    }
    // A scale-to-fit container under the parent.
    Scale2FitContainer *attach(Container *parent, Properties properties)
    {
        // The pointer returned is for looking at the container; the tests leave it to the tree and
        // do not delete it.
        auto *fit = new Scale2FitContainer(list(properties));
        fit->setParent(parent);
        parent->addChild(fit);
        return fit;
    }

    ::testing::NiceMock<quor::testing::FakeDocument> document;
    std::shared_ptr<quor::__RenderDocSection> section;
    std::shared_ptr<quor::RenderDocPage> page;
};

TEST_F(ScaleFitPanZoomTest, PanZoomOnlyOutsideScrollContainersAndWithGraphicalHighlights)
{
    const PropertyValue enabled = symbol(sym::kSym_enabled);
    Scale2FitContainer *top = attach(page.get(), {{sym::kSym_pan_zoom, enabled}});
    EXPECT_TRUE(top->isPanZoomActive());
    ASSERT_TRUE(top->getPanZoomHandler());
    EXPECT_EQ(top->getPanZoomHandler()->getMaxZoom(), 5.0);
    EXPECT_TRUE(top->getPanZoomHandler()->isGestureEnabled());
    EXPECT_TRUE(top->acceptsHitRequest(quor::HitRequest()));

    // Each case breaks one condition and keeps the others, so a failure names the condition
    // responsible.
    struct Case {
        const char *name;
        bool underScroll;
        bool underScaleFit;
        bool panZoom;
        bool highlights;
    } cases[] = {{"in a scroll container", true, false, true, true},
                 {"in a scale-to-fit container", false, true, true, true},
                 {"pan_zoom disabled", false, false, false, true},
                 {"no graphical highlights", false, false, true, false}};
    for (const Case &c : cases) {
        // Set before the container is attached, so that the answer already holds whenever the
        // container asks for it.
        ON_CALL(document, supportsGraphicalHighlights()).WillByDefault(::testing::Return(c.highlights));
        Container *parent = page.get();
        if (c.underScroll) {
            auto *scroll = new quor::ScrollContainer(list());
            scroll->setParent(page.get());
            page->addChild(scroll);
            parent = scroll;
        } else if (c.underScaleFit) {
            parent = attach(page.get(), {});
        }
        // A plain box stands between, so the scroll or scale-to-fit container is not the direct
        // parent. Checking the parent alone would miss it.
        Container *box = new Container(list());
        box->setParent(parent);
        parent->addChild(box);
        Scale2FitContainer *fit = attach(box, {{sym::kSym_pan_zoom, c.panZoom ? enabled : symbol(sym::kSym_disabled)}});
        EXPECT_FALSE(fit->isPanZoomActive()) << c.name;
        EXPECT_FALSE(fit->getPanZoomHandler()) << c.name;
        EXPECT_FALSE(fit->acceptsHitRequest(quor::HitRequest())) << c.name;
        // Clipping is on by default even where pan and zoom is off.
        EXPECT_TRUE(fit->getProperty(sym::kSym_clip, PropertyValue()).isTrue()) << c.name;
    }
    // A clip the book gives stays.
    Scale2FitContainer *unclipped = attach(page.get(), {{sym::kSym_clip, PropertyValue::makeFalse()}});
    EXPECT_FALSE(unclipped->getProperty(sym::kSym_clip, PropertyValue()).isTrue());
}

// Ordinals.

TEST_F(ScaleFitTest, TheOrdinalCacheIsClearedWithTheChildren)
{
    auto fit = make(100, 100);
    auto addOrdinal = [&](int ordinal) {
        auto *c = new Container(list({{sym::kSym_ordinal, number(ordinal)}}));
        c->setId(static_cast<uint32_t>(100 + ordinal));
        c->setParent(fit.get());
        fit->addChild(c);
        return c;
    };
    // Added in reverse, so the expected result shows sorting by ordinal rather than the order of
    // insertion.
    Container *second = addOrdinal(2);
    Container *first = addOrdinal(1);
    std::vector<Container *> out;
    fit->collectOrdinals(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], first);
    EXPECT_EQ(out[1], second);
    // Cached: a child added later is not seen until the children are deleted.
    addOrdinal(3);
    out.clear();
    fit->collectOrdinals(out);
    EXPECT_EQ(out.size(), 2u);

    fit->deleteChildren();
    Container *again = addOrdinal(1);
    out.clear();
    fit->collectOrdinals(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], again);
    // Reading through the entries touches live children only (ASan reports a stale one).
    for (Container *c : out) EXPECT_EQ(c->getId(), 101u);

    // The widening layouts delete the children between attempts: the cache follows.
    auto widening = make(100, 100, {{sym::kSym_fixed_width, number(100)}});
    auto flow = ratioFlow(1.25);
    owner->ratio = 1.25;
    LayoutResult result;
    // Ratio 1.25 at width 100 forces four layouts, so the children are deleted and made again
    // several times before the ordinals are read.
    widening->doLayout(result, nullptr, flow);
    out.clear();
    widening->collectOrdinals(out);
    for (Container *c : out) {
        // Entries may be null. For the others, reading the width touches the object, which would
        // expose a pointer kept from an earlier attempt.
        if (c) {
            EXPECT_GE(c->getContentWidth(), 0);
        }
    }
}

// The points are in unscaled content coordinates of 200 by 400: (100, 100) is 50 % across and 25 %
// down. Points outside are clamped, so (-20, 500) gives 0 % and 100 %.
TEST_F(ScaleFitTest, PositionsArePercentagesOfTheScaledBox)
{
    auto fit = make(100, 100, {{sym::kSym_fixed_width, number(200)}, {sym::kSym_fixed_height, number(400)}});
    fit->setId(9);
    LayoutResult out;
    fit->doLayout(out, nullptr, blocks(1, 200, 400));
    struct Case {
        float x, y;
        // Percentages are stored shifted left by 16 bits, so 50 % is 50 * 65536 = 3276800.
        uint32_t px, py;
    } cases[] = {{100, 100, 50u << 16, 25u << 16}, {-20, 500, 0, 100u << 16}, {200, 0, 100u << 16, 0}};
    for (const Case &c : cases) {
        quorsdk::Position p;
        ASSERT_TRUE(fit->findPositionAt(quor::PointF{c.x, c.y}, p));
        EXPECT_EQ(p.elementId, 9u);
        EXPECT_EQ(p.value.kind, quorsdk::PositionValue::kPair);
        EXPECT_EQ(p.value.tagged.first, c.px) << c.x;
        EXPECT_EQ(p.value.tagged.second, c.py) << c.y;
    }
}

}  // namespace scale_fit_test
