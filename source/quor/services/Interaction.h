// The selection and annotation objects a document view makes and drives. Every operation
// does nothing (or answers no) until the interaction code is installed in their place.
#ifndef QUOR_SERVICES_INTERACTION_H
#define QUOR_SERVICES_INTERACTION_H

#include <cstdint>
#include <memory>

namespace quor {

class AnnotationUI;
class DocRenderImpl;
class ReaderEvent;
class Settings;
class __AbstractCanvas;

// The facet of a selection handler the adapter holds.
class ISelectionHandler {
public:
    virtual ~ISelectionHandler() {}
};

class SelectionHandler : public ISelectionHandler {
public:
    virtual void setCanvas(const std::shared_ptr<__AbstractCanvas> &canvas) { (void)canvas; }
    virtual void dropGraphics() {}
    virtual void draw() {}
    virtual bool hasSelection() { return false; }
    // A handle moves.
    virtual bool isActive() { return false; }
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
    virtual int32_t clearSelection() { return 1001; }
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
