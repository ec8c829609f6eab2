/*
 * Offers a transaction to a ring of event handlers one at a time, and turns taps and swipes into
 * page turns. A dispatch is first filled with routes; traverseToNextEventHandler then moves to the
 * next handler that accepts, markRouteConsumed makes that route the place where the next round
 * stops, and endAllTransactions closes what was started. Handlers, host and event bus are held
 * weakly and locked at each use, so they may disappear between events.
 */
#include <Vesk/Core/Event.h>
#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/SettingsHandler.h>
#include <Vesk/Core/UIEventHandler.h>
#include <Vesk/Core/ViewSettings.h>

#include <boost/make_shared.hpp>

#include <cmath>

namespace Vesk {
namespace Core {

UIEventHandler::UIEventHandler() : m_eventFlags(0) {}
UIEventHandler::UIEventHandler(UIEventHandler const& other) : m_eventFlags(other.m_eventFlags) {}
UIEventHandler& UIEventHandler::operator=(UIEventHandler const& other)
{
    m_eventFlags = other.m_eventFlags;
    return *this;
}
UIEventHandler::~UIEventHandler() {}
bool UIEventHandler::usesLogicalCoordinates() { return false; }
void UIEventHandler::setEventFlags(EventFlags flags) { m_eventFlags = flags; }
UIEventHandler::EventFlags UIEventHandler::getEventFlags() { return m_eventFlags; }

// An empty handle means that no transaction is running yet; the traversal starts one when it
// reaches the route.
UIEventRoute::UIEventRoute(boost::weak_ptr<UIEventHandler> handler_, boost::shared_ptr<UIHandle> handle_,
                           float originX_, float originY_)
    : handler(handler_), handle(handle_), originX(originX_), originY(originY_)
{
}
UIEventRoute::~UIEventRoute() {}

UIHandleDispatch::UIHandleDispatch(float scale) : m_marker(0), m_current(0), m_scale(scale) {}
UIHandleDispatch::~UIHandleDispatch() {}
bool UIHandleDispatch::isDispatch() const { return true; }

void UIHandleDispatch::addRouteToFront(UIEventRoute const& route)
{
    m_routes.insert(m_routes.begin(), route);
    // Position and marker both go one past the last route, so the next traversal begins at index 0
    // and can reach all the routes. Adding a route in the middle of a round therefore restarts it.
    m_current = m_marker = m_routes.size();
}

void UIHandleDispatch::addRouteToBack(UIEventRoute const& route)
{
    m_routes.push_back(route);
    m_current = m_marker = m_routes.size();
}

// Walks on from the current route until one has a handle or the marker is met. With three routes
// and both position and marker at 1, it tries 2, then 0, and returns false on coming back to 1,
// which is the active route again. After a fresh fill the marker is 3: it tries 0, 1 and 2 and
// ends with no active route.
bool UIHandleDispatch::traverseToNextEventHandler(float x, float y, UIData::TransactionType type)
{
    size_t const end = m_routes.size();
    if (end == 0)
        return false;
    m_current = m_current >= end ? 0 : m_current + 1;
    for (;;) {
        if (m_current == m_marker)
            return false;
        if (m_current >= end) {
            // Past the last route: go round to the first, unless the walk started there.
            m_current = 0;
            if (m_current == m_marker || m_marker == end)
                return false;
            continue;
        }
        UIEventRoute& route = m_routes[m_current];
        if (boost::shared_ptr<UIEventHandler> handler = route.handler.lock()) {
            // A handle from an earlier round is reused, so the handler is not asked to start a
            // second transaction.
            if (!route.handle) {
                // The origin is taken off before scaling, so it must be in the same units as x and
                // y. With x 300, origin 100 and scale 2 the handler gets 200, or 100 if it uses
                // logical coordinates.
                float px = x - route.originX;
                float py = y - route.originY;
                if (handler->usesLogicalCoordinates()) {
                    px /= m_scale;
                    py /= m_scale;
                }
                route.handle = handler->UIStartTransaction(px, py, type);
            }
            if (route.handle)
                return true;
        }
        ++m_current;
    }
}

UIEventRoute const* UIHandleDispatch::getActiveRoute() const
{
    return m_current < m_routes.size() ? &m_routes[m_current] : nullptr;
}

void UIHandleDispatch::markRouteConsumed() { m_marker = m_current; }

void UIHandleDispatch::endAllTransactions()
{
    for (UIEventRoute& route : m_routes) {
        if (!route.handle)
            continue;
        // If the handler is gone there is nobody to notify, and the handle is just dropped.
        if (boost::shared_ptr<UIEventHandler> handler = route.handler.lock())
            handler->UIEndTransaction(route.handle);
        route.handle.reset();
    }
}

PageTransitionHandler::PageTransitionHandler(Types::Rect25D const& rect, boost::weak_ptr<PluginHost> host)
    : m_rect(rect), m_host(host)
{
}
PageTransitionHandler::PageTransitionHandler(PageTransitionHandler const& other) = default;
PageTransitionHandler& PageTransitionHandler::operator=(PageTransitionHandler const& other) = default;
PageTransitionHandler::~PageTransitionHandler() {}

boost::shared_ptr<UIHandle> PageTransitionHandler::UIStartTransaction(float, float, UIData::TransactionType type)
{
    if (type != UIData::Touch)
        return boost::shared_ptr<UIHandle>();
    // The handle carries no data; being non-empty is what accepts the transaction.
    return boost::make_shared<UIHandle>();
}

bool PageTransitionHandler::UISendEvent(boost::shared_ptr<UIHandle>, UIData const& data)
{
    boost::shared_ptr<EventHandler> bus = m_eventHandler.lock();
    if (!bus)
        return false;
    boost::shared_ptr<PluginHost> host = m_host.lock();
    boost::shared_ptr<NavigationHandler> navigation;
    if (host)
        navigation = host->getNavigationHandler();

    switch (data.eventType) {
    case UIData::Drag:
        return true;
    case UIData::Click: {
        float fraction = 0.25f;
        uint32_t band = 0;
        if (host) {
            if (boost::shared_ptr<SettingsHandler> settings = host->getSettingsHandler()) {
                // A threshold of 44 at a scale of 1.5 gives a band of 66: a tap at y 65 is left to
                // others, one at y 66 may turn the page. Without settings the band stays 0.
                float const scaled = static_cast<float>(settings->getSettings(eOrientationCurrent).getTopTapThresholdForChrome())
                    * host->getBackingScaleFactor();
                band = static_cast<uint32_t>(static_cast<int32_t>(std::round(scaled)));
            }
            if (host->getOrientation() == eOrientationLandscape)
                fraction = 0.15f;
        }
        if (data.y < static_cast<float>(band))
            return false;
        // For a rect at x 0 and 1000 wide, taps below 250 turn left and taps above 750 turn right;
        // in landscape the limits are about 150 and 850. The limits themselves belong to the
        // middle, which returns false.
        float const left = static_cast<float>(m_rect.getX()) + static_cast<float>(m_rect.getWidth()) * fraction;
        float const right = static_cast<float>(m_rect.getX()) + (1.0f - fraction) * static_cast<float>(m_rect.getWidth());
        if (data.x < left)
            return turn(true, bus, navigation);
        if (data.x > right)
            return turn(false, bus, navigation);
        return false;
    }
    case UIData::Swipe:
        // A swipe to the right (positive dx) turns to the left page. One shorter than 500 turns
        // nothing but still counts as handled.
        if (data.dx >= 500.0f)
            turn(true, bus, navigation);
        else if (data.dx <= -500.0f)
            turn(false, bus, navigation);
        return true;
    default:
        return false;
    }
}

bool PageTransitionHandler::turn(bool left, boost::shared_ptr<EventHandler> const& bus,
                                 boost::shared_ptr<NavigationHandler> const& navigation)
{
    if (navigation) {
        if (left)
            navigation->gotoLeftPage(true, 1);
        else
            navigation->gotoRightPage(true, 1);
    }
    // Both events are posted even without a navigation handler, and completion follows the start
    // directly without waiting for a result.
    bus->postEvent(Event(left ? Event::eTurnToLeftPageStart : Event::eTurnToRightPageStart));
    bus->postEvent(Event(Event::ePageTransitionComplete, boost::any(true)));
    return true;
}

void PageTransitionHandler::UIEndTransaction(boost::shared_ptr<UIHandle>) {}
Types::Rect25D PageTransitionHandler::getRect() const { return m_rect; }
void PageTransitionHandler::setEventHandler(boost::weak_ptr<EventHandler> eventHandler) { m_eventHandler = eventHandler; }

} // namespace Core
} // namespace Vesk
