// The section paginator over templates of block containers: pages, escalation, story flows
// and continuations, and the nesting limit.
#include <memory>
#include <string>
#include <vector>

#include "BookDouble.h"
#include "BookMetadata.h"
#include "Structure.h"
#include "SymbolTable.h"
#include "interface/Settings.h"
#include "render/container/ContentFactoryTable.h"
#include "render/container/FlexContainer.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/container/TextPlacement.h"
#include "render/property/tests/PropertyFixture.h"
#include "services/testing/TreeBuilder.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/tests/SectionTemplates.h"

using quor::__AdaptiveLayoutState;
using quor::Container;
using quor::LayoutResult;
using quorsdk::PropertyValue;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
namespace sym = quorsdk;

// Storage for the static counter that SizedFont declares; exactly one source file of the test
// program may define it.
int quor_test::SizedFont::alive = 0;

namespace {

typedef quor::testing::RecordingLeaf Block;

using quor::testing::createBlock;
using quor::testing::createBox;

// Counts the template roots it makes.
class CountingState : public __AdaptiveLayoutState {
public:
    using __AdaptiveLayoutState::__AdaptiveLayoutState;
    // Counting and stopping both happen before the base class makes the container. A root is
    // therefore counted even if the layout is then abandoned, and a stop is already pending when
    // the container for that content comes back.
    std::unique_ptr<Container> createContainerForContent(const StructurePtr &structure, Container *parent) override
    {
        if (structure && structure->getId() == kRootId) ++roots;
        if (structure && static_cast<uint32_t>(structure->getId()) == stopAt) requestCancel();
        return __AdaptiveLayoutState::createContainerForContent(structure, parent);
    }
    static const sym::SymbolID kRootId = static_cast<sym::SymbolID>(100);
    int roots = 0;
    // A stop asked from elsewhere while the content with this id is made.
    uint32_t stopAt = 0;
};

// The same number is the flow's key in addStory and the story_name symbol in storyTemplate; the
// two must agree for a container to find its text.
const quor::FlowKey kStory = 900;

// Tests register a story, give the state a section with a template, then ask for pages. A test
// that replaces state has to do the first two again, because flows and section belong to the state
// they were given to.
class AdaptiveLayoutTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        // Container content becomes a box and image content a block, which is why the stories are
        // built of images: their ids are what blocks() reports.
        quor::ContentFactoryTable::add(sym::kSym_container, createBox);
        quor::ContentFactoryTable::add(sym::kSym_image, createBlock);
        view = node();
        // Most expectations rest on the height of 500: two blocks of 200 take 400, and a third
        // would need 600.
        view->setProperty(sym::kSym_PRIVATE_view_width, number(400));
        view->setProperty(sym::kSym_PRIVATE_view_height, number(500));
        // The sections' pages take the same size from the settings.
        settings = std::make_shared<quor::Settings>();
        settings->setWidth(400);
        settings->setHeight(500);
        layoutState = std::make_shared<quor::__LayoutState>(false, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), settings,
                                                            view, quorsdk::SharedPtr<quorsdk::__PropertyList>());
        state = std::make_shared<CountingState>(layoutState);
    }
    void TearDown() override
    {
        // The state goes first, while the factory table and the base fixture's set-up are still in
        // place.
        state.reset();
        // The table is reached through static functions, so factories left in it would carry over
        // into later tests.
        quor::ContentFactoryTable::destroy();
        PropertyTest::TearDown();
    }
    StructurePtr structure(uint32_t id, sym::SymbolID type,
                           std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> properties = {})
    {
        return quor::testing::makeStructure(nullptr, id, type, properties);
    }
    // Blocks of the heights, ids 2000 on.
    StructurePtr story(const std::vector<double> &heights, uint32_t id = 500)
    {
        StructurePtr s = structure(id, sym::kSym_container);
        // Block i gets id 2000 + i, so three heights give 2000, 2001 and 2002. An empty list gives
        // a container without children, which tests fill with chapters of their own.
        for (size_t i = 0; i < heights.size(); ++i)
            s->appendChild(structure(static_cast<uint32_t>(2000 + i), sym::kSym_image,
                                     {{sym::kSym_height, number(heights[i])}, {sym::kSym_width, number(100)}}));
        return s;
    }
    void addStory(const StructurePtr &content)
    {
        // The flow is tied to the state that is current at this moment, so a new state needs a new
        // call.
        state->addStoryFlow(kStory, std::make_shared<quor::__ContentFlowIterator>(state, kStory, content));
    }
    // A root box holding containers that each continue the story: stacked, or, with a
    // height, placed one below the other.
    StructurePtr storyTemplate(int containers = 1, double height = 0)
    {
        StructurePtr root = structure(CountingState::kRootId, sym::kSym_container,
                                      {{sym::kSym_layout, symbol(height > 0 ? sym::kSym_fixed : sym::kSym_vertical)}});
        for (int i = 0; i < containers; ++i) {
            // The containers get ids from 101 on and name the same story, so the second goes on
            // where the first stopped. With break_inside auto a container may be split when its
            // text does not fit.
            StructurePtr c = structure(static_cast<uint32_t>(101 + i), sym::kSym_container,
                                       {{sym::kSym_story_name, symbol(static_cast<sym::SymbolID>(kStory))},
                                        {sym::kSym_break_inside, symbol(sym::kSym_auto)}});
            if (height > 0) {
                c->getPropertyList()->setProperty(sym::kSym_height, number(height), false);
                // For two containers of height 250 the tops are 0 and 250, which fills the 500
                // high page exactly.
                c->getPropertyList()->setProperty(sym::kSym_top, number(height * i), false);
            }
            root->appendChild(c);
        }
        return root;
    }
    // A section whose one template is the structure (none without one).
    static std::shared_ptr<quor::__RenderDocSection> sectionWith(const StructurePtr &t,
                                                                 const std::shared_ptr<quor::Settings> &settings)
    {
        auto section = t ? quor::testing::sectionOf(nullptr, static_cast<sym::SymbolID>(1), {{t, nullptr}})
                         : quor::testing::sectionOf(nullptr, static_cast<sym::SymbolID>(1), {});
        return std::make_shared<quor::__RenderDocSection>(nullptr, settings, section, 1);
    }
    void useTemplate(const StructurePtr &t) { state->setSection(sectionWith(t, settings)); }
    static std::vector<uint32_t> blocks(const Container &c) { return quor::testing::blockIds(c); }

    quor::RenderPropertyListPtr view;
    std::shared_ptr<quor::Settings> settings;
    std::shared_ptr<quor::__LayoutState> layoutState;
    std::shared_ptr<CountingState> state;
};

