// Sections laid out through the composition root's page services: render sections over the
// book's sections, page templates chosen by their conditions, page sets chained page by page,
// and the render conditions reading the paginator behind the layout state.
#include <memory>
#include <vector>

#include "BookDouble.h"
#include "BookPositionInfo.h"
#include "StoryLine.h"
#include "interface/Composition.h"
#include "interface/Document.h"
#include "interface/QuorException.h"
#include "interface/Settings.h"
#include "render/container/ContentFactoryTable.h"
#include "render/container/LayoutState.h"
#include "render/container/RangeRects.h"
#include "render/container/RenderDocPage.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/RenderConditions.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/tests/SectionTemplates.h"
#include "render/structure/tests/ViewFixtures.h"
#include "services/testing/FakePageSetOwner.h"

using quor::Container;
using quorsdk::PropertyValue;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
using ::testing::Return;
namespace sym = quorsdk;

namespace {

// Content compares ids with these values and nothing else. They follow one another, so kSection +
// 1 is 7001, the value of kShortStory: the name of a story, but of no section.
const sym::SymbolID kSection = static_cast<sym::SymbolID>(7000);
const sym::SymbolID kShortStory = static_cast<sym::SymbolID>(7001);
const sym::SymbolID kLongStory = static_cast<sym::SymbolID>(7002);

// Every range converts to an empty set of pieces.
class PositionInfo : public view_test::PositionInfo {
public:
    // Returns 0 and leaves the set as the caller passed it, so a range over this book succeeds
    // without giving a single piece. The rectangle query near the end of the chain test depends on
    // this.
    int getPositionSetForRange(const quorsdk::Position &, const quorsdk::Position &, quorsdk::__PositionSet &) override
    {
        return 0;
    }
};

// Serves the section and the stories that SetUp puts into its public fields. Both lookups return 0
// when they fill in out; when nothing matches they return 13 and leave out as it was.
class Content : public quorsdk_test::ContentDouble {
public:
    int getSection(quorsdk::SharedPtr<quorsdk::IDocSection> &out, sym::SymbolID id) override
    {
        // The null check covers the time before SetUp has stored a section: the right id then
        // answers 13 too, instead of handing out an empty pointer as a success.
        if (id != kSection || !section) return 13;
        out = section;
        return 0;
    }
    int getStoryLine(quorsdk::SharedPtr<quorsdk::IStoryLine> &out, sym::SymbolID id) override
    {
        for (const auto &story : stories) {
            // Set back to 0 for every story, because the result of getStoryName is not looked at:
            // a call that fills in nothing then cannot match through the name of the story before
            // it.
            sym::SymbolID name = 0;
            story->getStoryName(name);
            if (name == id) {
                out = story;
                return 0;
            }
        }
        return 13;
    }
    quorsdk::SharedPtr<quorsdk::IDocSection> section;
    std::vector<quorsdk::SharedPtr<quorsdk::IStoryLine>> stories;
};

class Book : public quorsdk_test::BookDouble {
public:
    // Installing Content here is what makes the unchecked static_cast in sections() valid. A test
    // that sets content of another type must not call sections() afterwards.
    Book() { setContent(new Content); }
    int getBookPositionInfo(quorsdk::SharedPtr<quorsdk::IBookPositionInfo> &out) override
    {
        out = quorsdk::SharedPtr<quorsdk::IBookPositionInfo>(new PositionInfo);
        return 0;
    }
    Content *sections() { return static_cast<Content *>(content()); }
};

// What one evaluation of the first template's condition saw.
struct Seen {
    int32_t localPage;
    bool firstPage;
    // A story flag is true if the story is registered with the layout and not yet at its end.
    // False therefore has two meanings, not registered yet or used up, and the chain test meets
    // both.
    bool shortStoryHasContent;
    bool longStoryHasContent;
};

// Builds a book of one section with two page templates and two stories, and an owner that hands
// out its document and settings. Tests go from the owner to a render section, from that to a
// layout state, and then ask for page after page. The first template's condition is record(), so
// every choice of a template also leaves an entry in seen.
class SectionPagesTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        // Puts the composition root's services in place until root is reset, so that
        // quor::services() in the tests and in record() reaches the real page and container
        // services.
        root.reset(new quor::ScopedServices(rootSet()));
        quor::ContentFactoryTable::add(sym::kSym_container, quor::testing::createBox);
        quor::ContentFactoryTable::add(sym::kSym_image, quor::testing::createBlock);
        book = new Book;
        // The shared pointer keeps the book alive; book is a plain pointer beside it for reaching
        // the double's own methods, and is valid just as long as bookPtr holds on.
        bookPtr.reset(book);
        // On a page 500 high the short story's 100 and one block of 300 take 400. A second block
        // of 300 would need 700, so it has to wait for the next page.
        book->sections()->stories.push_back(story(kShortStory, {100}, 3000));
        book->sections()->stories.push_back(story(kLongStory, {300, 300, 300}, 2000));
        // The first page has its own template, locked to landscape; the others the plain one.
        book->sections()->section = quor::testing::sectionOf(
            book, kSection,
            {{storyTemplate(100, sym::kSym_landscape), [this](auto *context) { return record(context); }},
             {storyTemplate(200, sym::kSym_none), nullptr}});
        // Has to exist before the ON_CALL below, since Return stores the pointer that
        // document.get() gives at that moment. The settings are returned through a lambda instead,
        // which reads the member at each call.
        document.reset(new quor::Document(bookPtr));
        settings = std::make_shared<quor::Settings>();
        settings->setWidth(400);
        settings->setHeight(500);
        ON_CALL(owner, getDocument()).WillByDefault(Return(document.get()));
        ON_CALL(owner, getSharedSettings()).WillByDefault([this] { return settings; });
    }
    void TearDown() override
    {
        // Document and book are let go while the root services and the content factories are still
        // in place; the services go after the factory table is emptied, and the base fixture comes
        // last.
        document.reset();
        bookPtr.reset();
        quor::ContentFactoryTable::destroy();
        root.reset();
        PropertyTest::TearDown();
    }
    static quor::Services rootSet()
    {
        // Fills in just the page and container services, the two groups these tests call. The
        // other entries keep what a default Services holds.
        quor::Services s;
        s.pages = &quor::rootPageServices();
        s.containers = &quor::rootContainerServices();
        return s;
    }
    StructurePtr structure(uint32_t id, sym::SymbolID type,
                           std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> properties = {})
    {
        return quor::testing::makeStructure(book, id, type, properties);
    }
    // A storyline of blocks of the heights, ids from the first on.
    quorsdk::SharedPtr<quorsdk::IStoryLine> story(sym::SymbolID name, const std::vector<double> &heights, uint32_t first)
    {
        quorsdk::SharedPtr<quorsdk::IStoryLine> line(new quorsdk::StoryLine(book, name));
        // The block ids count up from first, so the numbers a page reports show which story a
        // block came from and its place there: 2001 is the second block of the long story.
        for (size_t i = 0; i < heights.size(); ++i)
            line->getStructure()->appendChild(structure(static_cast<uint32_t>(first + i), sym::kSym_image,
                                                        {{sym::kSym_height, number(heights[i])},
                                                         {sym::kSym_width, number(100)}}));
        return line;
    }
    // A box holding a container of each story, the short one first.
    StructurePtr storyTemplate(uint32_t id, sym::SymbolID orientationLock)
    {
        StructurePtr t = structure(id, sym::kSym_container,
                                   {{sym::kSym_layout, symbol(sym::kSym_vertical)},
                                    {sym::kSym_orientation_lock, symbol(orientationLock)}});
        // The comparison adds 0 or 1 to the id: template 100 gets the children 101 and 102,
        // template 200 gets 201 and 202. Breaking inside is allowed, which lets a story stop
        // within its container and go on with the next page.
        for (sym::SymbolID name : {kShortStory, kLongStory})
            t->appendChild(structure(id + 1 + (name == kLongStory), sym::kSym_container,
                                     {{sym::kSym_story_name, symbol(name)},
                                      {sym::kSym_break_inside, symbol(sym::kSym_auto)}}));
        return t;
    }
    // Evaluates the render conditions in the template's context: true on the first page.
    bool record(quorsdk::ICondition::IConditionContext *context)
    {
        // Conditions are handed the general context type; the layout state is reachable through
        // the render context alone, hence the cast. The EXPECT reports a wrong context but does
        // not return, so the check after it is needed to avoid a null access.
        auto *own = dynamic_cast<quor::RenderConditionContext *>(context);
        EXPECT_TRUE(own && own->getLayoutState());
        if (!own || !own->getLayoutState()) return false;
        Seen s;
        s.localPage = quor::Value_LocalPage().evaluate(context).getInt();
        s.firstPage = quor::Value_FirstLocalPage().evaluate(context) == PropertyValue::makeTrue();
        bool atEnd = true;
        // The order of the operands matters: atEnd is read after the call has had the chance to
        // set it. An unregistered story ends the expression before that.
        s.shortStoryHasContent =
            quor::services().containers->hasRegisteredContent(own->getLayoutState(), kShortStory, &atEnd) && !atEnd;
        s.longStoryHasContent =
            quor::services().containers->hasRegisteredContent(own->getLayoutState(), kLongStory, &atEnd) && !atEnd;
        seen.push_back(s);
        // True on page 1 picks the landscape template. On later pages the result is false and the
        // choice falls to the second template, which has no condition.
        return s.firstPage;
    }
    static std::vector<uint32_t> blocks(const Container &c) { return quor::testing::blockIds(c); }

    std::unique_ptr<quor::ScopedServices> root;
    Book *book = nullptr;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> bookPtr;
    std::unique_ptr<quor::Document> document;
    std::shared_ptr<quor::Settings> settings;
    ::testing::NiceMock<quor::testing::FakePageSetOwner> owner;
    // Grows by one entry for each evaluation of the first template's condition. The chain test
    // takes the index as the page, so entry 0 belongs to page 1.
    std::vector<Seen> seen;
};

