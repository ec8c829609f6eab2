// Page state sets: their kinds, variants, chain walks, pages from the loader and the
// destruction of long chains.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <set>
#include <thread>

#include <boost/thread/thread.hpp>

#include "PageSetBook.h"
#include "services/testing/TreeBuilder.h"

using ::testing::_;
using ::testing::Return;
using quor::Container;
using quor::OrdinalPageStateSet;
using quor::PageObjectBase;
using quor::PageStateSet;
using quor::RenderDocPage;
using quor::VirtualPanelPageStateSet;
using quor::testing::PageSetBook;
using quor::testing::positionOf;
using quor::testing::TreeBuilder;
// The first number of a key is a container id. The second is the ordinal of a zoomed step, or 0
// for a panel: panel 7 has Key(7, 0), and ordinal 2 in container 20 has Key(20, 2). A default
// Key() stands for the whole page.
typedef PageStateSet::StateKey Key;

namespace {

// Builds the value of an activate property: a vector with a single property list whose action is
// zoom in. Together with an ordinal it makes a container a zoom target.
quorsdk::PropertyValue zoomInActivate()
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> action = quorsdk::__PropertyList::create(nullptr);
    action->setProperty(quorsdk::kSym_action, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_zoom_in), false);
    quorsdk::PropertyVector list;
    list.push_back(quorsdk::PropertyValue::makePropertyList(action));
    return quorsdk::PropertyValue::makeVector(list);
}

// The id becomes the first number of the panel's key, so panels of one page need different ids.
Container *addPanel(Container *parent, uint32_t id)
{
    Container *c = TreeBuilder::add(parent, {{quorsdk::kSym_virtual_panel, TreeBuilder::symbol(quorsdk::kSym_enabled)}});
    c->setId(id);
    return c;
}

// The ordinal ends up as the second number of a key, but the first comes from the enclosing
// scale-to-fit container, not from this id: target 21 with ordinal 2 inside container 20 is
// reached as Key(20, 2).
Container *addZoomTarget(Container *parent, uint32_t id, int ordinal)
{
    Container *c = TreeBuilder::add(parent, {{quorsdk::kSym_activate, zoomInActivate()},
                                             {quorsdk::kSym_ordinal, quorsdk::PropertyValue::setInteger(ordinal, 0)}});
    c->setId(id);
    return c;
}

// Each call gives a separate page, so the tests can tell pages apart by pointer.
std::shared_ptr<RenderDocPage> newPage() { return std::make_shared<RenderDocPage>(TreeBuilder::list()); }

// PageStateSet::create and the cache hand out base pointers. The result is null when the object is
// no PageStateSet, so a test has to assert it before use.
std::shared_ptr<PageStateSet> asSet(const std::shared_ptr<PageObjectBase> &o)
{
    return std::dynamic_pointer_cast<PageStateSet>(o);
}

class PageStateSetTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so expectations and cached sections in the book do
    // not carry over from one test to the next.
    PageSetBook book;
};

// --- creation and variants -------------------------------------------------------------------

TEST_F(PageStateSetTest, TheFirstKindTheIteratorReachesDecidesTheSet)
{
    auto panelFirst = newPage();
    // The panel sits one level deeper than the zoom target but under an earlier sibling, so it is
    // met first: the walk goes down into a subtree before moving on.
    Container *group = TreeBuilder::add(panelFirst.get());
    addPanel(group, 7);
    addZoomTarget(panelFirst.get(), 8, 1);
    auto set = PageStateSet::create(panelFirst, Key());
    auto *panels = dynamic_cast<VirtualPanelPageStateSet *>(set.get());
    ASSERT_NE(panels, nullptr);
    EXPECT_EQ(panels->getFirstPanelKey(), Key(7, 0));

    auto zoomFirst = newPage();
    Container *hidden = addPanel(zoomFirst.get(), 3);
    hidden->setFlag(Container::kVisible, false);  // not visited
    // This target lies between the hidden panel 3 and the visible panel 9. The page therefore has
    // a usable panel, and it is the order that makes the set an ordinal one.
    addZoomTarget(zoomFirst.get(), 8, 1);
    addPanel(zoomFirst.get(), 9);
    EXPECT_NE(dynamic_cast<OrdinalPageStateSet *>(PageStateSet::create(zoomFirst, Key()).get()), nullptr);

    auto plain = PageStateSet::create(newPage(), Key());
    // typeid compares the exact class. A dynamic_cast would also accept the ordinal and panel
    // sets, which derive from PageStateSet.
    EXPECT_EQ(typeid(*plain), typeid(PageStateSet));
    EXPECT_TRUE(static_cast<PageStateSet &>(*plain).getPageForKey(Key()));
}

