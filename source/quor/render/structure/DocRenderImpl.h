// The document view: one rendering of an opened document at one size and one set of
// settings. It owns the page on screen, the laid-out sections behind it, the background
// preloader, the selection handlers and the navigation callbacks; a component viewer
// opened over the page is a subclass the view holds and forwards most calls to.
#ifndef QUOR_RENDER_STRUCTURE_DOCRENDERIMPL_H
#define QUOR_RENDER_STRUCTURE_DOCRENDERIMPL_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <boost/thread/shared_mutex.hpp>

#include "IBookNotifier.h"
#include "IReadingOrder.h"
#include "interface/DocumentRender.h"
#include "interface/Settings.h"
#include "interaction/FrameTimeGraph.h"
#include "render/container/ScrollReports.h"
#include "render/property/RenderPropertyList.h"
#include "render/structure/DocumentPage.h"
#include "render/structure/PageStateSet.h"

namespace quor {

class AnnotationUI;
class Container;
class PdfDocument;
class DecorationTypeRegistry;
class DocRenderImpl;
class PageObjectBase;
class PageSetOwner;
class SectionPageCache;
class SelectionGestureHandler;
class __RenderDocSection;
struct LoaderZoomState;

namespace Plugin {
class Manager;
}

namespace Preloader {
class AsyncLoader;
}

// The view's list of navigation handlers (not owned). Each callback is delivered to a copy
// of the list taken under the lock and sent without it, so a handler may add handlers or
// navigate from inside a callback; one added during a delivery gets the next one.
class NavHandlers : public Callbacks::Navigation::Handler {
public:
    void nextPage(const DocumentPage &from, const DocumentPage &to) override;
    void beforeNextPage(const DocumentPage &page) override;
    void previousPage(const DocumentPage &from, const DocumentPage &to) override;
    void beforePreviousPage(const DocumentPage &page) override;
    void beforeGoToPosition(const quorsdk::Position &position) override;
    void goToPage(const DocumentPage &from, const DocumentPage &to) override;
    void beforeGoToPage(const DocumentPage &page) override;
    void openViewer() override;
    void closeViewer() override;
    void goToLink(const DocumentPage &page, const char *target) override;
    void beforeGoToLink(const DocumentPage &page) override;
    void cancelNavigation(const DocumentPage &page) override;
    void relayoutPage(const DocumentPage &from, const DocumentPage &to) override;
    void beforeRelayout(const DocumentPage &page) override;
    void zoomStarted() override;
    void zoomEnded() override;

    void addHandler(Callbacks::Navigation::Handler *handler);
    void copyHandlers(std::vector<Callbacks::Navigation::Handler *> &out);

private:
    template <class Call>
    void deliver(Call call);

    std::vector<Callbacks::Navigation::Handler *> m_handlers;
    std::recursive_mutex m_lock;
};

// The state a view shares with the component viewers opened from it. It is also the style
// context of the view's root property list.
class ViewState : public StyleContext {
public:
    explicit ViewState(Document &document_);
    ~ViewState();

    const Settings *getStyleSettings() const override { return settings.get(); }
    quorsdk::SharedPtr<quorsdk::__PropertyList> getDefaultStyle() const override;
    quorsdk::IDigitalBook *getStyleBook() const override;

