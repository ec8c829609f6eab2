// The faces of the graphics back-ends: a graphics context (the drawing target and its kind,
// which picks the back-end) and the canvas drawn through it. A canvas brackets each drawing
// pass with begin and end (a saved frame) and takes a full-quality hint before each draw.
// Colours are 0xAARRGGBB words; back-ends divide each byte by 255. Canvas operations report
// no errors: refused ones return false, null or nothing. The defaults here do nothing.
#ifndef QUOR_SERVICES_CANVAS_H
#define QUOR_SERVICES_CANVAS_H

#include <cstdint>
#include <memory>

#include "render/container/QuorTransform.h"

namespace quorsdk {
class IDigitalBook;
}

namespace quor {

class __AbstractImage;
class AbstractGradient;
class AbstractPath;
class IColorTheme;
struct Shadow;

enum : int32_t { kGraphicsSkia = 1, kGraphicsVector = 3, kGraphicsOpenGL = 4 };

class AbstractGC {
public:
    virtual ~AbstractGC() {}
    virtual int32_t getType() const = 0;
    // The same drawing target (another object may stand for it).
    virtual bool isSame(const AbstractGC &other) const { return this == &other; }
    // The target still exists.
    virtual bool isValid() const { return true; }
};

class __AbstractCanvas {
public:
    virtual ~__AbstractCanvas() {}

    // Attaches a caller's pixel buffer (the fourth value is ignored).
    virtual bool setDataPointer(int32_t width, int32_t height, void *pixels, int32_t unused, int32_t rowStride)
    {
        (void)width, (void)height, (void)pixels, (void)unused, (void)rowStride;
        return false;
    }
    // Rebinds the canvas to another target of its kind (gc may be null: only the size).
    virtual bool setContext(int32_t width, int32_t height, const std::shared_ptr<AbstractGC> &gc)
    {
        (void)width, (void)height, (void)gc;
        return false;
    }
    // The canvas's own context: sibling canvases made from it draw on the same target.
    // Null for a canvas without one.
    virtual std::shared_ptr<AbstractGC> getGraphicsContext() const = 0;
    // A new image of the pixels; null where there are none.
    virtual std::shared_ptr<__AbstractImage> convertToImage() { return nullptr; }
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    virtual bool saveToFile(const char *path)
    {
        (void)path;
        return false;
    }
    // Rows of R, G, B bytes, top row first, no padding; null where there are none (the
    // sizes are then left as they were).
    virtual std::unique_ptr<uint8_t[]> readPixelsRGB(int32_t &width, int32_t &height)
    {
        (void)width, (void)height;
        return nullptr;
    }
    // Fills the whole canvas (components 0 to 1).
    virtual void resetCanvas(float r, float g, float b, float a) { (void)r, (void)g, (void)b, (void)a; }
    // An image of this canvas's own kind, its top-left corner at (x, y).
    virtual void drawNativeImage(__AbstractImage &image, int32_t x, int32_t y, float alpha, int32_t extra)
    {
        (void)image, (void)x, (void)y, (void)alpha, (void)extra;
    }
    // 0 normal, 1 high.
    virtual int32_t setImageQuality(int32_t mode)
    {
        (void)mode;
        return 0;
    }
    virtual bool isHighImageQuality() const { return false; }
    // A drawing mode of the back-end; no canvas has one, so it is never on.
    virtual void setCanvasMode(int32_t mode) { (void)mode; }
    virtual bool isCanvasModeOn() const { return false; }
    virtual void setColorTheme(const std::shared_ptr<IColorTheme> &theme) { (void)theme; }
    // The stored theme, else a new default theme (never null while the graphics service
    // makes themes).
    virtual std::shared_ptr<IColorTheme> getColorTheme() const;