TEST_F(PageStateSetTest, ANullPageGivesAPlainSetHoldingItUnderTheKey)
{
    auto set = asSet(PageStateSet::create(nullptr, Key(4, 1)));
    ASSERT_TRUE(set);
    EXPECT_EQ(typeid(*set), typeid(PageStateSet));
    // The key is present although its page is null, so a null result from getPageForKey does not
    // by itself mean that the key is unknown. hasPage tells the two apart.
    EXPECT_TRUE(set->hasPage(Key(4, 1)));
    EXPECT_FALSE(set->getPageForKey(Key(4, 1)));
    EXPECT_EQ(set->getCurrentKey(), Key(4, 1));
    // Without a page the result is 1002, not the 1001 of a successful draw, and stepping
    // animations reports no movement.
    EXPECT_EQ(set->draw(0, nullptr, nullptr), 1002);
    EXPECT_FALSE(set->stepAnimations(nullptr));
}

TEST_F(PageStateSetTest, AVariantIsStoredBesideTheWholePageAndUnknownKeysChangeNothing)
{
    auto set = std::make_shared<PageStateSet>();
    auto page = newPage();
    // The set is still empty, so this one page answers for its own key and for Key() as well. That
    // is why selecting Key() further down succeeds without another page being added.
    set->setPage(page, Key(5, 2));
    EXPECT_EQ(set->getPageForKey(Key(5, 2)), page);
    EXPECT_EQ(set->getPageForKey(Key()), page);
    // The page refers back to its set through a weak pointer and so does not keep it alive. The
    // set has to be owned by a shared_ptr for this lock to work.
    EXPECT_EQ(page->getStateSet().lock(), set);
    set->setReady(true);
    // A refused selection must leave both the current key and the ready flag as they were. A
    // selection that does change the variant clears the flag, since the newly shown page has not
    // been drawn yet.
    EXPECT_FALSE(set->selectState(Key(7, 1)));
    EXPECT_EQ(set->getCurrentKey(), Key(5, 2));
    EXPECT_TRUE(set->isReady());
    EXPECT_TRUE(set->selectState(Key()));
    EXPECT_FALSE(set->isReady());
}

TEST_F(PageStateSetTest, OrdinalSetsSelectTheWholePageForOrdinalZeroAndEndAtTheWholePage)
{
    auto set = std::make_shared<OrdinalPageStateSet>();
    auto whole = newPage();
    set->setPage(whole, Key());
    set->addPage(Key(9, 1), newPage());
    ASSERT_TRUE(set->selectState(Key(9, 1)));
    // No page was added under Key(9, 0). Ordinal 0 in whatever container is turned into Key()
    // before the lookup, so the selection succeeds and shows the whole page.
    EXPECT_TRUE(set->selectState(Key(9, 0)));
    EXPECT_EQ(set->getCurrentKey(), Key());
    EXPECT_EQ(set->getPage(), whole);

    set->setZoomMode(true, true);  // entered forward: the whole page comes first
    EXPECT_FALSE(set->isWholePageLast());
    // The whole page is the current state, so getting Key() back means there is no step further in
    // that direction: none before it when it comes first, none after it when it comes last.
    EXPECT_EQ(set->getPreviousStateKey(false), Key());
    set->setZoomMode(true, false);  // entered backward: the whole page comes last
    EXPECT_EQ(set->getNextStateKey(false), Key());
}

