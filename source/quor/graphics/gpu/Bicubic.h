// Bicubic resampling of a GL texture on the GPU, drawn with the current transform of an
// OpenGL canvas: Bicubic with the uniform cubic B-spline in four bilinear reads per pixel
// (the source texture must filter linearly), BicubicMN with the Mitchell-Netravali cubic
// (B = C = 1/3) in sixteen reads. Each filter keeps a one-row float RGBA kernel texture, so
// the GL implementation must take float textures (OES_texture_float); without them, or
// without its program, a filter draws nothing. init, draw and destruction run on a thread
// whose current GL context is the canvas's; the destructor hands the kernel texture to
// deleteGLTextures, which defers it when called elsewhere.
#ifndef QUOR_GRAPHICS_GPU_BICUBIC_H
#define QUOR_GRAPHICS_GPU_BICUBIC_H

#include <cstdint>
#include <vector>

#include "graphics/gpu/OpenGLShader.h"

namespace quor {

class OpenGLCanvas;

class Bicubic {
public:
    Bicubic();
    virtual ~Bicubic();
    Bicubic(const Bicubic &) = delete;
    Bicubic &operator=(const Bicubic &) = delete;

    // Takes the program of the filter's kind and makes the kernel texture. The canvas is not
    // owned and must outlive the filter; a null canvas leaves the filter unable to draw.
    virtual void init(OpenGLCanvas *canvas);
    // Draws the texture (width x height texels) as a width x height quad moved by (tx, ty)
    // in canvas units, showing the source rectangle (u, v, du, dv) in texture coordinates;
    // a negative du or dv measures from the other edge and never mirrors. False, with no
    // GL call, before init or without a program.
    virtual bool draw(uint32_t texture, float width, float height, float tx, float ty, float u, float v, float du,
                      float dv);
    virtual void createKernelTexture();

    bool isReady() const { return m_shader != nullptr; }
    uint32_t getKernelTexture() const { return m_kernelTexture; }
    int32_t getShaderKind() const { return m_shaderKind; }

    // The kernel of the B-spline: 256 entries of four weights that sum to 6.
    static std::vector<float> bsplineKernel();
    // The kernel of the Mitchell-Netravali cubic: 512 entries of four weights that sum to 1.
    static std::vector<float> mitchellNetravaliKernel();
    // The two texture coordinates of a span starting at start and extending by extent,
    // lower one first.
    static void textureSpan(float start, float extent, float &first, float &second);

protected:
    explicit Bicubic(int32_t shaderKind);
    // Uploads the entries (four floats each) as the kernel texture; on a GL error the
    // texture is deleted and the filter drops its program.
    void uploadKernel(const std::vector<float> &entries);

private:
    ShaderProgram m_shader;
    OpenGLCanvas *m_canvas = nullptr;
    int32_t m_positionAttribute = -1;
    int32_t m_texCoordAttribute = -1;
    int32_t m_transformUniform = -1;
    int32_t m_textureUniform = -1;
    int32_t m_dimensionUniform = -1;
    int32_t m_kernelUniform = -1;
    uint32_t m_kernelTexture = 0;
    int32_t m_shaderKind;
};

class BicubicMN : public Bicubic {
public:
    BicubicMN();
    void createKernelTexture() override;
};

}  // namespace quor

#endif
