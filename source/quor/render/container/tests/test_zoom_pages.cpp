// Zoom actions on a laid-out page spread: the zoom page's key, its layout from a private
// copy of the page's structure (shown target, hidden source, backdrops, the way back), and
// actions handed to the document.
#include <memory>
#include <vector>

#include "interface/Document.h"
#include "services/testing/FakeDocument.h"
#include "render/container/ContentFactoryTable.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/container/ZoomPages.h"
#include "render/container/tests/TemplatePage.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/tests/SectionTemplates.h"
#include "services/testing/FakeDocument.h"

using quor::PageActionResult;
using quor::PageStateSet;
using quor::RenderDocPage;
using quorsdk::PropertyValue;
using ::testing::_;
using ::testing::NiceMock;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
using quor::testing::FakeDocument;
using Key = PageStateSet::StateKey;
namespace sym = quorsdk;
using quor::testing::FakeDocument;

namespace {

// Ids of the spread.
enum : uint32_t { kRoot = 100, kLeft = 110, kScaleFit = 120, kSource = 121, kTarget = 122, kRight = 130, kRightBox = 131 };

// A test builds a structure tree with spread(), lays it out with layOut(), and runs an action on
// the resulting page with perform(). The zoom page is then fetched from the set by the returned
// key, and rootOf() gives the structure it was laid out from, to be compared with the original
// kept in book. layOut() has to come before perform(), which uses the page and set it prepares.
class ZoomPagesTest : public quor_test::TemplatePageTest {
protected:
    static StructurePtr structure(uint32_t id, sym::SymbolID type,
                                  std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> properties = {})
    {
        return quor::testing::makeStructure(nullptr, id, type, properties);
    }
    StructurePtr box(uint32_t id, sym::SymbolID layout, double width, double height)
    {
        return structure(id, sym::kSym_container,
                         {{sym::kSym_layout, symbol(layout)}, {sym::kSym_width, number(width)}, {sym::kSym_height, number(height)}});
    }
    // A spread of two members with 400 x 600 margin boxes: the left one holds a
    // scale-to-fit box with the source and its hidden magnified target; the right one (380 x
    // 580 with a margin of 10) a box.
    StructurePtr spread(const PropertyValue &backdropStyle = PropertyValue())
    {
        StructurePtr root = box(kRoot, sym::kSym_page_spread, 800, 600);
        StructurePtr left = box(kLeft, sym::kSym_fixed, 400, 600);
        StructurePtr fit = box(kScaleFit, sym::kSym_scale_fit, 400, 600);
        // The source carries no visibility property, so it counts as shown by default, while the
        // target is hidden explicitly. A zoom in has to reverse both.
        fit->appendChild(structure(kSource, sym::kSym_image, {{sym::kSym_width, number(100)}, {sym::kSym_height, number(100)}}));
        fit->appendChild(structure(kTarget, sym::kSym_image,
                                   {{sym::kSym_width, number(400)}, {sym::kSym_height, number(600)},
                                    {sym::kSym_visibility, PropertyValue::makeFalse()}}));
        left->appendChild(fit);
        StructurePtr right = box(kRight, sym::kSym_fixed, 380, 580);
        // The margin makes the margin box 380 + 2 * 10 by 580 + 2 * 10, that is 400 x 600. As this
        // differs from the box's own size, a test can tell which of the two a backdrop was given.
        right->getPropertyList()->setProperty(sym::kSym_margin, number(10), false);
        if (!backdropStyle.isUnset()) right->getPropertyList()->setProperty(sym::kSym_backdrop_style, backdropStyle, false);
        right->appendChild(box(kRightBox, sym::kSym_fixed, 50, 50));
        root->appendChild(left);
        root->appendChild(right);
        return root;
    }
    // Lays the template out as the page of a section of the document, in a set of its own.
    void layOut(const StructurePtr &root)
    {
        // Keeps the original tree so that tests can check that zooming changed only copies of it.
        book = root;
        layOutTemplate(root, 800, 600);
        ASSERT_TRUE(page);
        ASSERT_FALSE(page->getChildren().empty());
    }
    // Builds the value shape that performPageAction() accepts: a vector holding one property list,
    // with the action as a symbol and both element ids as integers.
    static PropertyValue action(sym::SymbolID name, uint32_t target, uint32_t source)
    {
        auto entry = quorsdk::__PropertyList::create(nullptr);
        entry->setProperty(sym::kSym_action, symbol(name), false);
        entry->setProperty(sym::kSym_target, PropertyValue::setInteger(static_cast<int32_t>(target), sym::kUnitNone), false);
        entry->setProperty(sym::kSym_source, PropertyValue::setInteger(static_cast<int32_t>(source), sym::kUnitNone), false);
        return PropertyValue::makeVector({PropertyValue::makePropertyList(entry)});
    }
    PageActionResult perform(const PropertyValue &value, int32_t flag)
    {
        // The flag becomes the second half of the page key when zooming in, so different flags
        // lead to different zoom pages.
        return quor::performPageAction(*page, value, flag, set.get());
    }
    // The structure a zoom page was laid out from.
    static StructurePtr rootOf(RenderDocPage &zoomed)
    {
        // Reads the structure behind the page's last child, which the tests use as the root of the
        // laid-out tree.
        StructurePtr out;
        zoomed.getChildren().back()->getStructure(out);
        return out;
    }
    static bool visible(const StructurePtr &node)
    {
        // A missing property counts as visible, so an element is hidden only by an explicit value
        // that is not true.
        return node->getPropertyList()->getPropertyWithDefault(sym::kSym_visibility, PropertyValue::makeTrue()).isTrue();
    }

