/*
 * Draws a texture through a shader that looks its filter weights up in a small kernel texture.
 * init has to come first: it fetches the program and its locations, then calls
 * createKernelTexture, the virtual step through which BicubicMN supplies another table. m_shader
 * doubles as the ready flag: a failure in init or in the upload leaves it null, and draw then
 * returns false. The weight tables are computed on the CPU by static functions that need no GL
 * context.
 */
#include "graphics/gpu/Bicubic.h"

#include <GLES2/gl2.h>

#include <cmath>

#include "graphics/GLResources.h"
#include "graphics/OpenGLCanvas.h"
#include "graphics/gpu/Geometry2D.h"

namespace quor {

namespace {

const int32_t kBSplineEntries = 256;
const int32_t kMitchellNetravaliEntries = 512;

// The Mitchell-Netravali cubic at t >= 0, divided by 6.
double mitchellNetravali(double t)
{
    // With b = c = 1/3 the two pieces meet: both give about 0.056 at t = 1. The curve peaks at
    // about 0.889 for t = 0 and reaches 0 at t = 2.
    const double b = 0.33333334f, c = 0.33333334f;
    if (t < 1)
        return ((12 - 9 * b - 6 * c) * t * t * t + (-18 + 12 * b + 6 * c) * t * t + (6 - 2 * b)) / 6;
    // This outer piece dips below zero, to about -0.035 at t = 1.5, so the table needs a format
    // that holds signed values.
    if (t < 2)
        return ((-b - 6 * c) * t * t * t + (6 * b + 30 * c) * t * t + (-12 * b - 48 * c) * t + (8 * b + 24 * c)) / 6;
    return 0;
}

}  // namespace

Bicubic::Bicubic() : Bicubic(kShaderBicubicFourTaps) {}

Bicubic::Bicubic(int32_t shaderKind) : m_shaderKind(shaderKind) {}

Bicubic::~Bicubic()
{
    if (m_kernelTexture != 0) {
        deleteGLTextures(1, &m_kernelTexture);
        m_kernelTexture = 0;
    }
    m_shader.reset();
}

void Bicubic::init(OpenGLCanvas *canvas)
{
    m_canvas = canvas;
    m_shader = canvas ? createShaderProgram(m_shaderKind) : nullptr;
    if (!m_shader) return;
    m_transformUniform = m_shader->uniformLocation("aTransform");
    m_textureUniform = m_shader->uniformLocation("uTexture1");
    m_dimensionUniform = m_shader->uniformLocation("dimension");
    m_positionAttribute = m_shader->attributeLocation("aPosition");
    m_texCoordAttribute = m_shader->attributeLocation("aTexCoord");
    m_kernelUniform = m_shader->uniformLocation("uKernel");
    // draw casts these locations to unsigned, where -1 would become a huge attribute index. The
    // uniforms need no such check, since GL ignores a write to location -1.
    if (m_positionAttribute < 0 || m_texCoordAttribute < 0) {
        m_shader.reset();
        return;
    }
    // Called from here and not from the constructor, where the call would not reach BicubicMN's
    // override.
    createKernelTexture();
}

void Bicubic::createKernelTexture() { uploadKernel(bsplineKernel()); }

void Bicubic::uploadKernel(const std::vector<float> &entries)
{
    GLLockHolder hold;
    // A repeated init comes through here again, so the earlier texture is given up before its name
    // is overwritten.
    if (m_kernelTexture != 0) {
        deleteGLTextures(1, &m_kernelTexture);
        m_kernelTexture = 0;
    }
    // Errors of earlier calls are not this upload's (GL keeps at most one per kind).
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    m_kernelTexture = name;
    glBindTexture(GL_TEXTURE_2D, name);
    // GL's default minification filter needs mipmaps, and this texture has none; it would count as
    // incomplete without this setting. Linear reads blend neighbouring entries, and clamping keeps
    // the first and last from blending into each other.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Four floats make one texel, so 1024 floats become a row of 256 and 2048 a row of 512.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(entries.size() / 4), 1, 0, GL_RGBA, GL_FLOAT, entries.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // A zero name means GL made no texture. Dropping the program as well is what makes isReady and
    // draw report the failure.
    if (name == 0 || glGetError() != GL_NO_ERROR) {
        if (name != 0) deleteGLTextures(1, &m_kernelTexture);
        m_kernelTexture = 0;
        m_shader.reset();
    }
}

bool Bicubic::draw(uint32_t texture, float width, float height, float tx, float ty, float u, float v, float du,
                   float dv)
{
    if (!m_shader || !m_canvas) return false;
    GLLockHolder hold;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, m_kernelTexture);

