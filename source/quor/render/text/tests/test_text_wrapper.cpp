// The text wrapper on the whole road: the renderer initialised with its composition root,
// fontconfig pinned to the DejaVu faces, the host's start-up family registered as the adapter
// does, and the English hyphenation dictionary in a loaded bundle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BookDouble.h"
#include "BookFactory.h"
#include "PinnedFonts.h"
#include "PropertyList.h"
#include "SimpleIStream.h"
#include "StorageTempDir.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/SkiaGraphics.h"
#include "interface/Quor.h"
#include "interface/Settings.h"
#include "interface/TextWrapper.h"
#include "render/container/ColorThemes.h"
#include "render/container/RenderParagraph.h"
#include "render/container/SVGContent.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "render/container/tests/RecordingCanvas.h"
#include "render/property/RenderPropertyList.h"
#include "render/text/TextWrapperImpl.h"
#include "render/text/hyphen/tests/DictionaryBundle.h"
#include "services/Services.h"

namespace {

using quor::TextWord;
using quorsdk::PropertyValue;

// The one family name the fixture registers. It serves as record name, alias, default and fallback
// at once, so text that sets no family still has one to resolve to.
const char kStartupFamily[] = "Georgia";

// English prose of 200 words with long words for the hyphenator.
std::string prose()
{
    // There are 24 entries and the index wraps, so 200 words make eight full rounds (192 words)
    // plus the first eight entries again; the text ends with "understanding". Single spaces and no
    // punctuation mean that a word found in two pieces can only have been split by the hyphenator.
    static const char *const words[] = {
        "The",          "administration", "of",          "international", "communication", "requires",
        "extraordinary", "understanding", "between",     "representatives", "whose",      "responsibilities",
        "include",      "establishing",   "comprehensive", "infrastructure", "for",          "documentation",
        "and",          "unquestionably", "considerable", "organisational", "capabilities", "everywhere"};
    std::string out;
    for (int i = 0; i < 200; ++i) {
        if (i) out += ' ';
        out += words[i % (sizeof words / sizeof words[0])];
    }
    return out;
}

// Each test gets a library started from nothing and shut down again, so fonts, style generation
// and bundles don't carry over between tests. If an ASSERT in SetUp fails, googletest skips the
// test body but still runs TearDown.
class TextWrapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fonts are pinned before the library starts, so nothing in it can have looked up a face
        // of the machine's own by then. The measured sizes in the tests below depend on these
        // faces.
        folimor_test::pinFonts();
        quorsdk::BookFactory::initialize();
        quor::LibraryConfig config{};
        config.cacheBytes = 64 << 20;
        ASSERT_EQ(quor::initialize(&config), 1001);
        // The host's start-up fonts: one platform family, the default and the fallback.
        quor::FontFamilyRecord record{};
        // The record was zero-initialised, so copying at most one byte less than the field's size
        // leaves its last byte as the terminator even for a name that fills it. The aliases hold a
        // pointer instead, to a constant that lasts for the whole run.
        std::strncpy(record.name, kStartupFamily, sizeof(record.name) - 1);
        record.attributes[0] = record.attributes[1] = record.attributes[2] = quorsdk::kSym_normal;
        record.aliases[0] = kStartupFamily;
        record.flag = 1;
        ASSERT_EQ(quor::registerFontFamilies(&record, 1), 1001);
        ASSERT_EQ(quor::setDefaultFont(kStartupFamily), 1001);
        const char *families[] = {kStartupFamily};
        ASSERT_EQ(quor::setFallbackFonts(nullptr, nullptr, families, 1), 1001);
        // The bundle is written into the test's temporary directory. That directory is a member,
        // so it is destroyed only after TearDown has shut the library down. The justified-text
        // tests need this dictionary to get any hyphenated line.
        const std::string bundle = quor_test::bundle(dir, "texts", {{"hyph_en", quor_test::converted("hyph_en")}});
        ASSERT_EQ(quor::loadResourceBundle(bundle.c_str()), 1001);
    }
    void TearDown() override
    {
        // Taken down in the reverse of the start order: the library goes first, while the book
        // factory it was started on still exists.
        quor::shutdown();
        quorsdk::BookFactory::terminate();
    }

    // A wrapper from the font system, as the page's labels get one.
    static std::shared_ptr<quor::__TextWrapper> make()
    {
        // The check is an EXPECT because googletest's ASSERT macros return without a value and
        // can't be used in a function that returns one.
        std::shared_ptr<quor::__TextWrapper> made = quor::services().fonts->createTextWrapper();
        EXPECT_TRUE(made);
        return made;
    }
    static quor::TextWrapperImpl &impl(quor::__TextWrapper &wrapper)
    {
        // The cast to a reference throws std::bad_cast if the wrapper is of another class, so a
        // test never goes on with a wrong pointer.
        return dynamic_cast<quor::TextWrapperImpl &>(wrapper);
    }
    // Gathers only the content's direct children that are text lines, in child order. The pointers
    // are borrowed from the content, and a style change empties it, so fetch them again after each
    // change or layout instead of keeping them.
    static std::vector<quor::TextLine *> linesOf(quor::__TextWrapper &wrapper)
    {
        std::vector<quor::TextLine *> out;
        for (quor::Container *child : impl(wrapper).getContent()->getChildren())
            if (child->isTextLine()) out.push_back(static_cast<quor::TextLine *>(child));
        return out;
    }
    // Makes the string value in the wrapper's own string table, the one its properties are read
    // with. The length leaves out the terminator.
    static void setString(quor::__TextWrapper &wrapper, quorsdk::SymbolID id, const char *value)
    {
        wrapper.setProperty(id, PropertyValue::makeString(wrapper.getStringTable(), value,
                                                          static_cast<int32_t>(std::strlen(value))));
    }

    storage_test::TempDir dir;
};

