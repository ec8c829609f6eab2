/*
 * Draws plain coloured triangles and textured quads under an OpenGL canvas's current transform. In
 * Geometry2D, rectangles, filled paths and stroked paths are all turned into triangle lists for
 * drawTriangles; Magnifier and Fade set up their textures and blending and share drawTexturedQuad.
 * Each class fetches its program and locations when constructed, and without a program its draws
 * do nothing. The transform is read from the canvas at each draw, under the GL lock, so changes
 * made between draws take effect.
 */
#include "graphics/gpu/Geometry2D.h"

#include <GLES2/gl2.h>

#include <cmath>

#include "graphics/GLResources.h"
#include "graphics/OpenGLCanvas.h"

namespace quor {

namespace {

// The whole texture, with its corners in the same strip order as quadPositions.
const float kQuadTexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};

void quadPositions(float width, float height, float out[8])
{
    const float p[8] = {0, 0, width, 0, 0, height, width, height};
    for (int i = 0; i < 8; ++i) out[i] = p[i];
}

// The canvas's top transform moved by (dx, dy) in user space.
QuorTransform movedTop(OpenGLCanvas &canvas, float dx, float dy)
{
    // A copy, so the canvas's own transform is not moved.
    QuorTransform t = canvas.topTransform();
    if (dx != 0 || dy != 0) t.concat(QuorTransform::makeTranslate(dx, dy));
    return t;
}

}  // namespace

void toGLMatrix(const QuorTransform &t, float out[9])
{
    // GL reads the array column by column, and OpenGL ES 2 does not accept a transpose flag, so
    // the order has to be right here. The translation, m20 and m21, lands in out[6] and out[7],
    // the third column.
    out[0] = float(t.m00), out[1] = float(t.m01), out[2] = float(t.m02);
    out[3] = float(t.m10), out[4] = float(t.m11), out[5] = float(t.m12);
    out[6] = float(t.m20), out[7] = float(t.m21), out[8] = float(t.m22);
}

Geometry2D::Geometry2D(OpenGLCanvas &canvas, bool blend) : m_canvas(canvas), m_blend(blend)
{
    m_program = createShaderProgram(kShaderSolidColor);
    if (!m_program) return;
    m_position = m_program->attributeLocation("aPosition");
    m_transform = m_program->uniformLocation("aTransform");
    m_color = m_program->uniformLocation("vColor");
}

void Geometry2D::drawTriangles(const float *vertices, int32_t count, const float color[4])
{
    // The count is in vertices, three to a triangle, and each vertex is two floats, hence the
    // stride of 8 bytes below.
    if (!m_program || !vertices || count <= 0) return;
    GLLockHolder hold;
    glUseProgram(m_program->getProgram());
    // Blending that is already on is left with the caller's blend function. It is switched on
    // here, and off again at the end, just when m_blend asks for it and it was off; the function
    // set here then stays behind. GL_SRC_ALPHA expects a colour that is not premultiplied.
    const bool blending = glIsEnabled(GL_BLEND) == GL_TRUE;
    const bool enabled = m_blend && !blending;
    if (enabled) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glEnableVertexAttribArray(GLuint(m_position));
    glVertexAttribPointer(GLuint(m_position), 2, GL_FLOAT, GL_FALSE, 8, vertices);
    glUniform4fv(m_color, 1, color);
    float matrix[9];
    toGLMatrix(m_canvas.topTransform(), matrix);
    glUniformMatrix3fv(m_transform, 1, GL_FALSE, matrix);
    glDrawArrays(GL_TRIANGLES, 0, count);
    glDisableVertexAttribArray(GLuint(m_position));
    if (enabled) glDisable(GL_BLEND);
    glUseProgram(0);
}

void Geometry2D::fillRectangle(float x, float y, float width, float height, const float color[4])
{
    // Two triangles that share the diagonal from (x, y) to the opposite corner.
    const float v[12] = {x, y, x + width, y, x + width, y + height, x, y, x + width, y + height, x, y + height};
    drawTriangles(v, 6, color);
}

void Geometry2D::fillPaths(const SubPaths &paths, const float color[4])
{
    // Counted first so that the vector can be reserved in one go: a path of n points gives n - 2
    // triangles, five points giving three. Paths under three points are left out of both loops,
    // which must agree.
    size_t triangles = 0;
    for (const auto &path : paths)
        if (path.size() >= 3) triangles += path.size() - 2;
    // Set before the early return, so that a call with nothing to fill reports 0. It counts the
    // triangles built, even when there is no program to draw them.
    m_lastTriangles = int32_t(triangles);
    if (triangles == 0) return;
    std::vector<float> v;
    v.reserve(triangles * 6);
    for (const auto &path : paths) {
        if (path.size() < 3) continue;
        // A fan around the path's first point. The path need not repeat that point at its end; if
        // it does, the last triangle has no area.
        for (size_t i = 1; i + 1 < path.size(); ++i) {
            const PointF *p[3] = {&path[0], &path[i], &path[i + 1]};
            for (const PointF *q : p) {
                v.push_back(q->x);
                v.push_back(q->y);
            }
        }
    }
    drawTriangles(v.data(), int32_t(v.size() / 2), color);
}