    // One colour for fill and stroke; its alpha is multiplied by the opacity.
    virtual void setSourceRGBA(uint32_t color, float opacity) { (void)color, (void)opacity; }
    virtual void setFillColor(uint32_t color) { (void)color; }
    virtual void setStrokeColor(uint32_t color) { (void)color; }
    // Paints the next fill with the gradient stretched over the rectangle; null removes it.
    virtual void setSourceGradient(const AbstractGradient *gradient, const Rectangle &rect, float opacity)
    {
        (void)gradient, (void)rect, (void)opacity;
    }
    // The book's gradient definition with the id, kept per (book, id); null where the
    // back-end has none.
    virtual std::shared_ptr<AbstractGradient> getGradient(quorsdk::IDigitalBook *book, int32_t id)
    {
        (void)book, (void)id;
        return nullptr;
    }
    virtual void setLineWidth(float width) { (void)width; }
    // 0 butt, 1 round, 2 square.
    virtual void setLineCap(int32_t cap) { (void)cap; }
    // Null lengths remove the dash.
    virtual void setDash(const float *lengths, int32_t count, float phase) { (void)lengths, (void)count, (void)phase; }
    // 0 miter, 1 round, 2 bevel.
    virtual void setLineJoin(int32_t join) { (void)join; }
    virtual void setMiterLimit(float limit) { (void)limit; }
    // A closed rectangular sub-path.
    virtual void rectangle(float x, float y, float width, float height) { (void)x, (void)y, (void)width, (void)height; }
    virtual void clearRectangle(float x, float y, float width, float height)
    {
        (void)x, (void)y, (void)width, (void)height;
    }
    virtual void beginPath() {}
    virtual void closePath() {}
    // 0 nothing, 1 fill non-zero, 2 fill even-odd, 3 stroke, 4 and 5 fill (1, 2) and stroke.
    virtual void drawPath(int32_t mode) { (void)mode; }
    virtual void addQuadCurve(float cx, float cy, float x, float y) { (void)cx, (void)cy, (void)x, (void)y; }
    virtual void addCubicCurve(float c1x, float c1y, float c2x, float c2y, float x, float y)
    {
        (void)c1x, (void)c1y, (void)c2x, (void)c2y, (void)x, (void)y;
    }
    // Angles in degrees.
    virtual void addCircularArc(float cx, float cy, float radius, float start, float end, int32_t direction)
    {
        (void)cx, (void)cy, (void)radius, (void)start, (void)end, (void)direction;
    }
    virtual void addEllipticalArc(float cx, float cy, float rx, float ry, float start, float end, int32_t direction)
    {
        (void)cx, (void)cy, (void)rx, (void)ry, (void)start, (void)end, (void)direction;
    }
    virtual void addPath(const AbstractPath *path, float dx, float dy) { (void)path, (void)dx, (void)dy; }
    virtual void moveTo(float x, float y) { (void)x, (void)y; }
    virtual void lineTo(float x, float y) { (void)x, (void)y; }
    virtual void setAntiAlias(bool on) { (void)on; }
    // Null removes the shadow.
    virtual void setShadow(const Shadow *shadow) { (void)shadow; }
    virtual void relativeLineTo(float dx, float dy) { (void)dx, (void)dy; }
    // Fill or stroke the current path, then discard it.
    virtual void fill() {}
    virtual void stroke() {}
    // Intersects the clip with the rectangle.
    virtual void setClip(const Rectangle &rect) { (void)rect; }
    // Fill rule 2 even-odd, any other non-zero.
    virtual void setClipPath(const AbstractPath *path, int32_t fillRule) { (void)path, (void)fillRule; }
    virtual Rectangle getClip() const { return Rectangle(); }
    virtual void resetClip() {}
    virtual bool isClipped() const { return false; }
    // Each post-multiplies the current transform.
    virtual void translate(float dx, float dy) { (void)dx, (void)dy; }
    virtual void scale(float sx, float sy) { (void)sx, (void)sy; }
    // About the centre; degrees.
    virtual void rotate(float degrees, float cx, float cy) { (void)degrees, (void)cx, (void)cy; }
    // x' = a x + b y, y' = c x + d y.
    virtual void transform(float a, float b, float c, float d) { (void)a, (void)b, (void)c, (void)d; }
    virtual void transform(const QuorTransform &t) { (void)t; }
    // User space to device pixels, classified.
    virtual QuorTransform getTransform() const { return QuorTransform(); }
    virtual PointF mapToDevice(const PointF &point) const
    {
        (void)point;
        return PointF();
    }
    // Push and pop transform, clip and target.
    virtual void saveFrame() {}
    virtual void restoreFrame() {}
    virtual bool reservedFlag() const { return false; }
    // Drops the drawing state the canvas keeps between calls; level 0 drops all of it.
    virtual void resetCachedState(int32_t level) { (void)level; }

    // One drawing pass: a saved frame.
    void begin() { saveFrame(); }
    void end() { restoreFrame(); }
    void setFullQuality(bool on) { setImageQuality(on ? 1 : 0); }
    // resetCanvas with the colour's bytes / 255.
    void resetCanvasToColor(uint32_t argb);
    // resetCanvasToColor with the background colour of the canvas's colour theme.
    void clearToThemeBackground();

    int32_t getGraphicsKind() const
    {
        std::shared_ptr<AbstractGC> gc = getGraphicsContext();
        return gc ? gc->getType() : 0;
    }
    bool isGL() const { return getGraphicsKind() == kGraphicsOpenGL; }
};

typedef std::shared_ptr<__AbstractCanvas> CanvasPtr;

// Ends a canvas's drawing pass (restores the frame it saved) when it goes out of scope,
// however the pass is left.
class CanvasPass {
public:
    explicit CanvasPass(__AbstractCanvas &canvas) : m_canvas(canvas) { m_canvas.begin(); }
    ~CanvasPass() { m_canvas.end(); }
    CanvasPass(const CanvasPass &) = delete;
    CanvasPass &operator=(const CanvasPass &) = delete;

private:
    __AbstractCanvas &m_canvas;
};

typedef CanvasPass CanvasFrameGuard;

}  // namespace quor

#endif
