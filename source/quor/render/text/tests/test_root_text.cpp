// Text laid out through the composition root, as the program does it: the renderer
// initialised, fontconfig pinned to the test faces and DejaVu. Ligatures of text contents'
// paragraphs, the intrinsic widths that size a table's auto-width columns, and the width a
// list marker takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BookFactory.h"
#include "PinnedFonts.h"
#include "PropertyList.h"
#include "SharedUnicodeBuf.h"
#include "Structure.h"
#include "interface/Quor.h"
#include "interface/Settings.h"
#include "interface/TextWrapper.h"
#include "render/container/ContentFlow.h"
#include "render/container/LayoutState.h"
#include "render/container/ListDecorator.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TableContent.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "render/property/RenderPropertyList.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/text/TextWrapperImpl.h"
#include "services/Services.h"

namespace {

using quorsdk::PropertyValue;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
namespace sym = quorsdk;

// The pairs are applied front to back, so when a symbol occurs twice the later entry is the last
// one set.
typedef std::vector<std::pair<sym::SymbolID, PropertyValue>> RootProperties;

// Registered and made the default font by the fixture. The tests themselves ask for other families
// by name.
const char kRootStartupFamily[] = "Georgia";

PropertyValue pixels(float value) { return PropertyValue::setNumber(value, quorsdk::kUnitNone); }

// Every test starts and shuts down the renderer and the book factory. The helpers build on that:
// some lay text out directly through the font service, others build a structure tree and the
// layout state that table and marker layout need.
class RootTextTest : public ::testing::Test {
protected:
    // A fatal assertion here makes gtest skip the test body, while TearDown still runs. The fonts
    // are pinned before anything else starts, so no later step can look up a face ahead of the
    // pinning.
    void SetUp() override
    {
        folimor_test::pinFonts();
        quorsdk::BookFactory::initialize();
        quor::LibraryConfig config{};
        // 64 << 20 is 67,108,864 bytes, or 64 MiB.
        config.cacheBytes = 64 << 20;
        ASSERT_EQ(quor::initialize(&config), 1001);
        quor::FontFamilyRecord record{};
        // The record is zero-initialised and the copy stops one byte short of the array, so the
        // name stays terminated whatever its length.
        std::strncpy(record.name, kRootStartupFamily, sizeof(record.name) - 1);
        record.attributes[0] = record.attributes[1] = record.attributes[2] = quorsdk::kSym_normal;
        // The alias is a bare pointer to the constant array, which lives as long as the program,
        // so the record can be local.
        record.aliases[0] = kRootStartupFamily;
        record.flag = 1;
        ASSERT_EQ(quor::registerFontFamilies(&record, 1), 1001);
        ASSERT_EQ(quor::setDefaultFont(kRootStartupFamily), 1001);
    }
    // Takes things down in the reverse order of SetUp: the renderer first, then the factory.
    void TearDown() override
    {
        quor::shutdown();
        quorsdk::BookFactory::terminate();
    }

