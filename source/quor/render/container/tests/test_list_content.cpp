// Horizontal rules, lists and list items.
#include "render/container/HorizontalRule.h"
#include "render/property/tests/PropertyFixture.h"

using quor::Container;
using quor::EdgeLengths;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

namespace {

// Each rule gets a 200 by 500 container as parent, so that a width given in percent has something
// to resolve against: 100 percent comes out as 200 in the first test.
class HorizontalRuleTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        parent.reset(new Container(node()));
        parent->setContentSize(200, 500);
    }
    // Properties a test wants kept go on the list before this call. The checks read the defaults
    // without a layout, so those must be in place once the rule is built and has its parent. The
    // parent is passed as a raw pointer and stays with the fixture, which outlives the rules held
    // as locals of the test bodies.
    std::unique_ptr<quor::HorizontalRule> rule(const quor::RenderPropertyListPtr &list)
    {
        std::unique_ptr<quor::HorizontalRule> made(new quor::HorizontalRule(list));
        made->setParent(parent.get());
        return made;
    }
    std::unique_ptr<Container> parent;
};

TEST_F(HorizontalRuleTest, WithoutPropertiesInsetOneUnitBordersFullWidthCentred)
{
    auto made = rule(node());
    // The edge number is streamed into the message, since a failure in a loop would not otherwise
    // tell which border was wrong.
    for (int edge = 0; edge < 4; ++edge) EXPECT_EQ(made->getBorderStyle(edge), sym::kSym_inset) << edge;
    EXPECT_FLOAT_EQ(made->resolveBorderTop(), 1.0f);
    EXPECT_FLOAT_EQ(made->resolveBorderLeft(), 1.0f);
    EXPECT_FLOAT_EQ(made->resolveBorderBottom(), 1.0f);
    EXPECT_FLOAT_EQ(made->resolveBorderRight(), 1.0f);
    EXPECT_EQ(made->getWidthValue().getType(), sym::kFloatPercent);
    EXPECT_FLOAT_EQ(made->getWidthValue().getFloat(), 100.0f);
    // The fallback passed here is left, not the expected centre, so the check passes only if the
    // property can really be found on the rule.
    EXPECT_EQ(made->getSymbolProperty(sym::kSym_box_align, sym::kSym_left), sym::kSym_center);
    EXPECT_EQ(made->getLayoutKind(), sym::kSym_vertical);
    EXPECT_EQ(made->getKind(), 0u);
    // Never blank, though it has no children.
    EXPECT_FALSE(made->isBlank());
    // The full width includes the borders: the border box is 200, not 200 plus one unit on each
    // side.
    made->layout(200, 100, nullptr, nullptr);
    EXPECT_FLOAT_EQ(made->getBorderBoxWidth(), 200.0f);
}

// Defaults fill in edge by edge, and separately for style and weight: the top edge has its own
// solid style but still the default weight 1, while the bottom has its own weight 3 but still the
// inset style.
TEST_F(HorizontalRuleTest, ItsOwnValuesAreKept)
{
    auto list = node();
    list->setProperty(sym::kSym_border_style_top, symbol(sym::kSym_solid));
    list->setProperty(sym::kSym_border_weight_bottom, number(3));
    auto made = rule(list);
    EXPECT_EQ(made->getBorderStyle(EdgeLengths::kTop), sym::kSym_solid);
    EXPECT_EQ(made->getBorderStyle(EdgeLengths::kLeft), sym::kSym_inset);
    EXPECT_EQ(made->getBorderStyle(EdgeLengths::kRight), sym::kSym_inset);
    EXPECT_EQ(made->getBorderStyle(EdgeLengths::kBottom), sym::kSym_inset);
    EXPECT_FLOAT_EQ(made->resolveBorderBottom(), 3.0f);
    EXPECT_FLOAT_EQ(made->resolveBorderTop(), 1.0f);
}

// A plain inheriting lookup would find 50 points and right alignment on the outer list. The rule
// has to come out at 100 percent and centred all the same, so its defaults must win over inherited
// values though they give way to its own.
TEST_F(HorizontalRuleTest, AnInheritedWidthIsIgnored)
{
    auto outer = node();
    outer->setProperty(sym::kSym_width, number(50, sym::kUnitPoint));
    outer->setProperty(sym::kSym_box_align, symbol(sym::kSym_right));
    auto made = rule(child(outer));
    EXPECT_EQ(made->getWidthValue().getType(), sym::kFloatPercent);
    EXPECT_FLOAT_EQ(made->getWidthValue().getFloat(), 100.0f);
    EXPECT_EQ(made->getSymbolProperty(sym::kSym_box_align, sym::kSym_left), sym::kSym_center);
    // The parent's list is not written.
    EXPECT_FALSE(outer->getPropertyList()->hasProperty(sym::kSym_border_style_top, false));
}

}  // namespace

// Lists and list items over a section flow, with a paragraph engine that fills one line per
// slot at half the font size per character.
#include <map>