TEST_F(PageStateSetTest, OrdinalKeysStepThroughTheTargetsOfTheScaleFitContainer)
{
    auto whole = newPage();
    Container *fit = TreeBuilder::add<quor::testing::ScaleFitDouble>(whole.get());
    fit->setId(20);
    // The targets are added with ordinal 2 before ordinal 1. The first step still has to give
    // Key(20, 1), which shows that the ordinals set the order and not the tree.
    addZoomTarget(fit, 21, 2);
    addZoomTarget(fit, 22, 1);
    auto set = asSet(PageStateSet::create(whole, Key()));
    ASSERT_NE(dynamic_cast<OrdinalPageStateSet *>(set.get()), nullptr);
    set->setZoomMode(true, true);
    EXPECT_EQ(set->getNextStateKey(false), Key(20, 1));
    // The page must be added before the key is selected, because selectState refuses a key without
    // a page. Asking for a key with ensure false builds nothing.
    set->addPage(Key(20, 1), newPage());
    ASSERT_TRUE(set->selectState(Key(20, 1)));
    EXPECT_EQ(set->getNextStateKey(false), Key(20, 2));
    EXPECT_EQ(set->getPreviousStateKey(false), Key());
    // With ensure, a missing zoomed page is built through the target's action.
    EXPECT_CALL(book.fakes.pages, performAction(_, _, 2, _, _)).Times(1);
    // The current key is (20, 1), so the step leads to (20, 2), which has no page yet. That is the
    // ordinal 2 the expected action is called with.
    set->getNextStateKey(true);
}

TEST_F(PageStateSetTest, ReplacingTheWholePageDropsTheZoomContainersCachedInIt)
{
    auto first = newPage();
    Container *old = TreeBuilder::add(first.get());
    old->setId(5);
    auto set = std::make_shared<OrdinalPageStateSet>();
    set->setPage(first, Key());
    // This lookup is needed to fill the cache. Without it the set would have nothing stale to drop
    // and the later check would pass even if setPage kept old entries.
    ASSERT_EQ(set->getZoomContainer(5), old);

    auto second = newPage();
    Container *fresh = TreeBuilder::add(second.get());
    // Both trees use id 5, so a cached entry for the old container would match the later lookup by
    // id. The pointers are what tells them apart.
    fresh->setId(5);
    set->setPage(second, Key());
    first.reset();  // the old tree is gone
    EXPECT_EQ(set->getZoomContainer(5), fresh);
    EXPECT_EQ(set->getZoomContainer(6), nullptr);
}

TEST_F(PageStateSetTest, AnOrdinalSetAdoptingAZoomedStateBuildsThatZoomedPage)
{
    auto whole = newPage();
    Container *fit = TreeBuilder::add<quor::testing::ScaleFitDouble>(whole.get());
    fit->setId(20);
    addZoomTarget(fit, 21, 1);
    addZoomTarget(fit, 22, 2);
    auto mine = asSet(PageStateSet::create(whole, Key()));
    auto theirs = std::make_shared<PageStateSet>();
    // The other set shows ordinal 2 of container 20, a key for which this set holds no page. It
    // cannot just select the key and has to build the page from its own whole page first.
    theirs->setPage(newPage(), Key(20, 2));
    theirs->setWholePageLast(true);
    EXPECT_CALL(book.fakes.pages, performAction(::testing::Ref(*whole), _, 2, _, ::testing::Ref(*mine)))
        .WillOnce([](RenderDocPage &, const quorsdk::PropertyValue &, int32_t, int32_t *key, PageStateSet &set) {
            // The fake does both halves of the builder's work: it stores the page in the set and
            // reports the key through the two-element array. The page has to be stored for the set
            // to be able to select that key.
            set.addPage(Key(20, 2), newPage());
            key[0] = 20;
            key[1] = 2;
        });
    EXPECT_TRUE(mine->adoptState(*theirs));
    EXPECT_EQ(mine->getCurrentKey(), Key(20, 2));
    EXPECT_TRUE(mine->isWholePageLast());
}

