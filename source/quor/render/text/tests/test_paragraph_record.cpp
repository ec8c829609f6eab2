// Paragraph records: formatting (alignment, drop caps, insets and spacing with their limits
// on small views), style spans and inline objects from the structure's style events, and
// line production from a start offset.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Paragraph.h"
#include "Structure.h"
#include "interface/Settings.h"
#include "render/annotations/DecorationCollection.h"
#include "render/container/ContentFlow.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/container/TextLine.h"
#include "render/font/Font.h"
#include "render/text/tests/LineFixture.h"
#include "services/testing/FakeDocument.h"

namespace {

namespace sym = quorsdk;
using quor::__ParagraphFormatting;
using quor::TextLine;

// A container of the kind, width and height the test gives.
class SizedContent : public quor::Container {
public:
    // The kind matters to formatting as well as the size: in these tests a container of kind 7
    // keeps its full text indent under a viewport scale, and one of kind 9 does not.
    SizedContent(uint32_t kind, float width, float height)
        : Container(quor::__RenderPropertyList::create(nullptr)), m_kind(kind)
    {
        setSize(width, height);
    }
    uint32_t getKind() const override { return m_kind; }

private:
    uint32_t m_kind;
};

// Makes a plain container for each inline object and counts them.
class ObjectOwner : public quor::LayoutFlowOwner {
public:
    // The ids count up from 101 and made goes up with each call, so a test can tell whether a
    // container was made again or the earlier one was handed out. The caller owns the result.
    std::unique_ptr<quor::Container> createContainerForContent(const quorsdk::SharedPtr<quorsdk::IStructure> &,
                                                               quor::Container *) override
    {
        std::unique_ptr<quor::Container> container(new quor::Container(quor::__RenderPropertyList::create(nullptr)));
        container->setId(static_cast<uint32_t>(100 + ++made));
        return container;
    }
    // The inline objects here are plain containers without content of their own, so there is no
    // flow to give.
    std::shared_ptr<quor::__ContentFlowIterator> createContentFlowIterator(
        const quorsdk::SharedPtr<quorsdk::IStructure> &, quor::FlowKey) override
    {
        return nullptr;
    }
    void saveFlowPosition(uint32_t, bool, const std::shared_ptr<quor::__ContentFlowIterator> &) override {}
    bool findStoryFlow(const quor::__ContentFlowIterator &, quor::FlowKey &) override { return false; }
    std::shared_ptr<quor::__LayoutState> getLayoutState() override { return nullptr; }
    int made = 0;
};

// Answers one decoration over whatever range it is asked for, and records the asks and frees.
class RecordedDecorations : public quor::IContentDecorationDataProvider {
public:
    // The entry covers exactly the range asked for, and the range is kept in asked, which lets a
    // test check both the positions and the number of requests.
    int32_t getDecorations(const quorsdk::Position &start, const quorsdk::Position &end,
                           quor::ContentDecorationEntry **out) override
    {
        asked.emplace_back(start, end);
        *out = new quor::ContentDecorationEntry[1];
        (*out)[0].type = 1;
        (*out)[0].start = start;
        (*out)[0].end = end;
        return 1;
    }
    void setListener(quor::IContentDecorationListener *) override {}
    // Counts the arrays that come back, so a test can see when a record lets go of its
    // decorations. It must be delete[], to match the allocation in getDecorations.
    void freeDecorations(quor::ContentDecorationEntry *entries, int32_t) override
    {
        ++freed;
        delete[] entries;
    }
    std::vector<std::pair<quorsdk::Position, quorsdk::Position>> asked;
    int freed = 0;
};

// The defaults allow decorations, but no provider is set. A test sets the provider and then turns
// one switch at a time.
class DecoratedDocument : public ::testing::NiceMock<quor::testing::FakeDocument> {
public:
    quor::IContentDecorationDataProvider *provider = nullptr;
    bool keeps = true;
    bool excludes = false;
    quor::IContentDecorationDataProvider *getDecorationProvider() override { return provider; }
    bool keepsDecorations() override { return keeps; }
    bool excludesDecorations() override { return excludes; }
};

// A face that only has a family name.
class NamedFace : public quor::Font {
public:
    explicit NamedFace(const char *family) { familyName = family; }
    bool isValid() const override { return true; }
    // Two faces of the same family are not equal here, since each is equal to itself alone. The
    // cases with Serif on both sides still expect a match, so that match cannot rest on this
    // method.
    bool equals(const Font &other) const override { return &other == this; }
    uint32_t getGlyphIndex(uint32_t) const override { return 0; }
    int32_t getUnitsPerEm() const override { return 1000; }
    // No instance is made from the face; NamedFonts builds its instances itself and passes the
    // face along.
    quor::FontInstance *createInstance(float, quorsdk::SymbolID, const quor::FontSynthesis &) override
    {
        return nullptr;
    }

protected:
    void loadFontTableList() override {}
    void *loadFontTable(uint32_t, uint32_t &length) override
    {
        length = 0;
        return nullptr;
    }
};

// The fixed font at the node's size, in a face named by the node's font_family.
class NamedFonts : public quor_test::LineFonts {
public:
    ~NamedFonts() override
    {
        // Gives back the faces that getFontInstance made and kept in the list for this purpose.
        for (quor::Font *face : faces) face->release();
    }
    quor::FontInstance *getFontInstance(const quor::__RenderPropertyList &node) override
    {
        // The const is cast away for the calls below, which read the family, the string table and
        // the scaled size.
        auto &n = const_cast<quor::__RenderPropertyList &>(node);
        const sym::PropertyValue family = n.getProperty(sym::kSym_font_family);
        // A family that is unset or not a string leaves the name null, and the instance then has
        // no face at all. That is the case of a paragraph that names no family.
        const char *name = family.isString() ? family.getCString(n.getStringTable()) : nullptr;
        quor::Font *face = nullptr;
        if (name) {
            face = new NamedFace(name);
            faces.push_back(face);
        }
        class Sized : public quor_test::LineFont {
        public:
            Sized(quor::Font *f, float size) : LineFont(5, f), m_size(size) {}
            float getFontSize() const override { return m_size; }

        private:
            float m_size;
        };
        // The size comes from the node, unlike the base fixture's font, so that a view and a
        // paragraph with different font sizes can be compared.
        return new Sized(face, static_cast<float>(n.computeScaledFontSize()));
    }
    std::vector<quor::Font *> faces;
};

class ParagraphRecordTest : public quor_test::LineTest {
protected:
    // A state whose view is the size given (0: unset) at the viewport scale (negative: computed).
    std::shared_ptr<quor::__LayoutState> makeState(float scale, int32_t viewWidth = 0, int32_t viewHeight = 0)
    {
        // The list plays the part of the view. Its font size is set in each case, so a test that
        // needs a view without a size has to build its state itself.
        quor::RenderPropertyListPtr list = node();
        list->setProperty(sym::kSym_font_size, number(12));
        if (viewWidth) list->setProperty(sym::kSym_PRIVATE_view_width, number(viewWidth));
        if (viewHeight) list->setProperty(sym::kSym_PRIVATE_view_height, number(viewHeight));
        auto made = std::make_shared<quor::__LayoutState>(false, quorsdk::SharedPtr<quorsdk::IDigitalBook>(),
                                                          std::make_shared<quor::Settings>(), list,
                                                          quorsdk::SharedPtr<quorsdk::__PropertyList>());
        if (scale >= 0) made->setViewportScale(scale);
        return made;
    }
    quor::RenderPropertyListPtr plainStyle()
    {
        quor::RenderPropertyListPtr made = node();
        made->setProperty(sym::kSym_font_size, number(20));
        made->setProperty(sym::kSym_line_height, number(20));
        return made;
    }
    // The result is a reference into record, which the next call replaces. Read all that is needed
    // from one result before resolving again.
    const __ParagraphFormatting &resolve(const quor::RenderPropertyListPtr &paragraphStyle,
                                         const std::shared_ptr<quor::__LayoutState> &state, quor::Container *container,
                                         int32_t start = 0)
    {
        // The record is kept in the fixture because a local one would be gone on return, and the
        // reference with it. It has no structure, as formatting needs just the style, the state
        // and the container.
        record = std::make_shared<quor::__RenderParagraph>(quor::__RenderParagraph::StructurePtr(), state);
        record->setProperties(paragraphStyle, true);
        record->resolveFormatting(container, start);
        return record->formatting();
    }
    // A structure of the text with style events (offset, length, inline object or span).
    quor::__RenderParagraph::StructurePtr structureWith(const std::vector<std::tuple<int, int, bool>> &events)
    {
        // The id 7 is the element id that positions in these paragraphs carry.
        quor::__RenderParagraph::StructurePtr made(new quorsdk::Structure(nullptr, static_cast<quorsdk::SymbolID>(7)));
        quorsdk::SharedPtr<quorsdk::EventsVector> list(new quorsdk::EventsVector);
        // Each event carries either a structure, which makes it an inline object, or a style,
        // which makes it a span. Offset and length count characters of the text, so {1, 3, false}
        // covers characters 1 to 3.
        for (const auto &e : events) {
            quorsdk::EventsData data;
            data.offset.tagged.setWord(static_cast<uint32_t>(std::get<0>(e)));
            data.length.tagged.setWord(static_cast<uint32_t>(std::get<1>(e)));
            if (std::get<2>(e))
                data.structure = quor::__RenderParagraph::StructurePtr(
                    new quorsdk::Structure(nullptr, static_cast<quorsdk::SymbolID>(8)));
            else
                data.style = quorsdk::__PropertyList::create(nullptr);
            list->push_back(data);
        }
        made->setStyleEvents(list);
        return made;
    }
    // A record over the structure's text, prepared in the container from the start.
    std::shared_ptr<quor::__RenderParagraph> prepared(const quor::__RenderParagraph::StructurePtr &structure,
                                                      const std::u32string &text, quor::Container &container,
                                                      int32_t start)
    {
        // No layout state is given, so the record resolves at full size and makes no decorations.
        auto made = std::make_shared<quor::__RenderParagraph>(structure, nullptr);
        quor::ParagraphSource source;
        source.text = text;
        made->setSource(source);
        made->setProperties(makeStyle(sym::kSym_left), true);
        // The owner and the box provider must be in place before a container is asked for or a
        // line is made, since the record turns to them at that point.
        made->setObjectOwner(&owner);
        made->getLayout().setLineBoxProvider(&boxes);
        made->prepare(&container, start);
        return made;
    }