TEST_F(AdaptiveLayoutTest, PagesFollowTheStoryUntilItEnds)
{
    // Page one takes 2000 and 2001, 400 of 500; 2002 would bring it to 600 and moves to page two.
    addStory(story({200, 200, 200}));
    useTemplate(storyTemplate());
    auto first = state->layoutNextPage();
    ASSERT_TRUE(first);
    EXPECT_EQ(blocks(*first), (std::vector<uint32_t>{2000, 2001}));
    EXPECT_EQ(state->getPageCount(), 1);
    // Phase 1 means that pages are still to come, phase 2 that the section is finished.
    EXPECT_EQ(state->getPhase(), 1);
    auto second = state->layoutNextPage();
    ASSERT_TRUE(second);
    EXPECT_EQ(blocks(*second), (std::vector<uint32_t>{2002}));
    EXPECT_EQ(state->getPhase(), 2);
    EXPECT_EQ(state->layoutNextPage(), nullptr);
    // Once a call has come back without a page, the count reads -1 and no longer the number of
    // pages made.
    EXPECT_EQ(state->getPageCount(), -1);
}

TEST_F(AdaptiveLayoutTest, AStoppedLayoutMakesNoPageAndLeavesTheSectionUnfinished)
{
    // Before the page, while its template is made, and between two blocks of the story.
    struct Case {
        uint32_t stopAt;
        // A stop asked before the page leaves no root made. In the other two cases the root was
        // already counted when the stop came, and no second attempt may follow.
        int roots;
    } cases[] = {{0, 0}, {CountingState::kRootId, 1}, {2001, 1}};
    for (const Case &c : cases) {
        // A stop stays in force and roots keeps counting, so each case starts from a new state
        // with its own story and section.
        state = std::make_shared<CountingState>(layoutState);
        addStory(story({200, 200, 200}));
        useTemplate(storyTemplate());
        if (c.stopAt == 0) state->requestCancel();
        state->stopAt = c.stopAt;
        EXPECT_EQ(state->layoutNextPage(), nullptr) << c.stopAt;
        EXPECT_TRUE(state->isCancelRequested()) << c.stopAt;
        EXPECT_EQ(state->roots, c.roots) << c.stopAt;
        // Phase 2 would tell the caller that the section had ended, although its text was not laid
        // out.
        EXPECT_NE(state->getPhase(), 2) << c.stopAt;
        // The stop outlasts the call that met it: asking again gives no page and makes no further
        // root.
        EXPECT_EQ(state->layoutNextPage(), nullptr) << c.stopAt;
        EXPECT_EQ(state->roots, c.roots) << c.stopAt;
    }
}

