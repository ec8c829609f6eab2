// The reader's text selection on a document view: its two ends as book positions (an anchor
// word that stays and a focus word that follows the finger), the rectangles that show it,
// its style (filled highlight, underline or rounded outline, with or without handles and a
// loupe), its listener and its text. A second instance made as transient highlighter shows
// position ranges in a style without handles.
//
// Two threads meet here. The event side (reader events, adapter calls) changes the
// selection and keeps its own copy of the last published picture, under a lock, which its
// queries read. The render thread draws: it only exchanges the hand-over slot with its
// front record and never takes a lock. Three records circulate: the writer's scratch
// record, the hand-over slot and the drawer's front.
#ifndef QUOR_INTERFACE_SELECTIONHANDLER_H
#define QUOR_INTERFACE_SELECTIONHANDLER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Position.h"
#include "interface/DocumentRender.h"
#include "render/graphics/SelectionDisplayState.h"
#include "services/Interaction.h"

namespace quorsdk {
class IBookPositionInfo;
class IDigitalBook;
class IWordIterator;
class __PositionSet;
}  // namespace quorsdk

namespace quor {

class DecorationRender;
class DocRenderImpl;
class Settings;
class __AbstractCanvas;

// What the handler asks of its view. The view's own implementation is made by
// makeViewSelectionHost; tests give their own.
class SelectionHost {
public:
    virtual ~SelectionHost() {}
    virtual quorsdk::IDigitalBook *getBook() = 0;
    virtual std::shared_ptr<Settings> getSettings() = 0;
    virtual std::shared_ptr<__AbstractCanvas> getCanvas() = 0;
    // A page is on screen, and it has been drawn once.
    virtual bool hasPage() = 0;
    virtual bool isPageDisplayed() = 0;
    // Page coordinates to view coordinates.
    virtual QuorTransform getPageTransform() = 0;
    virtual bool pageContains(const quorsdk::Position &position) = 0;
    virtual bool supportsGraphicalHighlights() = 0;
    // The page background is dark (the light handles are used).
    virtual bool isDarkBackground() = 0;
    // The nearest selectable content within the radius (view pixels): 1001 with its ends.
    virtual ResultCode hitTestSelectable(float x, float y, float radius, quorsdk::Position &start,
                                         quorsdk::Position &end) = 0;
    // The nearest selectable content at any distance; with a position id, the nearest point
    // inside that element. False when nothing is found.
    virtual bool hitTestNearest(float x, float y, uint32_t positionId, quorsdk::Position &start,
                                quorsdk::Position &end) = 0;
    // The page's rectangles of the range in page coordinates, with the indices of those that
    // hold its two ends.
    virtual void getRangeRects(const quorsdk::Position &start, const quorsdk::Position &end,
                               std::vector<Rectangle> &out, uint32_t &startIndex, uint32_t &endIndex) = 0;
    virtual void getRangeSetRects(const quorsdk::__PositionSet &ranges, std::vector<Rectangle> &out) = 0;
    // An element's frame for region selections: its size in its own units, the transform from
    // them into the view, and the view's transform of a zoomed page (false: not zoomed).
    virtual bool getElementFrame(uint32_t positionId, int32_t &width, int32_t &height, QuorTransform &toView,
                                 QuorTransform &zoomed, bool &isZoomed) = 0;
    // The container of the position id on the page is image content.
    virtual bool isImageElement(uint32_t positionId) = 0;
    virtual void addNavigationHandler(Callbacks::Navigation::Handler *handler) = 0;
};

std::unique_ptr<SelectionHost> makeViewSelectionHost(DocRenderImpl *view);

class __SelectionHandler : public SelectionHandler, public Callbacks::Navigation::Handler {
public:
    // What a gesture moves: nothing, or a region corner (1 top left, 2 top right, 3 bottom
    // right, 4 bottom left).
    enum DragMode : int32_t { kDragNone = 0, kDragTopLeft = 1, kDragTopRight = 2, kDragBottomRight = 3,
                              kDragBottomLeft = 4 };
    // hitTestHandle's answers beyond the corners.
    enum : int32_t { kStartHandle = 5, kEndHandle = 6 };