#include "Structure.h"
#include "interface/Settings.h"
#include "render/container/ContentFactoryTable.h"
#include "render/container/ContentFlow.h"
#include "render/container/LayoutState.h"
#include "render/container/ListContent.h"
#include "render/container/ListDecorator.h"
#include "render/container/TextLine.h"
#include "render/container/tests/BlockFlowOwner.h"
#include "render/list/ListStyles.h"

namespace {

using quor::LayoutResult;
using quor::ListContent;
using quor::ListItem;
using quor::TextLine;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;

// Characters of the item paragraphs, by structure.
std::map<const quorsdk::IStructure *, int32_t> &paragraphLengths()
{
    // The key is a bare address and does not keep the structure alive. A later structure may be
    // given the same address, so the fixture empties the map before and after each test; a stale
    // entry would give the new paragraph a wrong length.
    static std::map<const quorsdk::IStructure *, int32_t> lengths;
    return lengths;
}

// One line per slot: half the font size per character (its one run as wide), 1.2 font sizes
// high, descent -0.2.
bool fillLines(quor::__RenderParagraph &paragraph, quor::TextContent &content)
{
    const float size = content.getRenderProperties()->getFontSize();
    const float advance = size / 2;
    auto known = paragraphLengths().find(paragraph.getStructure().get());
    // Paragraphs that were not registered, such as the text of a marker, are as long as their own
    // characters: "1. " counts 3. The lookup uses find so that asking for an unknown structure
    // adds no entry.
    int32_t left = known != paragraphLengths().end() ? known->second : paragraph.getCharacterCount();
    quor::TextContent::LineHeights heights;
    heights.first = heights.other = size * 1.2f;
    int32_t first = 0;
    // Kept across calls and never reset, so each line placed gets a number of its own, also
    // between paragraphs and tests.
    static int32_t index = 0;
    do {
        // The slot stored at the end of the previous round is handed back to the search, and the
        // last argument is true only for the paragraph's first line.
        quor::__LineSlot slot = content.findLineBox(heights, content.pendingLineSlot(), advance, first == 0);
        // A slot without width means there is no room left: the result is true with characters
        // still to place, against false once the whole paragraph has been laid out.
        if (slot.width == 0) return true;
        // A slot of 300 at 6 px a character takes 50 characters. At least one is taken even from a
        // slot narrower than a character; with a count of zero, left would not shrink and the loop
        // would not end.
        const int32_t fits = std::max(1, static_cast<int32_t>(slot.width / advance));
        const int32_t count = std::min(left, fits);
        TextLine *line = new TextLine();
        line->setUpFromSlot(slot);
        line->height = size * 1.2f;
        line->descent = -size * 0.2f;
        line->firstCharIndex = first;
        // The last index is inclusive: ten characters from 0 run to 9, and the next line would
        // start at 10.
        line->lastCharIndex = first + count - 1;
        line->setContainingSize(slot.width, slot.height);
        line->setContentSize(count * advance, slot.height);
        // One run over the line's text, as the engine measures it.
        quor::TextRun run(quor::RenderPropertyListPtr(), first, first + count - 1);
        run.endX = count * advance;
        line->lineState.runs.push_back(run);
        content.getFlowState().placeLine(line, false, ++index);
        // The engine places the line's text by the content's alignment.
        const sym::SymbolID alignment = content.getSymbolProperty(sym::kSym_text_alignment, sym::kSym_justify);
        // Ten characters in a slot of 300 leave 240 free, so centred text moves by 120 and
        // right-aligned text by 240. Other alignments, the justify fallback among them, do not
        // move.
        const float free = slot.width - count * advance;
        const float shift = alignment == sym::kSym_center ? free / 2 : alignment == sym::kSym_right ? free : 0;
        // The shift is added to the offset the line has after placing, so it must come after
        // placeLine; setting it outright would lose what the slot and the placement gave.
        line->offsets().setPlain(EdgeLengths::kLeft, line->offsets().valueOr0(EdgeLengths::kLeft) + shift);
        content.addCharactersLaidOut(count);
        content.pendingLineSlot() = slot;
        first += count;
        left -= count;
    } while (left > 0);
    return false;
}

// Makes list items for listitem structures and blocks for the rest.
class ListFlowOwner : public quor_test::BlockFlowOwner {
public:
    static std::shared_ptr<ListFlowOwner> make() { return create<ListFlowOwner>(); }
    // Items in the order the layout made them, as plain pointers that are not owned here. They are
    // usable only while their list lives, and a test that lays out a second list clears them first
    // so that sizes and indexes refer to the new one. Items built directly through
    // ListItem::create are not recorded.
    std::vector<ListItem *> items;

protected:
    std::unique_ptr<quor::Container> makeContainer(const StructurePtr &structure,
                                                   const quor::RenderPropertyListPtr &list) override
    {
        if (structure->getType() != quorsdk::kSym_listitem) return BlockFlowOwner::makeContainer(structure, list);
        std::unique_ptr<quor::Container> item(ListItem::create(structure, list));
        // The cast holds because the container was made by ListItem::create just above. The
        // pointer is recorded before ownership passes to the caller.
        items.push_back(static_cast<ListItem *>(item.get()));
        return item;
    }
};

// A test first adds items to listStructure, then builds a ListContent with list(), takes an
// iterator from flow() and runs both through layOut(). Paragraph layout goes to fillLines, so
// widths follow from character counts and can be worked out by hand.
class ListTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        // Sets only the default action of the fake and expects no particular number of calls, so
        // tests may lay out as many paragraphs as they like.
        ON_CALL(fakes.fonts, layoutParagraph(::testing::_, ::testing::_)).WillByDefault(fillLines);
        paragraphLengths().clear();
        owner = ListFlowOwner::make();
        listStructure = StructurePtr(new quorsdk::Structure(nullptr, static_cast<quorsdk::SymbolID>(900)));
        listStructure->setType(sym::kSym_list);
        auto top = node();
        top->setProperty(sym::kSym_font_size, number(12));
        page.reset(new Container(top));
        page->setContentSize(400, 2000);
    }
    void TearDown() override
    {
        paragraphLengths().clear();
        PropertyTest::TearDown();
    }
    // An item holding a paragraph of the characters (none: an empty item).
    StructurePtr item(int32_t characters, const quor_test::ItemProperties &properties = {})
    {
        // Items and paragraphs draw their identifiers from one counter: the first item(10) takes 1
        // and its paragraph 2. With no characters there is no paragraph child at all, rather than
        // one of length zero.
        StructurePtr s = quor_test::BlockFlowOwner::addItem(listStructure, sym::kSym_listitem, properties,
                                                            static_cast<sym::SymbolID>(++ids));
        if (characters > 0) {
            StructurePtr text =
                quor_test::BlockFlowOwner::addItem(s, sym::kSym_text, {}, static_cast<sym::SymbolID>(++ids));
            paragraphLengths()[text.get()] = characters;
        }
        return s;
    }
    // A layout state whose view is so many font sizes wide (10 px fonts): 11.93 gives scale 1
    // from 15.5 up, 0.55 at 11.93, below 0.2 under 8.
    std::shared_ptr<quor::__LayoutState> state(double viewInFontSizes)
    {
        // The font size of this list is 10, not the page's 12, so widths are multiples of 10:
        // state(100) has a view 1000 wide and state(8) one of 80.
        auto list = node();
        list->setProperty(sym::kSym_font_size, number(10));
        list->setProperty(sym::kSym_PRIVATE_view_width, number(viewInFontSizes * 10));
        list->setProperty(sym::kSym_PRIVATE_view_height, number(100000));
        return std::make_shared<quor::__LayoutState>(false, quorsdk::SharedPtr<quorsdk::IDigitalBook>(),
                                                     std::make_shared<quor::Settings>(), list,
                                                     quorsdk::SharedPtr<quorsdk::__PropertyList>());
    }
    std::unique_ptr<ListContent> list(const quor_test::ItemProperties &properties = {})
    {
        auto l = node();
        for (const auto &p : properties) {
            l->setProperty(p.first, p.second);
            // The structure's list is written as well and outlives this call: a property given to
            // one list() is still on listStructure when the same test calls list() again, unless
            // that call gives it a new value.
            listStructure->getPropertyList()->setProperty(p.first, p.second, false);
        }
        std::unique_ptr<ListContent> made(new ListContent(l));
        made->setStructure(listStructure);
        made->setId(900);
        made->setParent(page.get());
        // This settles the box of 400 by 2000. The items come later, when layOut() calls
        // doLayout() with a state and a flow.
        made->layout(400, 2000, nullptr, nullptr);
        return made;
    }
    std::shared_ptr<quor::__ContentFlowIterator> flow()
    {
        // A new iterator starts at the first item. Tests of a continued list call next() on it
        // before the layout to pass items by.
        return std::make_shared<quor::__ContentFlowIterator>(owner, quor::kDefaultFlowKey, listStructure);
    }
    LayoutResult layOut(ListContent &l, const std::shared_ptr<quor::__LayoutState> &s,
                        const std::shared_ptr<quor::__ContentFlowIterator> &f)
    {
        LayoutResult result;
        l.doLayout(result, s, f);
        return result;
    }
    static PropertyValue text(const quor::RenderPropertyListPtr &list, const char *value)
    {
        // The string is made over the string table of the list passed in, so that should be the
        // list the value is then set on.
        return PropertyValue::makeString(list->getStringTable(), value, -1);
    }
    static quorsdk::ImmutableString markerTemplate(const char *text) { return quorsdk::ImmutableString(std::string(text)); }

    std::shared_ptr<ListFlowOwner> owner;
    StructurePtr listStructure;
    std::unique_ptr<Container> page;
    int ids = 0;
};

