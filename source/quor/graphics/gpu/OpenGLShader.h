// The renderer's GLSL ES programs: six fixed rows of vertex and fragment sources (0 textured
// quad, 1 solid colour, 2 magnifier, 3 and 4 bicubic filters, 5 fade), compiled, linked and
// validated on demand under the GL lock. A program is deleted with its last holder.
#ifndef QUOR_GRAPHICS_GPU_OPENGLSHADER_H
#define QUOR_GRAPHICS_GPU_OPENGLSHADER_H

#include <cstdint>
#include <memory>

namespace quor {

namespace OpenGLShaders {

class __Shader {
public:
    __Shader() {}
    ~__Shader();
    __Shader(const __Shader &) = delete;
    __Shader &operator=(const __Shader &) = delete;

    // Compiles both sources and links them; the program name stays 0 when any step fails.
    void build(const char *vertexSource, const char *fragmentSource);
    // False (name 0) for a null source or a failed compile; the caller deletes the shader.
    bool compileShader(uint32_t type, const char *source, uint32_t &name);
    bool link(uint32_t vertexShader, uint32_t fragmentShader);
    bool validate();
    int32_t uniformLocation(const char *name);
    int32_t attributeLocation(const char *name);

    uint32_t getProgram() const { return m_program; }

private:
    uint32_t m_program = 0;
};

}  // namespace OpenGLShaders

typedef std::shared_ptr<OpenGLShaders::__Shader> ShaderProgram;

enum : int32_t {
    kShaderTexture = 0,
    kShaderSolidColor = 1,
    kShaderMagnifier = 2,
    kShaderBicubicFourTaps = 3,
    kShaderBicubicSixteenTaps = 4,
    kShaderFade = 5,
    kShaderRows = 6
};

// A built and validated program of the row; empty for another row or any failure.
ShaderProgram createShaderProgram(int32_t row);
// The sources of the row; false (outputs untouched) for another row.
bool getShaderSources(int32_t row, const char *&vertexSource, const char *&fragmentSource);
// Null for another row.
const char *getVertexShaderSource(int32_t row);
const char *getFragmentShaderSource(int32_t row);

}  // namespace quor

#endif
