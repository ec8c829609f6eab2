// The paginator of one section: asked for one page at a time, it lays a fresh page out from
// the section's page template, keeps the story flows shared by name and, for every content
// that stopped on a page, the flow it continues with on the next. A page that does not fit
// is laid out again under an escalating policy. It owns the section's content flows.
#ifndef QUOR_RENDER_STRUCTURE_ADAPTIVELAYOUTSTATE_H
#define QUOR_RENDER_STRUCTURE_ADAPTIVELAYOUTSTATE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "IStructure.h"
#include "render/container/ContentFlow.h"
#include "render/container/LayoutPolicy.h"
#include "render/container/LayoutResult.h"
#include "render/structure/AdaptiveComponentQueue.h"

namespace quor {

class Container;
class PageObjectBase;
class RenderDocPage;
class __LayoutState;
class __ReflowableComponent;
class __RenderDocSection;

// Where the section's layout stood when a page was begun: the page's number, whether table
// rows or pending items were still to come and, only when neither was, the position of every
// story flow and continuation by its key.
struct PageLayoutSnapshot {
    struct FlowPosition {
        uint32_t key = 0;
        std::shared_ptr<__ContentFlowIterator> position;
    };
    int32_t pageCount = 0;
    bool tablesPending = false;
    bool itemsPending = false;
    std::vector<FlowPosition> stories;
    std::vector<FlowPosition> continuations;
};

class __AdaptiveLayoutState : public LayoutFlowOwner, public std::enable_shared_from_this<__AdaptiveLayoutState> {
public:
    typedef quorsdk::SharedPtr<quorsdk::IStructure> StructurePtr;
    typedef std::unordered_map<uint32_t, std::shared_ptr<__ContentFlowIterator>> FlowMap;
    // A map's entries as they stood, to put back.
    typedef std::vector<std::pair<uint32_t, std::shared_ptr<__ContentFlowIterator>>> SavedFlows;
    // Containers nested this deep are refused.
    static const int kMaxNesting = 256;

    // A state with a parent lays out inside it: it records no continuations and takes its
    // story flows from the parent (which must outlive it).
    explicit __AdaptiveLayoutState(const std::shared_ptr<__LayoutState> &layoutState,
                                   __AdaptiveLayoutState *parent = nullptr);
    ~__AdaptiveLayoutState() override;

    // The section whose templates it lays out; every page made gets it, the layout state's
    // book and the document's right-to-left progression.
    void setSection(const std::shared_ptr<__RenderDocSection> &section) { m_section = section; }
    const std::shared_ptr<__RenderDocSection> &getSection() const { return m_section; }
    // The component whose content the state lays out: it answers the stories it names
    // before the book is asked (not owned).
    void setOwnerComponent(const std::weak_ptr<__ReflowableComponent> &owner) { m_ownerComponent = owner; }

    // The next page of the section; empty when there is none (finished, no template, or no
    // policy lets the page be made).
    std::shared_ptr<RenderDocPage> layoutNextPage();
    // One page from the given structure, else from the selected template; finished tells
    // whether the section is complete with it.
    std::shared_ptr<RenderDocPage> layoutPage(bool &finished, const StructurePtr &given = StructurePtr());
    // The structure laid out into the content box of a page made elsewhere (a content view),
    // again while nothing was placed and the policy lets a further pass try; the root
    // (caller owns), null when none was made or the layout was aborted.
    std::unique_ptr<Container> layoutIntoPage(RenderDocPage &page, const StructurePtr &structure);
    // Every flow has reached its end and no retry is pending.
    bool isComplete() const;
    // The section's first template whose conditions hold for the page's properties and this
    // state; empty when none does or there is no section.
    StructurePtr selectPageTemplate(RenderDocPage &page);
    // Under a section layout mode of the view settings, a template that pans and zooms (its
    // own `pan_zoom` or the book's) overflows at the view's width or at the content zoom;
    // one that does not is left alone.
    void applySectionLayoutMode(const StructurePtr &structure);
    // A magazine's page is told its fit scale to the book's target size; other pages are
    // left alone.
    void applyMagazineScale(RenderDocPage &page);

    // Flows.
    std::shared_ptr<__ContentFlowIterator> getStoryFlow(FlowKey key);
    // Registers the flow of a story (otherwise made from the book's storyline on first ask).
    void addStoryFlow(FlowKey key, const std::shared_ptr<__ContentFlowIterator> &flow) { m_storyFlows[key] = flow; }
    std::shared_ptr<__ContentFlowIterator> findFlowForId(uint32_t contentId) const;
    void clear();
    void reset();

