// A font system for text tests: FixedFont instances at the node's size, one glyph per
// character (the transformed characters while a case transform is active), case mapping
// through ICU under the run's language, run splitting, and a kerning table. It records the
// ligature flag each run was mapped with; fallback families come from its tables. Install it with quor::ScopedServices.
#ifndef QUOR_TESTS_TESTTEXTLAYOUT_H
#define QUOR_TESTS_TESTTEXTLAYOUT_H

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "render/container/TextLayout.h"
#include "services/Services.h"
#include "services/testing/FixedFont.h"

namespace quor_test {

// Gives text layout predictable fonts, glyphs and fallbacks, driven by public tables that a test
// fills before layout. Style ranges cut runs through splitRun, so that a style covers whole runs.
// transformCase writes the layout's transform map, which mapGlyphs then reads, so a run's case
// mapping has to come before its glyph mapping. mapGlyphs reports the characters without a glyph,
// and the two findFallbackFamily overloads answer from the tables for a run or a single character.
class TestTextLayout : public quor::DefaultFontServices {
public:
    struct Kern {
        float value;
        bool includesAdvance;
    };

    quor::FontInstance *getFontInstance(const quor::__RenderPropertyList &node) override
    {
        auto &n = const_cast<quor::__RenderPropertyList &>(node);
        // Each call makes a new instance, and no pointer to it is kept here.
        return new quor::testing::FixedFont(static_cast<float>(n.computeScaledFontSize()));
    }

    // The covered runs take the range's style (inheriting from the style they had).
    void applyStyleRange(quor::TextLayout &layout, int32_t start, int32_t end,
                         const quor::RenderPropertyListPtr &style) override
    {
        for (size_t r = 0; r < layout.runs().size(); ++r) {
            if (layout.runs()[r].lastChar < start || layout.runs()[r].firstChar > end) continue;
            // A split leaves the uncovered head at r and moves the covered part to r + 1, hence
            // the step. Run 0..9 with range 3..5 becomes 0..2, 3..5 and 6..9, and the style goes
            // to the middle one.
            if (splitRun(layout, r, start)) ++r;
            splitRun(layout, r, end + 1);
            // Taken only after both splits, because inserting into the vector invalidates
            // references to its runs.
            quor::TextRun &run = layout.runs()[r];
            if (!style->getParent()) style->setParent(run.style);
            run.setRenderProperties(style);
        }
    }

    bool splitRun(quor::TextLayout &layout, size_t r, int32_t at) override
    {
        std::vector<quor::TextRun> &runs = layout.runs();
        // Both halves must keep at least one character, so a cut at the first character or past
        // the last one is refused.
        if (r >= runs.size() || at <= runs[r].firstChar || at > runs[r].lastChar) return false;
        quor::TextRun head = runs[r];
        head.lastChar = at - 1;
        runs[r].firstChar = at;
        // A run without mapped glyphs has only its characters divided.
        if (head.lastGlyph >= head.firstGlyph && head.firstGlyph >= 0) {
            int32_t g = head.firstGlyph, character = head.firstChar;
            for (; g <= head.lastGlyph; ++g) {
                int32_t index = layout.glyphs()[g].charIndex;
                // A glyph with a negative charIndex belongs to the character before it and stays
                // on that character's side. With charIndex 0, 1, -1, 2, 3 and a cut at 2, the head
                // gets glyphs 0..2 and the tail starts at 3.
                if (index >= 0) character = index;
                if (character >= at) break;
            }
            head.lastGlyph = g - 1;
            runs[r].firstGlyph = g;
        }
        runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(r), head);
        return true;
    }