void Geometry2D::strokePaths(const SubPaths &paths, const float color[4], float width)
{
    static const double kPiOnce = 4 * std::atan(1.0);
    // Half the width goes to each side of the centre line.
    const float h = width * 0.5f;
    std::vector<float> v;
    for (const auto &path : paths) {
        // Each segment becomes a quad of its own, with no joins or caps added between or after
        // them. A path of one point gives nothing.
        for (size_t i = 1; i < path.size(); ++i) {
            const PointF a = path[i - 1], b = path[i];
            float nx, ny;
            // Vertical segments are taken out first because the slope below would divide by zero.
            // A repeated point lands here too and gives a quad without area, which still counts as
            // two triangles.
            if (a.x == b.x) {
                nx = h, ny = 0;
            } else if (a.y == b.y) {
                nx = 0, ny = h;
            } else {
                // The slope's angle less 90 degrees is the direction of the normal. From (0, 0) to
                // (3, 3) at width 2 the angle is 45, the normal points at -45 and the offset is
                // about (0.71, -0.71). Its sign does not matter, since the quad uses both sides.
                const double slope = double(a.y - b.y) / double(a.x - b.x);
                const double degrees = std::atan(slope) * 180 / kPiOnce;
                const double u = (degrees - 90) * kPiOnce / 180;
                nx = float(std::cos(u) * h), ny = float(std::sin(u) * h);
            }
            const float quad[12] = {a.x + nx, a.y + ny, b.x + nx, b.y + ny, b.x - nx, b.y - ny,
                                    a.x + nx, a.y + ny, b.x - nx, b.y - ny, a.x - nx, a.y - ny};
            v.insert(v.end(), quad, quad + 12);
        }
    }
    // Six floats make a triangle, two a vertex.
    m_lastTriangles = int32_t(v.size() / 6);
    if (!v.empty()) drawTriangles(v.data(), int32_t(v.size() / 2), color);
}

Magnifier::Magnifier(OpenGLCanvas &canvas) : m_canvas(canvas)
{
    m_program = createShaderProgram(kShaderMagnifier);
    if (!m_program) return;
    m_position = m_program->attributeLocation("aPosition");
    m_texCoord = m_program->attributeLocation("aTexCoord");
    m_transform = m_program->uniformLocation("aTransform");
    m_foreground = m_program->uniformLocation("fgTexture");
    m_background = m_program->uniformLocation("bgTexture");
    m_mask = m_program->uniformLocation("maskTexture");
    m_scale = m_program->uniformLocation("magScale");
}

void Magnifier::draw(int32_t x, int32_t y, float width, float height, uint32_t foreground, uint32_t mask,
                     uint32_t background, float scale)
{
    // All three textures are needed; a zero name for one of them skips the draw before GL is
    // touched.
    if (!m_program || foreground == 0 || mask == 0 || background == 0) return;
    GLLockHolder hold;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, foreground);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, background);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, mask);
    glUseProgram(m_program->getProgram());
    glUniform1i(m_foreground, 0);
    glUniform1i(m_background, 1);
    glUniform1i(m_mask, 2);
    glEnable(GL_BLEND);
    // Takes the shader's output as premultiplied: its colour is added as it is, over the target
    // scaled by one minus its alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The shader gets the reciprocal, so a scale of 2 arrives as 0.5 on both axes.
    glUniform2f(m_scale, 1 / scale, 1 / scale);
    drawTexturedQuad(m_position, m_texCoord, m_transform, width, height, movedTop(m_canvas, float(x), float(y)));
    // Blending ends up off even if it was on before the call, unlike in drawTriangles.
    glDisable(GL_BLEND);
    // Unit 0 comes last so that it is the active one afterwards.
    for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glUseProgram(0);
}

Fade::Fade(OpenGLCanvas &canvas) : m_canvas(canvas)
{
    m_program = createShaderProgram(kShaderFade);
    if (!m_program) return;
    m_position = m_program->attributeLocation("aPosition");
    m_texCoord = m_program->attributeLocation("aTexCoord");
    m_transform = m_program->uniformLocation("aTransform");
    m_texture = m_program->uniformLocation("uTexture1");
    m_alpha = m_program->uniformLocation("uAlpha");
}

bool Fade::draw(uint32_t texture, float width, float height, float dx, float dy, float alpha)
{
    if (!m_program) return false;
    GLLockHolder hold;
    // Blends as Magnifier does, and likewise leaves blending off at the end.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(m_program->getProgram());
    glUniform1i(m_texture, 0);
    glUniform1f(m_alpha, alpha);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    drawTexturedQuad(m_position, m_texCoord, m_transform, width, height, movedTop(m_canvas, dx, dy));
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glDisable(GL_BLEND);
    return true;
}

void drawTexturedQuad(int32_t position, int32_t texCoord, int32_t transform, float width, float height,
                      const QuorTransform &t)
{
    // The program must be in use and its textures bound before the call, because the uniform goes
    // to the current program. The positions are read from this frame while glDrawArrays runs, so
    // both arrays are disabled again before it is gone.
    float positions[8];
    quadPositions(width, height, positions);
    glEnableVertexAttribArray(GLuint(position));
    glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 0, positions);
    glEnableVertexAttribArray(GLuint(texCoord));
    glVertexAttribPointer(GLuint(texCoord), 2, GL_FLOAT, GL_FALSE, 0, kQuadTexCoords);
    float matrix[9];
    toGLMatrix(t, matrix);
    glUniformMatrix3fv(transform, 1, GL_FALSE, matrix);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(GLuint(position));
    glDisableVertexAttribArray(GLuint(texCoord));
}

}  // namespace quor