TEST_F(PageStateSetTest, EnteringZoomedNavigationOnAPanelPageBuildsAndShowsThePanel)
{
    auto whole = newPage();
    addPanel(whole.get(), 7);
    addPanel(whole.get(), 9);
    auto set = asSet(PageStateSet::create(whole, Key()));
    auto *panels = dynamic_cast<VirtualPanelPageStateSet *>(set.get());
    ASSERT_NE(panels, nullptr);
    // The set asks its owner whether zoomed navigation is on, so the owner has to be in place
    // before the zoom mode is changed.
    set->setOwner(&book.owner);
    EXPECT_EQ(panels->getLastPanelKey(), Key(9, 0));

    set->setZoomMode(true, false);  // zoomed navigation is off: the whole page stays
    EXPECT_EQ(set->getCurrentKey(), Key());

    ON_CALL(book.owner, isZoomedNavigation()).WillByDefault(Return(true));
    EXPECT_CALL(book.fakes.pages, createPanelPage(::testing::Ref(*whole), _, false, ::testing::Ref(*set)))
        .WillOnce([](RenderDocPage &, int32_t *key, bool, PageStateSet &into) {
            into.addPage(Key(9, 0), newPage());
            key[0] = 9;
            key[1] = 0;
        });
    // The second argument false means entering backward, so the last panel, 9, is shown and not
    // the first, 7. Its page is missing and is built by the expected call.
    set->setZoomMode(true, false);
    EXPECT_EQ(set->getCurrentKey(), Key(9, 0));
    set->setZoomMode(true, false);  // built once
    // Leaving zoom mode goes back to the whole page. The panel's page is not needed for that, and
    // no further build is expected.
    set->setZoomMode(false, true);
    EXPECT_EQ(set->getCurrentKey(), Key());
}

TEST_F(PageStateSetTest, DrawingSetsReadyByItsResultAndMovingAnimationsClearIt)
{
    auto set = asSet(PageStateSet::create(newPage(), Key()));
    // The first draw finds no decoration map and attaches the decorations. Later draws find one,
    // so the two draws of this test attach them once.
    EXPECT_CALL(book.fakes.pages, hasDecorationMap(_)).WillOnce(Return(false)).WillRepeatedly(Return(true));
    EXPECT_CALL(book.fakes.pages, attachDecorations(_)).Times(1);
    EXPECT_EQ(set->draw(2, nullptr, nullptr), 1001);
    EXPECT_TRUE(set->isReady());
    // A step that returns false moved nothing and leaves the drawn page ready. A step that returns
    // true means the picture has changed, so the page must be drawn again before it counts as
    // ready.
    EXPECT_CALL(book.fakes.pages, stepAnimations(_, _)).WillOnce(Return(false)).WillOnce(Return(true));
    EXPECT_FALSE(set->stepAnimations(nullptr));
    EXPECT_TRUE(set->isReady());
    EXPECT_TRUE(set->stepAnimations(nullptr));
    EXPECT_FALSE(set->isReady());
    EXPECT_CALL(book.fakes.pages, draw(_, _, 2, _)).WillOnce(Return(1004));
    EXPECT_EQ(set->draw(2, nullptr, nullptr), 1004);
    EXPECT_FALSE(set->isReady());
}

TEST_F(PageStateSetTest, APageImageIsPreparedDirectlyOnOpenGLElseRenderedThroughTheLoader)
{
    auto page = newPage();
    auto set = asSet(PageStateSet::create(page, Key()));
    set->setOwner(&book.owner);
    EXPECT_CALL(book.fakes.pages, setContentActive(_, _)).Times(0);
    set->requestPageImage(3);  // no canvas: nothing

    // Any non-null value serves here: the pointer is handed around and compared with null but must
    // not be dereferenced.
    auto *canvas = reinterpret_cast<quor::__AbstractCanvas *>(0x20);
    ON_CALL(book.owner, getCanvas()).WillByDefault(Return(canvas));
    ::testing::Mock::VerifyAndClearExpectations(&book.fakes.pages);
    // The first request sees kind 4 and prepares the page at once with word 3. The second sees
    // kind 0 and goes through the render image and the loader with word 5.
    EXPECT_CALL(book.owner, getGraphicsContextKind()).WillOnce(Return(4)).WillOnce(Return(0));
    EXPECT_CALL(book.fakes.pages, preparePage(::testing::Ref(*page), 3, 1, true)).Times(1);
    set->requestPageImage(3);
    EXPECT_EQ(page->preparedWord().load(), 3);

    // The image is a stand-alone opaque handle that is recognised by its address. It has no usable
    // contents.
    auto image = quor::testing::opaque<quor::VariableQualityImage>(std::make_shared<int>(0));
    EXPECT_CALL(book.fakes.pages, getRenderImage(::testing::Ref(*page))).WillOnce(Return(image));
    EXPECT_CALL(book.fakes.resources, requestRender(::testing::Ref(*image), PageSetBook::loader(), 5, false)).Times(1);
    set->requestPageImage(5);
}

