// Text line drawing: a run's paint (fill and stroke colours from its style through the colour
// theme), its glyphs in batches, recoloured highlight ranges, the hyphen a hyphenated line
// ends with, and underline, overline and strike-through segments joined across runs.
#ifndef QUOR_RENDER_TEXT_LINEDRAWING_H
#define QUOR_RENDER_TEXT_LINEDRAWING_H

#include <cstdint>
#include <memory>
#include <vector>

#include "UlxSymbols.h"
#include "render/container/TextLayout.h"
#include "render/container/TextLine.h"
#include "services/Services.h"

namespace quor {

class IColorTheme;
class __AbstractCanvas;

// Fills the highlight ranges of a line about to be drawn (the page's decorations on it).
typedef void (*LineHighlightSource)(TextLine &line, std::vector<HighlightRange> &out);
// The source every line draw asks; null (the default): no highlights.
void setLineHighlightSource(LineHighlightSource source);
LineHighlightSource getLineHighlightSource();

// Whether the link a run points to (its link_to value) was visited; null (the default):
// none was.
typedef bool (*VisitedLinkSource)(TextLine &line, const quorsdk::PropertyValue &link);
void setVisitedLinkSource(VisitedLinkSource source);
VisitedLinkSource getVisitedLinkSource();

// A run's text paint. paintMode: 0 nothing, 1 fill, 3 stroke, 4 fill and stroke.
struct TextPaint {
    uint32_t strokeColor = 0;
    uint32_t fillColor = 0;
    float strokeWidth = 0;
    float opacity = 1;
    int32_t paintMode = 0;
};

// The colour with its alpha times the opacity (255 when the product is 1 or more, or negative).
uint32_t multiplyAlpha(uint32_t color, float opacity);
// fill_opacity (default 1), stroke_color and stroke_width, text_color through the theme.
TextPaint resolveTextPaint(__RenderPropertyList &style, const IColorTheme &theme, float fontSize);
// The vertical offset the style's baseline_style asks for: 0 unset; a superscript after a
// parent run of ascent a (not 0) rises by 0.67 a and the font's own shift; else the font's
// own shift.
float getBaselineAdjustment(const FontInstance &font, const __RenderPropertyList &style, float parentAscent);
// Draws the glyph records (invisible ones skipped) in batches of at most 96 on the baseline
// y; the paint goes to the font only for the stroke modes.
void drawGlyphs(int32_t count, const GlyphRecord *first, std::shared_ptr<__AbstractCanvas> *canvas,
                FontInstance &font, uint32_t color, int32_t baselineY, const TextPaint &paint);
// Draws the decoration (property ids of its style, colour and weight) of the run from start x
// to end x; the end x, or -1 when nothing was drawn.
float drawDecorationLine(const TextLine &line, __AbstractCanvas &canvas, __RenderPropertyList &style,
                         uint32_t runColor, float startX, float endX, float baselineY, quorsdk::SymbolID decoration,
                         quorsdk::SymbolID colorId, quorsdk::SymbolID weightId, float position, float thickness);
// The runs of the line drawn in order.
void drawLineText(TextLine &line, __AbstractCanvas &canvas);

}  // namespace quor

#endif