    std::shared_ptr<quor::__RenderParagraph> record;
    ObjectOwner owner;
};

TEST_F(ParagraphRecordTest, AlignmentDefaultsToJustifyWithTheLastLineLeftAndNarrowColumnsAreNotJustified)
{
    // Wide enough not to count as a narrow column, so the default alignment is seen as it is.
    SizedContent wide(9, 1000, 500);
    const __ParagraphFormatting &unset = resolve(plainStyle(), nullptr, &wide);
    EXPECT_EQ(unset.alignment, sym::kSym_justify);
    EXPECT_EQ(unset.alignmentLast, sym::kSym_left);

    quor::RenderPropertyListPtr centred = plainStyle();
    centred->setProperty(sym::kSym_text_alignment, symbol(sym::kSym_center));
    const __ParagraphFormatting &center = resolve(centred, nullptr, &wide);
    EXPECT_EQ(center.alignment, sym::kSym_center);
    // An explicit alignment holds for the last line too; the left last line belongs to justified
    // text.
    EXPECT_EQ(center.alignmentLast, sym::kSym_center);

    // A view em is the reference width over 11.93.
    quor::RenderPropertyListPtr probe = plainStyle();
    // The widths are given in these units so that the limit does not depend on the reference
    // width. It lies between 14 and 15: a column of 14 is set left, one of 15 is justified.
    const float em = probe->getReferenceWidth() / 11.93f;
    struct Case {
        float ems;
        sym::SymbolID alignment, last;
    } cases[] = {{14, sym::kSym_left, sym::kSym_left}, {15, sym::kSym_justify, sym::kSym_left}};
    for (const Case &c : cases) {
        SizedContent column(9, c.ems * em, 500);
        const __ParagraphFormatting &f = resolve(plainStyle(), nullptr, &column);
        EXPECT_EQ(f.alignment, c.alignment) << c.ems;
        EXPECT_EQ(f.alignmentLast, c.last) << c.ems;
    }
}

TEST_F(ParagraphRecordTest, ParagraphsUseTheViewFontUnlessTheViewNamesAnotherFamilyOrALargerSize)
{
    NamedFonts named;
    quor::Services set;
    // The fonts are installed for the length of this test. They are declared before the scope
    // object, so they are still there when it takes them out again.
    set.fonts = &named;
    quor::ScopedServices installed(set);
    SizedContent content(9, 1000, 500);
    // If the view lacks a family or a size, the answer is yes. With both set, the families must
    // match, and the paragraph may be larger but not much smaller: against 20, a size of 16.5
    // still passes while 16, a ratio of 0.8, does not. A paragraph without a family does not match
    // a view that has one.
    struct Case {
        const char *viewFamily;  // null: unset
        double viewSize;         // 0: unset
        const char *family;
        double size;
        bool uses;
    } cases[] = {
        {nullptr, 0, "Serif", 20, true},   {"Serif", 0, "Sans", 20, true},  {nullptr, 20, "Sans", 20, true},
        {"Serif", 20, "Sans", 20, false},  {"Serif", 20, "Serif", 20, true}, {"Serif", 20, "Serif", 16.5, true},
        {"Serif", 20, "Serif", 16, false}, {"Serif", 20, "Serif", 30, true}, {"Serif", 20, nullptr, 20, false},
    };
    for (const Case &c : cases) {
        // Built by hand because makeState gives its view a font size of 12, which would spoil the
        // cases where the size is unset.
        quor::RenderPropertyListPtr view = node();
        if (c.viewFamily)
            view->setProperty(sym::kSym_font_family,
                              sym::PropertyValue::makeString(view->getStringTable(), c.viewFamily, -1));
        if (c.viewSize > 0) view->setProperty(sym::kSym_font_size, number(c.viewSize));
        auto state = std::make_shared<quor::__LayoutState>(false, quorsdk::SharedPtr<quorsdk::IDigitalBook>(),
                                                           std::make_shared<quor::Settings>(), view,
                                                           quorsdk::SharedPtr<quorsdk::__PropertyList>());
        quor::RenderPropertyListPtr style = plainStyle();
        style->setProperty(sym::kSym_font_size, number(c.size));
        if (c.family)
            style->setProperty(sym::kSym_font_family,
                               sym::PropertyValue::makeString(style->getStringTable(), c.family, -1));
        EXPECT_EQ(resolve(style, state, &content).usesViewFont, c.uses)
            << (c.viewFamily ? c.viewFamily : "-") << " " << c.viewSize << " " << (c.family ? c.family : "-") << " "
            << c.size;
    }
    // A paragraph without a layout state follows the view.
    quor::RenderPropertyListPtr style = plainStyle();
    EXPECT_TRUE(resolve(style, nullptr, &content).usesViewFont);
}

TEST_F(ParagraphRecordTest, DropCapLinesFollowTheViewportScaleAndAreNoneWhenContinued)
{
    SizedContent content(9, 1000, 500);
    // The scaled count is not simply rounded. Three lines give 2.55 at 0.85 and become two, but
    // give 2.7 at 0.9 and stay three. At 0.45 they give 1.35 and the drop cap goes, its character
    // count with it; yet two lines at 0.6 stay two.
    struct Case {
        int32_t lines;
        float scale;
        int32_t expectedLines, expectedChars;
    } cases[] = {{3, 0.85f, 2, 1}, {3, 0.9f, 3, 1}, {3, 0.45f, 0, 0}, {2, 0.6f, 2, 1}, {3, 1.0f, 3, 1}};
    for (const Case &c : cases) {
        quor::RenderPropertyListPtr style = plainStyle();
        style->setProperty(sym::kSym_dropcap_lines, number(c.lines));
        style->setProperty(sym::kSym_dropcap_chars, number(1));
        const __ParagraphFormatting &f = resolve(style, makeState(c.scale), &content);
        EXPECT_EQ(f.dropcapLines, c.expectedLines) << c.lines << " at " << c.scale;
        EXPECT_EQ(f.dropcapChars, c.expectedChars) << c.lines << " at " << c.scale;
    }
    // Without a layout state the paragraph counts as full size; continued, it has none.
    quor::RenderPropertyListPtr style = plainStyle();
    style->setProperty(sym::kSym_dropcap_lines, number(3));
    style->setProperty(sym::kSym_dropcap_chars, number(1));
    EXPECT_EQ(resolve(style, nullptr, &content).dropcapLines, 3);
    // The 4 is the start offset. The capital was set with the first part of the paragraph, so a
    // later part has none, even at full size.
    EXPECT_EQ(resolve(style, nullptr, &content, 4).dropcapLines, 0);
}

TEST_F(ParagraphRecordTest, SpacingAndInsetsStayWithinTheView)
{
    SizedContent content(9, 1000, 2000);
    quor::RenderPropertyListPtr spaced = plainStyle();
    spaced->setProperty(sym::kSym_space_before, number(500));
    spaced->setProperty(sym::kSym_space_after, number(100));
    // The negative scale leaves the state to work out its own, and the 0 leaves the view's width
    // unset, so the height of 800 is the one limit in play.
    const __ParagraphFormatting &space = resolve(spaced, makeState(-1, 0, 800), &content);
    // The space before is cut to two fifths of the view's height, 0.4 * 800 = 320, while the 100
    // after it is below the limit and stays.
    EXPECT_FLOAT_EQ(space.spaceBefore, 320);
    EXPECT_FLOAT_EQ(space.spaceAfter, 100);

    quor::RenderPropertyListPtr inset = plainStyle();
    inset->setProperty(sym::kSym_left_indent, number(300));
    inset->setProperty(sym::kSym_right_indent, number(100));
    // The insets add up to 400 in a view 600 wide, where 360 is allowed. Both shrink by the same
    // factor, 360 / 400 = 0.9, which gives 270 and 90 and keeps their proportion.
    const __ParagraphFormatting &f = resolve(inset, makeState(-1, 600, 0), &content);
    EXPECT_FLOAT_EQ(f.leftInset, 270);
    EXPECT_FLOAT_EQ(f.rightInset, 90);

    // The paragraph's own width narrower than its container: the rest is a right inset.
    SizedContent narrow(9, 500, 500);
    quor::RenderPropertyListPtr sized = plainStyle();
    sized->setProperty(sym::kSym_width, number(300));
    // 500 - 300 = 200: the text keeps its left edge and all of the unused width goes to the right.
    EXPECT_FLOAT_EQ(resolve(sized, nullptr, &narrow).rightInset, 200);
}

TEST_F(ParagraphRecordTest, ViewportScaleShrinksLengthsButNotAListItemsIndent)
{
    quor::RenderDocPage page(node());
    // At a scale of 0.5 the text indent of 40 becomes 20 in the container of kind 9 and stays 40
    // in kind 7. The left inset and the space after are halved in both, so the exception covers
    // the text indent alone.
    struct Case {
        uint32_t kind;
        float indent;
    } cases[] = {{9, 20}, {7, 40}};
    for (const Case &c : cases) {
        SizedContent *content = new SizedContent(c.kind, 1000, 1000);
        // The container is linked to the page in both directions before resolving, as formatting
        // is given the container and can reach the page through it.
        content->setParent(&page);
        page.addChild(content);
        quor::RenderPropertyListPtr style = plainStyle();
        style->setProperty(sym::kSym_text_indent, number(40));
        style->setProperty(sym::kSym_left_indent, number(10));
        style->setProperty(sym::kSym_space_after, number(30));
        const __ParagraphFormatting &f = resolve(style, makeState(0.5f), content);
        EXPECT_FLOAT_EQ(f.textIndent, c.indent) << c.kind;
        EXPECT_FLOAT_EQ(f.leftInset, 5) << c.kind;
        EXPECT_FLOAT_EQ(f.spaceAfter, 15) << c.kind;
    }
}

TEST_F(ParagraphRecordTest, ALineFromAStartOffsetHasNoDropCapAndCountsPastTheFirstLines)
{
    SizedContent content(9, 300, 500);
    auto structure = structureWith({});
    auto made = std::make_shared<quor::__RenderParagraph>(structure, nullptr);
    quor::ParagraphSource source;
    source.text = U"abc def ghi";
    made->setSource(source);
    quor::RenderPropertyListPtr style = makeStyle(sym::kSym_left);
    // A three-line drop cap is asked for so that its absence below is due to the start offset and
    // not to the style.
    style->setProperty(sym::kSym_dropcap_lines, number(3));
    style->setProperty(sym::kSym_dropcap_chars, number(1));
    made->setProperties(style, true);
    made->getLayout().setLineBoxProvider(&boxes);
    // Character 4 is the d of "def", as if "abc " had ended the previous page.
    made->prepare(&content, 4);
    EXPECT_EQ(made->formatting().dropcapLines, 0);
    // Starts as true so that the check below shows nextLine writing it, instead of finding the
    // value it began with.
    bool full = true;
    std::unique_ptr<TextLine> line(made->nextLine(full));
    ASSERT_TRUE(line);
    EXPECT_FALSE(full);
    // A continued paragraph begins numbering at 10, not at 0, so its first line here is not taken
    // for the first line of the paragraph.
    EXPECT_EQ(line->lineIndex, 10);
    EXPECT_EQ(line->firstCharIndex, 4);
    // The drop cap would be a child container of the line.
    EXPECT_TRUE(line->getChildren().empty());
}

TEST_F(ParagraphRecordTest, AParagraphContinuedInAnotherContainerTakesItsStyleFromTheStartOn)
{
    SizedContent first(9, 300, 500), second(9, 300, 500);
    // Set on the second container alone, so an underline in a run can have come from nowhere but
    // the new parent.
    second.getRenderProperties()->setProperty(sym::kSym_underline, symbol(sym::kSym_solid));
    auto made = prepared(structureWith({}), U"abc def ghi", first, 0);
    bool full = false;
    std::unique_ptr<TextLine> line(made->nextLine(full));
    ASSERT_TRUE(line);
    // Preparing again has to move the style under the new container and give the layout that same
    // style. If either kept the old one, the runs would still take their properties from the first
    // container.
    made->prepare(&second, 4);
    EXPECT_EQ(made->getProperties()->getParent(), second.getRenderProperties());
    EXPECT_EQ(made->getLayout().getParagraphStyle(), made->getProperties());
    line.reset(made->nextLine(full));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->firstCharIndex, 4);
    ASSERT_FALSE(line->lineState.runs.empty());
    // The run styles are looked at as well, because they are what the line is drawn with; a style
    // cached from the first container would show here.
    for (const quor::TextRun &run : line->lineState.runs) {
        const sym::PropertyValue underline = run.style->getProperty(sym::kSym_underline);
        EXPECT_TRUE(underline.isSymbol() && underline.getPayload() == static_cast<int32_t>(sym::kSym_solid));
    }
}

