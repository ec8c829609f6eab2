#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Core/UIEventHandler.h>
#include <Vesk/Core/VeskPlugin.h>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <list>
#include <string>

namespace Vesk {
namespace Core {

class PluginHost;

// Told when the user tries to page past either end of the book.
class VESK_CORE_API BookBoundaryListener {
public:
    virtual ~BookBoundaryListener();
    virtual void onStartOfBookReached() = 0;
    virtual void onEndOfBookReached() = 0;
};

// Watches the transactions at either end of the book without consuming them, and tells the
// listeners once per transaction when a page gesture points past the end. Its flags belong
// to the input thread.
class VESK_CORE_API BookBoundaryUIEventHandler : public UIEventHandler {
public:
    explicit BookBoundaryUIEventHandler(boost::weak_ptr<PluginHost> host);
    ~BookBoundaryUIEventHandler() override;

    // Accepts a touch transaction only with listeners, at an end of the book.
    boost::shared_ptr<UIHandle> UIStartTransaction(float x, float y, UIData::TransactionType type) override;
    // Always false, so the event goes on to the next handler.
    bool UISendEvent(boost::shared_ptr<UIHandle> handle, UIData const& data) override;
    void UIEndTransaction(boost::shared_ptr<UIHandle> handle) override;
    Types::Rect25D getRect() const override;

    // The same listener may be added twice; removing drops every entry of it.
    void addListener(boost::shared_ptr<BookBoundaryListener> listener);
    void removeListener(boost::shared_ptr<BookBoundaryListener> listener);

private:
    bool isLeftPageGesture(UIData const& data) const;
    bool isRightPageGesture(UIData const& data) const;
    bool isTap(UIData const& data, bool leftHalf) const;

    boost::weak_ptr<PluginHost> m_host;
    std::list<boost::shared_ptr<BookBoundaryListener>> m_listeners;
    bool m_notified;
    bool m_transactionActive;
    bool m_canGoForward;
    bool m_canGoBack;
    bool m_leftToRight;
};

// A plug-in's request for a window orientation, answered later on any thread.
class VESK_CORE_API OrientationLockRequest {
public:
    OrientationLockRequest(OrientationLockingPlugin::Orientation orientation,
                           boost::shared_ptr<OrientationLockingPlugin> plugin);
    virtual ~OrientationLockRequest();
    virtual OrientationLockingPlugin::Orientation getOrientation() const;
    // Tells the plug-in, when it still exists.
    virtual void requestCompleted();
    // Prints the message ("ERROR:  ...").
    virtual void requestFailed(std::string const& message);

private:
    boost::weak_ptr<OrientationLockingPlugin> m_plugin;
    OrientationLockingPlugin::Orientation m_orientation;
};

class VESK_CORE_API OrientationLockRequestListener {
public:
    virtual void onOrientationLockRequest(boost::shared_ptr<OrientationLockRequest> request) = 0;
    virtual ~OrientationLockRequestListener();
};

} // namespace Core
} // namespace Vesk