    // LayoutFlowOwner. A parent at the nesting limit gets no child: null, one error line.
    using LayoutFlowOwner::createContainerForContent;
    std::unique_ptr<Container> createContainerForContent(const StructurePtr &structure, Container *parent) override;
    std::shared_ptr<__ContentFlowIterator> createContentFlowIterator(const StructurePtr &structure, FlowKey key) override;
    // Without a parent: the flow lets its container go; copy records a copy of its position,
    // else the flow replaces an entry that is missing, empty or at its end. Content id 0
    // (nothing to come back to) records nothing.
    void saveFlowPosition(uint32_t contentId, bool copy, const std::shared_ptr<__ContentFlowIterator> &flow) override;
    bool findStoryFlow(const __ContentFlowIterator &flow, FlowKey &key) override;
    std::shared_ptr<__LayoutState> getLayoutState() override { return m_layoutState; }

    int32_t getPageCount() const { return m_pageCount.load(); }
    // 0 not started, 1 paginating, 2 finished.
    int32_t getPhase() const { return m_phase.load(); }
    void setPhase(int32_t phase) { m_phase.store(phase); }
    // Asked from another thread to stop: the abort flag of the flows' owner, which the page
    // layout reads before each attempt and the content layout between its items. A stopped
    // layout makes no page and leaves the section unfinished.
    void requestCancel() { abort(); }
    bool isCancelRequested() const { return isLayoutAborted(); }
    const std::shared_ptr<AdaptiveLayoutPolicy> &getPolicy() const { return m_policy; }
    const std::shared_ptr<__AdaptiveRetryState> &getRetryState() const { return m_retryState; }
    // The components placed beside the text and those waiting for room. What was placed
    // is forgotten when a page's content is laid out; what waits goes on to the next page.
    const std::shared_ptr<AdaptiveComponentQueue> &getComponentQueue() const { return m_componentQueue; }
    // The page set made from the last page, which the next one is linked after.
    std::shared_ptr<PageObjectBase> getLastPageSet() const { return m_lastPageSet.lock(); }
    void setLastPageSet(const std::shared_ptr<PageObjectBase> &set) { m_lastPageSet = set; }
    const FlowMap &storyFlows() const { return m_storyFlows; }
    const FlowMap &continuations() const { return m_continuations; }
    // The snapshot taken when the last page was begun (empty before the first), and what
    // the last page's layout answered (the section's id on its first page).
    const std::shared_ptr<const PageLayoutSnapshot> &getLastSnapshot() const { return m_lastSnapshot; }
    const LayoutResult &getLastPageResult() const { return m_lastResult; }

private:
    std::shared_ptr<const PageLayoutSnapshot> takeSnapshot() const;
    // The template's root continues in a copy of the book section's own properties before
    // the page's, so that the template and its content inherit the page properties the
    // section sets.
    void linkSectionProperties(RenderDocPage &page, Container &root);
    // The template's root laid out into the page's content box; null without a root.
    Container *layoutPageContent(RenderDocPage &page, const StructurePtr &structure, LayoutResult &result);
    // The one empty flow that the finished contents' entries share.
    const std::shared_ptr<__ContentFlowIterator> &finishedFlow();

    // What a page's layout fills and empties again, kept so that its blocks serve the next
    // page: the flows as they stood before an attempt and the template's content ids.
    struct PageScratch {
        SavedFlows stories, continuations;
        std::vector<uint32_t> templateIds;
        std::vector<std::pair<Container *, int>> positionWalk;
        std::vector<quorsdk::IStructure *> structureWalk;
        void clear()
        {
            stories.clear();
            continuations.clear();
            templateIds.clear();
        }
    };

    std::shared_ptr<__LayoutState> m_layoutState;
    __AdaptiveLayoutState *m_parent;
    PageScratch m_scratch;
    FlowMap m_storyFlows;
    FlowMap m_continuations;
    FlowMap m_finishedFlows;
    std::shared_ptr<__ContentFlowIterator> m_finishedFlow;
    std::shared_ptr<__AdaptiveRetryState> m_retryState;
    std::shared_ptr<AdaptiveLayoutPolicy> m_policy;
    std::shared_ptr<AdaptiveComponentQueue> m_componentQueue;
    std::shared_ptr<__RenderDocSection> m_section;
    std::weak_ptr<__ReflowableComponent> m_ownerComponent;
    std::weak_ptr<PageObjectBase> m_lastPageSet;
    std::atomic<int32_t> m_pageCount{0};
    std::atomic<int32_t> m_phase{0};
    std::shared_ptr<const PageLayoutSnapshot> m_lastSnapshot;
    LayoutResult m_lastResult;
};

// The content ids of the structure and all its descendants, walked without recursion.
void collectContentIds(const quorsdk::SharedPtr<quorsdk::IStructure> &structure, std::vector<uint32_t> &out);
// The same with the walk's stack given, so that a caller walking again allocates nothing.
void collectContentIds(const quorsdk::SharedPtr<quorsdk::IStructure> &structure, std::vector<uint32_t> &out,
                       std::vector<quorsdk::IStructure *> &pending);

}  // namespace quor

#endif