    // The template root last passed to layOut(), not a copy of it.
    StructurePtr book;
};

TEST_F(ZoomPagesTest, ZoomInShowsTheTargetOnAZoomPageKeptUnderItsScaleFitKey)
{
    layOut(spread());
    PageActionResult result = perform(action(sym::kSym_zoom_in, kTarget, kSource), 2);
    EXPECT_TRUE(result.handled);
    // The key uses the id of the scale-to-fit box around the target, 120, and not the target's own
    // 122, together with the flag that was passed.
    EXPECT_EQ(result.key, Key(kScaleFit, 2));
    std::shared_ptr<RenderDocPage> zoomed = set->getPageForKey(result.key);
    ASSERT_TRUE(zoomed);
    ASSERT_NE(zoomed, page);

    StructurePtr root = rootOf(*zoomed);
    ASSERT_TRUE(root);
    // A different root object shows that the zoom page was laid out from a copy.
    EXPECT_NE(root.get(), book.get());
    StructurePtr shown = quor::findStructureNode(root, kTarget);
    StructurePtr hidden = quor::findStructureNode(root, kSource);
    ASSERT_TRUE(shown && hidden);
    EXPECT_TRUE(visible(shown));
    EXPECT_FALSE(visible(hidden));
    ASSERT_TRUE(zoomed->findContainer(kTarget));
    // The property alone would not prove that the change came before layout; the container made
    // from it has to be visible too.
    EXPECT_TRUE(zoomed->findContainer(kTarget)->isVisible());

    // Activating the shown element zooms out between the same two.
    PropertyValue activate = shown->getPropertyList()->getProperty(sym::kSym_activate);
    quorsdk::PropertyVector *entries = nullptr;
    ASSERT_TRUE(activate.getPropertyVector(&entries) && entries && entries->size() == 1);
    auto entry = entries->front().getPropertyList();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->getProperty(sym::kSym_action), symbol(sym::kSym_zoom_out));
    // Target and source are not swapped for the way back. Zooming out itself shows the source, so
    // the same pair serves both directions.
    EXPECT_EQ(entry->getProperty(sym::kSym_target).getInt(), static_cast<int32_t>(kTarget));
    EXPECT_EQ(entry->getProperty(sym::kSym_source).getInt(), static_cast<int32_t>(kSource));
}

TEST_F(ZoomPagesTest, TheBooksStructureIsLeftAsItWas)
{
    layOut(spread());
    perform(action(sym::kSym_zoom_in, kTarget, kSource), 2);
    // A second flag gives a second key, so another zoom page is built from the same original,
    // which must still be untouched after both.
    perform(action(sym::kSym_zoom_in, kTarget, kSource), 3);
    EXPECT_FALSE(visible(quor::findStructureNode(book, kTarget)));
    EXPECT_TRUE(visible(quor::findStructureNode(book, kSource)));
    EXPECT_TRUE(quor::findStructureNode(book, kTarget)->getPropertyList()->getProperty(sym::kSym_activate).isUnset());
    // Backdrops are added as children of this box in the zoom page's copy, so a child here would
    // mean that the original had been edited.
    EXPECT_TRUE(quor::findStructureNode(book, kRightBox)->getChildren().empty());
    EXPECT_FALSE(page->findContainer(kTarget)->isVisible());
}

