/*
 * Lets threads that may not call GL still give up textures and framebuffers. A delete runs at once
 * on a registered thread with a current context; elsewhere the names are copied into an item and
 * queued. A flush registers its thread and, given a context, takes the whole queue and deletes the
 * names. The GL calls here run under one recursive lock.
 */
#include "graphics/GLResources.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace quor {

namespace {

const int32_t kTextureSizeLimit = 4096;

MultipleProducerSingleConsumerQueue &deletionQueue()
{
    // Allocated once and never freed, so threads still deleting names while the process exits find
    // a live queue.
    static MultipleProducerSingleConsumerQueue *queue = new MultipleProducerSingleConsumerQueue;
    return *queue;
}

// A thread is registered while its mark equals the current generation; clearing starts a
// new generation, which unregisters every thread at once.
std::atomic<uint64_t> g_generation{1};
// Generations start at 1, so a new thread's 0 means unregistered.
thread_local uint64_t t_registeredGeneration = 0;

std::atomic<int32_t> g_maxTextureSize{0};

bool hasCurrentContext() { return eglGetCurrentContext() != EGL_NO_CONTEXT; }

// The caller may call GL on its own behalf now.
bool deletesAtOnce() { return isGLThread() && hasCurrentContext(); }

void deleteNames(uint32_t target, int32_t count, const uint32_t *names)
{
    if (count <= 0 || !names) return;
    if (target == GL_TEXTURE_2D)
        glDeleteTextures(count, names);
    else if (target == GL_FRAMEBUFFER)
        glDeleteFramebuffers(count, names);
}

void deleteOrQueue(uint32_t target, int32_t count, const uint32_t *names)
{
    if (count <= 0 || !names) return;
    if (deletesAtOnce()) {
        GLLockHolder hold;
        deleteNames(target, count, names);
        return;
    }
    GLResourceItem *item = new (std::nothrow) GLResourceItem(target, names, count);
    // The item can exist although its own name array failed to allocate, so both are checked;
    // after the push it belongs to the queue.
    if (item && item->getNames()) {
        deletionQueue().push(item);
        return;
    }
    delete item;
}

}  // namespace

RecursiveLock &GLLock()
{
    static RecursiveLock *lock = new RecursiveLock;
    return *lock;
}

void lockGL() { GLLock().lock(); }

void unlockGL() { GLLock().unlock(); }

void registerGLThread() { t_registeredGeneration = g_generation.load(std::memory_order_acquire); }

bool isGLThread() { return t_registeredGeneration == g_generation.load(std::memory_order_acquire); }

void forgetGLThreads() { g_generation.fetch_add(1, std::memory_order_acq_rel); }

// At least one element is allocated, so a null array means failed allocation even when the count
// is 0.
GLResourceItem::GLResourceItem(uint32_t target, const uint32_t *names, int32_t count)
    : m_target(target), m_names(new (std::nothrow) uint32_t[count > 0 ? count : 1]), m_count(count > 0 ? count : 0)
{
    if (m_names && m_count > 0) std::memcpy(m_names.get(), names, sizeof(uint32_t) * static_cast<size_t>(m_count));
}

void deleteGLTextures(int32_t count, const uint32_t *names) { deleteOrQueue(GL_TEXTURE_2D, count, names); }

void deleteGLFramebuffer(uint32_t name)
{
    if (name != 0) deleteOrQueue(GL_FRAMEBUFFER, 1, &name);
}

void flushGLResources()
{
    registerGLThread();
    if (!hasCurrentContext()) return;
    GLLockHolder hold;
    // Taken under the GL lock, so flushing threads consume the queue one at a time.
    MultipleProducerSingleConsumerQueue::Item *chain = deletionQueue().takeAll();
    while (chain) {
        MultipleProducerSingleConsumerQueue::Item *next = chain->next;
        if (GLResourceItem *item = dynamic_cast<GLResourceItem *>(chain))
            deleteNames(item->getTarget(), item->getCount(), item->getNames());
        delete chain;
        chain = next;
    }
}

int32_t getMaxTextureSize()
{
    int32_t size = g_maxTextureSize.load(std::memory_order_acquire);
    if (size != 0) return size;
    // Without a context GL answers nothing: the limit, not kept.
    if (!hasCurrentContext()) return kTextureSizeLimit;
    GLLockHolder hold;
    // Another thread may have stored the size while this one waited for the lock.
    size = g_maxTextureSize.load(std::memory_order_acquire);
    if (size != 0) return size;
    GLint reported = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &reported);
    // A reported 8192 becomes 4096 and 2048 stays; the result is never 0, which stands for not yet
    // asked.
    size = reported <= 0 || reported > kTextureSizeLimit ? kTextureSizeLimit : reported;
    g_maxTextureSize.store(size, std::memory_order_release);
    return size;
}

}  // namespace quor