    Document *document;
    std::shared_ptr<Settings> settings;
    RenderPropertyListPtr rootProperties;
    std::shared_ptr<__AbstractCanvas> canvas;
    bool ownsCanvas = false;
    std::unique_ptr<Plugin::Manager> plugins;  // its handler is set only while plug-ins are enabled
    bool pluginsEnabled = false;
    DocRenderImpl *owner = nullptr;
    std::atomic<int32_t> revision{0};
    DocRenderImpl *decorationOwner = nullptr;
    int32_t decorationRevision = 0;
    bool timingOn = false;
    int64_t frameStart = 0;
    FrameTimeGraph frameTimes;  // of the timed renders
    bool annotationUiOn = false;
    bool overlayIconOn = false;
    std::shared_ptr<AnnotationUI> annotationUi;
    NavHandlers navHandlers;
    int32_t tag = 0;
    Callbacks::Decoration::Handler *decorationCallback = nullptr;
    std::shared_ptr<SelectionHandler> selection;
    std::vector<std::shared_ptr<SelectionHandler>> extraSelections;
    std::shared_ptr<SelectionGestureHandler> selectionGestures;
    std::mutex turnDelegateMutex;
    TurnDelegate *turnDelegate = nullptr;
    int32_t componentTag = 0;
    boost::shared_mutex selectionLock;
    std::atomic<bool> multiSelectionOn{false};
};

// Registered with the book's observer list: an attach of containers lets the view take the
// newly available ones. The view clears its pointer before it goes, under the observer's
// lock, so a notification from a list that still holds the observer does nothing then.
class AttachContainerObserver : public quorsdk::IBookObserver {
public:
    explicit AttachContainerObserver(DocRenderImpl *view) : m_view(view) {}
    // value is the attach result (0: attached); always 0.
    int32_t onBookEvent(int32_t value, int32_t eventType) override;
    void clearView();

private:
    std::mutex m_lock;
    DocRenderImpl *m_view;
};

// The decoration item under the pointer during hover.
struct HoveredDecoration {
    quorsdk::Position start;
    quorsdk::Position end;
    std::shared_ptr<void> item;
    uint32_t type = 0;
};

class DocRenderImpl : public DocumentRender {
public:
    // The view over the document with a copy of the settings and the book's reading order.
    DocRenderImpl(const Settings &settings, Document &document,
                  const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder);
    ~DocRenderImpl() override;
    DocRenderImpl(const DocRenderImpl &) = delete;
    DocRenderImpl &operator=(const DocRenderImpl &) = delete;

    // Makes document views for every document from now on.
    static void installFactory();
    // The view behind the owner interface its page state sets hold; null for another owner.
    static DocRenderImpl *fromOwner(PageSetOwner *owner);
    PageSetOwner *asOwner();

    // A double tap fell on a container with a tap target that nothing else answered: the
    // target and the container's border box in page coordinates. The view keeps the last
    // one; getLastTapTarget answers it (null before any).
    void receiveTapTarget(void *target, const Rectangle &bounds);
    void *getLastTapTarget(Rectangle *bounds = nullptr) const;
    // While set, unconfirmed clicks on virtual panels are not answered by the page.
    void setUnconfirmedClicksForbidden(bool on) { m_unconfirmedClicksForbidden.store(on); }
    bool forbidsUnconfirmedClicks() const { return m_unconfirmedClicksForbidden.load(); }
    // The point of the pinch that began the current pinch gesture; false while none is held.
    bool getPinchAnchor(PointF &out) const
    {
        if (!m_savedPinchSet) return false;
        out.x = m_savedPinchX;
        out.y = m_savedPinchY;
        return true;
    }

    // View.
    bool isAvailable() override;
    bool setGraphicsContext(const std::shared_ptr<AbstractGC> &gc, int32_t width, int32_t height) override;
    bool setCanvas(const std::shared_ptr<__AbstractCanvas> &canvas) override;
    std::shared_ptr<__AbstractCanvas> getCanvas() override;
    ResultCode update(int64_t elapsedMicroseconds) override;
    // The frame clock moved on by the step; its new time.
    int64_t advanceFrameClock(int64_t elapsedMicroseconds);
    ResultCode render(int32_t drawParameters, const Rectangle &target, const Rectangle &clip) override;
    bool handleEvent(const ReaderEvent &event) override;
    bool isRenderComplete() override;
    void pause() override;