TEST_F(TextWrapperTest, TheFontSystemMakesAWrapperReadyForUse)
{
    std::shared_ptr<quor::__TextWrapper> wrapper = make();
    quor::TextWrapperImpl &w = impl(*wrapper);
    EXPECT_DOUBLE_EQ(w.getWidth(), 10000);
    EXPECT_DOUBLE_EQ(w.getHeight(), 10000);
    ASSERT_TRUE(w.getProperties());
    EXPECT_FLOAT_EQ(w.getProperties()->getProperty(quorsdk::kSym_font_size).getFloat(), 18);
    EXPECT_FALSE(w.getProperties()->getParent());
    ASSERT_TRUE(w.getContent());
    EXPECT_TRUE(w.getContent()->getChildren().empty());
    // The class can also be constructed directly, without going through the font system.
    EXPECT_NE(std::make_shared<quor::TextWrapperImpl>(), nullptr);
}

TEST_F(TextWrapperTest, SetSizeLaysOutAgainOnlyForANewBoxOrDpi)
{
    std::shared_ptr<quor::__TextWrapper> wrapper = make();
    quor::TextWrapperImpl &w = impl(*wrapper);
    wrapper->setSize(300.0, 200.0, 96);
    wrapper->setText("abc", 0);
    wrapper->layout();
    std::shared_ptr<quor::__RenderParagraph> paragraph = w.getRenderParagraph();
    ASSERT_TRUE(paragraph->isPrepared());
    // The style generation is a global counter, so the checks below compare it with this starting
    // value and not with a fixed number.
    const int32_t generation = quor::getStyleGeneration();

    // Unchanged: nothing laid out, the paragraph's lines kept.
    wrapper->setSize(300.0, 200.0, 96);
    EXPECT_EQ(w.getRenderParagraph(), paragraph);
    EXPECT_TRUE(paragraph->isPrepared());

    // 0 keeps each side; the same dpi keeps the generation. The paragraph is given its text
    // again and makes its lines afresh.
    wrapper->setSize(0.0, 0.0, 96);
    EXPECT_DOUBLE_EQ(w.getWidth(), 300);
    EXPECT_DOUBLE_EQ(w.getHeight(), 200);
    EXPECT_EQ(quor::getStyleGeneration(), generation);
    EXPECT_EQ(w.getRenderParagraph(), paragraph);
    EXPECT_FALSE(paragraph->isPrepared());
    EXPECT_EQ(paragraph->getTextNode(), w.getParagraph());

    // A new dpi moves the generation once.
    wrapper->setSize(0.0, 0.0, 160);
    EXPECT_EQ(quor::getStyleGeneration(), generation + 1);
    EXPECT_EQ(w.getProperties()->getDpi(), 160);
    wrapper->setSize(0.0, 0.0, 160);
    EXPECT_EQ(quor::getStyleGeneration(), generation + 1);

    // A length that is no size keeps the side.
    wrapper->setSize(std::nan(""), -5.0, 160);
    // NaN for the width and a negative height are both refused, so the box stays at the 300 by 200
    // set at the start, through every call so far.
    EXPECT_DOUBLE_EQ(w.getWidth(), 300);
    EXPECT_DOUBLE_EQ(w.getHeight(), 200);

    // Lengths resolve to device units.
    wrapper->setSize(PropertyValue::setNumber(120, quorsdk::kUnitNone),
                     PropertyValue::setNumber(80, quorsdk::kUnitNone), 160);
    // A number without a unit is taken as it is: 120 stays 120 even at 160 dpi. As the dpi is the
    // same as in the calls before, the box changes but the generation stays one above its start.
    EXPECT_DOUBLE_EQ(w.getWidth(), 120);
    EXPECT_DOUBLE_EQ(w.getHeight(), 80);
    EXPECT_EQ(quor::getStyleGeneration(), generation + 1);
}

