/*
 * Lets callers hand work to one loader thread, or run it on their own thread when there is none,
 * and answers each post with a future. A posted item goes from the pending queue, which producers
 * push to, into the priority queue that the loader thread alone works on while it runs; there it
 * is run, completed and deleted. Results travel the other way, through a result queue into
 * per-kind lists guarded by m_resultLock. Stop requests, context changes and new posts set a flag
 * or push an item and then wake the thread, which looks at them between items. Cancelling the item
 * being run goes through m_cancelAction and m_cancelRequested instead, both guarded by
 * m_cancelLock.
 */
#include "render/resource/AsyncLoader.h"

#include <GLWorks/GLContext.h>

#include "interface/Log.h"
#include "render/property/BookLayoutLock.h"
#include "render/structure/PageStateSet.h"
#include "services/Services.h"

namespace quor {
namespace Preloader {

namespace {

// The two constants share a value but not a meaning: mode 1 of layoutSection runs the work on the
// caller's thread, while wait mode 1 posts it and blocks, unless it has to run in place.
const int32_t kInPlaceMode = 1;
const int32_t kWaitMode = 1;
const int kPbufferSurface = 1;

AsyncLoader::ContextPtr makePbufferContext(const AsyncLoader::ContextPtr &shared)
{
    // The cast gives null when the shared context is another implementation of the interface, so
    // the new context then gets a null parent.
    const GLWorks::GLContext *parent = dynamic_cast<const GLWorks::GLContext *>(shared.get());
    return AsyncLoader::ContextPtr(new GLWorks::GLContext(parent, kPbufferSurface));
}

bool verbose() { return isLogLevelEnabled(kLogLevelVerbose); }

// The address is only printed in log lines and never dereferenced, so it may be used after the
// request has been given away.
const void *pageOf(const std::shared_ptr<PageStateSet> &set) { return set ? set->getPage().get() : nullptr; }

// Appends to out without clearing it. With results keyed (5,0), (4,0), (5,0) and key (5,0), the
// first and third are copied and the second is dropped with the rest of the list, so results of an
// outdated key do not pile up.
template <class T>
void takeMatching(std::vector<T> &list, std::vector<T> &out, const int32_t key[2])
{
    for (const T &result : list)
        if (result.requestKey[0] == key[0] && result.requestKey[1] == key[1]) out.push_back(result);
    list.clear();
}

}  // namespace

AsyncLoader::AsyncLoader(DocRenderImpl *docRender, const quorsdk::SharedPtr<quorsdk::IDigitalBook> &book,
                         LoaderRuns &runs, ContextFactory contextFactory)
    : m_book(book),
      m_docRender(docRender),
      m_runs(runs),
      m_contextFactory(contextFactory ? std::move(contextFactory) : ContextFactory(makePbufferContext))
{
}

AsyncLoader::~AsyncLoader() { stop(); }

// Also serves as a restart: the old thread is joined and its queues are drained before any flag is
// reset. With runThread false the loader stays in the mode where layout, render and load requests
// run on their caller's thread.
void AsyncLoader::start(bool runThread)
{
    stop();
    {
        // stop() leaves m_stopRequested set; a new thread would leave its loop at once, and
        // isStopping() would tell in-place runs to end early.
        std::lock_guard<std::mutex> hold(m_workLock);
        m_wakeRequested = false;
        m_stopRequested = false;
    }
    if (!runThread) return;
    // A context handed over while no thread ran is built by the new thread first.
    m_contextChanged.store(1);
    // Set before the thread exists, because isLoaderThread() needs it true from the first item the
    // thread runs.
    m_running.store(true);
    try {
        m_thread = std::thread(&AsyncLoader::run, this);
    } catch (...) {
        // Without its thread the loader stays idle: posts run in place.
        m_running.store(false);
        throw;
    }
    // run() stores the same id itself, so the thread knows itself even if it gets going before
    // this line.
    m_threadId.store(m_thread.get_id());
    m_started.store(true);
}

// Must be called from a thread other than the loader's, since a thread cannot join itself. It is
// harmless to call twice or without a thread: the join is skipped and the queues are drained
// again.
void AsyncLoader::stop()
{
    {
        std::lock_guard<std::mutex> hold(m_workLock);
        m_stopRequested = true;
    }
    // The sleeping thread waits for m_wakeRequested and not for m_stopRequested, so without this
    // wake the join below could block forever.
    wakeWorker();
    if (m_thread.joinable()) m_thread.join();
    m_running.store(false);
    m_threadId.store(std::thread::id());
    {
        // Results the thread filed before it ended are moved to the lists, where the take methods
        // still find them after the stop.
        std::lock_guard<std::mutex> hold(m_resultLock);
        collectResults();
    }
    // Moves what was still pending into the work queue, applying actions on the way, so that the
    // cancellation below reaches those items too. The thread is gone by now, so this thread may
    // touch the work queue.
    processPendingItems(m_pendingQueue.takeAll());
    // Drained items undo what their posters marked, and every waiter wakes.
    m_workQueue.cancelAll();
}

bool AsyncLoader::isLoaderThread() const
{
    // The running flag comes first, so after a stop no thread counts as the loader's.
    return m_running.load() && m_threadId.load() == std::this_thread::get_id();
}

bool AsyncLoader::isStopping()
{
    std::lock_guard<std::mutex> hold(m_workLock);
    return m_stopRequested;
}

// The flag is kept under the lock so that a wake sent while the thread is busy, or just about to
// sleep, is still seen when it reaches its wait. Callers push their item or set their flag before
// calling this.
void AsyncLoader::wakeWorker()
{
    {
        std::lock_guard<std::mutex> hold(m_workLock);
        m_wakeRequested = true;
    }
    m_workCondition.notify_one();
}

// Each round checks for a stop, then a context change, then new posts, and runs at most one item.
// A context is therefore never replaced in the middle of an item, and a newly posted item of
// higher priority or an erasing action takes effect before the next item is chosen.
void AsyncLoader::run()
{
    m_threadId.store(std::this_thread::get_id());
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(m_workLock);
            if (m_stopRequested) break;
        }
        if (m_contextChanged.load()) resetGLContext();
        if (MultipleProducerSingleConsumerQueue::Item *chain = m_pendingQueue.takeAll()) processPendingItems(chain);
        if (m_workQueue.empty()) {
            std::unique_lock<std::mutex> hold(m_workLock);
            m_workCondition.wait(hold, [this] { return m_wakeRequested; });
            m_wakeRequested = false;
            // Goes round again instead of running an item, since the wake may have been for a
            // stop, a new context or a post that is still in the pending queue.
            continue;
        }
        processNextItem();
    }
    // The context is torn down here, on the thread that used it, with the queued GL deletions
    // flushed before it is finalized.
    std::lock_guard<std::mutex> hold(m_contextLock);
    if (m_loaderContext) {
        services().graphics->flushGLResources();
        m_loaderContext->finalize();
        m_loaderContext.reset();
    }
    // The next thread builds its context again; a poster waiting for this one goes on.
    m_contextChanged.store(1);
    m_contextReady = true;
    m_contextCondition.notify_all();
}