// --- pages from the loader -------------------------------------------------------------------

TEST_F(PageStateSetTest, APageForAnotherKeyIsStoredWithoutTouchingTheCurrentVariant)
{
    auto set = std::make_shared<PageStateSet>();
    auto whole = newPage();
    set->setPage(whole, Key());
    set->setLayoutPending(Key(), true);
    // setLayoutPending returns the flag's former value. It is already true here although it was
    // raised for Key(), because the key does not select a separate flag.
    EXPECT_TRUE(set->setLayoutPending(Key(3, 1), true));  // one flag per set
    EXPECT_CALL(book.fakes.pages, prepareContent(_, _, _, _, _)).Times(0);
    auto zoomed = newPage();
    set->installLaidOutPage(true, Key(3, 1), zoomed);
    EXPECT_EQ(set->getPageForKey(Key(3, 1)), zoomed);
    EXPECT_EQ(set->getPage(), whole);
    // The page that arrived was for Key(3, 1), yet the request raised for Key() is cleared too, as
    // both share the one flag.
    EXPECT_FALSE(set->isLayoutPending(Key()));
    EXPECT_FALSE(set->isReady());
}

TEST_F(PageStateSetTest, APageForTheCurrentKeyReplacesTheVariantWithItsZoomAndIsPrepared)
{
    auto set = std::make_shared<PageStateSet>();
    set->setOwner(&book.owner);
    auto old = newPage();
    set->setPage(old, Key());
    auto fresh = newPage();
    // This expectation is set before the sequence begins, so the context kind may be asked for at
    // any point. The two below must come in order: the zoom is taken over from the old page before
    // the new one is prepared.
    EXPECT_CALL(book.owner, getGraphicsContextKind()).WillRepeatedly(Return(4));
    ::testing::InSequence order;
    EXPECT_CALL(book.fakes.pages, transferZoom(::testing::Ref(*fresh), ::testing::Ref(*old))).WillOnce(Return(true));
    // The true returned here is what makes the set ready at the end. The page is prepared during
    // the install, without waiting for a draw.
    EXPECT_CALL(book.fakes.pages, prepareContent(::testing::Ref(*fresh), 0, true, 1, 1)).WillOnce(Return(true));
    set->installLaidOutPage(true, Key(), fresh);
    EXPECT_EQ(set->getPage(), fresh);
    EXPECT_TRUE(set->isReady());
    EXPECT_FALSE(set->isLayoutPending(Key()));
}

// --- chain walks -----------------------------------------------------------------------------

TEST_F(PageStateSetTest, NextFollowsTheModesAtTheEndsOfSections)
{
    // Each pair is a section id and its number of pages. A page's id is the section times 1000
    // plus its index, so 1002 is the third page of section 1 and 2000 the first of section 2.
    book.setBook({{1, 3}, {2, 2}});
    auto first = asSet(book.cache->getFirstPage(book.section(1)));
    ASSERT_TRUE(first);
    // Only the first page is laid out: mode 1 answers nothing and asks the loader nothing.
    EXPECT_FALSE(first->isLastPageOfSection());
    EXPECT_CALL(book.owner, requestLayoutPages(_)).Times(0);
    EXPECT_CALL(book.fakes.resources, layoutSection(_, _, _)).Times(0);
    EXPECT_FALSE(first->getNext(PageObjectBase::kExistingOnly));
    ::testing::Mock::VerifyAndClearExpectations(&book.owner);
    ::testing::Mock::VerifyAndClearExpectations(&book.fakes.resources);

    // Pages 1001 and 1002 take one request each. A total of two leaves none for the refused step
    // past 1002 or for crossing into section 2.
    EXPECT_CALL(book.owner, requestLayoutPages(_)).Times(2);
    auto second = first->getNext(PageObjectBase::kLayoutInSection);
    auto third = second->getNext(PageObjectBase::kLayoutInSection);
    EXPECT_EQ(book.pageId(third), 1002);
    EXPECT_TRUE(asSet(third)->isLastPageOfSection());
    EXPECT_FALSE(third->getNext(PageObjectBase::kLayoutInSection));
    EXPECT_FALSE(third->getNext(PageObjectBase::kExistingOnly));  // section 2 not cached
    auto crossed = third->getNext(PageObjectBase::kLayoutAndCross);
    EXPECT_EQ(book.pageId(crossed), 2000);
    EXPECT_EQ(book.pageId(third->getNext(PageObjectBase::kExistingOnly)), 2000);  // now cached
    // Backwards from the next section's first page: the last page of this one.
    EXPECT_EQ(book.pageId(crossed->getPrevious(PageObjectBase::kLayoutAndCross).lock()), 1002);
    // Previous links are handed out as weak pointers, while next links own the following set. A
    // chain linked both ways thus forms no cycle and can be freed from its head.
    EXPECT_EQ(second->getPrevious(PageObjectBase::kExistingOnly).lock(), first);
}

