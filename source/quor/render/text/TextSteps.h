// The steps of paragraph preparation that need fonts and Unicode data: runs split by
// script and style, the drop capital's style, case transforms and small capitals, the
// ligature choice and the mapping of a run's characters to glyphs (shaped or one by one,
// with the built-in f-ligatures). TextSteps puts them into a font services class.
#ifndef QUOR_RENDER_TEXT_TEXTSTEPS_H
#define QUOR_RENDER_TEXT_TEXTSTEPS_H

#include <unicode/ustring.h>

#include <cstdint>

#include "render/container/TextLayout.h"
#include "services/Services.h"

namespace quor {

class LanguageOptions;
class ScriptOptions;

// The script record cache, the line-break helper pool and the ligature machine: made at
// library start, freed at shut-down.
void initTextLayoutGlobals();
void destroyTextLayoutGlobals();

// Runs. The run at the index is cut so that it covers exactly first..last; the index
// follows it to its new place.
void splitRunTo(TextLayout &layout, size_t &run, int32_t first, int32_t last);
// Characters first..last take the style's properties, each covering run in a style of its
// own.
void applyStyleToRange(TextLayout &layout, int32_t first, int32_t last, const RenderPropertyListPtr &style);
// One run per script range (Common and Inherited characters join the range they are in);
// each character record gets its ICU script.
void resolveScripts(TextLayout &layout);
// The run holding first..last gets the script, split after last.
void applyScript(TextLayout &layout, int32_t first, int32_t last, const ScriptItem *script);
// The shared record of an ICU script code.
const ScriptItem *scriptRecordFor(int32_t icuCode);
// The first characters take the drop capital's size, shift and spacing; nothing when
// lines or characters is below 1 or the font gives no reference height.
void styleDropCap(TextLayout &layout, int32_t lines, int32_t characters);

// Case. The layout's transform map gets the run's characters in the mode; the ICU status.
int32_t transformRunCase(TextLayout &layout, size_t run, quorsdk::SymbolID mode);
typedef int32_t (*CaseMapping)(UChar *, int32_t, const UChar *, int32_t, const char *, UErrorCode *);
int32_t applyCaseMapping(CaseMapping mapping, const char *locale, const CharRecord *records, int32_t first,
                         int32_t last, TransformMap &out);
int32_t toTitleCase(const char *locale, const CharRecord *records, int32_t first, int32_t last, TransformMap &out);
// Small capitals from the face's features, else synthesized: the run splits where the case
// changes and its lowercase pieces show upper-cased at 0.7 of their size.
void applySmallCaps(TextLayout &layout, size_t &run, quorsdk::SymbolID glyphTransform);
void synthesizeSmallCaps(TextLayout &layout, size_t &run);

// The run's language entry: its own, its style's, else the default.
const LanguageOptions *languageOfRun(const TextRun &run);

// Glyphs. True when the built-in ligatures are to be used, false when the face's liga
// feature makes them (the run's feature mask gains the face's clig and liga).
bool chooseLigatures(TextLayout &layout, size_t run);
void mapRunGlyphs(TextLayout &layout, size_t run, int32_t &firstMissing, int32_t &lastMissing, bool ligatures);

// The steps above as the font services' text steps.
template <class Base>
class TextSteps : public Base {
public:
    void initLigatureStateMachine() override { initTextLayoutGlobals(); }
    void destroyLigatureStateMachine() override { destroyTextLayoutGlobals(); }
    void applyStyleRange(TextLayout &layout, int32_t start, int32_t end, const RenderPropertyListPtr &style) override
    {
        applyStyleToRange(layout, start, end, style);
    }
    void finishRuns(TextLayout &layout) override;
    bool splitRun(TextLayout &layout, size_t run, int32_t at) override
    {
        if (run >= layout.runs().size()) return false;
        const TextRun &r = layout.runs()[run];
        if (at <= r.firstChar || at > r.lastChar) return false;
        size_t position = run;
        splitRunTo(layout, position, at, r.lastChar);
        return true;
    }
    void resolveScripts(TextLayout &layout) override { quor::resolveScripts(layout); }
    int32_t transformCase(TextLayout &layout, size_t run, quorsdk::SymbolID mode) override
    {
        return transformRunCase(layout, run, mode);
    }
    void applySmallCaps(TextLayout &layout, size_t &run, quorsdk::SymbolID glyphTransform) override
    {
        quor::applySmallCaps(layout, run, glyphTransform);
    }
    bool resolveRunFeatures(TextLayout &layout, size_t run) override { return chooseLigatures(layout, run); }
    void mapGlyphs(TextLayout &layout, size_t run, bool ligatures, int32_t &firstMissing,
                   int32_t &lastMissing) override
    {
        mapRunGlyphs(layout, run, firstMissing, lastMissing, ligatures);
    }
};

// The paragraph style's drop-cap counts.
void dropCapOfParagraph(const TextLayout &layout, int32_t &lines, int32_t &characters);

template <class Base>
void TextSteps<Base>::finishRuns(TextLayout &layout)
{
    int32_t lines = 0, characters = 0;
    dropCapOfParagraph(layout, lines, characters);
    styleDropCap(layout, lines, characters);
}

}  // namespace quor

#endif
