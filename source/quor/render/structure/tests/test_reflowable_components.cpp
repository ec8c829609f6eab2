// Reflowable plug-in components: building the frame once per content, the property defaults
// it takes, and laying it out into the offered space.
#include <memory>
#include <string>

#include "PropertyList.h"
#include "render/container/LayoutResult.h"
#include "render/container/LayoutState.h"
#include "render/container/PluginContent.h"
#include "render/container/RenderDocPage.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/ReflowableComponent.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/tests/SectionTemplates.h"
#include "services/testing/TreeBuilder.h"

using quor::__ReflowableComponent;
using quor::__ReflowablePluginComponent;
using quor::Container;
using quor::LayoutResult;
using quor::Rectangle;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

// A static data member needs one definition outside its class. Without this line, tests that use
// the counter would not link.
int quor_test::SizedFont::alive = 0;

namespace {

// Fixture for components built over a 400 by 500 section that has no document. The fixture owns
// the content container and hands components a raw pointer to it, so a component made in a test
// body is gone before its content is.
class ReflowableComponentTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        settings = std::make_shared<quor::Settings>();
        settings->setWidth(400);
        settings->setHeight(500);
        // The section is built from the settings, so their size is set first. The document
        // argument is null here.
        section = std::make_shared<quor::__RenderDocSection>(
            nullptr, settings, quor::testing::sectionOf(nullptr, static_cast<sym::SymbolID>(1), {}), 1);
        // With a null parent no tree takes the new container, so the unique_ptr becomes its owner.
        content.reset(quor::testing::TreeBuilder::add<quor::testing::TestContainer>(nullptr));
    }
    // Only constructs the component. Its frame appears later, through setContent or layout. A null
    // source falls back to the fixture's node().
    std::shared_ptr<__ReflowablePluginComponent> make(const quor::RenderPropertyListPtr &source = nullptr)
    {
        return std::make_shared<__ReflowablePluginComponent>(section, content.get(), source ? source : node());
    }
    // The list's own entry as stored (a read resolves inherit through the parents).
    static PropertyValue entry(const quorsdk::__PropertyList &list, sym::SymbolID id)
    {
        // Looks in the stored map directly, and a missing id yields a default value instead of
        // dereferencing end().
        auto it = list.properties.find(id);
        return it == list.properties.end() ? PropertyValue() : it->second;
    }
    static std::string text(const PropertyValue &value, quorsdk::IStringTable *table)
    {
        // A null result becomes an empty string, since building a std::string from a null pointer
        // is undefined. A missing entry then simply fails the comparison with "1" or "12".
        const char *chars = value.getCString(table);
        return chars ? chars : "";
    }

    std::shared_ptr<quor::Settings> settings;
    std::shared_ptr<quor::__RenderDocSection> section;
    std::unique_ptr<Container> content;
};

// Construction records the content and wraps the section in a layout state, but the frame stays
// null until setContent or layout asks for it.
TEST_F(ReflowableComponentTest, ConstructionMakesALayoutStateOverTheSectionAndNoContainer)
{
    auto component = make();
    ASSERT_TRUE(component->getLayoutState());
    auto paginator = component->getLayoutState()->getPaginator();
    ASSERT_TRUE(paginator);
    EXPECT_EQ(paginator->getSection(), section);
    EXPECT_EQ(component->getContent(), content.get());
    EXPECT_EQ(component->getContainer(), nullptr);
    EXPECT_EQ(component->getPosition(), sym::kSym_default);
    EXPECT_EQ(component->getStartPosition(), quorsdk::Position());
    EXPECT_EQ(component->getEndPosition(), quorsdk::Position());
    // The layout state depends on the section: with a null section the component can still be
    // made, but has no layout state.
    EXPECT_FALSE(std::make_shared<__ReflowablePluginComponent>(nullptr, content.get(), node())->getLayoutState());
}

// The frame is tied to the content it was built for. Pointer equality shows that a repeated call
// reuses it, while the return code is kContentSet in both cases and cannot tell them apart.
TEST_F(ReflowableComponentTest, SettingTheSameContentTwiceKeepsTheContainer)
{
    auto component = make();
    EXPECT_EQ(component->setContent(content.get()), __ReflowableComponent::kContentSet);
    Container *built = component->getContainer();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->getKind(), 5u);
    // The frame hangs below the content in the tree, which is how the later check tells whose
    // frame it is.
    EXPECT_EQ(built->getParent(), content.get());
    EXPECT_EQ(component->setContent(content.get()), __ReflowableComponent::kContentSet);
    EXPECT_EQ(component->getContainer(), built);
    // Other content gets a frame of its own.
    std::unique_ptr<Container> other(quor::testing::TreeBuilder::add<quor::testing::TestContainer>(nullptr));
    EXPECT_EQ(component->setContent(other.get()), __ReflowableComponent::kContentSet);
    ASSERT_NE(component->getContainer(), nullptr);
    EXPECT_EQ(component->getContainer()->getParent(), other.get());
    EXPECT_EQ(component->getContent(), other.get());
}

