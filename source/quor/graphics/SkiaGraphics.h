// The software canvas (graphics-context kind 1) over a gfx canvas, with its path, gradient
// and image. It draws thumbnails, off-screen page renders and anything drawn into a caller's
// pixel buffer. One paint serves every drawing and is reset after fill, stroke and drawPath,
// so colour, width, dash, gradient, shadow and anti-aliasing last for one drawing; the stroke
// colour of drawPath is kept apart and survives.
#ifndef QUOR_GRAPHICS_SKIAGRAPHICS_H
#define QUOR_GRAPHICS_SKIAGRAPHICS_H

#include <memory>
#include <vector>

#include "gfx/Canvas.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/BitmapImage.h"

namespace quorsdk {
struct __GradientDefinition;
}

namespace quor {

class SkiaPath : public AbstractPath {
public:
    void reset() override { m_path.reset(); }
    void moveTo(float x, float y) override { m_path.moveTo(x, y); }
    void lineTo(float x, float y) override { m_path.lineTo(x, y); }
    void close() override { m_path.close(); }
    void quadTo(float cx, float cy, float x, float y) override { m_path.quadTo(cx, cy, x, y); }
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) override
    {
        m_path.cubicTo(c1x, c1y, c2x, c2y, x, y);
    }
    // Kinds 0 move, 1 line, 2 quadratic, 3 cubic, 4 close; the points after the start.
    void forEachSegment(void *context, void (*callback)(void *context, int32_t kind, const float *points)) override;

    const gfx::Path &getPath() const { return m_path; }
    gfx::Path &getPath() { return m_path; }

private:
    gfx::Path m_path;
};

// Colours and positions of a book's gradient definition; at least two stops.
class SkiaGradient : public AbstractGradient {
public:
    explicit SkiaGradient(const quorsdk::__GradientDefinition &definition);
    int32_t getType() const { return m_type; }
    const std::vector<uint32_t> &getColors() const { return m_colors; }
    const std::vector<float> &getPositions() const { return m_positions; }

private:
    std::vector<uint32_t> m_colors;
    std::vector<float> m_positions;
    int32_t m_type;
};

// A bitmap image the Skia canvas draws natively.
class __SkiaImage : public BitmapImage {
public:
    // Shares the bitmap's pixels; the size is the bitmap's unless given.
    explicit __SkiaImage(const gfx::Bitmap &bitmap);
    __SkiaImage(const gfx::Bitmap &bitmap, float width, float height);
    // A GL texture of 32-bit pixels (blend mode 2 when premultiplied, else 0).
    std::shared_ptr<Texture> createTexture(bool premultiplied, int32_t prepareForCanvas) override;
};

class __SkiaCanvas : public __AbstractCanvas {
public:
    // Over a canvas somebody else owns; the keeper (may be null) keeps it alive.
    explicit __SkiaCanvas(gfx::Canvas *target, std::shared_ptr<void> keeper = nullptr);
    // Over the bitmap's pixels (its own when it has none); owns the gfx canvas.
    explicit __SkiaCanvas(const gfx::Bitmap &bitmap);
    ~__SkiaCanvas() override;

    bool setDataPointer(int32_t, int32_t, void *, int32_t, int32_t) override { return false; }
    // Adopts a Skia context's canvas (not owned); the size stays. False for another kind.
    bool setContext(int32_t width, int32_t height, const std::shared_ptr<AbstractGC> &gc) override;
    std::shared_ptr<AbstractGC> getGraphicsContext() const override { return m_gc; }
    // Shares the pixels and outlives the canvas.
    std::shared_ptr<__AbstractImage> convertToImage() override;
    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    bool saveToFile(const char *path) override;
    std::unique_ptr<uint8_t[]> readPixelsRGB(int32_t &width, int32_t &height) override;
    void resetCanvas(float r, float g, float b, float a) override { fillColor(r, g, b, a); }
    void drawNativeImage(__AbstractImage &image, int32_t x, int32_t y, float alpha, int32_t extra) override;
    void setColorTheme(const std::shared_ptr<IColorTheme> &theme) override { m_theme = theme; }
    std::shared_ptr<IColorTheme> getColorTheme() const override;