TEST_F(ParagraphRecordTest, EventsAreClippedToTheStartAndTheTextAndObjectsBeforeTheStartDropped)
{
    SizedContent content(9, 300, 500);
    // Span 1..3 starts before 2; span 8..19 ends past the text; object at 1 lies before it.
    auto structure = structureWith({{1, 3, false}, {8, 12, false}, {1, 1, true}, {5, 1, true}});
    auto made = prepared(structure, U"abcd\uFFFCfghij", content, 2);
    const std::vector<quor::__StyleSpanEntry> &spans = made->styleSpans();
    // First and last are both inclusive. The span of 12 from offset 8 would end at 19 and is cut
    // to 9, the last index of the ten characters; the one from 1 to 3 begins at 2, where the
    // record starts.
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].first, 2);
    EXPECT_EQ(spans[0].last, 3);
    EXPECT_EQ(spans[1].first, 8);
    EXPECT_EQ(spans[1].last, 9);
    // The object at 1 lies before the start and is dropped whole, as a single character cannot be
    // clipped the way a span can.
    ASSERT_EQ(made->inlineObjects().size(), 1u);
    EXPECT_EQ(made->inlineObjects()[0].charIndex, 5);
}

// An inline object may take the paragraph container's width inside the paragraph's insets.
TEST_F(ParagraphRecordTest, AnInlineContainerIsOfferedTheWidthInsideTheParagraphsInsets)
{
    struct Case {
        float left;
        float right;
        float offered;
    };
    // The offered width is the container's 300 less both insets: 300 - 30 - 20 = 250, and 300 -
    // 100 = 200.
    const Case cases[] = {{0, 0, 300}, {30, 20, 250}, {100, 0, 200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offered);
        SizedContent content(9, 300, 500);
        auto made = prepared(structureWith({{1, 1, true}}), U"a\uFFFCb", content, 0);
        // Written after prepare, which resolves the formatting, and before the container is asked
        // for. The container is made on that first request, and it gets its width from the insets
        // as they stand then.
        made->formatting().leftInset = c.left;
        made->formatting().rightInset = c.right;
        quor::Container *object = made->getInlineContainer(1);
        ASSERT_NE(object, nullptr);
        EXPECT_FLOAT_EQ(object->getContainingWidth(), c.offered);
    }
}