// Takes over the whole chain; a null chain does nothing. Each item either moves into the work
// queue or, for an action, is applied, completed and deleted here.
void AsyncLoader::processPendingItems(MultipleProducerSingleConsumerQueue::Item *chain)
{
    // Posting order matters to actions. For the posts A, erase, B, the erase must find A already
    // in the work queue and B not yet there.
    chain = MultipleProducerSingleConsumerQueue::reverse(chain);
    while (chain) {
        // Read before the item is handled, because the item may be deleted or relinked into the
        // work queue below.
        MultipleProducerSingleConsumerQueue::Item *next = chain->next;
        chain->next = nullptr;
        WorkItem *item = static_cast<WorkItem *>(chain);
        if (item->kind == WorkItem::ApplyAction) {
            std::shared_ptr<Action> action = static_cast<ApplyActionItem *>(item)->action;
            if (action) applyActionImpl(*action);
            // Cancelled is the normal final status of an action, not a sign that it was skipped.
            item->complete(ResultStatusType::Cancelled);
            delete item;
        } else {
            m_workQueue.insert(item);
        }
        chain = next;
    }
}

void AsyncLoader::applyActionImpl(Action &action)
{
    if (verbose()) logVerbose("AsyncLoader::applyActionImpl - Applying actions\n");
    Priority::applyToQueue(m_workQueue, action);
}