TEST_F(AdaptiveLayoutTest, APageKnowsThePositionsLaidOutOnIt)
{
    addStory(story({200, 200, 200}));
    useTemplate(storyTemplate());
    auto first = state->layoutNextPage();
    auto second = state->layoutNextPage();
    ASSERT_TRUE(first && second);
    // A position that names just an element; the rest keeps its default.
    auto at = [](uint32_t id) {
        quorsdk::Position p;
        p.elementId = id;
        return p;
    };
    ASSERT_TRUE(first->getPositionSet());
    const struct {
        uint32_t id;
        // The root is on both pages because the template is made anew for each. Id 2003 is one
        // past the last block, and 0 belongs to no content here, so neither may be found.
        bool onFirst, onSecond;
    } cases[] = {{2000, true, false}, {2001, true, false}, {2002, false, true}, {CountingState::kRootId, true, true},
                 {2003, false, false}, {0, false, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(first->containsPosition(at(c.id)), c.onFirst) << c.id;
        EXPECT_EQ(second->containsPosition(at(c.id)), c.onSecond) << c.id;
    }
}

// The page's box is the section's: its size less its margins. A section without a size
// (a page that keeps a box of its own and has none) lays the page out at the view's size.
TEST_F(AdaptiveLayoutTest, APageTakesItsBoxFromItsSection)
{
    // The sized page is 450 high and takes two blocks of 160, as a third would reach 480. At the
    // view's height of 500 those 480 fit, and the fourth block, at 640, does not.
    const struct {
        bool sized;
        float width, height;
        std::vector<uint32_t> blocks;
    } cases[] = {{true, 350, 450, {2000, 2001}}, {false, 400, 500, {2000, 2001, 2002}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sized);
        *settings = quor::Settings();
        if (c.sized) {
            settings->setWidth(400);
            settings->setHeight(500);
            const double margins[] = {30, 20, 10, 40};
            // The side constants index the array, so they must lie between 0 and 3. Each opposite
            // pair adds up to 50, which gives 400 - 50 = 350 and 500 - 50 = 450.
            for (int side : {quor::kMarginLeft, quor::kMarginRight, quor::kMarginTop, quor::kMarginBottom})
                settings->setMargin(side, margins[side], quor::kSettingsPixels);
        } else {
            // Set to zero explicitly, so that the expected 400 by 500 does not rest on the margins
            // new settings come with.
            for (int side : {quor::kMarginLeft, quor::kMarginRight, quor::kMarginTop, quor::kMarginBottom})
                settings->setMargin(side, 0, quor::kSettingsPixels);
        }
        state = std::make_shared<CountingState>(layoutState);
        addStory(story({160, 160, 160, 160}));
        useTemplate(storyTemplate());
        auto page = state->layoutNextPage();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->getSection(), state->getSection());
        EXPECT_FLOAT_EQ(page->getContentWidth(), c.width);
        EXPECT_FLOAT_EQ(page->getContentHeight(), c.height);
        EXPECT_EQ(blocks(*page), c.blocks);
    }
}

TEST_F(AdaptiveLayoutTest, AStateWithoutASectionMakesNoPage)
{
    addStory(story({200}));
    bool finished = true;
    // Passing a template is not enough: without a section the call returns before any root is
    // made, hence the count of 0 below.
    EXPECT_EQ(state->layoutPage(finished, storyTemplate()), nullptr);
    EXPECT_EQ(state->layoutNextPage(), nullptr);
    EXPECT_EQ(state->roots, 0);
    // The state counts as finished even though the story still has a block waiting.
    EXPECT_EQ(state->getPhase(), 2);
}

TEST_F(AdaptiveLayoutTest, APageThatDoesNotFitIsTriedStrictThenCrossThenMainOverflow)
{
    // Neither block fits a height of 500, so no attempt can succeed until overflow along the main
    // direction is accepted.
    addStory(story({600, 600}));
    useTemplate(storyTemplate());
    // Starts as true so that the check below proves layoutPage wrote false.
    bool finished = true;
    auto page = state->layoutPage(finished);
    ASSERT_TRUE(page);
    // One root per attempt: strict, cross overflow, main overflow. The third accepts 2000 although
    // it is too high, and 2001 stays in the story, so the section is not finished.
    EXPECT_EQ(state->roots, 3);
    EXPECT_FALSE(finished);
    EXPECT_EQ(blocks(*page), (std::vector<uint32_t>{2000}));
    // The policy is strict again for the next page.
    EXPECT_EQ(state->getPolicy()->getRetryCount(), 0);
}

