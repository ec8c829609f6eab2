// A 100 KB paragraph of English words, prepared once (runs, break marks, glyphs measured
// with a font whose letters advance 10 and whose space and hyphen advance 5), broken into
// lines of 300: fillLine and createTextLine for every line, beside a plain greedy loop that
// ends each line after the last break mark that fits, over the same advances and flags. Both
// passes start from the same glyph records; each reports lines and characters per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BookFactory.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextLine.h"
#include "render/text/LineBreakHelper.h"
#include "render/text/LineBuild.h"
#include "render/text/LineFill.h"
#include "render/text/TextSteps.h"
#include "services/Services.h"

namespace {

// Counted in characters: 102,400. The text ends with the first whole word that reaches this
// length, so it can run slightly over.
const size_t kTextLength = 100 * 1024;
const float kBoxWidth = 300;

// Needs no font file: the glyph index is the code point itself, so getGlyphAdvanceX can compare it
// with character literals. "well-known" measures 9 * 10 + 5 = 95.
class BenchFont : public quor::FontInstance {
public:
    float getFontSize() const override { return 20; }
    float getXHeight() const override { return 8; }
    float getAscent() const override { return 16; }
    float getDescent() const override { return -4; }
    float getBaselineShift() const override { return 0; }
    int32_t getGlyphIndex(char32_t c) const override { return static_cast<int32_t>(c); }
    float getGlyphAdvanceX(int32_t glyph) const override { return glyph == ' ' || glyph == '-' ? 5.0f : 10.0f; }
};

// Replaces the font lookup alone. Every property list gets a new BenchFont, and no pointer to it
// is kept here.
class BenchFonts : public quor::TextSteps<quor::DefaultFontServices> {
public:
    quor::FontInstance *getFontInstance(const quor::__RenderPropertyList &) override { return new BenchFont; }
};

std::u32string englishText()
{
    static const char *const vocabulary[] = {"the", "paragraph", "breaks", "into", "lines", "where", "a", "word",
                                             "ends,", "and", "spaces", "(often)", "follow", "it.", "Hyphens",
                                             "well-known", "text;", "reader's", "page", "\"quoted\""};
    // The fixed seed repeats the same text on each run with a given standard library; the
    // distribution's results may differ between libraries.
    std::mt19937 random(7);
    // Both bounds are included, so they must match the 20 words above.
    std::uniform_int_distribution<int> pick(0, 19);
    std::u32string out;
    while (out.size() < kTextLength) {
        if (!out.empty()) out += U' ';
        for (const char *c = vocabulary[pick(random)]; *c; ++c) out += static_cast<char32_t>(*c);
    }
    return out;
}

// The paragraph, prepared once for every benchmark of the run.
struct Paragraph {
    Paragraph()
    {
        // The steps build on each other: the font services are replaced before any text is laid
        // out, the record gets its source and properties before the layout reads them, and the
        // glyphs are copied last.
        quorsdk::BookFactory::initialize();
        quor::Services replacement;
        replacement.fonts = &fonts;
        installed.reset(new quor::ScopedServices(replacement));
        quor::initTextLayoutGlobals();
        style = quor::__RenderPropertyList::create(nullptr);
        // 20 is also what BenchFont::getFontSize returns, and the line height below equals the box
        // height used in fillAndBuildPass.
        style->setProperty(quorsdk::kSym_font_size, quorsdk::PropertyValue::fromDouble(20, quorsdk::kUnitNone));
        style->setProperty(quorsdk::kSym_line_height, quorsdk::PropertyValue::fromDouble(20, quorsdk::kUnitNone));
        style->setProperty(quorsdk::kSym_line_height_fit, quorsdk::PropertyValue::makeFalse());
        style->setProperty(quorsdk::kSym_text_alignment, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_justify));
        record = std::make_shared<quor::__RenderParagraph>(quor::__RenderParagraph::StructurePtr(), nullptr);
        quor::ParagraphSource source;
        source.text = englishText();
        record->setSource(source);
        record->setProperties(style, true);
        quor::TextLayout &layout = record->getLayout();
        layout.setOwner(owner);
        layout.setParagraph(record->getSource(), style, 0, 0, quorsdk::kSym_justify);
        // Called for its effect on the layout, whose glyph records are copied next; the returned
        // runs are not used.
        layout.getRuns();
        measured = layout.glyphs();
    }

