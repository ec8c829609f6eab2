/*
 * Draws a page's decorations in two passes and turns highlights into character ranges for text
 * lines. The page entry points build a DecorationPass from the page, its section and document,
 * then run drawDecorations on an OpenGL canvas or drawDecorationOverlay on any other kind. Each
 * pass walks the decoration map in order, so later items draw over earlier ones, and maps page
 * rectangles through the pass's toRoot transform. collectLineHighlights works apart from both
 * passes: it compares book positions and draws nothing.
 */
#include "render/container/PageDecorations.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "BookPositionInfo.h"
#include "IDigitalBook.h"
#include "interface/Document.h"
#include "interface/QuorException.h"
#include "interface/Settings.h"
#include "interface/TextWrapper.h"
#include "render/container/BorderPainting.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/RangeRects.h"
#include "render/container/RenderDocPage.h"
#include "render/container/TextLine.h"
#include "render/graphics/DecorationRender.h"
#include "render/structure/DrawContext.h"
#include "render/structure/RenderDocSection.h"
#include "services/Canvas.h"
#include "services/DecorationTypes.h"
#include "services/PageEvents.h"
#include "services/Services.h"

namespace quor {
namespace {

enum : uint32_t { kNote = 1, kSnapshotNote = 2, kLabelledUnderline = 3 };
enum : int32_t { kNoteIcon = 8, kSnapshotNoteIcon = 9 };
constexpr uint32_t kNoteBoxColor = 0xFF0000FF;

// The type an item draws as: notes as they are, custom words by their first known bit.
uint32_t drawnType(const DecorationPass &pass, uint32_t kind)
{
    // For a kind outside 1 to 6 and no registry the answer is 0, which drawDecorations ignores, so
    // styleOf is not reached with null types.
    if (kind >= 1 && kind <= 6) return kind;
    return pass.types ? resolveCustomDecorationType(*pass.types, kind) : 0;
}

PointF mapPoint(const QuorTransform &t, float x, float y)
{
    // The transform is applied through a rectangle without extent, whose mapped origin is the
    // point.
    Rectangle r = t.mapRect(Rectangle(x, y, 0, 0));
    return PointF{r.x, r.y};
}

// Positive extents.
Rectangle normalized(Rectangle r)
{
    // A negative width runs left from x: x 10 with width -4 becomes x 6 with width 4, the same
    // area.
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

void drawIcon(__AbstractCanvas &canvas, int32_t index, const PointF &at)
{
    // The frame keeps the translation to this one icon; without the restore, it would shift
    // whatever is drawn next.
    canvas.saveFrame();
    canvas.translate(at.x, at.y);
    services().graphics->drawStandardIcon(canvas, index, 0, 0);
    canvas.restoreFrame();
}

quorsdk::__PropertyList *styleOf(const DecorationPass &pass, uint32_t type,
                                 quorsdk::SharedPtr<quorsdk::__PropertyList> &holder)
{
    // The holder keeps the list referenced while the caller reads through the raw pointer. The
    // pointer is good until the holder is assigned again, which happens at the next styled item.
    holder = pass.types->find(type);
    return holder.get();
}

void drawBoxes(const DecorationPass &pass, const DecorationInfoMap::Item &item, const BoxStyle &style)
{
    __AbstractCanvas &canvas = *pass.canvas;
    float width = style.lineWeight;
    if (pass.zoom) {
        // With a zoom handler the line weight grows with the zoom, so a weight of 2 at zoom 1.5
        // draws 3 wide. The busy mark set here is cleared after the stroke; an early return added
        // between them would leave it set.
        width = static_cast<float>(width * pass.zoom->getZoom());
        pass.zoom->setBusy(true);
    }
    canvas.setSourceRGBA(style.color, 1.0f);
    canvas.setLineWidth(width);
    for (const Rectangle &r : item.rects)
        drawRectangleOutline(pass.toRoot.mapRect(r), canvas, width, style.color, 1.0f);
    canvas.stroke();
    if (pass.zoom) pass.zoom->setBusy(false);
}

int32_t dpiOf(const DecorationPass &pass) { return pass.settings ? pass.settings->getDpi() : 72; }

void drawNoteBox(const DecorationPass &pass, const DecorationInfoMap::Item &item, __TextWrapper *label)
{
    __AbstractCanvas &canvas = *pass.canvas;
    // Needs at least one rectangle, which drawDecorationOverlay checks before calling. The box is
    // normalized because it serves as the label's layout area as well as the outline.
    Rectangle box = normalized(pass.toRoot.mapRect(item.rects.back()));
    canvas.setSourceRGBA(kNoteBoxColor, 1.0f);
    canvas.beginPath();
    canvas.rectangle(box.x, box.y, box.width, box.height);
    canvas.stroke();
    // The outline is drawn even when no label could be made. One label serves all the notes of a
    // pass, so its text is replaced for each.
    if (!label) return;
    label->setText(item.text);
    label->layout(box, dpiOf(pass));
    label->drawAt(canvas, box.x, box.y);
}

void drawLabelledUnderline(const DecorationPass &pass, const DecorationInfoMap::Item &item)
{
    __AbstractCanvas &canvas = *pass.canvas;
    uint32_t color = 0;
    if (std::shared_ptr<IColorTheme> theme = canvas.getColorTheme()) theme->getLinkColor(color);
    for (size_t i = 0; i < item.rects.size(); ++i) {
        Rectangle r = pass.toRoot.mapRect(item.rects[i]);
        std::shared_ptr<__TextWrapper> label;
        // Only the first rectangle carries the text. The others, and the first when there is no
        // text or no wrapper, get a plain underline below them.
        if (i == 0 && item.hasText) label = services().fonts->createTextWrapper();
        if (!label) {
            // Puts the line on a whole coordinate below the rectangle: y 100.5 with height 20
            // gives trunc(124.5) + 1 = 125.
            drawUnderline(canvas, static_cast<float>(std::trunc(r.x)), std::trunc(r.y + r.height + 4) + 1,
                          truncateToInt(r.width), color);
            continue;
        }
        label->setText(item.text);
        label->setProperty(quorsdk::kSym_text_color,
                           quorsdk::PropertyValue::setInteger(static_cast<int32_t>(color & 0xFFFFFFu), 0));
        label->setProperty(quorsdk::kSym_font_family, std::string("helvetica"));
        float labelWidth = 0, labelHeight = 0;
        fitLabelFont(*label, dpiOf(pass), labelWidth, labelHeight);
        float labelX = r.x;
        // A label that would cross the page's right edge is moved left until its right end meets
        // the rectangle's. With x 500, width 60, label width 120 and page width 600, it starts at
        // 440 and ends at 560. No underline is drawn in this case.
        if (r.x + labelWidth > pass.pageWidth) {
            labelX = r.x - (labelWidth - r.width);
        } else if (labelWidth < r.width) {
            // The underline fills what the label leaves free, after a gap of 4: width 100 and
            // label 40 start it at x + 44 with length 56. When less than 4 is left the length is
            // not positive, and drawUnderline draws nothing.
            drawUnderline(canvas, static_cast<float>(std::trunc(r.x + labelWidth + 4)),
                          std::trunc(r.y + r.height + labelHeight / 2) + 1, truncateToInt(r.width - labelWidth - 4),
                          color);
        }
        label->drawAt(canvas, labelX, r.y + r.height - 2);
    }
}

}  // namespace

// Divides an underline into a solid lead, a gap, a dashed middle and a solid tail that add up to
// the length. From 9 on, the remainder j sizes lead and tail so that the middle is a multiple of
// 10, whole periods of the 5-on, 5-off dash. Length 20 gives j 3, lead 2, skip 5, middle 10 and
// tail 3.
UnderlineSegments splitUnderline(int32_t length)
{
    UnderlineSegments s;
    if (length <= 6) {
        s.lead = length;
        return s;
    }
    if (length < 9) {
        s.lead = length - 1;
    } else {
        int32_t j = (length + 3) % 10;
        s.lead = j / 2 + 1;
        s.tail = (j + 1) / 2 + 1;
    }
    // A lead of 5 followed by a gap of 5 is itself one dash period, so it joins the middle. Length
    // 15 gives a dashed middle of 10 from the start, then a tail of 5.
    if (s.lead == 5) {
        s.lead = 0;
        s.skip = 0;
    } else {
        s.skip = 5;
    }
    s.middle = length - s.skip - s.tail - s.lead;
    return s;
}

void drawUnderline(__AbstractCanvas &canvas, float x, float y, int32_t length, uint32_t color)
{
    UnderlineSegments s = splitUnderline(length);
    static const float kDash[2] = {5, 5};
    struct Piece {
        int32_t start;
        // The tail follows the middle with no skip of its own, because a middle of whole dash
        // periods already ends in a gap of 5.
        int32_t length;
        bool dashed;
    } pieces[3] = {{0, s.lead, false}, {s.lead + s.skip, s.middle, true}, {s.lead + s.skip + s.middle, s.tail, false}};
    for (const Piece &p : pieces) {
        // Covers empty pieces as well as lengths of zero or less, which splitUnderline passes on
        // as the lead.
        if (p.length <= 0) continue;
        canvas.setSourceRGBA(color, 1.0f);
        canvas.setLineCap(0);
        canvas.setLineWidth(2.0f);
        canvas.setDash(p.dashed ? kDash : nullptr, p.dashed ? 2 : 0, 0);
        canvas.moveTo(x + p.start, y);
        canvas.lineTo(x + p.start + p.length, y);
        canvas.stroke();
    }
    // Clears the dash so that later strokes on this canvas come out solid.
    canvas.setDash(nullptr, 0, 0);
}

void fitLabelFont(__TextWrapper &wrapper, int32_t dpi, float &width, float &height)
{
    // A text that never measures any height stops at the largest size.
    const float wanted = 0.075f * static_cast<float>(dpi);
    // An area this large keeps the available width from wrapping the text, which would add to the
    // measured height.
    const Rectangle unbounded(0, 0, 1000000.0f, 1000000.0f);
    width = height = 0;
    for (int32_t size = 8; size <= 200; ++size) {
        wrapper.setFontSize(static_cast<float>(size));
        wrapper.layout(unbounded, dpi);
        wrapper.measure(width, height);
        if (height >= wanted) break;
    }
}

std::shared_ptr<__TextWrapper> makeLabelWrapper(const DecorationPass &pass)
{
    std::shared_ptr<__TextWrapper> label = services().fonts->createTextWrapper();
    if (!label) return nullptr;
    // Stays 0 when there is no canvas or no theme.
    uint32_t color = 0;
    std::shared_ptr<IColorTheme> theme = pass.canvas ? pass.canvas->getColorTheme() : nullptr;
    if (theme) theme->getTextColor(color);
    label->setProperty(quorsdk::kSym_text_color,
                       quorsdk::PropertyValue::setInteger(static_cast<int32_t>(color & 0xFFFFFFu), 0));
    double points = 0;
    // The size and the font family are set only when the settings supply them; otherwise the
    // wrapper keeps its own.
    if (pass.settings && pass.settings->getFontSize(kSettingsPoint, points))
        label->setFontSize(static_cast<float>(points));
    if (pass.settings && pass.settings->defaultFontFace().isSet)
        label->setProperty(quorsdk::kSym_font_family, pass.settings->defaultFontFace().value);
    label->setProperty(quorsdk::kSym_font_style, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_italic));
    label->setProperty(quorsdk::kSym_font_weight, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_bold));
    return label;
}