// Default font: 12 px, so 6 px a character.
const float kAdvance = 6;

// The narrowest case of the indent: the marker takes 12 px, so the floor of two ems decides and
// each item gets the list's indent of 24 as its own offset.
TEST_F(ListTest, AListWithoutPropertiesNumbersDiscItemsAndIndentsThemTwoEms)
{
    for (int i = 0; i < 3; ++i) item(10);
    auto l = list();
    LayoutResult result = layOut(*l, state(100), flow());
    EXPECT_FALSE(result.isEmpty());
    EXPECT_EQ(l->getListStyle(), sym::kSym_disc);
    EXPECT_EQ(l->getListIndentStyle(), sym::kSym_manual);
    EXPECT_EQ(std::string(l->getTemplate().c_str()), "&# ");
    // The bullet and a space: 12 px, less than 2 em (24 px).
    EXPECT_FLOAT_EQ(l->getListIndent(), 24.0f);
    ASSERT_EQ(owner->items.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        ListItem *it = owner->items[i];
        EXPECT_EQ(it->getNumber(), i + 1);
        EXPECT_EQ(it->getStyleSymbol(), sym::kSym_disc);
        EXPECT_DOUBLE_EQ(it->getIndent(), 24.0);
        EXPECT_FLOAT_EQ(it->resolveOffsetX(), 24.0f);
        ASSERT_TRUE(it->getTextMarker());
        EXPECT_DOUBLE_EQ(it->getTextMarker()->getMarkerWidth(), 2 * kAdvance);
    }
    // After three items the counter stands at the number a fourth would get.
    EXPECT_EQ(l->getCounter(), 4);

    // At viewport scale 0.55 the indent shrinks with it.
    owner->items.clear();
    auto narrow = list();
    layOut(*narrow, state(11.93), flow());
    EXPECT_NEAR(narrow->getListIndent(), 24.0 * 0.55, 1e-3);

    // A marker wider than 2 em sets the indent.
    owner->items.clear();
    listStructure->getPropertyList()->setProperty(sym::kSym_list_replacer, PropertyValue(), false);
    auto wide = node();
    // The placeholder gives way to one bullet, so the marker has 5 + 1 + 2 = 8 characters. At 6 px
    // each that is 48, more than the 24 of two ems.
    wide->setProperty(sym::kSym_list_replacer, text(wide, "Item &#: "));
    // Built by hand rather than with list(), which would set the structure on it as well; the
    // items still come from listStructure through the flow.
    std::unique_ptr<ListContent> w(new ListContent(wide));
    w->setParent(page.get());
    w->layout(400, 2000, nullptr, nullptr);
    layOut(*w, state(100), flow());
    // "Item ", the bullet, ": ".
    EXPECT_FLOAT_EQ(w->getListIndent(), 8 * kAdvance);
}