    // DocumentRender.
    Document *getDocument() override;
    ResultCode reset() override;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> getBook() override;
    std::shared_ptr<Settings> getSettings() override;
    ResultCode setSettings(const Settings &settings) override;
    bool setPluginHandler(bool enabled, Callbacks::Plugin::Handler *handler) override;
    void addNavigationHandler(Callbacks::Navigation::Handler *handler) override;
    void setTag(int32_t tag) override;
    void setReservedValue(int32_t value) override;
    void setComponentTag(int32_t tag) override;
    void setTiming(bool on) override;
    const DocumentPage &getCurrentPage() override;
    // The page on screen, a component viewer's while one is open, copied under the page lock:
    // safe beside a page turn on another thread.
    DocumentPage copyShownPage();
    DocumentPage getPageOfSection(int32_t sectionId) override;
    DocumentPage getPageAtIndex(int32_t index) override;
    DocumentPage getPageOfPosition(const quorsdk::Position &position) override;
    DocumentPage getPageOfLocation(int32_t location) override;
    bool isPositionValid(const quorsdk::Position &position) override;
    ResultCode canSelectAt(float x, float y, const float *radius, quorsdk::Position *start,
                           quorsdk::Position *end) override;
    ResultCode getRangeRects(const quorsdk::Position &from, const quorsdk::Position &to,
                             IClientIterator<Rectangle> **begin, IClientIterator<Rectangle> **end) override;
    ResultCode getRectOfPoints(const quorsdk::Position &first, const quorsdk::Position &second,
                               Rectangle *out) override;
    ResultCode renderRegion(const Rectangle &target, const Rectangle &clip) override;
    ResultCode getFixedLayoutSize(int32_t id, int32_t *width, int32_t *height) override;
    bool getContentSize(int32_t *width, int32_t *height) override;
    bool getContentBounds(Rectangle *out) override;
    // The point-box size, truncated, of the element holding the position on the page on
    // screen: 1001, or 1005 with the outputs untouched when the page has no such element.
    ResultCode getElementSize(const quorsdk::Position &position, int32_t *width, int32_t *height);
    SelectionHandler *getSelectionHandler() override;
    ResultCode openImageAt(int32_t contentId) override;
    bool openZoomTargetAt(const std::shared_ptr<void> &object, float x, float y) override;
    bool exitZoomTarget() override;
    void releaseResources() override;
    void setTurnDelegate(TurnDelegate *delegate) override;
    void setDecorationCallback(Callbacks::Decoration::Handler *callback) override;
    ResultCode drawOverlays() override;
    ResultCode createSelectionHandler(ISelectionHandler **out) override;
    ResultCode getPositionAt(float x, float y, int32_t flags, quorsdk::Position *out) override;
    ResultCode getRangeInRectAlias(const Rectangle &rect, quorsdk::Position *from, quorsdk::Position *to) override;
    ResultCode getRangeAroundRect(const Rectangle &rect, quorsdk::Position *from, quorsdk::Position *to) override;
    ResultCode getRangeInRect(const Rectangle &rect, quorsdk::Position *from, quorsdk::Position *to) override;
    void endGesture(bool settle) override;
    ResultCode getZoomViewport(int32_t *x, int32_t *y, int32_t *width, int32_t *height) override;
    ResultCode setZoom(float zoom) override;
    ResultCode getZoom(float *out) override;

    // Navigation.
    bool goToFirstSection() override;
    bool goToSection(int32_t sectionId) override;
    bool goToSectionIndex(int32_t index) override;
    void refresh() override;
    bool goToNextPage(bool allowLayout, bool leaveOld) override;
    bool goToPreviousPage(bool allowLayout, bool leaveOld) override;
    bool goToNextSection() override;
    bool goToPreviousSection() override;
    bool goToPosition(const quorsdk::Position &position) override;
    bool goToLocation(int32_t location) override;

    // Own operations.
    virtual bool isOverlayViewer();
    virtual std::pair<DocRenderImpl *, int32_t> getRevision();
    virtual std::pair<DocRenderImpl *, int32_t> getDecorationRevision();
    virtual std::shared_ptr<__RenderDocSection> getSection(int32_t sectionId, bool create);
    // The reading order; the first occurrence of an id counts.
    virtual int32_t getNextSectionId(int32_t sectionId);
    virtual int32_t getPreviousSectionId(int32_t sectionId);
    virtual int32_t getSectionCount();
    virtual int32_t getFirstSectionId();
    virtual int32_t getLastSectionId();
    virtual int32_t getSectionIdAt(int32_t index);
    virtual int32_t getSectionIndex(int32_t sectionId);
    virtual void setViewerResource(const PageResourcePtr &resource);
    // 1005 without a page on screen; 1001 when the points lie within the radius, else 1002.
    virtual ResultCode isWithinRadius(float x1, float y1, float x2, float y2, const float *radius);
    virtual bool openComponentViewer(int32_t componentId, const Rectangle *sourceRect);
    virtual bool openImageViewer(int32_t contentId, const Rectangle *startRect, const char *resourceName);
    virtual void resume();
    virtual bool handleReaderEvent(const ReaderEvent &event);
    virtual int32_t getViewerState();
    virtual void idleTick(const DocumentPage &page, int64_t elapsed, bool redrawPending, bool renderComplete);
    // Zoomed navigation shows one of the page's zoom targets.
    bool isInZoomTarget();
    // The document's style for the type again, then the decorations refreshed.
    void resetDecorationStyle(int32_t type);
    void invalidateDecorations();