TEST_F(PageStateSetTest, OnTheLoaderThreadTheNextPageIsLaidOutInPlace)
{
    book.setBook({{1, 2}});
    ON_CALL(book.fakes.resources, isLoaderThread(_)).WillByDefault(Return(true));
    EXPECT_CALL(book.owner, requestLayoutPages(_)).Times(0);
    EXPECT_CALL(book.fakes.resources, layoutSection(_, _, _)).Times(0);
    // The section is created before its first page is asked for. With the thread reported as the
    // loader's, none of the steps may go through a request to the owner.
    ASSERT_TRUE(book.cache->getSection(1, true));
    auto first = book.cache->getFirstPage(book.section(1));
    auto second = first->getNext(PageObjectBase::kLayoutInSection);
    EXPECT_EQ(book.pageId(second), 1001);
    // A set made while walking the chain takes over the owner of the section's pages. Without it
    // the set could not ask for layout or a canvas later.
    EXPECT_EQ(asSet(second)->getOwner(), &book.owner);
    EXPECT_TRUE(asSet(second)->isLastPageOfSection());
}

TEST_F(PageStateSetTest, FindPageSkipsBlankPagesAndKeepsTheStartOutsideTheSection)
{
    // The second argument lists the blank pages. Section 2 starts with one, and section 3 has
    // nothing else.
    book.setBook({{1, 3}, {2, 2}, {3, 2}}, {1001, 2000, 3000, 3001});
    auto first = book.cache->getFirstPage(book.section(1));
    // Section 7 is not in the book, so the walk has no target and hands back the page it started
    // from instead of null.
    EXPECT_EQ(first->findPage(positionOf(7, 0)), first);
    EXPECT_EQ(book.pageId(first->findPage(positionOf(1, 2))), 1002);
    EXPECT_EQ(book.pageId(first->findPage(positionOf(1, 1))), 1002);  // blank: the next page
    auto last = first->findPage(positionOf(1, 2));
    // Page 2000 right after 1002 is blank, but the look ahead goes on across it and finds 2001, so
    // 1002 is not the last page with content.
    EXPECT_FALSE(asSet(last)->isLastContentPage());  // 2001 follows
    auto lastContent = book.cache->findPage(positionOf(2, 1));
    EXPECT_EQ(book.pageId(lastContent), 2001);
    EXPECT_TRUE(asSet(lastContent)->isLastContentPage());  // only blanks to the end
    EXPECT_FALSE(book.cache->findPage(positionOf(3, 0)));  // blanks to the end of the book
}

TEST_F(PageStateSetTest, AReadingOrderThatComesBackToASectionEndsTheBlankWalks)
{
    // Section 1 comes up again after section 2, so following the next section leads round in a
    // circle: 1, 2, 1, 2. With all pages blank, no content page ever stops the walk.
    book.setBook({{1, 2}, {2, 2}, {1, 2}}, {1000, 1001, 2000, 2001});
    auto walk = std::async(std::launch::async, [this] {
        auto found = book.cache->findPage(positionOf(1, 0));
        auto first = asSet(book.cache->getFirstPage(book.section(1)));
        return !found && first && first->isLastContentPage();
    });
    if (walk.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
        ADD_FAILURE() << "the walk does not end";
        // Returning would not help: the destructor of a future from std::async waits for its task,
        // which would never finish. Ending the process at once skips that destructor.
        std::_Exit(1);
    }
    EXPECT_TRUE(walk.get());
}

