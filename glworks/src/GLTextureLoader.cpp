#include "GLWorks/GLTextureLoader.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <boost/make_shared.hpp>

namespace GLWorks {

namespace {

// More pending errors than GL has error kinds means the context keeps raising them.
const int kMaxPendingErrors = 16;

} // namespace

GLTextureReadyListener::GLTextureReadyListener() = default;
GLTextureReadyListener::GLTextureReadyListener(const GLTextureReadyListener &) = default;
GLTextureReadyListener &GLTextureReadyListener::operator=(const GLTextureReadyListener &) = default;
GLTextureReadyListener::~GLTextureReadyListener() = default;

boost::shared_ptr<GLTexture> GLTextureLoader::createTexture(unsigned int format, int width, int height,
                                                            const unsigned char *pixels)
{
    boost::shared_ptr<GLTexture> texture;
    if (!pixels)
        return texture;
    // Errors left by earlier calls belong to their callers, not to this upload.
    for (int i = 0; i < kMaxPendingErrors && glGetError() != GL_NO_ERROR; ++i) {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    // No name: there is no current context to upload into.
    if (name == 0)
        return texture;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The buffer holds packed rows: with the default alignment of 4, GL would read padding
    // past the end of every row whose size is not a multiple of 4.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        return texture;
    }
    try {
        texture = boost::make_shared<GLTexture>(name, width, height, format);
    } catch (...) {
        glDeleteTextures(1, &name);
        throw;
    }
    return texture;
}

GLTextureLoader::GLTextureLoader(const GLContext &context)
    : m_context(&context, EGL_PBUFFER_BIT), m_loading(false)
{
}

GLTextureLoader::~GLTextureLoader()
{
    if (m_thread.joinable())
        m_thread.join();
    // Requests are left only when a loader thread could not be started: one more try, and
    // when that fails too their listeners learn of it here.
    if (!m_queue.empty()) {
        try {
            spawnLoaderThreadIfNeeded();
            m_thread.join();
        } catch (...) {
            m_queue.consume_all([](const GLTextureRequest &request) {
                request.listener->onTextureReady(boost::shared_ptr<GLTexture>());
            });
        }
    }
    m_thread = boost::thread();
}

bool GLTextureLoader::createTexture(unsigned int format, int width, int height, const unsigned char *pixels,
                                    GLTextureReadyListener &listener)
{
    if (!m_queue.push(GLTextureRequest{format, width, height, pixels, &listener}))
        return false;
    spawnLoaderThreadIfNeeded();
    return true;
}

bool GLTextureLoader::isLoadingTexture() const
{
    return m_loading.load();
}

void GLTextureLoader::spawnLoaderThreadIfNeeded()
{
    // Pairs with the loader thread's fence: either it sees the request just queued or this
    // thread sees that the flag was cleared.
    boost::atomic_thread_fence(boost::memory_order_seq_cst);
    if (m_loading.exchange(true))
        return;
    // The ended thread still has the loader's context until it is joined.
    if (m_thread.joinable())
        m_thread.join();
    try {
        m_thread = boost::thread(&GLTextureLoader::processTextureLoadRequests, this);
    } catch (...) {
        m_loading.store(false);
        throw;
    }
}

void GLTextureLoader::processTextureLoadRequests()
{
    // Without a current context an upload would have nowhere to go: every request is then
    // answered with an empty texture.
    const bool current = m_context.initialize();
    GLTextureRequest request;
    for (;;) {
        const bool popped = m_queue.pop(request);
        m_loading.exchange(popped);
        if (!popped) {
            // A request queued while the flag was still set started no thread: serve it,
            // unless a new thread has been started for it in the meantime.
            boost::atomic_thread_fence(boost::memory_order_seq_cst);
            if (m_queue.read_available() == 0)
                break;
            bool expected = false;
            if (!m_loading.compare_exchange_strong(expected, true))
                break;
            continue;
        }
        boost::shared_ptr<GLTexture> texture;
        if (current) {
            texture = createTexture(request.format, request.width, request.height, request.pixels);
            // The texture is used by other contexts: the upload must be complete first.
            if (texture)
                glFinish();
        }
        request.listener->onTextureReady(std::move(texture));
    }
    m_context.finalize();
}

} // namespace GLWorks
