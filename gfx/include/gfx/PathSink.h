// Receives an outline segment by segment: glyph outlines and paths write through it. y grows
// downwards; the pen starts at (0, 0).
#pragma once

#include "gfx/Export.h"

namespace gfx {

class GFX_API PathSink {
public:
    virtual ~PathSink();
    virtual void moveTo(float x, float y) = 0;
    virtual void lineTo(float x, float y) = 0;
    virtual void quadTo(float cx, float cy, float x, float y) = 0;
    virtual void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) = 0;
    virtual void close() = 0;
};

}  // namespace gfx
