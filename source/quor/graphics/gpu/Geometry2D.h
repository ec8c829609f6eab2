// The effects the OpenGL canvas draws with: the solid colour (fills, strokes and cleared
// rectangles as triangles), the magnifier of the loupe and the fade of render-target
// textures. An effect without a program (it failed to build) draws nothing.
#ifndef QUOR_GRAPHICS_GPU_GEOMETRY2D_H
#define QUOR_GRAPHICS_GPU_GEOMETRY2D_H

#include <cstdint>
#include <vector>

#include "graphics/gpu/OpenGLShader.h"
#include "render/container/QuorTransform.h"

namespace quor {

class OpenGLCanvas;

// A polyline path: sub-paths of points.
typedef std::vector<std::vector<PointF>> SubPaths;

class Geometry2D {
public:
    explicit Geometry2D(OpenGLCanvas &canvas, bool blend = true);

    // Pairs of floats; colour r, g, b, a in 0 to 1.
    void drawTriangles(const float *vertices, int32_t count, const float color[4]);
    void fillRectangle(float x, float y, float width, float height, const float color[4]);
    // Each sub-path of three points or more as a fan from its first point.
    void fillPaths(const SubPaths &paths, const float color[4]);
    // Each segment widened by half the width to either side; no caps or joins.
    void strokePaths(const SubPaths &paths, const float color[4], float width);

    void setBlend(bool blend) { m_blend = blend; }
    bool getBlend() const { return m_blend; }
    bool hasProgram() const { return m_program != nullptr; }
    // The triangles the last fill or stroke drew.
    int32_t lastTriangleCount() const { return m_lastTriangles; }

private:
    ShaderProgram m_program;
    int32_t m_position = -1;
    int32_t m_transform = -1;
    int32_t m_color = -1;
    OpenGLCanvas &m_canvas;
    bool m_blend;
    int32_t m_lastTriangles = 0;
};

class Magnifier {
public:
    explicit Magnifier(OpenGLCanvas &canvas);
    void draw(int32_t x, int32_t y, float width, float height, uint32_t foreground, uint32_t mask,
              uint32_t background, float scale);

private:
    ShaderProgram m_program;
    int32_t m_position = -1, m_texCoord = -1, m_transform = -1;
    int32_t m_foreground = -1, m_background = -1, m_mask = -1, m_scale = -1;
    OpenGLCanvas &m_canvas;
};

class Fade {
public:
    explicit Fade(OpenGLCanvas &canvas);
    virtual ~Fade() {}
    // Draws the texture premultiplied by its alpha times alpha; false without a program.
    virtual bool draw(uint32_t texture, float width, float height, float dx, float dy, float alpha);

private:
    ShaderProgram m_program;
    int32_t m_position = -1, m_texCoord = -1, m_transform = -1, m_texture = -1, m_alpha = -1;
    OpenGLCanvas &m_canvas;
};

// The transform as GL's column-major mat3 of the row-vector matrix (not transposed).
void toGLMatrix(const QuorTransform &t, float out[9]);

// Draws a width x height quad (texture coordinates 0..1) as a strip through the bound program's
// position, texture-coordinate and transform slots.
void drawTexturedQuad(int32_t position, int32_t texCoord, int32_t transform, float width, float height,
                      const QuorTransform &t);

}  // namespace quor

#endif
