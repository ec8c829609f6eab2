// The layout state: view metrics with and without the settings' margins, the narrow
// viewport scale, and the state as the style context of its list.
#include <memory>

#include "interface/Settings.h"
#include "render/container/ContentFlow.h"
#include "render/container/LayoutState.h"
#include "render/property/tests/PropertyFixture.h"

using quor::__LayoutState;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

namespace {

// Fixture for the tests below that need a state. Each test sets view sizes on parent, or on the
// state's own list, and margins on settings, then builds a state from them through state(). SetUp
// runs anew for each test, so no view size or margin carries over.
class LayoutStateTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        parent = node();
        // Font size 10 is the base of the 119.3 that the viewport scale cases divide the view by.
        parent->setProperty(sym::kSym_font_size, number(10));
        settings = std::make_shared<quor::Settings>();
    }
    std::shared_ptr<__LayoutState> state(bool margins, const quorsdk::SharedPtr<quorsdk::__PropertyList> &style = {})
    {
        // The book pointer is empty, so these tests cover only what a state does without a book.
        return std::make_shared<__LayoutState>(margins, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), settings, parent,
                                               style);
    }
    static PropertyValue integer(int32_t v) { return PropertyValue::setInteger(v, quorsdk::kUnitNone); }

    quor::RenderPropertyListPtr parent;
    std::shared_ptr<quor::Settings> settings;
};

TEST(ViewportScaleTest, CurveAroundItsBends)
{
    // The expected values lie on two lines in d = 1.3 - ratio. Up to d = 0.35 the scale is 1 - 1.5
    // * d, so ratio 1.2 gives 0.85. Past that it is 0.85 - d, so ratio 0.75 gives 0.3. At d = 0.75
    // that line would still give 0.1, but the scale is already 0. Ratios above 1.3 stay at 1,
    // negative ones at 0.
    struct Case {
        double ratio;
        float scale;
    } cases[] = {
        {5.0, 1.0f},  {1.3, 1.0f},  {1.2, 0.85f}, {0.95, 0.475f}, {0.94, 0.49f},
        {0.75, 0.3f}, {0.55, 0.0f}, {0.3, 0.0f},  {0.0, 0.0f},    {-4.0, 0.0f},
    };
    for (const Case &c : cases) EXPECT_NEAR(quor::viewportScaleForRatio(c.ratio), c.scale, 1e-5) << c.ratio;
    // The jump just past d = 0.35.
    EXPECT_GT(quor::viewportScaleForRatio(0.949), quor::viewportScaleForRatio(0.95));
}

TEST_F(LayoutStateTest, ViewportScaleFromTheViewAndTheFontSize)
{
    // 10 is the font size from SetUp. A width of 119.3 therefore stands for ratio 1.
    const double em12 = 10 * 11.93;
    struct Case {
        double width, height;
        // The smaller of the two ratios decides. In the last case the width gives about 8.4 and
        // the height 0.9, so d = 0.4 and the scale is 0.45.
        float scale;
    } cases[] = {
        {1.3 * em12 + 0.01, 1000, 1.0f},  // wide and high enough
        {0.95 * em12, 1000, 0.475f},      // d = 0.35
        {0.94 * em12, 1000, 0.49f},       // d = 0.36
        {0.55 * em12, 1000, 0.0f},        // d = 0.75
        {1000, 0.9 * em12 / 1.2, 0.45f},  // the height counts 1.2 times
    };
    for (const Case &c : cases) {
        parent->setProperty(sym::kSym_PRIVATE_view_width, number(c.width));
        parent->setProperty(sym::kSym_PRIVATE_view_height, number(c.height));
        // Each case gets a new state, because a state holds on to a view size above zero once it
        // has read it.
        auto s = state(false);
        EXPECT_NEAR(s->getViewportScale(), c.scale, 1e-4) << c.width << " x " << c.height;
        // The list's context is the state, which containers ask for the scale.
        ASSERT_EQ(s->getPropertyList()->getContext(), s.get());
        EXPECT_NEAR(s->getPropertyList()->getContext()->viewportScale(), c.scale, 1e-4);
    }
}

