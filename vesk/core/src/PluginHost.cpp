/*
 * Runs a render thread that draws a stack of stages through a GL context, and gives other threads
 * a locked interface to steer it. Callers post messages to a queue; the loop handles them in
 * order, lets the root containers process theirs, draws when a redraw is wanted, then sleeps until
 * shortly before the next frame. Pauses, context changes and similar calls wait on a handshake the
 * loop signals. The thread starts in the constructor but stays parked until first use. Input takes
 * another path, on the caller's thread, along a chain of handlers.
 */
#include <atomic>
#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/Exception.h>
#include <Vesk/Core/HistoryManager.h>
#include <Vesk/Core/HostInput.h>
#include <Vesk/Core/UIHandle.h>
#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/PerformanceLogger.h>
#include <Vesk/Core/RenderingStage.h>
#include <Vesk/Core/ViewSettings.h>
#include <Vesk/Feature/ThreadInfo.h>

#include "EndingThreads.h"

#include <GLWorks/GLContextInterface.h>

#include <GLES2/gl2.h>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/lock_guard.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>
#include <exception>

namespace Vesk {
namespace Core {

namespace {
// The stage of the page-transition plug-in, above every ordinary stage.
int const kPageTransitionStageIndex = 2147483597;
// Pass records of a frame.
int const kPrePassMetric = 17;
int const kPostPassMetric = 18;
int const kDrawPassMetric = 19;
// The loop wakes this long before the next frame is due.
long long const kWakeAheadMicroseconds = 800;

// Flushes at once, so the text is not left in the buffer if the process ends soon after.
void printError(char const* text)
{
    std::printf("ERROR:  %s\n", text);
    std::fflush(stdout);
}

// A null error stands for something thrown that is not a std::exception; the catch-all handlers
// pass it and the text becomes "unknown exception".
void printException(char const* what, std::exception const* error)
{
    std::printf("ERROR:  %s: %s\n", what, error ? error->what() : "unknown exception");
    std::fflush(stdout);
}

// Times one pass and hands the record to the performance logger when the pass ends.
class PassRecord {
public:
    // The start time is taken here and the end time stays empty until the destructor fills it, so
    // the measured span is exactly the lifetime of the object.
    explicit PassRecord(int id)
        : m_metric(id, 0, boost::chrono::steady_clock::now(), boost::chrono::steady_clock::time_point())
    {
    }
    ~PassRecord()
    {
        m_metric.setEndTime(boost::chrono::steady_clock::now());
        PerformanceLogger::pushMetric(m_metric);
    }

private:
    PerformanceMetric m_metric;
};
} // namespace

// The gate that parks a freshly started render thread. The host's constructor starts the thread,
// but the loop asks for a weak pointer to the host, which exists only once a shared pointer owns
// the finished object. Public calls open the gate, and it stays open across later stops and
// starts.
struct PluginHost::FirstUse {
    boost::mutex mutex;
    boost::condition_variable condition;
    bool open = false;
    // Set with open: after the first use the per-frame callers take no lock.
    std::atomic<bool> opened{false};

    void allow()
    {
        // The acquire load pairs with the release store below, so a caller that sees true can skip
        // the mutex.
        if (opened.load(std::memory_order_acquire))
            return;
        boost::lock_guard<boost::mutex> lock(mutex);
        // Changed under the mutex, so a thread that has just tested the flag in wait() cannot miss
        // the notification.
        open = true;
        opened.store(true, std::memory_order_release);
        condition.notify_all();
    }
    void wait()
    {
        boost::unique_lock<boost::mutex> lock(mutex);
        // The predicate covers both a wake-up without a cause and a gate that was opened before
        // the wait began.
        condition.wait(lock, [this] { return open; });
    }
};

ContentViewer::~ContentViewer() {}
RenderingHandler::~RenderingHandler() {}

boost::atomic<int> PluginHost::s_count(0);

// m_stages and m_stageLock refer into m_stageTable, which the render thread also holds by its own
// pointer, so the stages and their lock can outlive the host.
PluginHost::PluginHost()
    : m_stageTable(boost::make_shared<StageTable>()), m_stages(m_stageTable->stages), m_stageLock(m_stageTable->lock),
      m_backingScaleFactor(1.0f), m_pageTransitionStyle(2), m_eventHandler(boost::make_shared<EventHandler>()),
      m_historyManager(boost::make_shared<HistoryManager>()), m_eventAmalgamator(boost::make_shared<EventAmalgamator>()),
      m_exitRegistration(0), m_contextHandshake(false), m_pauseHandshake(false),
      m_runGate(true), m_memoryWarningHandshake(false), m_graphicsUpdateHandshake(true), m_hostFramebuffer(0),
      m_frameCounter(0), m_microSecondsPerFrame(16666), m_pluginInstances(11), m_firstUse(boost::make_shared<FirstUse>())
{
    m_pluginInstances.max_load_factor(1.0f);
    m_eventAmalgamator->setEventHandler(m_eventHandler);
    // Called last, when the members the loop uses are set up. No context has been requested yet,
    // so this does not reach setGLContext() and the gate of m_firstUse stays closed.
    startRendering();
    ++s_count;
}

PluginHost::~PluginHost()
{
    // The render thread has to be finished with the host before the members go. When the last
    // owner lets go on that very thread, stop() detaches it instead of joining.
    stop();
    m_eventHandler->flushMessages(boost::chrono::milliseconds(5000));
    m_eventHandler->removeAllListeners();
    // The dispatcher delivers what is left to its listener before the host goes.
    boost::shared_ptr<PluginVisibilityLifeCycleDispatcher> dispatcher;
    {
        // Only the swap happens under the lock. The dispatcher is destroyed after the lock is
        // released, so a listener called from its destructor does not run with m_lock held.
        boost::lock_guard<boost::recursive_mutex> lock(m_lock);
        dispatcher.swap(m_visibilityDispatcher);
    }
    dispatcher.reset();
    --s_count;
}

// Defines a getter and setter pair guarded by m_lock. The getter returns its own shared pointer,
// so the object stays alive for the caller even if another thread sets a new one right after.
#define VESK_HOST_FIELD(Type, getter, setter, field)              \
    boost::shared_ptr<Type> PluginHost::getter()                  \
    {                                                             \
        boost::lock_guard<boost::recursive_mutex> lock(m_lock);   \
        return field;                                             \
    }                                                             \
    void PluginHost::setter(boost::shared_ptr<Type> value)        \
    {                                                             \
        boost::lock_guard<boost::recursive_mutex> lock(m_lock);   \
        field = value;                                            \
    }

VESK_HOST_FIELD(AccessibilityHandler, getAccessibilityHandler, setAccessibilityHandler, m_accessibilityHandler)
VESK_HOST_FIELD(PageElementProvider, getPageElementProvider, setPageElementProvider, m_pageElementProvider)
VESK_HOST_FIELD(MarginalHandler, getMarginalHandler, setMarginalHandler, m_marginalHandler)
VESK_HOST_FIELD(DecorationHandler, getDecorationHandler, setDecorationHandler, m_decorationHandler)
VESK_HOST_FIELD(SelectionManager, getSelectionManager, setSelectionManager, m_selectionManager)
VESK_HOST_FIELD(SettingsHandler, getSettingsHandler, setSettingsHandler, m_settingsHandler)
VESK_HOST_FIELD(Book const, getBook, setBook, m_book)
#undef VESK_HOST_FIELD

boost::shared_ptr<PageTransitionPlugin> PluginHost::getPageTransitionPlugin()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    return m_pageTransitionPlugin;
}

// Handed out as a weak pointer, so holders do not keep the event handler alive past the host.
boost::weak_ptr<EventHandler> PluginHost::getEventHandler() { return m_eventHandler; }

boost::shared_ptr<UIEventHandler> PluginHost::getUIEventHandler()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    if (m_uiEventHandler)
        return m_uiEventHandler;
    // With no handler set, the host itself is the handler. The returned pointer shares ownership
    // of the host, so it keeps the whole host alive while the caller holds it.
    return boost::shared_ptr<UIEventHandler>(shared_from_this(), static_cast<UIEventHandler*>(this));
}