    // Sections and pages.
    std::shared_ptr<PageStateSet> getPageState(const std::shared_ptr<__RenderDocSection> &section);
    void requestLayoutPages(const std::shared_ptr<PageStateSet> &set);
    // Lays the page out again from the book's structure; kind 2 preloads the neighbours
    // that are missing (flags: none forward, none backward, OpenGL).
    void requestLayoutFromStructure(const std::shared_ptr<__RenderDocSection> &section,
                                    const std::shared_ptr<PageStateSet> &set, int32_t kind, bool flagA,
                                    bool flagB, bool flagC, DocRenderImpl *owner, int32_t revision);
    void collectResults(int32_t revision, DocRenderImpl *owner);
    // Has the loader lay out the zoom state of the set and waits.
    void requestPrepareState(const std::shared_ptr<PageStateSet> &set, const PageStateSet::StateKey &key);
    void collectZoomStates();
    // Adds each zoomed page to its set unless the set holds its key already.
    static void addZoomStates(const std::vector<LoaderZoomState> &states);
    void pageShown();
    void armIdle();
    void setupPreloader(Document &document, DocRenderImpl *view, bool preloadingOn);
    void forgetSection(int32_t sectionId);
    // Stores the styles of the types the document knows as decoration styles of the view;
    // with refresh, shows them.
    bool applyDecorationStyles(bool refresh, const HighlightStyleTable &styles);
    // The containers of the document's registry that became available; the page on screen
    // is prepared again when it holds one.
    void attachContainers(std::vector<Container *> &list);
    // Drops every laid-out section and the page object on screen; closes the viewer when
    // asked.
    void dropSections(bool closeViewer, const std::shared_ptr<Settings> &settings);
    void closeViewer();
    // A page turn; silent sends no before callback (the virtual-panel content view turns
    // on when it finds no further panel).
    bool turnPage(bool allowLayout, bool forward, bool silent, bool leaveOld);
    // The host's preparation of the adjacent page for display while a panel drag shows it
    // (forward or backward), and its release; either may be empty.
    void setNeighbourCallbacks(std::function<void(bool forward)> prepare, std::function<void()> release);
    void prepareNeighbour(bool forward);
    void releaseNeighbour();
    // Delivers a navigation's after callback held back for a placeholder page.
    void flushNotification();
    // The loader's call once it stored a page laid out from the book's structure: the held
    // back callback (the view's pending update) goes out now that the page exists.
    void runDeferredUpdate() { flushNotification(); }
    // Drops the graphics of the selection handlers, the cached pages and the registry.
    void invalidateGraphics();

    // Members the view's parts share.
    const std::shared_ptr<ViewState> &getState() const { return m_state; }
    Preloader::AsyncLoader *getPreloader() const { return m_preloader; }
    // False for a component viewer: it works on the loader of the view it was opened from.
    bool ownsPreloader() const { return m_ownsPreloader; }
    // The loader when it is this view's own (only its owner starts, stops and hands it a
    // GL context); null for a borrowed one.
    Preloader::AsyncLoader *ownLoader() const { return m_ownsPreloader ? m_preloader : nullptr; }
    const std::shared_ptr<SectionPageCache> &getPageCache() const { return m_sections; }
    const std::shared_ptr<DecorationTypeRegistry> &getDecorationTypes() const { return m_decorationTypes; }
    const quorsdk::SharedPtr<AttachContainerObserver> &getContainerObserver() const { return m_containerObserver; }
    DocRenderImpl *getViewer() const { return m_viewer; }
    // Takes ownership of a component viewer opened over the page (the old one is closed).
    void setViewer(DocRenderImpl *viewer);
    bool isZoomedNavigation() const { return m_zoomedNavigation; }
    bool isPaused() const { return m_paused; }
    bool isGestureActive() const { return m_gestureActive.load(); }
    int32_t getCurrentSectionId();
    // The scroll listener of this view and the markers reported to it.
    ScrollReports &getScrollReports() { return m_scrollReports; }

protected:
    // For component viewers: a view over the state of the view they were opened from,
    // working on that view's loader (not owned; the view closes its viewer before the loader
    // goes).
    DocRenderImpl(const std::shared_ptr<ViewState> &state,
                  const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder);