    // Asks the book for its position information, content, default reading order and word
    // iterator; throws QuorException with the book's code when one is missing. Unless
    // transient, registers for the view's navigation callbacks.
    __SelectionHandler(std::unique_ptr<SelectionHost> host, float hitRadiusInches, bool transient);
    ~__SelectionHandler() override;
    __SelectionHandler(const __SelectionHandler &) = delete;
    __SelectionHandler &operator=(const __SelectionHandler &) = delete;

    // Selection state (event side; hasSelection also from the render thread).
    const char *getSelectedText() override;
    void getSelectionRange(quorsdk::Position *start, quorsdk::Position *end) override;
    // 1001 with the ends, 1002 without a selection.
    ResultCode getSelection(quorsdk::Position *start, quorsdk::Position *end);
    uint32_t getSelectionRects(const Rectangle **out) override;
    void getStateFlags(uint8_t *out) override;
    bool hasSelection() override;
    bool isImageSelection() override;
    bool isRegionSelection() override;
    bool isSelecting() override { return m_selecting.load(); }
    // 1 when the book disables selections across pages.
    int32_t getMultiPageMode() const { return m_multiPageMode; }

    // Changes (event side).
    int32_t setSelection(const quorsdk::Position &start, const quorsdk::Position &end) override;
    int32_t clearSelection() override;
    int32_t setSelectionListener(ISelectionListener *listener) override;
    int32_t removeSelectionListener();
    bool hasSelectionListener();
    std::shared_ptr<const void> getLifetimeToken() const override { return m_lifetime; }
    void setSelectionStyle(HandleStyle handle, LoupeStyle loupe, uint32_t color) override;
    void setUnderlineSelectionStyle(HandleStyle handle, LoupeStyle loupe, uint32_t color, float weight) override;
    void setSquircleSelectionStyle(HandleStyle handle, LoupeStyle loupe, uint32_t color, float weight) override;
    // Moves one edge by a word: 1018 during a gesture, 1019 without a selection, 1020 for a
    // region or an edge off the page, 1005 when the edge would cross the other.
    ResultCode moveSelectionEdgeByWord(bool atEnd, bool backward);

    // Transient highlighting.
    void setHighlightStyle(const quorsdk::__PropertyList &style) override;
    void setUnderlineStyle(const quorsdk::__PropertyList &style) override;
    void setSquircleStyle(const quorsdk::__PropertyList &style) override;
    void setHighlightRanges(const quorsdk::__PositionSet &ranges) override;
    int32_t clearHighlights() override;

    // Gestures: start at a point (1001, 1002 where nothing is near or the page is not
    // drawn yet, 1005 while one runs), extend (throws QuorException 1005 without a
    // gesture), end, grab a handle under a point (1001; 1002 none there; 1005 without a
    // selection), and which handle lies under a point (0 none, 1 to 4 region corners, 5
    // start, 6 end).
    int32_t startSelection(float x, float y) override;
    ResultCode updateSelection(float x, float y);
    ResultCode endSelection();
    ResultCode touchHandle(float x, float y);
    int32_t hitTestHandle(float x, float y);
    // The faces the gesture handler calls.
    void extendSelection(float x, float y) override { updateSelection(x, y); }
    void finishSelection() override { endSelection(); }
    int32_t moveHandle(float x, float y) override { return touchHandle(x, y); }
    bool grabHandle(float x, float y) override { return hitTestHandle(x, y) != 0; }
    bool isActive() override { return hasSelection(); }
    int32_t getState() override { return getMultiPageMode(); }

    // Render thread: draws the newest picture and takes no lock (1001); whether a redraw is
    // due; the graphics go or a canvas comes.
    ResultCode drawSelection();
    void draw() override { drawSelection(); }
    bool needsRedraw() override;
    void releaseDecorationRender();
    void dropGraphics() override { releaseDecorationRender(); }
    void setCanvas(const std::shared_ptr<__AbstractCanvas> &canvas) override;
    // The drawer, once the first picture was drawn (render thread).
    const DecorationRender *getDecorationRender() const { return m_decorationRender.get(); }

    // The view's calls: the theme or settings changed; pages were laid out again; the
    // annotation bar becomes the listener (when it listens).
    void refreshTheme();
    void refreshSelection() override { refreshTheme(); }
    void reapplySelection() override;
    void setAnnotationUI(const std::shared_ptr<AnnotationUI> &ui) override;

