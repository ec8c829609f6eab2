// Drawing a page's decorations over its content. The OpenGL path draws note icons,
// highlights, boxes, rounded squares and underlines of the custom types; the overlay path
// (every other canvas) draws note boxes with their text and labelled underlines. Both map
// the decorations' page rectangles through the page's transform to the root.
#ifndef QUOR_RENDER_CONTAINER_PAGEDECORATIONS_H
#define QUOR_RENDER_CONTAINER_PAGEDECORATIONS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/container/QuorTransform.h"

namespace quorsdk {
class IDigitalBook;
}

namespace quor {

class __AbstractCanvas;
class __TextWrapper;
class DecorationInfoMap;
class DecorationRender;
class DecorationTypeRegistry;
class DrawContext;
class PanZoomHandler;
class RenderDocPage;
class Settings;
class TextLine;

// What one pass over a page's decorations draws with.
struct DecorationPass {
    __AbstractCanvas *canvas = nullptr;
    std::shared_ptr<DecorationInfoMap> map;
    QuorTransform toRoot;
    // The document's custom styles; custom types are skipped without it.
    const DecorationTypeRegistry *types = nullptr;
    bool graphicalHighlights = false;
    // The section's highlight drawer; highlights and rounded squares are skipped without it.
    std::shared_ptr<DecorationRender> render;
    // The page's pan/zoom handler: box lines scale with its zoom.
    std::shared_ptr<PanZoomHandler> zoom;
    // The view's settings (dpi, font size, default face); defaults without.
    const Settings *settings = nullptr;
    // The page's border-box width: labels that would pass it move left.
    float pageWidth = 0;
};

// The pass over the page: its map, the document's styles and highlight mode, the section's
// drawer, the handler of its pan/zoom container and its section's settings.
DecorationPass makeDecorationPass(RenderDocPage &page, __AbstractCanvas *canvas, const QuorTransform &toRoot);

// OpenGL canvases only; nothing without a map or items.
void drawDecorations(const DecorationPass &pass);
// Every canvas but OpenGL; nothing without a map or items.
void drawDecorationOverlay(const DecorationPass &pass);

// The page's pass through either path, by the context's canvas. Called on every draw: without
// a map, or on the other kind of canvas, they return before walking the page.
void drawPageDecorations(RenderDocPage &page, DrawContext &context);
void drawPageDecorationOverlay(RenderDocPage &page, DrawContext &context);

// The label style: the theme's text colour without alpha, the settings' font size in points
// and default face when set, bold italic. Empty without a text wrapper.
std::shared_ptr<__TextWrapper> makeLabelWrapper(const DecorationPass &pass);
// Grows the font from 8 points until the laid-out text is 0.075 inch high (at most 200
// points); the last width and height.
void fitLabelFont(__TextWrapper &wrapper, int32_t dpi, float &width, float &height);

// A labelled underline's free length in pieces: a solid lead of `lead`, a gap of `skip`, a
// dashed middle (5 on, 5 off) and a solid tail; lengths not above 0 are not drawn.
struct UnderlineSegments {
    int32_t lead = 0;
    int32_t skip = 0;
    int32_t middle = 0;
    int32_t tail = 0;
};
UnderlineSegments splitUnderline(int32_t length);
// The pieces of the length from (x, y) in the colour, 2 wide, butt caps, each stroked.
void drawUnderline(__AbstractCanvas &canvas, float x, float y, int32_t length, uint32_t color);

// A highlight over characters start..end - 1 of a line (offsets from the line's first
// character), in its style's colour.
struct LineHighlight {
    int32_t start = 0;
    int32_t end = 0;
    uint32_t color = 0;
};

// The highlights (the first custom type) of the map that overlap the line, ordered through
// the book's position information; empty without a map, or when the line's ends cannot be
// placed. Throws QuorException with the book's code when the book has no position
// information. Items the table does not know, or that cannot be placed, are skipped.
std::vector<LineHighlight> collectLineHighlights(const TextLine &line, const DecorationInfoMap *map,
                                                 quorsdk::IDigitalBook *book, const DecorationTypeRegistry *types);
// The same with the map of the line's page, its document's book and styles.
std::vector<LineHighlight> collectLineHighlights(TextLine &line);

}  // namespace quor

#endif
