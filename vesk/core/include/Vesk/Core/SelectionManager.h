/*
 * Defines the interfaces through which a client makes and follows a selection in a book. A manager
 * supplies handlers and turns rectangles or points into position ranges; those ranges have the
 * type a handler's setSelectionRanges takes, so a gesture can be resolved first and selected
 * second. Progress comes back through a listener, whose three callbacks each carry the selection
 * state.
 */
#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Types/Color.h>
#include <Vesk/Types/PositionRange.h>
#include <Vesk/Types/Rect25D.h>

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace Vesk {
namespace Core {

// The state of a selection. Held through shared pointers of the implementing type.
class VESK_CORE_API SelectionState {
public:
    // Text and rectangles come back through shared pointers, so a result can be null as well as
    // empty; check the pointer before looking at its content.
    virtual boost::shared_ptr<std::string> getSelectedText() const = 0;
    virtual boost::shared_ptr<std::vector<Types::Rect25D>> getSelectionRects() const = 0;
    virtual Types::Position getStartPosition() const = 0;
    virtual Types::Position getEndPosition() const = 0;
    virtual unsigned int getFlags() const = 0;
    virtual bool isEmpty() const = 0;
    virtual ~SelectionState();
};

class VESK_CORE_API SelectionListener {
public:
    virtual void onSelectionStart(boost::shared_ptr<SelectionState> state) = 0;
    virtual void onSelectionChange(boost::shared_ptr<SelectionState> state) = 0;
    virtual void onSelectionEnd(boost::shared_ptr<SelectionState> state) = 0;
    virtual ~SelectionListener();
};

class VESK_CORE_API SelectionHandler {
public:
    // The book implementation gives the styles their meaning.
    enum eHandleStyle { eHandleStyleDefault = 0 };
    // A separate enum from the handle style, so swapping the two arguments of a style setter does
    // not compile although both defaults are 0.
    enum eLoupeStyle { eLoupeStyleDefault = 0 };

    virtual void setSelectionStyle(eHandleStyle handle, eLoupeStyle loupe, Types::Color const& color) = 0;
    virtual void setUnderlineSelectionStyle(eHandleStyle handle, eLoupeStyle loupe, Types::Color const& color,
                                            float lineWidth) = 0;
    virtual void setSquircleSelectionStyle(eHandleStyle handle, eLoupeStyle loupe, Types::Color const& color,
                                           float width) = 0;
    // Takes several ranges at once, whereas SelectionState reports a single start and end; gaps
    // between ranges can't be read from those two positions.
    virtual void setSelectionRanges(std::vector<Types::PositionRange> const& ranges) = 0;
    virtual bool clearSelection() = 0;
    virtual ~SelectionHandler();
    virtual void setSelectionListener(boost::shared_ptr<SelectionListener> listener) = 0;
};

class VESK_CORE_API SelectionManager {
public:
    virtual boost::shared_ptr<SelectionHandler> getDefaultSelectionHandler() = 0;
    virtual boost::shared_ptr<SelectionHandler> createSelectionHandler() = 0;
    // Has the same signature as the handler's method but is a separate entry point, set on the
    // manager and not on one handler.
    virtual void setSelectionListener(boost::shared_ptr<SelectionListener> listener) = 0;
    virtual Types::PositionRange getPositionRangeFromOval(Types::Rect25D const& rect) = 0;
    virtual Types::PositionRange getPositionRangeFromLine(Types::Rect25D const& rect) = 0;
    virtual Types::PositionRange getPositionRangeFromBoundingBox(Types::Rect25D const& rect) = 0;
    // The range of the element closest to (x, y) within the distance.
    virtual Types::PositionRange getClosestElementPositionRange(float x, float y, float distance) const = 0;
    virtual ~SelectionManager();
};

} // namespace Core
} // namespace Vesk