TEST_F(ZoomPagesTest, ASecondZoomInAnswersTheSameKeyWithoutLayingOutAgain)
{
    layOut(spread());
    PageActionResult first = perform(action(sym::kSym_zoom_in, kTarget, kSource), 2);
    std::shared_ptr<RenderDocPage> zoomed = set->getPageForKey(first.key);
    PageActionResult second = perform(action(sym::kSym_zoom_in, kTarget, kSource), 2);
    EXPECT_TRUE(second.handled);
    EXPECT_EQ(second.key, first.key);
    // The same page object, not merely an equal key, shows that the stored page was reused.
    EXPECT_EQ(set->getPageForKey(second.key), zoomed);
    // Asked from the zoom page itself, the whole page is still the base.
    PageActionResult fromZoom = quor::performPageAction(*zoomed, action(sym::kSym_zoom_in, kTarget, kSource), 2, set.get());
    EXPECT_EQ(fromZoom.key, first.key);
    // Starting from the zoom page must not build a zoom of a zoom: the key is unchanged and so is
    // the page stored under it.
    EXPECT_EQ(set->getPageForKey(first.key), zoomed);
}

TEST_F(ZoomPagesTest, ADoubleTapOnTheSourceBuildsTheZoomPageThroughTheHitTest)
{
    StructurePtr root = spread();
    // The action has to be on the source before layOut(), since the hit test works on the page
    // laid out from this tree.
    quor::findStructureNode(root, kSource)
        ->getPropertyList()
        ->setProperty(sym::kSym_activate, action(sym::kSym_zoom_in, kTarget, kSource), false);
    layOut(root);
    // hitTest() takes no set, so the page has to be told which one receives the zoom page.
    page->setStateSet(set);
    quor::HitRequest request;
    // Kind 4 is the double tap that runs the element's action; kind 3, used further down, is the
    // single tap that does not.
    request.kind = 4;
    request.point.x = 50;
    request.point.y = 50;
    EXPECT_TRUE(page->hitTest(request));
    // On this route no caller supplies a flag, and the page is stored under flag 0.
    EXPECT_TRUE(set->hasPage(Key(kScaleFit, 0)));
    // A single tap asks for no action.
    request = quor::HitRequest();
    request.kind = 3;
    request.point.x = 50;
    request.point.y = 50;
    EXPECT_FALSE(page->hitTest(request));
}

TEST_F(ZoomPagesTest, ATargetWithoutScaleFitAncestorUsesKeyZeroAndTheFlag)
{
    layOut(spread());
    // The target sits in the right member, outside the scale-to-fit box, so there is no ancestor
    // id to use. The first half of the key becomes 0 and the flag alone tells such pages apart.
    PageActionResult result = perform(action(sym::kSym_zoom_in, kRightBox, kSource), 5);
    EXPECT_TRUE(result.handled);
    EXPECT_EQ(result.key, Key(0, 5));
    EXPECT_TRUE(set->hasPage(Key(0, 5)));
}

TEST_F(ZoomPagesTest, ZoomOutShowsTheSourceUnderFlagZero)
{
    layOut(spread());
    // The flag 7 is passed on purpose: zooming out ignores it and answers with flag 0.
    PageActionResult result = perform(action(sym::kSym_zoom_out, kTarget, kSource), 7);
    EXPECT_TRUE(result.handled);
    EXPECT_EQ(result.key, Key(kScaleFit, 0));
    std::shared_ptr<RenderDocPage> back = set->getPageForKey(result.key);
    ASSERT_TRUE(back);
    StructurePtr root = rootOf(*back);
    // The source is visible and the target hidden, the reverse of what a zoom in leaves on its
    // copy.
    EXPECT_TRUE(visible(quor::findStructureNode(root, kSource)));
    EXPECT_FALSE(visible(quor::findStructureNode(root, kTarget)));
    // Going out sets no way further out.
    EXPECT_TRUE(quor::findStructureNode(root, kSource)->getPropertyList()->getProperty(sym::kSym_activate).isUnset());
}