void PluginHost::setUIEventHandler(boost::shared_ptr<UIEventHandler> handler)
{
    // Storing the host in its own member would make it own itself, and it would never be
    // destroyed. Passing null is the way back to the host as handler.
    if (handler.get() == static_cast<UIEventHandler*>(this))
        throw InvalidArgument();
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    m_uiEventHandler = handler;
}

boost::shared_ptr<RenderingHandler> PluginHost::getRenderingHandler()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    if (m_renderingHandler)
        return m_renderingHandler;
    // Falls back to the host in the same way as getUIEventHandler().
    return boost::shared_ptr<RenderingHandler>(shared_from_this(), static_cast<RenderingHandler*>(this));
}

void PluginHost::setRenderingHandler(boost::shared_ptr<RenderingHandler> handler)
{
    // Refused for the same reason as in setUIEventHandler(): the host must not hold a shared
    // pointer to itself.
    if (handler.get() == static_cast<RenderingHandler*>(this))
        throw InvalidArgument();
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    m_renderingHandler = handler;
}

void PluginHost::setFallbackUIEventHandler(boost::shared_ptr<UIEventHandler> handler)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    m_fallbackUIEventHandler = handler;
}

boost::shared_ptr<NavigationHandler> PluginHost::getNavigationHandler()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    return m_navigationHandler;
}

void PluginHost::setNavigationHandler(boost::shared_ptr<NavigationHandler> handler)
{
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_lock);
        m_navigationHandler = handler;
    }
    // The history follows the view's navigation; registering happens outside the host's lock.
    if (handler)
        m_historyManager->setNavigationHandler(handler);
}

boost::shared_ptr<HistoryManager> PluginHost::getHistoryManager() { return m_historyManager; }

boost::any const& PluginHost::getPlatformView()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    return m_platformView;
}

void PluginHost::setPlatformView(boost::any const& view)
{
    {
        // m_lock is released before the stage lock is taken. The render thread takes them the
        // other way round, reading settings under m_lock while it holds the stage lock in
        // drawFrame(), so holding both here could deadlock.
        boost::lock_guard<boost::recursive_mutex> lock(m_lock);
        m_platformView = view;
    }
    // The map is ordered by stage index, so the view goes to the root container of the lowest
    // stage alone.
    boost::lock_guard<boost::recursive_mutex> stages(m_stageLock);
    if (!m_stages.empty())
        m_stages.begin()->second->getRootContainer()->setPlatformView(view);
}

void PluginHost::setBackingScaleFactor(float scale)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    m_backingScaleFactor = scale;
}

float PluginHost::getBackingScaleFactor()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    return m_backingScaleFactor;
}

// Returns the root container of a stage and creates the stage on first request. The host must be
// owned by a shared pointer by then, because shared_from_this() throws otherwise.
boost::shared_ptr<PluginContainer> PluginHost::getRootContainer(int stage)
{
    allowRendering();
    boost::lock_guard<boost::recursive_mutex> lock(m_stageLock);
    auto it = m_stages.find(stage);
    if (it == m_stages.end()) {
        it = m_stages.emplace(stage, boost::make_shared<RenderingStage>()).first;
        boost::shared_ptr<PluginContainer> root = it->second->getRootContainer();
        root->setPluginHost(shared_from_this());
        // A new container learns the present size at once; without this it would hear of a size
        // only with the next context or graphics update.
        root->hostSizeChanged(getRect());
    }
    return it->second->getRootContainer();
}

std::vector<std::string> PluginHost::getPluginOrder(int stage)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_stageLock);
    auto it = m_stages.find(stage);
    if (it == m_stages.end())
        it = m_stages.emplace(stage, boost::make_shared<RenderingStage>()).first;
    return it->second->getRootContainer()->getPluginOrder();
}

void PluginHost::reorderZ()
{
    // The stage lock keeps the render thread from walking the containers in a draw pass while they
    // are being sorted.
    boost::lock_guard<boost::recursive_mutex> lock(m_stageLock);
    for (auto const& stage : m_stages)
        stage.second->getRootContainer()->sortPluginsByZ();
}

ContentViewer::PageTransitionStyle PluginHost::getPageTransitionStyle()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    return m_pageTransitionStyle;
}

void PluginHost::setPageTransitionStyle(PageTransitionStyle style)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    m_pageTransitionStyle = style;
}

// Creates the boundary handler on first need. Until then addOffscreenHandlersToEventChain() finds
// it empty and adds no route for it.
void PluginHost::lazyLoadBookBoundaryUIEventHandler()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    if (!m_bookBoundaryHandler)
        m_bookBoundaryHandler = boost::make_shared<BookBoundaryUIEventHandler>(shared_from_this());
}

void PluginHost::addBookBoundaryListener(boost::shared_ptr<BookBoundaryListener> listener)
{
    // Makes sure the handler exists before it is dereferenced below.
    lazyLoadBookBoundaryUIEventHandler();
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    m_bookBoundaryHandler->addListener(listener);
}

