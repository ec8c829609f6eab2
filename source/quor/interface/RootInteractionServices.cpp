// Annotations, selection and interaction in the composition root.
#include "interface/Composition.h"
#include "interface/Document.h"
#include "interface/QuorException.h"
#include "interface/SelectionHandler.h"
#include "interface/Settings.h"
#include "render/annotations/AnnotationUI.h"
#include "render/annotations/DecorationMap.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/SelectionGestureHandler.h"
#include "render/graphics/DecorationRender.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/RenderDocSection.h"

namespace quor {
namespace {

class RootInteractionServices : public InteractionServices {
public:
    std::shared_ptr<DecorationTypeTable> createDecorationTypeTable() override
    {
        return base().createDecorationTypeTable();
    }
    // The hit radius in inches; a transient highlighter when flagged. A book that cannot
    // place a selection leaves its view without one; a transient request gets the failure.
    std::shared_ptr<SelectionHandler> createSelectionHandler(DocRenderImpl *view, double value, bool flag) override
    {
        if (!view) return nullptr;
        try {
            return std::make_shared<__SelectionHandler>(makeViewSelectionHost(view), static_cast<float>(value), flag);
        } catch (const QuorException &) {
            if (flag) throw;
            return nullptr;
        }
    }
    // The edge distance in inches and the dwell time in the units of the view's ticks.
    std::shared_ptr<SelectionGestureHandler> createSelectionGestureHandler(
        double value, const std::shared_ptr<SelectionHandler> &handler, int32_t period) override
    {
        return std::make_shared<__SelectionGestureHandler>(handler, static_cast<float>(value),
                                                           period > 0 ? static_cast<uint32_t>(period) : 0u);
    }
    // Throws when the document's book gives no position ids.
    std::shared_ptr<AnnotationUI> createAnnotationUI(Document &document) override
    {
        return std::make_shared<AnnotationBar>(document);
    }
    // A provider the document has already stays.
    void registerDecorationListener(Document &document, const std::shared_ptr<AnnotationUI> &ui) override
    {
        if (AnnotationBar *bar = dynamic_cast<AnnotationBar *>(ui.get()))
            document.setDecorationListener(&bar->getProvider());
        else
            base().registerDecorationListener(document, ui);
    }
    // Into the view's graph, drawn over the page it just rendered.
    void recordFrame(DocRenderImpl *view, int64_t frameStart, __AbstractCanvas *canvas) override
    {
        if (view && view->getState()) view->getState()->frameTimes.recordAndDraw(frameStart, canvas);
    }
    std::shared_ptr<DecorationInfoMap> buildDecorationMap(RenderDocPage &page, const quorsdk::Position &first,
                                                          const quorsdk::Position &last) override
    {
        return quor::buildDecorationMap(page, decorationSourceOf(page), first, last);
    }
    // Drawn at the dpi of the section's settings.
    std::shared_ptr<DecorationRender> createDecorationRender(const std::shared_ptr<__RenderDocSection> &section) override
    {
        if (!section) return nullptr;
        const std::shared_ptr<const Settings> &settings = section->getSettings();
        std::shared_ptr<DecorationRender> render = std::make_shared<DecorationRender>(settings);
        if (settings) render->setDpi(float(settings->getDpi()));
        return render;
    }
    // The handler's own animations and gestures. A slide's velocity counts only by its size.
    void startPanZoom(PanZoomHandler &handler, double x, double y, double zoom, int32_t durationMs) override
    {
        handler.zoomAt(x, y, durationMs, true, zoom);
    }
    void slidePanZoom(PanZoomHandler &handler, double velocity, const PanZoomSnap &snap) override
    {
        handler.slideTo(PointF{static_cast<float>(velocity), 0}, PointF{snap.x, snap.y});
    }
    void snapPanZoom(PanZoomHandler &handler, const PanZoomSnap &snap) override { handler.snapTo(snap); }
    bool stepPanZoom(PanZoomHandler &handler, int64_t time) override { return handler.stepTo(time); }
    HitResult handlePanZoomEvent(PanZoomHandler &handler, const HitRequest &event, float x, float y) override
    {
        return handler.handleEvent(event, PointF{x, y});
    }

private:
    static InteractionServices &base() { return *defaultServices().interaction; }
};

}  // namespace

InteractionServices &rootInteractionServices()
{
    static RootInteractionServices root;
    return root;
}

}  // namespace quor
