// Draws into a bitmap's pixels (BGRA 8888, RGB 565 or ARGB 4444) with a current matrix and
// clip that save and restore bracket. Clips are not anti-aliased. Usable on any thread; no
// GUI application object is needed. The pixels must outlive the canvas.
#pragma once

#include <memory>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/Export.h"
#include "gfx/Matrix.h"
#include "gfx/Paint.h"
#include "gfx/Path.h"

namespace gfx {

class GFX_API Canvas {
public:
    // The canvas shares the bitmap's pixels; a bitmap without pixels gets its own.
    explicit Canvas(const Bitmap &bitmap);
    ~Canvas();
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    // The bitmap drawn into (shares the pixels).
    const Bitmap &getBitmap() const { return m_bitmap; }
    int width() const { return m_bitmap.width(); }
    int height() const { return m_bitmap.height(); }
    // False when no pixels could be had: every drawing is then ignored.
    bool isValid() const;

    // Pushes matrix and clip; restore pops them (never below the first).
    int save();
    void restore();
    int getSaveCount() const { return static_cast<int>(m_stack.size()); }

    void translate(float dx, float dy);
    void scale(float sx, float sy);
    void rotate(float degrees);
    void concat(const Matrix &matrix);
    void setMatrix(const Matrix &matrix);
    const Matrix &getTotalMatrix() const { return m_state.matrix; }

    // Intersects the clip with the rectangle or path in user space.
    void clipRect(const Rect &rect);
    void clipPath(const Path &path);
    // The clip in device space, kept to hand back through setDeviceClip.
    class GFX_API Clip {
    public:
        Clip();
        ~Clip();
        Clip(const Clip &);
        Clip &operator=(const Clip &);

    private:
        friend class Canvas;
        struct Data;
        std::shared_ptr<const Data> m_data;
    };
    Clip getDeviceClip() const { return m_state.clip; }
    void setDeviceClip(const Clip &clip);
    // The clip is the whole device.
    bool isClipWide() const;
    // Bounds of the clip in device pixels, and mapped back to user space.
    Rect getDeviceClipBounds() const;
    Rect getLocalClipBounds() const;

    // The colour over the whole clip (source-over).
    void drawColor(uint32_t argb);
    void drawPath(const Path &path, const Paint &paint);
    void drawRect(const Rect &rect, const Paint &paint);
    // The bitmap with its top-left corner at (x, y) in user space; the paint's alpha applies.
    // An 8-bit alpha bitmap is coverage: it draws the paint's colour (black without a paint).
    void drawBitmap(const Bitmap &bitmap, float x, float y, const Paint *paint = nullptr);

private:
    struct State {
        Matrix matrix;
        Clip clip;
    };
    struct Painter;

    // Hands the clip and matrix to the painter; false when nothing can be drawn.
    bool prepare();
    void intersectClip(const Path &path, const Rect *rect);
    void flushToBitmap();
    void strokeOutline(const Path &path, const Paint &paint, Path &out) const;

    Bitmap m_bitmap;
    State m_state;
    std::vector<State> m_stack;
    std::unique_ptr<Painter> m_painter;
};

}  // namespace gfx
