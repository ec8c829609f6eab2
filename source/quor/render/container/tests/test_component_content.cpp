// Component contents: looking the component up by name, picking its layout alternative,
// adopting what it laid out, reporting a component that does not fit, and the limit on
// components that embed themselves. Rendered components: their properties, the mark of a
// component continued later and the policy they lend a page.
#include <functional>
#include <memory>
#include <vector>

#include "Component.h"
#include "PageLayouts.h"
#include "PropertyList.h"
#include "Structure.h"
#include "render/container/ComponentContent.h"
#include "render/container/ContentFactoryTable.h"
#include "render/container/IconContent.h"
#include "render/container/LayoutPolicy.h"
#include "render/container/LayoutResult.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderComponent.h"
#include "render/container/RenderDocPage.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/RenderConditions.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/tests/SectionTemplates.h"
#include "services/testing/FakeDocument.h"

using quor::ComponentContent;
using quor::Container;
using quor::LayoutResult;
using quor::testing::TemplateDouble;
using quorsdk::PropertyValue;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
using AlternativePtr = quorsdk::SharedPtr<quorsdk::IConditionalLayout>;
namespace sym = quorsdk;
using ::testing::_;
using ::testing::Return;

// Lays out components against a mock document and checks the containers, ids and flags that come
// back. A content names a component by symbol, the document returns it, the component's layout
// property names a list of alternatives, and the chosen one is laid out and adopted as a child.
// The fixture sets up that chain with an empty list, so a test adds its alternatives before it
// lays anything out. Later tests drive __RenderComponent directly, where setContent() or layout()
// builds the container and takeContainer() hands it over.
int quor_test::SizedFont::alive = 0;

namespace {

// Numbers cast to symbols, with a meaning only inside these tests. They must stay distinct, since
// component, layout and story are looked up by them.
const sym::SymbolID kComponentName = static_cast<sym::SymbolID>(700);
const sym::SymbolID kLayoutName = static_cast<sym::SymbolID>(701);
const sym::SymbolID kStory = static_cast<sym::SymbolID>(702);

// Gives the factory table a function that returns Container *. A pointer to a function with
// another return type would not convert, even if that type derives from Container.
Container *createComponent(const quor::RenderPropertyListPtr &node) { return ComponentContent::create(node); }

// Holds one component and one list of alternatives, tied together by kLayoutName, plus the section
// and layout state that rendering needs. Tests change the two objects in place, and the mock
// document hands out the same ones.
class ComponentContentTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        quor::ContentFactoryTable::add(sym::kSym_container, quor::testing::createBox);
        quor::ContentFactoryTable::add(sym::kSym_image, quor::testing::createBlock);
        // Registered so that a component structure inside an alternative becomes a content of its
        // own, which the self-embedding test depends on.
        quor::ContentFactoryTable::add(sym::kSym_component, createComponent);
        settings = std::make_shared<quor::Settings>();
        settings->setWidth(400);
        settings->setHeight(500);
        section = std::make_shared<quor::__RenderDocSection>(
            &document, settings, quor::testing::sectionOf(nullptr, static_cast<sym::SymbolID>(1), {}), 1);
        // The state comes from the section, which gives it the section and document it needs. A
        // state built by hand has no section and lays out nothing.
        state = section->createLayoutState();
        component.reset(new quorsdk::ComponentImpl(nullptr));
        // The link from the component to its alternatives: the document is later asked for the
        // layout under this name.
        component->getPropertyList()->setProperty(sym::kSym_layout, symbol(kLayoutName), false);
        layouts.reset(new quorsdk::ComponentLayoutImpl(nullptr));
        // Return() keeps a copy of the pointer as it is now. A test that replaces the component
        // has to set this action again, while changes made to the same object are seen at once.
        ON_CALL(document, getComponent(kComponentName)).WillByDefault(Return(component));
        ON_CALL(document, getComponentLayout(kLayoutName)).WillByDefault(Return(layouts));
    }
    void TearDown() override
    {
        // The state was made by the section, so it goes first; the base class is torn down last,
        // mirroring SetUp().
        state.reset();
        section.reset();
        // The table is reached through static calls, so the creators registered in SetUp() would
        // otherwise stay in place after this test.
        quor::ContentFactoryTable::destroy();
        PropertyTest::TearDown();
    }
    static StructurePtr structure(uint32_t id, sym::SymbolID type,
                                  std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> properties = {})
    {
        return quor::testing::makeStructure(nullptr, id, type, properties);
    }
    // A vertical box holding a block of the height.
    static StructurePtr box(uint32_t id, double blockHeight)
    {
        StructurePtr root = structure(id, sym::kSym_container, {{sym::kSym_layout, symbol(sym::kSym_vertical)}});
        // The block's id is the box's id plus 1000, so box(100, ...) holds block 1100, and tests
        // look for both numbers.
        root->appendChild(structure(id + 1000, sym::kSym_image,
                                    {{sym::kSym_height, number(blockHeight)}, {sym::kSym_width, number(100)}}));
        return root;
    }
    void addAlternative(const StructurePtr &s, TemplateDouble::Condition condition = TemplateDouble::Condition())
    {
        // Order matters: alternatives are tried in the order they are added, and the last one is
        // taken without its condition being asked.
        layouts->getLayouts().push_back(AlternativePtr(new TemplateDouble(s, condition)));
    }
    // A component content naming the component, laid out in a containing box of 300 x 400.
    std::unique_ptr<ComponentContent> content(const PropertyValue &name)
    {
        quor::RenderPropertyListPtr list = node();
        list->setProperty(sym::kSym_component_name, name);
        std::unique_ptr<ComponentContent> made(ComponentContent::create(list));
        // The containing size is the room a component has to fit: a block of 50 does, a container
        // of 900 does not.
        made->setContainingSize(300, 400);
        return made;
    }
    LayoutResult layOut(ComponentContent &c)
    {
        // A fresh result for each call, while the layout state is shared by the calls within one
        // test.
        LayoutResult result;
        c.doLayout(result, state, nullptr);
        return result;
    }

    ::testing::NiceMock<quor::testing::FakeDocument> document;
    std::shared_ptr<quor::Settings> settings;
    std::shared_ptr<quor::__RenderDocSection> section;
    std::shared_ptr<quor::__LayoutState> state;
    quorsdk::SharedPtr<quorsdk::ComponentImpl> component;
    quorsdk::SharedPtr<quorsdk::ComponentLayoutImpl> layouts;
};

