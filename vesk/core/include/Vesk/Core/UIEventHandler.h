#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Core/UIHandle.h>
#include <Vesk/Types/Rect25D.h>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <vector>

namespace Vesk {
namespace Core {

class EventHandler;
class NavigationHandler;
class PluginHost;

// One gesture event of an input transaction.
class UIData {
public:
    enum TransactionType : int32_t { Touch = 1 };
    enum GestureType : int32_t {
        Drag = 1,
        Pinch = 3,
        PinchSwipe = 4,
        Click = 5,
        UnconfirmedClick = 6,
        DoubleClick = 7,
        Hold = 8,
        Swipe = 9
    };

    UIData() {}
    UIData(int32_t transactionType_, int32_t eventType_, float x_, float y_, float z_ = 0.0f,
           float dx_ = 0.0f, float dy_ = 0.0f, float scale_ = 1.0f, float pinchSwipeValue_ = 1.0f)
        : transactionType(transactionType_), eventType(eventType_), x(x_), y(y_), z(z_), dx(dx_),
          dy(dy_), scale(scale_), pinchSwipeValue(pinchSwipeValue_)
    {
    }

    int32_t transactionType = Touch;
    int32_t eventType = Click;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float dx = 0.0f;     // drag: movement; swipe: velocity
    float dy = 0.0f;
    float scale = 1.0f;  // pinch
    float pinchSwipeValue = 1.0f;
};

// Everything that can take part in an input transaction.
class VESK_CORE_API UIEventHandler {
public:
    // Bits of the event flags.
    enum : uint32_t { eBubbleStop = 1, eUnused = 2, ePassThroughStop = 4 };
    typedef uint32_t EventFlags;

    UIEventHandler();
    UIEventHandler(UIEventHandler const& other);
    UIEventHandler& operator=(UIEventHandler const& other);

    // A new handle when the handler takes the transaction, else null.
    virtual boost::shared_ptr<UIHandle> UIStartTransaction(float x, float y, UIData::TransactionType type) = 0;
    // True when the event was consumed.
    virtual bool UISendEvent(boost::shared_ptr<UIHandle> handle, UIData const& data) = 0;
    virtual void UIEndTransaction(boost::shared_ptr<UIHandle> handle) = 0;
    virtual Types::Rect25D getRect() const = 0;
    virtual bool usesLogicalCoordinates();
    virtual void setEventFlags(EventFlags flags);
    virtual EventFlags getEventFlags();
    virtual ~UIEventHandler();

private:
    EventFlags m_eventFlags;
};

// One candidate handler of a routed transaction, with its origin in device pixels.
class VESK_CORE_API UIEventRoute {
public:
    UIEventRoute(boost::weak_ptr<UIEventHandler> handler, boost::shared_ptr<UIHandle> handle, float originX,
                 float originY);
    virtual ~UIEventRoute();

    boost::weak_ptr<UIEventHandler> handler;
    boost::shared_ptr<UIHandle> handle;  // null until the handler took the transaction
    float originX;
    float originY;
};

// The handle of a routed transaction: the chain of candidate handlers, front to back.
class VESK_CORE_API UIHandleDispatch : public UIHandle {
public:
    explicit UIHandleDispatch(float scale);
    ~UIHandleDispatch() override;
    bool isDispatch() const override;

    virtual void addRouteToFront(UIEventRoute const& route);
    virtual void addRouteToBack(UIEventRoute const& route);

    // Moves to the next route that holds or takes the transaction, visiting each route at most
    // once and stopping at the consumed route; false when none does. The point is in device
    // pixels.
    bool traverseToNextEventHandler(float x, float y, UIData::TransactionType type);
    // The route holding the transaction, or null.
    UIEventRoute const* getActiveRoute() const;
    void markRouteConsumed();
    // Ends the transaction at every route that holds a handle, front to back.
    void endAllTransactions();
    float getScale() const { return m_scale; }
    size_t getRouteCount() const { return m_routes.size(); }

private:
    std::vector<UIEventRoute> m_routes;
    size_t m_marker;   // m_routes.size() is the end position
    size_t m_current;
    float m_scale;
};

// The default off-screen handler: taps near the sides of the page and fast horizontal swipes
// turn pages.
class VESK_CORE_API PageTransitionHandler : public UIEventHandler {
public:
    PageTransitionHandler(Types::Rect25D const& rect, boost::weak_ptr<PluginHost> host);
    PageTransitionHandler(PageTransitionHandler const& other);
    PageTransitionHandler& operator=(PageTransitionHandler const& other);
    ~PageTransitionHandler() override;

    boost::shared_ptr<UIHandle> UIStartTransaction(float x, float y, UIData::TransactionType type) override;
    bool UISendEvent(boost::shared_ptr<UIHandle> handle, UIData const& data) override;
    void UIEndTransaction(boost::shared_ptr<UIHandle> handle) override;
    Types::Rect25D getRect() const override;
    virtual void setEventHandler(boost::weak_ptr<EventHandler> eventHandler);

private:
    bool turn(bool left, boost::shared_ptr<EventHandler> const& bus, boost::shared_ptr<NavigationHandler> const& navigation);

    Types::Rect25D m_rect;
    boost::weak_ptr<EventHandler> m_eventHandler;
    boost::weak_ptr<PluginHost> m_host;
};

} // namespace Core
} // namespace Vesk
