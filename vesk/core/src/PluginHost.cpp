#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/Exception.h>
#include <Vesk/Core/HistoryManager.h>
#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/RenderingStage.h>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

namespace Vesk {
namespace Core {

namespace {
// The stage of the page-transition plug-in, above every ordinary stage.
int const kPageTransitionStageIndex = 2147483597;
}

ContentViewer::~ContentViewer() {}
RenderingHandler::~RenderingHandler() {}

boost::atomic<int> PluginHost::s_count(0);

PluginHost::PluginHost()
    : m_backingScaleFactor(1.0f), m_pageTransitionStyle(2), m_eventHandler(boost::make_shared<EventHandler>()),
      m_historyManager(boost::make_shared<HistoryManager>()),
      m_microSecondsPerFrame(16666), m_pluginInstances(11)
{
    m_pluginInstances.max_load_factor(1.0f);
    ++s_count;
}

PluginHost::~PluginHost()
{
    m_eventHandler->flushMessages(boost::chrono::milliseconds(5000));
    m_eventHandler->removeAllListeners();
    // The dispatcher delivers what is left to its listener before the host goes.
    boost::shared_ptr<PluginVisibilityLifeCycleDispatcher> dispatcher;
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_lock);
        dispatcher.swap(m_visibilityDispatcher);
    }
    dispatcher.reset();
    --s_count;
}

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

boost::weak_ptr<EventHandler> PluginHost::getEventHandler() { return m_eventHandler; }

boost::shared_ptr<UIEventHandler> PluginHost::getUIEventHandler()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    if (m_uiEventHandler)
        return m_uiEventHandler;
    return boost::shared_ptr<UIEventHandler>(shared_from_this(), static_cast<UIEventHandler*>(this));
}

void PluginHost::setUIEventHandler(boost::shared_ptr<UIEventHandler> handler)
{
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
    return boost::shared_ptr<RenderingHandler>(shared_from_this(), static_cast<RenderingHandler*>(this));
}

void PluginHost::setRenderingHandler(boost::shared_ptr<RenderingHandler> handler)
{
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
        boost::lock_guard<boost::recursive_mutex> lock(m_lock);
        m_platformView = view;
    }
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

boost::shared_ptr<PluginContainer> PluginHost::getRootContainer(int stage)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_stageLock);
    auto it = m_stages.find(stage);
    if (it == m_stages.end()) {
        it = m_stages.emplace(stage, boost::make_shared<RenderingStage>()).first;
        boost::shared_ptr<PluginContainer> root = it->second->getRootContainer();
        root->setPluginHost(shared_from_this());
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

// The book-boundary handler arrives with the host's input face.
void PluginHost::addBookBoundaryListener(boost::shared_ptr<BookBoundaryListener>) {}
void PluginHost::removeBookBoundaryListener(boost::shared_ptr<BookBoundaryListener>) {}
void PluginHost::lazyLoadBookBoundaryUIEventHandler() {}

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

bool PluginHost::isSafeToCallGL() { return false; }

bool PluginHost::hasUnprocessedMessages()
{
    if (m_eventHandler->hasPendingMessages())
        return true;
    std::vector<boost::shared_ptr<PluginContainer>> roots;
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_stageLock);
        for (auto const& stage : m_stages)
            roots.push_back(stage.second->getRootContainer());
    }
    for (boost::shared_ptr<PluginContainer> const& root : roots)
        if (root->hasUnprocessedMessages())
            return true;
    return false;
}

// The rendering controls act once the render loop runs.
void PluginHost::stop() {}
void PluginHost::start() {}
void PluginHost::pause(bool) {}
void PluginHost::redraw(bool) {}
void PluginHost::updateGraphicsContext(HWND) {}
void PluginHost::resume(bool) {}
void PluginHost::notifyMemoryLow(VeskPlugin::eMemoryWarningLevel) {}

void PluginHost::setGLContext(boost::shared_ptr<GLWorks::GLContextInterface> context)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    m_requestedContext = context;
}

boost::shared_ptr<GLWorks::GLContextInterface> PluginHost::getRenderLoopContext()
{
    return boost::shared_ptr<GLWorks::GLContextInterface>();
}

Orientation PluginHost::getOrientation()
{
    Types::Rect25D const rect = getRect();
    return rect.getHeight() < rect.getWidth() ? eOrientationLandscape : eOrientationPortrait;
}

void PluginHost::onPluginVisibilityLifeCycleChanged(PluginVisibilityLifeCycleEvent const& event)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    if (m_visibilityDispatcher)
        m_visibilityDispatcher->queueEvent(event);
}

boost::shared_ptr<PageTransitionPlugin> PluginHost::setPageTransitionPlugin(std::string const& id)
{
    boost::shared_ptr<PageTransitionPlugin> plugin =
        boost::dynamic_pointer_cast<PageTransitionPlugin>(PluginManager::getPluginManager().newInstance(id));
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_lock);
        m_pageTransitionPlugin = plugin;
    }
    getRootContainer(kPageTransitionStageIndex)->addPlugin(plugin);
    return plugin;
}

void PluginHost::setFrameRate(unsigned int framesPerSecond)
{
    // At least one frame a second.
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    m_microSecondsPerFrame = 1000000u / (framesPerSecond == 0 ? 1u : framesPerSecond);
}

unsigned int PluginHost::getMicroSecondsPerFrame()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    return m_microSecondsPerFrame;
}

// The orientation-lock request and its listener arrive with the host's input face.
void PluginHost::requestOrientationLock(OrientationLockingPlugin::Orientation, boost::shared_ptr<OrientationLockingPlugin>)
{
}

void PluginHost::registerPluginInstance(std::string const& name, boost::shared_ptr<VeskPlugin> plugin)
{
    if (!plugin)
        return;
    boost::lock_guard<boost::recursive_mutex> lock(m_instanceLock);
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
    auto const it = m_pluginInstances.find(name);
    return it == m_pluginInstances.end() ? boost::shared_ptr<VeskPlugin>() : it->second;
}

boost::shared_ptr<UIHandle> PluginHost::UIStartTransaction(float, float, UIData::TransactionType)
{
    return boost::shared_ptr<UIHandle>();
}
bool PluginHost::UISendEvent(boost::shared_ptr<UIHandle>, UIData const&) { return false; }
void PluginHost::UIEndTransaction(boost::shared_ptr<UIHandle>) {}
Types::Rect25D PluginHost::getRect() const { return Types::Rect25D(); }

} // namespace Core
} // namespace Vesk