TEST_F(ListTest, NumericReservesOneFontSizeMoreAndRomanThree)
{
    item(10);
    item(10);
    // The indent is the width of the first marker plus a reserve that depends on the style, but
    // not under 24. Numeric gives 18 + 12 = 30, which still holds "10. " at 24 px; roman gives 18
    // + 36 = 54, which still holds "VIII. " at 36.
    const struct {
        sym::SymbolID style;
        double indent;
    } cases[] = {
        // "1. " is three characters: 18 + 12 > 24.
        {sym::kSym_numeric, 3 * kAdvance + 12},
        // "I. ": 18 + 36.
        {sym::kSym_roman_upper, 3 * kAdvance + 36},
        {sym::kSym_roman_lower, 3 * kAdvance + 36},
        // "a. ": 18, below 2 em.
        {sym::kSym_alpha_lower, 24},
    };
    for (const auto &c : cases) {
        // The list of the previous round has gone out of scope, so the pointers recorded for it
        // are dropped before the next layout adds its two.
        owner->items.clear();
        auto l = list({{sym::kSym_list_style, symbol(c.style)}});
        layOut(*l, state(100), flow());
        EXPECT_DOUBLE_EQ(l->getListIndent(), c.indent) << c.style;
        EXPECT_EQ(std::string(l->getTemplate().c_str()), "&#. ");
        ASSERT_EQ(owner->items.size(), 2u);
        // The second item has the list's indent too, not one measured from its own marker.
        EXPECT_DOUBLE_EQ(owner->items[1]->getIndent(), c.indent);
    }
}

TEST_F(ListTest, AnItemWithItsOwnStartOffsetRenumbersTheRest)
{
    item(5);
    // The item's own offset replaces the running number instead of being added to it, and its
    // fraction is cut off: 10.7 gives 10, not 11, and the items after it go on with 11 and 12.
    item(5, {{sym::kSym_list_start_offset, number(10.7)}});
    item(5);
    item(5);
    auto l = list({{sym::kSym_list_style, symbol(sym::kSym_numeric)}});
    layOut(*l, state(100), flow());
    ASSERT_EQ(owner->items.size(), 4u);
    const int32_t numbers[] = {1, 10, 11, 12};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(owner->items[i]->getNumber(), numbers[i]);
        ASSERT_TRUE(owner->items[i]->getStyle());
        EXPECT_EQ(std::string(owner->items[i]->getStyle()->getMarkerText()), std::to_string(numbers[i]) + ". ");
    }
}