TEST_F(ComponentContentTest, ANameThatIsNoSymbolOrNamesNoComponentLaysOutNothing)
{
    addAlternative(box(100, 50));
    // The text \"700\" must not be taken for the symbol 700. The check is that the document is
    // never asked, which is stricter than finding no component.
    EXPECT_CALL(document, getComponent(_)).Times(0);
    auto byString = content(PropertyValue::makeString(node()->getStringTable(), "700", 3));
    LayoutResult result = layOut(*byString);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(result.flags, 0);
    EXPECT_TRUE(byString->getChildren().empty());
    ::testing::Mock::VerifyAndClearExpectations(&document);

    // The mock answers with an empty pointer, so this case gets as far as the lookup and stops
    // there, with the same empty result and no flag.
    EXPECT_CALL(document, getComponent(static_cast<sym::SymbolID>(999)))
        .WillOnce(Return(quorsdk::SharedPtr<quorsdk::IComponent>()));
    auto unknown = content(symbol(static_cast<sym::SymbolID>(999)));
    result = layOut(*unknown);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(result.flags, 0);
    EXPECT_TRUE(unknown->getChildren().empty());
}

TEST_F(ComponentContentTest, ADoneComponentIsAdoptedAndSizesTheContent)
{
    addAlternative(box(100, 50));
    auto c = content(symbol(kComponentName));
    EXPECT_EQ(c->getKind(), 0u);
    LayoutResult result = layOut(*c);
    ASSERT_EQ(c->getChildren().size(), 1u);
    Container *child = c->getChildren()[0];
    EXPECT_EQ(child->getId(), 100u);
    EXPECT_EQ(child->getParent(), c.get());
    EXPECT_FALSE(result.hasFlag(LayoutResult::kNothingPlaced));
    // The block inside the adopted box is in the result too, so ids from within a component reach
    // the content that embeds it.
    EXPECT_NE(result.getIntProperty(static_cast<sym::SymbolID>(1100)), nullptr);
    EXPECT_GT(child->getOuterHeight(), 0.0f);
    // The content shrinks to the outer size of its child; the 300 x 400 it was offered is only the
    // limit.
    EXPECT_FLOAT_EQ(c->getContentWidth(), child->getOuterWidth());
    EXPECT_FLOAT_EQ(c->getContentHeight(), child->getOuterHeight());
}