void AsyncLoader::processNextItem()
{
    // A stop asked from here on is for the item taken now.
    m_cancelRequested.store(0);
    WorkItem *item = m_workQueue.pop();
    // The work queue can be empty after all, for instance when an action has erased its items;
    // then only the cancel state is reset.
    if (item) {
        bool succeeded = runItem(*item);
        item->complete(succeeded ? ResultStatusType::Succeeded : ResultStatusType::Failed);
        delete item;
    }
    // Drops the finished item's action, so that a later cancelRunningItem() does not reach a run
    // that is already over.
    std::lock_guard<std::mutex> hold(m_cancelLock);
    m_cancelAction.reset();
}

// Turns every outcome into a bool, so the caller can always complete the promise and no waiter is
// left hanging. Layout and state runs report no result of their own: they count as succeeded
// unless they throw.
bool AsyncLoader::runItem(WorkItem &item)
{
    try {
        switch (item.kind) {
        case WorkItem::LoadResource: return m_runs.loadResourceID(*this, static_cast<LoadResourceItem &>(item).proxy);
        case WorkItem::LoadTexture: return m_runs.runLoadTexture(*this, static_cast<LoadTextureItem &>(item).proxy);
        case WorkItem::RenderPage: return m_runs.runRenderPage(*this, static_cast<RenderPageItem &>(item).proxy);
        case WorkItem::Layout: {
            LayoutItem &layout = static_cast<LayoutItem &>(item);
            // The order of the tests matters, because a request made from a structure may carry
            // start pages as well; the structure wins. With neither, the item is a section layout.
            if (layout.structure) m_runs.runLayoutPageFromStructure(*this, layout);
            else if (layout.startPages) m_runs.runLayoutPages(*this, layout);
            else m_runs.runLayoutSection(*this, layout);
            return true;
        }
        case WorkItem::PrepareState: m_runs.runPrepareState(*this, static_cast<PrepareStateItem &>(item)); return true;
        case WorkItem::ApplyAction: return false;
        }
    } catch (...) {
        // A run that throws has failed; the thread goes on with the next item.
    }
    return false;
}

std::future<ResultStatusType> AsyncLoader::post(WorkItem *item, std::recursive_mutex *loadLock)
{
    // Taken before the push: from then on the loader thread owns the item and may already have run
    // and deleted it.
    std::future<ResultStatusType> future = item->promise.get_future();
    // Gives back one level only. If the caller holds the recursive lock twice, the count falls
    // from 2 to 1, and its own guard still covers the storing of the returned future.
    if (loadLock) loadLock->unlock();
    m_pendingQueue.push(item);
    wakeWorker();
    return future;
}

// Returns a future that is already ready, as the item is completed before the return. The loader
// thread and callers without a thread come through here, and so does a section layout in mode 1
// from any thread.
std::future<ResultStatusType> AsyncLoader::runInPlace(WorkItem *item, std::recursive_mutex *loadLock)
{
    std::unique_ptr<WorkItem> owned(item);
    std::future<ResultStatusType> future = item->promise.get_future();
    if (loadLock) loadLock->unlock();
    // The stop request and cancel action belong to the thread that runs the loader's items
    // (every caller when there is no thread). A run nested in an item gives the item its action
    // back; an outermost run, like an item the thread takes, is stopped only by a stop asked while
    // it runs, and leaves neither its action nor a stop behind.
    const bool owner = !isRunning() || isLoaderThread();
    // Example without a thread: run A enters at depth 0, is outermost and clears any old stop
    // request. If A starts run B, B enters at depth 1, remembers A's action and puts it back at
    // its end, so A can still be stopped. When A ends, the depth is 0 again and both the action
    // and the request are cleared. On the loader thread no run is outermost, since
    // processNextItem() does that clearing.
    std::shared_ptr<PreemptivelyCancelAction> outer;
    bool outermost = false;
    if (owner) {
        std::lock_guard<std::mutex> hold(m_cancelLock);
        outer = m_cancelAction;
        outermost = !isRunning() && m_inPlaceDepth == 0;
        ++m_inPlaceDepth;
        if (outermost) m_cancelRequested.store(0);
    }
    const bool succeeded = runItem(*item);
    if (owner) {
        std::lock_guard<std::mutex> hold(m_cancelLock);
        --m_inPlaceDepth;
        if (outermost) {
            m_cancelAction.reset();
            m_cancelRequested.store(0);
        } else {
            m_cancelAction = outer;
        }
    }
    item->complete(succeeded ? ResultStatusType::Succeeded : ResultStatusType::Failed);
    return future;
}

