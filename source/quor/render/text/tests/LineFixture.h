// Paragraphs prepared over the real text steps with a fixed font (letters 10, space and
// hyphen 5, ascent 16, descent -4, cap height 14, size 20) and a line height of 20, for line
// filling and building; a hyphenator that allows hyphens where a test says.
#ifndef QUOR_RENDER_TEXT_TESTS_LINEFIXTURE_H
#define QUOR_RENDER_TEXT_TESTS_LINEFIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "render/container/RenderParagraph.h"
#include "render/container/TextLayout.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/text/LineBuild.h"
#include "render/text/LineFill.h"
#include "render/text/TextSteps.h"

namespace quor_test {

// Glyph ids are the character codes themselves, so the advance and the metrics can test for a
// space, a hyphen or a Q directly. Widths add up by hand: "ab c" with the default space is 10 + 10
// + 5 + 10 = 35.
class LineFont : public quor::FontInstance {
public:
    explicit LineFont(float space = 5, quor::Font *face = nullptr) : FontInstance(face), m_space(space) {}
    float getFontSize() const override { return 20; }
    float getXHeight() const override { return 8; }
    float getAscent() const override { return 16; }
    float getDescent() const override { return -4; }
    float getCapHeight() const override { return 14; }
    float getBaselineShift() const override { return 0; }
    float getZeroWidth() override { return 10; }
    // Equality is identity: two instances with the same numbers still differ, and LineFonts makes
    // a new one on each call.
    bool equals(const quor::FontInstance &other) const override { return &other == this; }
    int32_t getGlyphIndex(char32_t c) const override { return static_cast<int32_t>(c); }
    float getGlyphAdvanceX(int32_t glyph) const override
    {
        if (glyph == ' ') return m_space;
        return glyph == '-' ? 5.0f : 10.0f;
    }
    // Capitals stand on the baseline, 14 high; a Q reaches 10 below it.
    int32_t computeGlyphMetrics(int32_t glyph, quor::GlyphMetrics &metrics) override
    {
        // Starts from default metrics so that no field left unset below keeps the caller's old
        // value. The top is counted downwards from the baseline: a Q runs from -14 to -14 + 24 =
        // 10, other glyphs end at 0.
        metrics = quor::GlyphMetrics();
        metrics.advance = getGlyphAdvanceX(glyph);
        metrics.top = -14;
        metrics.width = 10;
        metrics.height = glyph == 'Q' ? 24 : 14;
        return 1001;
    }

private:
    float m_space;
};

class LineFonts : public quor::TextSteps<quor::DefaultFontServices> {
public:
    quor::FontInstance *getFontInstance(const quor::__RenderPropertyList &) override
    {
        // The space width is fixed when the instance is made, so a test sets spaceAdvance before
        // the runs are built; instances made earlier keep theirs.
        return new LineFont(spaceAdvance);
    }
    float spaceAdvance = 5;
};

// Allows a hyphen after the paragraph characters listed; counts the words it is asked for.
class FakeHyphenator : public quor::LineHyphenator {
public:
    bool select(quor::IDocument *, const char *) override
    {
        ++selected;
        return available;
    }
    // Gives one mark per character from start up to, but not including, end. The indices in after
    // count from the start of the paragraph, not of the word: with after = {3}, a word over
    // characters 2 to 5 gets "0100". start is left where it was, and an empty range gives no marks
    // and a count of 0.
    std::unique_ptr<quor::HyphenationMarks> hyphenateWord(const quor::CharRecord *&start,
                                                          const quor::CharRecord *end, int32_t mode) override
    {
        ++asked;
        lastMode = mode;
        std::unique_ptr<quor::HyphenationMarks> marks(new quor::HyphenationMarks);
        for (const quor::CharRecord *p = start; p < end; ++p) {
            // The subtraction is defined only while base points into the same character array as
            // start and end; LineTest::prepare() sets it anew for each paragraph.
            const int32_t index = static_cast<int32_t>(p - base);
            marks->marks.push_back(after.count(index) ? '1' : '0');
        }
        marks->count = static_cast<int32_t>(marks->marks.size());
        return marks;
    }

    const quor::CharRecord *base = nullptr;
    std::set<int32_t> after;
    // False makes select() refuse, though the call is still counted in selected.
    bool available = true;
    int selected = 0;
    int asked = 0;
    int lastMode = -1;
};

// Hands boxes of a fixed width (or the widths queued, one per request), stacked one line
// height apart, and records what each request asked for.
class FakeBoxes : public quor::LineBoxProvider {
public:
    struct Request {
        int32_t lineHeight;
        float minWidth;
        bool overflow;
    };
    quor::LineRecord nextLineBox(const quor::LineRecord &previous, quor::Container *, const quor::RunHeightInfo &height,
                                 float minWidth, bool allowOverflow) override
    {
        requests.push_back(Request{height.lineHeight, minWidth, allowOverflow});
        quor::LineRecord box;
        box.width = width;
        // A queued width serves one request and is then dropped; once the queue is empty, width
        // applies again. With widths = {100, 50}, three requests get 100, 50 and 300.
        if (!widths.empty()) {
            box.width = widths.front();
            widths.erase(widths.begin());
        }
        // Comes after the queue, so it replaces a queued width that has already been used up. With
        // overflowWidth at 0, a request that allows overflow gets the same width as any other.
        if (allowOverflow && overflowWidth > 0) box.width = overflowWidth;
        box.x = x;
        // A negative column in the previous record means there is no line above yet, so y starts
        // at 0. Boxes made here carry column 0, so the next ones stack: with line height 20 they
        // lie at 0, 20, 40.
        box.y = previous.column < 0 ? 0 : previous.y + previous.height;
        box.height = static_cast<float>(height.lineHeight);
        box.leftReserved = leftReserved;
        box.rightReserved = rightReserved;
        box.column = 0;
        // Moves the earlier lines' bits up by one and leaves the lowest bit 0 for the new line, so
        // 011 becomes 110. The cast keeps eight bits, and the oldest one falls off.
        box.hyphenHistory = static_cast<uint8_t>(previous.hyphenHistory << 1);
        return box;
    }

