// Laid-out pages in the composition root: render sections over the book's sections and the
// section paginator behind their layout states.
#include "interface/Composition.h"
#include "interface/Document.h"
#include "render/container/ContentView.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/container/ZoomPages.h"
#include "render/property/BookLayoutLock.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/DrawContext.h"
#include "render/structure/PageSetOwner.h"
#include "render/structure/PageStateSet.h"
#include "services/FrameInformation.h"
#include "render/structure/RenderDocSection.h"

namespace quor {
namespace {

// Makes render sections from a document's book content, lays them out page by page, and then
// queries, draws and animates the finished pages. A section gives a layout state, and the state's
// paginator yields one page per call until it reaches phase 2. Each laid-out page is wrapped in a
// page set and linked to the one before it, with the paginator remembering the last set between
// calls. The remaining methods mostly forward to the page, adding a book lock, a converted
// argument or a temporary draw context where one is needed.
class RootPageServices : public PageServices {
public:
    std::shared_ptr<__RenderDocSection> createRenderSection(PageSetOwner &owner, int32_t sectionId) override
    {
        Document *document = owner.getDocument();
        quorsdk::IBookContent *content = document ? document->getBookContent() : nullptr;
        quorsdk::SharedPtr<quorsdk::IDocSection> section;
        // The order matters: content is tested before it is used, and id 0 is refused without
        // asking the book. getSection signals success with 0, and the section is still checked in
        // case it was left empty.
        if (!content || sectionId == 0 || content->getSection(section, static_cast<quorsdk::SymbolID>(sectionId)) != 0 ||
            !section)
            return nullptr;
        return std::make_shared<__RenderDocSection>(document, owner.getSharedSettings(), section,
                                                    static_cast<uint32_t>(sectionId));
    }
    int32_t getSectionId(__RenderDocSection &section) override { return static_cast<int32_t>(section.getKey()); }
    int32_t findSectionId(PageSetOwner &owner, const quorsdk::Position &position, int32_t &out) override
    {
        // Finding a section from a position is left to the default services.
        return base().findSectionId(owner, position, out);
    }
    std::shared_ptr<__LayoutState> createLayoutState(const std::shared_ptr<__RenderDocSection> &section) override
    {
        return section ? section->createLayoutState() : nullptr;
    }
    std::shared_ptr<PageObjectBase> layoutNextPage(__LayoutState &state) override
    {
        std::shared_ptr<__AdaptiveLayoutState> paginator = state.getPaginator();
        // Null comes back for a missing paginator, page or set, so a caller tells the end of the
        // section from isLayoutComplete.
        if (!paginator) return nullptr;
        // Making the set reads the page's styles, which lead into the book's lists.
        BookLayoutLock book(state.getBook().get());
        // The book lock taken above lasts until the method returns, so it covers the layout, the
        // making of the set and the linking.
        std::shared_ptr<RenderDocPage> page = paginator->layoutNextPage();
        if (!page) return nullptr;
        std::shared_ptr<PageObjectBase> set = PageStateSet::create(page, PageStateSet::StateKey());
        if (!set) return nullptr;
        // The snapshot is read now, while the paginator's last one still belongs to this page. The
        // cast is needed because create returns the base type.
        if (PageStateSet *made = dynamic_cast<PageStateSet *>(set.get())) made->setLayoutSnapshot(paginator->getLastSnapshot());
        // With three pages, the first finds no previous set and is only remembered; the second is
        // linked both ways with the first and remembered in turn; the third is linked with the
        // second, and if the phase is then 2, null is stored instead.
        if (std::shared_ptr<PageObjectBase> previous = paginator->getLastPageSet()) {
            previous->setNextLink(set);
            set->setPreviousLink(previous);
        }
        // The section's last page has nothing to link after it.
        paginator->setLastPageSet(paginator->getPhase() == 2 ? nullptr : set);
        return set;
    }
    bool isLayoutComplete(__LayoutState &state) override
    {
        std::shared_ptr<__AdaptiveLayoutState> paginator = state.getPaginator();
        // A state without a paginator counts as complete, so a loop over layoutNextPage ends
        // rather than receiving null forever.
        return !paginator || paginator->getPhase() == 2;
    }
    std::shared_ptr<__AdaptiveLayoutState> createStructureLayout(const std::shared_ptr<__LayoutState> &pageState,
                                                                 const std::shared_ptr<__RenderDocSection> &section) override
    {
        if (!pageState || !section) return nullptr;
        // The new paginator is set on a copy, so pageState keeps its own. The layout is built from
        // the copy first and only then handed back to it, because each needs the other.
        std::shared_ptr<__LayoutState> copy = std::make_shared<__LayoutState>(*pageState);
        std::shared_ptr<__AdaptiveLayoutState> layout = std::make_shared<__AdaptiveLayoutState>(copy);
        copy->setPaginator(layout);
        layout->setSection(section);
        return layout;
    }
    std::shared_ptr<RenderDocPage> layoutPageFromStructure(__AdaptiveLayoutState &layout) override
    {
        bool finished = false;
        // The finished flag is required by the call but is not passed on to the caller.
        std::shared_ptr<RenderDocPage> page = layout.layoutPage(finished);
        // Cancellation is looked at after the layout, so a page that was completed meanwhile is
        // dropped; null can mean either a cancel or no page.
        return layout.isCancelRequested() ? nullptr : page;
    }
    bool containsPosition(RenderDocPage &page, const quorsdk::Position &position) override
    {
        return page.containsPosition(position);
    }
    bool isBlank(RenderDocPage &page) override
    {
        // Declared before the test so that the lock is held until isBlank has returned.
        BookLayoutLock book(page.getBook());
        return page.isBlank();
    }
    // No container of the page keeps the context: the page holds it.
    void setPageContext(RenderDocPage &page, const std::shared_ptr<uint8_t> &context) override
    {
        // Compared by pointer, so a different block holding equal bytes still replaces the old
        // one.
        if (page.pageContext() != context) page.pageContext() = context;
    }
    bool transferZoom(RenderDocPage &target, RenderDocPage &source) override
    {
        // A page is never transferred onto itself; that case answers false.
        return &target != &source && target.transferPanZoom(source);
    }
    bool prepareContent(RenderDocPage &page, int32_t quality, bool, int32_t a, int32_t b) override
    {
        // Any nonzero a or b counts as true, so 2 acts like 1; the unnamed bool is ignored.
        return page.prepareContent(quality, a != 0, b != 0);
    }
    void preparePage(RenderDocPage &page, int32_t flag, int32_t, bool b) override { page.preparePage(flag, b); }
    void setContentActive(RenderDocPage &page, bool on) override { page.setContentActive(on); }
    int32_t draw(RenderDocPage &page, __AbstractCanvas *canvas, int32_t flags, DrawContext *context) override
    {
        // When the context names another canvas, a copy is pointed at the requested one, so the
        // caller's context is left as it was.
        if (context && canvas && context->canvas != canvas) {
            DrawContext onCanvas(*context);
            onCanvas.canvas = canvas;
            return page.draw(&onCanvas, flags, page.getPageRect());
        }
        // Used only when no context was given. A context that already matches, or that comes with
        // a null canvas, is passed on unchanged.
        DrawContext own(canvas, false);
        return page.draw(context ? context : &own, flags, page.getPageRect());
    }
    bool stepAnimations(RenderDocPage &page, const FrameInformation *frame) override
    {
        // Without frame information the animations are stepped to time 0.
        return page.updateAnimations(frame ? frame->time : 0);
    }
    bool hasDecorationMap(RenderDocPage &page) override { return page.hasDecorationMap(); }
    void attachDecorations(RenderDocPage &page) override { page.attachDecorations(); }
    void updateRenderImage(RenderDocPage &page) override { page.markRenderImageStale(); }
    std::shared_ptr<VariableQualityImage> getRenderImage(RenderDocPage &page) override
    {
        return page.getRenderImage();
    }
    Container *getAdjacentZoomContainer(RenderDocPage &page, Container *container, bool forward) override
    {
        return page.getAdjacentScaleFitContainer(container, forward);
    }
    void performAction(RenderDocPage &page, const quorsdk::PropertyValue &action, int32_t ordinal, int32_t key[2],
                       PageStateSet &set) override
    {
        PageActionResult result = performPageAction(page, action, ordinal, &set);
        // Both ints are written whatever the action did, container id first and ordinal second, so
        // key must have room for two. The page event code rebuilds a StateKey from such a pair and
        // looks it up in the same set.
        key[0] = result.key.containerId;
        key[1] = result.key.ordinal;
    }
    // The panel view of the page's first (last) virtual-panel container, kept by the set.
    void createPanelPage(RenderDocPage &page, int32_t key[2], bool forward, PageStateSet &set) override
    {
        // Answers in the same two-int form as performAction.
        PageStateSet::StateKey made = createVirtualPanelView(page, forward, &set);
        key[0] = made.containerId;
        key[1] = made.ordinal;
    }

private:
    static PageServices &base() { return *defaultServices().pages; }
};

}  // namespace

PageServices &rootPageServices()
{
    // Constructed on first use; every caller shares this one object.
    static RootPageServices root;
    return root;
}

}  // namespace quor