std::future<ResultStatusType> AsyncLoader::layoutSection(std::unique_ptr<LayoutItem> request, int32_t mode)
{
    request->priority = kSectionPriority;
    // Mode 1 runs here even when the thread is running and the caller is not the loader thread;
    // the other layout posts do so only without a thread or for a waiting loader thread.
    if (!isRunning() || mode == kInPlaceMode) return runInPlace(request.release());
    if (verbose())
        logVerbose("AsyncLoader::layoutSection - Triggering async runLayoutSection call for section %d\n",
                   request->sectionIndex);
    return post(request.release());
}

std::future<ResultStatusType> AsyncLoader::layoutPages(int32_t priority, std::unique_ptr<LayoutItem> request,
                                                       int32_t waitMode)
{
    request->priority = priority;
    // The loader thread must not wait for a posted item: it is the one that would have to run it,
    // so the wait would never end.
    if (!isRunning() || (waitMode == kWaitMode && isLoaderThread())) return runInPlace(request.release());
    // Read now, because the request is given away by the post below.
    const void *page = pageOf(request->startPages);
    if (verbose())
        logVerbose("AsyncLoader::layoutPages - Triggering async runLayoutPages call from page RDP:%p\n", page);
    std::future<ResultStatusType> future = post(request.release());
    if (waitMode == kWaitMode) {
        if (verbose()) logVerbose("AsyncLoader::layoutPages - Waiting on layout from page RDP:%p\n", page);
        BookLayoutLock::Released released;
        future.wait();
        if (verbose()) logVerbose("AsyncLoader::layoutPages - Finished waiting on layout from page RDP:%p\n", page);
    }
    return future;
}

std::future<ResultStatusType> AsyncLoader::layoutPageFromStructure(int32_t waitMode,
                                                                   std::unique_ptr<LayoutItem> request)
{
    request->priority = kBackgroundPriority;
    if (!isRunning() || (waitMode == kWaitMode && isLoaderThread())) return runInPlace(request.release());
    const void *page = pageOf(request->startPages);
    // The mark is set before the post, so the run cannot finish ahead of it. markedPending records
    // on the item that there is a mark to undo. Work done in place returned above and is never
    // marked.
    if (request->startPages) {
        request->startPages->setLayoutPending(PageStateSet::StateKey(request->positionId, request->pageNumber), true);
        request->markedPending = true;
    }
    if (verbose())
        logVerbose("AsyncLoader::layoutPageFromStructure - Triggering async runLayoutPageFromStructure call from page "
                   "RDP:%p\n",
                   page);
    std::future<ResultStatusType> future = post(request.release());
    if (waitMode == kWaitMode) {
        if (verbose())
            logVerbose("AsyncLoader::layoutPageFromStructure - Waiting on layout of pages from structure of page "
                       "RDP:%p\n",
                       page);
        BookLayoutLock::Released released;
        future.wait();
        if (verbose())
            logVerbose("AsyncLoader::layoutPageFromStructure - Finisehd waiting on layout of pages from structure of "
                       "page RDP:%p\n",
                       page);
    }
    return future;
}

std::future<ResultStatusType> AsyncLoader::layoutAndRenderState(int32_t withoutTexture, int32_t waitMode,
                                                                std::unique_ptr<PrepareStateItem> request)
{
    request->withoutTexture = withoutTexture;
    // Waited work gets its own priority, as a caller is blocked on it; otherwise the item ranks
    // with the background work.
    request->priority = waitMode == kWaitMode ? kWaitedPriority : kBackgroundPriority;
    if (!isRunning() || (waitMode == kWaitMode && isLoaderThread())) return runInPlace(request.release());
    // Copied for the log lines, since the item may be deleted by the loader thread any time after
    // the post.
    int32_t positionId = request->positionId;
    int32_t pageNumber = request->pageNumber;
    if (verbose())
        logVerbose("AsyncLoader::layoutAndRenderState - Triggering async runPrepareState call for (%d, %d)\n",
                   positionId, pageNumber);
    std::future<ResultStatusType> future = post(request.release());
    if (waitMode == kWaitMode) {
        if (verbose())
            logVerbose("AsyncLoader::layoutAndRenderState - Waiting on state preparation for (%d, %d)\n", positionId,
                       pageNumber);
        BookLayoutLock::Released released;
        future.wait();
        if (verbose())
            logVerbose("AsyncLoader::layoutAndRenderState - Finished waiting on state preparation for (%d, %d)\n",
                       positionId, pageNumber);
    }
    return future;
}