TEST_F(ParagraphRecordTest, InlineContainersAreMadeOnceAndAdoptedByTheirLine)
{
    SizedContent content(9, 300, 500);
    auto structure = structureWith({{1, 1, true}, {3, 1, true}});
    auto made = prepared(structure, U"a\uFFFCb\uFFFCc", content, 0);
    // Character 0 is an ordinary letter. Asking for a container there gives null and makes
    // nothing, as the count of one further down confirms.
    EXPECT_EQ(made->getInlineContainer(0), nullptr);
    // Starts at -1 so that the 0 below is known to have been written by the call.
    int32_t floats = -1;
    quor::Container *first = made->getInlineContainer(1, &floats);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(floats, 0);
    EXPECT_EQ(made->getInlineContainer(1), first);
    EXPECT_EQ(owner.made, 1);
    // A floating one is adopted but not placed.
    quor::Container *second = made->getInlineContainer(3);
    ASSERT_NE(second, nullptr);
    // The float is set on the record's entry after the container was made, and the line reads it
    // from there when it is built.
    made->inlineObjects()[1].floatValue = quor::Container::kFloatLeft;
    // A value that placing an inline object would overwrite. If it is still -7 after the line is
    // made, the line has taken the container without positioning it.
    second->setOffsets(-7, -7);
    bool full = false;
    std::unique_ptr<TextLine> line(made->nextLine(full));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->lastCharIndex, 4);
    ASSERT_EQ(line->getChildren().size(), 2u);
    EXPECT_EQ(line->getChildren()[0], first);
    EXPECT_EQ(line->getChildren()[1], second);
    EXPECT_EQ(line->inlineObjects.size(), 2u);
    EXPECT_FLOAT_EQ(second->resolveOffsetX(), -7);
    // The line owns the containers now and the record's slot is empty. The pointers first and
    // second are good for as long as the line lives.
    EXPECT_FALSE(made->inlineObjects()[0].container);
}