TEST_F(ComponentContentTest, AComponentThatDoesNotFitSetsNothingPlaced)
{
    // A fixed height of 900 against 400 of room. The flag set here tells \"did not fit\" apart
    // from \"nothing to lay out\", where the flags stay 0.
    addAlternative(structure(100, sym::kSym_container,
                             {{sym::kSym_layout, symbol(sym::kSym_vertical)}, {sym::kSym_height, number(900)}}));
    auto c = content(symbol(kComponentName));
    LayoutResult result = layOut(*c);
    EXPECT_TRUE(result.hasFlag(LayoutResult::kNothingPlaced));
    EXPECT_TRUE(c->getChildren().empty());
}

TEST_F(ComponentContentTest, AComponentWithoutAlternativesLaysOutNothing)
{
    // The layout list is found but holds nothing, so this counts as nothing to do and not as a
    // component that failed to fit.
    auto c = content(symbol(kComponentName));
    LayoutResult result = layOut(*c);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(result.flags, 0);
    EXPECT_TRUE(c->getChildren().empty());
}

TEST_F(ComponentContentTest, ALayoutStateWithoutASectionLaysOutNothing)
{
    addAlternative(box(100, 50));
    // Built directly and not by the section, then given the document, so the missing section is
    // the only thing that can stop the layout.
    auto bare = std::make_shared<quor::__LayoutState>(false, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), settings,
                                                      node(), quorsdk::SharedPtr<quorsdk::__PropertyList>());
    bare->setDocument(&document);
    auto c = content(symbol(kComponentName));
    LayoutResult result;
    c->doLayout(result, bare, nullptr);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(result.flags, 0);
    EXPECT_TRUE(c->getChildren().empty());
    // Nor does one without a document, or none at all.
    c->doLayout(result, nullptr, nullptr);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_TRUE(c->getChildren().empty());
}