    // A wrapper from the font system with the text laid out in the family and properties.
    static std::shared_ptr<quor::__TextWrapper> laidOut(const char *text, const char *family,
                                                        const RootProperties &properties = {})
    {
        std::shared_ptr<quor::__TextWrapper> wrapper = quor::services().fonts->createTextWrapper();
        // A fatal assertion can't be used in a function that returns a value. This one records the
        // failure and hands back the empty pointer, so callers check the result before
        // dereferencing it.
        EXPECT_TRUE(wrapper);
        if (!wrapper) return wrapper;
        wrapper->setProperty(sym::kSym_font_family, std::string(family));
        wrapper->setProperty(sym::kSym_font_size, pixels(20));
        // Set after the family and the size of 20, so a test's own entry for either comes last,
        // and before layout(), so the glyphs reflect it.
        for (const auto &p : properties) wrapper->setProperty(p.first, p.second);
        wrapper->setText(text, 0);
        wrapper->layout();
        return wrapper;
    }
    // The cast to a reference throws std::bad_cast if the wrapper is of another implementation.
    // The layout is returned by reference, so keep the wrapper alive while using it.
    static quor::TextLayout &layoutOf(quor::__TextWrapper &wrapper)
    {
        return dynamic_cast<quor::TextWrapperImpl &>(wrapper).getRenderParagraph()->getLayout();
    }
    // One id per glyph, not per character: a ligature shortens the list, which is how the tests
    // detect one.
    static std::vector<int32_t> glyphIds(quor::__TextWrapper &wrapper)
    {
        const quor::TextLayout &layout = layoutOf(wrapper);
        std::vector<int32_t> ids;
        for (int32_t g = 0; g < layout.getGlyphCount(); ++g) ids.push_back(layout.glyphs()[g].glyphId);
        return ids;
    }
    // Rounded up.
    static float textWidth(const char *text)
    {
        // Measured through laidOut, hence at 20 px, the size paragraph() and the marker test use
        // too. Without a wrapper the result is 0.
        std::shared_ptr<quor::__TextWrapper> wrapper = laidOut(text, "DejaVu Sans");
        float width = 0, height = 0;
        if (wrapper) wrapper->getTextSize(width, height);
        return width;
    }

    StructurePtr structure(const StructurePtr &parent, sym::SymbolID type, const RootProperties &properties = {})
    {
        // The counter is incremented before use, so the first structure of a test gets id 1 and no
        // two in a test share one. An empty parent leaves the structure as a root.
        StructurePtr s(new quorsdk::Structure(nullptr, static_cast<sym::SymbolID>(++ids)));
        s->setType(type);
        for (const auto &p : properties) s->getPropertyList()->setProperty(p.first, p.second, false);
        if (parent) parent->appendChild(s);
        return s;
    }
    // A paragraph of the text in DejaVu Sans at 20 px under the parent.
    StructurePtr paragraph(const StructurePtr &parent, const char *utf8)
    {
        StructurePtr s = structure(parent, sym::kSym_text,
                                   {{sym::kSym_font_size, pixels(20)},
                                    {sym::kSym_text_alignment, PropertyValue::initSymbol(sym::kSym_left)}});
        // The string is made in the string table of the structure's own property list, so the
        // structure has to exist first. 11 is the length of the family name and must change with
        // it.
        s->getPropertyList()->setProperty(
            sym::kSym_font_family,
            PropertyValue::makeString(s->getPropertyList()->getStringTable(), "DejaVu Sans", 11), false);
        quorsdk::SharedUnicodeBuf buf;
        // The length is in bytes, without the terminator, so it also holds for text with
        // multi-byte characters.
        buf.assign(utf8, static_cast<int32_t>(std::strlen(utf8)), quorsdk::SharedUnicodeBuf::kUtf8);
        s->addTextElement(buf);
        return s;
    }
    // A layout state of a book-less view of the size.
    static std::shared_ptr<quor::__LayoutState> viewState(float width, float height)
    {
        // The size goes in twice, as whole numbers in the settings and as floats in the view's
        // properties. A fractional size would be truncated in the settings only, and the two would
        // differ.
        auto settings = std::make_shared<quor::Settings>();
        settings->setWidth(static_cast<int32_t>(width));
        settings->setHeight(static_cast<int32_t>(height));
        quor::RenderPropertyListPtr view = quor::__RenderPropertyList::create(nullptr);
        view->setProperty(sym::kSym_PRIVATE_view_width, pixels(width));
        view->setProperty(sym::kSym_PRIVATE_view_height, pixels(height));
        return std::make_shared<quor::__LayoutState>(false, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), settings,
                                                     view, quorsdk::SharedPtr<quorsdk::__PropertyList>());
    }

    // Last id handed out by structure(). gtest builds a new fixture object for each test, so
    // numbering restarts every time.
    int ids = 0;
};