TEST_F(PageStateSetTest, ASectionNamedTwiceEndsTheBlankWalksWithinItsPages)
{
    struct Case {
        std::vector<std::pair<int32_t, int>> order;
        std::set<int32_t> blanks;
    } cases[] = {
        {{{1, 1}, {1, 1}}, {1000}},
        {{{1, 3}, {1, 3}}, {1000, 1001, 1002}},
        {{{1, 2}, {1, 2}, {2, 1}}, {1000, 1001, 2000}},
    };
    for (const Case &c : cases) {
        PageSetBook scripted;
        scripted.setBook(c.order, c.blanks);
        int tests = 0;
        // A runaway walk is cut off by the count.
        ON_CALL(scripted.fakes.pages, isBlank(_)).WillByDefault([&](RenderDocPage &page) {
            // Past 100000 tests the page counts as not blank, so an endless walk ends on it and
            // the test fails instead of hanging. The count check comes before the index is read
            // because operator[] would insert an entry for an unknown page.
            return ++tests < 100000 && scripted.indexOf.count(&page) && scripted.blanks.count(scripted.indexOf[&page]);
        });
        EXPECT_FALSE(scripted.cache->findPage(positionOf(1, 0))) << c.order.size();
        // Three pages listed twice come to 6 tests when each listing is walked once, which is
        // within the limit of 8.
        EXPECT_LE(tests, 8) << c.order.size();
        // The count starts again so that the second limit covers the walk of isLastContentPage
        // without the tests made by findPage.
        tests = 0;
        auto first = asSet(scripted.cache->getFirstPage(scripted.section(1)));
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->isLastContentPage());
        EXPECT_LE(tests, 8) << c.order.size();
    }
}

// --- destruction -----------------------------------------------------------------------------

TEST_F(PageStateSetTest, ALongChainIsFreedOnASmallStackAndAHeldSetKeepsItsNext)
{
    const int kSets = 100000;
    std::shared_ptr<PageObjectBase> head = std::make_shared<PageStateSet>();
    std::shared_ptr<PageObjectBase> held;
    // Weak pointers watch the two sets without keeping them alive. A shared pointer here would
    // change which part of the chain is freed.
    std::weak_ptr<PageObjectBase> second, afterHeld;
    {
        // The inner scope ends the life of the tail pointer, which would otherwise keep the last
        // set alive. Counting starts at 2 because the head is set 1.
        std::shared_ptr<PageObjectBase> tail = head;
        for (int i = 2; i <= kSets; ++i) {
            auto set = std::make_shared<PageStateSet>();
            tail->setNextLink(set);
            set->setPreviousLink(tail);
            tail = set;
            if (i == 2) second = set;
            if (i == 50000) held = set;
            if (i == 50001) afterHeld = set;
        }
    }
    boost::thread::attributes attributes;
    // 256 KB shared among 100000 sets is under 3 bytes for each, so destructors that call one
    // another down the chain would overflow the stack. The sets have to be released in a loop.
    attributes.set_stack_size(256 * 1024);
    // The head is captured by reference, so the last owning pointer is dropped on this thread and
    // the whole release runs on its small stack.
    boost::thread destroyer(attributes, [&head] { head.reset(); });
    destroyer.join();
    EXPECT_TRUE(second.expired());
    // Freeing stops at set 50000, which the test still holds. That set owns 50001 through its next
    // link, so the rest of the chain lives on, while its weak link back to 49999 has expired.
    ASSERT_FALSE(afterHeld.expired());
    EXPECT_EQ(held->nextLink(), afterHeld.lock());
    EXPECT_TRUE(held->lockPrevious().expired());
}

// --- threads ---------------------------------------------------------------------------------