TEST_F(AdaptiveLayoutTest, EscalationStopsAfterTheSecondStep)
{
    // Two steps after the strict start make three attempts in all, the same three roots that the
    // test above counts. The third call returns false, which is what ends the retrying.
    quor::AdaptiveLayoutPolicy policy(settings, state->getRetryState());
    EXPECT_TRUE(policy.escalate());
    EXPECT_TRUE(policy.acceptsCrossOverflow());
    EXPECT_FALSE(policy.acceptsMainOverflow());
    EXPECT_TRUE(policy.escalate());
    EXPECT_TRUE(policy.acceptsMainOverflow());
    EXPECT_FALSE(policy.escalate());
}

TEST_F(AdaptiveLayoutTest, FinishedOrTemplatelessStatesLayOutNothing)
{
    addStory(story({200}));
    // Set before the section is given, so this also shows that a new section with a template and a
    // waiting story does not reopen a finished state.
    state->setPhase(2);
    useTemplate(storyTemplate());
    EXPECT_EQ(state->layoutNextPage(), nullptr);
    EXPECT_EQ(state->roots, 0);

    auto fresh = std::make_shared<CountingState>(layoutState);
    // This section has an empty template list, so the state goes to phase 2 without making a root.
    fresh->setSection(sectionWith(StructurePtr(), settings));
    EXPECT_EQ(fresh->layoutNextPage(), nullptr);
    EXPECT_EQ(fresh->roots, 0);
    EXPECT_EQ(fresh->getPhase(), 2);
}

TEST_F(AdaptiveLayoutTest, AContainerStoppedOnAPageResumesThereOnTheNext)
{
    StructurePtr content = story({}, 501);
    // The chapter lies one level below the story's content. The break therefore falls inside a
    // nested container, and the story's own flow alone cannot say where in the chapter to go on.
    StructurePtr chapter = story({200, 200, 200}, 3000);
    chapter->getPropertyList()->setProperty(sym::kSym_break_inside, symbol(sym::kSym_auto), false);
    content->appendChild(chapter);
    addStory(content);
    useTemplate(storyTemplate());
    auto first = state->layoutNextPage();
    ASSERT_TRUE(first);
    EXPECT_EQ(blocks(*first), (std::vector<uint32_t>{2000, 2001}));
    // The unfinished chapter is recorded under its own id; this entry is what lets page two begin
    // at 2002 and not at 2000 again.
    ASSERT_TRUE(state->continuations().count(3000));
    auto second = state->layoutNextPage();
    ASSERT_TRUE(second);
    EXPECT_EQ(blocks(*second), (std::vector<uint32_t>{2002}));
}

TEST_F(AdaptiveLayoutTest, TwoContainersOfOneStoryContinueOneText)
{
    addStory(story({200, 200, 200, 200}));
    // Each container is 250 high and holds one block of 200, as two would need 400. Page one
    // therefore has 2000 in the first and 2001 in the second, and page two has 2002 and 2003.
    useTemplate(storyTemplate(2, 250));
    auto page = state->layoutNextPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(blocks(*page), (std::vector<uint32_t>{2000, 2001}));
    // Template content starts afresh on every page: none of its ids continue.
    for (uint32_t id : {100u, 101u, 102u}) EXPECT_FALSE(state->continuations().count(id)) << id;
    auto next = state->layoutNextPage();
    ASSERT_TRUE(next);
    EXPECT_EQ(blocks(*next), (std::vector<uint32_t>{2002, 2003}));
}

TEST_F(AdaptiveLayoutTest, SavedPositionsReplaceOnlyMissingOrFinishedEntries)
{
    StructurePtr chapter = story({200, 200, 200}, 3000);
    auto first = state->createContentFlowIterator(chapter, quor::kDefaultFlowKey);
    // No entry: the flow itself; the container it held for its item is let go.
    ASSERT_TRUE(first->getCurrentContainer(nullptr));
    // False asks for the flow itself to be recorded, not a copy, so the lookup below must return
    // the very same object.
    first->saveToOwner(false);
    EXPECT_EQ(state->findFlowForId(3000), first);
    EXPECT_FALSE(first->holdsContainer());

    // An entry that is not at its end stays.
    auto other = std::make_shared<quor::__ContentFlowIterator>(state, quor::kDefaultFlowKey, chapter);
    other->saveToOwner(false);
    EXPECT_EQ(state->findFlowForId(3000), first);

    // With the copy flag the entry is a copy standing where the flow stands, which does not
    // move with the flow.
    other->next();
    // The entry of first is still unfinished, yet it gives way here: with the copy flag the rule
    // that an open entry stays does not apply.
    other->saveToOwner(true);
    auto copy = state->findFlowForId(3000);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, other);
    // One step has been taken, so flow and copy both stand at the second block. After the next
    // step the flow is at the third and the copy has not moved.
    EXPECT_EQ(copy->getCurrentStructure(), chapter->getChildren()[1]);
    other->next();
    EXPECT_EQ(copy->getCurrentStructure(), chapter->getChildren()[1]);

    // An entry at its end is replaced.
    while (!copy->isAtEnd()) copy->next();
    // The lookup returned the recorded entry itself, so running it to its end finished the entry
    // in the state, and first may now take its place.
    first->saveToOwner(false);
    EXPECT_EQ(state->findFlowForId(3000), first);
}