// Returns at once unless the canvas is OpenGL, the reverse of the test in drawDecorationOverlay,
// so a canvas gets its decorations from one of the two passes.
void drawDecorations(const DecorationPass &pass)
{
    if (!pass.canvas || !pass.map || pass.map->items.empty() || pass.canvas->getGraphicsKind() != kGraphicsOpenGL)
        return;
    __AbstractCanvas &canvas = *pass.canvas;
    quorsdk::SharedPtr<quorsdk::__PropertyList> holder;
    for (const std::shared_ptr<DecorationInfoMap::Item> &entry : pass.map->items) {
        if (!entry) continue;
        const DecorationInfoMap::Item &item = *entry;
        uint32_t type = drawnType(pass, item.kind);
        switch (type) {
        case kNote:
        case kSnapshotNote:
            // An attached note gets no icon here. The others place it at the origin of their last
            // rectangle.
            if (!item.attached && !item.rects.empty())
                drawIcon(canvas, type == kNote ? kNoteIcon : kSnapshotNoteIcon,
                         mapPoint(pass.toRoot, item.rects.back().x, item.rects.back().y));
            break;
        case kDecorationCustom1: {
            // The style is looked up by the item's own kind, not by the type it resolved to.
            HighlightStyle style = readHighlightStyle(styleOf(pass, item.kind, holder));
            if (!pass.render) break;
            // With graphical highlights on, each such item is drawn; otherwise only those whose
            // infoKind is 2.
            if (pass.graphicalHighlights)
                pass.render->drawGraphicalHighlight(canvas, item.rects, style, pass.toRoot, 0);
            else if (item.infoKind == 2)
                pass.render->drawHighlightRectangles(canvas, item.rects, style, pass.toRoot);
            break;
        }
        case kDecorationCustom2:
            drawBoxes(pass, item, readBoxStyle(styleOf(pass, item.kind, holder)));
            break;
        case kDecorationCustom3: {
            RoundedSquareStyle style = readRoundedSquareStyle(styleOf(pass, item.kind, holder));
            if (!pass.render) break;
            // Mapped in a copy, because the map's items serve later draws too and mapping them in
            // place would apply the transform again each time.
            std::vector<std::vector<Rectangle>> groups = item.groups;
            for (std::vector<Rectangle> &group : groups)
                for (Rectangle &r : group) r = pass.toRoot.mapRect(r);
            pass.render->drawRoundedSquares(canvas, groups, style.color, style.thickness);
            break;
        }
        case kDecorationCustom4: {
            UnderlineStyle style = readUnderlineStyle(styleOf(pass, item.kind, holder));
            const float opaque = 1.0f;
            for (const Rectangle &page : item.rects) {
                Rectangle r = pass.toRoot.mapRect(page);
                // Taking the larger of the two edges finds the bottom even if the mapped height is
                // negative: y 50 with height -10 gives 50.
                DecorationRender::drawLine(&canvas, r.x, std::max(r.y, r.y + r.height), true, r.width, style.thickness,
                                           style.color, opaque);
            }
            break;
        }
        default: break;
        }
    }
}