TEST_F(RootTextTest, AFaceWithoutGsubShowsTheBuiltInLigaturesUnlessRefused)
{
    // The fixture face: every lowercase letter shows glyph 5, U+FB00 to U+FB03 glyphs 6 to 9.
    const char family[] = "Folimor Test F NoLiga";
    std::shared_ptr<quor::__TextWrapper> on = laidOut("office", family);
    ASSERT_TRUE(on);
    // The word becomes o, ffi, c, e: the ligature U+FB03 is glyph 9 and the three remaining
    // letters are glyph 5.
    EXPECT_EQ(glyphIds(*on), std::vector<int32_t>({5, 9, 5, 5}));
    // f, f and i form one cluster with the ligature glyph.
    const std::vector<quor::CharRecord> &chars = layoutOf(*on).chars();
    // Six characters remain for four glyphs. The first and last of the cluster point at glyph 1,
    // the middle one at none.
    ASSERT_EQ(chars.size(), 6u);
    EXPECT_EQ(chars[1].glyphIndex, 1);
    EXPECT_EQ(chars[2].glyphIndex, -1);
    EXPECT_EQ(chars[3].glyphIndex, 1);

    struct Case {
        const char *name;
        RootProperties properties;
    };
    const Case refused[] = {
        {"ligatures false", {{sym::kSym_ligatures, PropertyValue::makeFalse()}}},
        {"ligatures 0", {{sym::kSym_ligatures, PropertyValue::setInteger(0, quorsdk::kUnitNone)}}},
    };
    for (const Case &c : refused) {
        std::shared_ptr<quor::__TextWrapper> off = laidOut("office", family, c.properties);
        ASSERT_TRUE(off);
        // Parentheses matter here: this is six copies of glyph 5, while braces would give the two
        // elements 6 and 5.
        EXPECT_EQ(glyphIds(*off), std::vector<int32_t>(6, 5)) << c.name;
    }

    // A range that asks for them in a content that refuses them gets none.
    std::shared_ptr<quor::__TextWrapper> wrapper = quor::services().fonts->createTextWrapper();
    ASSERT_TRUE(wrapper);
    // Built by hand because laidOut() lays the text out before returning, and the range has to be
    // set between setText() and layout(). It covers all six characters.
    wrapper->setProperty(sym::kSym_font_family, std::string(family));
    wrapper->setProperty(sym::kSym_ligatures, PropertyValue::makeFalse());
    wrapper->setText("office", 0);
    wrapper->setRangeProperty(sym::kSym_ligatures, PropertyValue::makeTrue(), 0, 6);
    wrapper->layout();
    EXPECT_EQ(glyphIds(*wrapper).size(), 6u);
}

