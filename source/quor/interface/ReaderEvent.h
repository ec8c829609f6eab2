// Reader events: the input the adapter hands a document view (touches, clicks, holds,
// drags, swipes, pinches and hovers), and the decoration record the view's decoration
// callback receives.
#ifndef QUOR_INTERFACE_READEREVENT_H
#define QUOR_INTERFACE_READEREVENT_H

#include <cstdint>
#include <memory>

#include "Position.h"

namespace quor {

// Type codes.
enum ReaderEventType : int32_t {
    kEventBase = 0,
    kEventTouch = 1,
    kEventUnconfirmedClick = 2,
    kEventClick = 3,
    kEventDoubleClick = 4,
    kEventHold = 5,
    kEventHoldRelease = 6,
    kEventDrag = 7,
    kEventSwipe = 8,
    kEventPinch = 9,
    kEventPinchSwipe = 10,
    // Hover codes of the editable-content layer, handled like a hover release.
    kEventHoverA = 12,
    kEventHoverB = 16,
    kEventHoverRelease = 17,
};

class ReaderEvent {
public:
    virtual ~ReaderEvent() {}
    virtual int32_t getType() const { return kEventBase; }
    virtual bool isClick() const { return false; }
    virtual bool isSwipe() const { return false; }
    virtual bool isPinch() const { return false; }
    virtual bool isPinchSwipe() const { return false; }
    virtual bool isLocation() const { return false; }
    virtual bool isHoverRelease() const { return false; }
};

class LocationEvent : public ReaderEvent {
public:
    LocationEvent(float x, float y) : m_x(x), m_y(y) {}
    bool isLocation() const override { return true; }
    float getX() const { return m_x; }
    float getY() const { return m_y; }

private:
    float m_x;
    float m_y;
};

class TouchEvent : public LocationEvent {
public:
    using LocationEvent::LocationEvent;
    int32_t getType() const override { return kEventTouch; }
};

class ClickEvent : public LocationEvent {
public:
    ClickEvent(float x, float y, int32_t count = 1) : LocationEvent(x, y), m_count(count) {}
    int32_t getType() const override { return m_count == 2 ? kEventDoubleClick : kEventClick; }
    bool isClick() const override { return true; }
    int32_t getClickCount() const { return m_count; }

private:
    int32_t m_count;
};

// A tap that may still become a double tap.
class UnconfirmedClick : public ClickEvent {
public:
    UnconfirmedClick(float x, float y) : ClickEvent(x, y, 1) {}
    int32_t getType() const override { return kEventUnconfirmedClick; }
};

class HoldEvent : public LocationEvent {
public:
    using LocationEvent::LocationEvent;
    int32_t getType() const override { return kEventHold; }
};

class HoldReleaseEvent : public LocationEvent {
public:
    using LocationEvent::LocationEvent;
    int32_t getType() const override { return kEventHoldRelease; }
};

class DragEvent : public LocationEvent {
public:
    DragEvent(float x, float y, float dx, float dy) : LocationEvent(x, y), m_dx(dx), m_dy(dy) {}
    int32_t getType() const override { return kEventDrag; }
    float getDistanceX() const { return m_dx; }
    float getDistanceY() const { return m_dy; }

private:
    float m_dx;
    float m_dy;
};

class SwipeEvent : public LocationEvent {
public:
    // The velocity in pixels per second.
    SwipeEvent(float x, float y, float velocityX = 0, float velocityY = 0)
        : LocationEvent(x, y), m_velocityX(velocityX), m_velocityY(velocityY)
    {
    }
    int32_t getType() const override { return kEventSwipe; }
    bool isSwipe() const override { return true; }
    float getVelocityX() const { return m_velocityX; }
    float getVelocityY() const { return m_velocityY; }

private:
    float m_velocityX;
    float m_velocityY;
};

class PinchEvent : public LocationEvent {
public:
    PinchEvent(float x, float y, double scale = 1.0) : LocationEvent(x, y), m_scale(scale) {}
    int32_t getType() const override { return kEventPinch; }
    bool isPinch() const override { return true; }
    double getScale() const { return m_scale; }

private:
    double m_scale;
};

// The fling that ends a pinch: its scale velocity (scale units per second).
class PinchSwipeEvent : public PinchEvent {
public:
    PinchSwipeEvent(float x, float y, double scale = 1.0, double scaleVelocity = 0)
        : PinchEvent(x, y, scale), m_scaleVelocity(scaleVelocity)
    {
    }
    int32_t getType() const override { return kEventPinchSwipe; }
    bool isPinchSwipe() const override { return true; }
    double getScaleVelocity() const { return m_scaleVelocity; }

private:
    double m_scaleVelocity;
};

// The pointer left a decoration item.
class VortaHoverReleaseEvent : public LocationEvent {
public:
    VortaHoverReleaseEvent(float x = 0, float y = 0) : LocationEvent(x, y) {}
    int32_t getType() const override { return kEventHoverRelease; }
    bool isHoverRelease() const override { return true; }
};

// A decoration item as the decoration callback receives it: its range, the item (null
// when there is none) and its decoration type (0 when unknown).
struct DecorationItem {
    quorsdk::Position start;
    quorsdk::Position end;
    std::shared_ptr<void> reference;
    uint32_t type = 0;
};

}  // namespace quor

#endif