TEST_F(TextWrapperTest, TextRunsToItsNulAndDropsTheRangeStylesBeforeIt)
{
    std::shared_ptr<quor::__TextWrapper> wrapper = make();
    quor::TextWrapperImpl &w = impl(*wrapper);
    struct Case {
        const char *name;
        const char *text;
        int32_t length;
        int32_t characters;
    };
    // A length of 0 means "up to the NUL", any other length is an upper bound in bytes, and the
    // count is in characters. The third text is five bytes but three characters. In it the letter
    // t also ends the hex escape before it, as t is no hex digit.
    const Case cases[] = {
        {"length 0: to the NUL", "abc", 0, 3},
        {"a final NUL is not kept", "abc\0", 4, 3},
        {"two-byte characters", "\xC3\xA9t\xC3\xA9", 0, 3},
        {"a length short of the text", "abcdef", 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        wrapper->setText(c.text, c.length);
        EXPECT_EQ(w.getCharacterCount(), c.characters);
    }
    // Null text is ignored even with a length given: the count is still the 2 that the last case
    // left, from "abcdef" cut at length 2.
    wrapper->setText(nullptr, 3);
    EXPECT_EQ(w.getCharacterCount(), 2);

    // Range styles belong to the text they were set on.
    wrapper->setRangeProperty(quorsdk::kSym_font_weight, PropertyValue::initSymbol(quorsdk::kSym_bold), 0, 1);
    // A range style is stored as an event on the paragraph's text node, which is why replacing the
    // node below is enough to drop it.
    EXPECT_EQ(w.getParagraph()->styleEvents.size(), 1u);
    // New text is a new node, without the old one's events, that the same paragraph shows.
    std::shared_ptr<quor::__RenderParagraph> shown = w.getRenderParagraph();
    wrapper->setText("bold", 0);
    EXPECT_TRUE(w.getParagraph()->styleEvents.empty());
    EXPECT_EQ(w.getRenderParagraph(), shown);
    EXPECT_EQ(shown->getTextNode(), w.getParagraph());
    // A range outside the text is not kept.
    wrapper->setRangeProperty(quorsdk::kSym_font_weight, PropertyValue::initSymbol(quorsdk::kSym_bold), 7, 3);
    // The text is now the four characters of "bold". The range above starts at 7, past its end,
    // and this one runs from -4 to -2 and ends before its start, so neither touches a character.
    wrapper->setRangeProperty(quorsdk::kSym_font_weight, PropertyValue::initSymbol(quorsdk::kSym_bold), -4, 2);
    EXPECT_TRUE(w.getParagraph()->styleEvents.empty());
}

TEST_F(TextWrapperTest, StyleChangesEmptyTheContentUntilTheNextLayoutTextChangesKeepItsLines)
{
    // The lambdas in the table capture nothing, so they convert to this plain function pointer
    // type.
    typedef void (*Change)(quor::__TextWrapper &);
    struct Case {
        const char *name;
        Change change;
        bool keepsLines;
    };
    const Case cases[] = {
        {"setText", [](quor::__TextWrapper &w) { w.setText("Other words", 0); }, true},
        {"setSettings", [](quor::__TextWrapper &w) { w.setSettings(std::make_shared<quor::Settings>()); }, true},
        // The lines keep the paragraph they were made of, which a new box replaces.
        {"setSize to another box", [](quor::__TextWrapper &w) { w.setSize(500.0, 400.0, 96); }, true},
        {"setFontSize", [](quor::__TextWrapper &w) { w.setFontSize(24); }, false},
        {"setProperty",
         [](quor::__TextWrapper &w) {
             w.setProperty(quorsdk::kSym_font_weight, PropertyValue::initSymbol(quorsdk::kSym_bold));
         },
         false},
        {"setRangeProperty",
         [](quor::__TextWrapper &w) {
             w.setRangeProperty(quorsdk::kSym_font_weight, PropertyValue::initSymbol(quorsdk::kSym_bold), 0, 2);
         },
         false},
        {"setRangeStyle",
         [](quor::__TextWrapper &w) { w.setRangeStyle(quorsdk::__PropertyList::create(nullptr), 0, 2); }, false},
        {"setProperties", [](quor::__TextWrapper &w) { w.setProperties(quorsdk::__PropertyList::create(nullptr)); },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new wrapper for each case, so one change can't hide or cause the effect of another.
        std::shared_ptr<quor::__TextWrapper> wrapper = make();
        wrapper->setText("Some words", 0);
        wrapper->layout();
        const size_t laidOut = linesOf(*wrapper).size();
        ASSERT_GT(laidOut, 0u);
        c.change(*wrapper);
        // Looked at before any new layout: this tells the changes that empty the content at once
        // from those that leave the old lines standing.
        EXPECT_EQ(linesOf(*wrapper).size(), c.keepsLines ? laidOut : 0u);
        // What is drawn and measured stays sound either way.
        float width = -1, height = -1;
        // The measure reads the lines that are there and doesn't lay out by itself. After a style
        // change it gives a width of 0 until layout is called, so callers must lay out before they
        // measure.
        wrapper->getTextSize(width, height);
        EXPECT_EQ(width > 0, c.keepsLines);
        wrapper->layout();
        EXPECT_FALSE(linesOf(*wrapper).empty());
    }
}

TEST_F(TextWrapperTest, ARangeStyleReachesItsCharactersOnly)
{
    std::shared_ptr<quor::__TextWrapper> wrapper = make();
    wrapper->setText("small BIG small", 0);
    // Offset 6 and length 3 pick out "BIG": "small" takes 0 to 4, the space 5, and the word 6 to
    // 8. The size is twice the default of 18, so its height should be about double; the check
    // below asks for 1.8 times to leave room for rounding.
    wrapper->setRangeProperty(quorsdk::kSym_font_size, PropertyValue::setNumber(36, quorsdk::kUnitNone), 6, 3);
    wrapper->layout();
    std::shared_ptr<quor::TextIterator> words = wrapper->createTextIterator();
    std::vector<float> heights;
    TextWord word;
    while (words->nextWord(&word)) heights.push_back(word.height);
    ASSERT_EQ(heights.size(), 3u);
    EXPECT_GT(heights[1], 1.8f * heights[0]);
    // The third word is back at the first one's height, so the style ends with its range and
    // doesn't run on to the end of the text.
    EXPECT_FLOAT_EQ(heights[2], heights[0]);
}

TEST_F(TextWrapperTest, PropertiesAreCopiedIntoTheStyleAndRebuildTheContent)
{
    std::shared_ptr<quor::__TextWrapper> wrapper = make();
    quor::TextWrapperImpl &w = impl(*wrapper);
    wrapper->setText("Styled", 0);
    wrapper->layout();
    ASSERT_FALSE(linesOf(*wrapper).empty());
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = quorsdk::__PropertyList::create(nullptr);
    list->setProperty(quorsdk::kSym_font_size, PropertyValue::setNumber(30, quorsdk::kUnitNone), false);
    list->setProperty(quorsdk::kSym_font_weight, PropertyValue::initSymbol(quorsdk::kSym_bold), false);
    wrapper->setProperties(list);
    EXPECT_FLOAT_EQ(w.getProperties()->getProperty(quorsdk::kSym_font_size).getFloat(), 30);
    EXPECT_EQ(w.getProperties()->getProperty(quorsdk::kSym_font_weight).getPayload(),
              static_cast<uint32_t>(quorsdk::kSym_bold));
    // A new content, empty until the next layout.
    EXPECT_TRUE(linesOf(*wrapper).empty());
    wrapper->layout();
    float width = 0, height = 0;
    wrapper->getTextSize(width, height);
    // The line's height exceeds the font size, so a value above 30 shows that the new size reached
    // the layout and not just the property list.
    EXPECT_GT(height, 30);
    // An empty pointer is no request to reset: the size set from the earlier list stays at 30.
    wrapper->setProperties(quorsdk::SharedPtr<quorsdk::__PropertyList>());
    EXPECT_FLOAT_EQ(w.getProperties()->getProperty(quorsdk::kSym_font_size).getFloat(), 30);
}

// Logs the clears beside the recording canvas's calls.
class ClearingCanvas : public quor_test::RecordingCanvas {
public:
    // Clears given as an ARGB colour also arrive here, because resetCanvasToColor passes its four
    // parts on to resetCanvas. The stream prints six significant digits, which hides the tiny
    // difference between multiplying by 1/255 and dividing by 255 in the expected strings.
    void resetCanvas(float r, float g, float b, float a) override
    {
        std::ostringstream line;
        line << "clear " << r << " " << g << " " << b << " " << a;
        log.push_back(line.str());
    }
};

TEST_F(TextWrapperTest, DrawClearsToTheThemeAtTheOriginAndTranslatesElsewhere)
{
    std::shared_ptr<quor::__TextWrapper> wrapper = make();
    wrapper->setText("Label", 0);
    wrapper->layout();
    auto recording = std::make_shared<ClearingCanvas>();
    std::shared_ptr<quor::__AbstractCanvas> canvas = recording;

    // No settings: the default theme's background, no translation of the wrapper's own.
    uint32_t background = 0;
    quor::createColorTheme(0)->getBackgroundColor(background);
    std::ostringstream expected;
    // The colour is packed as ARGB with alpha in the top byte, while the log has red, green, blue,
    // alpha; hence the shifts by 16, 8, 0 and then 24.
    expected << "clear " << ((background >> 16) & 0xFF) / 255.0f << " " << ((background >> 8) & 0xFF) / 255.0f << " "
             << (background & 0xFF) / 255.0f << " " << (background >> 24) / 255.0f;
    wrapper->draw(canvas);
    ASSERT_FALSE(recording->log.empty());
    EXPECT_EQ(recording->log.front(), expected.str());
    for (const std::string &line : recording->log)
        if (line.compare(0, 9, "translate") == 0) {
            EXPECT_EQ(line, "translate 0 0");
        }

    // At (5, 7), not cleared: translated there and back around the content's draw.
    recording->log.clear();
    wrapper->draw(canvas, 5, 7, false);
    ASSERT_GE(recording->log.size(), 2u);
    EXPECT_EQ(recording->log.front(), "translate 5 7");
    EXPECT_EQ(recording->log.back(), "translate -5 -7");
    // With the clear flag false the canvas keeps what was on it. Tests that look for ink by alpha
    // rely on this, since a cleared background would count as ink.
    EXPECT_EQ(recording->count("clear"), 0u);

    // The settings' theme when there are settings.
    auto settings = std::make_shared<quor::Settings>();
    std::shared_ptr<quor::IColorTheme> dark = quor::createColorTheme(0);
    dark->setBackgroundColor(0xFF336699u);
    settings->setColorTheme(dark);
    wrapper->setSettings(settings);
    recording->log.clear();
    wrapper->draw(canvas);
    ASSERT_FALSE(recording->log.empty());
    std::ostringstream themed;
    // For 0xFF336699 the line reads "clear 0.2 0.4 0.6 1": 0x33 is 51, and 51 / 255 is 0.2.
    themed << "clear " << 0x33 / 255.0f << " " << 0x66 / 255.0f << " " << 0x99 / 255.0f << " " << 1;
    EXPECT_EQ(recording->log.front(), themed.str());

    std::shared_ptr<quor::__AbstractCanvas> none;
    // Drawing to an empty canvas pointer has to return quietly; getting to the end of the test is
    // the check.
    wrapper->draw(none);
}

// A clip path of the text's glyph outlines: a rectangle filled through it covers the pixels the
// text inks and leaves those it leaves blank (edges, where anti-aliasing differs, are not
// compared: only pixels whose neighbours are alike).
TEST_F(TextWrapperTest, AClipPathOfTheTextsGlyphsClipsAFillToTheirOutlines)
{
    const int kW = 160, kH = 72;
    std::shared_ptr<quor::__TextWrapper> wrapper = make();
    setString(*wrapper, quorsdk::kSym_font_family, "DejaVu Sans");
    wrapper->setProperty(quorsdk::kSym_font_size, PropertyValue::setNumber(48, quorsdk::kUnitNone));
    // Left alignment and a box of the canvas's size keep the text in the same place for the path
    // and for both canvases, so their pixels can be compared one to one.
    wrapper->setProperty(quorsdk::kSym_text_alignment, PropertyValue::initSymbol(quorsdk::kSym_left));
    wrapper->setSize(kW, kH, 96);
    wrapper->setText("HOx", 0);
    wrapper->layout();
    ASSERT_EQ(linesOf(*wrapper).size(), 1u);

    std::shared_ptr<quor::AbstractPath> text = quor::services().graphics->createPath();
    ASSERT_TRUE(text);
    // One outline for each of the three letters, from the same laid-out content that is drawn
    // below.
    EXPECT_EQ(quor::addTextToPath(*text, *impl(*wrapper).getContent()), 3);

    // The text as drawn, black on white, and a black rectangle through the clip on white.
    std::shared_ptr<quor::__AbstractCanvas> drawn = quor::createRGBAImageCanvas(kW, kH);
    std::shared_ptr<quor::__AbstractCanvas> clipped = quor::createRGBAImageCanvas(kW, kH);
    ASSERT_TRUE(drawn && clipped);
    wrapper->draw(drawn);
    // Cleared before the clip is set, so that the white covers the whole canvas and not only the
    // inside of the glyphs.
    clipped->resetCanvasToColor(0xFFFFFFFFu);
    clipped->setClipPath(text.get(), 1);
    clipped->setFillColor(0xFF000000u);
    clipped->rectangle(0, 0, kW, kH);
    clipped->fill();

    int32_t w = 0, h = 0;
    std::unique_ptr<uint8_t[]> reference = drawn->readPixelsRGB(w, h);
    std::unique_ptr<uint8_t[]> through = clipped->readPixelsRGB(w, h);
    ASSERT_TRUE(reference && through);
    // Three bytes a pixel, rows without padding; the green byte stands for all three, as both
    // pictures hold only black, white and greys between. Pixel (2, 1) is read at (160 + 2) * 3 + 1
    // = 487.
    auto grey = [&](const uint8_t *rgb, int x, int y) { return int(rgb[(size_t(y) * kW + size_t(x)) * 3 + 1]); };
    // 0 ink, 255 blank, -1 neither, over the pixel and its eight neighbours.
    auto kind = [&](const uint8_t *rgb, int x, int y) {
        int first = grey(rgb, x, y);
        if (first != 0 && first != 255) return -1;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (grey(rgb, x + dx, y + dy) != first) return -1;
        return first;
    };
    int inked = 0, blank = 0;
    // The outermost rows and columns are left out, because kind reads all eight neighbours and
    // would step outside the buffer there.
    for (int y = 1; y + 1 < kH; ++y)
        for (int x = 1; x + 1 < kW; ++x) {
            const int k = kind(reference.get(), x, y);
            if (k < 0) continue;
            (k == 0 ? inked : blank) += 1;
            EXPECT_EQ(grey(through.get(), x, y), k) << x << ", " << y;
        }
    // Without these floors the loop could pass by comparing nothing, for example if no text had
    // been drawn.
    EXPECT_GT(inked, 60);
    EXPECT_GT(blank, 1000);
    // Past the glyphs nothing was filled.
    EXPECT_EQ(grey(through.get(), kW - 2, kH - 2), 255);
}

TEST_F(TextWrapperTest, AnEmptyTextLaysOutToNothing)
{
    std::shared_ptr<quor::__TextWrapper> wrapper = make();
    // The sizes start at 5 so that the zeros below must have been written by getTextSize. The
    // first layout runs on a wrapper that never had a text, the second on one given an empty text.
    float width = 5, height = 5;
    wrapper->layout();
    wrapper->getTextSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    wrapper->setText("", 0);
    wrapper->layout();
    EXPECT_TRUE(linesOf(*wrapper).empty());
    wrapper->getTextSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST_F(TextWrapperTest, TwoLinesMeasureTheHeightOfOne)
{
    std::shared_ptr<quor::__TextWrapper> wrapper = make();
    setString(*wrapper, quorsdk::kSym_font_family, "DejaVu Sans");
    wrapper->setProperty(quorsdk::kSym_text_alignment, PropertyValue::initSymbol(quorsdk::kSym_left));
    wrapper->setText("one", 0);
    wrapper->layout();
    float oneWidth = 0, oneHeight = 0;
    wrapper->getTextSize(oneWidth, oneHeight);
    EXPECT_GT(oneWidth, 0);
    EXPECT_GT(oneHeight, 0);

    wrapper->setText("one two", 0);
    // The box is 4 wider than "one", too narrow for "one two", so the text breaks at the space.
    // The height reported is still that of a single line, so a caller can't take it as the height
    // of the whole text.
    wrapper->setSize(oneWidth + 4.0, 1000.0, 72);
    wrapper->layout();
    EXPECT_EQ(linesOf(*wrapper).size(), 2u);
    float width = 0, height = 0;
    wrapper->getTextSize(width, height);
    EXPECT_FLOAT_EQ(height, oneHeight);
    EXPECT_LE(width, oneWidth + 4.0f);
}

TEST_F(TextWrapperTest, ALabelGrowsUntilTallEnough)
{
    // As the page's labels fit their font: 0.075 inch at 160 dpi is 12 pixels.
    std::shared_ptr<quor::__TextWrapper> wrapper = make();
    wrapper->setText(std::string("Note"));
    wrapper->setProperty(quorsdk::kSym_text_color, PropertyValue::setInteger(0x202020, 0));
    wrapper->setProperty(quorsdk::kSym_font_family, std::string("DejaVu Sans"));
    int32_t size = 8;
    float width = 0, height = 0;
    // The bound of 200 ends the loop if the height never gets there; the size check after it would
    // then fail with 201.
    for (; size <= 200; ++size) {
        wrapper->setFontSize(size);
        // The zeros keep the box and only the dpi is given. The layout after it is needed in each
        // round, since setFontSize has emptied the content and the height would otherwise measure
        // 0.
        wrapper->setSize(0.0, 0.0, 160);
        wrapper->layout();
        wrapper->getTextSize(width, height);
        if (height >= 12) break;
    }
    // Sizes 8 and 9 stay below 12 pixels, and 10 is the first to reach it.
    EXPECT_EQ(size, 10);
    EXPECT_FLOAT_EQ(height, 12);
    EXPECT_GT(width, 20);
}

// Ink of a bitmap: the box of the pixels whose alpha is not 0.
struct InkBox {
    // All four edges are inclusive pixel positions, and -1 means that no ink was found. Testing
    // left alone is enough, because the four are set together.
    int left = -1, top = -1, right = -1, bottom = -1;
    bool empty() const { return left < 0; }
};

// Searches the part from (x0, y0) up to but not including (x1, y1). A negative end means the
// bitmap's own edge, and the rest is clamped to the bitmap. On a bitmap 340 wide, an x0 of 302
// looks at columns 302 to 339.
InkBox inkOf(const gfx::Bitmap &bitmap, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    InkBox box;
    if (x1 < 0) x1 = bitmap.width();
    if (y1 < 0) y1 = bitmap.height();
    for (int y = std::max(y0, 0); y < std::min(y1, bitmap.height()); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, bitmap.width()); ++x) {
            // In BGRA8888 the alpha is the fourth byte.
            if (static_cast<const uint8_t *>(bitmap.getAddr(x, y))[3] == 0) continue;
            // The first inked pixel sets all four edges. Starting the minimum from -1 instead
            // would leave left and top at -1 for good.
            if (box.empty()) {
                box.left = box.right = x;
                box.top = box.bottom = y;
            }
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    return box;
}

gfx::Bitmap blankBitmap(int width, int height)
{
    gfx::Bitmap bitmap;
    EXPECT_TRUE(bitmap.setConfig(gfx::PixelConfig::BGRA8888, width, height));
    EXPECT_TRUE(bitmap.tryAllocPixels());
    // All bytes zero is fully transparent, so any pixel with alpha afterwards was put there by a
    // draw.
    std::memset(bitmap.getPixels(), 0, bitmap.byteSize());
    return bitmap;
}

TEST_F(TextWrapperTest, AJustifiedParagraphFillsItsLinesAndHyphenates)
{
    for (bool hyphens : {true, false}) {
        SCOPED_TRACE(hyphens ? "hyphens auto" : "hyphens none");
        std::shared_ptr<quor::__TextWrapper> wrapper = make();
        wrapper->setProperty(quorsdk::kSym_text_alignment, PropertyValue::initSymbol(quorsdk::kSym_justify));
        if (!hyphens) wrapper->setProperty(quorsdk::kSym_hyphens, PropertyValue::initSymbol(quorsdk::kSym_none));
        wrapper->setFontSize(16);
        wrapper->setText(prose());
        // The height is far more than the text needs, so only the width of 300 shapes the lines.
        wrapper->setSize(300.0, 100000.0, 96);
        wrapper->layout();
        const std::vector<quor::TextLine *> lines = linesOf(*wrapper);
        ASSERT_GT(lines.size(), 20u);
        // Every line but the last ends exactly at 300; none reaches beyond.
        std::shared_ptr<quor::TextIterator> clusters = wrapper->createTextIterator();
        // The rightmost glyph edge of each line, gathered by walking the clusters, which carry no
        // line number of their own here.
        std::vector<double> rights(lines.size(), 0);
        size_t line = 0;
        float lastY = -1;
        bool changed = false;
        while (const quor::TextCluster *cluster = clusters->nextCluster(true, &changed)) {
            if (cluster->glyphCount == 0) continue;
            // A baseline more than 1 lower than the last one starts a new line. The starting value
            // of -1 keeps the first cluster from counting as a break.
            if (lastY >= 0 && cluster->glyphs[0].y > lastY + 1) ++line;
            lastY = cluster->glyphs[0].y;
            ASSERT_LT(line, lines.size());
            const quor::GlyphBox &box = cluster->glyphs[cluster->glyphCount - 1];
            rights[line] = std::max(rights[line], static_cast<double>(box.x + box.advance));
        }
        // The lines counted from the baselines must match the content's own, or the edges gathered
        // above would belong to the wrong lines.
        EXPECT_EQ(line + 1, lines.size());
        int hyphenated = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            // The lowest bit of hyphenHistory marks a line that ends in an inserted hyphen. That
            // hyphen isn't among the clusters, so rights stops before it.
            const bool hyphen = (lines[i]->hyphenHistory & 1) != 0;
            if (hyphen) ++hyphenated;
            // The glyphs stay inside the column; a hyphen comes after the last of them.
            EXPECT_LE(rights[i], hyphen ? 296.0 : 300.01);
            // The last line of a justified paragraph isn't stretched, so it is left out, and the
            // exact width is asked for only with hyphens on.
            if (!hyphens || i + 1 == lines.size()) continue;
            // Justified to the column: the line's box and its runs' extent, hyphen included.
            EXPECT_FLOAT_EQ(lines[i]->lineState.width, 300);
            EXPECT_FLOAT_EQ(lines[i]->getContentWidth(), 300);
            // Accepts an end of the last run from 298 to 300.
            EXPECT_NEAR(lines[i]->lineState.runs.back().endX + 1, 300, 1) << rights[i];
        }
        if (hyphens) {
            EXPECT_GE(hyphenated, 1);
        } else {
            EXPECT_EQ(hyphenated, 0);
        }

        // Drawn: the inserted hyphens show at the line ends, nothing beyond the column.
        gfx::Bitmap bitmap = blankBitmap(340, static_cast<int>(impl(*wrapper).getContent()->getContentHeight()) + 40);
        std::shared_ptr<quor::__AbstractCanvas> canvas = std::make_shared<quor::__SkiaCanvas>(bitmap);
        wrapper->draw(canvas, 0, 0, false);
        // Columns 300 and 301 are left out of the search, as room for anti-aliased edges at the
        // column's end.
        EXPECT_TRUE(inkOf(bitmap, 302).empty());
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!(lines[i]->hyphenHistory & 1)) continue;
            const int top = static_cast<int>(lines[i]->resolveOffsetY());
            const int bottom = top + static_cast<int>(lines[i]->getContentHeight());
            // Searches the strip between the line's last glyph and the column's end. No text
            // cluster reaches into it, so ink there is the hyphen.
            EXPECT_FALSE(inkOf(bitmap, static_cast<int>(rights[i]) + 1, top, 301, bottom).empty()) << i;
        }
    }
}

