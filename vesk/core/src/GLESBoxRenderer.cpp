/*
 * Draws a textured rectangle with OpenGL ES 2. initGC builds the program, the texture names and
 * the vertex buffer; loadImageToGPU then fills a texture by index, and draw paints either one of
 * those or a texture owned elsewhere. finalizeGC releases the GL objects. These calls need the
 * same GL context to be current, or one that shares its objects.
 */
#include <Vesk/Utils/GLESBoxRenderer.h>

#include <Vesk/Core/Exception.h>
#include <Vesk/Core/GLSLProgram.h>
#include <Vesk/Feature/Image.h>

#include <GLWorks/GLTexture.h>

#include <GLES2/gl2.h>

#include <cstring>
#include <string>

namespace Vesk {
namespace Utils {

using Core::GLESException;
using Core::GLSLProgram;

namespace {

char const kBoxVertex[] = "precision mediump float;\n"
                          "attribute highp vec4 vertex;\n"
                          "uniform mediump mat4 modelview;\n"
                          "attribute highp vec2 texCoordIn;\n"
                          "varying vec2 texCoord;\n"
                          "void main()\n{\n    gl_Position = modelview * vertex;\n"
                          "    texCoord = texCoordIn;\n}\n";
// The sampled colour is passed on unchanged, so premultiplied pixels reach the blending stage
// still premultiplied.
char const kBoxFragment[] = "precision mediump float;\n"
                            "uniform sampler2D texture;\n"
                            "varying vec2 texCoord;\n"
                            "void main()\n{\n    gl_FragColor = texture2D(texture, texCoord);\n}\n";

} // namespace

// Texture v runs from 0 at the top to 1 at the bottom, so an image stored top row first
// shows upright.
float const GLESBoxRenderer::kInitialVertices[NUM_VERTICES][VERTEX_STRIDE] = {
    {-1.0f, -1.0f, 0.0f, 0.0f, 1.0f},
    {1.0f, -1.0f, 0.0f, 1.0f, 1.0f},
    {-1.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {1.0f, 1.0f, 0.0f, 1.0f, 0.0f},
};

// A null m_program marks the renderer as not set up; drawInternal and finalizeGC test for it.
GLESBoxRenderer::GLESBoxRenderer()
    : m_textureCount(0), m_program(nullptr), m_vertices(), m_modelMatrix(), m_modelViewLocation(0),
      m_vertexBuffer(0), m_vertexLocation(0), m_texCoordLocation(0), m_textureLocation(0), m_textures(nullptr)
{
}

// The GL objects are released by finalizeGC on the GL thread, not here.
GLESBoxRenderer::~GLESBoxRenderer() {}

void GLESBoxRenderer::initGC(unsigned int textureCount)
{
    // Stays 0 until the names exist, so if a step before that throws, textureAt refuses every
    // index and finalizeGC deletes no textures.
    m_textureCount = 0;
    m_program = new GLSLProgram(kBoxVertex, kBoxFragment);
    // Held until the method ends, since the glUniform calls below act on the program in use.
    std::unique_ptr<GLSLProgram::GLSLProgramRunner> runner = m_program->useScopedProgram();
    m_modelViewLocation = m_program->getUniformLocation("modelview");
    std::memcpy(m_vertices, kInitialVertices, sizeof(m_vertices));
    setupModelView();
    // At least one element, zeroed, so the table is non-null even for a count of 0; textureAt
    // still refuses every index then.
    m_textures = new unsigned int[textureCount ? textureCount : 1]();
    if (textureCount)
        glGenTextures(static_cast<GLsizei>(textureCount), m_textures);
    m_textureCount = textureCount;
    setupVBOs();
    // The matrix is uploaded only here. A later change to m_modelMatrix would not reach the shader
    // without another upload.
    glUniformMatrix4fv(m_modelViewLocation, 1, GL_FALSE, m_modelMatrix);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(m_textureLocation, 0);
    glDisableVertexAttribArray(m_texCoordLocation);
    glDisableVertexAttribArray(m_vertexLocation);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GLESBoxRenderer::setupModelView()
{
    std::memset(m_modelMatrix, 0, sizeof(m_modelMatrix));
    m_modelMatrix[MODEL_SCALEX_IDX] = 1.0f;
    m_modelMatrix[MODEL_SCALEY_IDX] = 1.0f;
    m_modelMatrix[MODEL_SCALEZ_IDX] = 1.0f;
    m_modelMatrix[MODEL_HOMOG_IDX] = 1.0f;
}

void GLESBoxRenderer::setupVBOs()
{
    glGenBuffers(1, &m_vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    // GL copies the vertices, so later changes to m_vertices do not affect what is drawn.
    glBufferData(GL_ARRAY_BUFFER, sizeof(m_vertices), m_vertices, GL_STATIC_DRAW);
    m_texCoordLocation = m_program->getAttributeLocation("texCoordIn");
    m_vertexLocation = m_program->getAttributeLocation("vertex");
    m_textureLocation = m_program->getUniformLocation("texture");
}

void GLESBoxRenderer::activateVBOs()
{
    // Must come before the pointer calls: they record the buffer bound at that moment and read
    // their last argument as a byte offset into it.
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glEnableVertexAttribArray(m_vertexLocation);
    glEnableVertexAttribArray(m_texCoordLocation);
    // Each row holds three position floats and then two texture floats, so with 4-byte floats the
    // texture coordinates start at byte 12 and rows are 20 bytes apart.
    GLsizei const stride = VERTEX_STRIDE * sizeof(float);
    glVertexAttribPointer(m_vertexLocation, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(m_texCoordLocation, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void const*>(3 * sizeof(float)));
}

void GLESBoxRenderer::deactivateVBOs()
{
    glDisableVertexAttribArray(m_texCoordLocation);
    glDisableVertexAttribArray(m_vertexLocation);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Maps a caller's index to a GL texture name. With two textures, 0 and 1 are accepted and 2
// throws; before initGC and after finalizeGC every index throws.
unsigned int GLESBoxRenderer::textureAt(unsigned long long index) const
{
    // Only the low 32 bits of an index count; GL would read past the table otherwise.
    unsigned int const slot = static_cast<unsigned int>(index);
    if (!m_textures || slot >= m_textureCount)
        throw GLESException("texture index " + std::to_string(slot) + " is not below the texture count " +
                            std::to_string(m_textureCount));
    return m_textures[slot];
}

void GLESBoxRenderer::loadImageToGPU(Feature::ImageContainer* image, unsigned long long index)
{
    // All checks, including the index lookup, run before the first GL call, so a rejected image
    // leaves the GL state untouched.
    if (!image)
        throw GLESException("no image to upload");
    if (image->getBytesPerPixel() != 4)
        throw GLESException("an image of " + std::to_string(image->getBytesPerPixel()) +
                            " bytes a pixel cannot be uploaded as RGBA");
    unsigned int const name = textureAt(index);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    // The default minifying filter needs mipmaps, and none are uploaded. Clamping is also what
    // OpenGL ES 2 requires for sizes that are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // GL copies the pixels before returning, so the image need not outlive this call. Loading the
    // same index again replaces its contents.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image->getWidth()),
                 static_cast<GLsizei>(image->getHeight()), 0, GL_RGBA, GL_UNSIGNED_BYTE, image->getPixels());
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GLESBoxRenderer::draw(unsigned long long index) { drawInternal(static_cast<int>(textureAt(index))); }

void GLESBoxRenderer::draw(boost::shared_ptr<GLWorks::GLTexture> texture)
{
    if (!texture)
        throw GLESException("no texture to draw");
    unsigned int const name = texture->getName();
    texture.reset();
    drawInternal(static_cast<int>(name));
}

// Both draw overloads end here. The texture name travels as an int and is cast back to the same
// unsigned value.
void GLESBoxRenderer::drawInternal(int textureName)
{
    if (!m_program)
        throw GLESException("the box renderer has no program");
    std::unique_ptr<GLSLProgram::GLSLProgramRunner> runner = m_program->useScopedProgram();
    glActiveTexture(GL_TEXTURE0);
    activateVBOs();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureName));
    // Half-transparent red, stored as (0.5, 0, 0, 0.5), over white gives (1, 0.5, 0.5). Blending
    // is left disabled afterwards, whatever its state was before.
    glEnable(GL_BLEND);
    // Premultiplied alpha: the source adds its colour whatever its alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The strip forms two triangles that share the bottom-right and top-left corners, so the row
    // order in kInitialVertices matters.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, NUM_VERTICES);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    deactivateVBOs();
}

void GLESBoxRenderer::finalizeGC()
{
    // The attribute locations are looked up through the program, so they mean nothing without one.
    if (m_program) {
        glDisableVertexAttribArray(m_texCoordLocation);
        glDisableVertexAttribArray(m_vertexLocation);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (m_vertexBuffer)
        glDeleteBuffers(1, &m_vertexBuffer);
    // Handles, pointers and the count are reset as they are released, so a second call deletes
    // nothing twice and initGC can run again.
    m_vertexBuffer = 0;
    if (m_textures && m_textureCount)
        glDeleteTextures(static_cast<GLsizei>(m_textureCount), m_textures);
    delete[] m_textures;
    m_textures = nullptr;
    m_textureCount = 0;
    delete m_program;
    m_program = nullptr;
}

} // namespace Utils
} // namespace Vesk