// The counter stops at the largest number instead of wrapping to negative numbers.
TEST_F(ListTest, TheCounterSaturates)
{
    // Given as an integer value because a 32-bit float cannot hold INT_MAX - 1; the nearest one is
    // already beyond INT_MAX.
    item(5, {{sym::kSym_list_start_offset, PropertyValue::setInteger(INT_MAX - 1, sym::kUnitNone)}});
    item(5);
    item(5);
    auto l = list({{sym::kSym_list_style, symbol(sym::kSym_numeric)}});
    layOut(*l, state(100), flow());
    ASSERT_EQ(owner->items.size(), 3u);
    EXPECT_EQ(owner->items[0]->getNumber(), INT_MAX - 1);
    EXPECT_EQ(owner->items[1]->getNumber(), INT_MAX);
    // Once the limit is reached the number repeats: the second and third items both show INT_MAX,
    // and the counter stays there as well.
    EXPECT_EQ(owner->items[2]->getNumber(), INT_MAX);
    EXPECT_EQ(l->getCounter(), INT_MAX);
    EXPECT_EQ(quor::saturatingAdd(INT_MAX, 1), INT_MAX);
    EXPECT_EQ(quor::saturatingAdd(INT_MIN, -1), INT_MIN);

    // A list offset added to the items passed saturates too.
    owner->items.clear();
    auto big = list({{sym::kSym_list_start_offset, PropertyValue::setInteger(INT_MAX, sym::kUnitNone)}});
    auto f = flow();
    // Passing one item does two things: it leaves out the first item, whose own start offset would
    // set the number by itself, and it makes the count of passed items 1, so that the sum with
    // INT_MAX would overflow.
    f->next();
    layOut(*big, state(100), f);
    ASSERT_FALSE(owner->items.empty());
    EXPECT_EQ(owner->items[0]->getNumber(), INT_MAX);
}

TEST_F(ListTest, BelowViewportScaleOneFifthEveryMarkerIsInside)
{
    item(10);
    item(10);
    auto l = list({{sym::kSym_list_style, symbol(sym::kSym_numeric)}});
    auto s = state(8);
    // The rest of the test means nothing at a larger scale, so it stops here if the view of 80 no
    // longer falls below the limit.
    ASSERT_LT(s->getViewportScale(), 0.2f);
    layOut(*l, s, flow());
    ASSERT_EQ(owner->items.size(), 2u);
    for (ListItem *it : owner->items) {
        // The fallback is outside, so inside is reported only if the position was really set on
        // the item.
        EXPECT_EQ(it->getSymbolProperty(sym::kSym_list_style_position, sym::kSym_outside), sym::kSym_inside);
        ASSERT_TRUE(it->getTextMarker());
        const double width = it->getTextMarker()->getMarkerWidth();
        EXPECT_DOUBLE_EQ(width, 3 * kAdvance);
        // The first line starts after the marker.
        EXPECT_FLOAT_EQ(it->getProperty(sym::kSym_text_indent, PropertyValue()).getFloat(), static_cast<float>(width));
    }
}

// Numbering of a list that goes on from earlier: two items passed plus the offset 3 make 5, then 6
// and 7. Passed items get no container, which is why only three of the five are recorded.
TEST_F(ListTest, AContinuedListNumbersFromTheItemsPassedAndAContinuedItemHasNoMarker)
{
    for (int i = 0; i < 5; ++i) item(5);
    auto l = list({{sym::kSym_list_style, symbol(sym::kSym_numeric)}, {sym::kSym_list_start_offset, number(3)}});
    auto f = flow();
    f->next();
    f->next();
    layOut(*l, state(100), f);
    ASSERT_EQ(owner->items.size(), 3u);
    EXPECT_EQ(owner->items[0]->getNumber(), 5);  // two passed + 3
    EXPECT_EQ(owner->items[2]->getNumber(), 7);

    // An item whose own flow does not start at its first paragraph.
    StructurePtr continued = item(0);
    StructurePtr first = quor_test::BlockFlowOwner::addItem(continued, sym::kSym_text, {}, static_cast<sym::SymbolID>(++ids));
    StructurePtr second = quor_test::BlockFlowOwner::addItem(continued, sym::kSym_text, {}, static_cast<sym::SymbolID>(++ids));
    paragraphLengths()[first.get()] = 5;
    paragraphLengths()[second.get()] = 5;
    auto props = node();
    props->setProperty(sym::kSym_list_style, symbol(sym::kSym_disc));
    std::unique_ptr<ListItem> it(ListItem::create(continued, props));
    it->setParent(page.get());
    it->layout(300, 500, nullptr, nullptr);
    int32_t counter = 1;
    // Done by the list in the other tests. Here the item stands alone, so the number and the
    // indent are applied by hand, after its box is set and before doLayout needs them.
    it->applyListProperties(counter, 24);
    auto itemFlow = std::make_shared<quor::__ContentFlowIterator>(owner, quor::kDefaultFlowKey, continued);
    // With the first paragraph passed, the item is in its middle: the second paragraph is laid
    // out, but neither kind of marker may appear again.
    itemFlow->next();
    LayoutResult result;
    it->doLayout(result, state(100), itemFlow);
    EXPECT_FALSE(result.isEmpty());
    EXPECT_EQ(it->getTextMarker(), nullptr);
    EXPECT_EQ(it->getImageMarker(), nullptr);
}

