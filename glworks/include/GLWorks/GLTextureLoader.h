// Texture uploads: at once in the calling thread's current context, or queued to a loader
// thread that uploads in a pbuffer context of its own, shared with a given context.
#pragma once

#include <boost/atomic.hpp>
#include <boost/lockfree/spsc_queue.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/thread.hpp>

#include "GLWorks/Export.h"
#include "GLWorks/GLContext.h"
#include "GLWorks/GLTexture.h"

namespace GLWorks {

// Receives the results of queued uploads, on the loader thread.
class GLWORKS_API GLTextureReadyListener {
public:
    GLTextureReadyListener();
    GLTextureReadyListener(const GLTextureReadyListener &other);
    GLTextureReadyListener &operator=(const GLTextureReadyListener &other);
    virtual ~GLTextureReadyListener();

    // The uploaded texture, or empty when the upload failed.
    virtual void onTextureReady(boost::shared_ptr<GLTexture> texture) = 0;
};

// One queued upload. Neither the pixels nor the listener are owned: the producer keeps both
// alive until the listener has been told.
struct GLTextureRequest {
    unsigned int format;
    int width;
    int height;
    const unsigned char *pixels;
    GLTextureReadyListener *listener;
};

// One producer thread queues requests; the loader thread runs while there is work and ends
// when it finds the queue empty. The loader must not be destroyed from a listener.
class GLWORKS_API GLTextureLoader {
public:
    static const int kQueueCapacity = 64;

    // Uploads in the context current on the calling thread: linear filtering, clamped edges,
    // rows read tightly packed. Empty for null pixels (no GL call) or when GL reports an
    // error for the upload.
    static boost::shared_ptr<GLTexture> createTexture(unsigned int format, int width, int height,
                                                      const unsigned char *pixels);

    // The loader's context shares GL objects with the given one.
    explicit GLTextureLoader(const GLContext &context);
    // Returns once every queued request has been answered.
    ~GLTextureLoader();

    GLTextureLoader(const GLTextureLoader &) = delete;
    GLTextureLoader &operator=(const GLTextureLoader &) = delete;

    // Queues one upload for the loader thread; false, with nothing queued, when 64 requests
    // are pending. No allocation and no lock. Throws boost::thread_resource_error when the
    // loader thread cannot be started (the request stays queued for the next thread).
    bool createTexture(unsigned int format, int width, int height, const unsigned char *pixels,
                       GLTextureReadyListener &listener);

    // True while a loader thread runs or is about to run.
    bool isLoadingTexture() const;

private:
    void spawnLoaderThreadIfNeeded();
    void processTextureLoadRequests();

    GLContext m_context;
    boost::atomic<bool> m_loading;
    boost::thread m_thread;
    boost::lockfree::spsc_queue<GLTextureRequest, boost::lockfree::capacity<kQueueCapacity>> m_queue;
};

} // namespace GLWorks