// The loader installs pages while the render thread selects and draws the same set.
TEST_F(PageStateSetTest, PagesInstalledOnTheLoaderWhileTheRenderThreadSelectsAndDraws)
{
    auto set = std::make_shared<PageStateSet>();
    set->setOwner(&book.owner);
    set->setPage(newPage(), Key());
    std::vector<std::shared_ptr<RenderDocPage>> fresh;
    // The pages are built before the loader thread starts, so the two threads share the set and
    // its links but do not build trees at the same time.
    for (int i = 0; i < 200; ++i) fresh.push_back(newPage());
    std::thread loader([&] {
        for (int i = 0; i < 200; ++i) {
            set->installLaidOutPage(i % 2 == 0, Key(i % 3, i % 3), fresh[i]);
            // Replacing the link drops the set installed in the round before, while the other
            // thread may be reading it. nextLink has to hand out an owning pointer for that to
            // work.
            set->setNextLink(std::make_shared<PageStateSet>());
        }
    });
    for (int i = 0; i < 200; ++i) {
        // The result is ignored because the loader may not have installed a page for this key yet.
        // The selection then changes nothing and the draw uses the current page.
        set->selectState(Key(i % 3, i % 3));
        set->draw(0, nullptr, nullptr);
        set->getAllPages();
        set->nextLink();
    }
    loader.join();
    // The keys run through (0, 0), (1, 1) and (2, 2), and later pages replace earlier ones under
    // the same key. 200 installs therefore leave three pages, with the first page's Key() being
    // the same as (0, 0).
    EXPECT_EQ(set->getAllPages().size(), 3u);
}

}  // namespace

namespace {

// A page's neighbour across sections: the first page of the next section; backward, the
// previous section's chain followed from its first page to its end (the rest of it laid out
// on the way), not that first page. Nothing at the ends or, without create, for a section
// not laid out. A first page's set steps back to the set holding that same page.
TEST(PageNeighbours, TheNeighbourPageIsTheAdjacentSectionsNearEdge)
{
    struct Case {
        int32_t from;
        bool forward;
        bool create;
        int32_t warm;      // a section whose first page is laid out beforehand, 0 for none
        int32_t expected;  // position id of the page, -1 for none
    };
    // Going back from section 2 expects 1002, the end of section 1, not 1000. With create false it
    // still does so once section 1 is warm, although just its first page was laid out beforehand.
    const Case cases[] = {
        {2, true, true, 0, 3000},  {2, false, true, 0, 1002}, {1, false, true, 0, -1},
        {3, true, true, 0, -1},    {2, true, false, 0, -1},   {3, false, true, 0, 2001},
        {2, false, false, 1, 1002}, {2, false, false, 0, -1},  {2, true, false, 3, 3000},
    };
    for (const Case &c : cases) {
        PageSetBook book;
        book.setBook({{1, 3}, {2, 2}, {3, 1}});
        // This has to be set before the first section is laid out, or the cache may not keep the
        // warmed section until the neighbour is looked up.
        book.currentSection = c.from;  // the cache keeps the sections around it
        if (c.warm) {
            ASSERT_TRUE(book.cache->getFirstPage(book.section(c.warm)));
        }
        std::shared_ptr<PageObjectBase> set = book.cache->getFirstPage(book.section(c.from));
        ASSERT_TRUE(set);
        std::shared_ptr<RenderDocPage> page = set->getPage();
        ASSERT_TRUE(page);
        std::shared_ptr<RenderDocPage> neighbour = page->findNeighbourPage(c.forward, c.create);
        // A missing page gives -1, as does one the book does not know. The count check keeps
        // operator[] from adding an entry for it.
        int32_t id = neighbour && book.indexOf.count(neighbour.get()) ? book.indexOf[neighbour.get()] : -1;
        EXPECT_EQ(id, c.expected) << c.from << (c.forward ? " forward" : " backward") << " warm " << c.warm;
        // Forward is left out because a set's next is the following page of its own section: from
        // 2000 that is 2001, while the neighbour page is 3000.
        if (!c.forward) {
            const int mode = c.create ? PageObjectBase::kLayoutAndCross : PageObjectBase::kExistingOnly;
            std::shared_ptr<PageObjectBase> previous = set->getPrevious(mode).lock();
            EXPECT_EQ(book.pageId(previous), c.expected) << c.from << " warm " << c.warm;
            if (previous) {
                EXPECT_EQ(previous->getPage(), neighbour);
            }
        }
    }
}

}  // namespace