TEST_F(AdaptiveLayoutTest, FinishedContentsLetTheirFlowsGo)
{
    StructurePtr content = story({}, 501);
    StructurePtr chapter = story({200, 200, 200}, 3000);
    chapter->getPropertyList()->setProperty(sym::kSym_break_inside, symbol(sym::kSym_auto), false);
    content->appendChild(chapter);
    // The second chapter is 1200 high, so the story still has text after the first chapter ends
    // and the section stays open for the pages below.
    content->appendChild(story({200, 200, 200, 200, 200, 200}, 3001));
    addStory(content);
    useTemplate(storyTemplate());
    ASSERT_TRUE(state->layoutNextPage());
    // Held weakly, so that the test itself does not keep the flow alive.
    std::weak_ptr<quor::__ContentFlowIterator> chapterFlow = state->findFlowForId(3000);
    ASSERT_FALSE(chapterFlow.expired());
    ASSERT_TRUE(state->layoutNextPage());
    ASSERT_TRUE(state->layoutNextPage());
    // The chapter finished on page 2: its content still answers as finished, without the
    // flow that walked it.
    auto finished = state->findFlowForId(3000);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(finished->isAtEnd());
    // The entry found above is still held while this pointer has expired, so the finished answer
    // comes from a different object than the flow of page one.
    EXPECT_TRUE(chapterFlow.expired());
}

TEST_F(AdaptiveLayoutTest, AStateWithAParentRecordsNoContinuations)
{
    auto child = std::make_shared<__AdaptiveLayoutState>(layoutState, state.get());
    StructurePtr chapter = story({200, 200}, 3000);
    auto flow = child->createContentFlowIterator(chapter, quor::kDefaultFlowKey);
    // The flow is left standing between the two blocks, a place a state without a parent would
    // record.
    flow->next();
    flow->saveToOwner(false);
    EXPECT_TRUE(child->continuations().empty());
    // Its story flows come from the parent.
    addStory(story({200}));
    // The story was added after the child was made, so the child has to ask its parent at the time
    // of the lookup.
    EXPECT_EQ(child->getStoryFlow(kStory), state->getStoryFlow(kStory));
}

TEST_F(AdaptiveLayoutTest, ContainersNestedTooDeepAreRefusedAndSkipped)
{
    // 100000 levels of containers, each holding the next.
    std::vector<StructurePtr> levels;
    // The vector keeps a reference to every level, which lets the test take the chain apart at the
    // end.
    levels.push_back(structure(CountingState::kRootId, sym::kSym_container));
    for (uint32_t i = 1; i < 100000; ++i) {
        levels.push_back(structure(10000 + i, sym::kSym_container));
        levels[i - 1]->appendChild(levels[i]);
    }
    // The template is passed to layoutPage directly, but the state still needs a section, since
    // without one it makes no page.
    useTemplate(StructurePtr());
    ::testing::internal::CaptureStdout();
    bool finished = false;
    auto page = state->layoutPage(finished, levels.front());
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(page);
    // Page, then 256 levels: the deepest one made has 256 ancestors.
    int depth = 0;
    // Follows the first child down from the page and counts the steps, so the page itself is not
    // included.
    for (const Container *c = page.get(); !c->getChildren().empty(); c = c->getChildren().front()) ++depth;
    EXPECT_EQ(depth, __AdaptiveLayoutState::kMaxNesting - 1);
    size_t lines = 0;
    for (size_t at = log.find("QUOR-ERROR:   "); at != std::string::npos; at = log.find("QUOR-ERROR:   ", at + 1)) ++lines;
    // One error line for almost 100000 levels over the limit shows that the refused container is
    // skipped along with its content, not tried again level by level.
    EXPECT_EQ(lines, 1u) << log.substr(0, 200);
    page.reset();
    // Taken apart from the top, so that no destructor recurses 100000 deep.
    for (auto &level : levels) level->removeAllChildren();
}

