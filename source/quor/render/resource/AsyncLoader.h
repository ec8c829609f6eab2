// A view's loader thread: posters hand it work items through a lock-free queue and get a
// future of each item's status; the thread runs one item at a time, the largest priority
// first, in a GL context of its own shared with the render thread's. Without a thread, or
// when the loader thread itself would wait for its own work, the work runs in place.
#ifndef QUOR_RENDER_RESOURCE_ASYNCLOADER_H
#define QUOR_RENDER_RESOURCE_ASYNCLOADER_H

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "IDigitalBook.h"
#include "SharedPtr.h"
#include "render/resource/Preloader.h"

namespace GLWorks {
class GLContextInterface;
}

namespace quor {
namespace Preloader {

class AsyncLoader;

// What the items do. Layout and state runs file their results with pushResult; a run that
// can be stopped from another thread installs its cancel action.
class LoaderRuns {
public:
    virtual ~LoaderRuns() {}
    virtual bool loadResourceID(AsyncLoader &loader, const std::shared_ptr<ImageResourceProxy> &proxy) = 0;
    virtual bool runLoadTexture(AsyncLoader &loader, const std::shared_ptr<OpenGLTextureProxy> &proxy) = 0;
    virtual bool runRenderPage(AsyncLoader &loader, const std::shared_ptr<PageRenderProxy> &proxy) = 0;
    virtual void runLayoutSection(AsyncLoader &loader, LayoutItem &item) = 0;
    virtual void runLayoutPages(AsyncLoader &loader, LayoutItem &item) = 0;
    virtual void runLayoutPageFromStructure(AsyncLoader &loader, LayoutItem &item) = 0;
    virtual void runPrepareState(AsyncLoader &loader, PrepareStateItem &item) = 0;
};

class AsyncLoader {
public:
    typedef boost::shared_ptr<GLWorks::GLContextInterface> ContextPtr;
    // Makes the loader thread's context, sharing objects with the given one.
    typedef std::function<ContextPtr(const ContextPtr &shared)> ContextFactory;

    // Idle, without a thread. The runs must outlive the loader; an empty factory makes
    // GLWorks pbuffer contexts.
    AsyncLoader(DocRenderImpl *docRender, const quorsdk::SharedPtr<quorsdk::IDigitalBook> &book, LoaderRuns &runs,
                ContextFactory contextFactory = ContextFactory());
    // Stops the thread and cancels every item still queued or pending.
    ~AsyncLoader();
    AsyncLoader(const AsyncLoader &) = delete;
    AsyncLoader &operator=(const AsyncLoader &) = delete;

    // Stops any running thread, then starts a new one when asked.
    void start(bool runThread);
    // Joins the thread (its running item finishes first), collects the results and completes
    // every other item as cancelled.
    void stop();
    // The thread runs (start with true, no stop since).
    bool isRunning() const { return m_running.load(); }
    bool isLoaderThread() const;
    bool wasStarted() const { return m_started.load(); }
    // A stop is under way: long runs may end early.
    bool isStopping();

    // The render thread's context (may be null); with wait, returns once the loader thread
    // has rebuilt its own.
    void setSharedContext(bool wait, const ContextPtr &context);
    // The loader thread's own context; null when it has none. The loader thread's alone.
    const ContextPtr &getLoaderContext() const { return m_loaderContext; }

    // Posts. Requests are items with their payload filled; the loader sets the priority.
    // Mode 1 lays the section out in place.
    std::future<ResultStatusType> layoutSection(std::unique_ptr<LayoutItem> request, int32_t mode);
    // Wait mode 1 waits; the returned future is then ready.
    std::future<ResultStatusType> layoutPages(int32_t priority, std::unique_ptr<LayoutItem> request,
                                              int32_t waitMode);
    std::future<ResultStatusType> layoutPageFromStructure(int32_t waitMode, std::unique_ptr<LayoutItem> request);
    std::future<ResultStatusType> layoutAndRenderState(int32_t withoutTexture, int32_t waitMode,
                                                       std::unique_ptr<PrepareStateItem> request);
    // The proxy's load lock is held by the caller one level more than its own guard; the
    // loader releases that level before the work can run (a null lock is skipped).
    void renderPage(int32_t priority, std::future<ResultStatusType> &out, std::recursive_mutex *loadLock,
                    const std::shared_ptr<PageRenderProxy> &proxy);
    void loadTexture(int32_t priority, std::future<ResultStatusType> &out, std::recursive_mutex *loadLock,
                     bool inPlace, const std::shared_ptr<OpenGLTextureProxy> &proxy);
    void loadResource(int32_t priority, std::future<ResultStatusType> &out, std::recursive_mutex *loadLock,
                      bool inPlace, const std::shared_ptr<ImageResourceProxy> &proxy);

