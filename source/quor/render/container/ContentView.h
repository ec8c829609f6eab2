// Content views: a piece of content (a picture, a comic panel, a zoomable region) opened
// as a page of its own and magnified. A double tap toggles between the zoom at which the
// content fits (the base zoom) and twice that; zooming back to fit closes the view.
//
// The virtual-panel view divides its content into panels (virtual panel regions) and moves
// from panel to panel, zooming and panning to each in turn; past the last (or before the
// first) panel it slides over to the adjacent page's view and has the document view turn
// the page.
#ifndef QUOR_RENDER_CONTAINER_CONTENTVIEW_H
#define QUOR_RENDER_CONTAINER_CONTENTVIEW_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "IStructure.h"
#include "render/container/RenderDocPage.h"
#include "render/container/VirtualPanels.h"
#include "render/structure/PageStateSet.h"

namespace quor {

class PanZoomHandler;

// What a content view asks of the document view that shows it.
class ContentViewHost {
public:
    virtual ~ContentViewHost() {}
    // Closes the open content view.
    virtual void closeViewer() = 0;
    virtual void requestRedraw() = 0;
    // The view of the adjacent page in the direction; empty when there is none.
    virtual std::shared_ptr<RenderDocPage> getNeighbourView(bool forward) = 0;
    // Prepares the adjacent page for display during a panel drag, and lets it go again.
    virtual void prepareNeighbour(bool forward) = 0;
    virtual void releaseNeighbour() = 0;
    // Turns one page.
    virtual void turnPage(bool forward) = 0;
};

// The host over the view's page state set and its document view; nothing without them.
std::shared_ptr<ContentViewHost> createDocumentViewHost(RenderDocPage &view);

// A value moving from a start to an end over a duration (microseconds) on the quadratic
// ease-in-out curve. Time comes only from the steps: the clock starts at the first step.
template <class T> class EasedAnimation {
public:
    EasedAnimation(const T &start, const T &end, int64_t durationMicros)
        : m_start(start), m_end(end), m_duration(durationMicros)
    {
    }
    // Moves to the time; true once finished.
    bool step(int64_t time)
    {
        if (!m_started) {
            m_started = true;
            m_origin = time;
        }
        // A clock that went back counts no time; the difference is taken without overflow.
        const uint64_t passed = static_cast<uint64_t>(time) - static_cast<uint64_t>(m_origin);
        m_elapsed = time > m_origin ? static_cast<int64_t>(std::min<uint64_t>(passed, INT64_MAX)) : 0;
        return isFinished();
    }
    bool isFinished() const { return !(m_elapsed < m_duration); }
    T getValue() const { return ease(m_start, m_end, progress()); }
    const T &getEnd() const { return m_end; }
    const T &getStart() const { return m_start; }
    int64_t getDuration() const { return m_duration; }
    int64_t getElapsed() const { return m_elapsed; }

    // The curve at t = elapsed / (duration / 2), in [0, 2].
    static double curve(double start, double delta, double t)
    {
        if (t < 1) return start + delta / 2 * t * t;
        return start - delta / 2 * ((t - 1) * (t - 3) - 1);
    }

private:
    double progress() const
    {
        if (m_duration <= 0 || m_elapsed >= m_duration) return 2.0;
        return static_cast<double>(m_elapsed) / (static_cast<double>(m_duration) / 2);
    }
    static double ease(double start, double end, double t) { return curve(start, end - start, t); }
    static PointF ease(const PointF &start, const PointF &end, double t)
    {
        PointF p;
        p.x = static_cast<float>(curve(start.x, static_cast<double>(end.x) - start.x, t));
        p.y = static_cast<float>(curve(start.y, static_cast<double>(end.y) - start.y, t));
        return p;
    }

    T m_start;
    T m_end;
    int64_t m_duration;
    int64_t m_origin = 0;
    int64_t m_elapsed = 0;
    bool m_started = false;
};

class ContentView : public RenderDocPage {
public:
    // Every animated move of a content view, in milliseconds.
    static const int32_t kMoveMilliseconds = 300;
    // Zooms this close above the base zoom count as the base zoom.
    static constexpr double kZoomTolerance = 0.0001;

    // Lays the structure out into a view of its own: a private copy of the structure, shown
    // unfloated and unshifted, with a pan/zoom handler sized to the laid-out content.
    ContentView(const std::shared_ptr<__RenderDocSection> &section, const quorsdk::SharedPtr<quorsdk::IStructure> &structure);
    ~ContentView() override;

    uint32_t getKind() const override { return 11; }
    // Unless keep: back to the base zoom at once, and closed.
    void resetZoom(bool keep) override;
    // The page's step; a zoom that fell to 1 or below zooms back to fit, and a view that
    // settled while closing is closed.
    bool updateAnimations(int64_t time) override;
    // The handler's gesture, then a double tap toggles the zoom and a pinch inward at the
    // base zoom zooms back to fit.
    bool hitTestPanZoom(HitRequest &request) override;
    bool hitTestContent(HitRequest &request) override { return Container::hitTestContent(request); }
    bool hasRenderImage() const override { return false; }

    // The base zoom taken from the handler; the gesture that opened the view acts on it.
    virtual void initializeView(const HitRequest &request);
    // Back to the base zoom, at once when the view is already there; closes the view when it
    // settles unless it is kept open.
    virtual void zoomToFit();