// A structure's list still linked under the list of an earlier pass: attached under a new
// parent it answers from that parent alone; made without a parent it keeps its chain.
TEST_F(AdaptiveLayoutTest, AContainerMadeUnderAParentInheritsFromItNotFromTheListsEarlierParent)
{
    const quorsdk::SharedPtr<quorsdk::__PropertyList> stale = quorsdk::__PropertyList::create(nullptr);
    ASSERT_TRUE(stale);
    stale->setProperty(sym::kSym_font_size, number(30), false);
    stale->setProperty(sym::kSym_text_alignment, symbol(sym::kSym_center), false);
    const auto inheritable = [](sym::SymbolID id) { return quorsdk::SymbolTable::isInheritable(id); };
    // Guards the test's own premise: properties that are not inherited would never come from an
    // earlier parent, and the checks below would prove nothing.
    ASSERT_TRUE(inheritable(sym::kSym_font_size) && inheritable(sym::kSym_text_alignment));

    quor::RenderPropertyListPtr parentList = node();
    parentList->setProperty(sym::kSym_font_size, number(12));
    // Containers made under this parent point back to it; made is destroyed at the end of each
    // pass, while the parent still stands.
    Container parent(parentList);
    for (bool withParent : {true, false}) {
        SCOPED_TRACE(withParent);
        StructurePtr s = structure(700, sym::kSym_container, {{sym::kSym_width, number(50)}});
        // Linked by hand, as a list would be that an earlier pass had left under another parent.
        s->getPropertyList()->parent = stale;
        std::unique_ptr<Container> made = state->createContainerForContent(s, withParent ? &parent : nullptr);
        ASSERT_TRUE(made);
        const quor::RenderPropertyListPtr &list = made->getRenderProperties();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->getPropertyList(), s->getPropertyList());
        EXPECT_EQ(list->getContext(), layoutState.get());
        EXPECT_FLOAT_EQ(list->getProperty(sym::kSym_width).getFloat(), 50);
        if (withParent) {
            EXPECT_EQ(made->getParent(), &parent);
            EXPECT_EQ(list->getParent(), parentList);
            // The structure's own list is linked anew too, not just the render list around it.
            EXPECT_EQ(list->getPropertyList()->parent, parentList->getPropertyList());
            EXPECT_FLOAT_EQ(list->getProperty(sym::kSym_font_size).getFloat(), 12);
            // The parent sets no alignment, so unset is the right answer; centre would mean the
            // earlier list was still being asked.
            EXPECT_TRUE(list->getProperty(sym::kSym_text_alignment).isUnset());
        } else {
            ASSERT_TRUE(list->getParent());
            // Without a parent container the earlier list gets a render list of its own, in the
            // same layout context, and the chain ends there.
            EXPECT_EQ(list->getParent()->getPropertyList(), stale);
            EXPECT_EQ(list->getParent()->getContext(), layoutState.get());
            EXPECT_FALSE(list->getParent()->getParent());
            EXPECT_FLOAT_EQ(list->getProperty(sym::kSym_font_size).getFloat(), 30);
            EXPECT_EQ(list->getProperty(sym::kSym_text_alignment).getPayload(), static_cast<int32_t>(sym::kSym_center));
        }
        s->getPropertyList()->parent.reset();
    }
}

TEST_F(AdaptiveLayoutTest, SectionLayoutModeReshapesTemplatesThatPanAndZoom)
{
    const PropertyValue percent100 = number(100, sym::kUnitPercent), percent150 = number(150, sym::kUnitPercent);
    struct Case {
        int32_t mode;
        float zoom;
        bool panZoom;
        PropertyValue layout, fixedWidth, width, fixedHeight, height;
    } cases[] = {
        // The view's width, the heights left to the content.
        {2, 1.0f, true, symbol(sym::kSym_overflow), percent100, percent100, PropertyValue(), PropertyValue()},
        // Zoomed: fixed sizes at the zoom, the template's own box the view's.
        {1, 1.5f, true, symbol(sym::kSym_overflow), percent150, percent100, percent150, percent100},
        // Neither: a plain vertical template.
        {1, 1.0f, true, symbol(sym::kSym_vertical), PropertyValue(), PropertyValue(), PropertyValue(), PropertyValue()},
        // Without pan_zoom, or without a mode, nothing changes.
        {2, 1.0f, false, PropertyValue(), PropertyValue(), number(50), number(300), number(300)},
        {0, 1.5f, true, PropertyValue(), PropertyValue(), number(50), number(300), number(300)},
    };
    for (const Case &c : cases) {
        *settings = quor::Settings();
        // Mode 0 leaves the setting untouched, which is the case without a mode.
        if (c.mode) settings->setSectionLayout(c.mode);
        settings->setContentZoom(c.zoom);
        // Starts with a width, a height and a fixed height, so that a removed property can be told
        // from one never set. The structure is new for each case because the call changes its list
        // in place.
        StructurePtr t = structure(100, sym::kSym_container,
                                   {{sym::kSym_width, number(50)}, {sym::kSym_fixed_height, number(300)},
                                    {sym::kSym_height, number(300)}});
        if (c.panZoom) t->getPropertyList()->setProperty(sym::kSym_pan_zoom, symbol(sym::kSym_enabled), false);
        state->applySectionLayoutMode(t);
        const quorsdk::__PropertyList &list = *t->getPropertyList();
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " zoom " << c.zoom << " pan_zoom " << c.panZoom);
        // A default PropertyValue in the table means that the property must be absent. In the
        // third case the template thus loses its width of 50 and both heights of 300, and gains a
        // vertical layout.
        EXPECT_EQ(list.getProperty(sym::kSym_layout), c.layout);
        EXPECT_EQ(list.getProperty(sym::kSym_fixed_width), c.fixedWidth);
        EXPECT_EQ(list.getProperty(sym::kSym_width), c.width);
        EXPECT_EQ(list.getProperty(sym::kSym_fixed_height), c.fixedHeight);
        EXPECT_EQ(list.getProperty(sym::kSym_height), c.height);
    }
}