TEST_F(SectionPagesTest, ASectionIsLaidOutAsAChainOfPageSets)
{
    quor::PageServices &pages = *quor::services().pages;
    std::shared_ptr<quor::__RenderDocSection> section = pages.createRenderSection(owner, kSection);
    ASSERT_TRUE(section);
    EXPECT_EQ(pages.getSectionId(*section), static_cast<int32_t>(kSection));
    std::shared_ptr<quor::__LayoutState> state = pages.createLayoutState(section);
    ASSERT_TRUE(state);

    // Each 300-high block of the long story takes a 500-high page of its own.
    std::vector<std::shared_ptr<quor::PageObjectBase>> sets;
    while (auto set = pages.layoutNextPage(*state)) {
        // Checked before the new set is stored, so a size of 2 means the third page has just been
        // made. Completion must show with that page already, not first with the null that follows
        // it.
        EXPECT_EQ(pages.isLayoutComplete(*state), sets.size() == 2);
        sets.push_back(set);
        // Ends the test if the layout goes on past the third page; without it a layout that makes
        // no progress would loop forever.
        ASSERT_LE(sets.size(), 3u);
        if (sets.size() == 1) {
            // The short story ended on the first page: registered, at its end.
            bool atEnd = false;
            EXPECT_TRUE(quor::services().containers->hasRegisteredContent(state.get(), kShortStory, &atEnd));
            EXPECT_TRUE(atEnd);
        }
    }
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_TRUE(pages.isLayoutComplete(*state));
    for (size_t i = 0; i < sets.size(); ++i) {
        // The links are compared after the loop because a set's successor does not exist until the
        // next page has been laid out. The first set must have no predecessor and the last one no
        // successor.
        EXPECT_EQ(sets[i]->nextLink(), i + 1 < sets.size() ? sets[i + 1] : nullptr) << i;
        EXPECT_EQ(sets[i]->lockPrevious().lock(), i > 0 ? sets[i - 1] : nullptr) << i;
        std::shared_ptr<quor::RenderDocPage> page = sets[i]->getPage();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->getSection(), section);
        EXPECT_EQ(page->getBook(), book);
        EXPECT_EQ(page->isRightToLeft(), document->isRightToLeft());
        EXPECT_EQ(page->getLayoutMode(), 241u);
        // The first page's template locks it to landscape; the plain template does not.
        EXPECT_EQ(page->getOrientationLock(), i == 0 ? sym::kSym_landscape : sym::kSym_none) << i;
    }
    // Page 1 holds 100 + 300 = 400 of 500. The pages after it hold one block each, because two
    // would need 600.
    EXPECT_EQ(blocks(*sets[0]->getPage()), (std::vector<uint32_t>{3000, 2000}));
    EXPECT_EQ(blocks(*sets[1]->getPage()), (std::vector<uint32_t>{2001}));
    EXPECT_EQ(blocks(*sets[2]->getPage()), (std::vector<uint32_t>{2002}));

    // The first template's condition saw the page number and the stories: the short one is
    // used up after the first page.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].localPage, 1);
    EXPECT_TRUE(seen[0].firstPage);
    // Stories are registered as the first page asks for them.
    EXPECT_FALSE(seen[0].shortStoryHasContent);
    EXPECT_FALSE(seen[0].longStoryHasContent);
    EXPECT_EQ(seen[1].localPage, 2);
    EXPECT_FALSE(seen[1].firstPage);
    // By now the short story is registered but used up, so its flag is false for another reason
    // than on page 1. The long story still has 2001 and 2002 to place.
    EXPECT_FALSE(seen[1].shortStoryHasContent);
    EXPECT_TRUE(seen[1].longStoryHasContent);
    EXPECT_EQ(seen[2].localPage, 3);

    // The page knows its book: range rectangles are asked of its position information.
    quorsdk::Position from, to;
    // Both ends of the range lie on block 2000, which is on the first page, so the answer does not
    // come from asking about an element the page lacks. The book's position information gives no
    // pieces for it, and 1001 is the result expected then.
    from.elementId = to.elementId = 2000;
    std::vector<quor::Rectangle> rects;
    EXPECT_EQ(quor::collectRangeRects(from, to, quor::QuorTransform(), sets[0]->getPage().get(), rects, nullptr,
                                      nullptr),
              1001);
    // Asking again after the end gives null again, so a caller may repeat the call on a finished
    // state.
    EXPECT_EQ(pages.layoutNextPage(*state), nullptr);
}