    // Declared before installed, and so destroyed after it: the services object never outlives the
    // fonts it points to.
    BenchFonts fonts;
    std::unique_ptr<quor::ScopedServices> installed;
    std::shared_ptr<quor::TextOwnerFlags> owner = std::make_shared<quor::TextOwnerFlags>();
    quor::RenderPropertyListPtr style;
    std::shared_ptr<quor::__RenderParagraph> record;
    // The glyph records as measured: building a line writes positions and spacing into them.
    std::vector<quor::GlyphRecord> measured;
};

Paragraph &paragraph()
{
    // Never deleted, so the replaced services stay installed until the process ends.
    static Paragraph *made = new Paragraph;
    return *made;
}

// Every line of the paragraph filled and built; the number of lines.
__attribute__((noinline)) int64_t fillAndBuildPass(Paragraph &p)
{
    quor::TextLayout &layout = p.record->getLayout();
    // Restores the records changed by the previous pass. greedyPass makes the same copy, so both
    // timings include it.
    layout.glyphs() = p.measured;
    const int32_t length = p.record->getCharacterCount();
    int64_t lines = 0;
    int32_t next = 0;
    while (next < length) {
        // Both start empty for each line; fillLine fills them and createTextLine reads them.
        quor::FillResult fill;
        quor::SpacingAccumulator spacing;
        layout.fillLine(*p.record, kBoxWidth, next, fill, spacing);
        quor::LineRecord box;
        box.width = kBoxWidth;
        box.height = 20;
        box.column = 0;
        // The index of the last character on the line, inclusive: if it is 29, the next line
        // starts at 30.
        const int32_t last = fill.lastChar();
        std::unique_ptr<quor::TextLine> line(
            layout.createTextLine(box, fill, spacing, 4, next == 0, last + 1 >= length));
        benchmark::DoNotOptimize(line.get());
        // A line that takes no character would repeat forever, so the pass ends here without
        // counting it.
        if (last < next) break;
        next = last + 1;
        // While a line is being built, the layout's count equals the number of lines before it.
        // The reset after the loop lets the next pass start from 0 again.
        layout.setLineCount(layout.getLineCount() + 1);
        ++lines;
    }
    layout.setLineCount(0);
    return lines;
}

// Each line ends after the last break mark whose width without trailing spaces fits.
__attribute__((noinline)) int64_t greedyPass(Paragraph &p)
{
    quor::TextLayout &layout = p.record->getLayout();
    layout.glyphs() = p.measured;
    const std::vector<quor::GlyphRecord> &glyphs = layout.glyphs();
    const std::vector<quor::CharRecord> &chars = layout.chars();
    const int32_t count = layout.getGlyphCount();
    int64_t lines = 0;
    int32_t start = 0;
    while (start < count) {
        // t is the full width so far, and trailing is the part of it in the whitespace at the end.
        // At t = 305 with one space of 5 last, the line measures 300 and still fits.
        float t = 0, trailing = 0;
        int32_t lastBreak = -1;
        int32_t g = start;
        for (; g < count; ++g) {
            const quor::GlyphRecord &glyph = glyphs[g];
            t += glyph.advance;
            const int32_t flags = chars[glyph.charIndex].flags;
            trailing = (flags & quor::kCharWhiteSpace) ? trailing + glyph.advance : 0;
            if (t - trailing > kBoxWidth) break;
            // Recorded only after the width test, so lastBreak always refers to a glyph that fits.
            if (flags & quor::kCharBreakAfter) lastBreak = g;
        }
        // Three cases: the text is used up; the line ends after its last break mark; or it has
        // none and is cut before glyph g. The max moves on by at least one glyph even when the
        // first is too wide, which keeps the loop finite.
        start = g >= count ? count : (lastBreak >= start ? lastBreak + 1 : std::max(g, start + 1));
        ++lines;
    }
    return lines;
}

void BM_FillAndBuildLines(benchmark::State &state)
{
    Paragraph &p = paragraph();
    int64_t lines = 0;
    for (auto _ : state) lines = fillAndBuildPass(p);
    state.counters["lines"] = static_cast<double>(lines);
    // Items are characters, the same number for both benchmarks, so their rates compare directly
    // even if the line counts differ.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * p.record->getCharacterCount());
}
BENCHMARK(BM_FillAndBuildLines)->Unit(benchmark::kMillisecond);

void BM_GreedyBreakLoop(benchmark::State &state)
{
    Paragraph &p = paragraph();
    int64_t lines = 0;
    for (auto _ : state) lines = greedyPass(p);
    state.counters["lines"] = static_cast<double>(lines);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * p.record->getCharacterCount());
}
BENCHMARK(BM_GreedyBreakLoop)->Unit(benchmark::kMillisecond);

}  // namespace