// A book whose metadata is a list of properties.
class MetadataBook : public quorsdk_test::BookDouble {
public:
    MetadataBook() : properties(quorsdk::__PropertyList::create(this))
    {
        quorsdk::BookMetadata *own = new quorsdk::BookMetadata(this);
        // The metadata works on the same list that the member holds, so properties a test sets
        // after construction are seen through getMetadata.
        own->setProperties(properties);
        metadata.reset(own);
    }
    int getMetadata(quorsdk::SharedPtr<quorsdk::IMetadata> &out) override
    {
        out = metadata;
        return 0;
    }
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties;
    quorsdk::SharedPtr<quorsdk::IMetadata> metadata;
};

// Records the scales sent down the page.
class ScaleProbe : public Container {
public:
    using Container::Container;
    // An empty list means that no scale was sent, which differs from a scale of 1.0 sent once.
    void afterLayout(double scale) override { scales.push_back(scale); }
    std::vector<double> scales;
};

TEST_F(AdaptiveLayoutTest, AMagazinePageIsToldItsFitScale)
{
    // The scale is the smaller of width over narrow and height over wide. For 200 by 400 that is
    // 0.5 against 0.8, so 0.5; for 1000 by 800 it is 2.5 against 1.6, so 1.6. Landscape divides by
    // 500 and 400 and gets 2.0 both ways. MAGZ must be a whole word of the list, so MAGZINE gets
    // nothing.
    struct Case {
        const char *types;
        bool landscape;
        int32_t narrow, wide;
        float w, h;
        std::vector<double> expected;
    } cases[] = {
        {"MAGZ", false, 400, 500, 400, 500, {1.0}},
        {"PDOC MAGZ", false, 400, 500, 200, 400, {0.5}},
        // Landscape with w > h swaps the targets.
        {"MAGZ", true, 400, 500, 1000, 800, {2.0}},
        {"MAGZ", false, 400, 500, 1000, 800, {1.6}},
        {"EBOK", false, 400, 500, 400, 500, {}},
        {"MAGZINE", false, 400, 500, 400, 500, {}},
        // A target of no size scales nothing (no division by zero).
        {"MAGZ", false, 0, 500, 400, 500, {}},
    };
    for (const Case &c : cases) {
        MetadataBook book;
        book.properties->setProperty(sym::kSym_qtv_content_type, book.string(c.types), false);
        book.properties->setProperty(sym::kSym_support_landscape,
                                     c.landscape ? PropertyValue::makeTrue() : PropertyValue::makeFalse(), false);
        book.properties->setProperty(sym::kSym_target_NarrowDimension, PropertyValue::setInteger(c.narrow, sym::kUnitNone), false);
        book.properties->setProperty(sym::kSym_target_WideDimension, PropertyValue::setInteger(c.wide, sym::kUnitNone), false);
        quor::RenderDocPage page(node());
        page.setContentSize(c.w, c.h);
        // The page is given a plain pointer; the book is declared before it and therefore outlives
        // it.
        page.setBook(&book);
        auto *probe = new ScaleProbe(node());
        page.addChild(probe);
        state->applyMagazineScale(page);
        EXPECT_EQ(probe->scales, c.expected) << c.types << " " << c.w << "x" << c.h;
    }
    // Without the dimensions the page stays unscaled.
    MetadataBook book;
    book.properties->setProperty(sym::kSym_qtv_content_type, book.string("MAGZ"), false);
    quor::RenderDocPage page(node());
    page.setContentSize(400, 500);
    page.setBook(&book);
    auto *probe = new ScaleProbe(node());
    page.addChild(probe);
    state->applyMagazineScale(page);
    EXPECT_TRUE(probe->scales.empty());
}