TEST_F(SectionPagesTest, EveryPageTakesTheRetryMode)
{
    for (bool flowRetry : {false, true}) {
        // Set before the render section and the layout state are created, so that both are made
        // under the mode being tested.
        settings->setAdaptiveLayout(flowRetry);
        quor::PageServices &pages = *quor::services().pages;
        std::shared_ptr<quor::__LayoutState> state = pages.createLayoutState(pages.createRenderSection(owner, kSection));
        ASSERT_TRUE(state);
        int made = 0;
        while (auto set = pages.layoutNextPage(*state)) {
            // The count is raised inside the assertion, which also bounds the loop: a layout that
            // never ends fails at the tenth page.
            ASSERT_LT(++made, 10);
            EXPECT_EQ(set->getPage()->getLayoutMode(), flowRetry ? 1u : 241u) << made;
        }
        // One page would not show that later pages take the mode too. The exact number is left
        // open, as this test is not about where the pages break.
        EXPECT_GT(made, 1);
    }
}

TEST_F(SectionPagesTest, UnknownSectionsAndStatesWithoutPaginatorMakeNothing)
{
    quor::PageServices &pages = *quor::services().pages;
    EXPECT_EQ(pages.createRenderSection(owner, 0), nullptr);
    // This is 7001, an id the book does know, but as the short story. Looking up a section must
    // not find it.
    EXPECT_EQ(pages.createRenderSection(owner, kSection + 1), nullptr);
    ::testing::NiceMock<quor::testing::FakePageSetOwner> bare;
    // This owner has none of the ON_CALL answers of SetUp, so it offers neither the fixture's
    // document nor its settings, and a valid section id alone is not enough.
    EXPECT_EQ(pages.createRenderSection(bare, kSection), nullptr);
    EXPECT_EQ(pages.createLayoutState(nullptr), nullptr);
    // A state no paginator lays out is complete and has no next page.
    quor::__LayoutState plain(false, bookPtr, settings, node(), quorsdk::SharedPtr<quorsdk::__PropertyList>());
    EXPECT_TRUE(pages.isLayoutComplete(plain));
    EXPECT_EQ(pages.layoutNextPage(plain), nullptr);
    // Nor does a state whose paginator is gone.
    std::shared_ptr<quor::__LayoutState> state = pages.createLayoutState(pages.createRenderSection(owner, kSection));
    // The copy refers to the paginator without keeping it alive. With state released the paginator
    // is gone, and the copy must answer as one that has none: complete, and on page 0.
    quor::__LayoutState copy(*state);
    state.reset();
    EXPECT_TRUE(pages.isLayoutComplete(copy));
    EXPECT_EQ(quor::services().containers->getLocalPageNumber(&copy), 0);
}

