/*
 * Keeps the name, size and format of an uploaded texture as given at construction, and deletes the
 * GL name on destruction; the getters make no GL call.
 */
#include "GLWorks/GLTexture.h"

#include <GLES2/gl2.h>

namespace GLWorks {

GLTexture::GLTexture(unsigned int name, int width, int height, unsigned int pixelFormat)
    : m_name(name), m_width(width), m_height(height), m_pixelFormat(pixelFormat)
{
}

GLTexture::~GLTexture()
{
    const GLuint name = m_name;
    glDeleteTextures(1, &name);
}

unsigned int GLTexture::getName() const
{
    return m_name;
}

int GLTexture::getWidth() const
{
    return m_width;
}

int GLTexture::getHeight() const
{
    return m_height;
}

unsigned int GLTexture::getPixelFormat() const
{
    return m_pixelFormat;
}

} // namespace GLWorks