// One row of the backdrop table. The style fields describe what the document offers, and color and
// opacity are the values expected on the finished backdrop. Each of the two falls back separately,
// to 0x333333 and 0.8, when the style is absent, unknown or lacks that value.
struct BackdropCase {
    const char *name;
    bool styled;
    // False makes the document answer null for a style name that the member does carry.
    bool styleFound;
    PropertyValue styleColor;
    PropertyValue styleOpacity;
    int32_t color;
    double opacity;
};

TEST_F(ZoomPagesTest, OtherSpreadMembersGetABackdropOfTheirMarginBox)
{
    const PropertyValue red = PropertyValue::setInteger(0xFF0000, sym::kUnitNone);
    const PropertyValue half = PropertyValue::fromDouble(0.5, sym::kUnitNone);
    const std::vector<BackdropCase> cases = {
        {"no style", false, false, PropertyValue(), PropertyValue(), 0x333333, 0.8},
        {"style not in the document", true, false, PropertyValue(), PropertyValue(), 0x333333, 0.8},
        {"style with colour only", true, true, red, PropertyValue(), 0xFF0000, 0.8},
        {"style with opacity only", true, true, PropertyValue(), half, 0x333333, 0.5},
        {"style with both", true, true, red, half, 0xFF0000, 0.5},
    };
    const sym::SymbolID styleName = static_cast<sym::SymbolID>(9001);
    for (const BackdropCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto style = quorsdk::__PropertyList::create(nullptr);
        if (!c.styleColor.isUnset()) style->setProperty(sym::kSym_fill_color, c.styleColor, false);
        if (!c.styleOpacity.isUnset()) style->setProperty(sym::kSym_fill_opacity, c.styleOpacity, false);
        // The latest ON_CALL wins in gMock, so setting it again in each round replaces the answer
        // of the previous case.
        ON_CALL(document, getStyle(styleName))
            .WillByDefault(::testing::Return(c.styleFound ? style : quorsdk::SharedPtr<quorsdk::__PropertyList>()));
        // Every case lays out again into a new set. With the old set the key would be the same
        // each time, and the first case's zoom page would be returned for all of them.
        layOut(spread(c.styled ? symbol(styleName) : PropertyValue()));
        PageActionResult result = perform(action(sym::kSym_zoom_in, kTarget, kSource), 1);
        std::shared_ptr<RenderDocPage> zoomed = set->getPageForKey(result.key);
        ASSERT_TRUE(zoomed);
        StructurePtr member = quor::findStructureNode(rootOf(*zoomed), kRightBox);
        ASSERT_TRUE(member);
        // The box inside the right member starts without children, so exactly one child means the
        // backdrop and nothing else.
        ASSERT_EQ(member->getChildren().size(), 1u);
        auto backdrop = member->getChildren().back()->getPropertyList();
        EXPECT_EQ(backdrop->getProperty(sym::kSym_fill_color).getInt(), c.color);
        EXPECT_FLOAT_EQ(backdrop->getProperty(sym::kSym_fill_opacity).getFloat(), static_cast<float>(c.opacity));
        // The size is the member's margin box, 380 + 2 * 10 = 400 and 580 + 2 * 10 = 600, not its
        // content size of 380 x 580.
        EXPECT_EQ(backdrop->getProperty(sym::kSym_width).getInt(), 400);
        EXPECT_EQ(backdrop->getProperty(sym::kSym_height).getInt(), 600);
        // The member holding the zoom gets none.
        EXPECT_EQ(quor::findStructureNode(rootOf(*zoomed), kScaleFit)->getChildren().size(), 2u);
    }
}

TEST_F(ZoomPagesTest, AnUnknownActionGoesToTheBooksHandlerWithAnEmptyResult)
{
    layOut(spread());
    const sym::SymbolID other = static_cast<sym::SymbolID>(7777);
    // The expectation must be in place before the action runs. The handler gets the action's name
    // with an unset value; the target and source are not passed on.
    EXPECT_CALL(document, performBookAction(other, ::testing::Property(&PropertyValue::isUnset, true))).Times(1);
    PageActionResult result = perform(action(other, kTarget, kSource), 2);
    EXPECT_FALSE(result.handled);
    EXPECT_EQ(result.key, Key());
    // Only the page laid out at the start is in the set, so handing the action over opened no zoom
    // page.
    EXPECT_EQ(set->getAllPages().size(), 1u);
}