void PluginHost::removeBookBoundaryListener(boost::shared_ptr<BookBoundaryListener> listener)
{
    lazyLoadBookBoundaryUIEventHandler();
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    m_bookBoundaryHandler->removeListener(listener);
}

// Replaces the listener in three steps: take the old dispatcher out, destroy it, put the new one
// in. Destroying it happens outside m_lock because it calls the old listener. A null listener just
// removes the old one.
void PluginHost::setPluginVisibilityLifeCycleListener(boost::shared_ptr<PluginVisibilityLifeCycleListener> listener)
{
    boost::shared_ptr<PluginVisibilityLifeCycleDispatcher> old;
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_lock);
        old.swap(m_visibilityDispatcher);
    }
    // The old dispatcher hands its remaining events to the old listener first.
    old.reset();
    if (!listener)
        return;
    boost::shared_ptr<PluginVisibilityLifeCycleDispatcher> dispatcher =
        boost::make_shared<PluginVisibilityLifeCycleDispatcher>(listener);
    // Events that arrive between the swap above and this point find no dispatcher and are dropped
    // by onPluginVisibilityLifeCycleChanged().
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    m_visibilityDispatcher = dispatcher;
}

void PluginHost::resetPluginVisibilityLifeCycleListener()
{
    setPluginVisibilityLifeCycleListener(boost::shared_ptr<PluginVisibilityLifeCycleListener>());
}

void PluginHost::setOrientationLockRequestListener(boost::shared_ptr<OrientationLockRequestListener> listener)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    m_orientationLockRequestListener = listener;
}

// The id is reset when the thread is stopped. An empty id equals that of no running thread, so
// this is false for a stopped host.
bool PluginHost::onRenderThread() const { return boost::this_thread::get_id() == m_renderThreadId; }

// True only on the render thread and with an initialized context, since a GL context is current on
// one thread at a time.
bool PluginHost::isSafeToCallGL()
{
    if (!onRenderThread())
        return false;
    boost::shared_ptr<GLWorks::GLContextInterface> context = getRenderLoopContext();
    return context && context->isInitialized();
}

// Copies the pointers under the lock so that callers can call into the containers without holding
// it, while the copies keep the containers alive.
std::vector<boost::shared_ptr<PluginContainer>> PluginHost::rootContainers() const
{
    std::vector<boost::shared_ptr<PluginContainer>> roots;
    boost::lock_guard<boost::recursive_mutex> lock(m_stageLock);
    for (auto const& stage : m_stages)
        roots.push_back(stage.second->getRootContainer());
    return roots;
}

// Tells whether work is still queued in the host, its event handler or a root container. It first
// lets the loop run several rounds, so that messages which cause further messages have time to
// settle.
bool PluginHost::hasUnprocessedMessages()
{
    allowRendering();
    // Waiting for frames on the render thread or while paused would never end.
    boost::shared_ptr<GLWorks::GLContextInterface> context = getRenderLoopContext();
    if (context && context->isInitialized() && !onRenderThread() && m_runGate.isSignalled() &&
        m_renderThread.joinable()) {
        uint32_t const seen = m_frameCounter.load();
        // Leaves once the counter is 11 past the value read. With 100 seen, the loop ends at 111,
        // which means at least ten full rounds in between. A pause during the wait stops the
        // counter, so the gate is tested each time as well.
        while (m_frameCounter.load() - seen <= 10u && m_runGate.isSignalled())
            boost::this_thread::sleep_for(boost::chrono::microseconds(0));
    }
    if (!m_messageQueue.empty() || m_eventHandler->hasPendingMessages())
        return true;
    for (boost::shared_ptr<PluginContainer> const& root : rootContainers())
        if (root->hasUnprocessedMessages())
            return true;
    return false;
}

// Takes a boost::any because that is what the handshake passes on. It must hold exactly a
// RenderThreadMessage, or the cast throws.
void PluginHost::addMessageToQueue(boost::any const& message)
{
    m_messageQueue.push(boost::any_cast<RenderThreadMessage const&>(message));
}

// Posts a message and blocks until the render thread signals the handshake. Call it from another
// thread and only while the loop is running: on the render thread, or with the loop paused, nobody
// would be left to give the signal.
void PluginHost::postAndWait(Utils::SynchronizationCondition& handshake, RenderThreadMessage const& message)
{
    handshake.runAndWait(boost::bind(&PluginHost::addMessageToQueue, this, boost::placeholders::_1),
                         boost::any(message));
}

void* PluginHost::threadStartCallback(void* host)
{
    Feature::ThreadInfo::setCurrentThreadName("Vesk Render Thread");
    static_cast<PluginHost*>(host)->renderLoop();
    return nullptr;
}

// Expects m_threadLock to be held and no joinable thread in m_renderThread.
void PluginHost::startThread()
{
    // Each thread gets a flag of its own. A thread that detached itself still reads true from its
    // copy, even when the host has started another thread since.
    m_renderThreadDetached = boost::make_shared<boost::atomic<bool>>(false);
    boost::thread thread(&PluginHost::threadStartCallback, static_cast<void*>(this));
    m_renderThreadId = thread.get_id();
    m_renderThread.swap(thread);
}

// Public calls that need the loop go through here first; after the first one it costs a single
// atomic load.
void PluginHost::allowRendering() { m_firstUse->allow(); }

void PluginHost::start()
{
    allowRendering();
    startRendering();
}

// Starts the thread if none is there, without opening the first-use gate itself; start() does
// that. It also serves to restart after stop(), and then hands the last requested context to the
// new thread.
void PluginHost::startRendering()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_threadLock);
    if (m_renderThread.joinable())
        return;
    // Signalled before the thread exists, so a loop started after a pause and a stop is not taken
    // for a paused one.
    m_runGate.signal();
    startThread();
    boost::shared_ptr<GLWorks::GLContextInterface> requested;
    {
        // The context is copied out and m_lock released, because setGLContext() waits for the
        // render thread, and that thread needs m_lock to read settings while it takes the context
        // over.
        boost::lock_guard<boost::recursive_mutex> fields(m_lock);
        requested = m_requestedContext;
    }
    if (requested)
        setGLContext(requested);
}