TEST_F(ParagraphRecordTest, PositionsNameTheFirstAndLastCharacterFromTheBaseOffset)
{
    auto made = std::make_shared<quor::__RenderParagraph>(structureWith({}), nullptr);
    quor::ParagraphSource source;
    source.text = U"twelve chars";
    made->setSource(source);
    // Stands for a paragraph that begins 100 characters into its structure. The last position
    // names the last character and not the end behind it: 100 + 12 - 1 = 111.
    made->formatting().baseOffset = 100;
    quorsdk::Position first, last;
    made->getFirstPosition(first);
    made->getLastPosition(last);
    EXPECT_EQ(first.elementId, 7u);
    EXPECT_EQ(first.value.tagged.first, 100u);
    EXPECT_EQ(last.elementId, 7u);
    EXPECT_EQ(last.value.tagged.first, 111u);
}

// A new text node starts its lines from its first character, whatever the old one reached.
TEST_F(ParagraphRecordTest, ANewTextNodeForgetsHowFarTheOldOneWasLaidOut)
{
    quor::__RenderParagraph::TextNodePtr first(new quorsdk::__Paragraph(0, nullptr, 0));
    first->append("abcdefgh", 8);
    auto made = std::make_shared<quor::__RenderParagraph>(first, makeStyle(sym::kSym_left));
    // The reference belongs to progress that setTextNode discards, so it must not be used after
    // the node has changed.
    quor::__RenderParagraph::Progress &progress = made->startProgress();
    progress.lines = 1;
    progress.characters = 5;
    ASSERT_TRUE(made->getProgress());
    quor::__RenderParagraph::TextNodePtr second(new quorsdk::__Paragraph(0, nullptr, 0));
    second->append("xy", 2);
    made->setTextNode(second);
    EXPECT_EQ(made->getProgress(), nullptr);
    // Starting again gives fresh progress from 0. Had the 5 survived, it would point past the end
    // of "xy".
    EXPECT_EQ(made->startProgress().characters, 0);
}

