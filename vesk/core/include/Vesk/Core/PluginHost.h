#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Core/PluginVisibilityLifeCycle.h>
#include <Vesk/Core/SettingsHandler.h>
#include <Vesk/Core/UIEventHandler.h>
#include <Vesk/Core/VeskPlugin.h>

#include <boost/any.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

namespace Vesk {
namespace Core {

class EventHandler;
class NavigationHandler;
class SettingsHandler;

// The content viewer that hosts plug-ins. This is the face that plug-ins, containers and
// input routing use; it keeps plain fields until the render loop drives it, so that
// without a render loop the window is empty (`getRect`) and GL is never safe to call.
class VESK_CORE_API PluginHost : public boost::enable_shared_from_this<PluginHost>, public UIEventHandler {
public:
    PluginHost();
    ~PluginHost() override;
    PluginHost(PluginHost const&) = delete;
    PluginHost& operator=(PluginHost const&) = delete;

    virtual boost::shared_ptr<NavigationHandler> getNavigationHandler();
    virtual boost::shared_ptr<EventHandler> getEventHandler();
    virtual boost::shared_ptr<SettingsHandler> getSettingsHandler();
    virtual boost::any getPlatformView();
    virtual void setPlatformView(boost::any view);
    virtual void setBackingScaleFactor(float scale);
    virtual void setPluginVisibilityLifeCycleListener(boost::shared_ptr<PluginVisibilityLifeCycleListener> listener);
    virtual void resetPluginVisibilityLifeCycleListener();
    virtual bool isSafeToCallGL();
    virtual void setNavigationHandler(boost::shared_ptr<NavigationHandler> handler);
    virtual void setSettingsHandler(boost::shared_ptr<SettingsHandler> handler);
    // Passes the event to the visibility dispatcher; dropped without one.
    virtual void onPluginVisibilityLifeCycleChanged(PluginVisibilityLifeCycleEvent const& event);
    virtual float getBackingScaleFactor();
    // 1 (landscape) when the window is wider than high, else 0.
    virtual Orientation getOrientation();
    // Asks for the window orientation a shown plug-in needs (0 releases the lock).
    virtual void requestOrientationLock(OrientationLockingPlugin::Orientation orientation,
                                        boost::shared_ptr<OrientationLockingPlugin> plugin);

    boost::shared_ptr<UIHandle> UIStartTransaction(float x, float y, UIData::TransactionType type) override;
    bool UISendEvent(boost::shared_ptr<UIHandle> handle, UIData const& data) override;
    void UIEndTransaction(boost::shared_ptr<UIHandle> handle) override;
    Types::Rect25D getRect() const override;

private:
    boost::recursive_mutex m_lock;
    boost::any m_platformView;
    float m_backingScaleFactor;
    boost::shared_ptr<EventHandler> m_eventHandler;
    boost::shared_ptr<NavigationHandler> m_navigationHandler;
    boost::shared_ptr<SettingsHandler> m_settingsHandler;
    boost::shared_ptr<PluginVisibilityLifeCycleDispatcher> m_visibilityDispatcher;
};

} // namespace Core
} // namespace Vesk
