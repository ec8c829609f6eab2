// The rules that make the renderer's GL calls safe from several threads: one process-wide
// recursive GL lock around every group of GL calls, the registered GL threads (threads
// that may delete GL objects at once), a lock-free queue of GL objects whose deletion waits
// for a GL thread's flush, and the maximum texture size. Every function here may be called
// on any thread.
#ifndef QUOR_GRAPHICS_GLRESOURCES_H
#define QUOR_GRAPHICS_GLRESOURCES_H

#include <cstdint>
#include <memory>

#include "core/MultithreadStructures.h"

namespace quor {

// The GL lock. Taking it again on the owning thread nests.
RecursiveLock &GLLock();
void lockGL();
void unlockGL();

// Holds the GL lock for its scope (also when an exception passes).
class GLLockHolder {
public:
    GLLockHolder() { lockGL(); }
    ~GLLockHolder() { unlockGL(); }
    GLLockHolder(const GLLockHolder &) = delete;
    GLLockHolder &operator=(const GLLockHolder &) = delete;
};

// GL threads: a thread joins by flushing (or registering) and stays until the set is
// cleared for every thread.
void registerGLThread();
bool isGLThread();
void forgetGLThreads();

// GL names queued for deletion on a GL thread; the item owns a copy of the names.
class GLResourceItem : public MultipleProducerSingleConsumerQueue::Item {
public:
    GLResourceItem(uint32_t target, const uint32_t *names, int32_t count);

    uint32_t getTarget() const { return m_target; }
    const uint32_t *getNames() const { return m_names.get(); }
    int32_t getCount() const { return m_count; }

private:
    uint32_t m_target;
    std::unique_ptr<uint32_t[]> m_names;
    int32_t m_count;
};

// Deletes the names at once on a registered GL thread whose EGL context is current, else
// queues them for the next flush. Nothing for no names. Never fails.
void deleteGLTextures(int32_t count, const uint32_t *names);
void deleteGLFramebuffer(uint32_t name);
// Registers the calling thread and, when it has a current EGL context, deletes everything
// queued (newest first) under the GL lock. Without a current context the queue waits for a
// thread that has one.
void flushGLResources();

// GL_MAX_TEXTURE_SIZE asked once under the GL lock, 0 or anything above 4096 taken as 4096:
// the tile size of tiled textures and the limit of single ones. Asked without a current
// EGL context it answers 4096 and asks GL again next time.
int32_t getMaxTextureSize();

}  // namespace quor

#endif