TEST_F(ParagraphRecordTest, ATextNodesRecordTakesItsTextEventsAndBaseOffsetAndHasNoDecorations)
{
    SizedContent content(9, 300, 500);
    // A node continued from offset 100 of structure 7: a span over 1..2 and an object at 5.
    quor::__RenderParagraph::TextNodePtr node(new quorsdk::__Paragraph(100, nullptr, 7));
    // The five letters take characters 0 to 4, the object takes 5 and the last six take 6 to 11.
    // The node has 12 characters in all, so from offset 100 the last position is 111.
    node->append("abcde", 5);
    node->appendInlineObject(
        quor::__RenderParagraph::StructurePtr(new quorsdk::Structure(nullptr, static_cast<quorsdk::SymbolID>(8))));
    node->append("fghijk", 6);
    quorsdk::EventsData span;
    // Offsets of a node's events count from the node's own first character, not from the start of
    // the structure: the span is at 1 although the node begins at 100.
    span.offset.tagged.setWord(1);
    span.length.tagged.setWord(2);
    span.style = quorsdk::__PropertyList::create(nullptr);
    node->styleEvents.push_back(span);
    quor::RenderPropertyListPtr style = makeStyle(sym::kSym_left);
    style->setProperty(sym::kSym_dropcap_lines, number(3));
    style->setProperty(sym::kSym_dropcap_chars, number(1));

    auto made = std::make_shared<quor::__RenderParagraph>(node, style);
    // A record made from a text node has no layout state. There is then no viewport scale to
    // shrink the drop cap and no document to ask for decorations, which the checks after prepare
    // rely on.
    EXPECT_FALSE(made->getLayoutState());
    EXPECT_FALSE(made->getDecorations());
    EXPECT_EQ(made->getPositionId(), 7u);
    made->setObjectOwner(&owner);
    made->getLayout().setLineBoxProvider(&boxes);
    made->prepare(&content, 0);
    // The inline object stands in the text as U+FFFC, so the indexes of the text and of the events
    // stay in step.
    EXPECT_EQ(made->getSource().text, std::u32string(U"abcde\uFFFCfghijk"));
    EXPECT_EQ(made->getProperties()->getParent(), content.getRenderProperties());
    ASSERT_EQ(made->styleSpans().size(), 1u);
    EXPECT_EQ(made->styleSpans()[0].first, 1);
    EXPECT_EQ(made->styleSpans()[0].last, 2);
    ASSERT_EQ(made->inlineObjects().size(), 1u);
    EXPECT_EQ(made->inlineObjects()[0].charIndex, 5);
    // No layout state: the drop cap keeps its full size, and no decorations are made.
    EXPECT_EQ(made->formatting().dropcapLines, 3);
    EXPECT_FALSE(made->getDecorations());
    EXPECT_EQ(made->formatting().baseOffset, 100);
    quorsdk::Position first, last;
    made->getFirstPosition(first);
    made->getLastPosition(last);
    EXPECT_EQ(first.elementId, 7u);
    EXPECT_EQ(first.value.tagged.first, 100u);
    EXPECT_EQ(last.value.tagged.first, 111u);

    // Another node: its own text, events and offset at the next prepare.
    quor::__RenderParagraph::TextNodePtr other(new quorsdk::__Paragraph(0, nullptr, 9));
    other->append("xyz", 3);
    made->setTextNode(other);
    // The new node takes effect with this call. Text, spans, objects, id and base offset must all
    // be replaced together; a span left from the old node would cover characters the three-letter
    // text does not have.
    made->prepare(&content, 0);
    EXPECT_EQ(made->getSource().text, std::u32string(U"xyz"));
    EXPECT_TRUE(made->styleSpans().empty());
    EXPECT_TRUE(made->inlineObjects().empty());
    EXPECT_EQ(made->getPositionId(), 9u);
    made->getLastPosition(last);
    // The base offset is back to 0 with the new node, so the last of three characters is at 2.
    EXPECT_EQ(last.value.tagged.first, 2u);
    bool full = true;
    std::unique_ptr<TextLine> line(made->nextLine(full));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->lastCharIndex, 2);

    // Without a node or a style the record prepares and gives no line.
    auto empty = std::make_shared<quor::__RenderParagraph>(quor::__RenderParagraph::TextNodePtr(),
                                                           quor::RenderPropertyListPtr());
    // With no node there is no element to name, and the id is 0.
    EXPECT_EQ(empty->getPositionId(), 0u);
    empty->prepare(&content, 0);
    EXPECT_EQ(empty->getCharacterCount(), 0);
    EXPECT_EQ(empty->nextLine(full), nullptr);
}

