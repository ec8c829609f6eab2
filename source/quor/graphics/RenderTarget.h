// Off-screen render targets of the OpenGL canvas (a framebuffer object with a colour
// texture, or a record of whatever framebuffer and viewport were current), the process-wide
// scratch pixel buffer, and the release of the graphics globals at library shut-down.
#ifndef QUOR_GRAPHICS_RENDERTARGET_H
#define QUOR_GRAPHICS_RENDERTARGET_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quor {

class Texture;

class GLRenderTarget {
public:
    GLRenderTarget() {}
    // Deletes an owned framebuffer (deferred off a GL thread) and lets the texture go.
    virtual ~GLRenderTarget();
    GLRenderTarget(const GLRenderTarget &) = delete;
    GLRenderTarget &operator=(const GLRenderTarget &) = delete;

    // 0: the window's own framebuffer (or none yet).
    uint32_t framebuffer = 0;
    // Empty for a captured target.
    std::shared_ptr<Texture> texture;
    int32_t viewport[4] = {0, 0, 0, 0};
    // Drawing into the target blends with what is there.
    bool blend = true;
    bool ownsFramebuffer = false;
};

// What a faded element draws into: a render target of its own.
class OffscreenBuffer : public GLRenderTarget {};

// A texture of the size with undefined content; blend mode 1 with the flag, else 0. Null
// when it cannot be made.
std::unique_ptr<Texture> createEmptyTexture(int32_t width, int32_t height, bool blend);
// A target with its own framebuffer and texture, cleared to (0, 0, 0, 0); the framebuffer
// bound before stays bound. Null for a size of 0 or less or when GL gives no framebuffer.
std::shared_ptr<GLRenderTarget> createRenderTarget(int32_t width, int32_t height, bool blend);
// The same in a record the caller provides (its own framebuffer is deleted first); false
// when none could be made.
bool createRenderTarget(GLRenderTarget &target, int32_t width, int32_t height, bool blend);
// The framebuffer and viewport that are current; owns neither.
std::shared_ptr<GLRenderTarget> captureRenderTarget();
// Binds the target and sets its viewport, unless its framebuffer is bound already.
void bindRenderTarget(const GLRenderTarget &target);
// The target's own destruction, for a record the caller keeps.
void releaseRenderTarget(GLRenderTarget &target);

// The scratch pixel buffer: lent to one borrower at a time, grown to what it asks for.
class PixelScratchBuffer {
public:
    // Waits for the buffer; data() is null when the size could not be allocated.
    explicit PixelScratchBuffer(size_t bytes);
    ~PixelScratchBuffer();
    PixelScratchBuffer(const PixelScratchBuffer &) = delete;
    PixelScratchBuffer &operator=(const PixelScratchBuffer &) = delete;

    uint8_t *data() const { return m_data; }

private:
    uint8_t *m_data = nullptr;
};

void freePixelScratchBuffer();
// The bytes the scratch pixel buffer holds now.
size_t pixelScratchBufferSize();

// Library shut-down: frees the scratch pixel buffer, forgets the GL threads, frees the
// tiles' scratch buffer and the image helper's filter tables; with releaseOwners first
// releases every owner object.
void releaseGraphicsGlobals(bool releaseOwners = false);

// The floor, or the ceiling for a value within 0.0001 below the next integer.
float floorWithTolerance(float value);

}  // namespace quor

#endif