TEST_F(TextWrapperTest, HyphenatedWordsComeBackAsTwoAndLigaturesAsOneCluster)
{
    std::shared_ptr<quor::__TextWrapper> wrapper = make();
    wrapper->setProperty(quorsdk::kSym_font_family, std::string("DejaVu Sans"));
    wrapper->setFontSize(16);
    wrapper->setText(prose());
    wrapper->setSize(300.0, 100000.0, 96);
    wrapper->layout();
    std::shared_ptr<quor::TextIterator> words = wrapper->createTextIterator();
    std::vector<TextWord> all;
    TextWord word;
    while (words->nextWord(&word)) all.push_back(word);
    // The text has exactly 200 words, so more than 200 entries means that some came back in two
    // pieces.
    ASSERT_GT(all.size(), 200u);
    int broken = 0;
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i].flags & TextWord::kEndsWord) continue;
        ++broken;
        // The head ends its line; the tail starts the next and ends the word.
        EXPECT_TRUE(all[i].flags & TextWord::kStartsWord);
        EXPECT_TRUE(all[i].flags & TextWord::kLastOnLine);
        EXPECT_FALSE(all[i + 1].flags & TextWord::kStartsWord);
        EXPECT_TRUE(all[i + 1].flags & TextWord::kEndsWord);
        EXPECT_TRUE(all[i + 1].flags & TextWord::kFirstOnLine);
        // The tail's offset follows directly on the head, so the inserted hyphen takes up no place
        // in the text and offsets still point into the caller's string.
        EXPECT_EQ(all[i + 1].offset, all[i].offset + all[i].length);
    }
    EXPECT_GE(broken, 1);

    wrapper->setText("fish", 0);
    wrapper->layout();
    std::shared_ptr<quor::TextIterator> clusters = wrapper->createTextIterator();
    const quor::TextCluster *cluster = clusters->nextCluster(true, nullptr);
    ASSERT_NE(cluster, nullptr);
    // In "fish" the font joins f and i into one glyph. The cluster keeps both code points, so text
    // read back from it loses no letter.
    ASSERT_EQ(cluster->codePointCount, 2);
    EXPECT_EQ(cluster->codePoints[0], static_cast<uint32_t>('f'));
    EXPECT_EQ(cluster->codePoints[1], static_cast<uint32_t>('i'));
    EXPECT_EQ(cluster->glyphCount, 1);
}

