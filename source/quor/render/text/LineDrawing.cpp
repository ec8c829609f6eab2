/*
 * Paints a laid-out text line in two separate steps, the backgrounds behind the runs and then the
 * text itself. drawChildren gathers the highlight ranges, draws the child containers and calls
 * drawLineText, which walks the runs in order: it resolves the paint, draws underline and
 * overline, then highlighted and plain glyphs, then the strikethrough on top. Joined decorations
 * and the ascent that superscripts hang from are carried from run to run, so the order of the runs
 * matters. Two process-wide hooks supply the highlights and tell which links were visited.
 */
#include "render/text/LineDrawing.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "PropertyList.h"
#include "PropertyValue.h"
#include "graphics/StyledLine.h"
#include "interface/Document.h"
#include "render/container/RenderDocPage.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextLine.h"
#include "render/resource/VariableQualityImage.h"
#include "render/structure/DrawContext.h"
#include "render/structure/RenderDocSection.h"
#include "services/Canvas.h"
#include "services/ColorTheme.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {

// The size of the stack array in drawGlyphs. Longer stretches go out in pieces: 200 glyphs make
// calls of 96, 96 and 8.
const int32_t kGlyphBatch = 96;

// One hook serves the lines of every document; null means no highlights.
LineHighlightSource g_highlightSource = nullptr;
// While this is null, links are drawn as unvisited.
VisitedLinkSource g_visitedLinks = nullptr;

bool isSymbolValue(const PropertyValue &value, SymbolID id)
{
    // The payload is read as a symbol id after the type test, since the same bits in another kind
    // of value could match by chance.
    return value.isSymbol() && static_cast<SymbolID>(value.getPayload()) == id;
}

float fillOpacityOf(const __RenderPropertyList &style)
{
    const PropertyValue value = style.getProperty(quorsdk::kSym_fill_opacity);
    return value.isNumeric() ? value.getFloat() : 1.0f;
}

uint32_t foreground(const IColorTheme &theme, uint32_t color, uint32_t background)
{
    uint32_t out = color;
    return theme.adjustForegroundColor(color, background, out);
}

// The line's glyphs from, through to.
struct GlyphStretch {
    int32_t first;
    int32_t last;
};

// The glyphs of characters first..last within the run's glyphs; false when none.
bool glyphsOfChars(const TextLayout &layout, const TextRun &run, int32_t first, int32_t last, GlyphStretch &out)
{
    // The characters are first cut to the run. A glyph index below 0 marks a character without a
    // glyph of its own, so the stretch starts at the first character that has one and ends just
    // before the glyph of the next such character after the range. With glyph indices 3, -1, 4 in
    // the range and 6 after it, the stretch is 3 to 5.
    const std::vector<CharRecord> &chars = layout.chars();
    first = std::max(first, run.firstChar);
    last = std::min(last, run.lastChar);
    if (first > last || last >= static_cast<int32_t>(chars.size())) return false;
    int32_t start = -1;
    for (int32_t c = first; c <= last && start < 0; ++c) start = chars[static_cast<size_t>(c)].glyphIndex;
    if (start < 0) return false;
    // Stands when no later character in the run has a glyph: the range then reaches to the run's
    // last glyph.
    int32_t end = run.lastGlyph;
    for (int32_t c = last + 1; c <= run.lastChar; ++c) {
        const int32_t g = chars[static_cast<size_t>(c)].glyphIndex;
        if (g >= 0) {
            end = g - 1;
            break;
        }
    }
    out.first = std::max(start, run.firstGlyph);
    out.last = std::min(end, run.lastGlyph);
    return out.first <= out.last;
}

// The pending stretches without the cut, a stretch that holds it split in two.
void cutStretch(std::vector<GlyphStretch> &pending, const GlyphStretch &cut)
{
    // From a stretch of 0 to 9 a cut of 3 to 5 leaves 0 to 2 and 6 to 9; a cut at an edge leaves
    // one piece and a full cut none. This keeps highlighted glyphs from being painted again in the
    // run colour.
    std::vector<GlyphStretch> kept;
    for (const GlyphStretch &s : pending) {
        if (cut.last < s.first || cut.first > s.last) {
            kept.push_back(s);
            continue;
        }
        if (s.first < cut.first) kept.push_back(GlyphStretch{s.first, cut.first - 1});
        if (cut.last < s.last) kept.push_back(GlyphStretch{cut.last + 1, s.last});
    }
    pending.swap(kept);
}

