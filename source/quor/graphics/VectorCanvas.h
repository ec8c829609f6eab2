// The canvas of graphics kind 3: it draws nothing and writes one line of text per call,
// "keyword:field:field\n", floats with exactly two decimals, colour bytes / 255. The lines
// go to the stream of the context it was made over, else to its own buffer, which
// saveToFile copies into a file. Canvases made from its context write to the same stream,
// so nested canvases interleave their lines. One thread at a time.
#ifndef QUOR_GRAPHICS_VECTORCANVAS_H
#define QUOR_GRAPHICS_VECTORCANVAS_H

#include <memory>
#include <sstream>
#include <string>

#include "graphics/AbstractGraphics.h"

namespace quor {

class __VectorCanvas : public __AbstractCanvas {
public:
    // Over the context's stream (its own buffer when the context is null or has none);
    // switches that stream to two-decimal fixed notation, which a caller's stream keeps.
    __VectorCanvas(int32_t width, int32_t height, const VectorGC *gc);
    ~__VectorCanvas() override;
    __VectorCanvas(const __VectorCanvas &) = delete;
    __VectorCanvas &operator=(const __VectorCanvas &) = delete;

    bool setDataPointer(int32_t width, int32_t height, void *pixels, int32_t unused, int32_t rowStride) override;
    bool setContext(int32_t width, int32_t height, const std::shared_ptr<AbstractGC> &gc) override;
    std::shared_ptr<AbstractGC> getGraphicsContext() const override { return m_gc; }
    std::shared_ptr<__AbstractImage> convertToImage() override;
    int32_t getWidth() const override { return 0; }
    int32_t getHeight() const override { return 0; }
    // Copies the own buffer's text into the file; always false. A canvas writing to a
    // caller's stream saves an empty file.
    bool saveToFile(const char *path) override;
    void resetCanvas(float r, float g, float b, float a) override;
    void drawNativeImage(__AbstractImage &image, int32_t x, int32_t y, float alpha, int32_t extra) override;
    void setColorTheme(const std::shared_ptr<IColorTheme> &theme) override { m_theme = theme; }
    std::shared_ptr<IColorTheme> getColorTheme() const override;
    void setSourceRGBA(uint32_t color, float opacity) override;
    void setFillColor(uint32_t color) override;
    void setStrokeColor(uint32_t color) override;
    void setSourceGradient(const AbstractGradient *gradient, const Rectangle &rect, float opacity) override;
    void setLineWidth(float width) override;
    void setLineCap(int32_t cap) override;
    void setDash(const float *lengths, int32_t count, float phase) override;
    void setLineJoin(int32_t join) override;
    void setMiterLimit(float limit) override;
    void rectangle(float x, float y, float width, float height) override;
    void clearRectangle(float x, float y, float width, float height) override;
    void beginPath() override;
    void closePath() override;
    void drawPath(int32_t mode) override;
    void addQuadCurve(float cx, float cy, float x, float y) override;
    void addCubicCurve(float c1x, float c1y, float c2x, float c2y, float x, float y) override;
    void addCircularArc(float cx, float cy, float radius, float start, float end, int32_t direction) override;
    void addEllipticalArc(float cx, float cy, float rx, float ry, float start, float end, int32_t direction) override;
    void addPath(const AbstractPath *path, float dx, float dy) override;
    void moveTo(float x, float y) override;
    void lineTo(float x, float y) override;
    void setAntiAlias(bool on) override;
    void setShadow(const Shadow *shadow) override;
    void relativeLineTo(float dx, float dy) override;
    void fill() override;
    void stroke() override;
    void setClip(const Rectangle &rect) override;
    void setClipPath(const AbstractPath *path, int32_t fillRule) override;
    void resetClip() override;
    void translate(float dx, float dy) override;
    void scale(float sx, float sy) override;
    void rotate(float degrees, float cx, float cy) override;
    void transform(float a, float b, float c, float d) override;
    void transform(const QuorTransform &t) override;
    void saveFrame() override;
    void restoreFrame() override;

    // Operations of this canvas alone.
    void initialize();
    void FillImage(float a, float b, float c, float d);
    void blit(const __AbstractImage *image, int32_t x, int32_t y);

private:
    template <class... Fields>
    void writeLine(const char *keyword, const Fields &...fields);
    void emit();

    std::shared_ptr<VectorGC> m_gc;
    std::ostream *m_out;
    std::shared_ptr<std::stringstream> m_own;
    // Each line is formatted here (classic locale, two decimals) and written whole, so the
    // format holds whatever a caller later does to its stream.
    std::ostringstream m_line;
    int32_t m_width;
    int32_t m_height;
    std::shared_ptr<IColorTheme> m_theme;
};

}  // namespace quor

#endif