TEST_F(TextWrapperTest, TextAtCanvasScaleTwoInksLikeTextOfTwiceTheSize)
{
    auto inkAt = [&](float fontSize, float scale) {
        std::shared_ptr<quor::__TextWrapper> wrapper = make();
        wrapper->setProperty(quorsdk::kSym_font_family, std::string("DejaVu Sans"));
        wrapper->setFontSize(fontSize);
        wrapper->setText(std::string("Quartz judge, fix my vow"));
        wrapper->layout();
        gfx::Bitmap bitmap = blankBitmap(600, 120);
        std::shared_ptr<quor::__AbstractCanvas> canvas = std::make_shared<quor::__SkiaCanvas>(bitmap);
        // The scale is set before the draw, so it enlarges the text and also the offset of 4 that
        // the draw is given.
        canvas->scale(scale, scale);
        wrapper->draw(canvas, 4, 4, false);
        return inkOf(bitmap);
    };
    const InkBox scaled = inkAt(12, 2);
    const InkBox large = inkAt(24, 1);
    ASSERT_FALSE(scaled.empty());
    ASSERT_FALSE(large.empty());
    // Size 12 at scale 2 matches size 24 at scale 1, but the offsets differ: 4 * 2 = 8 against 4 *
    // 1 = 4. That gives the shift of 4 on each edge, with one pixel allowed for rounding.
    EXPECT_NEAR(scaled.left, large.left + 4, 1);
    EXPECT_NEAR(scaled.top, large.top + 4, 1);
    EXPECT_NEAR(scaled.right, large.right + 4, 1);
    EXPECT_NEAR(scaled.bottom, large.bottom + 4, 1);
}