    // Applies the action to the queued items posted before it; the future turns cancelled
    // once it is applied.
    std::future<ResultStatusType> applyAction(const std::shared_ptr<Action> &action);
    // Withdraws the queued background work and stops the running item.
    void cancelPendingWork();
    void cancelTextureLoads();
    void cancelRunningItem();

    // The results of the key, in filing order; the list of that kind is emptied, matching
    // or not.
    void takeSectionResults(std::vector<SectionResult> &out, const int32_t key[2]);
    void takePageResults(std::vector<PageResult> &out, const int32_t key[2]);
    void takeStateResults(std::vector<StateResult> &out, const int32_t key[2]);

    // For the runs.
    // Files a result (any thread; the loader owns it from now on).
    void pushResult(ResultItem *result) { m_resultQueue.push(result); }
    // Installs the running item's cancel action; true (and the action cancelled) when a
    // cancel was asked before it was installed.
    bool installCancelAction(const std::shared_ptr<PreemptivelyCancelAction> &action);
    const quorsdk::SharedPtr<quorsdk::IDigitalBook> &getBook() const { return m_book; }
    DocRenderImpl *getDocRender() const { return m_docRender; }
    // The loader's context is about to be replaced: a texture made now must not be kept.
    bool isContextChanging() const { return m_contextChanged.load() != 0; }
    // The view's page key, as two words.
    void setPageKey(uint64_t key) { m_pageKey.store(key); }
    uint64_t getPageKey() const { return m_pageKey.load(); }

private:
    void run();
    void processNextItem();
    void processPendingItems(MultipleProducerSingleConsumerQueue::Item *chain);
    void applyActionImpl(Action &action);
    void wakeWorker();
    void resetGLContext();
    void collectResults();
    // The run of an item by its kind; true on success.
    bool runItem(WorkItem &item);
    // Hands the item to the thread, releasing one level of the lock first.
    std::future<ResultStatusType> post(WorkItem *item, std::recursive_mutex *loadLock = nullptr);
    // Runs the item on the calling thread, completes it and deletes it.
    std::future<ResultStatusType> runInPlace(WorkItem *item, std::recursive_mutex *loadLock = nullptr);

    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    DocRenderImpl *m_docRender;
    LoaderRuns &m_runs;
    ContextFactory m_contextFactory;

    boost::weak_ptr<GLWorks::GLContextInterface> m_sharedContext;
    ContextPtr m_loaderContext;
    // The render context the loader context was built over.
    boost::weak_ptr<GLWorks::GLContextInterface> m_builtFrom;
    std::atomic<uint8_t> m_contextChanged{0};
    std::mutex m_contextLock;
    std::mutex m_sharedContextLock;
    bool m_contextReady = false;
    std::condition_variable m_contextCondition;

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<std::thread::id> m_threadId{std::thread::id()};
    std::atomic<bool> m_started{false};
    WorkQueue m_workQueue;
    MultipleProducerSingleConsumerQueue m_pendingQueue;
    std::mutex m_workLock;
    std::condition_variable m_workCondition;
    bool m_wakeRequested = false;
    bool m_stopRequested = false;

    MultipleProducerSingleConsumerQueue m_resultQueue;
    std::mutex m_resultLock;
    std::vector<SectionResult> m_sectionResults;
    std::vector<PageResult> m_pageResults;
    std::vector<StateResult> m_stateResults;

    std::atomic<uint8_t> m_cancelRequested{0};
    std::mutex m_cancelLock;
    std::shared_ptr<PreemptivelyCancelAction> m_cancelAction;
    int32_t m_inPlaceDepth = 0;  // under m_cancelLock
    std::atomic<uint64_t> m_pageKey{0};
};

}  // namespace Preloader
}  // namespace quor

#endif