    float width = 300;
    float x = 0;
    float leftReserved = 0;
    float rightReserved = 0;
    float overflowWidth = 0;
    std::vector<float> widths;
    std::vector<Request> requests;
};

class LineTest : public PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        quor::initTextLayoutGlobals();
        quor::Services set;
        set.fonts = &fonts;
        installer.reset(new quor::ScopedServices(set));
    }
    void TearDown() override
    {
        // The paragraph and its style go first, while the services and the text layout globals
        // they were built under still exist; the rest undoes SetUp in reverse order.
        paragraph.reset();
        style.reset();
        installer.reset();
        quor::destroyTextLayoutGlobals();
        PropertyTest::TearDown();
    }

    // The paragraph style: size 20, line height 20, the alignment.
    quor::RenderPropertyListPtr makeStyle(quorsdk::SymbolID alignment = quorsdk::kSym_justify)
    {
        quor::RenderPropertyListPtr made = node();
        made->setProperty(quorsdk::kSym_font_size, number(20));
        made->setProperty(quorsdk::kSym_line_height, number(20));
        made->setProperty(quorsdk::kSym_line_height_fit, quorsdk::PropertyValue::makeFalse());
        made->setProperty(quorsdk::kSym_text_alignment, symbol(alignment));
        return made;
    }

    // A paragraph of the text prepared for lines: runs, breaks, glyphs and measures.
    quor::TextLayout &prepare(const std::u32string &text, const quor::RenderPropertyListPtr &paragraphStyle = nullptr,
                              float leftInset = 0, float rightInset = 0)
    {
        // A null style stands for makeStyle(), which is justified text.
        style = paragraphStyle ? paragraphStyle : makeStyle();
        // Each call makes a new paragraph and drops the fixture's hold on the former one, so a
        // layout reference kept from an earlier prepare() must not be used afterwards.
        paragraph = std::make_shared<quor::__RenderParagraph>(quor::__RenderParagraph::StructurePtr(), nullptr);
        quor::ParagraphSource source;
        source.text = text;
        // Ranges and objects are copied into the source here, so a test fills them before calling
        // prepare().
        source.ranges = ranges;
        source.objects = objects;
        paragraph->setSource(source);
        paragraph->setProperties(style, true);
        quor::TextLayout &layout = paragraph->getLayout();
        layout.setOwner(owner);
        quorsdk::PropertyValue alignment = style->getProperty(quorsdk::kSym_text_alignment);
        layout.setParagraph(paragraph->getSource(), style, leftInset, rightInset,
                            alignment.isSymbol() ? static_cast<quorsdk::SymbolID>(alignment.getPayload())
                                                 : static_cast<quorsdk::SymbolID>(quorsdk::kSym_null));
        // Called for its effect, not its result: the hyphenator's base is taken from chars() only
        // once the runs exist, so that its indices count from the array the layout works on.
        layout.getRuns();
        hyphenator.base = layout.chars().data();
        layout.setHyphenator(&hyphenator);
        // The layout gets the bare addresses of fixture members, the hyphenator and the boxes;
        // TearDown drops the paragraph while both are still alive.
        layout.setLineBoxProvider(&boxes);
        return layout;
    }
    quor::TextLayout &layout() { return paragraph->getLayout(); }

    // One line from the character in the width.
    quor::FillResult fill(float width, int32_t first = 0)
    {
        quor::FillResult result;
        // The accumulator is a member shared by all calls, so it is emptied first; after the call
        // it holds what this line alone put in, for the test to read. prepare() must have run
        // before.
        spacing.clear();
        layout().fillLine(*paragraph, width, first, result, spacing);
        return result;
    }
    static int32_t lastCharOf(const quor::FillResult &result) { return result.lastChar(); }

    LineFonts fonts;
    std::unique_ptr<quor::ScopedServices> installer;
    std::shared_ptr<quor::TextOwnerFlags> owner = std::make_shared<quor::TextOwnerFlags>();
    std::shared_ptr<quor::__RenderParagraph> paragraph;
    quor::RenderPropertyListPtr style;
    std::vector<quor::StyleRange> ranges;
    std::vector<std::pair<int32_t, quor::Container *>> objects;
    FakeHyphenator hyphenator;
    FakeBoxes boxes;
    quor::SpacingAccumulator spacing;
};

}  // namespace quor_test

#endif