// A list item over the structure, laid out alone in 300 x 500 on the page.
class ListItemTest : public ListTest {
protected:
    std::unique_ptr<ListItem> standalone(const StructurePtr &structure, const quor_test::ItemProperties &properties,
                                         int32_t number = 1)
    {
        auto props = node();
        props->setProperty(sym::kSym_list_replacer, text(props, "&# "));
        // Set after the default template, so a test can replace that too by passing its own value.
        for (const auto &p : properties) props->setProperty(p.first, p.second);
        std::unique_ptr<ListItem> it(ListItem::create(structure, props));
        it->setId(structure->getId());
        it->setParent(page.get());
        it->layout(300, 500, nullptr, nullptr);
        it->applyListProperties(number, 24);
        return it;
    }
    // This overload hides the one for ListContent from the base fixture. The flow is new at each
    // call, so laying out the same item again starts at its first paragraph and makes the marker
    // again.
    LayoutResult layOut(ListItem &it, const std::shared_ptr<quor::__LayoutState> &s)
    {
        LayoutResult result;
        it.doLayout(result, s, std::make_shared<quor::__ContentFlowIterator>(owner, quor::kDefaultFlowKey, structureOf(it)));
        return result;
    }
    static StructurePtr structureOf(const ListItem &it)
    {
        StructurePtr s;
        it.getStructure(s);
        return s;
    }
    // Looks at direct children only, so the lines inside a marker are not found through its item.
    // The line stays with its container; the result is null if there is none.
    static const TextLine *firstLine(const Container &c)
    {
        for (Container *child : c.getChildren())
            if (child->isTextLine()) return static_cast<const TextLine *>(child);
        return nullptr;
    }
    // The marker's baseline in the item: its top offset plus its first line's baseline.
    static float markerBaseline(const quor::ListDecorator &marker)
    {
        // The line is used without a check, so the marker must have been laid out; the caller
        // asserts firstLine() beforehand.
        const TextLine *line = firstLine(marker);
        return marker.offsets().valueOr0(EdgeLengths::kTop) + line->getContentHeight() - line->descent;
    }
};

TEST_F(ListItemTest, AnOutsideMarkerHangsLeftOfThePaddingOnTheFirstBaseline)
{
    auto it = standalone(item(10), {{sym::kSym_list_style, symbol(sym::kSym_disc)},
                                    {sym::kSym_padding_left, number(5)},
                                    {sym::kSym_padding_top, number(7)}});
    LayoutResult result = layOut(*it, state(100));
    EXPECT_FALSE(result.isEmpty());
    ASSERT_TRUE(it->getTextMarker());
    EXPECT_EQ(it->getImageMarker(), nullptr);
    EXPECT_EQ(it->getChildren().front(), it->getTextMarker());
    EXPECT_EQ(it->getTextMarker()->getParent(), it.get());
    EXPECT_DOUBLE_EQ(it->getTextMarker()->getMarkerWidth(), 2 * kAdvance);
    EXPECT_TRUE(it->getTextMarker()->offsets().isSet(EdgeLengths::kLeft));
    // Marker width 12 and padding 5 give -17, so the marker ends at -5, clear of the padding.
    EXPECT_FLOAT_EQ(it->getTextMarker()->offsets().valueOr0(EdgeLengths::kLeft), -2 * kAdvance - 5);
    ASSERT_TRUE(firstLine(*it->getTextMarker()));
    EXPECT_FLOAT_EQ(markerBaseline(*it->getTextMarker()), it->getFirstBaseline());
    // Rules out that the baselines agree merely because both are zero.
    EXPECT_GT(it->getFirstBaseline(), 0.0f);
    // The marker's settings stay out of the item's list.
    EXPECT_FALSE(quorsdk::__PropertyList::hasLocalProperty(sym::kSym_text_indent,
                                                           it->getRenderProperties()->getPropertyList().get()));

    // Children dropped with the marker, then laid out again: nothing is freed twice (ASan).
    it->deleteChildren();
    EXPECT_EQ(it->getTextMarker(), nullptr);
    layOut(*it, state(100));
    ASSERT_TRUE(it->getTextMarker());
    // This time the children are not dropped first, so the layout meets the marker left by the run
    // before and has to replace or reuse it.
    layOut(*it, state(100));
    ASSERT_TRUE(it->getTextMarker());
}

