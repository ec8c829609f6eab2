#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/PluginHost.h>

#include <boost/make_shared.hpp>

namespace Vesk {
namespace Core {

PluginHost::PluginHost() : m_backingScaleFactor(1.0f), m_eventHandler(boost::make_shared<EventHandler>()) {}

PluginHost::~PluginHost()
{
    // The dispatcher delivers what is left to its listener before the bus goes.
    boost::shared_ptr<PluginVisibilityLifeCycleDispatcher> dispatcher;
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_lock);
        dispatcher.swap(m_visibilityDispatcher);
    }
}

boost::shared_ptr<NavigationHandler> PluginHost::getNavigationHandler()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    return m_navigationHandler;
}

boost::shared_ptr<EventHandler> PluginHost::getEventHandler() { return m_eventHandler; }

boost::shared_ptr<SettingsHandler> PluginHost::getSettingsHandler()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    return m_settingsHandler;
}

boost::any PluginHost::getPlatformView()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    return m_platformView;
}

void PluginHost::setPlatformView(boost::any view)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    m_platformView = view;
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

bool PluginHost::isSafeToCallGL() { return false; }

void PluginHost::setNavigationHandler(boost::shared_ptr<NavigationHandler> handler)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    m_navigationHandler = handler;
}

void PluginHost::setSettingsHandler(boost::shared_ptr<SettingsHandler> handler)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    m_settingsHandler = handler;
}

void PluginHost::onPluginVisibilityLifeCycleChanged(PluginVisibilityLifeCycleEvent const& event)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    if (m_visibilityDispatcher)
        m_visibilityDispatcher->queueEvent(event);
}

Orientation PluginHost::getOrientation()
{
    Types::Rect25D const rect = getRect();
    return rect.getHeight() < rect.getWidth() ? eOrientationLandscape : eOrientationPortrait;
}

void PluginHost::requestOrientationLock(OrientationLockingPlugin::Orientation, boost::shared_ptr<OrientationLockingPlugin>)
{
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