void drawDecorationOverlay(const DecorationPass &pass)
{
    if (!pass.canvas || !pass.map || pass.map->items.empty() || pass.canvas->getGraphicsKind() == kGraphicsOpenGL)
        return;
    // Made at the first note with text: most pages draw none.
    std::shared_ptr<__TextWrapper> label;
    // Kept apart from the pointer so that a failed creation is not tried again for every further
    // note.
    bool labelMade = false;
    for (const std::shared_ptr<DecorationInfoMap::Item> &entry : pass.map->items) {
        if (!entry || entry->rects.empty()) continue;
        // Tests the kind as stored, without resolving it, so custom words draw nothing in this
        // pass.
        if (entry->kind == kNote && entry->hasText) {
            if (!labelMade) label = makeLabelWrapper(pass), labelMade = true;
            drawNoteBox(pass, *entry, label.get());
        } else if (entry->kind == kLabelledUnderline)
            drawLabelledUnderline(pass, *entry);
    }
}

// Gathers what both passes read from the page. The render and zoom members are left to the caller:
// without a render, highlights and rounded squares are skipped, and without a zoom handler box
// lines keep their plain weight. A document that is not a Document supplies no types, so custom
// kinds resolve to nothing.
DecorationPass makeDecorationPass(RenderDocPage &page, __AbstractCanvas *canvas, const QuorTransform &toRoot)
{
    DecorationPass pass;
    pass.canvas = canvas;
    pass.map = page.getDecorationMap();
    pass.toRoot = toRoot;
    std::shared_ptr<__RenderDocSection> section = page.getSection();
    IDocument *document = section ? section->getDocument() : nullptr;
    if (Document *concrete = dynamic_cast<Document *>(document)) pass.types = concrete->getDecorationTypes().get();
    pass.graphicalHighlights = document && document->supportsGraphicalHighlights();
    if (section) pass.settings = section->getSettings().get();
    pass.pageWidth = page.getBorderBoxWidth();
    return pass;
}