TEST_F(ListItemTest, CentredTextBringsTheMarkerToTheFirstLinesStart)
{
    for (sym::SymbolID alignment : {sym::kSym_center, sym::kSym_right}) {
        auto it = standalone(item(10), {{sym::kSym_list_style, symbol(sym::kSym_disc)},
                                        {sym::kSym_text_alignment, symbol(alignment)}});
        layOut(*it, state(100));
        ASSERT_TRUE(it->getTextMarker());
        const TextLine *line = nullptr;
        // Ten characters fit on one line of 50, so the only line found is also the first.
        for (Container *child : it->getChildren())
            if (child->isTextLine()) line = static_cast<const TextLine *>(child);
        ASSERT_TRUE(line);
        const float start = line->resolveOffsetX();
        // The text is 60 wide in an item of 300, leaving 240: half of it in front of centred text,
        // the whole in front of right-aligned text. The marker follows at 108 and 228.
        EXPECT_FLOAT_EQ(start, alignment == sym::kSym_center ? 120.0f : 240.0f);
        EXPECT_FLOAT_EQ(it->getTextMarker()->resolveOffsetX(), start - 2 * kAdvance);
        // The marker's own line is not aligned.
        EXPECT_FLOAT_EQ(firstLine(*it->getTextMarker())->resolveOffsetX(), 0.0f);
    }
    // Justified text leaves the marker hanging at the start.
    auto plain = standalone(item(10), {{sym::kSym_list_style, symbol(sym::kSym_disc)}});
    layOut(*plain, state(100));
    ASSERT_TRUE(plain->getTextMarker());
    EXPECT_FLOAT_EQ(plain->getTextMarker()->resolveOffsetX(), -2 * kAdvance);
}

// With no line to take a size from, the marker decides the width, but only if fit_width is set,
// and the font decides the height, but only if the item has none of its own.
TEST_F(ListItemTest, AnEmptyItemTakesTheMarkersWidthAndOneFontLine)
{
    auto fit = standalone(item(0), {{sym::kSym_list_style, symbol(sym::kSym_disc)},
                                    {sym::kSym_fit_width, PropertyValue::makeTrue()}});
    LayoutResult result = layOut(*fit, state(100));
    ASSERT_TRUE(fit->getTextMarker());
    EXPECT_FLOAT_EQ(fit->getContentWidth(), 2 * kAdvance);
    // SizedFont: ascent 0.8 x 12, descent 0.
    EXPECT_FLOAT_EQ(fit->getContentHeight(), 9.6f);
    // The result is keyed by the item's identifier, which standalone() copied from the structure;
    // an item without text must still be reported.
    EXPECT_TRUE(result.properties.count(static_cast<sym::SymbolID>(fit->getId())));

    // Without fit_width the width stays; an own height stays.
    auto wide = standalone(item(0), {{sym::kSym_list_style, symbol(sym::kSym_disc)},
                                     {sym::kSym_height, number(40)}});
    layOut(*wide, state(100));
    EXPECT_FLOAT_EQ(wide->getContentWidth(), 300.0f);
    EXPECT_FLOAT_EQ(wide->getContentHeight(), 40.0f);
}

TEST_F(ListItemTest, AnItemThePendingParagraphWaitsForIsWalkedOnlyOnceReleased)
{
    // An empty item: only the pass's end decides whether the walks look into it.
    auto it = standalone(item(0), {{sym::kSym_list_style, symbol(sym::kSym_disc)}});
    auto s = state(100);
    // The record names this very item as one that a pending paragraph waits for. The layout has to
    // clear the pending flag, and the item counts as having no content afterwards.
    s->currentParagraph().entries.push_back(it.get());
    s->currentParagraph().pending = true;
    layOut(*it, s);
    EXPECT_FALSE(it->hasContent());
    EXPECT_FALSE(s->currentParagraph().pending);

    // A record of other contents, or none, leaves it walked.
    for (bool other : {true, false}) {
        auto again = standalone(item(0), {{sym::kSym_list_style, symbol(sym::kSym_disc)}});
        // The same state is used again, so pending is already false from the run above. Only the
        // entries change: first one for the page, which is not this item, then none.
        s->currentParagraph().entries.assign(other ? 1 : 0, page.get());
        layOut(*again, s);
        EXPECT_TRUE(again->hasContent()) << other;
    }
}

TEST_F(ListItemTest, ALargerFontGivesAWiderDisc)
{
    // Both markers are two characters wide at half the font size each, so the width equals the
    // font size: 12 and 24. The marker thus takes its font from the item.
    auto small = standalone(item(4), {{sym::kSym_list_style, symbol(sym::kSym_disc)}});
    auto large = standalone(item(4), {{sym::kSym_list_style, symbol(sym::kSym_disc)}, {sym::kSym_font_size, number(24)}});
    layOut(*small, state(100));
    layOut(*large, state(100));
    ASSERT_TRUE(small->getTextMarker() && large->getTextMarker());
    EXPECT_DOUBLE_EQ(small->getTextMarker()->getMarkerWidth(), 12.0);
    EXPECT_DOUBLE_EQ(large->getTextMarker()->getMarkerWidth(), 24.0);
}

// Without a style there is no marker of either make, but the text must still be laid out.
TEST_F(ListItemTest, AMissingStyleLeavesTheItemWithoutAMarker)
{
    auto it = standalone(item(10), {{sym::kSym_list_style, symbol(sym::kSym_null)}});
    LayoutResult result = layOut(*it, state(100));
    EXPECT_FALSE(result.isEmpty());
    EXPECT_EQ(it->getTextMarker(), nullptr);
    EXPECT_EQ(it->getStyle(), nullptr);
    EXPECT_TRUE(firstLine(*it));
}

