// The selection handler's questions answered by its document view.
#include "IDigitalBook.h"
#include "interface/Document.h"
#include "interface/SelectionHandler.h"
#include "interface/Settings.h"
#include "render/container/Container.h"
#include "render/container/RangeRects.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/HitTest.h"
#include "services/ColorTheme.h"

namespace quor {

namespace {

// Answers a selection handler's questions about the page on show by asking one document view, and
// stores nothing but the pointer to that view. The page questions start from a fresh copy of the
// shown page, so two calls in a row may describe different pages. Hit tests and element lookups go
// through the page container reached from that copy. The range queries first pick a content root
// and pass on the inverse of its transform. Locals that share ownership of the page container keep
// it alive while raw container pointers are in use.
class ViewSelectionHost : public SelectionHost {
public:
    explicit ViewSelectionHost(DocRenderImpl *view) : m_view(view) {}

    quorsdk::IDigitalBook *getBook() override { return m_view->getBook().get(); }
    std::shared_ptr<Settings> getSettings() override { return m_view->getSettings(); }
    std::shared_ptr<__AbstractCanvas> getCanvas() override { return m_view->getCanvas(); }
    bool hasPage() override { return !page().isEmpty(); }
    bool isPageDisplayed() override
    {
        // The local shares ownership of the state set, so the mark is read from a live object even
        // if the page turns meanwhile.
        std::shared_ptr<PageStateSet> set = page().getPageObject();
        return set && set->drawnMark != 0;
    }
    QuorTransform getPageTransform() override { return page().getTransform(); }
    bool pageContains(const quorsdk::Position &position) override { return page().containsPosition(position); }
    bool supportsGraphicalHighlights() override
    {
        Document *document = m_view->getDocument();
        return document && document->supportsGraphicalHighlights();
    }
    // By the luminance of the theme's background.
    bool isDarkBackground() override
    {
        // Such a document counts as light whatever the theme, and so does a view without settings
        // or without a theme.
        if (supportsGraphicalHighlights()) return false;
        std::shared_ptr<Settings> settings = getSettings();
        std::shared_ptr<IColorTheme> theme = settings ? settings->colorTheme() : nullptr;
        if (!theme) return false;
        uint32_t color = 0;
        theme->getBackgroundColor(color);
        // The weights add up to 1, so a grey gives its own level: 0x808080 gives 128 / 255 =
        // 0.502, which is light, and 0x7F7F7F gives 0.498, which is dark.
        const double r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
        return (g * 0.587 + r * 0.299 + b * 0.114) / 255.0 < 0.5;
    }
    ResultCode hitTestSelectable(float x, float y, float radius, quorsdk::Position &start,
                                 quorsdk::Position &end) override
    {
        // The radius goes in as the address of this method's own parameter, so a value written
        // back through it does not reach the caller.
        return m_view->canSelectAt(x, y, &radius, &start, &end);
    }
    bool hitTestNearest(float x, float y, uint32_t positionId, quorsdk::Position &start,
                        quorsdk::Position &end) override
    {
        std::shared_ptr<RenderDocPage> root = pageContainer();
        if (!root) return false;
        HitListPtr hits;
        // Id 0 means no particular container; another id is handed to the predicate to narrow the
        // hits. Both branches search without a distance limit.
        if (positionId != 0) {
            SameContainerPredicate predicate(x, y, kNoDistanceLimit, positionId);
            hits = hitTest(root.get(), predicate);
        } else {
            SelectablePredicate predicate(x, y, kNoDistanceLimit);
            hits = hitTest(root.get(), predicate);
        }
        // A null or empty hit list ends the test here, before a position is asked for.
        return hits && !hits->empty() && getPositionAtPoint(x, y, hits, start, end) == kResultSuccess;
    }
    void getRangeRects(const quorsdk::Position &start, const quorsdk::Position &end, std::vector<Rectangle> &out,
                       uint32_t &startIndex, uint32_t &endIndex) override
    {
        QuorTransform content;
        std::shared_ptr<RenderDocPage> keep;
        Container *root = contentRoot(content, keep);
        // Without a page the method returns with out and both indexes as the caller set them, so
        // the caller has to give them starting values.
        if (!root) return;
        int32_t first = 0, last = 0;
        collectRangeRects(start, end, content, root, out, &first, &last);
        // Negative indexes become 0; a plain cast would turn -1 into 4294967295.
        startIndex = first > 0 ? static_cast<uint32_t>(first) : 0;
        endIndex = last > 0 ? static_cast<uint32_t>(last) : 0;
    }
    void getRangeSetRects(const quorsdk::__PositionSet &ranges, std::vector<Rectangle> &out) override
    {
        QuorTransform content;
        std::shared_ptr<RenderDocPage> keep;
        Container *root = contentRoot(content, keep);
        if (!root) return;
        RangeIndexes indexes;
        collectContainerRangeRects(root, ranges, content, out, indexes);
    }
    bool getElementFrame(uint32_t positionId, int32_t &width, int32_t &height, QuorTransform &toView,
                         QuorTransform &zoomed, bool &isZoomed) override
    {
        std::shared_ptr<RenderDocPage> root = pageContainer();
        Container *element = root ? root->findContainer(positionId) : nullptr;
        if (!element) return false;
        // Written before the size is known, so toView may have changed even when the method
        // returns false.
        toView = element->getTransformToRoot();
        quorsdk::Position holder;
        holder.elementId = positionId;
        width = height = 0;
        if (m_view->getElementSize(holder, &width, &height) != kResultSuccess) return false;
        isZoomed = root->findPanZoomContainer() != nullptr;
        // zoomed is filled only in this case; the caller must look at isZoomed before using it.
        if (isZoomed) zoomed = page().getPanZoomTransform();
        return true;
    }
    bool isImageElement(uint32_t positionId) override
    {
        std::shared_ptr<RenderDocPage> root = pageContainer();
        Container *element = root ? root->findContainer(positionId) : nullptr;
        return element && element->getKind() == 2;
    }
    void addNavigationHandler(Callbacks::Navigation::Handler *handler) override { m_view->addNavigationHandler(handler); }

private:
    // The render thread asks while pages turn on others.
    DocumentPage page() { return m_view->copyShownPage(); }
    // Null when the page has no state set. The result shares ownership, so the container outlives
    // a page turn for as long as the caller holds it.
    std::shared_ptr<RenderDocPage> pageContainer()
    {
        std::shared_ptr<PageStateSet> set = page().getPageObject();
        return set ? set->getPage() : nullptr;
    }
    // The page's pan-and-zoom container when it has one, else the page; the content
    // transform undoes the root's own placement.
    Container *contentRoot(QuorTransform &content, std::shared_ptr<RenderDocPage> &keep)
    {
        // The returned raw pointer is valid only while keep holds the page, so the caller declares
        // keep beside it and uses both in the same scope.
        keep = pageContainer();
        if (!keep) return nullptr;
        Container *root = keep->findPanZoomContainer();
        if (!root) root = keep.get();
        QuorTransform own;
        root->getTransform(own, 0);
        // With a root shifted by (20, 30), content becomes a shift by (-20, -30).
        own.inverted(content);
        return root;
    }

    // Not owned: the view has to outlive the host.
    DocRenderImpl *m_view;
};

}  // namespace

std::unique_ptr<SelectionHost> makeViewSelectionHost(DocRenderImpl *view)
{
    // The class uses its view without checking it, so a null view is turned away here and the
    // caller gets no host.
    if (!view) return nullptr;
    return std::unique_ptr<SelectionHost>(new ViewSelectionHost(view));
}

}  // namespace quor