// Ends the render thread and releases the graphics. From another thread it posts eStop and joins;
// on the render thread it cannot join itself, so it cleans up and detaches. A second call finds no
// joinable thread and returns.
void PluginHost::stop()
{
    // A thread still parked at the first-use gate would never read the stop message, and the join
    // below would not return.
    allowRendering();
    boost::lock_guard<boost::recursive_mutex> lock(m_threadLock);
    if (!m_renderThread.joinable())
        return;
    if (onRenderThread()) {
        // The last owner let go on the render thread itself: release the graphics here, where
        // the context is current, and let the thread end on its own.
        releaseGraphics();
        // From here on the loop must leave without touching the host. It tests this flag after the
        // calls that may have led here.
        m_renderThreadDetached->store(true);
        handOverEndingThread(std::move(m_renderThread));
        m_renderThreadId = boost::thread::id();
        unregisterRunningThread(m_exitRegistration);
        m_exitRegistration = 0;
        return;
    }
    // Queued before the gate is signalled, so a paused thread finds the message when it wakes.
    // Messages queued earlier are still handled first.
    m_messageQueue.push(RenderThreadMessage(eStop, boost::any()));
    m_runGate.signal();
    m_renderThread.join();
    // Reset only after the join, since the ending thread still answers onRenderThread() while it
    // releases the graphics.
    m_renderThreadId = boost::thread::id();
    unregisterRunningThread(m_exitRegistration);
    m_exitRegistration = 0;
}

// Returns once the loop has halted, or at once if it is already paused, stopped, or the caller is
// the render thread, which cannot wait for itself. With clear set, the screen is filled with the
// background colour first.
void PluginHost::pause(bool clear)
{
    allowRendering();
    boost::lock_guard<boost::recursive_mutex> lock(m_threadLock);
    if (!m_renderThread.joinable() || onRenderThread() || !m_runGate.isSignalled())
        return;
    // The payload is a bool, and the loop reads it back with any_cast<bool>; a payload of another
    // type would throw there.
    postAndWait(m_pauseHandshake, RenderThreadMessage(ePause, clear));
}

// Lets a paused loop go on. A context set during the pause was only stored, so resendContext is
// what delivers it.
void PluginHost::resume(bool resendContext)
{
    allowRendering();
    boost::lock_guard<boost::recursive_mutex> lock(m_threadLock);
    if (!m_renderThread.joinable())
        return;
    boost::shared_ptr<GLWorks::GLContextInterface> requested;
    {
        boost::lock_guard<boost::recursive_mutex> fields(m_lock);
        requested = m_requestedContext;
    }
    // Queued before the gate opens, so the woken thread takes the context over before it draws.
    // Nobody waits on the context handshake here.
    if (resendContext && requested)
        m_messageQueue.push(RenderThreadMessage(eSetContext, requested));
    m_runGate.signal();
}

// Posts and returns without waiting. While the loop is paused the request stays queued; with no
// current context the loop drops it.
void PluginHost::redraw(bool force)
{
    allowRendering();
    boost::lock_guard<boost::recursive_mutex> lock(m_threadLock);
    if (m_renderThread.joinable())
        m_messageQueue.push(RenderThreadMessage(eRedraw, force));
}

// Tells the loop that the window changed and returns when that is handled, even if rendering is
// paused. The paused case wakes the loop for just this message and puts it back to sleep.
void PluginHost::updateGraphicsContext(HWND window)
{
    allowRendering();
    boost::lock_guard<boost::recursive_mutex> lock(m_threadLock);
    if (!m_renderThread.joinable() || onRenderThread())
        return;
    RenderThreadMessage const message(eUpdateGraphics, window);
    if (m_runGate.isSignalled()) {
        postAndWait(m_graphicsUpdateHandshake, message);
        return;
    }
    m_messageQueue.push(message);
    // Queued before the loop wakes, so it halts again right after the update. The containers see
    // onResume(), the update, then onPause(), and no frame is drawn in between because the queue
    // is drained first.
    m_messageQueue.push(RenderThreadMessage(ePause, false));
    // Opens the run gate and waits until the second pause has been reached, by which time the
    // update has been handled.
    m_pauseHandshake.signalOtherAndWait(m_runGate);
}

// Works like updateGraphicsContext(): a running loop answers through its own handshake, a paused
// one is woken for the warning and paused again.
void PluginHost::notifyMemoryLow(VeskPlugin::eMemoryWarningLevel level)
{
    allowRendering();
    boost::lock_guard<boost::recursive_mutex> lock(m_threadLock);
    if (!m_renderThread.joinable() || onRenderThread())
        return;
    RenderThreadMessage const message(eMemoryWarning, level);
    if (m_runGate.isSignalled()) {
        postAndWait(m_memoryWarningHandshake, message);
        return;
    }
    m_messageQueue.push(message);
    m_messageQueue.push(RenderThreadMessage(ePause, false));
    m_pauseHandshake.signalOtherAndWait(m_runGate);
}

// Remembers the context and, if the loop is running, waits until it has been taken over. When
// paused or stopped, the stored context is used later by resume(true) or startRendering().
void PluginHost::setGLContext(boost::shared_ptr<GLWorks::GLContextInterface> context)
{
    allowRendering();
    boost::lock_guard<boost::recursive_mutex> lock(m_threadLock);
    {
        // Released before the wait below, because the render thread needs m_lock while it takes
        // the context over.
        boost::lock_guard<boost::recursive_mutex> fields(m_lock);
        m_requestedContext = context;
    }
    if (m_renderThread.joinable() && !onRenderThread() && m_runGate.isSignalled())
        postAndWait(m_contextHandshake, RenderThreadMessage(eSetContext, context));
}

// The context has a small lock of its own, so getRect() can be called with the stage lock or
// m_lock already held.
boost::shared_ptr<GLWorks::GLContextInterface> PluginHost::getRenderLoopContext()
{
    boost::lock_guard<boost::mutex> lock(m_contextLock);
    return m_renderLoopContext;
}

void PluginHost::setRenderLoopContext(boost::shared_ptr<GLWorks::GLContextInterface> const& context)
{
    boost::lock_guard<boost::mutex> lock(m_contextLock);
    m_renderLoopContext = context;
}

