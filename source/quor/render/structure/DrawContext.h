// What one drawing pass of a page hands its containers: the canvas, the order the pass
// met the page's containers in, whether the book draws graphical highlights, and the
// target and clip of a region draw.
#ifndef QUOR_RENDER_STRUCTURE_DRAWCONTEXT_H
#define QUOR_RENDER_STRUCTURE_DRAWCONTEXT_H

#include <vector>

#include "render/container/QuorTransform.h"

namespace quor {

class Container;
class __AbstractCanvas;

class DrawContext {
public:
    DrawContext(__AbstractCanvas *canvas_, bool graphicalHighlights_)
        : canvas(canvas_), graphicalHighlights(graphicalHighlights_)
    {
    }

    __AbstractCanvas *canvas;
    std::vector<Container *> ordering;
    bool graphicalHighlights;
    // A region draw (one image alone): clip is the region of the content and target the
    // rectangle it is drawn into.
    bool drawsRegion = false;
    Rectangle target;
    Rectangle clip;
};

}  // namespace quor

#endif