    // Recomputes the picture from the positions and publishes it; whether it changed.
    bool update();

    // Navigation callbacks.
    void nextPage(const DocumentPage &from, const DocumentPage &to) override;
    void previousPage(const DocumentPage &from, const DocumentPage &to) override;
    void goToPage(const DocumentPage &from, const DocumentPage &to) override;
    void openViewer() override;
    void closeViewer() override;
    void goToLink(const DocumentPage &page, const char *target) override;

    // The event side's copy of the last published picture.
    SelectionDisplayState getPublishedState();

protected:
    // The lock of the event side's copy of the published picture.
    std::mutex &publishedLock() { return m_publishedLock; }

private:
    void copyCurrentToBack();
    // Hands back over when it differs from the published copy; whether it did.
    bool publish();
    void recomputeGeometry();
    void applyUnderline();
    void updateHandleVisibility();
    void rebuildOutline();
    bool hasRects() const { return !m_current.rects.empty(); }
    bool hasSelectionLocked() const { return hasRects() || m_selecting.load(); }
    uint32_t ordinalOf(const quorsdk::Position &position, const char *location);
    void snapToWord(quorsdk::IWordIterator *iterator, quorsdk::Position &start, quorsdk::Position &end);
    void wordExtent(quorsdk::Position &p, quorsdk::Position &end);
    PointF adjustPoint(uint32_t icon, PointF point, bool reverse);
    uint32_t movingHandleIcon() const;
    void beginHandleDrag(PointF point, int32_t which);
    void continueOnNewPage();
    bool enforceMinimumRegion(float minWidth, float minHeight, bool moved);
    void swapAnchorAndFocus();
    void setLoupePoint(PointF point);
    void clearLocked();
    void applyStyle(HandleStyle handle, LoupeStyle loupe, uint32_t color, int32_t kind, float lineWidth,
                    bool keepSecond, uint32_t secondColor);
    void notifyStarted();
    void notifyChanged();
    void notifyEnded();

    std::unique_ptr<SelectionHost> m_host;
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> m_positions;
    quorsdk::SharedPtr<quorsdk::IWordIterator> m_wordIterator;
    quorsdk::IWordIterator *m_snapIterator = nullptr;
    std::atomic<bool> m_selecting{false};
    bool m_transient;
    bool m_moved = false;
    int32_t m_dragMode = kDragNone;
    quorsdk::Position m_anchorStart, m_anchorEnd, m_focusStart, m_focusEnd;
    std::shared_ptr<quorsdk::__PositionSet> m_transientRanges;
    PointF m_loupePoint;
    std::atomic<float> m_dpi{72};
    float m_hitRadiusInches;
    int32_t m_multiPageMode = 0;
    bool m_adjustForHandle = false;
    std::atomic<bool> m_liteHandles{false};
    std::mutex m_textLock;
    std::string m_textBuffer;
    std::mutex m_rectsLock;
    std::vector<Rectangle> m_rectsBuffer;
    ISelectionListener *m_listener = nullptr;
    const std::shared_ptr<const void> m_lifetime = std::make_shared<char>(0);
    std::shared_ptr<AnnotationUI> m_annotationUi;
    bool m_forward = true;
    std::atomic<bool> m_region{false};

    // The event side: one operation at a time (listeners may call back in).
    std::recursive_mutex m_eventLock;
    std::mutex m_publishedLock;
    SelectionDisplayState m_current;

    // The hand-over: the slot holds a record index, with kFresh while undrawn.
    enum : uint32_t { kIndexMask = 3, kFresh = 4 };
    SelectionDisplayState m_records[3];
    uint32_t m_back = 1;
    std::atomic<uint32_t> m_pending{2};
    uint32_t m_front = 0;
    std::atomic<bool> m_pointMoved{false};
    // The loupe point as the drawer reads it.
    std::atomic<float> m_drawLoupeX{0};
    std::atomic<float> m_drawLoupeY{0};

    // Render thread only.
    int32_t m_appliedLoupeStyle = 2;
    std::unique_ptr<DecorationRender> m_decorationRender;
    std::shared_ptr<__AbstractCanvas> m_canvas;
};

}  // namespace quor

#endif