TEST_F(ZoomPagesTest, ValuesThatAreNoActionListDoNothing)
{
    layOut(spread());
    // This is the difference from an unknown action name: a value without a usable action does not
    // reach the document's handler either.
    EXPECT_CALL(document, performBookAction(_, _)).Times(0);
    auto noAction = quorsdk::__PropertyList::create(nullptr);
    noAction->setProperty(sym::kSym_target, number(kTarget), false);
    // Each value breaks the expected shape one step deeper: unset, not a vector, an empty vector,
    // an entry that is no property list, and a property list that names no action.
    const std::vector<PropertyValue> values = {
        PropertyValue(),
        symbol(sym::kSym_zoom_in),
        PropertyValue::makeVector({}),
        PropertyValue::makeVector({number(1)}),
        PropertyValue::makeVector({PropertyValue::makePropertyList(noAction)}),
    };
    for (const PropertyValue &value : values) EXPECT_FALSE(perform(value, 2).handled);
    // Without a set nothing is opened.
    EXPECT_FALSE(quor::performPageAction(*page, action(sym::kSym_zoom_in, kTarget, kSource), 2, nullptr).handled);
    EXPECT_EQ(set->getAllPages().size(), 1u);
}

TEST_F(ZoomPagesTest, SpreadSiblingsAreTheOtherMembersOfTheNearestSpread)
{
    layOut(spread());
    quor::Container *fit = page->findContainer(kScaleFit);
    ASSERT_TRUE(fit);
    // The search climbs from the element with the given id, so the target finds the box around it,
    // while the right box has none and gives null.
    EXPECT_EQ(quor::findScaleFitAncestorOf(*page, kTarget), fit);
    EXPECT_EQ(quor::findScaleFitAncestorOf(*page, kRightBox), nullptr);
    // From the box the climb goes through the left member to the spread. The member it came
    // through is left out, which leaves only the right one.
    std::vector<quor::Container *> siblings = quor::collectSpreadSiblings(*fit);
    ASSERT_EQ(siblings.size(), 1u);
    EXPECT_EQ(siblings.front()->getId(), kRight);
    // The spread's own parent has no spread above it.
    EXPECT_TRUE(quor::collectSpreadSiblings(*page->findContainer(kRoot)).empty());
}

TEST_F(ZoomPagesTest, SharedAndCyclicStructuresAreCopiedOnce)
{
    // Three nodes joined by four links: a leads to b and shared, and b leads to shared and back to
    // a. The copy therefore meets both shared and a a second time.
    StructurePtr a = structure(1, sym::kSym_container), b = structure(2, sym::kSym_container);
    StructurePtr shared = structure(3, sym::kSym_container);
    a->appendChild(b);
    a->appendChild(shared);
    b->appendChild(shared);
    b->appendChild(a);  // a cycle
    quor::StructureCopies copies;
    StructurePtr copy = quor::copyStructureTree(a, copies);
    ASSERT_TRUE(copy);
    // The map has one entry per original node, so a node met again is looked up instead of copied
    // again. That is also what ends the walk around the cycle.
    EXPECT_EQ(copies.size(), 3u);
    StructurePtr copyB = copy->getChildren()[0];
    EXPECT_NE(copyB.get(), b.get());
    // Both parents in the copy point to one shared node, as in the original, rather than to two
    // equal ones.
    EXPECT_EQ(copyB->getChildren()[0].get(), copy->getChildren()[1].get());
    // The link that closes the cycle leads to the copied root, not back into the original tree.
    EXPECT_EQ(copyB->getChildren()[1].get(), copy.get());
    copy->getPropertyList()->setProperty(sym::kSym_visibility, PropertyValue::makeFalse(), false);
    // The copy has its own property list, so hiding the copied node leaves the original's property
    // unset.
    EXPECT_TRUE(a->getPropertyList()->getProperty(sym::kSym_visibility).isUnset());
    EXPECT_EQ(quor::findStructureNode(copy, 3).get(), copy->getChildren()[1].get());
    // A search for an id that is absent has to end with null even though the links run in a
    // circle.
    EXPECT_FALSE(quor::findStructureNode(copy, 99));
    // Break the cycles so the structures can go.
    for (auto &entry : copies) entry.second->removeAllChildren();
    // The cycle among the originals runs only from a to b and back, so clearing b is enough to
    // free them.
    b->removeAllChildren();
}

}  // namespace
