// The selection and annotation objects a document view makes and drives. Every operation
// does nothing (or answers no) until the interaction code is installed in their place.
#ifndef QUOR_SERVICES_INTERACTION_H
#define QUOR_SERVICES_INTERACTION_H

#include <cstdint>
#include <memory>

#include "Position.h"

namespace quorsdk {
class __PropertyList;
}

namespace quor {

class AnnotationUI;
class DocRenderImpl;
class ReaderEvent;
class Settings;
class __AbstractCanvas;
struct Rectangle;

// How selection handles and the magnifying loupe are drawn.
enum HandleStyle : int32_t { kHandleStyle0 = 0, kHandleStyle1 = 1 };
enum LoupeStyle : int32_t { kLoupeStyle0 = 0, kLoupeStyle1 = 1, kLoupeStyle2 = 2 };

// What a selection handler tells about its selection.
class ISelectionState {
public:
    virtual ~ISelectionState() {}
    // The selection's text, zero-terminated; empty for a region selection.
    virtual const char *getSelectedText() { return ""; }
    // The selection's ends; untouched without a selection.
    virtual void getSelectionRange(quorsdk::Position *start, quorsdk::Position *end)
    {
        (void)start;
        (void)end;
    }
    // The number of rectangles covering the selection, in view coordinates; the array stays
    // the handler's and is rebuilt on every call.
    virtual uint32_t getSelectionRects(const Rectangle **out)
    {
        if (out) *out = nullptr;
        return 0;
    }
    // Bit 0 while a selection exists.
    virtual void getStateFlags(uint8_t *out)
    {
        if (out) *out = 0;
    }
    virtual bool hasSelection() { return false; }
    // Both ends in one element, and that element an image.
    virtual bool isImageSelection() { return false; }
    // A selection whose two ends are point positions.
    virtual bool isRegionSelection() { return false; }
};

// Told of selection changes, on the thread that makes them. Never deleted through this face.
class ISelectionListener {
public:
    virtual void onSelectionStart(ISelectionState *state) = 0;
    virtual void onSelectionChange(ISelectionState *state) = 0;
    virtual void onSelectionEnd(ISelectionState *state) = 0;

protected:
    ~ISelectionListener() {}
};

// Marks stretches of the book apart from the reader's selection.
class ITransientHighlighter {
public:
    virtual ~ITransientHighlighter() {}
    // "text_background_color".
    virtual void setHighlightStyle(const quorsdk::__PropertyList &style) { (void)style; }
    // "border_color" and "border_weight", each as its four sides.
    virtual void setUnderlineStyle(const quorsdk::__PropertyList &style) { (void)style; }
    virtual void setSquircleStyle(const quorsdk::__PropertyList &style) { (void)style; }
    // Replaces what is highlighted.
    virtual void setHighlightRanges(const quorsdk::__PositionSet &ranges) { (void)ranges; }
    // 1001.
    virtual int32_t clearHighlights() { return 1001; }
};

// The facet of a selection handler the adapter holds.
class ISelectionHandler : public ISelectionState {
public:
    ~ISelectionHandler() override {}
    // Selects the span between the two (a region selection when both are points); 1001.
    virtual int32_t setSelection(const quorsdk::Position &start, const quorsdk::Position &end)
    {
        (void)start;
        (void)end;
        return 1002;
    }
    // Removes the selection; 1001.
    virtual int32_t clearSelection() { return 1001; }
    // Not owned; null removes it. 1001.
    virtual int32_t setSelectionListener(ISelectionListener *listener)
    {
        (void)listener;
        return 1001;
    }
    // The colour as 32-bit ARGB, alpha in the top byte.
    virtual void setSelectionStyle(HandleStyle handle, LoupeStyle loupe, uint32_t color)
    {
        (void)handle, (void)loupe, (void)color;
    }
    virtual void setUnderlineSelectionStyle(HandleStyle handle, LoupeStyle loupe, uint32_t color, float weight)
    {
        (void)handle, (void)loupe, (void)color, (void)weight;
    }
    virtual void setSquircleSelectionStyle(HandleStyle handle, LoupeStyle loupe, uint32_t color, float weight)
    {
        (void)handle, (void)loupe, (void)color, (void)weight;
    }
    // Held by the handler while it lives: whoever keeps the handler without owning it keeps
    // a weak copy to tell whether it is gone. Empty when the handler does not tell.
    virtual std::shared_ptr<const void> getLifetimeToken() const { return nullptr; }
};

// A renderer selection handler; one made for transient highlights answers as a highlighter.
class SelectionHandler : public ISelectionHandler, public ITransientHighlighter {
public:
    virtual void setCanvas(const std::shared_ptr<__AbstractCanvas> &canvas) { (void)canvas; }
    virtual void dropGraphics() {}
    virtual void draw() {}
    bool hasSelection() override { return false; }
    // A handle moves.
    virtual bool isActive() { return false; }
    // A changed picture, or a moved loupe, waits to be drawn (render thread).
    virtual bool needsRedraw() { return false; }
    virtual int32_t getState() { return 0; }
    // After a layout change.
    virtual void refreshSelection() {}
    virtual void setAnnotationUI(const std::shared_ptr<AnnotationUI> &ui) { (void)ui; }
    // Onto newly laid-out pages.
    virtual void reapplySelection() {}
    // Selection by gestures: whether a selection is being made; start one at a point (1001,
    // or 1002 where the page allows none); extend it to a point (raises a QuorException
    // with code 1005 when none is being made); clear it (1001); finish it; move the grabbed
    // handle to a point (1001); whether a selection handle lies under a point.
    virtual bool isSelecting() { return false; }
    virtual int32_t startSelection(float x, float y)
    {
        (void)x, (void)y;
        return 1002;
    }
    virtual void extendSelection(float x, float y) { (void)x, (void)y; }
    int32_t clearSelection() override { return 1001; }
    virtual void finishSelection() {}
    virtual int32_t moveHandle(float x, float y)
    {
        (void)x, (void)y;
        return 1002;
    }
    virtual bool grabHandle(float x, float y)
    {
        (void)x, (void)y;
        return false;
    }
};

// Page turns while a selection is dragged at the page edge.
class SelectionGestureHandler {
public:
    virtual ~SelectionGestureHandler() {}
    // 0 nothing, 1 turn forward, 2 turn backward.
    virtual int32_t tick(int32_t elapsedMilliseconds)
    {
        (void)elapsedMilliseconds;
        return 0;
    }
    virtual bool handleEvent(const ReaderEvent &event, const Settings &settings)
    {
        (void)event;
        (void)settings;
        return false;
    }
};

class AnnotationUI {
public:
    virtual ~AnnotationUI() {}
    virtual bool isVisible() { return false; }
    virtual bool click(float x, float y, float size)
    {
        (void)x;
        (void)y;
        (void)size;
        return false;
    }
    virtual void draw(int32_t dpi, __AbstractCanvas *canvas)
    {
        (void)dpi;
        (void)canvas;
    }
    virtual void bindView(DocRenderImpl *view) { (void)view; }
};

}  // namespace quor

#endif