TEST_F(SectionPagesTest, AStructureLayoutGoesOnFromACopyOfThePagesStateAndLeavesItAlone)
{
    quor::PageServices &pages = *quor::services().pages;
    std::shared_ptr<quor::__RenderDocSection> section = pages.createRenderSection(owner, kSection);
    std::shared_ptr<quor::__LayoutState> state = pages.createLayoutState(section);
    ASSERT_TRUE(state);
    // One page is laid out first, so that the copy starts in the middle of the section, where a
    // copy that began again from the start would be noticed.
    ASSERT_TRUE(pages.layoutNextPage(*state));
    // A value other than the initial 0, by which the copy can be seen to have taken over the
    // state's fields.
    state->setLastParagraphMark(7);
    std::shared_ptr<quor::__AdaptiveLayoutState> paginator = state->getPaginator();

    std::shared_ptr<quor::__AdaptiveLayoutState> layout =
        pages.createStructureLayout(state, pages.createRenderSection(owner, kSection));
    ASSERT_TRUE(layout);
    std::shared_ptr<quor::__LayoutState> copy = layout->getLayoutState();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, state);
    EXPECT_EQ(copy->getLastParagraphMark(), 7);
    EXPECT_EQ(copy->getDocument(), state->getDocument());
    EXPECT_EQ(copy->getSettings(), state->getSettings());
    // The one field that must differ: the copy belongs to the new layout, while state keeps the
    // paginator remembered above.
    EXPECT_EQ(copy->getPaginator(), layout);
    std::shared_ptr<quor::RenderDocPage> page = pages.layoutPageFromStructure(*layout);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isPlaceholder());
    EXPECT_FALSE(blocks(*page).empty());
    // The page's own layout is where it was: its next page is still the second.
    EXPECT_EQ(state->getPaginator(), paginator);
    // The structure layout has made a page of its own by now. The count of 1 and the block 2001 on
    // the next page show that it did not use up any content of the original flows.
    EXPECT_EQ(paginator->getPageCount(), 1);
    std::shared_ptr<quor::PageObjectBase> second = pages.layoutNextPage(*state);
    ASSERT_TRUE(second);
    EXPECT_EQ(blocks(*second->getPage()), (std::vector<uint32_t>{2001}));

    // Stopped, it makes no page; without a state or a section there is no layout.
    std::shared_ptr<quor::__AdaptiveLayoutState> stopped = pages.createStructureLayout(state, section);
    ASSERT_TRUE(stopped);
    // Cancelled before any page is asked for, so the request has to be noticed at the start of the
    // layout.
    stopped->requestCancel();
    EXPECT_EQ(pages.layoutPageFromStructure(*stopped), nullptr);
    EXPECT_EQ(pages.createStructureLayout(nullptr, section), nullptr);
    EXPECT_EQ(pages.createStructureLayout(state, nullptr), nullptr);
}