// A decoration joined across runs: where the last segment ended (-1: the previous run drew
// none) and the font that started the sequence.
struct Decoration {
    float end = -1.0f;
    FontInstance *font = nullptr;
};

// The image scaled to fill the rectangle; nothing while it has nothing to draw.
void drawImageInRect(__AbstractCanvas &canvas, VariableQualityImage *image, const Rectangle &rect,
                     Preloader::AsyncLoader *loader)
{
    const std::shared_ptr<ImageDrawable> drawable = image ? image->getDrawable(loader, nullptr) : nullptr;
    // The sizes are tested as not greater than 0 so that NaN is turned away too; the image sizes
    // below are divisors and get the same test.
    if (!drawable || !(rect.width > 0) || !(rect.height > 0)) return;
    const double iw = drawable->getWidth(), ih = drawable->getHeight();
    if (!(iw > 0) || !(ih > 0)) return;
    CanvasFrameGuard frame(canvas);
    // Moved before scaling, so that the corner itself is not scaled. Width and height scale apart:
    // an image of 200 by 100 in a rectangle of 50 by 50 is scaled by 0.25 and 0.5.
    canvas.translate(rect.x, rect.y);
    canvas.scale(static_cast<float>(rect.width / iw), static_cast<float>(rect.height / ih));
    if (__AbstractImage *native = drawable->isNativeImage() ? drawable->getNativeImage() : nullptr)
        canvas.drawNativeImage(*native, 0, 0, 1.0f, 1);
    else
        drawable->drawAt(canvas, 0, 0);
}

// The document of the line's page is in a mode that shows no decorations.
bool decorationsExcluded(TextLine &line)
{
    // Any link missing on the way from line to document gives false, so a line without a page
    // still gets its highlights.
    RenderDocPage *page = line.getPage();
    const std::shared_ptr<__RenderDocSection> section = page ? page->getSection() : nullptr;
    IDocument *document = section ? section->getDocument() : nullptr;
    return document && document->excludesDecorations();
}

}  // namespace

void setLineHighlightSource(LineHighlightSource source) { g_highlightSource = source; }

void setVisitedLinkSource(VisitedLinkSource source) { g_visitedLinks = source; }

LineHighlightSource getLineHighlightSource() { return g_highlightSource; }

VisitedLinkSource getVisitedLinkSource() { return g_visitedLinks; }

uint32_t multiplyAlpha(uint32_t color, float opacity)
{
    // Scales the alpha byte and leaves the colour alone, cutting off the fraction: 0xFF at opacity
    // 0.5 gives 127.5 and so 127. A product of 1 or more, below 0 or not finite gives 255.
    const double alpha = static_cast<double>(color >> 24) / 255.0 * static_cast<double>(opacity);
    const bool full = alpha >= 1.0 || alpha < 0.0 || !std::isfinite(alpha);
    const uint32_t byte = full ? 255u : static_cast<uint32_t>(alpha * 255.0);
    return (color & 0x00FFFFFFu) | (byte << 24);
}