    int32_t transformCase(quor::TextLayout &layout, size_t r, quorsdk::SymbolID mode) override
    {
        const quor::TextRun &run = layout.runs()[r];
        std::string locale = run.getLanguageCode();
        std::vector<int32_t> source;
        for (int32_t i = run.firstChar; i <= run.lastChar; ++i) source.push_back(layout.chars()[i].codePoint);
        std::u16string mapped;
        // The run is mapped as a whole because case mapping can depend on neighbouring characters.
        // On failure the status is returned before the transform map is touched.
        UErrorCode status = map(source, 0, source.size(), mode, locale, mapped);
        if (U_FAILURE(status)) return status;
        quor::TransformMap &out = layout.transformMap();
        out.clear();
        out.start = run.firstChar;
        out.end = run.lastChar;
        out.count = run.lastChar - run.firstChar + 1;
        out.offsets.push_back(0);
        // Each character is also mapped alone to learn how many code points it yields. Uppercasing
        // "aß" gives offsets 0, 1, 3: "A" takes one record and "SS" two.
        for (size_t k = 0; k < source.size(); ++k) {
            std::u16string one;
            if (U_FAILURE(map(source, k, k + 1, mode, locale, one))) return U_ILLEGAL_ARGUMENT_ERROR;
            out.offsets.push_back(out.offsets.back() + countCodePoints(one));
        }
        for (size_t i = 0; i < mapped.size(); ++i) {
            char32_t c = mapped[i];
            // Surrogate pairs are joined so that records count code points, the same unit as the
            // offsets.
            if (U16_IS_LEAD(mapped[i]) && i + 1 < mapped.size() && U16_IS_TRAIL(mapped[i + 1])) {
                c = U16_GET_SUPPLEMENTARY(mapped[i], mapped[i + 1]);
                ++i;
            }
            quor::CharRecord record;
            record.codePoint = static_cast<int32_t>(c);
            out.records.push_back(record);
        }
        return status;
    }

    bool resolveRunFeatures(quor::TextLayout &, size_t) override { return true; }

    void mapGlyphs(quor::TextLayout &layout, size_t r, bool ligatures, int32_t &firstMissing,
                   int32_t &lastMissing) override
    {
        firstMissing = lastMissing = -1;
        quor::TextRun &run = layout.runs()[r];
        ligatureFlags.push_back(ligatures);
        quor::FontInstance *font = run.getFontInstance();
        const quor::TransformMap &map = layout.transformMap();
        int32_t position = run.firstGlyph;
        for (int32_t i = run.firstChar; i <= run.lastChar; ++i) {
            quor::CharRecord &record = layout.chars()[i];
            record.glyphIndex = position;
            record.flags |= quor::kCharClusterStart | quor::kCharClusterEnd;
            // The half-open range [from, to) holds the character's transformed code points. If
            // either index is negative or no map is active, the character's own code point is
            // used.
            int32_t from = map.isActive() ? map.transformedIndex(i) : -1;
            int32_t to = map.isActive() ? map.transformedIndex(i + 1) : -1;
            std::vector<int32_t> shown;
            if (from >= 0 && to >= from)
                for (int32_t k = from; k < to; ++k) shown.push_back(map.records[k].codePoint);
            else
                shown.push_back(record.codePoint);
            bool missing = false;
            for (size_t k = 0; k < shown.size(); ++k) {
                quor::GlyphRecord &glyph = layout.glyphAt(position++);
                glyph = quor::GlyphRecord();
                // Only the first glyph points back to the character; extra ones, such as the
                // second S of an uppercased ß, get -1, which splitRun relies on.
                glyph.charIndex = k == 0 ? i : -1;
                glyph.glyphId = font ? font->getGlyphIndex(static_cast<char32_t>(shown[k])) : 0;
                // Listed characters get glyph 0 only while the run's style has no font family
                // string, so mapping again after a fallback family is applied can succeed.
                if (missingGlyphs.find(static_cast<char32_t>(shown[k])) != std::u32string::npos &&
                    !run.style->getProperty(quorsdk::kSym_font_family).isString())
                    glyph.glyphId = 0;
                missing = missing || glyph.glyphId == 0;
            }
            if (missing) {
                // The result is one span from the first to the last missing character: gaps at 2
                // and 5 report 2..5, including any mapped characters between them.
                if (firstMissing < 0) firstMissing = i;
                lastMissing = i;
            }
        }
        run.lastGlyph = position - 1;
    }