TEST_F(SectionPagesTest, ConditionReadsComeFromTheLayoutState)
{
    quor::ContainerServices &containers = *quor::services().containers;
    std::shared_ptr<quor::__LayoutState> state =
        quor::services().pages->createLayoutState(quor::services().pages->createRenderSection(owner, kSection));
    ASSERT_TRUE(state);
    EXPECT_EQ(containers.getLastParagraphMark(state.get()), 0);
    state->setLastParagraphMark(12);
    EXPECT_EQ(containers.getLastParagraphMark(state.get()), 12);
    EXPECT_EQ(containers.getLayoutSettings(state.get()), settings.get());
    EXPECT_EQ(containers.getLayoutStringTable(state.get()), book->getStringTable());
    // Starts as false so that the check below proves the call writes it: a story that is not
    // registered counts as being at its end. No page has been laid out here, so nothing has asked
    // for the stories yet.
    bool atEnd = false;
    EXPECT_FALSE(containers.hasRegisteredContent(state.get(), kShortStory, &atEnd));
    EXPECT_TRUE(atEnd);
    // Before the first page the number is 0. While that page is being laid out, its condition
    // already reads 1, as the chain test shows.
    EXPECT_EQ(containers.getLocalPageNumber(state.get()), 0);
}

}  // namespace
