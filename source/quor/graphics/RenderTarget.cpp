/*
 * Creates, records, binds and releases framebuffer targets, and lends out one process-wide pixel
 * buffer. A caller can capture the current target, bind another to draw into, and bind the
 * captured one again to go back. The ownsFramebuffer flag decides whether releasing a target
 * deletes its GL name. The pixel buffer is guarded by its own mutex, separate from the GL lock.
 */
#include "graphics/RenderTarget.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>

#include "graphics/GLResources.h"
#include "graphics/ImageHelper.h"
#include "graphics/OpenGLGraphics.h"
#include "graphics/OwnerObjects.h"

namespace quor {

namespace {

struct PixelScratch {
    std::mutex mutex;
    uint8_t *buffer = nullptr;
    size_t size = 0;
};

PixelScratch &pixelScratch()
{
    // Never deleted, so the mutex still exists for code that runs during static destruction.
    static PixelScratch *scratch = new PixelScratch;
    return *scratch;
}

}  // namespace

GLRenderTarget::~GLRenderTarget() { releaseRenderTarget(*this); }

std::unique_ptr<Texture> createEmptyTexture(int32_t width, int32_t height, bool blend)
{
    return std::unique_ptr<Texture>(new (std::nothrow) SingleTexture(blend ? kBlendStraightAlpha : kBlendOpaque,
                                                                     nullptr, width, height, 0, 0, 0, false));
}

bool createRenderTarget(GLRenderTarget &target, int32_t width, int32_t height, bool blend)
{
    releaseRenderTarget(target);
    target.viewport[0] = target.viewport[1] = 0;
    target.viewport[2] = width;
    target.viewport[3] = height;
    target.blend = blend;
    target.ownsFramebuffer = true;
    if (width <= 0 || height <= 0) return false;
    target.texture = createEmptyTexture(width, height, blend);
    // A SingleTexture can exist without a GL name, so a non-null pointer alone does not prove
    // success.
    if (!target.texture || target.texture->getTextureId() == 0) {
        target.texture.reset();
        return false;
    }
    GLLockHolder hold;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    target.framebuffer = name;
    if (name == 0) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture->getTextureId(), 0);
    glClearColor(0, 0, 0, 0);
    // The texture was allocated without pixels, so its content is undefined until this clear.
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return true;
}

std::shared_ptr<GLRenderTarget> createRenderTarget(int32_t width, int32_t height, bool blend)
{
    std::shared_ptr<GLRenderTarget> target(new (std::nothrow) GLRenderTarget);
    // On failure the destructor of the dropped target releases whatever was already made.
    if (!target || !createRenderTarget(*target, width, height, blend)) return nullptr;
    return target;
}

std::shared_ptr<GLRenderTarget> captureRenderTarget()
{
    std::shared_ptr<GLRenderTarget> target(new (std::nothrow) GLRenderTarget);
    if (!target) return nullptr;
    target->blend = true;
    target->ownsFramebuffer = false;
    GLLockHolder hold;
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    target->framebuffer = static_cast<uint32_t>(framebuffer);
    glGetIntegerv(GL_VIEWPORT, target->viewport);
    return target;
}

void bindRenderTarget(const GLRenderTarget &target)
{
    GLLockHolder hold;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // The viewport is skipped too: if it was changed while this framebuffer stayed bound, it is
    // not put back here.
    if (static_cast<uint32_t>(bound) == target.framebuffer) return;
    glViewport(target.viewport[0], target.viewport[1], target.viewport[2], target.viewport[3]);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
}

void releaseRenderTarget(GLRenderTarget &target)
{
    if (target.ownsFramebuffer && target.framebuffer != 0) deleteGLFramebuffer(target.framebuffer);
    // Zeroing the name makes a second release, such as the destructor's after an explicit one,
    // delete nothing.
    target.framebuffer = 0;
    target.texture.reset();
}

// The mutex stays locked until the destructor, which has to run on the same thread. A thread that
// already holds a buffer must not make a second one or call freePixelScratchBuffer or
// pixelScratchBufferSize, as it would wait for itself.
PixelScratchBuffer::PixelScratchBuffer(size_t bytes)
{
    PixelScratch &scratch = pixelScratch();
    scratch.mutex.lock();
    if (scratch.size < bytes || !scratch.buffer) {
        // Asks for at least 1 byte because realloc with size 0 may free the block. If growing
        // fails, the old block and size remain valid.
        void *grown = std::realloc(scratch.buffer, bytes ? bytes : 1);
        if (grown) {
            scratch.buffer = static_cast<uint8_t *>(grown);
            scratch.size = bytes;
        }
    }
    // With 4096 bytes held, a request for 1024 gets the same block; one for 8192 that fails to
    // grow gets null.
    m_data = scratch.size >= bytes ? scratch.buffer : nullptr;
}

PixelScratchBuffer::~PixelScratchBuffer() { pixelScratch().mutex.unlock(); }

void freePixelScratchBuffer()
{
    PixelScratch &scratch = pixelScratch();
    std::lock_guard<std::mutex> hold(scratch.mutex);
    std::free(scratch.buffer);
    scratch.buffer = nullptr;
    scratch.size = 0;
}

size_t pixelScratchBufferSize()
{
    PixelScratch &scratch = pixelScratch();
    std::lock_guard<std::mutex> hold(scratch.mutex);
    return scratch.size;
}

void releaseGraphicsGlobals(bool releaseOwners)
{
    if (releaseOwners) releaseAllOwnerObjects();
    freePixelScratchBuffer();
    forgetGLThreads();
    freeTileScratchBuffer();
    ImageHelper::freeBufferPool();
}

float floorWithTolerance(float value)
{
    const float down = std::floor(value);
    // 2.99995 lies 0.99995 above its floor and gives 3, while 2.9998 gives 2. This absorbs
    // rounding errors that land just below a whole number.
    return value - down > 1.0f - 0.0001f ? std::ceil(value) : down;
}

}  // namespace quor
