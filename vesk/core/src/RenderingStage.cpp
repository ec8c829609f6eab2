/*
 * Creates and frees an OpenGL ES framebuffer backed by a texture, and attaches one to a rendering
 * stage next to its root plug-in container. A stage starts with a container but no buffer;
 * initOffscreenBuffer or setOffscreenBuffer supplies one, and without it activate() and
 * getTextureID() throw. Buffers are held by shared pointer, so the GL objects are deleted when the
 * last holder lets go. A GL context must be current whenever a buffer is created, activated or
 * destroyed.
 */
#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/RenderingStage.h>

#include <boost/make_shared.hpp>

#include <GLES2/gl2.h>

#include <cstdio>
#include <stdexcept>

namespace Vesk {
namespace Core {

OffscreenBuffer::OffscreenBuffer(int width, int height, Types::Color const& clearColor, bool withDepth)
    : m_texture(0), m_depthRenderbuffer(0), m_framebuffer(0), m_width(width), m_height(height), m_hasDepth(withDepth)
{
    // Tested before any GL name is generated, so a refused size leaves nothing to free.
    if (width == 0 || height == 0)
        throw std::range_error("Please inform width and height to create an offscreen buffer.");
    glGenTextures(1, &m_texture);
    if (m_hasDepth)
        glGenRenderbuffers(1, &m_depthRenderbuffer);
    glGenFramebuffers(1, &m_framebuffer);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // With only level 0 uploaded, the default mipmapping filter would leave the texture
    // incomplete; OpenGL ES 2.0 also needs edge clamping when a side isn't a power of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_CLAMP_TO_EDGE));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(GL_CLAMP_TO_EDGE));
    if (m_hasDepth) {
        glBindRenderbuffer(GL_RENDERBUFFER, m_depthRenderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    if (m_hasDepth)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthRenderbuffer);
    // The new framebuffer is still bound when the constructor ends, and the clear colour stays set
    // in the context, so later drawing starts from that state.
    glClearColor(clearColor.getRed(), clearColor.getGreen(), clearColor.getBlue(), clearColor.getAlpha());
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, 0);
}

OffscreenBuffer::~OffscreenBuffer()
{
    // Leaves the default framebuffer bound, even if another buffer was active.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_framebuffer);
    if (m_hasDepth) {
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glDeleteRenderbuffers(1, &m_depthRenderbuffer);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &m_texture);
}

void OffscreenBuffer::activate() const { glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer); }
unsigned int OffscreenBuffer::getTextureID() const { return m_texture; }
Types::Dimension2D OffscreenBuffer::getDimension()
{
    return Types::Dimension2D(static_cast<uint32_t>(m_width), static_cast<uint32_t>(m_height));
}

RenderingStage::RenderingStage() : m_rootContainer(boost::make_shared<PluginGroup>()) {}
// A copy shares the container and the buffer with its source, but replacing the buffer in one
// doesn't affect the other.
RenderingStage::RenderingStage(RenderingStage const& other) = default;
RenderingStage& RenderingStage::operator=(RenderingStage const& other) = default;

RenderingStage::~RenderingStage()
{
    m_rootContainer.reset();
    m_offscreenBuffer.reset();
}

void RenderingStage::activate()
{
    if (!m_offscreenBuffer)
        throw std::logic_error("OffscreenBuffer not defined");
    m_offscreenBuffer->activate();
}

unsigned int RenderingStage::getTextureID()
{
    if (!m_offscreenBuffer)
        throw std::logic_error("OffscreenBuffer not defined");
    return m_offscreenBuffer->getTextureID();
}

void RenderingStage::initOffscreenBuffer(unsigned int width, unsigned int height, Types::Color const& clearColor)
{
    // The old buffer is let go first, so after a failure the stage has none: a width of 0, for
    // example, ends with isOffscreenDefined() false.
    m_offscreenBuffer.reset();
    try {
        m_offscreenBuffer = boost::make_shared<OffscreenBuffer>(static_cast<int>(width), static_cast<int>(height),
                                                                clearColor, false);
    } catch (std::range_error const& e) {
        std::printf("ERROR:  OffscreenBuffer threw an exception %s\n", e.what());
        std::fflush(stdout);
        throw;
    }
}

boost::shared_ptr<OffscreenBuffer> RenderingStage::getOffscreenBuffer() { return m_offscreenBuffer; }
void RenderingStage::setOffscreenBuffer(boost::shared_ptr<OffscreenBuffer> buffer) { m_offscreenBuffer = buffer; }
bool RenderingStage::isOffscreenDefined() { return static_cast<bool>(m_offscreenBuffer); }
void RenderingStage::releaseOffscreenBuffer() { m_offscreenBuffer.reset(); }
boost::shared_ptr<PluginContainer> RenderingStage::getRootContainer() { return m_rootContainer; }

} // namespace Core
} // namespace Vesk