TEST_F(ComponentContentTest, TheLastAlternativeIsTakenUntestedAndEarlierOnesByTheirConditions)
{
    struct Case {
        const char *name;
        std::vector<bool> conditions;
        // Alternative i has the id 100 + i, so the chosen id is the index plus 100. The counts
        // beside it say how often each condition was asked.
        uint32_t chosen;
        std::vector<int> tested;
    } cases[] = {
        {"single, false", {false}, 100, {0}},
        {"first false", {false, true}, 101, {1, 0}},
        {"first true", {true, false}, 100, {1, 0}},
        {"none holds", {false, false, false}, 102, {1, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and still holds the alternatives of the row before.
        layouts->getLayouts().clear();
        // Sized in advance because the conditions keep pointers to its elements; growing it later
        // could move them and leave those pointers dangling.
        std::vector<int> tested(c.conditions.size(), 0);
        for (size_t i = 0; i < c.conditions.size(); ++i) {
            const bool holds = c.conditions[i];
            int *count = &tested[i];
            addAlternative(box(static_cast<uint32_t>(100 + i), 50), [holds, count](quorsdk::ICondition::IConditionContext *) {
                ++*count;
                return holds;
            });
        }
        auto made = content(symbol(kComponentName));
        layOut(*made);
        ASSERT_EQ(made->getChildren().size(), 1u);
        EXPECT_EQ(made->getChildren()[0]->getId(), c.chosen);
        // The last count is 0 in each row, even when its condition would be false or is the only
        // one, and a condition that holds stops the search.
        EXPECT_EQ(tested, c.tested);
    }
}

TEST_F(ComponentContentTest, AlternativesAreChosenInTheLayoutStatesContext)
{
    quor::RenderConditionContext context(nullptr, state.get(), state);
    // An empty list yields no alternative, so the rule of taking the last one needs at least one
    // entry.
    EXPECT_FALSE(quor::selectAlternative(quorsdk::ConditionalLayoutVector(), &context));
    quor::__LayoutState *seen = nullptr;
    addAlternative(box(100, 50), [&seen](quorsdk::ICondition::IConditionContext *given) {
        seen = static_cast<quor::RenderConditionContext *>(given)->getLayoutState();
        return false;
    });
    // Without a second alternative the first would be the last, its condition would never be asked
    // and `seen` would stay null.
    addAlternative(box(101, 50));
    auto c = content(symbol(kComponentName));
    quor::__RenderComponent renderer(state, c.get(), component);
    AlternativePtr chosen = renderer.selectAlternative();
    ASSERT_TRUE(chosen);
    // The first condition returned false after recording the state, so the choice falls to the
    // second.
    EXPECT_EQ(chosen->getStructure()->getId(), 101);
    EXPECT_EQ(seen, state.get());
}

TEST_F(ComponentContentTest, TheComponentsOwnContentsFeedTheStoriesItsAlternativeNames)
{
    quorsdk::SharedPtr<quorsdk::IStructure> root;
    // addContent() hands back the new story's root through its second argument; the blocks are
    // hung below that root.
    quorsdk::SharedPtr<quorsdk::IStoryLine> story = component->addContent(kStory, root);
    root->appendChild(structure(3000, sym::kSym_image, {{sym::kSym_height, number(40)}, {sym::kSym_width, number(100)}}));
    root->appendChild(structure(3001, sym::kSym_image, {{sym::kSym_height, number(40)}, {sym::kSym_width, number(100)}}));
    // The story is also listed among the component's parameters, next to its content.
    component->getParameterList().push_back(kStory);
    StructurePtr alternative = structure(100, sym::kSym_container, {{sym::kSym_layout, symbol(sym::kSym_vertical)}});
    // This container has no children of its own. It only names the story, and the two blocks below
    // the story's root flow into it in order.
    alternative->appendChild(structure(101, sym::kSym_container, {{sym::kSym_story_name, symbol(kStory)}}));
    addAlternative(alternative);
    auto c = content(symbol(kComponentName));
    layOut(*c);
    EXPECT_EQ(quor::testing::blockIds(*c), (std::vector<uint32_t>{3000, 3001}));
}

// The component's alternative holds two component contents naming the component itself.
TEST_F(ComponentContentTest, AComponentThatEmbedsItselfNestsAtMostEightDeep)
{
    // Two embedded components per level make the tree double at each step: one content at depth 1,
    // two at depth 2, and 2^(d - 1) at depth d.
    StructurePtr alternative = structure(100, sym::kSym_container, {{sym::kSym_layout, symbol(sym::kSym_vertical)}});
    for (uint32_t id : {101u, 102u})
        alternative->appendChild(structure(id, sym::kSym_component, {{sym::kSym_component_name, symbol(kComponentName)}}));
    addAlternative(alternative);
    auto c = content(symbol(kComponentName));
    LayoutResult top = layOut(*c);
    // Reaching the nesting limit is not reported as a failure to fit; the outer component still
    // counts as laid out.
    EXPECT_FALSE(top.hasFlag(LayoutResult::kNothingPlaced));
    // Depth first: every component content at each depth, and whether the deepest hold anything.
    std::vector<int> perDepth(16, 0);
    int emptyAtLimit = 0;
    // A stack of containers still to visit, with the depth that the next component content on that
    // branch would have, starting at 1.
    std::vector<std::pair<const Container *, int>> pending{{c.get(), 1}};
    while (!pending.empty()) {
        const Container *at = pending.back().first;
        int depth = pending.back().second;
        // The container and depth were copied out before this, because the entry is gone after the
        // pop and later additions may move the stack.
        pending.pop_back();
        if (dynamic_cast<const ComponentContent *>(at)) {
            // Keeps the index inside the table of 16 if the limit should ever fail to hold.
            ASSERT_LT(depth, 16);
            ++perDepth[depth];
            // The walk counts from 1 and getNestingDepth() from 0, so the outermost content
            // reports 0.
            EXPECT_EQ(static_cast<const ComponentContent *>(at)->getNestingDepth(), depth - 1);
            if (depth == quor::__RenderComponent::kMaxComponentNesting + 1 && at->getChildren().empty()) ++emptyAtLimit;
            // Only component contents deepen the count; the plain containers between them pass the
            // depth on unchanged.
            ++depth;
        }
        for (const Container *child : at->getChildren()) pending.emplace_back(child, depth);
    }
    for (int depth = 1; depth <= quor::__RenderComponent::kMaxComponentNesting + 1; ++depth)
        EXPECT_EQ(perDepth[depth], 1 << (depth - 1)) << "depth " << depth;
    EXPECT_EQ(perDepth[quor::__RenderComponent::kMaxComponentNesting + 2], 0);
    // The contents one step past the limit exist but hold nothing. With a limit of 8 that is depth
    // 9, with 2^8 = 256 empty contents.
    EXPECT_EQ(emptyAtLimit, 1 << quor::__RenderComponent::kMaxComponentNesting);
}

}  // namespace

namespace {

TEST_F(ComponentContentTest, AFootnoteComponentLaysOutNothingUnderAContentThatIsNotText)
{
    addAlternative(box(100, 50));
    // The position on the component's own list is what makes it a footnote; the alternative says
    // nothing about it.
    component->getPropertyList()->setProperty(sym::kSym_position, symbol(sym::kSym_footnote), false);
    auto owner = content(symbol(kComponentName));
    quor::__RenderComponent footnote(state, owner.get(), component);
    // The content has to be set first: it builds the container and fixes the position that
    // layoutInto() then acts on.
    ASSERT_EQ(footnote.setContent(owner.get()), quor::__ReflowableComponent::kContentSet);
    EXPECT_EQ(footnote.getPosition(), sym::kSym_footnote);
    LayoutResult result;
    EXPECT_EQ(footnote.layoutInto(quor::Rectangle(0, 0, 300, 400), result), 0);
    EXPECT_TRUE(result.isEmpty());
    // layoutInto() returns 0 in both halves of this test, so the container shows the difference:
    // kept here, given up under a text content.
    EXPECT_NE(footnote.getContainer(), nullptr);

    // Under a text content the container gives way to footnote lines.
    std::unique_ptr<quor::TextContent> text(quor::TextContent::create(StructurePtr(), node()));
    // Sized by hand, as this text content never goes through a layout that would size it.
    text->setSize(300, 400);
    quor::__RenderComponent inText(state, text.get(), component);
    ASSERT_EQ(inText.setContent(text.get()), quor::__ReflowableComponent::kContentSet);
    EXPECT_EQ(inText.layoutInto(quor::Rectangle(0, 0, 300, 400), result), 0);
    EXPECT_EQ(inText.getContainer(), nullptr);
}

}  // namespace

namespace {

TEST_F(ComponentContentTest, ANamedPartFlowsFromTheComponentsOwnContentAndIsEmptyWithoutOne)
{
    auto owner = content(symbol(kComponentName));
    quorsdk::SharedPtr<quorsdk::IStructure> root;
    component->addContent(static_cast<sym::SymbolID>(705), root);
    root->appendChild(
        structure(3000, sym::kSym_image, {{sym::kSym_height, number(40)}, {sym::kSym_width, number(100)}}));
    quor::__RenderComponent rendered(state, owner.get(), component);
    // Neither the parameter list nor any alternative is filled in: the flow is found by the name
    // of the component's content alone.
    std::shared_ptr<quor::__ContentFlowIterator> flow = rendered.createContentFlow(static_cast<sym::SymbolID>(705));
    ASSERT_TRUE(flow);
    EXPECT_FALSE(flow->isAtEnd());
    // A name without content gives an empty pointer, not a flow that is already at its end.
    EXPECT_FALSE(rendered.createContentFlow(static_cast<sym::SymbolID>(706)));
}

}  // namespace

namespace {

const sym::SymbolID kOtherStory = static_cast<sym::SymbolID>(703);

// The component's list is copied, takes the placement defaults it lacks and inherits from
// the container; the alternative's conditions see it, and the container takes its name.
TEST_F(ComponentContentTest, SetContentGivesTheComponentACopyOfItsPropertiesUnderTheContainer)
{
    quor::__RenderPropertyList *seen = nullptr;
    // This condition records the list it is given and fails, so the search goes on to the last
    // alternative.
    addAlternative(box(100, 50), [&seen](quorsdk::ICondition::IConditionContext *given) {
        seen = static_cast<quor::RenderConditionContext *>(given)->getPropertyList();
        return false;
    });
    // The container's float shows through an inherited one.
    StructurePtr chosen = box(101, 50);
    chosen->getPropertyList()->setProperty(sym::kSym_float, number(3), false);
    addAlternative(chosen);
    struct Case {
        const char *name;
        // The rows must run in this order. The second writes placement values into the component's
        // own list, and the first checks that the same list is still without them.
        bool own;  // the component states its own placement
    } cases[] = {{"defaults", false}, {"own values", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const quorsdk::SharedPtr<quorsdk::__PropertyList> list = component->getPropertyList();
        if (c.own) {
            list->setProperty(sym::kSym_component_name, symbol(kComponentName), false);
            list->setProperty(sym::kSym_position, symbol(sym::kSym_fixed), false);
            list->setProperty(sym::kSym_float, number(2), false);
            list->setProperty(sym::kSym_grid_system, PropertyValue::makeString(node()->getStringTable(), "44", 2),
                              false);
        }
        auto owner = content(symbol(kComponentName));
        auto rendered = std::make_shared<quor::__RenderComponent>(state, owner.get(), component);
        ASSERT_EQ(rendered->setContent(owner.get()), quor::__ReflowableComponent::kContentSet);
        const quor::RenderPropertyListPtr &properties = rendered->getProperties();
        ASSERT_TRUE(properties);
        ASSERT_NE(rendered->getContainer(), nullptr);
        // The parent link exists twice, once between the render lists and once between the plain
        // property lists below them, and both must point at the container's.
        EXPECT_EQ(properties->getParent().get(), rendered->getContainer()->getRenderProperties().get());
        EXPECT_EQ(properties->getPropertyList()->parent.get(),
                  rendered->getContainer()->getRenderProperties()->getPropertyList().get());
        EXPECT_EQ(seen, properties.get());
        // The container takes a name only if the component's list states one; otherwise it stays
        // 0.
        EXPECT_EQ(rendered->getContainer()->getComponentName(), c.own ? kComponentName : 0);
        EXPECT_EQ(rendered->getComponentLayout().get(), layouts.get());
        ASSERT_TRUE(rendered->getNode());
        EXPECT_EQ(rendered->getNode()->getStructure()->getId(), 101);
        // Copied over from the component's list, where SetUp() placed it.
        EXPECT_EQ(properties->getProperty(sym::kSym_layout).getPayload(), static_cast<int32_t>(kLayoutName));
        const PropertyValue position = properties->getProperty(sym::kSym_position);
        const PropertyValue floating = properties->getProperty(sym::kSym_float);
        const PropertyValue grid = properties->getProperty(sym::kSym_grid_system);
        ASSERT_TRUE(grid.isString());
        // A component without a grid code of its own gets \"1\", which keeps it from inheriting
        // one.
        EXPECT_STREQ(grid.getCString(properties->getStringTable()), c.own ? "44" : "1");
        if (c.own) {
            EXPECT_EQ(position.getPayload(), static_cast<int32_t>(sym::kSym_fixed));
            EXPECT_EQ(floating.getInt(), 2);
            EXPECT_EQ(rendered->getPosition(), sym::kSym_fixed);
        } else {
            // Inherited from the container, which states a float but no position.
            EXPECT_TRUE(properties->getPropertyList()->hasProperty(sym::kSym_position, false));
            EXPECT_TRUE(position.isUnset());
            EXPECT_EQ(floating.getInt(), 3);
            EXPECT_EQ(rendered->getPosition(), sym::kSym_default);
            // A copy: the component's own list is left alone.
            EXPECT_FALSE(list->hasProperty(sym::kSym_position, false));
            EXPECT_FALSE(list->hasProperty(sym::kSym_grid_system, false));
        }
    }
}

// A component whose story goes on past the space ends in the continuation icon; one laid
// out whole does not, even with a part of its own that its alternative never names.
TEST_F(ComponentContentTest, AComponentWhoseContentGoesOnEndsInAContinuationIcon)
{
    struct Case {
        const char *name;
        // Two blocks stack in 400 of height: 2 x 40 = 80 fits whole, while 2 x 300 = 600 leaves
        // the second block for later.
        double blockHeight;
        bool unusedPart;
        bool mark;
    } cases[] = {{"whole", 40, false, false}, {"whole, unused part", 40, true, false}, {"goes on", 300, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new component for each row, so that stories and parameters added by the row before do
        // not pile up.
        component.reset(new quorsdk::ComponentImpl(nullptr));
        component->getPropertyList()->setProperty(sym::kSym_layout, symbol(kLayoutName), false);
        // The earlier action still returns the component it was set up with, so the replacement
        // has to be announced.
        ON_CALL(document, getComponent(kComponentName)).WillByDefault(Return(component));
        quorsdk::SharedPtr<quorsdk::IStructure> root;
        component->addContent(kStory, root);
        for (uint32_t id : {3000u, 3001u})
            root->appendChild(structure(id, sym::kSym_image,
                                        {{sym::kSym_height, number(c.blockHeight)}, {sym::kSym_width, number(100)}}));
        component->getParameterList().push_back(kStory);
        if (c.unusedPart) {
            quorsdk::SharedPtr<quorsdk::IStructure> other;
            component->addContent(kOtherStory, other);
            other->appendChild(structure(3100, sym::kSym_image, {{sym::kSym_height, number(40)}}));
            component->getParameterList().push_back(kOtherStory);
        }
        layouts->getLayouts().clear();
        StructurePtr alternative =
            structure(100, sym::kSym_container, {{sym::kSym_layout, symbol(sym::kSym_vertical)}});
        // break_inside is auto so that the story's container may end after the first block and
        // leave the rest; the icon depends on such a split.
        alternative->appendChild(structure(101, sym::kSym_container,
                                           {{sym::kSym_story_name, symbol(kStory)},
                                            {sym::kSym_break_inside, symbol(sym::kSym_auto)}}));
        addAlternative(alternative);

        auto owner = content(symbol(kComponentName));
        auto rendered = std::make_shared<quor::__RenderComponent>(state, owner.get(), component);
        LayoutResult result;
        // Content that goes on still counts as done; only the icon shows that something is left.
        ASSERT_EQ(rendered->layout(quor::Rectangle(0, 0, 300, 400), result), quor::__RenderComponent::kDone);
        EXPECT_NE(result.getIntProperty(static_cast<sym::SymbolID>(3000)), nullptr);
        // Ownership moves to this pointer, so the container lives on independently of the
        // component that laid it out.
        std::unique_ptr<Container> laidOut = rendered->takeContainer();
        ASSERT_TRUE(laidOut);
        ASSERT_FALSE(laidOut->getChildren().empty());
        // The icon is appended after the laid-out content, so only the last child needs to be
        // looked at. The check above makes back() valid.
        auto *icon = dynamic_cast<quor::IconContent *>(laidOut->getChildren().back());
        EXPECT_EQ(icon != nullptr, c.mark);
        if (icon) {
            EXPECT_EQ(icon->getIconIndex(), quor::__RenderComponent::kContinuationIcon);
            EXPECT_EQ(icon->getParent(), laidOut.get());
            EXPECT_EQ(icon->getRenderProperties()->getParent().get(), laidOut->getRenderProperties().get());
        }
        // The component's layout state lets its flows go once the container is laid out.
        std::shared_ptr<quor::__AdaptiveLayoutState> paginator = rendered->getLayoutState()->getPaginator();
        ASSERT_TRUE(paginator);
        EXPECT_TRUE(paginator->storyFlows().empty());
        EXPECT_TRUE(paginator->continuations().empty());
    }
}

// The page of a component's container takes the component's layout policy only when it
// holds none of its own.
TEST_F(ComponentContentTest, APageWithoutAPolicyTakesTheComponentsOne)
{
    addAlternative(box(100, 50));
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "own policy" : "no policy");
        // Declared ahead of the owner because the owner keeps a plain pointer to it as its parent,
        // so the page must outlive it.
        quor::RenderDocPage page(node());
        // Made in both rows but installed only in one, so the comparison below can tell the page's
        // own policy from a borrowed one.
        std::shared_ptr<quor::LayoutPolicy> mine = std::make_shared<quor::PaginationLayoutPolicy>();
        if (own) page.setLayoutPolicy(mine);
        auto owner = content(symbol(kComponentName));
        owner->setParent(&page);
        auto rendered = std::make_shared<quor::__RenderComponent>(state, owner.get(), component);
        LayoutResult result;
        ASSERT_EQ(rendered->layout(quor::Rectangle(0, 0, 300, 400), result), quor::__RenderComponent::kDone);
        std::shared_ptr<quor::__AdaptiveLayoutState> paginator = rendered->getLayoutState()->getPaginator();
        ASSERT_TRUE(paginator);
        // The cast gives both branches of the choice the same pointer type, and compares addresses
        // as LayoutPolicy pointers.
        EXPECT_EQ(page.getLayoutPolicy().get(),
                  own ? mine.get() : static_cast<quor::LayoutPolicy *>(paginator->getPolicy().get()));
        // The returned pointer is dropped at once, which destroys the container here, before the
        // owner it was laid out under is released.
        rendered->takeContainer();
        owner.reset();
    }
}

}  // namespace

namespace {

// A component embedded at a line of a text content stands below the line, and the content
// adopts its container: a child whose ids join the content's result and whose box the lines
// keep clear of.
TEST_F(ComponentContentTest, ATextContentAdoptsTheComponentLaidOutBelowALine)
{
    addAlternative(box(100, 50));
    std::unique_ptr<quor::TextContent> text(quor::TextContent::create(StructurePtr(), node()));
    text->setSize(300, 400);
    quor::TextLine line(node());
    line.setSize(300, 20);
    // The line runs from 40 to 40 + 20 = 60, so the component's top is expected at 60.
    line.setOffsets(0, 40);
    auto rendered = std::make_shared<quor::__RenderComponent>(state, text.get(), component);
    EXPECT_EQ(text->layoutComponent(*rendered, line, text->result()), quor::__RenderComponent::kDone);
    // The container has moved into the text content, which now owns the only copy.
    EXPECT_EQ(rendered->getContainer(), nullptr);
    ASSERT_EQ(text->getChildren().size(), 1u);
    Container *adopted = text->getChildren()[0];
    EXPECT_EQ(adopted->getId(), 100u);
    EXPECT_EQ(adopted->getParent(), text.get());
    EXPECT_FLOAT_EQ(adopted->resolveOffsetY(), 60);
    // Both the component's container 100 and its block 1100 join the content's result.
    EXPECT_NE(text->result().getIntProperty(static_cast<sym::SymbolID>(100)), nullptr);
    EXPECT_NE(text->result().getIntProperty(static_cast<sym::SymbolID>(1100)), nullptr);
    // The adopted box is recorded as occupied from 60 down, so later lines can avoid it.
    ASSERT_EQ(text->occupiedBoxes().size(), 1u);
    EXPECT_FLOAT_EQ(text->occupiedBoxes()[0].y, 60);

    // Without room below the line nothing is adopted.
    line.setOffsets(0, 390);
    auto late = std::make_shared<quor::__RenderComponent>(state, text.get(), component);
    EXPECT_EQ(text->layoutComponent(*late, line, text->result()), quor::__RenderComponent::kDoesNotFit);
    EXPECT_EQ(text->getChildren().size(), 1u);
}

}  // namespace

namespace {

// Without a component or a layout state nothing is laid out, and nothing breaks.
TEST_F(ComponentContentTest, AComponentWithoutItsPartsLaysOutNothing)
{
    // A usable alternative exists, so an empty outcome must come from the missing part and not
    // from a lack of layouts.
    addAlternative(box(100, 50));
    auto owner = content(symbol(kComponentName));
    const quorsdk::SharedPtr<quorsdk::IComponent> none;
    struct Case {
        const char *name;
        // Held by shared pointer, so the rows can pass an empty state as easily as the fixture's;
        // the last row leaves out the content as well.
        std::shared_ptr<quor::__LayoutState> state;
        Container *content;
        quorsdk::SharedPtr<quorsdk::IComponent> component;
    } cases[] = {{"no component", state, owner.get(), none},
                 {"no state", nullptr, owner.get(), component},
                 {"neither", nullptr, nullptr, none}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto rendered = std::make_shared<quor::__RenderComponent>(c.state, c.content, c.component);
        LayoutResult result;
        // A missing part has its own return value, distinct from kDoesNotFit, and no container is
        // built.
        EXPECT_EQ(rendered->layout(quor::Rectangle(0, 0, 300, 400), result), quor::__RenderComponent::kNothingDone);
        EXPECT_EQ(rendered->getContainer(), nullptr);
        EXPECT_TRUE(result.isEmpty());
    }
}

}  // namespace