// The body of the render thread. Each round drains the queue, lets the containers process
// messages, draws if needed and waits out the frame. Calls into containers may release the last
// owner of the host, so the detached flag is tested after them, before any member is used again.
void PluginHost::renderLoop()
{
    // Once the thread has stopped itself the host may be gone: only these copies are read then.
    boost::shared_ptr<boost::atomic<bool>> const detached = m_renderThreadDetached;
    boost::shared_ptr<StageTable> const table = m_stageTable;
    // Must come before weak_from_this(): the thread starts inside the host's constructor, when no
    // shared pointer owns the host yet.
    m_firstUse->wait();
    // A host owned by shared pointers may be let go of on this thread, after which nobody joins
    // it: the process stops it, or waits for it to end, before it exits.
    boost::weak_ptr<PluginHost> const self = weak_from_this();
    // The callback holds only a weak pointer, so the registration does not keep the host alive. It
    // returns false if the host has gone by then.
    if (!self.expired())
        m_exitRegistration = registerRunningThread([self] {
            boost::shared_ptr<PluginHost> const host = self.lock();
            if (!host)
                return false;
            host->PluginHost::stop();
            return true;
        });
    bool running = true;
    bool fullRedraw = true;
    // Set by a message or a root container's answer; cleared once the frame is decided.
    bool redraw = false;
    // Handles the queued messages in order; false once the thread must end.
    auto drainMessages = [&]() -> bool {
        while (m_messageQueue.pendingCount() != 0) {
            boost::shared_ptr<Utils::ThreadSafeQueue<RenderThreadMessage>::QueueItem> item = m_messageQueue.pop();
            if (!item)
                break;
            // Copied out so that the queue item can be dropped before the handler runs; a pause
            // may keep the handler waiting for a long time.
            RenderThreadMessage const message = item->get();
            item.reset();
            try {
                handleMessage(message, running, redraw, fullRedraw, *table, *detached);
            } catch (std::exception const& error) {
                printException("a render thread message failed", &error);
            } catch (...) {
                printException("a render thread message failed", nullptr);
            }
            // Ends the drain at once, leaving later messages unread, because after a detach the
            // queue itself may be gone with the host.
            if (!running || detached->load())
                return false;
        }
        return true;
    };
    while (running) {
        // Counted once per round, drawn or not; hasUnprocessedMessages() uses it to see that the
        // loop moves on.
        ++m_frameCounter;
        if (!drainMessages())
            return;
        {
            // A copy of the list, so the stage lock is not held while containers run code that may
            // add stages or wait for other threads.
            std::vector<boost::shared_ptr<PluginContainer>> roots = rootContainers();
            for (boost::shared_ptr<PluginContainer> const& root : roots) {
                try {
                    root->processMessages();
                } catch (...) {
                }
                if (detached->load())
                    return;
            }
        }
        if (detached->load())
            return;
        boost::chrono::steady_clock::time_point const frameTime = boost::chrono::steady_clock::now();
        try {
            boost::shared_ptr<GLWorks::GLContextInterface> context = getRenderLoopContext();
            if (context && context->isInitialized()) {
                // The lock belongs to the table this thread holds, so the guard can still release
                // it when drawing has ended the host.
                boost::lock_guard<boost::recursive_mutex> lock(table->lock);
                // One container that wants a redraw is enough, so the search stops at the first.
                for (auto const& stage : table->stages)
                    if (stage.second->getRootContainer()->needsRedraw(frameTime)) {
                        redraw = true;
                        break;
                    }
                // If the lowest stage is the page-transition stage, there is no ordinary stage
                // beneath it and nothing is drawn.
                if (redraw && !table->stages.empty() && table->stages.begin()->first != kPageTransitionStageIndex) {
                    drawFrame(*table, *detached, frameTime, fullRedraw);
                    // Reached only if drawFrame() did not throw, so a failed full redraw is tried
                    // again in full with the next frame.
                    fullRedraw = false;
                }
            }
        } catch (std::exception const& error) {
            printException("drawing a frame failed", &error);
        } catch (...) {
            printException("drawing a frame failed", nullptr);
        }
        // Cleared even if nothing was drawn; a request does not carry over to a later round.
        redraw = false;
        if (detached->load())
            return;
        long long const elapsed =
            boost::chrono::duration_cast<boost::chrono::microseconds>(boost::chrono::steady_clock::now() - frameTime)
                .count();
        // With the default 16666 microseconds and 4000 spent, 12666 remain and the loop waits for
        // 11866, which is 800 less. A frame that overran gives a negative rest and the next round
        // starts at once.
        long long const remaining = static_cast<long long>(getMicroSecondsPerFrame()) - elapsed;
        if (remaining > kWakeAheadMicroseconds) {
            // The rest of the frame period is slept, but a message posted meanwhile is handled
            // at once: a caller waiting on a handshake (a pause, a new context) does not wait
            // out the frame. The next frame still starts at the deadline.
            boost::chrono::steady_clock::time_point const deadline =
                boost::chrono::steady_clock::now() + boost::chrono::microseconds(remaining - kWakeAheadMicroseconds);
            while (m_messageQueue.waitUntil(deadline))
                if (!drainMessages())
                    return;
        }
    }
}

// Handles one message on the render thread. Where a caller may be waiting, the handshake is
// signalled even after a failure, so the caller is not left blocked. If ended is set the method
// returns without signalling, since the handshakes are members of a host that may be gone.
void PluginHost::handleMessage(RenderThreadMessage const& message, bool& running, bool& redraw, bool& fullRedraw,
                               StageTable& table, boost::atomic<bool> const& ended)
{
    boost::shared_ptr<GLWorks::GLContextInterface> current = getRenderLoopContext();
    switch (message.first) {
    case eSetContext:
        try {
            handleContext(boost::any_cast<boost::shared_ptr<GLWorks::GLContextInterface>>(message.second), table,
                          ended);
        } catch (...) {
            if (!ended.load())
                printError("Failed to initialize GL Context");
        }
        if (ended.load())
            return;
        m_contextHandshake.signal();
        break;
    case eStop:
        // The host is still alive here, because the thread that posted the stop is waiting in
        // join().
        running = false;
        releaseGraphics();
        break;
    case ePause:
        if (boost::any_cast<bool>(message.second) && current) {
            // An offscreen buffer of some stage may still be bound from the last frame, and the
            // clear has to reach the screen.
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_hostFramebuffer));
            cleanScreen();
        }
        notifyPause(table, ended);
        if (ended.load())
            return;
        // Tells the pausing caller that the containers have been notified, then blocks here until
        // the gate is signalled by resume(), stop() or a call that needs one message handled.
        m_runGate.signalOtherAndWait(m_pauseHandshake);
        notifyResume(table, ended);
        break;
    case eRedraw:
        if (current) {
            // Only marks the request; drawing follows after the queue is drained, so several
            // requests lead to one frame.
            redraw = true;
            if (boost::any_cast<bool>(message.second))
                fullRedraw = true;
        }
        break;
    case eMemoryWarning: {
        {
            boost::lock_guard<boost::recursive_mutex> lock(table.lock);
            VeskPlugin::eMemoryWarningLevel const level =
                boost::any_cast<VeskPlugin::eMemoryWarningLevel>(message.second);
            for (auto const& stage : table.stages) {
                // Caught per stage, so one failing container does not keep the warning from the
                // others.
                try {
                    stage.second->getRootContainer()->lowMemoryWarning(level);
                } catch (...) {
                    printError("Failed to send a low memory warning.");
                }
                if (ended.load())
                    return;
            }
        }
        m_memoryWarningHandshake.signal();
        break;
    }
    case eUpdateGraphics:
        try {
            if (current) {
                // The offscreen buffers are dropped below, so their contents must all be drawn
                // again.
                fullRedraw = true;
                redraw = true;
                current->refreshContext(static_cast<::HWND>(boost::any_cast<HWND>(message.second)));
                deleteAllOffscreenBuffers();
                boost::lock_guard<boost::recursive_mutex> lock(table.lock);
                // Read after the refresh, so the containers get the size the context has now.
                Types::Rect25D const rect = getRect();
                for (auto const& stage : table.stages) {
                    try {
                        stage.second->getRootContainer()->hostSizeChanged(rect);
                    } catch (...) {
                        printError("Failed to update graphics context.");
                    }
                    if (ended.load())
                        return;
                }
            }
        } catch (...) {
            if (ended.load())
                return;
            printError("Failed to update graphics context.");
        }
        m_graphicsUpdateHandshake.signal();
        break;
    }
}