// Stands in for the image container: a plain one is enough, as only its size and position are
// checked.
Container *createTestImage(const quor::RenderPropertyListPtr &node) { return new Container(node); }

TEST_F(ListItemTest, AnImageStyleMakesAnImageContainerInTheItemsMarginBox)
{
    // The registration is not tied to the fixture, so it is undone at the end of the test to keep
    // it from reaching others.
    quor::registerContainerCreator(sym::kSym_image, createTestImage);
    auto image = quorsdk::__PropertyList::create(nullptr);
    image->setProperty(sym::kSym_width, number(20), false);
    image->setProperty(sym::kSym_height, number(10), false);
    const quor_test::ItemProperties properties = {{sym::kSym_list_style, symbol(sym::kSym_image)},
                                                  {sym::kSym_list_style_image, PropertyValue::makePropertyList(image)}};
    auto it = standalone(item(10), properties);

    auto style = quor::createListStyle(markerTemplate("&# "), sym::kSym_image, 1);
    ASSERT_TRUE(style);
    std::unique_ptr<Container> marker(style->createMarkerContainer(it.get(), state(100)));
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->getParent(), it.get());
    EXPECT_FLOAT_EQ(marker->getMarginBoxWidth(), 20.0f);
    EXPECT_FLOAT_EQ(marker->getMarginBoxHeight(), 10.0f);
    // The book's list keeps its parent.
    EXPECT_FALSE(image->parent);
    // Without a layout state or a container, none; other styles make none.
    EXPECT_EQ(style->createMarkerContainer(it.get(), nullptr), nullptr);
    EXPECT_EQ(style->createMarkerContainer(nullptr, state(100)), nullptr);
    // These styles are drawn as text, so each yields a style object but no container. That
    // includes none, unlike the null symbol, which leaves an item without a style.
    for (quorsdk::SymbolID text : {sym::kSym_disc, sym::kSym_square, sym::kSym_circle, sym::kSym_numeric,
                                   sym::kSym_roman_lower, sym::kSym_roman_upper, sym::kSym_alpha_lower,
                                   sym::kSym_alpha_upper, sym::kSym_none}) {
        auto textStyle = quor::createListStyle(markerTemplate("&# "), text, 1);
        ASSERT_TRUE(textStyle) << text;
        EXPECT_EQ(textStyle->createMarkerContainer(it.get(), state(100)), nullptr) << text;
    }
    // A value that is no property list makes none.
    auto plain = standalone(item(10), {{sym::kSym_list_style_image, number(3)}});
    EXPECT_EQ(style->createMarkerContainer(plain.get(), state(100)), nullptr);
    // The parent's value serves a container without one.
    std::unique_ptr<Container> holder(new Container(node()));
    holder->getRenderProperties()->setProperty(sym::kSym_list_style_image, PropertyValue::makePropertyList(image));
    holder->setParent(page.get());
    // Made with an empty list pointer, so the image can come only from the holder above it.
    std::unique_ptr<Container> inner(new Container(quor::RenderPropertyListPtr()));
    inner->setParent(holder.get());
    std::unique_ptr<Container> inherited(style->createMarkerContainer(inner.get(), state(100)));
    EXPECT_TRUE(inherited);

    // Laid out: the image hangs outside, stands on the first baseline and the item is at least
    // as high as the image.
    auto laid = standalone(item(1), properties);
    layOut(*laid, state(100));
    ASSERT_TRUE(laid->getImageMarker());
    ASSERT_TRUE(laid->getTextMarker());
    EXPECT_EQ(laid->getChildren().front(), laid->getImageMarker());
    // The text marker exists beside the image and takes the image's width of 20, not the 12 of a
    // bullet and a space; the hanging offset of -20 follows from it.
    EXPECT_DOUBLE_EQ(laid->getTextMarker()->getMarkerWidth(), 20.0);
    EXPECT_FLOAT_EQ(laid->getImageMarker()->offsets().valueOr0(EdgeLengths::kLeft), -20.0f);
    // Top offset plus the height of 10 is the image's lower edge, which must meet the baseline of
    // the text.
    EXPECT_FLOAT_EQ(laid->getImageMarker()->offsets().valueOr0(EdgeLengths::kTop) + 10.0f, laid->getFirstBaseline());
    EXPECT_GE(laid->getContentHeight(), 10.0f);

    // Children dropped and laid out again: each marker is freed once (ASan).
    laid->deleteChildren();
    EXPECT_EQ(laid->getImageMarker(), nullptr);
    layOut(*laid, state(100));
    EXPECT_TRUE(laid->getImageMarker());
    // As with the text marker, a layout without dropping the children first must cope with the
    // image marker already there.
    layOut(*laid, state(100));
    EXPECT_TRUE(laid->getImageMarker());
    quor::unregisterContainerCreator(sym::kSym_image);
}

}  // namespace
