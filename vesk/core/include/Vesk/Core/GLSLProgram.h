#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Core/GLSLShader.h>

#include <map>
#include <memory>
#include <string>

namespace Vesk {
namespace Core {

// A linked GLSL ES program that owns its vertex and fragment shaders and caches the
// locations of its attributes and uniforms. Every operation runs on the thread that has the
// GL context current; the caches are not synchronised. Not copyable: the program owns its GL
// objects and deletes them once. Users share a program through a shared pointer.
class VESK_CORE_API GLSLProgram {
public:
    // Makes its program current for the length of a scope: glUseProgram(id) on construction,
    // glUseProgram(0) on destruction, whatever was current before.
    class VESK_CORE_API GLSLProgramRunner {
    public:
        explicit GLSLProgramRunner(unsigned int programID);
        ~GLSLProgramRunner();

        GLSLProgramRunner(GLSLProgramRunner const&) = delete;
        GLSLProgramRunner& operator=(GLSLProgramRunner const&) = delete;

    private:
        unsigned int m_programID;
    };

    // Compiles both shaders and links them. Throws GLESException on a compile or link
    // failure; the shaders and program made so far are deleted then.
    GLSLProgram(char const* vertexSource, char const* fragmentSource);
    // Deletes the program, then the vertex shader, then the fragment shader.
    ~GLSLProgram();

    GLSLProgram(GLSLProgram const&) = delete;
    GLSLProgram& operator=(GLSLProgram const&) = delete;

    // The location of an active attribute or uniform, cached by name. Each lookup leaves the
    // program current. A name the program lacks prints a line and throws GLESException; it
    // is not cached, so a later lookup asks the GL again.
    int getAttributeLocation(char const* name);
    int getUniformLocation(char const* name);

    // Makes the program current and binds the attribute to the location it already has.
    void bindAttributeLocation(char const* name);
    // Makes the program current and sets an int (sampler or integer) uniform.
    void setUniformValue(char const* name, int value);

    // Makes the program current until the returned runner is destroyed.
    std::unique_ptr<GLSLProgramRunner> useScopedProgram() const;

    unsigned int getProgramID() const { return m_programID; }

private:
    unsigned int m_programID;
    std::unique_ptr<GLSLShader> m_vertexShader;
    std::unique_ptr<GLSLShader> m_fragmentShader;
    std::map<std::string, int> m_attributeLocations;
    std::map<std::string, int> m_uniformLocations;
};

} // namespace Core
} // namespace Vesk