TEST_F(ParagraphRecordTest, OnlyTheFirstLineOfATextNodeThatStartsItsOwnerIsIndented)
{
    SizedContent content(9, 300, 500);
    struct Case {
        int32_t start;
        float indent;
    } cases[] = {{0, 30}, {100, 0}};
    // Both nodes are prepared from character 0, so the record's start offset cannot tell them
    // apart. The node's own offset does: one that begins at 100 continues its owner and gets no
    // indent.
    for (const Case &c : cases) {
        quor::__RenderParagraph::TextNodePtr node(new quorsdk::__Paragraph(c.start, nullptr, 7));
        node->append("abc def", 7);
        quor::RenderPropertyListPtr style = makeStyle(sym::kSym_left);
        style->setProperty(sym::kSym_text_indent, number(30));
        auto made = std::make_shared<quor::__RenderParagraph>(node, style);
        made->getLayout().setLineBoxProvider(&boxes);
        made->prepare(&content, 0);
        bool full = false;
        std::unique_ptr<TextLine> line(made->nextLine(full));
        ASSERT_TRUE(line) << c.start;
        // The text indent reaches the line as left padding.
        EXPECT_FLOAT_EQ(line->resolvePaddingLeft(), c.indent) << c.start;
        quorsdk::Position first;
        line->getFirstPosition(first);
        // The line's position includes the node's offset, so it starts at 100 for the second case
        // even though its character index is 0.
        EXPECT_EQ(first.value.tagged.first, static_cast<uint32_t>(c.start)) << c.start;
    }
}

TEST_F(ParagraphRecordTest, KeepFlagsComeFromTheStyleAndADropCapWithNoRoomGivesNoLine)
{
    SizedContent content(9, 300, 500);
    quor::RenderPropertyListPtr style = plainStyle();
    style->setProperty(sym::kSym_break_before, symbol(sym::kSym_always));
    style->setProperty(sym::kSym_keep_together, number(5));
    // The flags combine two properties: a forced break before gives 0x2000, and the number of
    // keep_together goes into the low bits unchanged.
    EXPECT_EQ(resolve(style, nullptr, &content).keepFlags, 0x2000 | 5);
    // A formatting that has not been resolved holds this value, which differs from what a style
    // gives, so the two can be told apart.
    EXPECT_EQ(quor::__ParagraphFormatting().keepFlags, 0xF0000);

    auto made = std::make_shared<quor::__RenderParagraph>(structureWith({}), nullptr);
    quor::ParagraphSource source;
    source.text = U"abc def";
    made->setSource(source);
    quor::RenderPropertyListPtr capped = makeStyle(sym::kSym_left);
    capped->setProperty(sym::kSym_dropcap_lines, number(2));
    capped->setProperty(sym::kSym_dropcap_chars, number(1));
    capped->setProperty(sym::kSym_paragraph_mark, number(7.9));
    made->setProperties(capped, true);
    // No width at all, so not even the capital fits.
    boxes.width = 0;
    made->getLayout().setLineBoxProvider(&boxes);
    made->prepare(&content, 0);
    // The record keeps the fraction of the mark. It is cut to 7 later, when the paragraph engine
    // stores the mark in the layout state.
    EXPECT_FLOAT_EQ(made->formatting().paragraphMark.getFloat(), 7.9f);
    bool full = false;
    EXPECT_EQ(made->nextLine(full), nullptr);
    // The null line comes with full set, which separates a lack of room from a paragraph that has
    // no text left.
    EXPECT_TRUE(full);
    // With room the drop-cap line holds the capital.
    boxes.width = 300;
    // The failed attempt used up nothing: preparing from 0 again brings the drop cap and the whole
    // text back.
    made->prepare(&content, 0);
    std::unique_ptr<TextLine> line(made->nextLine(full));
    ASSERT_TRUE(line);
    EXPECT_FALSE(full);
    ASSERT_EQ(line->getChildren().size(), 1u);
    // The capital sits in a child container of kind 12, and the line is the owner of it.
    EXPECT_EQ(line->getChildren()[0]->getKind(), 12u);
}

TEST_F(ParagraphRecordTest, StartsOutsideTheTextAndUnpreparedRecordsGiveNoLineWithoutFailing)
{
    SizedContent content(9, 300, 500);
    // The object at character 0 makes the check before prepare meaningful: the event exists, but
    // the record has no entry for it yet.
    auto made = std::make_shared<quor::__RenderParagraph>(structureWith({{0, 2, true}}), nullptr);
    quor::ParagraphSource source;
    source.text = U"abc def";
    made->setSource(source);
    made->setProperties(makeStyle(sym::kSym_left), true);
    made->getLayout().setLineBoxProvider(&boxes);
    bool full = true;
    // Not prepared: no container, so no inline container either.
    EXPECT_EQ(made->getInlineContainer(0), nullptr);
    EXPECT_EQ(made->getContainer(), nullptr);

    // A start before the text is taken as 0, and one beyond it as the length, 7. At the length
    // there is nothing left, so nextLine gives null instead of reading past the end.
    made->prepare(&content, -5);
    EXPECT_EQ(made->getLayout().getNextChar(), 0);
    std::unique_ptr<TextLine> line(made->nextLine(full));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->firstCharIndex, 0);

    made->prepare(&content, 1000);
    EXPECT_EQ(made->getLayout().getNextChar(), 7);
    line.reset(made->nextLine(full));
    EXPECT_FALSE(line);

    // Without a container or a style the record still prepares.
    auto bare = std::make_shared<quor::__RenderParagraph>(quor::__RenderParagraph::StructurePtr(), nullptr);
    // With no text, style or container, prepare still has to leave the record in a state where
    // nextLine can be called.
    bare->prepare(nullptr, 0);
    EXPECT_EQ(bare->nextLine(full), nullptr);
}