TextPaint resolveTextPaint(__RenderPropertyList &style, const IColorTheme &theme, float fontSize)
{
    // Stroke and fill are resolved one after the other, each colour adjusted against the style's
    // background, and the alphas that come out decide the paint mode. The same opacity, from
    // fill_opacity, goes into a stroke colour set in the style.
    TextPaint paint;
    paint.opacity = fillOpacityOf(style);
    const PropertyValue width = style.getProperty(quorsdk::kSym_stroke_width);
    paint.strokeWidth = width.isNumeric() && std::isfinite(width.getFloat()) ? width.getFloat() : 0.0f;
    uint32_t background = 0;
    style.getColor(background);

    const PropertyValue stroke = style.getProperty(quorsdk::kSym_stroke_color);
    if (stroke.isNumeric()) {
        const uint32_t color =
            multiplyAlpha(style.getColor(quorsdk::kSym_stroke_color, PropertyValue()), paint.opacity);
        paint.strokeColor = foreground(theme, color, background);
        // A stroke colour without a width still has to show: one fiftieth of the font size but at
        // least 1, so 2 at size 100 and 1 at size 16.
        if (paint.strokeWidth == 0) paint.strokeWidth = std::max(1.0f, fontSize / 50);
    } else if (paint.strokeWidth == 0) {
        // Neither colour nor width was given; alpha 0 keeps the stroke out of the paint mode
        // below.
        paint.strokeColor &= 0x00FFFFFFu;
    } else {
        // A width alone asks for an outline, drawn in the theme's text colour.
        theme.getTextColor(paint.strokeColor);
    }

    const PropertyValue text =
        style.getProperty(quorsdk::kSym_text_color, PropertyValue::initSymbol(quorsdk::kSym_default));
    uint32_t fill = 0xFF000000u;
    // A number is the style's own colour, the symbol none paints in the theme's background colour,
    // and another symbol takes the theme's text colour. A value of some other type keeps the
    // opaque black set above.
    if (text.isNumeric())
        fill = style.getColor(quorsdk::kSym_text_color, PropertyValue());
    else if (isSymbolValue(text, quorsdk::kSym_none))
        theme.getBackgroundColor(fill);
    else if (text.isSymbol())
        theme.getTextColor(fill);
    paint.fillColor = foreground(theme, multiplyAlpha(fill, paint.opacity), background);

    const bool fills = (paint.fillColor >> 24) != 0, strokes = (paint.strokeColor >> 24) != 0;
    // 4 is fill and stroke, 1 fill, 3 stroke, 0 neither. drawGlyphs hands the font a stroke style
    // for 3 and 4 alone, so these numbers must agree with its test.
    paint.paintMode = fills && strokes ? 4 : fills ? 1 : strokes ? 3 : 0;
    return paint;
}

float getBaselineAdjustment(const FontInstance &font, const __RenderPropertyList &style, float parentAscent)
{
    // The result is added to a y that grows downwards, so a negative value raises. A superscript
    // rises by 0.67 of the ascent of the text before it, 8.04 for an ascent of 12, and by the
    // font's own shift. With no text before it the ascent is 0 and the font's shift is used as it
    // is.
    const PropertyValue value = style.getProperty(quorsdk::kSym_baseline_style);
    if (!value.isSymbol()) return 0;
    if (static_cast<SymbolID>(value.getPayload()) == quorsdk::kSym_superscript && parentAscent != 0)
        return -0.67f * parentAscent - font.getBaselineShift();
    return font.getBaselineShift();
}

void drawGlyphs(int32_t count, const GlyphRecord *first, std::shared_ptr<__AbstractCanvas> *canvas,
                FontInstance &font, uint32_t color, int32_t baselineY, const TextPaint &paint)
{
    // The colour comes apart from the paint, so highlighted glyphs can take another fill while
    // they share the run's stroke.
    if (!first || count <= 0) return;
    TextStrokeStyle stroke;
    stroke.strokeColor = paint.strokeColor;
    stroke.fillColor = paint.fillColor;
    stroke.lineWidth = paint.strokeWidth;
    stroke.drawMode = paint.paintMode;
    const TextStrokeStyle *strokes = paint.paintMode == 3 || paint.paintMode == 4 ? &stroke : nullptr;
    GlyphDrawRecord batch[kGlyphBatch];
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const GlyphRecord &glyph = first[i];
        // Skipped before a record is taken, so invisible glyphs use no room in the batch.
        if (glyph.glyphId == kInvisibleGlyph) continue;
        GlyphDrawRecord &record = batch[n++];
        // The array is used again after a full batch, so the fields not set below are cleared of
        // the earlier glyph's values.
        record = GlyphDrawRecord();
        record.glyph = glyph.glyphId;
        record.x = glyph.x;
        record.y = glyph.y + static_cast<float>(baselineY);
        if (n == kGlyphBatch) {
            font.drawText(canvas, color, batch, n, strokes);
            n = 0;
        }
    }
    // What is left after the last full batch; a count that divides evenly by 96 leaves nothing.
    if (n > 0) font.drawText(canvas, color, batch, n, strokes);
}