TEST(TemplateIdsTest, CollectedWithoutRecursion)
{
    // This test has no fixture, so it sets up the factory itself. The inner block makes sure that
    // the structures are gone before terminate.
    quorsdk::BookFactory::initialize();
    {
        std::vector<StructurePtr> levels;
        levels.push_back(StructurePtr(new quorsdk::Structure(nullptr, static_cast<sym::SymbolID>(1))));
        // A chain of 200000 levels would exhaust the stack of a walk that called itself once per
        // level.
        for (uint32_t i = 1; i < 200000; ++i) {
            levels.push_back(StructurePtr(new quorsdk::Structure(nullptr, static_cast<sym::SymbolID>(i + 1))));
            levels[i - 1]->appendChild(levels[i]);
        }
        std::vector<uint32_t> ids;
        quor::collectContentIds(levels.front(), ids);
        EXPECT_EQ(ids.size(), 200000u);
        // The vector still holds both ends of each link as it is cut, so the structures are later
        // destroyed one by one.
        for (auto &level : levels) level->removeAllChildren();
    }
    quorsdk::BookFactory::terminate();
}

}  // namespace

namespace {

// A float that never finds room.
class WaitingFloat : public quor::PendingFloat {
public:
    explicit WaitingFloat(const quor::RenderPropertyListPtr &list) : m_list(list) {}
    void prepare(quor::TextContent &) override {}
    quor::__RenderPropertyList &getProperties() override { return *m_list; }
    // Never reports a place, so the float can leave the queue only by being cleared or taken.
    int32_t layoutIn(const quor::Rectangle &) override { return kCarryOver; }
    void carryOver() override {}
    std::unique_ptr<Container> takeContainer() override { return nullptr; }

private:
    quor::RenderPropertyListPtr m_list;
};

TEST_F(AdaptiveLayoutTest, AFloatCarriedOverKeepsTheSectionOpenUntilItIsCleared)
{
    // A story without blocks has nothing left to lay out, so from here on the pending float alone
    // decides whether the section is complete.
    StructurePtr content = story({});
    addStory(content);
    EXPECT_TRUE(state->isComplete());
    layoutState->addPendingItem(std::unique_ptr<quor::PendingFloat>(new WaitingFloat(node())));
    EXPECT_FALSE(state->isComplete());
    state->clear();
    EXPECT_FALSE(layoutState->hasPendingItems());
    layoutState->addPendingItem(std::unique_ptr<quor::PendingFloat>(new WaitingFloat(node())));
    // Taking the float hands it to the test and empties the queue, so a second call returns null
    // and the section can be complete again.
    std::unique_ptr<quor::PendingFloat> taken = layoutState->takePendingItem();
    ASSERT_TRUE(taken);
    EXPECT_FALSE(layoutState->takePendingItem());
    addStory(content);
    EXPECT_TRUE(state->isComplete());
}

}  // namespace

// The anchors collected while a page is laid out go to the page, and the next page starts
// without any; the page's scale-to-fit offsets are computed once it is laid out.
TEST_F(AdaptiveLayoutTest, APageTakesTheNoteAnchorsCollectedForIt)
{
    addStory(story({200}));
    useTemplate(storyTemplate());
    // A made-up address that is compared and must never be followed; it shows that the pointer
    // reaches the page unchanged, as the null one does.
    quor::Container *marker = reinterpret_cast<quor::Container *>(static_cast<uintptr_t>(0x40));
    const struct {
        uint32_t id;
        quor::Container *container;
    } collected[] = {{2000, nullptr}, {2001, marker}};
    for (const auto &c : collected) {
        quor::NoteAnchor anchor;
        anchor.position.elementId = c.id;
        anchor.container = c.container;
        // Put in by hand before the layout, in the place where anchors gather while a page is
        // made.
        state->getRetryState()->anchors().push_back(anchor);
    }
    auto page = state->layoutNextPage();
    ASSERT_TRUE(page);
    // Has to stop the test on failure, because the loop below indexes both entries.
    ASSERT_EQ(page->noteAnchors().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(page->noteAnchors()[i].position.elementId, collected[i].id);
        EXPECT_EQ(page->noteAnchors()[i].container, collected[i].container);
    }
    EXPECT_TRUE(state->getRetryState()->anchors().empty());
    EXPECT_TRUE(page->hasScaleFitOffsets());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(page->getScaleFitOffsets()[i], 0.0f) << i;
}
