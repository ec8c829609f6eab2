/*
 * Detects when the reader tries to page past the first or last page of the book, and relays the
 * outcome of orientation lock requests to the plugin that made them. For the book ends,
 * UIStartTransaction decides whether a touch is worth following and records which ways paging is
 * possible, UISendEvent tests each event against that record, and UIEndTransaction makes room for
 * the next touch. At most one notification goes out per transaction. The host and the plugin are
 * held weakly, so each use locks the pointer first and copes with its being gone.
 */
#include <Vesk/Core/HostInput.h>

#include <Vesk/Core/BookInfo.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/UIHandle.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdio>

namespace Vesk {
namespace Core {

BookBoundaryListener::~BookBoundaryListener() {}
OrientationLockRequestListener::~OrientationLockRequestListener() {}

BookBoundaryUIEventHandler::BookBoundaryUIEventHandler(boost::weak_ptr<PluginHost> host)
    : m_host(host), m_notified(false), m_transactionActive(false), m_canGoForward(false), m_canGoBack(false),
      m_leftToRight(false)
{
}

BookBoundaryUIEventHandler::~BookBoundaryUIEventHandler() {}

// An empty handle means the touch is not followed: nobody listens, a transaction is already open,
// the input is not touch, the host or its navigation is gone, or paging works both ways. No state
// changes in those cases.
boost::shared_ptr<UIHandle> BookBoundaryUIEventHandler::UIStartTransaction(float, float, UIData::TransactionType type)
{
    if (m_listeners.empty() || m_transactionActive || type != UIData::Touch)
        return boost::shared_ptr<UIHandle>();
    boost::shared_ptr<PluginHost> host = m_host.lock();
    if (!host)
        return boost::shared_ptr<UIHandle>();
    boost::shared_ptr<NavigationHandler> navigation = host->getNavigationHandler();
    if (!navigation)
        return boost::shared_ptr<UIHandle>();
    // Sampled once here and not refreshed during the gesture, so a touch that itself turns to the
    // last page is not reported as running past it.
    m_canGoBack = navigation->canGotoPreviousPage();
    m_canGoForward = navigation->canGotoNextPage();
    if (m_canGoBack && m_canGoForward)
        return boost::shared_ptr<UIHandle>();
    int const direction = static_cast<int>(navigation->getReadingDirection());
    m_leftToRight = direction == 1 || direction == 3;
    m_notified = false;
    m_transactionActive = true;
    return boost::make_shared<UIHandle>();
}

bool BookBoundaryUIEventHandler::isTap(UIData const& data, bool leftHalf) const
{
    if (data.eventType != UIData::Click && data.eventType != UIData::UnconfirmedClick)
        return false;
    boost::shared_ptr<PluginHost> host = m_host.lock();
    if (!host)
        return false;
    boost::shared_ptr<PageTransitionPlugin> plugin = host->getPageTransitionPlugin();
    if (!plugin)
        return false;
    // The unsigned division drops the remainder: a width of 101 gives 50, so x = 49.5 is in the
    // left half and x = 50 in the right.
    float const half = static_cast<float>(getRect().getWidth() / 2u);
    if ((data.x < half) != leftHalf)
        return false;
    return plugin->isWithinTapTransitionRegion(data.x, data.y);
}

bool BookBoundaryUIEventHandler::isLeftPageGesture(UIData const& data) const
{
    // A positive dx moves the finger rightwards, pulling in the page on the left. The move must be
    // more horizontal than vertical: dx = 10, dy = -4 counts, dx = 10, dy = 10 does not.
    if (data.eventType == UIData::Drag || data.eventType == UIData::Swipe)
        return data.dx > 0 && std::fabs(data.dy) < std::fabs(data.dx);
    return isTap(data, true);
}

bool BookBoundaryUIEventHandler::isRightPageGesture(UIData const& data) const
{
    if (data.eventType == UIData::Drag || data.eventType == UIData::Swipe)
        return data.dx < 0 && std::fabs(data.dy) < std::fabs(data.dx);
    return isTap(data, false);
}

bool BookBoundaryUIEventHandler::UISendEvent(boost::shared_ptr<UIHandle>, UIData const& data)
{
    if (m_listeners.empty() || m_notified || !m_transactionActive)
        return false;
    if (!m_canGoBack) {
        // In a left-to-right book the page before lies on the left, otherwise on the right, so the
        // reading direction picks the gesture to look for.
        if (m_leftToRight ? isLeftPageGesture(data) : isRightPageGesture(data)) {
            // Set before the callbacks, so an event arriving from inside a listener cannot notify
            // a second time.
            m_notified = true;
            // Iterating over a copy lets a listener add or remove listeners during the callback
            // without invalidating the loop, and keeps each one alive until its turn is over.
            std::list<boost::shared_ptr<BookBoundaryListener>> const listeners = m_listeners;
            for (auto const& listener : listeners)
                listener->onStartOfBookReached();
        }
    } else if (!m_canGoForward) {
        if (m_leftToRight ? isRightPageGesture(data) : isLeftPageGesture(data)) {
            m_notified = true;
            std::list<boost::shared_ptr<BookBoundaryListener>> const listeners = m_listeners;
            for (auto const& listener : listeners)
                listener->onEndOfBookReached();
        }
    }
    // The result is false even after a notification.
    return false;
}

void BookBoundaryUIEventHandler::UIEndTransaction(boost::shared_ptr<UIHandle>) { m_transactionActive = false; }

Types::Rect25D BookBoundaryUIEventHandler::getRect() const
{
    boost::shared_ptr<PluginHost> host = m_host.lock();
    return host ? host->getRect() : Types::Rect25D();
}

void BookBoundaryUIEventHandler::addListener(boost::shared_ptr<BookBoundaryListener> listener)
{
    m_listeners.push_back(listener);
}

void BookBoundaryUIEventHandler::removeListener(boost::shared_ptr<BookBoundaryListener> listener)
{
    // Removes each equal entry, so one call undoes several additions of the same listener.
    m_listeners.remove(listener);
}

OrientationLockRequest::OrientationLockRequest(OrientationLockingPlugin::Orientation orientation,
                                               boost::shared_ptr<OrientationLockingPlugin> plugin)
    : m_plugin(plugin), m_orientation(orientation)
{
}

OrientationLockRequest::~OrientationLockRequest() {}

OrientationLockingPlugin::Orientation OrientationLockRequest::getOrientation() const { return m_orientation; }

void OrientationLockRequest::requestCompleted()
{
    // The request does not keep its plugin alive; completion is dropped if the plugin has gone.
    if (boost::shared_ptr<OrientationLockingPlugin> plugin = m_plugin.lock())
        plugin->orientationLockRequestCompleted();
}

void OrientationLockRequest::requestFailed(std::string const& message)
{
    boost::shared_ptr<OrientationLockingPlugin> plugin = m_plugin.lock();
    std::printf("ERROR:  The following error occured while requesting orientation lock for plugin (%p): \n\t%s\n",
                static_cast<void*>(plugin.get()), message.c_str());
    std::fflush(stdout);
}

} // namespace Core
} // namespace Vesk