    void setSourceRGBA(uint32_t color, float opacity) override;
    void setFillColor(uint32_t color) override { m_paint.setColor(color); }
    void setStrokeColor(uint32_t color) override { m_strokeColor = color; }
    void setSourceGradient(const AbstractGradient *gradient, const Rectangle &rect, float opacity) override;
    std::shared_ptr<AbstractGradient> getGradient(quorsdk::IDigitalBook *book, int32_t id) override;
    void setLineWidth(float width) override { m_paint.setStrokeWidth(width); }
    void setLineCap(int32_t cap) override;
    void setDash(const float *lengths, int32_t count, float phase) override;
    void setLineJoin(int32_t join) override;
    void setMiterLimit(float limit) override { m_paint.setStrokeMiter(limit); }
    void rectangle(float x, float y, float width, float height) override;
    void beginPath() override { m_path.reset(); }
    void closePath() override { m_path.close(); }
    void drawPath(int32_t mode) override;
    void addQuadCurve(float cx, float cy, float x, float y) override { m_path.quadTo(cx, cy, x, y); }
    void addCubicCurve(float c1x, float c1y, float c2x, float c2y, float x, float y) override
    {
        m_path.cubicTo(c1x, c1y, c2x, c2y, x, y);
    }
    void addCircularArc(float cx, float cy, float radius, float start, float end, int32_t direction) override
    {
        addEllipticalArc(cx, cy, radius, radius, start, end, direction);
    }
    void addEllipticalArc(float cx, float cy, float rx, float ry, float start, float end, int32_t direction) override;
    void addPath(const AbstractPath *path, float dx, float dy) override;
    void moveTo(float x, float y) override { m_path.moveTo(x, y); }
    void lineTo(float x, float y) override { m_path.lineTo(x, y); }
    void setAntiAlias(bool on) override { m_paint.setAntiAlias(on); }
    void setShadow(const Shadow *shadow) override;
    void relativeLineTo(float dx, float dy) override { m_path.rLineTo(dx, dy); }
    void fill() override { paintPath(gfx::Paint::Style::Fill); }
    void stroke() override { paintPath(gfx::Paint::Style::Stroke); }
    // The clip belongs to the frame: resetClip undoes this frame's last setClip or
    // setClipPath, and nothing else.
    void setClip(const Rectangle &rect) override;
    void setClipPath(const AbstractPath *path, int32_t fillRule) override;
    Rectangle getClip() const override;
    void resetClip() override;
    bool isClipped() const override { return !m_clipUndo.empty(); }
    void translate(float dx, float dy) override { m_canvas->translate(dx, dy); }
    void scale(float sx, float sy) override { m_canvas->scale(sx, sy); }
    void rotate(float degrees, float cx, float cy) override;
    void transform(float a, float b, float c, float d) override;
    void transform(const QuorTransform &t) override;
    QuorTransform getTransform() const override;
    PointF mapToDevice(const PointF &point) const override;
    void saveFrame() override;
    void restoreFrame() override;
    // Drops the current path and the paint; level 0 also returns the stroke colour to black.
    void resetCachedState(int32_t level) override;

    // The colour (components 0 to 1) over the whole canvas, source-over.
    void fillColor(float r, float g, float b, float a);
    // The image's pixels at (x, y) without the paint; nothing for no image.
    void blit(const std::shared_ptr<__AbstractImage> &image, int32_t x, int32_t y);
    gfx::Canvas &getCanvas() const { return *m_canvas; }
    const gfx::Path &getCurrentPath() const { return m_path; }

private:
    void paintPath(gfx::Paint::Style style);
    void endDrawing();
    void pushClipUndo();

    gfx::Canvas *m_canvas;
    std::shared_ptr<SkiaGC> m_gc;
    // The canvas drawn on when this canvas made it, or what keeps another's alive.
    std::shared_ptr<void> m_keeper;
    gfx::Paint m_paint;
    gfx::Path m_path;
    uint32_t m_strokeColor = 0xFF000000u;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::shared_ptr<IColorTheme> m_theme;
    // Clips before each setClip of the open frames, and where each frame's entries start.
    std::vector<gfx::Canvas::Clip> m_clipUndo;
    std::vector<size_t> m_frames;
};

}  // namespace quor

#endif