TEST_F(ParagraphRecordTest, ARecordWithoutASourceTakesItsStructuresTextAndList)
{
    SizedContent content(9, 300, 500);
    quorsdk::Structure *node = new quorsdk::Structure(nullptr, static_cast<quorsdk::SymbolID>(9));
    quor::__RenderParagraph::StructurePtr structure(node);
    // Four bytes but three characters, since \xC3\xA9 is the UTF-8 form of one letter. With the
    // object and "cd" the text comes to 6 characters.
    node->addText(4, "ab\xC3\xA9");
    node->addInlineChild(
        quor::__RenderParagraph::StructurePtr(new quorsdk::Structure(nullptr, static_cast<quorsdk::SymbolID>(10))));
    node->addText(2, "cd");
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = quorsdk::__PropertyList::create(nullptr);
    list->setProperty(sym::kSym_text_alignment, symbol(sym::kSym_center), true);
    node->getPropertyList() = list;
    auto made = std::make_shared<quor::__RenderParagraph>(structure, nullptr);
    // Neither a source nor properties were set, so prepare has to take both from the structure.
    made->prepare(&content, 0);
    EXPECT_EQ(made->getSource().text, std::u32string(U"ab\u00E9\uFFFCcd"));
    EXPECT_EQ(made->getCharacterCount(), 6);
    ASSERT_TRUE(made->getProperties());
    // The record's own list hangs under the container. The structure's list must not be hung there
    // itself, because it belongs to the book and can be used again in another container.
    EXPECT_EQ(made->getProperties()->getParent(), content.getRenderProperties());
    EXPECT_EQ(made->formatting().alignment, sym::kSym_center);
    // The book's list is left under no parent.
    EXPECT_FALSE(list->parent);
}

}  // namespace

TEST_F(ParagraphRecordTest, PreparingMakesTheDocumentsDecorationsOverTheParagraphsPositionsOnce)
{
    // Declared outside the inner block, so the provider is still there when the record goes and
    // can count the array that comes back.
    RecordedDecorations provider;
    DecoratedDocument document;
    document.provider = &provider;
    SizedContent content(9, 300, 500);
    {
        auto state = makeState(1);
        state->setDocument(&document);
        auto made = std::make_shared<quor::__RenderParagraph>(structureWith({}), state);
        quor::ParagraphSource source;
        source.text = U"abc def ghi";
        made->setSource(source);
        made->setProperties(makeStyle(sym::kSym_left), true);
        made->getLayout().setLineBoxProvider(&boxes);
        made->prepare(&content, 0);
        ASSERT_TRUE(made->getDecorations());
        ASSERT_EQ(made->getDecorations()->size(), 1);
        ASSERT_EQ(provider.asked.size(), 1u);
        EXPECT_EQ(provider.asked[0].first.elementId, 7u);
        EXPECT_EQ(provider.asked[0].first.value.tagged.first, 0u);
        EXPECT_EQ(provider.asked[0].second.elementId, 7u);
        // The end is the last character's own position: 11 characters from 0 end at 10.
        EXPECT_EQ(provider.asked[0].second.value.tagged.first, 10u);
        // Prepared again from another offset: the same collection.
        made->prepare(&content, 4);
        EXPECT_EQ(provider.asked.size(), 1u);
        EXPECT_EQ(provider.freed, 0);
    }
    // The array went back to the provider with the record.
    EXPECT_EQ(provider.freed, 1);
}

TEST_F(ParagraphRecordTest, NoDecorationsWithoutADocumentAProviderOrText)
{
    RecordedDecorations provider;
    DecoratedDocument withProvider;
    withProvider.provider = &provider;
    DecoratedDocument withoutProvider;
    struct Case {
        quor::IDocument *document;
        std::u32string text;
    };
    // Each case lacks one thing: a document, a provider, or text. An empty text has no first and
    // last character to give as a range.
    const Case cases[] = {{nullptr, U"abc"}, {&withoutProvider, U"abc"}, {&withProvider, U""}};
    for (const Case &c : cases) {
        auto state = makeState(1);
        state->setDocument(c.document);
        auto made = std::make_shared<quor::__RenderParagraph>(structureWith({}), state);
        quor::ParagraphSource source;
        source.text = c.text;
        made->setSource(source);
        // Called directly instead of through prepare, so the answer does not depend on the other
        // steps of preparing.
        EXPECT_FALSE(made->createDecorations());
    }
    // Without a layout state there is no way to reach a document, and the answer is again none.
    auto unowned = std::make_shared<quor::__RenderParagraph>(structureWith({}), nullptr);
    EXPECT_FALSE(unowned->createDecorations());
    EXPECT_TRUE(provider.asked.empty());
}

// The document's switches: a document that does not keep decorations, or one in a mode
// that excludes them, gives its paragraphs none and its provider is not asked.
TEST_F(ParagraphRecordTest, DecorationsNeedTheDocumentToKeepThemOutsideAModeThatExcludesThem)
{
    struct Case {
        bool keeps;
        bool excludes;
        bool made;
    };
    // All four combinations of the two switches; decorations are made when the document keeps them
    // and does not exclude them.
    const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, false}};
    SizedContent content(9, 300, 500);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.keeps << c.excludes);
        RecordedDecorations provider;
        DecoratedDocument document;
        document.provider = &provider;
        document.keeps = c.keeps;
        document.excludes = c.excludes;
        auto state = makeState(1);
        state->setDocument(&document);
        auto made = std::make_shared<quor::__RenderParagraph>(structureWith({}), state);
        quor::ParagraphSource source;
        source.text = U"abc def";
        made->setSource(source);
        made->setProperties(makeStyle(sym::kSym_left), true);
        made->getLayout().setLineBoxProvider(&boxes);
        made->prepare(&content, 0);
        EXPECT_EQ(static_cast<bool>(made->getDecorations()), c.made);
        // The switches are looked at before the provider is, so a document that wants no
        // decorations does not cost a request.
        EXPECT_EQ(provider.asked.size(), c.made ? 1u : 0u);
        // The record gives its decorations back to the provider, so it has to go while the
        // provider of this round exists.
        made.reset();
    }
}