namespace {

bool pageHasDecorationsFor(RenderDocPage &page, __AbstractCanvas *canvas, bool openGL)
{
    return canvas && (canvas->getGraphicsKind() == kGraphicsOpenGL) == openGL && page.hasDecorationMap();
}

}  // namespace

void drawPageDecorations(RenderDocPage &page, DrawContext &context)
{
    if (!pageHasDecorationsFor(page, context.canvas, true)) return;
    DecorationPass pass = makeDecorationPass(page, context.canvas, page.getTransformToRoot());
    if (!pass.map || pass.map->items.empty()) return;
    // Made only once the map is known to hold items, so a page without decorations does not pay
    // for it.
    pass.render = services().interaction->createDecorationRender(page.getSection());
    if (Container *zoomed = page.findPanZoomContainer()) pass.zoom = zoomed->getPanZoomHandler();
    drawDecorations(pass);
}

void drawPageDecorationOverlay(RenderDocPage &page, DrawContext &context)
{
    if (!pageHasDecorationsFor(page, context.canvas, false)) return;
    drawDecorationOverlay(makeDecorationPass(page, context.canvas, page.getTransformToRoot()));
}

namespace {

// A position in the book's reading order: its position id, then its index.
struct OrderedPosition {
    uint32_t id = 0;
    uint32_t index = 0;
    // The id decides first and the index only breaks ties, so (5, 90) comes before (6, 2).
    bool operator<(const OrderedPosition &o) const { return id != o.id ? id < o.id : index < o.index; }
};

bool placePosition(quorsdk::IBookPositionInfo &info, const quorsdk::Position &position, OrderedPosition &out)
{
    // The index is filled in even when the id lookup fails, so out may be used only after a true
    // result.
    out.index = positionIndex(position.value);
    return info.getPositionIdFromPosition(position, out.id) == 0;
}

}  // namespace