    bool findFallbackFamily(quor::TextLayout &, size_t, std::string &family) override
    {
        family = runFallback;
        return !family.empty();
    }

    bool findFallbackFamily(quor::TextLayout &, size_t, char32_t codePoint, std::string &family,
                            int32_t &glyph) override
    {
        auto it = characterFallback.find(codePoint);
        if (it == characterFallback.end()) return false;
        family = it->second.first;
        glyph = it->second.second;
        return true;
    }

    bool getKerning(quor::FontInstance &, int32_t left, int32_t right, float &value, bool &includesAdvance) override
    {
        // The key is ordered, so an entry for (5, 7) does not answer for (7, 5). Without an entry
        // the outputs stay unchanged.
        auto it = kerning.find(std::make_pair(left, right));
        if (it == kerning.end()) return false;
        value = it->second.value;
        includesAdvance = it->second.includesAdvance;
        return true;
    }

    float getCharAdvance(quor::FontInstance &font, int32_t &glyph, char32_t codePoint) override
    {
        // Zero-width space, non-joiner and joiner take no room, and their glyph is replaced by the
        // space glyph.
        if (codePoint >= 0x200B && codePoint <= 0x200D) {
            glyph = font.getGlyphIndex(U' ');
            return 0;
        }
        return font.getGlyphAdvanceX(glyph);
    }

    std::map<std::pair<int32_t, int32_t>, Kern> kerning;
    // One entry per mapGlyphs call in call order, so a run mapped twice appears twice.
    std::vector<bool> ligatureFlags;
    // Characters the font lacks until a run names a family of its own.
    std::u32string missingGlyphs;
    std::string runFallback;
    std::map<char32_t, std::pair<std::string, int32_t>> characterFallback;

private:
    static size_t countCodePoints(const std::u16string &text)
    {
        return static_cast<size_t>(u_countChar32(reinterpret_cast<const UChar *>(text.data()),
                                                 static_cast<int32_t>(text.size())));
    }

    static UErrorCode map(const std::vector<int32_t> &source, size_t from, size_t to, quorsdk::SymbolID mode,
                          const std::string &locale, std::u16string &out)
    {
        std::u16string text;
        for (size_t i = from; i < to; ++i) {
            char32_t c = static_cast<char32_t>(source[i]);
            if (c > 0xFFFF) {
                text.push_back(static_cast<char16_t>(U16_LEAD(c)));
                text.push_back(static_cast<char16_t>(U16_TRAIL(c)));
            } else {
                text.push_back(static_cast<char16_t>(c));
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        // Leaves room for growth: one input unit gets 11. If the result still does not fit, ICU
        // reports a failure and the output ends up empty.
        out.assign(text.size() * 3 + 8, u'\0');
        UChar *dest = reinterpret_cast<UChar *>(&out[0]);
        const UChar *src = reinterpret_cast<const UChar *>(text.data());
        int32_t capacity = static_cast<int32_t>(out.size());
        int32_t length = static_cast<int32_t>(text.size());
        int32_t written = 0;
        const char *loc = locale.c_str();
        // Any mode other than uppercase and lowercase is mapped as title case.
        if (mode == quorsdk::kSym_uppercase)
            written = u_strToUpper(dest, capacity, src, length, loc, &status);
        else if (mode == quorsdk::kSym_lowercase)
            written = u_strToLower(dest, capacity, src, length, loc, &status);
        else
            written = u_strToTitle(dest, capacity, src, length, nullptr, loc, &status);
        out.resize(U_FAILURE(status) ? 0 : static_cast<size_t>(written));
        return status;
    }
};

}  // namespace quor_test

#endif