TEST_F(TextWrapperTest, ADestroyedWrapperTakesTheFacesOfListsWithoutABookWithIt)
{
    // The face a list without a book gets for a family, held so that it outlives the registry.
    quor::FontServices &fonts = *quor::services().fonts;
    auto faceOf = [&fonts](const char *family) {
        quor::RenderPropertyListPtr node = quor::__RenderPropertyList::create(nullptr);
        node->setProperty(quorsdk::kSym_font_family,
                          PropertyValue::makeString(node->getPropertyList()->getStringTable(), family,
                                                    static_cast<int32_t>(std::strlen(family))));
        node->setProperty(quorsdk::kSym_font_size, PropertyValue::setNumber(18, quorsdk::kUnitNone));
        quor::FontInstance *instance = fonts.getFontInstance(*node);
        EXPECT_NE(instance, nullptr);
        // The caller holds a reference to the instance it gets and must give it back; the deleter
        // does so when the pointer goes out of scope, and copes with null.
        return std::unique_ptr<quor::FontInstance, void (*)(quor::FontInstance *)>(
            instance, [](quor::FontInstance *held) {
                if (held) held->release();
            });
    };
    auto laidOut = [this](const char *text) {
        std::shared_ptr<quor::__TextWrapper> wrapper = make();
        wrapper->setProperty(quorsdk::kSym_font_family, std::string("DejaVu Sans"));
        wrapper->setText(std::string(text));
        wrapper->layout();
        return wrapper;
    };
    std::shared_ptr<quor::__TextWrapper> first = laidOut("First label");
    std::shared_ptr<quor::__TextWrapper> second = laidOut("Second label");
    auto before = faceOf("DejaVu Sans");
    ASSERT_TRUE(before && before->getFont());
    // Two requests with no wrapper destroyed between them share one face. This makes the
    // difference found after the reset below meaningful.
    EXPECT_EQ(faceOf("DejaVu Sans")->getFont(), before->getFont());
    float width = 0, height = 0;
    second->getTextSize(width, height);
    ASSERT_GT(width, 0);

    // The platform face goes with the wrapper; the next request makes it afresh.
    first.reset();
    auto after = faceOf("DejaVu Sans");
    ASSERT_TRUE(after && after->getFont());
    // The old instance is still held here, so the fresh face can't take over its address and pass
    // for the same one.
    EXPECT_NE(after->getFont(), before->getFont());

    // The other wrapper's lines keep their faces: measured and drawn as before.
    float againWidth = 0, againHeight = 0;
    second->getTextSize(againWidth, againHeight);
    EXPECT_FLOAT_EQ(againWidth, width);
    EXPECT_FLOAT_EQ(againHeight, height);
    gfx::Bitmap bitmap = blankBitmap(300, 60);
    std::shared_ptr<quor::__AbstractCanvas> canvas = std::make_shared<quor::__SkiaCanvas>(bitmap);
    second->draw(canvas, 0, 0, false);
    EXPECT_FALSE(inkOf(bitmap).empty());
    // A new layout has to find its face again after the registry was emptied, and must come to the
    // same width.
    second->layout();
    second->getTextSize(againWidth, againHeight);
    EXPECT_FLOAT_EQ(againWidth, width);
}