TEST_F(RootTextTest, ShapedRunsShowTheFacesLigaturesUnlessRefused)
{
    struct Case {
        const char *name;
        RootProperties properties;
        size_t glyphs;
    };
    // Four glyphs mean that ffi was joined, six that each letter kept its own. Refusing kerning
    // alone must not cost the ligature.
    const Case cases[] = {
        {"ligatures and kerning", {}, 4},
        {"ligatures false", {{sym::kSym_ligatures, PropertyValue::makeFalse()}}, 6},
        {"kerning false", {{sym::kSym_kerning, PropertyValue::makeFalse()}}, 4},
        {"both false",
         {{sym::kSym_ligatures, PropertyValue::makeFalse()}, {sym::kSym_kerning, PropertyValue::makeFalse()}},
         6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<quor::__TextWrapper> wrapper = laidOut("office", "DejaVu Sans", c.properties);
        ASSERT_TRUE(wrapper);
        EXPECT_EQ(glyphIds(*wrapper).size(), c.glyphs);
        const quor::TextLayout &layout = layoutOf(*wrapper);
        // Guards the front() below, which is undefined on an empty list.
        ASSERT_FALSE(layout.runs().empty());
        // The flag is expected exactly in the cases that refuse ligatures, which are those with
        // six glyphs.
        EXPECT_EQ(layout.runs().front().ligaturesRefused, c.glyphs == 6);
    }
}

TEST_F(RootTextTest, AutoWidthColumnsAreAsWideAsTheTextOfTheirCells)
{
    const char sentence[] = "Pack my box with five dozen liquor jugs.";
    ASSERT_EQ(std::strlen(sentence), 40u);
    StructurePtr table = structure(StructurePtr(), sym::kSym_table);
    StructurePtr row = structure(table, sym::kSym_table_row);
    // Each cell is a text structure in the row that holds the paragraph as its child.
    paragraph(structure(row, sym::kSym_text), "a");
    paragraph(structure(row, sym::kSym_text), sentence);
    // Measured outside the table, so the expected widths don't depend on the column code under
    // test.
    const float letter = textWidth("a"), line = textWidth(sentence);
    ASSERT_GT(letter, 0);
    ASSERT_GT(line, 300);  // wider than an even share of the wide table
    ASSERT_LT(line, 800);

    // Wide enough for the sentence, and narrower than it: the sentence's column then takes
    // what the table leaves beside the letter's.
    for (float width : {800.0f, 250.0f}) {
        SCOPED_TRACE(width);
        std::shared_ptr<quor::__LayoutState> state = viewState(width, 1000);
        auto owner = std::make_shared<quor::__AdaptiveLayoutState>(state);
        quor::RenderPropertyListPtr list = quor::__RenderPropertyList::create(nullptr);
        list->mergeProperties(table->getPropertyList().get());
        std::unique_ptr<quor::TableContent> content(quor::TableContent::create(list));
        content->setStructure(table);
        content->setParent(nullptr);
        content->layout(width, 1000, nullptr, nullptr);
        quor::LayoutResult result;
        content->doLayout(result, state, owner->createContentFlowIterator(table, 0));
        // Stops the test before the column data is dereferenced; the size check below does the
        // same for the indexing.
        ASSERT_TRUE(content->getData());
        const std::vector<quor::TableColumn> &columns = content->getData()->columns;
        ASSERT_GE(columns.size(), 2u);
        EXPECT_GE(columns[0].final, letter - 1);
        // At 250 the sentence, over 300 wide, can't fit, so the remainder decides: with a first
        // column of 20, the second must reach at least 229. The 1 allows for textWidth() rounding
        // up.
        EXPECT_GE(columns[1].final, std::min(line, width - columns[0].final) - 1);
        EXPECT_GT(columns[1].final, columns[0].final);
    }
}

TEST_F(RootTextTest, AListMarkerIsAsWideAsItsLastLinesRuns)
{
    quor::RenderPropertyListPtr list = quor::__RenderPropertyList::create(nullptr);
    list->setProperty(sym::kSym_font_size, pixels(20));
    list->setProperty(sym::kSym_font_family,
                      PropertyValue::makeString(list->getStringTable(), "DejaVu Sans", 11));
    StructurePtr item = structure(StructurePtr(), sym::kSym_listitem);
    quor::ListDecorator marker(list, item, 7);
    // The state is handed over before either layout call.
    marker.setMarkerState(viewState(400, 400));
    ASSERT_TRUE(marker.layout(300, 100, nullptr, nullptr));
    ASSERT_TRUE(marker.layoutMarker(std::shared_ptr<quor::__ContentFlowIterator>(), "12.", 3, nullptr));
    const float width = quor::getLastLineWidth(marker);
    EXPECT_GT(width, 0);
    // The float is widened to double without loss, so this asks for practically the same value,
    // not a near one.
    EXPECT_DOUBLE_EQ(marker.getMarkerWidth(), width);
    // The marker's text, not the line's box.
    EXPECT_NEAR(width, textWidth("12."), 1.0);
    // 300 is the width given to layout(), which a marker measured by its box would report.
    EXPECT_LT(width, 300);
}

}  // namespace