    // Corners in triangle strip order; texCoords below must keep the same order.
    const float positions[8] = {0, 0, width, 0, 0, height, width, height};
    float x0, x1, y0, y1;
    textureSpan(u, du, x0, x1);
    textureSpan(v, dv, y0, y1);
    const float texCoords[8] = {x0, y0, x1, y0, x0, y1, x1, y1};

    glUseProgram(m_shader->getProgram());
    glUniform1i(m_textureUniform, 0);
    glUniform1i(m_kernelUniform, 1);
    glVertexAttribPointer(GLuint(m_positionAttribute), 2, GL_FLOAT, GL_FALSE, 0, positions);
    glEnableVertexAttribArray(GLuint(m_positionAttribute));
    glVertexAttribPointer(GLuint(m_texCoordAttribute), 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glEnableVertexAttribArray(GLuint(m_texCoordAttribute));

    // The offset goes through the canvas's own stack so that it combines with the current
    // transform. The frame can be restored before the draw because the matrix has been uploaded by
    // then.
    const bool moved = tx != 0 || ty != 0;
    if (moved) {
        m_canvas->saveFrame();
        m_canvas->translate(tx, ty);
    }
    float matrix[9];
    toGLMatrix(m_canvas->topTransform(), matrix);
    glUniformMatrix3fv(m_transformUniform, 1, GL_FALSE, matrix);
    const float dimension[2] = {width, height};
    glUniform2fv(m_dimensionUniform, 1, dimension);
    if (moved) m_canvas->restoreFrame();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // The arrays point into this frame: they must not stay enabled for later draws.
    glDisableVertexAttribArray(GLuint(m_positionAttribute));
    glDisableVertexAttribArray(GLuint(m_texCoordAttribute));
    // Ends with unit 0 active, after unbinding both textures.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    return true;
}

std::vector<float> Bicubic::bsplineKernel()
{
    std::vector<float> entries(size_t(kBSplineEntries) * 4);
    for (int32_t i = 0; i < kBSplineEntries; ++i) {
        // Dividing by 255 makes the first entry a = 0 and the last exactly a = 1. The weights
        // there are 1, 4, 1, 0 and 0, 1, 4, 1.
        const float a = float(i) / float(kBSplineEntries - 1);
        const float a2 = a * a, a3 = a2 * a;
        float *entry = &entries[size_t(i) * 4];
        entry[0] = 3 * a2 - a3 - 3 * a + 1;
        entry[1] = 3 * a3 - 6 * a2 + 4;
        entry[2] = 3 * a2 - 3 * a3 + 3 * a + 1;
        entry[3] = a3;
    }
    return entries;
}

std::vector<float> Bicubic::mitchellNetravaliKernel()
{
    std::vector<float> entries(size_t(kMitchellNetravaliEntries) * 4);
    for (int32_t i = 0; i < kMitchellNetravaliEntries; ++i) {
        const double x = double(i) / (kMitchellNetravaliEntries - 1);
        float *entry = &entries[size_t(i) * 4];
        // The four weights belong to texels at distances 1 + x, x, 1 - x and 2 - x from the
        // sample. At x = 0 they are about 0.056, 0.889, 0.056 and 0.
        entry[0] = float(mitchellNetravali(std::fabs(x + 1)));
        entry[1] = float(mitchellNetravali(std::fabs(x)));
        entry[2] = float(mitchellNetravali(std::fabs(1 - x)));
        entry[3] = float(mitchellNetravali(std::fabs(2 - x)));
    }
    return entries;
}

void Bicubic::textureSpan(float start, float extent, float &first, float &second)
{
    // A start of 1 with an extent of -1 gives 0 and 1, the same span as a start of 0 with an
    // extent of 1.
    if (extent >= 0) {
        first = start;
        second = start + extent;
    } else {
        first = start + extent;
        second = start;
    }
}

BicubicMN::BicubicMN() : Bicubic(kShaderBicubicSixteenTaps) {}

void BicubicMN::createKernelTexture() { uploadKernel(mitchellNetravaliKernel()); }

}  // namespace quor