// Runs the same build with an empty source and with one that sets position, float and grid_system.
// The first must end up with inherit, inherit and "1", the second must keep fixed, right and "12".
TEST_F(ReflowableComponentTest, TheFrameTakesDefaultsOnlyForWhatItsListLacks)
{
    struct Case {
        const char *name;
        bool own;
    } cases[] = {{"defaults", false}, {"own values", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        quor::RenderPropertyListPtr source = node();
        if (c.own) {
            source->setProperty(sym::kSym_position, symbol(sym::kSym_fixed));
            source->setProperty(sym::kSym_float, symbol(sym::kSym_right));
            // The length is passed separately and has to match the text, here 2 for "12".
            source->setProperty(sym::kSym_grid_system, PropertyValue::makeString(source->getStringTable(), "12", 2));
        }
        auto component = make(source);
        ASSERT_EQ(component->setContent(content.get()), __ReflowableComponent::kContentSet);
        // Checks the frame's own list, because a normal read would follow inherit to the parents
        // and hide the stored default.
        const quorsdk::__PropertyList *own = component->getContainer()->getRenderProperties()->getPropertyList().get();
        ASSERT_NE(own, nullptr);
        const PropertyValue position = entry(*own, sym::kSym_position);
        const PropertyValue floating = entry(*own, sym::kSym_float);
        // The payload is compared with symbol ids below, which means something only if the value
        // is a symbol.
        ASSERT_TRUE(position.isSymbol());
        ASSERT_TRUE(floating.isSymbol());
        EXPECT_EQ(position.getPayload(), static_cast<int32_t>(c.own ? sym::kSym_fixed : sym::kSym_inherit));
        EXPECT_EQ(floating.getPayload(), static_cast<int32_t>(c.own ? sym::kSym_right : sym::kSym_inherit));
        EXPECT_EQ(text(entry(*own, sym::kSym_grid_system), component->getContainer()->getStringTable()), c.own ? "12" : "1");
        if (c.own) {
            EXPECT_EQ(component->getPosition(), sym::kSym_fixed);
        }
    }
}

// A width of 0 ends the layout with kNothingFitted even though 300 of height is offered, and the
// context stays empty.
TEST_F(ReflowableComponentTest, ASpaceWithoutWidthLaysNothingOutAndDropsTheContainer)
{
    auto component = make();
    LayoutResult context;
    EXPECT_EQ(component->layout(Rectangle(5, 5, 0, 300), context), __ReflowableComponent::kNothingFitted);
    EXPECT_EQ(component->getContainer(), nullptr);
    EXPECT_TRUE(context.isEmpty());
    // The next layout builds the frame again.
    EXPECT_EQ(component->layout(Rectangle(0, 0, 200, 300), context), __ReflowableComponent::kLaidOut);
    EXPECT_NE(component->getContainer(), nullptr);
}

// Covers two effects of a successful layout: the context loses what it held before, and the frame
// is shifted by the origin of the offered space.
TEST_F(ReflowableComponentTest, ALaidOutFrameMovesByTheSpaceOriginAndFillsAClearedContext)
{
    auto component = make();
    LayoutResult context;
    // Stale flags and a property are planted first, so that their absence after the layout proves
    // the context was cleared and not merely left alone.
    context.setFlag(LayoutResult::kIncomplete | LayoutResult::kNothingPlaced, true);
    context.setProperty(static_cast<sym::SymbolID>(77), 1);
    EXPECT_EQ(component->layout(Rectangle(30, 40, 200, 300), context), __ReflowableComponent::kLaidOut);
    Container *frame = component->getContainer();
    ASSERT_NE(frame, nullptr);
    EXPECT_FLOAT_EQ(frame->resolveOffsetX(), 30.0f);
    EXPECT_FLOAT_EQ(frame->resolveOffsetY(), 40.0f);
    EXPECT_FALSE(context.hasFlag(LayoutResult::kIncomplete));
    EXPECT_FALSE(context.hasFlag(LayoutResult::kNothingPlaced));
    EXPECT_EQ(context.getIntProperty(static_cast<sym::SymbolID>(77)), nullptr);
    EXPECT_FALSE(context.isEmpty());
    // Laid out again, the same frame moves on from where it stands.
    EXPECT_EQ(component->layout(Rectangle(1, 2, 200, 300), context), __ReflowableComponent::kLaidOut);
    // The shift is added to the old offset, not set: 30 + 1 gives 31 and 40 + 2 gives 42. Callers
    // that lay out again with the same origin therefore move the frame a second time.
    EXPECT_EQ(component->getContainer(), frame);
    EXPECT_FLOAT_EQ(frame->resolveOffsetX(), 31.0f);
    EXPECT_FLOAT_EQ(frame->resolveOffsetY(), 42.0f);
}

// Layout hands the paginator's policy to the page above the content, but only when that page has
// none.
TEST_F(ReflowableComponentTest, APageWithoutAPolicyTakesTheComponentsAndKeepsIt)
{
    auto page = std::make_shared<quor::RenderDocPage>(false, section);
    Container *onPage = quor::testing::TreeBuilder::add<quor::testing::TestContainer>(page.get());
    // Makes sure the page starts without a policy, whatever its construction gave it.
    page->clearLayoutPolicy();
    auto component = std::make_shared<__ReflowablePluginComponent>(section, onPage, node());
    LayoutResult context;
    EXPECT_EQ(component->layout(Rectangle(0, 0, 200, 300), context), __ReflowableComponent::kLaidOut);
    ASSERT_TRUE(page->getLayoutPolicy());
    // The page and the paginator share one policy object, so the comparison is by pointer.
    EXPECT_EQ(page->getLayoutPolicy(), component->getLayoutState()->getPaginator()->getPolicy());
    // A page that holds a policy keeps its own.
    auto held = std::make_shared<quor::OverflowLayoutPolicy>();
    page->setLayoutPolicy(held);
    // A second component brings a paginator of its own, so a policy overwritten by its layout
    // would show as a pointer other than held.
    auto other = std::make_shared<__ReflowablePluginComponent>(section, onPage, node());
    EXPECT_EQ(other->layout(Rectangle(0, 0, 200, 300), context), __ReflowableComponent::kLaidOut);
    EXPECT_EQ(page->getLayoutPolicy(), held);
}

}  // namespace