// There is no in-place choice here: on the loader thread a page is always rendered at once. The
// new item passes to runInPlace() or post(), which see to its deletion.
void AsyncLoader::renderPage(int32_t priority, std::future<ResultStatusType> &out, std::recursive_mutex *loadLock,
                             const std::shared_ptr<PageRenderProxy> &proxy)
{
    RenderPageItem *item = new RenderPageItem;
    item->proxy = proxy;
    item->loader = this;
    item->priority = priority;
    out = !isRunning() || isLoaderThread() ? runInPlace(item, loadLock) : post(item, loadLock);
}

void AsyncLoader::loadTexture(int32_t priority, std::future<ResultStatusType> &out, std::recursive_mutex *loadLock,
                              bool inPlace, const std::shared_ptr<OpenGLTextureProxy> &proxy)
{
    LoadTextureItem *item = new LoadTextureItem;
    item->proxy = proxy;
    item->priority = priority;
    // Without a thread nothing would ever take a posted load: it runs here.
    out = !isRunning() || (inPlace && isLoaderThread()) ? runInPlace(item, loadLock) : post(item, loadLock);
}

void AsyncLoader::loadResource(int32_t priority, std::future<ResultStatusType> &out, std::recursive_mutex *loadLock,
                               bool inPlace, const std::shared_ptr<ImageResourceProxy> &proxy)
{
    LoadResourceItem *item = new LoadResourceItem;
    item->proxy = proxy;
    item->priority = priority;
    // inPlace counts only on the loader thread; from another thread the load is posted while the
    // loader runs.
    out = !isRunning() || (inPlace && isLoaderThread()) ? runInPlace(item, loadLock) : post(item, loadLock);
}

// On the loader thread the action is applied at once to the work queue, so it does not meet items
// still in the pending queue. From elsewhere it is queued even when no thread runs; the next
// stop(), which start() also begins with, then applies it, and the future is not ready before
// that.
std::future<ResultStatusType> AsyncLoader::applyAction(const std::shared_ptr<Action> &action)
{
    std::unique_ptr<ApplyActionItem> item(new ApplyActionItem);
    item->action = action;
    item->priority = kActionPriority;
    std::future<ResultStatusType> future = item->promise.get_future();
    if (isLoaderThread()) {
        if (action) applyActionImpl(*action);
        item->complete(ResultStatusType::Cancelled);
        return future;
    }
    m_pendingQueue.push(item.release());
    wakeWorker();
    return future;
}

void AsyncLoader::cancelTextureLoads()
{
    // The future is dropped on purpose: one that comes from a promise does not block when
    // destroyed, so this returns without waiting for the erase.
    applyAction(std::make_shared<EraseItemAction<WorkItem>>(isBackgroundTextureLoad));
}

void AsyncLoader::cancelPendingWork()
{
    // Posted before the running item is stopped. The other way round, the thread could finish that
    // item and take another background item before the erase arrived.
    applyAction(std::make_shared<EraseItemAction<WorkItem>>(isBackgroundWork));
    cancelRunningItem();
}

void AsyncLoader::cancelRunningItem()
{
    std::shared_ptr<PreemptivelyCancelAction> action;
    {
        // With the action's install under the same lock, a request never falls between the
        // install's look at the flag and the action's arrival.
        std::lock_guard<std::mutex> hold(m_cancelLock);
        // The copy keeps the action alive if the item ends meanwhile, and lets cancel() run
        // outside the lock.
        action = m_cancelAction;
        // With no action installed the request is remembered: the running item's later install
        // finds it and is cancelled at once. If no item is running, the next one clears it before
        // it starts.
        if (!action) m_cancelRequested.store(1);
    }
    if (action) action->cancel();
}

bool AsyncLoader::installCancelAction(const std::shared_ptr<PreemptivelyCancelAction> &action)
{
    bool requested = false;
    {
        std::lock_guard<std::mutex> hold(m_cancelLock);
        // A null action just removes the current one and gives false. The request flag is left
        // set, so a second action installed by the same item is cancelled too.
        m_cancelAction = action;
        requested = m_cancelRequested.load() != 0;
    }
    if (!action || !requested) return false;
    action->cancel();
    return true;
}

