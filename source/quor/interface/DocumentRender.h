// The document view as the adapter holds it: the drawing facet (View), the navigation
// facet, and the operations of one rendering of a document. Made by
// Document::createRender, ended by Document::destroyRender.
#ifndef QUOR_INTERFACE_DOCUMENTRENDER_H
#define QUOR_INTERFACE_DOCUMENTRENDER_H

#include <cstdint>
#include <memory>

#include "IDigitalBook.h"
#include "Position.h"
#include "SharedPtr.h"
#include "interface/Navigation.h"
#include "interface/ResultCode.h"
#include "render/container/QuorTransform.h"
#include "render/structure/ClientIterator.h"
#include "render/structure/DocumentPage.h"

namespace quor {

class AbstractGC;
class Document;
class ISelectionHandler;
class ReaderEvent;
class SelectionHandler;
class Settings;
class __AbstractCanvas;
struct DecorationItem;

// The resource of a page, handed to component viewers.
class PageResource {
public:
    virtual ~PageResource() {}
    // The section of the page; 0 when the resource does not tell.
    virtual int32_t getSectionId() const { return 0; }
};
typedef std::shared_ptr<PageResource> PageResourcePtr;

// A page turn started by a selection drag at the page edge, taken over by the adapter.
class TurnDelegate {
public:
    virtual ~TurnDelegate() {}
    virtual void turnForward() = 0;
    virtual void turnBackward() = 0;
};

namespace Callbacks {

namespace Plugin {
class Handler;
}

namespace Decoration {
// Told of events on decorations of a registered custom type; true: consumed.
class Handler {
public:
    virtual ~Handler() {}
    virtual bool onDecorationEvent(const DecorationItem &item, const ReaderEvent &event) = 0;
};
}  // namespace Decoration

namespace Navigation {
// What the adapter learns of the view's moves. Every callback does nothing unless
// overridden; from is the page that was on screen, to the page now on screen.
class Handler {
public:
    virtual ~Handler() {}
    virtual void nextPage(const DocumentPage & /*from*/, const DocumentPage & /*to*/) {}
    virtual void beforeNextPage(const DocumentPage & /*page*/) {}
    virtual void previousPage(const DocumentPage & /*from*/, const DocumentPage & /*to*/) {}
    virtual void beforePreviousPage(const DocumentPage & /*page*/) {}
    virtual void beforeGoToPosition(const quorsdk::Position & /*position*/) {}
    virtual void goToPage(const DocumentPage & /*from*/, const DocumentPage & /*to*/) {}
    virtual void beforeGoToPage(const DocumentPage & /*page*/) {}
    virtual void openViewer() {}
    virtual void closeViewer() {}
    virtual void goToLink(const DocumentPage & /*page*/, const char * /*target*/) {}
    virtual void beforeGoToLink(const DocumentPage & /*page*/) {}
    virtual void cancelNavigation(const DocumentPage & /*page*/) {}
    virtual void relayoutPage(const DocumentPage & /*from*/, const DocumentPage & /*to*/) {}
    virtual void beforeRelayout(const DocumentPage & /*page*/) {}
    virtual void zoomStarted() {}
    virtual void zoomEnded() {}
};
}  // namespace Navigation

}  // namespace Callbacks

class View {
public:
    virtual bool isAvailable() = 0;
    virtual bool setGraphicsContext(const std::shared_ptr<AbstractGC> &gc, int32_t width, int32_t height) = 0;
    virtual bool setCanvas(const std::shared_ptr<__AbstractCanvas> &canvas) = 0;
    virtual std::shared_ptr<__AbstractCanvas> getCanvas() = 0;
    virtual ResultCode update(int64_t elapsedMicroseconds) = 0;
    virtual ResultCode render(int32_t drawParameters, const Rectangle &target, const Rectangle &clip) = 0;
    virtual bool handleEvent(const ReaderEvent &event) = 0;
    virtual bool isRenderComplete() = 0;
    virtual void pause() = 0;

protected:
    ~View() {}
};

class DocumentRender : public View, public Navigation {
public:
    virtual ~DocumentRender() {}
    virtual Document *getDocument() = 0;
    virtual ResultCode reset() = 0;
    virtual quorsdk::SharedPtr<quorsdk::IDigitalBook> getBook() = 0;
    virtual std::shared_ptr<Settings> getSettings() = 0;
    virtual ResultCode setSettings(const Settings &settings) = 0;
    virtual bool setPluginHandler(bool enabled, Callbacks::Plugin::Handler *handler) = 0;
    virtual void addNavigationHandler(Callbacks::Navigation::Handler *handler) = 0;
    virtual void setTag(int32_t tag) = 0;
    virtual void setReservedValue(int32_t value) = 0;
    virtual void setComponentTag(int32_t tag) = 0;
    virtual void setTiming(bool on) = 0;
    virtual const DocumentPage &getCurrentPage() = 0;
    // A copy of the page handle on screen, taken under the view's page lock.
    virtual DocumentPage copyCurrentPage() { return getCurrentPage(); }
    virtual DocumentPage getPageOfSection(int32_t sectionId) = 0;
    virtual DocumentPage getPageAtIndex(int32_t index) = 0;
    virtual DocumentPage getPageOfPosition(const quorsdk::Position &position) = 0;
    virtual DocumentPage getPageOfLocation(int32_t location) = 0;
    virtual bool isPositionValid(const quorsdk::Position &position) = 0;
    virtual ResultCode canSelectAt(float x, float y, const float *radius, quorsdk::Position *start,
                                   quorsdk::Position *end) = 0;
    virtual ResultCode getRangeRects(const quorsdk::Position &from, const quorsdk::Position &to,
                                     IClientIterator<Rectangle> **begin, IClientIterator<Rectangle> **end) = 0;
    virtual ResultCode getRectOfPoints(const quorsdk::Position &first, const quorsdk::Position &second,
                                       Rectangle *out) = 0;
    virtual ResultCode renderRegion(const Rectangle &target, const Rectangle &clip) = 0;
    virtual ResultCode getFixedLayoutSize(int32_t id, int32_t *width, int32_t *height) = 0;
    virtual bool getContentSize(int32_t *width, int32_t *height) = 0;
    // The box of the shown page's scale-to-fit content in the view's coordinates, where a
    // render at the canvas's origin draws it; false when the page has none.
    virtual bool getContentBounds(Rectangle *out) = 0;
    virtual SelectionHandler *getSelectionHandler() = 0;
    virtual ResultCode openImageAt(int32_t contentId) = 0;
    virtual bool openZoomTargetAt(const std::shared_ptr<void> &object, float x, float y) = 0;
    virtual bool exitZoomTarget() = 0;
    virtual void releaseResources() = 0;
    virtual void setTurnDelegate(TurnDelegate *delegate) = 0;
    virtual void setDecorationCallback(Callbacks::Decoration::Handler *callback) = 0;
    virtual ResultCode drawOverlays() = 0;
    virtual ResultCode createSelectionHandler(ISelectionHandler **out) = 0;
    virtual ResultCode getPositionAt(float x, float y, int32_t flags, quorsdk::Position *out) = 0;
    virtual ResultCode getRangeInRectAlias(const Rectangle &rect, quorsdk::Position *from, quorsdk::Position *to) = 0;
    virtual ResultCode getRangeAroundRect(const Rectangle &rect, quorsdk::Position *from, quorsdk::Position *to) = 0;
    virtual ResultCode getRangeInRect(const Rectangle &rect, quorsdk::Position *from, quorsdk::Position *to) = 0;
    virtual void endGesture(bool settle) = 0;
    virtual ResultCode getZoomViewport(int32_t *x, int32_t *y, int32_t *width, int32_t *height) = 0;
    virtual ResultCode setZoom(float zoom) = 0;
    virtual ResultCode getZoom(float *out) = 0;
};

}  // namespace quor

#endif