// Makes the given context the loop's own. The same context again is only refreshed, a different
// one replaces the old after the containers gave up their GL objects, and null just removes the
// old one.
void PluginHost::handleContext(boost::shared_ptr<GLWorks::GLContextInterface> const& context, StageTable& table,
                               boost::atomic<bool> const& ended)
{
    boost::shared_ptr<GLWorks::GLContextInterface> current = getRenderLoopContext();
    if (context == current) {
        if (!context)
            return;
        context->refreshContext(nullptr);
    } else {
        if (current && current->isInitialized()) {
            {
                boost::lock_guard<boost::recursive_mutex> lock(table.lock);
                for (auto const& stage : table.stages) {
                    // Must run while the old context is still alive, because GL objects can only
                    // be deleted in the context they belong to.
                    stage.second->getRootContainer()->finalizeGC();
                    if (ended.load())
                        return;
                }
            }
            current->finalize();
        }
        setRenderLoopContext(context);
        if (!context)
            return;
        if (!context->initialize()) {
            printError("gl context failed to initialize. there is nothing we can do");
            context->finalize();
            // With no context stored the loop draws nothing, and it keeps handling messages until
            // another context arrives.
            setRenderLoopContext(boost::shared_ptr<GLWorks::GLContextInterface>());
            deleteAllOffscreenBuffers();
            return;
        }
    }
    // The target to draw to is whatever the platform has bound now, which need not be framebuffer
    // 0. The value is kept and bound again for the topmost stage.
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    m_hostFramebuffer = framebuffer;
    Types::Color const background = getBackgroundColor();
    glClearColor(background.getRed(), background.getGreen(), background.getBlue(), 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The size may have changed. The buffers are made anew by drawFrame() when they are next
    // needed.
    deleteAllOffscreenBuffers();
    if (context != current) {
        boost::lock_guard<boost::recursive_mutex> fields(m_lock);
        // The default handler was built with the size of the old context; the next input
        // transaction that needs it builds another.
        m_defaultPageTransitionHandler.reset();
    }
    boost::lock_guard<boost::recursive_mutex> lock(table.lock);
    Types::Rect25D const rect = getRect();
    for (auto const& stage : table.stages) {
        boost::shared_ptr<PluginContainer> root = stage.second->getRootContainer();
        if (context != current) {
            // Only a new context needs the GL objects built; after a refresh the containers just
            // get the size.
            root->initGC();
            if (ended.load())
                return;
        }
        root->hostSizeChanged(rect);
        if (ended.load())
            return;
    }
}

// Runs on the render thread, for eStop and for a stop from that thread itself. The order matters:
// containers first, then offscreen buffers, and the context last, since the first two need it to
// delete their GL objects. A failing container does not keep the rest from being released.
void PluginHost::releaseGraphics()
{
    boost::shared_ptr<GLWorks::GLContextInterface> current = getRenderLoopContext();
    if (current) {
        boost::lock_guard<boost::recursive_mutex> lock(m_stageLock);
        for (auto const& stage : m_stages) {
            try {
                stage.second->getRootContainer()->finalizeGC();
            } catch (...) {
                printError("Failed to finalize Render Stage");
            }
        }
    }
    deleteAllOffscreenBuffers();
    if (current) {
        try {
            current->finalize();
        } catch (...) {
            printError("Failed to finalize the GLContext");
        }
        setRenderLoopContext(boost::shared_ptr<GLWorks::GLContextInterface>());
    }
}

// Draws one frame in three passes over the stages: preparation from lowest to highest, drawing in
// the same order, and finishing from highest to lowest. The highest stage draws to the host's
// framebuffer, the others to offscreen buffers. With a single stage, that one draws straight to
// the host's framebuffer.
void PluginHost::drawFrame(StageTable& table, boost::atomic<bool> const& ended,
                           boost::chrono::steady_clock::time_point const& now, bool fullRedraw)
{
    // Every call into a root container may end the host; the walk then stops.
    if (ended.load())
        return;
    std::map<int, boost::shared_ptr<RenderingStage>> const& stages = table.stages;
    {
        // Declared before the lock guard and so destroyed after it: the time includes waiting for
        // the lock, and the record is handed over once the lock is free.
        PassRecord record(kPrePassMetric);
        boost::lock_guard<boost::recursive_mutex> lock(table.lock);
        Types::Rect25D const rect = getRect();
        Types::Color const background = getBackgroundColor();
        RenderingStage* previous = nullptr;
        for (auto it = stages.begin(); it != stages.end(); ++it) {
            RenderingStage* stage = it->second.get();
            if (std::next(it) == stages.end()) {
                glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_hostFramebuffer));
            } else {
                // Buffers are made when first needed, at the present size; a context change or
                // graphics update drops them so that they get the new size here.
                if (!stage->isOffscreenDefined())
                    stage->initOffscreenBuffer(static_cast<unsigned int>(rect.getWidth()),
                                               static_cast<unsigned int>(rect.getHeight()), background);
                stage->activate();
            }
            // Each stage receives the one below it. With stages 0, 1 and 2147483597 the calls get
            // null, stage 0 and stage 1.
            stage->getRootContainer()->preRenderLoopPass(previous, now);
            if (ended.load())
                return;
            previous = stage;
        }
    }
    {
        PassRecord record(kDrawPassMetric);
        boost::lock_guard<boost::recursive_mutex> lock(table.lock);
        for (auto it = stages.begin(); it != stages.end(); ++it) {
            boost::shared_ptr<PluginContainer> root = it->second->getRootContainer();
            // Stages without changes keep what they drew before, unless a full redraw was asked
            // for. The question itself may end the host, hence the test before the answer is used.
            bool const skip = !fullRedraw && !root->needsRedraw(now);
            if (ended.load())
                return;
            if (skip)
                continue;
            if (std::next(it) == stages.end())
                glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_hostFramebuffer));
            else
                it->second->activate();
            root->drawFrame(now);
            if (ended.load())
                return;
        }
    }
    {
        PassRecord record(kPostPassMetric);
        boost::lock_guard<boost::recursive_mutex> lock(table.lock);
        for (auto it = stages.rbegin(); it != stages.rend(); ++it) {
            if (it == stages.rbegin())
                glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_hostFramebuffer));
            else
                it->second->activate();
            auto before = std::next(it);
            // The mirror of the first pass: 2147483597 is called with stage 1, stage 1 with stage
            // 0, and stage 0 with null.
            it->second->getRootContainer()->postRenderLoopPass(before == stages.rend() ? nullptr : before->second.get());
            if (ended.load())
                return;
        }
    }
    // Presents the frame after all passes are done and the stage lock is released, so other
    // threads can reach the stages during the buffer swap.
    boost::shared_ptr<GLWorks::GLContextInterface> context = getRenderLoopContext();
    if (context && !context->display()) {
        std::printf("ERROR:  swapBuffers() returned error %d\n", static_cast<int>(context->getError()));
        std::fflush(stdout);
    }
}