// With wait, the caller must not be the loader thread, which would be waiting for its own answer.
void AsyncLoader::setSharedContext(bool wait, const ContextPtr &context)
{
    {
        std::lock_guard<std::mutex> hold(m_sharedContextLock);
        ContextPtr current = m_sharedContext.lock();
        // Only a living context that is handed over again is ignored; a null context goes through
        // each time and makes the thread drop its own.
        if (current && current == context) return;
        m_sharedContext = context;
    }
    // Without a thread the context is only remembered; start() flags the change for the next
    // thread.
    if (!isRunning()) return;
    std::unique_lock<std::mutex> hold(m_contextLock);
    // Cleared before the change is flagged, so the thread's answer cannot be missed.
    m_contextReady = false;
    m_contextChanged.store(1);
    // Takes m_workLock while m_contextLock is held. The loader thread never takes them in the
    // opposite order, which must stay so to avoid a deadlock.
    wakeWorker();
    if (!wait) return;
    m_contextCondition.wait(hold, [this] { return m_contextReady; });
    m_contextReady = false;
}

// Runs on the loader thread only, between items. If no new context can be made, m_loaderContext
// stays null, waiters are released all the same, and the next change tries again even for the same
// render context.
void AsyncLoader::resetGLContext()
{
    std::lock_guard<std::mutex> hold(m_contextLock);
    ContextPtr shared;
    {
        std::lock_guard<std::mutex> sharedHold(m_sharedContextLock);
        shared = m_sharedContext.lock();
    }
    // A context already built over the same render context stays.
    if (!m_loaderContext || !shared || shared != m_builtFrom.lock()) {
        if (m_loaderContext) {
            // The objects queued for deletion go while the old context is still current.
            services().graphics->flushGLResources();
            m_loaderContext->finalize();
            m_loaderContext.reset();
        }
        m_builtFrom = shared;
        if (shared) {
            ContextPtr made = m_contextFactory(shared);
            // A context that cannot be made current is no context: its textures would be name 0.
            if (made && made->initialize()) m_loaderContext = made;
        }
    }
    // Cleared last, so isContextChanging() stays true during the whole rebuild. A context handed
    // over meanwhile raises the flag only once m_contextLock is free, so its change is not lost
    // here and brings another round.
    m_contextChanged.store(0);
    m_contextReady = true;
    m_contextCondition.notify_all();
}

// Called with m_resultLock held, which leaves one consumer at a time on the result queue. On the
// loader thread nothing is moved, so a take there sees only what an earlier call collected.
void AsyncLoader::collectResults()
{
    if (isLoaderThread()) return;
    MultipleProducerSingleConsumerQueue::Item *chain = m_resultQueue.takeAll();
    while (chain) {
        MultipleProducerSingleConsumerQueue::Item *next = chain->next;
        ResultItem *result = static_cast<ResultItem *>(chain);
        switch (result->kind) {
        case ResultItem::LayoutSection:
            m_sectionResults.push_back(static_cast<LayoutSectionResultItem *>(result)->result);
            break;
        case ResultItem::LayoutPage: m_pageResults.push_back(static_cast<LayoutPageResultItem *>(result)->result); break;
        case ResultItem::State: m_stateResults.push_back(static_cast<StateResultItem *>(result)->result); break;
        }
        delete result;
        chain = next;
    }
}

void AsyncLoader::takeSectionResults(std::vector<SectionResult> &out, const int32_t key[2])
{
    std::lock_guard<std::mutex> hold(m_resultLock);
    collectResults();
    takeMatching(m_sectionResults, out, key);
}

void AsyncLoader::takePageResults(std::vector<PageResult> &out, const int32_t key[2])
{
    std::lock_guard<std::mutex> hold(m_resultLock);
    collectResults();
    takeMatching(m_pageResults, out, key);
}

void AsyncLoader::takeStateResults(std::vector<StateResult> &out, const int32_t key[2])
{
    std::lock_guard<std::mutex> hold(m_resultLock);
    collectResults();
    takeMatching(m_stateResults, out, key);
}

}  // namespace Preloader
}  // namespace quor