// Finds the highlights that touch a line and returns them as offsets from its first character,
// with the end exclusive. For a line over indexes 100 to 139 of one element, a highlight from 110
// to 119 becomes start 10 and end 20. Only custom kinds that resolve to kDecorationCustom1 count.
std::vector<LineHighlight> collectLineHighlights(const TextLine &line, const DecorationInfoMap *map,
                                                 quorsdk::IDigitalBook *book, const DecorationTypeRegistry *types)
{
    std::vector<LineHighlight> out;
    if (!map) return out;
    static const char kWhere[] = "render\\annotations\\AnnotationHandler.cpp:369";
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info;
    // A missing book is reported as code 15. The null map test comes first, so a line without
    // decorations never needs a book.
    throwOnError(kWhere, book ? book->getBookPositionInfo(info) : 15);
    if (!info) throw QuorException(kWhere, 15);
    quorsdk::Position first, last;
    line.getFirstPosition(first);
    line.getLastPosition(last);
    OrderedPosition lineStart, lineEnd;
    if (!placePosition(*info, first, lineStart) || !placePosition(*info, last, lineEnd)) return out;
    if (lineEnd < lineStart) return out;
    // Offsets inside the line run on from its first position's index in its element.
    const int64_t lineLength = lineStart.id == lineEnd.id && first.elementId == last.elementId
                                   ? static_cast<int64_t>(lineEnd.index) - lineStart.index + 1
                                   : static_cast<int64_t>(line.lastCharIndex) - line.firstCharIndex + 1;
    // Turns a position into an offset held between 0 and lineLength - 1. An exact offset exists
    // only in the first position's element and id; elsewhere in the line, the same id falls back
    // to the start and a later id to the last character. The 64-bit arithmetic keeps differences
    // of unsigned indexes from wrapping.
    auto offsetOf = [&](const quorsdk::Position &p, const OrderedPosition &at) -> int64_t {
        if (at < lineStart) return 0;
        if (lineEnd < at) return lineLength - 1;
        if (p.elementId == first.elementId && at.id == lineStart.id) return static_cast<int64_t>(at.index) - lineStart.index;
        return at.id == lineStart.id ? 0 : lineLength - 1;
    };
    for (const std::shared_ptr<DecorationInfoMap::Item> &item : map->items) {
        if (!item || !types || item->kind <= 6) continue;
        if (resolveCustomDecorationType(*types, item->kind) != kDecorationCustom1) continue;
        OrderedPosition from, to;
        if (!placePosition(*info, item->start, from) || !placePosition(*info, item->end, to)) continue;
        // Drops a highlight that ends before the line or begins after it; offsetOf would otherwise
        // pin it to one end and mark a character there.
        if (to < lineStart || lineEnd < from) continue;
        const int64_t start = offsetOf(item->start, from);
        const int64_t end = offsetOf(item->end, to);
        if (end < start) continue;
        // The list returned by find lives until this statement ends, long enough for the style to
        // be read out of it.
        const HighlightStyle style = readHighlightStyle(types->find(kDecorationCustom1).get());
        // Leaves out colours whose top byte is zero: 0x00FFCC00 is skipped, 0x80FFCC00 is kept.
        if (style.backgroundColor <= 0xFFFFFF) continue;
        LineHighlight highlight;
        highlight.start = static_cast<int32_t>(start);
        // A highlight running past the line covers it to the full length; otherwise end + 1 makes
        // the inclusive offset exclusive.
        highlight.end = static_cast<int32_t>(lineEnd < to ? lineLength : end + 1);
        highlight.color = style.backgroundColor;
        out.push_back(highlight);
    }
    return out;
}

std::vector<LineHighlight> collectLineHighlights(TextLine &line)
{
    RenderDocPage *page = line.getPage();
    if (!page) return std::vector<LineHighlight>();
    std::shared_ptr<DecorationInfoMap> map = page->getDecorationMap();
    if (!map) return std::vector<LineHighlight>();
    // Built without a canvas and with a default transform, because only its types are used.
    DecorationPass pass = makeDecorationPass(*page, nullptr, QuorTransform());
    std::shared_ptr<__RenderDocSection> section = page->getSection();
    IDocument *document = section ? section->getDocument() : nullptr;
    // The document's book comes first; the page's own book stands in when there is no section or
    // document.
    quorsdk::IDigitalBook *book = document ? document->getBook() : page->getBook();
    return collectLineHighlights(line, map.get(), book, pass.types);
}

}  // namespace quor
