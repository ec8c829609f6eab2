// The OpenGL ES 2 canvas: draws polylines, cleared rectangles and textures into the bound
// framebuffer or a render target of its frame stack. It keeps its own transforms (user
// space straight to normalised device coordinates; the base entry is the projection), a
// clip stack of window-pixel scissor boxes that belongs to the frames (a frame's resetClip
// undoes only its own setClip; restoreFrame restores the clip of its saveFrame), a path of
// straight segments and fill and stroke colours that a fill or stroke resets. Curves, arcs,
// dashes, caps, joins, gradients and shadows are ignored. Every GL call holds the GL lock.
#ifndef QUOR_GRAPHICS_OPENGLCANVAS_H
#define QUOR_GRAPHICS_OPENGLCANVAS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/AbstractGraphics.h"
#include "graphics/OpenGLGraphics.h"
#include "graphics/RenderTarget.h"
#include "graphics/gpu/Geometry2D.h"

namespace quor {

class OpenGLCanvas : public __AbstractCanvas, public TextureCanvas {
public:
    // gc: an OpenGL context (kind 4) or null.
    OpenGLCanvas(int32_t width, int32_t height, const std::shared_ptr<AbstractGC> &gc);
    ~OpenGLCanvas() override;

    bool setContext(int32_t width, int32_t height, const std::shared_ptr<AbstractGC> &gc) override;
    std::shared_ptr<AbstractGC> getGraphicsContext() const override { return m_gc; }
    int32_t getWidth() const override { return int32_t(m_width); }
    int32_t getHeight() const override { return int32_t(m_height); }
    // PNG of the bound framebuffer, top row first.
    bool saveToFile(const char *path) override;
    std::unique_ptr<uint8_t[]> readPixelsRGB(int32_t &width, int32_t &height) override;
    void resetCanvas(float r, float g, float b, float a) override;
    int32_t setImageQuality(int32_t mode) override;
    bool isHighImageQuality() const override { return m_quality == 1; }
    void setColorTheme(const std::shared_ptr<IColorTheme> &theme) override { m_theme = theme; }
    std::shared_ptr<IColorTheme> getColorTheme() const override;

    void setSourceRGBA(uint32_t color, float opacity) override;
    void setFillColor(uint32_t color) override;
    void setStrokeColor(uint32_t color) override;
    void setLineWidth(float width) override { m_lineWidth = width; }
    void rectangle(float x, float y, float width, float height) override;
    void clearRectangle(float x, float y, float width, float height) override;
    void beginPath() override;
    void closePath() override;
    void moveTo(float x, float y) override;
    void lineTo(float x, float y) override;
    void relativeLineTo(float dx, float dy) override;
    void fill() override;
    void stroke() override;

    void setClip(const Rectangle &rect) override;
    // The scissor box (window pixels, bottom-left origin); the whole canvas without a clip.
    Rectangle getClip() const override;
    void resetClip() override;
    bool isClipped() const override;

    void translate(float dx, float dy) override;
    void scale(float sx, float sy) override;
    void rotate(float degrees, float cx, float cy) override;
    void transform(float a, float b, float c, float d) override;
    void transform(const QuorTransform &t) override;
    QuorTransform getTransform() const override;
    PointF mapToDevice(const PointF &point) const override;
    void saveFrame() override;
    void restoreFrame() override;

    bool drawTexture(uint32_t name, float x, float y, float width, float height, int32_t blendMode,
                     const ResampledCopy *copy) override;
    // The texture over (x, y, width, height) with the current transform; at a unit scale it
    // lands on whole device pixels. False without the texture program.
    bool drawTextureQuad(uint32_t name, float width, float height, float x, float y);
    // A render target's texture through the fade, upright, at (x, y); false without one.
    bool drawFaded(const GLRenderTarget &holder, float x, float y, float alpha);
    void magnify(int32_t x, int32_t y, float width, float height, uint32_t foreground, uint32_t mask,
                 uint32_t background, float scale);
    // Copies the rectangle (top-left origin) of the bound framebuffer into the texture.
    void copyToTexture(uint32_t name, float x, float y, int32_t width, int32_t height);
    void updateTexture(uint32_t name, const uint8_t *pixels, int32_t width, int32_t height);
    // Draws into the target from now on (its own projection); null: whatever is bound.
    void setRenderTarget(const std::shared_ptr<GLRenderTarget> &target);
    std::shared_ptr<GLRenderTarget> getCurrentRenderTarget();

    const QuorTransform &topTransform() const { return m_transforms.back(); }
    const float *getFillColor() const { return m_fill; }
    const float *getStrokeColor() const { return m_stroke; }
    const SubPaths &getPath() const { return m_path; }
    Geometry2D *getGeometry() const { return m_geometry.get(); }
    size_t frameDepth() const { return m_frames.size(); }
    size_t transformDepth() const { return m_transforms.size(); }

private:
    struct Box {
        int32_t x = 0, y = 0, width = 0, height = 0;
    };

    void bindTop();
    void applyScissor();
    void resetColors();
    bool drawResampled(const ResampledCopy &copy, float width, float height);

    uint32_t m_height = 0;
    uint32_t m_width = 0;
    std::shared_ptr<OpenGLGC> m_gc;
    std::vector<std::shared_ptr<GLRenderTarget>> m_frames;
    // The clip depth each frame started with.
    std::vector<size_t> m_frameClips;
    ShaderProgram m_textureProgram;
    int32_t m_position = -1, m_texCoord = -1, m_transform = -1, m_sampler = -1;
    std::vector<QuorTransform> m_transforms;
    QuorTransform m_inverseProjection;
    std::vector<Box> m_clips;
    PointF m_current;
    SubPaths m_path;
    float m_stroke[4] = {1, 1, 1, 1};
    float m_fill[4] = {0, 0, 0, 1};
    float m_lineWidth = 1;
    int32_t m_quality = 0;
    std::unique_ptr<Geometry2D> m_geometry;
    std::unique_ptr<Magnifier> m_magnifier;
    std::unique_ptr<Fade> m_fade;
    std::shared_ptr<IColorTheme> m_theme;
};

// The projection of a canvas of the size: pixel (0, 0) to (-1, 1), (w, h) to (1, -1).
QuorTransform canvasProjection(float width, float height);

}  // namespace quor

#endif