    // Shows the page (an empty one gives false): the handle on screen, its direction and
    // first position, the section mirror.
    bool showPage(const DocumentPage &page, int32_t direction, bool leaveOld);
    // Leaves the book's observer list and ends the loader: its own is stopped, its viewers
    // closed, then it is destroyed; a borrowed one only loses this view's work.
    void detachFromBook();
    // A viewer lets the borrowed loader go: its queued work is withdrawn and an item of it
    // that runs is waited for, so nothing on the loader reaches the viewer once it is gone.
    void releaseBorrowedLoader();
    // Withdraws the queued background work: all of an own loader's, only this view's of a
    // borrowed one.
    void cancelLoaderWork();
    // Writes currentPage and the current-section mirror; under pageMutex.
    void setCurrentPageLocked(const DocumentPage &page);
    DocumentPage copyCurrentPage();
    // Frame and navigation steps.
    void pageShownFor(const DocumentPage &page);
    void runOverlays(const DocumentPage &page);
    void setDrawnMark(const DocumentPage &page, ResultCode result);
    // Waited-for loader work is done where it is asked for: on the loader's own thread,
    // without a loader, or in a viewer (the loader it works on is the view's).
    bool onLoaderThread();
    // The view a request of this view is made for: the state's owner, or a viewer itself.
    DocRenderImpl *requestOwner(DocRenderImpl *stateOwner);
    // Closes the viewer, cancels queued work, delivers a pending callback; the page on screen.
    DocumentPage beginJump();
    bool showPosition(const quorsdk::Position &position);
    bool stepZoomTarget(bool forward);
    // The next or previous section's first page, told as a jump.
    bool stepSection(bool forward);
    void postNotification(const DocumentPage &from, int32_t kind);
    void notify(int32_t kind, const DocumentPage &from);

    class Owner;
    class Link;
    class Events;

    std::shared_ptr<DecorationTypeRegistry> m_decorationTypes;
    std::shared_ptr<SectionPageCache> m_sections;
    // The book's PDF documents open at the last reset, held until the next one: the pages laid
    // out again find them open instead of parsing each whole file again.
    std::vector<std::shared_ptr<PdfDocument>> m_keptDocuments;
    std::shared_ptr<ViewState> m_state;
    int32_t m_viewerState = 0;
    quorsdk::SharedPtr<quorsdk::IReadingOrder> m_readingOrder;
    quorsdk::SharedPtr<AttachContainerObserver> m_containerObserver;
    HoveredDecoration m_hoveredDecoration;
    DocumentPage m_currentPage;
    int32_t m_enteredForward = 0;
    quorsdk::Position m_currentPosition;
    int32_t m_currentSectionId = 0;
    bool m_zoomedNavigation = false;
    bool m_lastTurnForward = true;
    std::mutex m_pageMutex;
    std::atomic<bool> m_gestureActive{false};
    Preloader::AsyncLoader *m_preloader = nullptr;
    bool m_ownsPreloader = true;
    float m_savedPinchX = 0;
    float m_savedPinchY = 0;
    bool m_savedPinchSet = false;
    mutable std::mutex m_tapMutex;
    void *m_tapTarget = nullptr;
    Rectangle m_tapBounds;
    std::atomic<bool> m_unconfirmedClicksForbidden{false};
    // A page shown on any thread disarms the idle work the render thread arms and runs.
    std::atomic<bool> m_idleArmed{false};
    int64_t m_idleElapsed = 0;
    int64_t m_idleTimeout = 200000;
    std::atomic<bool> m_idleDone{false};
    bool m_renderIncomplete = false;
    bool m_paused = false;
    // The sum of the frame steps (microseconds), which the page animations run on.
    int64_t m_frameClock = 0;
    std::mutex m_notifyMutex;
    std::atomic<bool> m_notifyPending{false};
    DocumentPage m_notifyFrom;
    int32_t m_notifyKind = 0;
    DocRenderImpl *m_viewer = nullptr;
    boost::shared_mutex m_viewLock;
    // The section id of the page on screen, written under pageMutex, read without it.
    std::atomic<int32_t> m_screenSectionId{0};
    ScrollReports m_scrollReports;
    std::function<void(bool)> m_prepareNeighbour;
    std::function<void()> m_releaseNeighbour;
    std::unique_ptr<Owner> m_owner;
};

}  // namespace quor

#endif