void PluginHost::notifyPause(StageTable& table, boost::atomic<bool> const& ended)
{
    // The table is passed in rather than read from the host, because onPause() may end the host
    // while the lock is held.
    boost::lock_guard<boost::recursive_mutex> lock(table.lock);
    for (auto const& stage : table.stages) {
        stage.second->getRootContainer()->onPause();
        if (ended.load())
            return;
    }
}

void PluginHost::notifyResume(StageTable& table, boost::atomic<bool> const& ended)
{
    boost::lock_guard<boost::recursive_mutex> lock(table.lock);
    for (auto const& stage : table.stages) {
        stage.second->getRootContainer()->onResume();
        if (ended.load())
            return;
    }
}

// Needs the context the buffers were made in, so it runs on the render thread. The stages stay;
// only their buffers go.
void PluginHost::deleteAllOffscreenBuffers()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_stageLock);
    for (auto const& stage : m_stages)
        stage.second->releaseOffscreenBuffer();
}

Types::Color PluginHost::getBackgroundColor()
{
    // The getter takes and releases m_lock, so the settings are asked for the colour without it.
    boost::shared_ptr<SettingsHandler> settings = getSettingsHandler();
    if (!settings)
        return Types::Color::s_white;
    return settings->getSettings(static_cast<Orientation>(3)).getBackgroundColor();
}

void PluginHost::cleanScreen()
{
    Types::Color const background = getBackgroundColor();
    // Uses the colour's own alpha, while handleContext() clears with alpha 0. The result is
    // displayed at once, so it is what stays visible during a pause.
    glClearColor(background.getRed(), background.getGreen(), background.getBlue(), background.getAlpha());
    glClear(GL_COLOR_BUFFER_BIT);
    boost::shared_ptr<GLWorks::GLContextInterface> context = getRenderLoopContext();
    if (context && !context->display()) {
        std::printf("ERROR:  swapBuffers() returned error %d\n", static_cast<int>(context->getError()));
        std::fflush(stdout);
    }
}

Orientation PluginHost::getOrientation()
{
    Types::Rect25D const rect = getRect();
    // Only a width greater than the height counts as landscape; 800 by 800 is portrait.
    return rect.getHeight() < rect.getWidth() ? eOrientationLandscape : eOrientationPortrait;
}

void PluginHost::onPluginVisibilityLifeCycleChanged(PluginVisibilityLifeCycleEvent const& event)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    // Without a listener there is no dispatcher, and the event is dropped.
    if (m_visibilityDispatcher)
        m_visibilityDispatcher->queueEvent(event);
}

boost::shared_ptr<PageTransitionPlugin> PluginHost::setPageTransitionPlugin(std::string const& id)
{
    // The cast yields null if the id names a plug-in of another kind;
    // addOffscreenHandlersToEventChain() then uses the default handler.
    boost::shared_ptr<PageTransitionPlugin> plugin =
        boost::dynamic_pointer_cast<PageTransitionPlugin>(PluginManager::getPluginManager().newInstance(id));
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_lock);
        m_pageTransitionPlugin = plugin;
    }
    // Called after m_lock is released, since it takes the stage lock. The high index puts this
    // stage last in the map, so it is the one drawn to the host's framebuffer.
    getRootContainer(kPageTransitionStageIndex)->addPlugin(plugin);
    return plugin;
}

void PluginHost::setFrameRate(unsigned int framesPerSecond)
{
    // A rate of 0 would divide by zero; the period stays as it is.
    if (framesPerSecond == 0)
        return;
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    // Whole microseconds, rounded down: 60 frames per second give 16666, 144 give 6944. The loop
    // reads the value anew each round, so a change applies from the next wait.
    m_microSecondsPerFrame = 1000000u / framesPerSecond;
}

unsigned int PluginHost::getMicroSecondsPerFrame()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    return m_microSecondsPerFrame;
}

void PluginHost::requestOrientationLock(OrientationLockingPlugin::Orientation orientation,
                                        boost::shared_ptr<OrientationLockingPlugin> plugin)
{
    boost::shared_ptr<OrientationLockRequestListener> listener;
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_lock);
        // Copied so that the listener is called without m_lock and may call back into the host
        // from any thread. With no listener the request is dropped.
        listener = m_orientationLockRequestListener;
    }
    if (listener)
        listener->onOrientationLockRequest(boost::make_shared<OrientationLockRequest>(orientation, plugin));
}

void PluginHost::registerPluginInstance(std::string const& name, boost::shared_ptr<VeskPlugin> plugin)
{
    if (!plugin)
        return;
    boost::lock_guard<boost::recursive_mutex> lock(m_instanceLock);
    // A second registration under the same name replaces the first.
    m_pluginInstances[name] = plugin;
}

void PluginHost::unregisterPluginInstance(std::string const& name)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_instanceLock);
    m_pluginInstances.erase(name);
}

boost::shared_ptr<VeskPlugin> PluginHost::getPluginInstance(std::string const& name)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_instanceLock);
    // Uses find() rather than the index operator, which would leave an empty entry behind for an
    // unknown name.
    auto const it = m_pluginInstances.find(name);
    return it == m_pluginInstances.end() ? boost::shared_ptr<VeskPlugin>() : it->second;
}