float drawDecorationLine(const TextLine &line, __AbstractCanvas &canvas, __RenderPropertyList &style,
                         uint32_t runColor, float startX, float endX, float baselineY, SymbolID decoration,
                         SymbolID colorId, SymbolID weightId, float position, float thickness)
{
    // Returns endX when a line was drawn and -1 when not; drawLineText uses that to go on with a
    // joined line or to end it.
    const PropertyValue kind = style.getProperty(decoration, PropertyValue::initSymbol(quorsdk::kSym_none));
    const SymbolID lineStyle = kind.isSymbol() ? static_cast<SymbolID>(kind.getPayload()) : quorsdk::kSym_none;
    const std::shared_ptr<IColorTheme> theme = style.getColorTheme();
    uint32_t background = 0;
    style.getColor(background);
    // The decoration's own colour when it is a number, otherwise that of the run, so an underline
    // follows a link or visited colour.
    uint32_t color = style.getProperty(colorId).isNumeric() ? style.getColor(colorId, PropertyValue()) : runColor;
    if (theme) color = foreground(*theme, color, background);
    const float opacity = fillOpacityOf(style);
    if (lineStyle == quorsdk::kSym_none || (color >> 24) == 0 || !(opacity > 0)) return -1.0f;

    const PropertyValue weight = style.getProperty(weightId);
    // An unset weight or a symbol keeps the thickness given by the font. Lengths are resolved
    // against the line's content height.
    if (!weight.isUnset() && !weight.isSymbol())
        thickness = resolveLengthValue(weight, LengthReference(&style, line.getContentHeight()));
    // Positions count upwards from the baseline. An underline at -2 with thickness 1 is centred
    // 2.5 below it; the other decorations are drawn at the position itself, so an overline at 12
    // lies 12 above.
    const float y = decoration == quorsdk::kSym_underline ? baselineY - (position - thickness * 0.5f)
                                                          : baselineY - position;
    drawStyledLine(canvas, lineStyle, thickness, color, opacity, PointF{startX, y}, PointF{endX, y});
    return endX;
}

