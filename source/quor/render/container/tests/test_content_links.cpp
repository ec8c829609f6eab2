// Links of content nodes: linked runs of a text's lines and linked plug-in frames point at
// the anchors the book resolves; what does not resolve gives no link.
#include <memory>

#include <gtest/gtest.h>

#include "BookPositionInfo.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "render/container/ContentNode.h"
#include "render/container/RenderDocPage.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextLine.h"
#include "services/testing/TreeBuilder.h"

using quor::ContentNodeImpl;
using quor::testing::TestContainer;
using quor::testing::TreeBuilder;

namespace {

// Anchor 77 is at element 500 and asks for a confirmation, anchor 79 resolves to element
// 0; every other id fails.
class AnchorContent : public quorsdk::IBookContent {
public:
    // No styles exist in this book: the output is cleared and a non-zero code is returned, so what
    // a test finds comes from the property lists it set itself.
    int getStyle(quorsdk::SharedPtr<quorsdk::__PropertyList> &out, quorsdk::SymbolID) override
    {
        out.reset();
        return 2;
    }
    int getAnchor(uint32_t anchorId, quorsdk::AnchorRecord *out) override
    {
        // Counted before the id is checked, so failed lookups count as well. The caching check
        // compares this number before and after a second getLinks call.
        ++lookups;
        if ((anchorId != 77 && anchorId != 79) || !out) return 2;
        // Element 0 is a successful lookup without a usable target: the return code is 0, yet the
        // run linked to anchor 79 is expected to give no link.
        out->position.elementId = anchorId == 77 ? 500 : 0;
        out->properties = quorsdk::__PropertyList::create(nullptr);
        out->properties->setProperty(quorsdk::kSym_link_confirm, quorsdk::PropertyValue::setInteger(1, 0), false);
        return 0;
    }
    int lookups = 0;
};

// Offers nothing but the anchor content; storage and the symbol and string tables are unavailable,
// so resolving a link must not need them.
class AnchorBook : public quorsdk::IDigitalBook {
public:
    int getBookStorage(quorsdk::SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &out) override
    {
        out = content;
        return 0;
    }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return nullptr; }
    quorsdk::SharedPtr<AnchorContent> content{new AnchorContent};
};

// The page holds a plain pointer to the book. The book is declared first and therefore destroyed
// last, so the pointer stays valid for the page's whole life; keep the members in this order.
struct LinkFixture : ::testing::Test {
    LinkFixture() { page->setBook(&book); }
    AnchorBook book;
    std::shared_ptr<quor::RenderDocPage> page = std::make_shared<quor::RenderDocPage>(TreeBuilder::list());
};

TEST_F(LinkFixture, APluginFrameLinksToTheAnchorAndAnUnresolvableOneGivesNoLink)
{
    // Four frames differ in one respect each: linked has a resolvable anchor, lost has the failing
    // anchor 78, bare has no link property, and plain has the same link as linked but 0 instead of
    // 5 as the last argument. Only the first may give a link.
    TestContainer *linked = TreeBuilder::add(page.get(), {{quorsdk::kSym_link_to, TreeBuilder::symbol(77)},
                                                          {quorsdk::kSym_up_image, TreeBuilder::symbol(90)}}, 5u);
    TestContainer *lost = TreeBuilder::add(page.get(), {{quorsdk::kSym_link_to, TreeBuilder::symbol(78)}}, 5u);
    TestContainer *bare = TreeBuilder::add(page.get(), {}, 5u);
    TestContainer *plain = TreeBuilder::add(page.get(), {{quorsdk::kSym_link_to, TreeBuilder::symbol(77)}}, 0u);
    linked->setId(31);
    // Id, offsets and size come back in the link: both ends name element 31 and the rectangle is
    // 4, 6, 40, 20.
    linked->setOffsets(4, 6);
    linked->setContentSize(40, 20);

    quor::ContentNodePtr node = ContentNodeImpl::create(linked, page);
    const std::vector<quor::ContentLink> &links = node->getLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].target.elementId, 500u);
    EXPECT_EQ(links[0].start.elementId, 31u);
    EXPECT_EQ(links[0].end.elementId, 31u);
    EXPECT_EQ(links[0].rect.x, 4);
    EXPECT_EQ(links[0].rect.y, 6);
    EXPECT_EQ(links[0].rect.width, 40);
    EXPECT_EQ(links[0].rect.height, 20);
    EXPECT_TRUE(links[0].confirm);
    EXPECT_FALSE(links[0].useExternalApp);
    EXPECT_TRUE(links[0].uri.empty());
    EXPECT_EQ(links[0].upImage, 90u);
    // No down image was set on the frame, so the id stays 0, while the up image keeps the symbol
    // 90.
    EXPECT_EQ(links[0].downImage, 0u);
    const int lookups = book.content->lookups;
    EXPECT_EQ(&node->getLinks(), &links);  // built once
    EXPECT_EQ(book.content->lookups, lookups);

    EXPECT_TRUE(ContentNodeImpl::create(lost, page)->getLinks().empty());
    EXPECT_TRUE(ContentNodeImpl::create(bare, page)->getLinks().empty());
    EXPECT_TRUE(ContentNodeImpl::create(plain, page)->getLinks().empty());
    EXPECT_TRUE(ContentNodeImpl::create(nullptr, page)->getLinks().empty());
    // A new node is created after the book is taken away, because the first node keeps the links
    // it has already built. Without a book the anchor cannot be resolved and the list is empty.
    page->setBook(nullptr);
    EXPECT_TRUE(ContentNodeImpl::create(linked, page)->getLinks().empty());
}

