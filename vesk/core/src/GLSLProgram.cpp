/*
 * Wraps OpenGL ES 2.0 shaders and programs so that a constructor either yields a usable object or
 * throws GLESException. A program compiles its two shaders first, then links them, and owns all
 * three GL objects until it is destroyed. Locations are looked up by name and cached per program;
 * a lookup also leaves the program in use, so a uniform can be set straight after it. For drawing,
 * useScopedProgram() returns a runner that puts the program in use and clears it again when
 * destroyed.
 */
#include <Vesk/Core/GLSLProgram.h>
#include <Vesk/Core/GLSLShader.h>

#include <Vesk/Core/Exception.h>

#include <GLES2/gl2.h>

#include <cstdio>
#include <vector>

namespace Vesk {
namespace Core {

namespace {

char const kGLESError[] = "OpenGL ES 2.0 Error";

// Prints the object's info log and throws. The log goes to standard output only.
template <typename GetParameter, typename GetLog>
[[noreturn]] void reportInfoLog(GLuint object, GetParameter getParameter, GetLog getLog)
{
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null in this length, so 0 and 1 both mean that there is no text to
    // print.
    if (length < 2) {
        std::printf("ERROR:  OpenGL ES 2.0 Error\n");
    } else {
        std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
        getLog(object, length, nullptr, log.data());
        std::printf("ERROR:  OpenGL ES 2.0 Error: \n%s\n\n", log.data());
    }
    throw GLESException(kGLESError);
}

} // namespace

GLSLShader::GLSLShader(ShaderType::eShaderType type, char const* source)
    : m_shaderID(0), m_shaderType(type)
{
    GLboolean compiler = GL_FALSE;
    glGetBooleanv(GL_SHADER_COMPILER, &compiler);
    if (!compiler) {
        std::printf("ERROR:  We cannot compile this shader\n");
        throw GLESException("Not able to compile shaders on this platform");
    }
    // The enumerator goes to GL unchanged, so the values of eShaderType must equal GL's shader
    // type constants.
    GLuint const id = glCreateShader(static_cast<GLenum>(type));
    if (id == 0)
        throw GLESException("No more shaderIDs available.");
    if (!source)
        source = "";
    glShaderSource(id, 1, &source, nullptr);
    glCompileShader(id);
    GLint status = 0;
    glGetShaderiv(id, GL_COMPILE_STATUS, &status);
    if (status != 0) {
        m_shaderID = id;
        return;
    }
    std::printf("ERROR:  Failed to compile shader original src:%s\n", source);
    // The destructor does not run for a constructor that throws: the shader goes here.
    try {
        // The log can be read only while the shader exists, so the deletion waits for the catch
        // block.
        reportInfoLog(id, glGetShaderiv, glGetShaderInfoLog);
    } catch (...) {
        glDeleteShader(id);
        throw;
    }
}

GLSLShader::~GLSLShader() { glDeleteShader(m_shaderID); }

GLSLProgram::GLSLProgramRunner::GLSLProgramRunner(unsigned int programID) : m_programID(programID)
{
    glUseProgram(m_programID);
}

// Sets program 0, not the one used before, so runners do not nest: once an inner one ends, the
// outer one's program is out of use as well.
GLSLProgram::GLSLProgramRunner::~GLSLProgramRunner() { glUseProgram(0); }

GLSLProgram::GLSLProgram(char const* vertexSource, char const* fragmentSource)
    : m_programID(0),
      m_vertexShader(new GLSLShader(ShaderType::eVertexShader, vertexSource)),
      m_fragmentShader(new GLSLShader(ShaderType::eFragmentShader, fragmentSource))
{
    // A throw from here on destroys both shaders through their owners.
    GLuint const id = glCreateProgram();
    if (id == 0) {
        std::printf("ERROR:  No more programIDs available.\n");
        throw GLESException("No more programIDs available.");
    }
    glAttachShader(id, m_vertexShader->getShaderID());
    glAttachShader(id, m_fragmentShader->getShaderID());
    glLinkProgram(id);
    GLint status = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &status);
    if (status != 0) {
        m_programID = id;
        return;
    }
    std::printf("ERROR:  Failed to link program\n");
    try {
        reportInfoLog(id, glGetProgramiv, glGetProgramInfoLog);
    } catch (...) {
        glDeleteProgram(id);
        throw;
    }
}

GLSLProgram::~GLSLProgram()
{
    // Deleting the program detaches its shaders, so the shader deletions that follow can free
    // them.
    glDeleteProgram(m_programID);
    m_vertexShader.reset();
    m_fragmentShader.reset();
}

int GLSLProgram::getAttributeLocation(char const* name)
{
    glUseProgram(m_programID);
    std::string const key(name ? name : "");
    std::map<std::string, int>::const_iterator const found = m_attributeLocations.find(key);
    if (found != m_attributeLocations.end())
        return found->second;
    GLint const location = glGetAttribLocation(m_programID, key.c_str());
    // GL also answers -1 for a declared attribute that the linked program does not use. The
    // failure is not cached, so a repeated lookup asks GL again.
    if (location == -1) {
        std::printf("ERROR:  Attribute %s does not exist\n", key.c_str());
        throw GLESException("Attribute Name doesn't exists.");
    }
    m_attributeLocations[key] = location;
    return location;
}

int GLSLProgram::getUniformLocation(char const* name)
{
    glUseProgram(m_programID);
    std::string const key(name ? name : "");
    std::map<std::string, int>::const_iterator const found = m_uniformLocations.find(key);
    if (found != m_uniformLocations.end())
        return found->second;
    GLint const location = glGetUniformLocation(m_programID, key.c_str());
    if (location == -1) {
        std::printf("ERROR:  Uniform %s does not exist\n", key.c_str());
        throw GLESException("Uniform Name doesn't exists.");
    }
    m_uniformLocations[key] = location;
    return location;
}

void GLSLProgram::bindAttributeLocation(char const* name)
{
    glUseProgram(m_programID);
    int const location = getAttributeLocation(name);
    glBindAttribLocation(m_programID, static_cast<GLuint>(location), name);
}

void GLSLProgram::setUniformValue(char const* name, int value)
{
    glUseProgram(m_programID);
    glUniform1i(getUniformLocation(name), value);
}

// The caller must hold the returned pointer while drawing, as dropping it ends the use at once.
// The runner keeps just the id, so the program has to outlive it.
std::unique_ptr<GLSLProgram::GLSLProgramRunner> GLSLProgram::useScopedProgram() const
{
    return std::unique_ptr<GLSLProgramRunner>(new GLSLProgramRunner(m_programID));
}

} // namespace Core
} // namespace Vesk