void drawLineText(TextLine &line, __AbstractCanvas &canvas)
{
    TextLayout *layout = line.getLayout();
    if (!layout) return;
    const std::vector<GlyphRecord> &glyphs = layout->glyphs();
    const int32_t glyphCount = static_cast<int32_t>(std::min<size_t>(glyphs.size(), INT32_MAX));
    const RenderPropertyListPtr &lineStyle = line.getRenderProperties();
    std::shared_ptr<IColorTheme> theme = lineStyle ? lineStyle->getColorTheme() : nullptr;
    // resolveTextPaint needs a theme, so a line without one gets a plain object.
    if (!theme) theme = std::make_shared<IColorTheme>();
    // The canvas as the fonts take it; it stays the caller's.
    std::shared_ptr<__AbstractCanvas> handle(&canvas, [](__AbstractCanvas *) {});

    // Measured down from the top of the line: a content height of 30 with a baseline offset of 7
    // gives 23.
    const double plainBaseline = static_cast<double>(line.getContentHeight()) - line.baselineOffset;
    const int32_t dropCapChars =
        line.paragraph && line.lineIndex == 0 ? line.paragraph->formatting().dropcapChars : 0;
    Decoration underline, overline, strike;
    float parentAscent = 0;
    std::vector<TextRun> &runs = line.lineState.runs;
    for (size_t r = 0; r < runs.size(); ++r) {
        TextRun &run = runs[r];
        if (!run.style) continue;
        __RenderPropertyList &style = *run.style;
        const PropertyValue visible = style.getProperty(quorsdk::kSym_visibility);
        if (!visible.isUnset() && !visible.isTrue()) continue;
        FontInstance *font = run.getFontInstance();
        if (!font) continue;
        const TextPaint paint = resolveTextPaint(style, *theme, run.getFontSize());
        // Text that is just outlined has a transparent fill, so its stroke colour stands in for
        // the glyphs and decorations.
        uint32_t runColor = (paint.fillColor >> 24) != 0 ? paint.fillColor : paint.strokeColor;
        // A link on a page: underlined, in its visited or unvisited colour.
        const PropertyValue link = style.getProperty(quorsdk::kSym_link_to);
        if (!link.isUnset() && !isSymbolValue(link, quorsdk::kSym_null) && line.getPage()) {
            // Written into the run's style, because decorate reads the underline from there
            // further down.
            if (!isSymbolValue(style.getProperty(quorsdk::kSym_underline), quorsdk::kSym_solid))
                style.setProperty(quorsdk::kSym_underline, PropertyValue::initSymbol(quorsdk::kSym_solid));
            const bool visited = g_visitedLinks && g_visitedLinks(line, link);
            const PropertyValue linkStyle =
                style.getProperty(visited ? quorsdk::kSym_link_visited_style : quorsdk::kSym_link_unvisited_style);
            const quorsdk::SharedPtr<quorsdk::__PropertyList> own =
                linkStyle.isPropertyList() ? linkStyle.getPropertyList() : nullptr;
            // A text colour in the link's own style comes before the theme's link colours. It goes
            // through the alpha rule and the background adjustment like other text colours.
            const PropertyValue color = own ? own->getPropertyWithDefault(quorsdk::kSym_text_color, PropertyValue())
                                            : PropertyValue();
            if (color.isNumeric()) {
                uint32_t word = theme->applyAlphaRule(static_cast<uint32_t>(color.getInt()));
                uint32_t background = 0;
                style.getColor(background);
                runColor = foreground(*theme, word, background);
            } else if (visited) {
                theme->getVisitedLinkColor(runColor);
            } else {
                theme->getLinkColor(runColor);
            }
        }
        // baselineShift is positive upwards and so is subtracted: with a plain baseline of 23 and
        // a shift of 3 the run sits at 20.
        const double runBaseline =
            plainBaseline + getBaselineAdjustment(*font, style, parentAscent) - static_cast<double>(run.baselineShift);
        // The run's text_shadows for its glyphs and lines, taken off again after the run.
        const bool shadowed = line.drawShadows(quorsdk::kSym_text_shadows, style, canvas);

        // Underline and overline, joined to the previous run's segment.
        auto decorate = [&](Decoration &state, SymbolID id, SymbolID colorId, SymbolID weightId, float position,
                            float thickness, bool negate) {
            // A joined segment keeps the metrics of the font that began the sequence, so the line
            // stays at one height and thickness when the next run has another size.
            const bool joined = state.end >= 0 && state.font;
            FontInstance *metrics = joined ? state.font : font;
            float p = position, t = thickness;
            if (joined) {
                if (id == quorsdk::kSym_underline) {
                    p = metrics->getUnderlinePosition();
                    t = metrics->getUnderlineThickness();
                } else if (id == quorsdk::kSym_overline) {
                    p = metrics->getOverlinePosition();
                    t = metrics->getOverlineThickness();
                } else {
                    p = metrics->getStrikethroughPosition();
                    t = metrics->getStrikethroughThickness();
                }
                // The strikethrough caller passes its position negated; the value just read again
                // from the font needs the same sign.
                if (negate) p = -p;
            }
            // Starts where the last segment ended, which leaves no gap or overlap between runs.
            const float start = joined ? state.end : run.startX;
            // A joined segment uses the line's plain baseline, so a raised run inside a struck or
            // underlined stretch does not lift its part of the line.
            const float base = static_cast<float>(joined ? plainBaseline : runBaseline);
            const float end =
                drawDecorationLine(line, canvas, style, runColor, start, run.endX, base, id, colorId, weightId, p, t);
            // Nothing was drawn, so the sequence ends; the next run that has the decoration begins
            // a new one with its own font and start.
            if (end < 0) {
                state = Decoration();
            } else {
                if (!joined) state.font = font;
                state.end = end;
            }
        };
        // Underline and overline come before the glyphs and lie beneath them; the strikethrough is
        // drawn after them and crosses over.
        decorate(underline, quorsdk::kSym_underline, quorsdk::kSym_underline_color, quorsdk::kSym_underline_weight,
                 font->getUnderlinePosition(), font->getUnderlineThickness(), false);
        decorate(overline, quorsdk::kSym_overline, quorsdk::kSym_overline_color, quorsdk::kSym_overline_weight,
                 font->getOverlinePosition(), font->getOverlineThickness(), false);

        // Glyphs: highlighted stretches in their colours, the rest in the run colour.
        const int32_t baselineY = roundToInt(static_cast<float>(runBaseline));
        // Guards the indexing below; it also turns away a run whose last glyph lies before its
        // first.
        const bool inRange = run.firstGlyph >= 0 && run.firstGlyph <= run.lastGlyph && run.lastGlyph < glyphCount;
        if ((runColor >> 24) != 0 && inRange) {
            std::vector<GlyphStretch> pending(1, GlyphStretch{run.firstGlyph, run.lastGlyph});
            // Ranges are painted in list order without looking at pending, so where two overlap
            // the later one lies on top. pending keeps what no range covered.
            for (const HighlightRange &range : line.highlightRanges) {
                GlyphStretch stretch;
                if (!glyphsOfChars(*layout, run, range.first, range.last, stretch)) continue;
                drawGlyphs(stretch.last - stretch.first + 1, &glyphs[static_cast<size_t>(stretch.first)], &handle,
                           *font, range.color, baselineY, paint);
                cutStretch(pending, stretch);
            }
            for (const GlyphStretch &s : pending)
                drawGlyphs(s.last - s.first + 1, &glyphs[static_cast<size_t>(s.first)], &handle, *font, runColor,
                           baselineY, paint);
            // The hyphen the layout added at the line's end.
            if (r + 1 == runs.size() && (line.hyphenHistory & 1)) {
                // A copy of the line's last glyph moved by its advance, so it keeps that glyph's
                // height: x 90 with advance 8 puts the hyphen at 98. The layout holds no glyph for
                // it.
                GlyphRecord hyphen = glyphs[static_cast<size_t>(run.lastGlyph)];
                hyphen.x += hyphen.advance;
                hyphen.glyphId = font->getGlyphIndex(U'-');
                // Glyph 0 means the font has no hyphen; its space glyph is used so that no
                // missing-glyph box shows.
                if (hyphen.glyphId == 0) hyphen.glyphId = font->getSpaceGlyph();
                drawGlyphs(1, &hyphen, &handle, *font, runColor, baselineY, paint);
            }
        }

        decorate(strike, quorsdk::kSym_strikethrough, quorsdk::kSym_strikethrough_color,
                 quorsdk::kSym_strikethrough_weight, -font->getStrikethroughPosition(),
                 font->getStrikethroughThickness(), true);

        if (shadowed) canvas.setShadow(nullptr);

        const bool superscript =
            isSymbolValue(style.getProperty(quorsdk::kSym_baseline_style), quorsdk::kSym_superscript);
        // Superscripts and the drop capital do not set the ascent. Two superscripts in a row thus
        // rise from the same ordinary text, and the first text after a capital is not measured by
        // its large font.
        if (!superscript && run.firstChar >= dropCapChars) parentAscent = font->getAscent();
    }
}

