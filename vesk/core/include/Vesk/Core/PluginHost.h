#pragma once

#include <Vesk/Core/ContentViewer.h>
#include <Vesk/Core/Export.h>
#include <Vesk/Core/PluginVisibilityLifeCycle.h>
#include <Vesk/Core/SettingsHandler.h>
#include <Vesk/Core/UIEventHandler.h>
#include <Vesk/Core/VeskPlugin.h>
#include <Vesk/Types/Color.h>
#include <Vesk/Utils/SynchronizationCondition.h>
#include <Vesk/Utils/ThreadSafeQueue.h>

#include <boost/any.hpp>
#include <boost/atomic.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/thread.hpp>
#include <boost/unordered_map.hpp>

#include <cstdint>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace Vesk {
namespace Core {

class BookBoundaryUIEventHandler;
class EventAmalgamator;
class RenderingStage;

// The content viewer that hosts plug-ins in rendering stages. Its render thread ("Vesk Render
// Thread") runs from construction on and makes every GL call, against the context handed in
// with setGLContext; other threads control it through messages. The controlling operations
// are serialised by the thread lock; those whose effect the caller relies on wait until the
// render thread has handled their message. Failures on the render thread are printed
// ("ERROR:  ...") and the loop goes on.
class VESK_CORE_API PluginHost : public boost::enable_shared_from_this<PluginHost>,
                                 public ContentViewer,
                                 public RenderingHandler,
                                 public UIEventHandler {
public:
    // The number of live hosts.
    static boost::atomic<int> s_count;

    enum RenderThreadMessageType : int32_t {
        eSetContext = 1,     // boost::shared_ptr<GLWorks::GLContextInterface>
        eStop = 2,           // empty
        ePause = 3,          // bool: clear the screen first
        eRedraw = 4,         // bool: draw every stage
        eMemoryWarning = 5,  // VeskPlugin::eMemoryWarningLevel
        eUpdateGraphics = 6  // HWND
    };
    typedef std::pair<RenderThreadMessageType, boost::any> RenderThreadMessage;

    PluginHost();
    ~PluginHost() override;
    PluginHost(PluginHost const&) = delete;
    PluginHost& operator=(PluginHost const&) = delete;

    // ContentViewer
    boost::shared_ptr<AccessibilityHandler> getAccessibilityHandler() override;
    boost::shared_ptr<PageElementProvider> getPageElementProvider() override;
    boost::shared_ptr<MarginalHandler> getMarginalHandler() override;
    boost::shared_ptr<NavigationHandler> getNavigationHandler() override;
    boost::shared_ptr<DecorationHandler> getDecorationHandler() override;
    boost::shared_ptr<PageTransitionPlugin> getPageTransitionPlugin() override;
    boost::weak_ptr<EventHandler> getEventHandler() override;
    // The handler set with setUIEventHandler, else the host's own face.
    boost::shared_ptr<UIEventHandler> getUIEventHandler() override;
    boost::shared_ptr<SelectionManager> getSelectionManager() override;
    boost::shared_ptr<SettingsHandler> getSettingsHandler() override;
    boost::shared_ptr<Book const> getBook() override;
    void setFallbackUIEventHandler(boost::shared_ptr<UIEventHandler> handler) override;
    // The handler set with setRenderingHandler, else the host's own face.
    boost::shared_ptr<RenderingHandler> getRenderingHandler() override;
    boost::shared_ptr<HistoryManager> getHistoryManager() override;
    boost::any const& getPlatformView() override;
    // Stores the view and hands it to the root container of the first stage.
    void setPlatformView(boost::any const& view) override;
    void setBackingScaleFactor(float scale) override;
    // The root container of a stage, made (attached and sized) on first use.
    boost::shared_ptr<PluginContainer> getRootContainer(int stage) override;
    PageTransitionStyle getPageTransitionStyle() override;
    void setPageTransitionStyle(PageTransitionStyle style) override;
    void addBookBoundaryListener(boost::shared_ptr<BookBoundaryListener> listener) override;
    void removeBookBoundaryListener(boost::shared_ptr<BookBoundaryListener> listener) override;
    // A new dispatcher for the listener; the old one delivers its remaining events first.
    void setPluginVisibilityLifeCycleListener(boost::shared_ptr<PluginVisibilityLifeCycleListener> listener) override;
    void resetPluginVisibilityLifeCycleListener() override;
    void setOrientationLockRequestListener(boost::shared_ptr<OrientationLockRequestListener> listener) override;
    bool isSafeToCallGL() override;
    // True while a message for the render thread, a root container's addition or removal or
    // an event of the bus is pending. With a context it first lets the loop run ten more
    // frames; on the render thread or while paused it answers at once.
    bool hasUnprocessedMessages() override;

    // RenderingHandler
    void stop() override;
    void start() override;
    void pause(bool clear) override;
    void redraw(bool force) override;
    void updateGraphicsContext(HWND window) override;
    void resume(bool resendContext) override;
    void notifyMemoryLow(VeskPlugin::eMemoryWarningLevel level) override;
    void setGLContext(boost::shared_ptr<GLWorks::GLContextInterface> context) override;
    boost::shared_ptr<GLWorks::GLContextInterface> getRenderLoopContext() override;
    // 1 (landscape) when the window is wider than high, else 0.
    Orientation getOrientation() override;

    // UIEventHandler
    boost::shared_ptr<UIHandle> UIStartTransaction(float x, float y, UIData::TransactionType type) override;
    bool UISendEvent(boost::shared_ptr<UIHandle> handle, UIData const& data) override;
    void UIEndTransaction(boost::shared_ptr<UIHandle> handle) override;
    Types::Rect25D getRect() const override;

    virtual std::vector<std::string> getPluginOrder(int stage);
    // Asks every root container for a sort by z.
    virtual void reorderZ();
    virtual void setAccessibilityHandler(boost::shared_ptr<AccessibilityHandler> handler);
    virtual void setPageElementProvider(boost::shared_ptr<PageElementProvider> provider);
    virtual void setMarginalHandler(boost::shared_ptr<MarginalHandler> handler);
    virtual void setNavigationHandler(boost::shared_ptr<NavigationHandler> handler);
    virtual void setDecorationHandler(boost::shared_ptr<DecorationHandler> handler);
    // Throws InvalidArgument for the host's own face.
    virtual void setUIEventHandler(boost::shared_ptr<UIEventHandler> handler);
    virtual void setSelectionManager(boost::shared_ptr<SelectionManager> manager);
    virtual void setSettingsHandler(boost::shared_ptr<SettingsHandler> handler);
    virtual void setBook(boost::shared_ptr<Book const> book);
    virtual void setRenderingHandler(boost::shared_ptr<RenderingHandler> handler);
    // Passes the event to the visibility dispatcher; dropped without one.
    virtual void onPluginVisibilityLifeCycleChanged(PluginVisibilityLifeCycleEvent const& event);
    virtual float getBackingScaleFactor();
    virtual void lazyLoadBookBoundaryUIEventHandler();
    virtual boost::shared_ptr<PageTransitionPlugin> setPageTransitionPlugin(std::string const& id);
    // A rate of 0 is ignored.
    virtual void setFrameRate(unsigned int framesPerSecond);
    virtual unsigned int getMicroSecondsPerFrame();
    // Asks for the window orientation a shown plug-in needs (0 releases the lock).
    virtual void requestOrientationLock(OrientationLockingPlugin::Orientation orientation,
                                        boost::shared_ptr<OrientationLockingPlugin> plugin);

    void registerPluginInstance(std::string const& name, boost::shared_ptr<VeskPlugin> plugin);
    void unregisterPluginInstance(std::string const& name);
    boost::shared_ptr<VeskPlugin> getPluginInstance(std::string const& name);

private:
    static void* threadStartCallback(void* host);
    void renderLoop();
    void startThread();
    // Starts the render thread unless it runs.
    void startRendering();
    // Lets the render thread begin its loop. The constructor starts the thread while a derived
    // class is still being built, and the loop calls the host's virtual functions: the thread
    // waits until a call that needs it (rendering control, root containers, pending messages).
    void allowRendering();
    void postAndWait(Utils::SynchronizationCondition& handshake, RenderThreadMessage const& message);
    void addMessageToQueue(boost::any const& message);
    // Render-thread steps; the flags are the loop's locals.
    struct StageTable;
    // The message handlers and the frame walk go over the stages of table and stop,
    // touching nothing of the host, once ended is set: a plug-in may drop the host's last
    // owner in any call, and the host is then gone.
    void handleMessage(RenderThreadMessage const& message, bool& running, bool& redraw, bool& fullRedraw,
                       StageTable& table, boost::atomic<bool> const& ended);
    void handleContext(boost::shared_ptr<GLWorks::GLContextInterface> const& context, StageTable& table,
                       boost::atomic<bool> const& ended);
    void releaseGraphics();
    void drawFrame(StageTable& table, boost::atomic<bool> const& ended,
                   boost::chrono::steady_clock::time_point const& now, bool fullRedraw);
    void notifyPause(StageTable& table, boost::atomic<bool> const& ended);
    void notifyResume(StageTable& table, boost::atomic<bool> const& ended);
    void deleteAllOffscreenBuffers();
    void cleanScreen();
    Types::Color getBackgroundColor();
    void setRenderLoopContext(boost::shared_ptr<GLWorks::GLContextInterface> const& context);
    std::vector<boost::shared_ptr<PluginContainer>> rootContainers() const;
    bool sendDataToActiveRoute(UIData const& data, UIEventRoute const& route) const;
    void addOffscreenHandlersToEventChain(boost::shared_ptr<UIHandleDispatch> dispatch);
    static UIData scaleAndTranslateData(UIData const& data, float factor, float offsetX, float offsetY);
    bool onRenderThread() const;

    // The stages and their lock outlive the host while the render thread walks them: a plug-in
    // may drop the host's last owner in the middle of a walk.
    struct StageTable {
        std::map<int, boost::shared_ptr<RenderingStage>> stages;
        boost::recursive_mutex lock;
    };
    boost::shared_ptr<StageTable> const m_stageTable;
    std::map<int, boost::shared_ptr<RenderingStage>>& m_stages;
    boost::recursive_mutex& m_stageLock;
    mutable boost::recursive_mutex m_lock;
    boost::any m_platformView;
    float m_backingScaleFactor;
    PageTransitionStyle m_pageTransitionStyle;
    boost::shared_ptr<EventHandler> m_eventHandler;
    boost::shared_ptr<HistoryManager> m_historyManager;
    boost::shared_ptr<EventAmalgamator> m_eventAmalgamator;
    boost::shared_ptr<GLWorks::GLContextInterface> m_requestedContext;
    boost::shared_ptr<GLWorks::GLContextInterface> m_renderLoopContext;
    mutable boost::mutex m_contextLock;
    boost::thread m_renderThread;
    boost::thread::id m_renderThreadId;
    // Set when the render thread stopped itself; the thread keeps its own reference.
    boost::shared_ptr<boost::atomic<bool>> m_renderThreadDetached;
    // The render thread's registration with the threads the process ends before it exits; set
    // by the thread, read once it has been joined or by the thread itself.
    uint64_t m_exitRegistration;
    boost::recursive_mutex m_threadLock;
    Utils::SynchronizationCondition m_contextHandshake;
    Utils::SynchronizationCondition m_pauseHandshake;
    Utils::SynchronizationCondition m_runGate;
    Utils::SynchronizationCondition m_memoryWarningHandshake;
    Utils::SynchronizationCondition m_graphicsUpdateHandshake;
    Utils::ThreadSafeQueue<RenderThreadMessage> m_messageQueue;
    int m_hostFramebuffer;
    boost::atomic<uint32_t> m_frameCounter;
    boost::shared_ptr<UIEventHandler> m_fallbackUIEventHandler;
    boost::shared_ptr<PageTransitionPlugin> m_pageTransitionPlugin;
    boost::shared_ptr<PageTransitionHandler> m_defaultPageTransitionHandler;
    boost::shared_ptr<BookBoundaryUIEventHandler> m_bookBoundaryHandler;
    boost::shared_ptr<AccessibilityHandler> m_accessibilityHandler;
    boost::shared_ptr<PageElementProvider> m_pageElementProvider;
    boost::shared_ptr<MarginalHandler> m_marginalHandler;
    boost::shared_ptr<NavigationHandler> m_navigationHandler;
    boost::shared_ptr<DecorationHandler> m_decorationHandler;
    boost::shared_ptr<UIEventHandler> m_uiEventHandler;
    boost::shared_ptr<SelectionManager> m_selectionManager;
    boost::shared_ptr<SettingsHandler> m_settingsHandler;
    boost::shared_ptr<RenderingHandler> m_renderingHandler;
    boost::shared_ptr<PluginVisibilityLifeCycleDispatcher> m_visibilityDispatcher;
    boost::shared_ptr<Book const> m_book;
    unsigned int m_microSecondsPerFrame;
    boost::unordered_map<std::string, boost::shared_ptr<VeskPlugin>> m_pluginInstances;
    boost::recursive_mutex m_instanceLock;
    boost::shared_ptr<OrientationLockRequestListener> m_orientationLockRequestListener;
    // The render thread's first step waits until the host is first used (see allowRendering).
    struct FirstUse;
    boost::shared_ptr<FirstUse> const m_firstUse;
};

} // namespace Core
} // namespace Vesk