TEST_F(LayoutStateTest, MarginsOnlyWhenFlaggedAndPresent)
{
    parent->setProperty(sym::kSym_PRIVATE_view_width, integer(800));
    parent->setProperty(sym::kSym_PRIVATE_view_height, integer(600));
    settings->setDpi(144);
    settings->setMargin(quor::kMarginLeft, 10, quor::kSettingsPixels);
    // A point is 1/72 inch, so 5 * 144 / 72 = 10 pixels. The dpi has to be set for this sum to
    // hold.
    settings->setMargin(quor::kMarginTop, 5, quor::kSettingsPoint);  // 10 pixels at 144 dpi

    // The settings already hold margins here, yet without the flag the full view size comes back.
    auto plain = state(false);
    EXPECT_EQ(plain->getAvailableWidth(), 800.0f);
    EXPECT_EQ(plain->getAvailableHeight(), 600.0f);

    auto flagged = state(true);
    EXPECT_EQ(flagged->getAvailableWidth(), 790.0f);
    EXPECT_EQ(flagged->getAvailableHeight(), 590.0f);
    // Changed after the width was read: margins are taken off at each call and are not part of the
    // cached view width, so 800 - 10 - 20 = 770.
    settings->setMargin(quor::kMarginRight, 20, quor::kSettingsPixels);
    EXPECT_EQ(flagged->getAvailableWidth(), 770.0f);
    float w = 0, h = 0;
    ASSERT_TRUE(flagged->getAvailableSize(w, h));
    EXPECT_EQ(w, 770.0f);
    EXPECT_EQ(h, 590.0f);
}

// A width of 0 may mean that the view size has not arrived yet, so it is read again at the next
// call. The first value above zero then stays until a refresh, which is why 500 shows only after
// refreshViewWidth.
TEST_F(LayoutStateTest, ViewSizeCachedOnlyWhenAboveZero)
{
    parent->setProperty(sym::kSym_PRIVATE_view_width, integer(0));
    auto s = state(false);
    EXPECT_EQ(s->getAvailableWidth(), 0.0f);
    s->getPropertyList()->setProperty(sym::kSym_PRIVATE_view_width, integer(300));
    EXPECT_EQ(s->getAvailableWidth(), 300.0f);
    s->getPropertyList()->setProperty(sym::kSym_PRIVATE_view_width, integer(500));
    EXPECT_EQ(s->getAvailableWidth(), 300.0f);
    s->refreshViewWidth();
    EXPECT_EQ(s->getAvailableWidth(), 500.0f);

    s->getPropertyList()->setProperty(sym::kSym_PRIVATE_view_height, integer(200));
    EXPECT_EQ(s->getAvailableHeight(), 200.0f);
    // 200 was read just before and is cached, so the new height needs the refresh to show.
    s->getPropertyList()->setProperty(sym::kSym_PRIVATE_view_height, integer(250));
    s->refreshViewHeight();
    EXPECT_EQ(s->getAvailableHeight(), 250.0f);
}

// The style source's properties land in the state's own list and not in parent, which other states
// may share.
TEST_F(LayoutStateTest, OwnListWithTheStyleSourceAndCopies)
{
    auto source = node();
    source->setProperty(sym::kSym_margin_top, number(7));
    parent->setProperty(sym::kSym_PRIVATE_view_width, integer(400));
    auto s = state(false, source->getPropertyList());
    EXPECT_EQ(s->getPropertyList()->getProperty(sym::kSym_margin_top).getFloat(), 7.0f);
    EXPECT_TRUE(parent->getProperty(sym::kSym_margin_top).isUnset());
    EXPECT_EQ(s->getStyleSettings(), settings.get());

    // This read fills the cache before the copy is made; the check of the copy's width further
    // down depends on it.
    EXPECT_EQ(s->getAvailableWidth(), 400.0f);
    int document = 0;
    // The address of an int serves as a document that is only compared, so nothing here may call
    // into it.
    s->setDocument(reinterpret_cast<quor::IDocument *>(&document));
    auto copy = std::make_shared<__LayoutState>(*s);
    EXPECT_EQ(copy->getPropertyList(), s->getPropertyList());
    EXPECT_EQ(copy->getDocument(), s->getDocument());
    // The copy shares this list, so only its copied cache can still answer 400.
    s->getPropertyList()->setProperty(sym::kSym_PRIVATE_view_width, integer(900));
    EXPECT_EQ(copy->getAvailableWidth(), 400.0f);  // the cache was copied

    // The shared list does not keep a dead state as its context.
    quor::RenderPropertyListPtr list = s->getPropertyList();
    // The list outlives the state through the pointer held here and through the copy. The context
    // becomes null and does not pass on to the copy, although that is still alive.
    s.reset();
    EXPECT_EQ(list->getContext(), nullptr);
}

TEST_F(LayoutStateTest, NoBookNoStorylineFlow)
{
    std::shared_ptr<quor::LayoutFlowOwner> owner;
    EXPECT_FALSE(state(false)->createStorylineFlow(5, owner));
}

}  // namespace