    double getBaseZoom() const { return m_baseZoom; }
    double getTapZoom() const { return m_tapZoom; }
    bool isClosePending() const { return m_closePending; }
    bool isKeptOpen() const { return m_keepOpen; }
    void setKeepOpen(bool on) { m_keepOpen = on; }
    // The document view it talks to; the view's own set and document view unless replaced.
    ContentViewHost &host();
    void setHost(const std::shared_ptr<ContentViewHost> &host) { m_host = host; }

protected:
    // The handler's answer to the request (its point less the content origin).
    bool handleGesture(HitRequest &request);
    // The handler's reported zoom; 1 without a handler.
    double currentZoom() const;
    // A move of the handler to the offset and zoom over the duration (0: at once).
    void moveTo(double x, double y, double zoom, int32_t durationMs);
    // The request's point in the content's own coordinates.
    PointF toContent(const PointF &point) const;
    // The margin-box width of the content (the last child); 0 without one.
    float contentBoxWidth() const;

    double m_baseZoom = 1.0;
    bool m_closePending = false;
    double m_tapZoom = 2.0;
    bool m_keepOpen = false;
    std::shared_ptr<ContentViewHost> m_host;
};

class VirtualPanelContentView : public ContentView {
public:
    static constexpr double kMaxZoom = 4.0;
    // No slide, forward and backward.
    enum Slide : int32_t { kNoSlide = 0, kSlideForward = 1, kSlideBackward = 2 };

    // A content view with a maximum zoom of 4 whose drags may pass the content edges.
    VirtualPanelContentView(const std::shared_ptr<__RenderDocSection> &section,
                            const quorsdk::SharedPtr<quorsdk::IStructure> &structure);
    ~VirtualPanelContentView() override;

    void resetZoom(bool keep) override;
    // A running slide advances and, once done, turns the page; then the content view's step.
    bool updateAnimations(int64_t time) override;
    // With a neighbour, the two pages side by side.
    int32_t drawChildren(DrawContext *context, int32_t pass, const Rectangle &clip) override;
    bool hitTestPanZoom(HitRequest &request) override;
    bool hasActiveAnimation() const override;
    bool isVirtualPanelView() const override { return true; }
    void resetPanelView() override;
    void initializeView(const HitRequest &request) override;
    void zoomToFit() override;

    // The panels of the content for the view's size, none selected; false without content.
    bool computePanels();
    // The first or last panel selected and zoomed to.
    void selectEdgePanel(bool first);
    // No slide, no panel, no neighbour.
    void stopSlide();

    const std::vector<PanelRecord> &getPanels() const { return m_panels; }
    // The selected panel's index; -1 for none.
    int32_t getCurrentPanel() const { return m_currentPanel; }
    bool isSliding() const { return m_offsetAnimation != nullptr; }
    int32_t getSlideDirection() const { return m_slideDirection; }
    const std::shared_ptr<RenderDocPage> &getNeighbour() const { return m_neighbour; }
    const EasedAnimation<PointF> *getOffsetAnimation() const { return m_offsetAnimation.get(); }
    const EasedAnimation<double> *getZoomAnimation() const { return m_zoomAnimation.get(); }
    bool isForwardNext() const { return m_forwardIsNext; }

private:
    HitResult stepPanel(HitRequest &request);
    void afterGesture(const HitRequest &request);
    void dragPastEdge();
    void releaseDrag();
    bool beginPageSlide(bool forward);
    void startSlide();
    void selectPanel(size_t index);
    // Takes the adjacent view for the direction; false when there is none.
    bool takeNeighbour(bool forward);
    // The neighbour lies to the left of this page.
    bool neighbourOnLeft() const;
    size_t nearestPanelTo(const PointF &point) const;

    std::vector<PanelRecord> m_panels;
    int32_t m_currentPanel = -1;
    bool m_forwardIsNext = true;
    bool m_needsPanelSync = false;
    double m_slideGap = 0;
    int32_t m_slideDirection = kNoSlide;
    std::shared_ptr<RenderDocPage> m_neighbour;
    std::unique_ptr<EasedAnimation<PointF>> m_offsetAnimation;
    std::unique_ptr<EasedAnimation<double>> m_zoomAnimation;
    double m_slideStartZoom = 0;
    bool m_gapEnabled = false;
    bool m_notifyNeighbourOnIdle = false;
    bool m_neighbourPrepared = false;
};

// A content view (a virtual-panel view when the structure's `virtual_panel` is enabled) over
// the structure, initialised with the request at the point and kept by the page's set under
// {the structure's id, 0}; that key, {0, 0} without a set, a section or a structure.
PageStateSet::StateKey createContentView(RenderDocPage &page, const HitRequest &request, const PointF &point,
                                         const quorsdk::SharedPtr<quorsdk::IStructure> &structure);
// A virtual-panel view over the page's first (last) container whose `virtual_panel` is
// enabled, its first (last) panel selected, kept by the set (the page's own when none is
// given); {0, 0} without a set or such a container.
PageStateSet::StateKey createVirtualPanelView(RenderDocPage &page, bool fromFirst, PageStateSet *set = nullptr);

// Which side of the page an event steps to: a tap in the outer quarter of the page's width,
// or the horizontal movement of a swipe or another event with a direction other than a
// drag (its delta, else its velocity: positive goes left).
enum class EventZone { None, Left, Right };
EventZone getEventZone(const HitRequest &request, const Container &container);

}  // namespace quor

#endif
