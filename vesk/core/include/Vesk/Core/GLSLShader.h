#pragma once

#include <Vesk/Core/Export.h>

namespace Vesk {
namespace Core {

namespace ShaderType {
// The GL ES shader-type constants themselves; handed to the GL unchanged.
enum eShaderType { eVertexShader = 0x8B31, eFragmentShader = 0x8B30 };
}

// One compiled GLSL ES shader. Made and destroyed on the thread that has the GL context
// current. Not copyable: the object owns its GL shader and deletes it once.
class VESK_CORE_API GLSLShader {
public:
    // Creates and compiles the shader. Throws GLESException (after printing the reason and
    // the compiler's log) when the platform has no compiler, no shader name is left or the
    // source does not compile; nothing is left behind then.
    GLSLShader(ShaderType::eShaderType type, char const* source);
    ~GLSLShader();

    GLSLShader(GLSLShader const&) = delete;
    GLSLShader& operator=(GLSLShader const&) = delete;

    unsigned int getShaderID() const { return m_shaderID; }
    ShaderType::eShaderType getShaderType() const { return m_shaderType; }

private:
    unsigned int m_shaderID;
    ShaderType::eShaderType m_shaderType;
};

} // namespace Core
} // namespace Vesk