// Begins an input transaction at a point in logical coordinates and returns a handle, or null if
// no handler takes it. The chain is built from the lowest stage's root container, and the host's
// own handlers follow unless the container reports it complete.
boost::shared_ptr<UIHandle> PluginHost::UIStartTransaction(float x, float y, UIData::TransactionType type)
{
    float const scale = getBackingScaleFactor();
    boost::shared_ptr<UIHandleDispatch> dispatch = boost::make_shared<UIHandleDispatch>(scale);
    // With a scale of 2, the logical point 10, 20 becomes 20, 40 in device pixels, the unit used
    // for building and walking the chain.
    float const deviceX = x * scale;
    float const deviceY = y * scale;
    bool complete = false;
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_stageLock);
        if (!m_stages.empty())
            complete = m_stages.begin()->second->getRootContainer()->buildEventHandlerChain(dispatch, deviceX, deviceY);
    }
    if (!complete)
        addOffscreenHandlersToEventChain(dispatch);
    if (dispatch->traverseToNextEventHandler(deviceX, deviceY, type))
        return dispatch;
    return boost::shared_ptr<UIHandle>();
}

// Adds the handlers that stand behind the containers, in the order page transition, book boundary,
// fallback; an earlier one gets the first chance at an event. Missing ones are skipped.
void PluginHost::addOffscreenHandlersToEventChain(boost::shared_ptr<UIHandleDispatch> dispatch)
{
    boost::shared_ptr<UIEventHandler> transition;
    boost::shared_ptr<UIEventHandler> boundary;
    boost::shared_ptr<UIEventHandler> fallback;
    {
        // The handlers are only collected under the lock; the dispatch is filled after it is
        // released.
        boost::lock_guard<boost::recursive_mutex> lock(m_lock);
        if (m_pageTransitionPlugin) {
            transition = m_pageTransitionPlugin;
        } else {
            if (!m_defaultPageTransitionHandler) {
                // Built when first needed, with the size at that moment. handleContext() discards
                // it when the context changes, so the next use picks up the new size.
                m_defaultPageTransitionHandler = boost::make_shared<PageTransitionHandler>(getRect(), shared_from_this());
                m_defaultPageTransitionHandler->setEventHandler(getEventHandler());
            }
            transition = m_defaultPageTransitionHandler;
        }
        boundary = m_bookBoundaryHandler;
        fallback = m_fallbackUIEventHandler;
    }
    for (boost::shared_ptr<UIEventHandler> const& handler : {transition, boundary, fallback})
        if (handler)
            dispatch->addRouteToBack(UIEventRoute(handler, boost::shared_ptr<UIHandle>(), 0.0f, 0.0f));
}

// Positions are scaled and then shifted. The deltas are only scaled, since a shift of the origin
// does not change a difference between two points.
UIData PluginHost::scaleAndTranslateData(UIData const& data, float factor, float offsetX, float offsetY)
{
    return UIData(1, data.eventType, data.x * factor + offsetX, data.y * factor + offsetY, 0.0f, data.dx * factor,
                  data.dy * factor, data.scale, data.pinchSwipeValue);
}

bool PluginHost::sendDataToActiveRoute(UIData const& data, UIEventRoute const& route) const
{
    // A route holds its handler weakly. If the handler has gone, the event counts as not taken and
    // UISendEvent() moves on to the next route.
    boost::shared_ptr<UIEventHandler> handler = route.handler.lock();
    if (!handler)
        return false;
    float const scale = m_backingScaleFactor;
    // Route origins are in device pixels, events in logical ones. With scale 2, origin 100, 40 and
    // an event at 80, 50, a logical handler gets 80 - 50 = 30 and 50 - 20 = 30, while a device
    // handler gets 160 - 100 = 60 and 100 - 40 = 60: the same point in two units.
    UIData const converted = handler->usesLogicalCoordinates()
                                 ? scaleAndTranslateData(data, 1.0f, -route.originX / scale, -route.originY / scale)
                                 : scaleAndTranslateData(data, scale, -route.originX, -route.originY);
    return handler->UISendEvent(route.handle, converted);
}

// Offers an event to the active route first and, if that declines, moves along the chain until a
// handler takes it. Returns false when the chain is used up or the handle did not come from
// UIStartTransaction().
bool PluginHost::UISendEvent(boost::shared_ptr<UIHandle> handle, UIData const& data)
{
    boost::shared_ptr<UIHandleDispatch> dispatch = boost::dynamic_pointer_cast<UIHandleDispatch>(handle);
    if (!dispatch)
        return false;
    if (UIEventRoute const* active = dispatch->getActiveRoute())
        if (sendDataToActiveRoute(data, *active))
            return true;
    float const scale = getBackingScaleFactor();
    for (;;) {
        // The walk uses device pixels, while data stays logical and is converted separately for
        // each route.
        if (!dispatch->traverseToNextEventHandler(data.x * scale, data.y * scale,
                                                  static_cast<UIData::TransactionType>(data.transactionType)))
            return false;
        UIEventRoute const* active = dispatch->getActiveRoute();
        if (active && sendDataToActiveRoute(data, *active)) {
            // Marked only when a route reached by moving on has taken the event; the route that
            // was already active returned earlier.
            dispatch->markRouteConsumed();
            return true;
        }
    }
}

void PluginHost::UIEndTransaction(boost::shared_ptr<UIHandle> handle)
{
    // A null handle or one of another type fails the cast and is ignored.
    if (boost::shared_ptr<UIHandleDispatch> dispatch = boost::dynamic_pointer_cast<UIHandleDispatch>(handle))
        dispatch->endAllTransactions();
}

// The size of the current context, with its origin at 0, 0. Without a context the default
// rectangle is returned.
Types::Rect25D PluginHost::getRect() const
{
    boost::shared_ptr<GLWorks::GLContextInterface> context;
    {
        // Only the pointer is copied under the lock; the copy keeps the context alive while its
        // size is read.
        boost::lock_guard<boost::mutex> lock(m_contextLock);
        context = m_renderLoopContext;
    }
    if (!context)
        return Types::Rect25D();
    // Negative sizes are raised to 0 before the cast, because -1 would turn into 4294967295 as an
    // unsigned width.
    return Types::Rect25D(0, 0, static_cast<uint32_t>(std::max(0, context->getWidth())),
                          static_cast<uint32_t>(std::max(0, context->getHeight())), 0);
}

} // namespace Core
} // namespace Vesk