void TextLine::drawBackground(__AbstractCanvas *canvas, const Rectangle &)
{
    // Lines without printable text have drawText 0 and get no backgrounds, as they get no glyphs.
    if (!drawText || !canvas || !paragraph) return;
    const RenderPropertyListPtr &paragraphStyle = paragraph->getProperties();
    const float lineHeight = paragraphStyle ? paragraphStyle->getLineHeight() : 0.0f;
    const double left = static_cast<double>(getLeftOffset()) + resolvePaddingLeft() - resolveOffsetX();
    // The images in the order they were taken: the paragraph's first, then the runs'.
    size_t nextImage = 0;
    const RenderPropertyListPtr &imageStyle = paragraph->getLayout().getParagraphStyle();
    if (imageStyle && imageStyle->getProperty(quorsdk::kSym_text_background_image).isSymbol()) {
        const Rectangle box(static_cast<float>(left), getTopOffset() - resolveOffsetY(), getContentWidth(),
                            getContentHeight());
        if (!backgroundImages.empty()) drawImageInRect(*canvas, backgroundImages[0].get(), box, getViewLoader());
        // Slot 0 belongs to the paragraph whenever its style names an image, so the count moves on
        // even when the list is empty.
        nextImage = 1;
    }
    for (const TextRun &run : lineState.runs) {
        if (!run.style) continue;
        __RenderPropertyList &style = *run.style;
        const PropertyValue background = style.getProperty(quorsdk::kSym_text_background_color);
        // Only a run's own image was taken for it.
        const bool pictured = quorsdk::__PropertyList::hasLocalProperty(quorsdk::kSym_text_background_image,
                                                                        style.getPropertyList().get()) &&
                              style.getProperty(quorsdk::kSym_text_background_image).isSymbol();
        if (!background.isNumeric() && !pictured) continue;
        VariableQualityImage *image = nullptr;
        // Taken before the position test below can skip the run; an image not counted here would
        // shift the pictures of the runs that follow.
        if (pictured && nextImage < backgroundImages.size()) image = backgroundImages[nextImage++].get();
        const float extent = run.ascent - run.descent;
        const float height = static_cast<float>(roundToInt(extent));
        const float width = static_cast<float>(roundToInt(run.endX - run.startX + 1));
        // The same rule as baselineOffsetOf, with the paragraph's line height: for ascent 12 and
        // descent -4 the extent is 16, so a line height of 30 puts the baseline 7 above the
        // bottom.
        const double baseline =
            static_cast<double>(getBottomOffset()) - std::max((lineHeight - extent) / 2.0f, -run.descent);
        float x = static_cast<float>(left + run.startX);
        float y = static_cast<float>(baseline - run.ascent - resolveOffsetY());
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        // A negative extent moves the corner.
        const float w = std::fabs(width), h = std::fabs(height);
        // A width of -8 at x 50 becomes a rectangle of width 8 at x 42.
        if (width < 0) x += width;
        if (height < 0) y += height;
        uint32_t color = background.isNumeric()
                             ? multiplyAlpha(style.getColor(quorsdk::kSym_text_background_color, PropertyValue()),
                                             fillOpacityOf(style))
                             : 0u;
        if ((color >> 24) != 0) {
            const std::shared_ptr<IColorTheme> theme = style.getColorTheme();
            uint32_t inherited = 0;
            style.getColor(inherited);
            if (theme) theme->adjustBackgroundColor(color, inherited, color);
            // The opacity is already in the colour's alpha, so 1 is passed here to keep it from
            // counting twice.
            canvas->setSourceRGBA(color, 1.0f);
            canvas->rectangle(x, y, w, h);
            canvas->fill();
        }
        // Drawn after the colour, which shows through where the image is transparent.
        if (image) drawImageInRect(*canvas, image, Rectangle(x, y, w, h), getViewLoader());
    }
}

int32_t TextLine::drawChildren(DrawContext *context, int32_t pass, const Rectangle &clip)
{
    // The ranges are gathered anew for each draw; without the clear, those of earlier draws would
    // pile up.
    highlightRanges.clear();
    LineHighlightSource source = getLineHighlightSource();
    if (source && !decorationsExcluded(*this)) source(*this, highlightRanges);
    // Children come first, so the line's text is painted over them. Their result is dropped and
    // the method returns 1001 in every case.
    if (!m_children.empty()) Container::drawChildren(context, pass, clip);
    if (drawText == 1 && context && context->canvas) drawLineText(*this, *context->canvas);
    return 1001;
}

}  // namespace quor