TEST_F(TextWrapperTest, ManyWrapperCyclesLeaveADocumentsFontsInUse)
{
    // A book's own face, in use by a paragraph of the book while labels come and go.
    quorsdk_test::BookDouble book;
    // The book acts as the key: the font is added under it, the property list is created with it,
    // and the fonts are removed by it at the end.
    quorsdk::IDigitalBook *owner = &book;
    quor::FontServices &fonts = *quor::services().fonts;
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream(
        new quorsdk::__SimpleIStream_File(folimor_test::dejaVuFile("DejaVuSerif.ttf").c_str()));
    // The serif file is registered under a made-up family name, so a request for "Book Face" can
    // be met only by this book's font.
    fonts.addDocumentFont(stream, owner, "Book Face", quorsdk::kSym_normal, quorsdk::kSym_normal, quorsdk::kSym_normal);
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = quorsdk::__PropertyList::create(owner);
    quor::RenderPropertyListPtr node = quor::__RenderPropertyList::makeShared(nullptr, list);
    node->setProperty(quorsdk::kSym_font_family, PropertyValue::makeString(list->getStringTable(), "Book Face", 9));
    node->setProperty(quorsdk::kSym_font_size, PropertyValue::setNumber(20, quorsdk::kUnitNone));
    quor::FontInstance *inUse = fonts.getFontInstance(*node);
    ASSERT_NE(inUse, nullptr);
    const float ascent = inUse->getAscent();

    // The texts, families and sizes vary with periods of 2, 3 and 5, so the mix repeats every 30
    // rounds; sizes run from 8 to 12. Each wrapper is destroyed at the end of its round, which
    // drops the shared faces while the book's instance is held.
    for (int i = 0; i < 1000; ++i) {
        std::shared_ptr<quor::__TextWrapper> wrapper = make();
        wrapper->setText(std::string(i % 2 ? "Note" : "Label text"));
        wrapper->setProperty(quorsdk::kSym_font_family, std::string(i % 3 ? "DejaVu Sans" : "helvetica"));
        wrapper->setFontSize(8 + i % 5);
        wrapper->layout();
        float width = 0, height = 0;
        wrapper->getTextSize(width, height);
        ASSERT_GT(height, 0) << i;
    }
    // Reads through the instance held since before the loop; the same ascent shows that the
    // destroyed wrappers left its face alone.
    EXPECT_FLOAT_EQ(inUse->getAscent(), ascent);
    quor::FontInstance *again = fonts.getFontInstance(*node);
    EXPECT_NE(again, nullptr);
    if (again) again->release();
    // Both references are given back before the book's fonts are removed, and the removal comes
    // while the book still exists, as it is the key.
    inUse->release();
    fonts.removeDocumentFonts(owner);
}

}  // namespace