// Two lines of ten characters, five units a glyph; runs 0-3 plain, 4-13 linked to anchor
// 77, 14-16 to anchor 78 (unresolvable), 17-19 to anchor 79 (element 0).
TEST_F(LinkFixture, ALinkedRunGivesOneLinkOnEachLineItCrosses)
{
    TestContainer *text = TreeBuilder::add(page.get(), {}, 9u);
    text->setOffsets(100, 50);
    auto paragraph = std::make_shared<quor::__RenderParagraph>(quor::__RenderParagraph::StructurePtr(),
                                                               std::shared_ptr<quor::__LayoutState>());
    quor::TextLayout &layout = paragraph->getLayout();
    // One glyph for each character with an advance of 5, so character n of a line starts at 5
    // times n and a full line of ten is 50 wide.
    for (int32_t i = 0; i < 20; ++i) {
        quor::CharRecord c;
        c.codePoint = 'a';
        c.glyphIndex = i;
        layout.chars().push_back(c);
        quor::GlyphRecord g;
        g.advance = 5;
        g.charIndex = i;
        layout.glyphs().push_back(g);
    }
    layout.setGlyphCount(20);
    auto linkedTo = [](uint32_t anchor) { return TreeBuilder::list({{quorsdk::kSym_link_to, TreeBuilder::symbol(anchor)}}); };
    // The bounds of a run are both inclusive: 0 to 3 is four characters, and the next run starts
    // at 4.
    layout.runs().emplace_back(TreeBuilder::list(), 0, 3);
    // The link is set on the run style's parent.
    quor::RenderPropertyListPtr child = TreeBuilder::list();
    // The run's own list is empty, so the link is found only if the lookup goes on to the parent
    // list.
    child->setParent(linkedTo(77));
    layout.runs().emplace_back(child, 4, 13);
    layout.runs().emplace_back(linkedTo(78), 14, 16);
    layout.runs().emplace_back(linkedTo(79), 17, 19);
    for (int line = 0; line < 2; ++line) {
        quor::TextLine *made = TreeBuilder::add<quor::TextLine>(text);
        made->setId(static_cast<uint32_t>(60 + line));
        made->firstCharIndex = line * 10;
        made->lastCharIndex = line * 10 + 9;
        made->paragraph = paragraph;
        // Ascent and descent span 8 + 2 = 10, less than the line's content height of 12. The link
        // rectangles take this 10 as their height.
        made->ascent = 8;
        made->descent = -2;
        made->setOffsets(0, static_cast<float>(line * 12));
        made->setContentSize(50, 12);
    }

    quor::ContentNodePtr node = ContentNodeImpl::create(text, page);
    const std::vector<quor::ContentLink> &links = node->getLinks();
    // The run crossing both lines gives two links. Anchor 78 fails and anchor 79 answers element
    // 0, so the runs 14 to 16 and 17 to 19 add none.
    ASSERT_EQ(links.size(), 2u);
    struct Expected {
        uint32_t line;
        uint32_t first, last;
        float x, y, width;
    } expected[] = {{60, 4, 9, 120, 52, 30}, {61, 10, 13, 100, 64, 20}};
    for (size_t i = 0; i < 2; ++i) {
        const quor::ContentLink &link = links[i];
        EXPECT_EQ(link.start.elementId, expected[i].line);
        EXPECT_EQ(link.end.elementId, expected[i].line);
        // The ends carry character indexes of the paragraph, not of the line, and the last one is
        // inclusive: the second link runs from 10 to 13.
        EXPECT_EQ(link.start.value.tagged.first, expected[i].first);
        EXPECT_EQ(link.end.value.tagged.first, expected[i].last);
        EXPECT_EQ(link.target.elementId, 500u);
        EXPECT_FLOAT_EQ(link.rect.x, expected[i].x);
        EXPECT_FLOAT_EQ(link.rect.y, expected[i].y);
        EXPECT_FLOAT_EQ(link.rect.width, expected[i].width);
        EXPECT_FLOAT_EQ(link.rect.height, 10);
    }

    // A line measures its characters by the glyph advances, clamped to the line.
    const auto &second = static_cast<const quor::TextLine &>(*text->getChildren()[1]);
    quor::LineRangeMeasure measure;
    // The arguments are a first character and a count. Characters 8 to 11 are asked for, but this
    // line starts at 10, so 10 and 11 remain: x 0 and width 2 * 5 = 10.
    ASSERT_TRUE(second.measureRange(8, 4, measure));
    EXPECT_FLOAT_EQ(measure.x, 0);
    EXPECT_FLOAT_EQ(measure.width, 10);
    // Character 25 lies past the line's last, 19, so nothing remains after clamping; a count of 0
    // is refused in the same way, and so is a line without a paragraph.
    EXPECT_FALSE(second.measureRange(25, 3, measure));
    EXPECT_FALSE(second.measureRange(12, 0, measure));
    quor::TextLine orphan;
    EXPECT_FALSE(orphan.measureRange(0, 1, measure));
}

}  // namespace
