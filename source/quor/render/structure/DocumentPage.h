// The public handle of one laid-out page: a shared pointer to the page's page state set
// (null: the empty handle). Copies share the page; a handle never owns the layout beyond
// its reference. It navigates on its own (its moves never touch the page on screen), and
// the view updates, draws and idles the page on screen through it.
#ifndef QUOR_RENDER_STRUCTURE_DOCUMENTPAGE_H
#define QUOR_RENDER_STRUCTURE_DOCUMENTPAGE_H

#include <cstdint>
#include <memory>

#include "Position.h"
#include "interface/Navigation.h"
#include "interface/ResultCode.h"
#include "render/container/QuorTransform.h"

namespace quor {

class Container;
class ContainerIterator;
class DecorationInfoMap;
class DocRenderImpl;
class Document;
class EditableDoc;
class PageStateSet;
class ReaderEvent;
class RenderDocPage;
class __AbstractCanvas;
class __ContentNode;
struct FrameInformation;

// Boundary states of getBoundaryState.
enum BoundaryState : int32_t {
    kInsideBook = 0,
    kFirstPage = 1,
    kLastPage = 2,
    kOnlyPage = 3,
    kEmptyHandle = 4,
    kOneSidedPage = 5,
};

class DocumentPage : public Navigation {
public:
    DocumentPage() {}
    explicit DocumentPage(std::shared_ptr<PageStateSet> set) : m_set(std::move(set)) {}
    DocumentPage(const DocumentPage &) = default;
    DocumentPage &operator=(const DocumentPage &) = default;
    ~DocumentPage() {}

    void reset() { m_set.reset(); }
    bool isEmpty() const { return !m_set; }
    std::shared_ptr<PageStateSet> getPageObject() const { return m_set; }
    bool operator==(const DocumentPage &other) const { return m_set == other.m_set; }
    bool operator!=(const DocumentPage &other) const { return m_set != other.m_set; }

    // Navigation of the handle.
    bool goToFirstSection() override;
    bool goToSection(int32_t sectionId) override;
    bool goToSectionIndex(int32_t index) override;
    void refresh() override {}
    bool goToNextPage(bool allowLayout, bool leaveOld) override;
    bool goToPreviousPage(bool allowLayout, bool leaveOld) override;
    bool goToNextSection() override;
    bool goToPreviousSection() override;
    bool goToPosition(const quorsdk::Position &position) override;
    bool goToLocation(int32_t location) override;

    // Queries; the empty handle answers the neutral value.
    quorsdk::Position getFirstPosition() const;
    quorsdk::Position getLastPosition() const;
    bool containsPosition(const quorsdk::Position &position) const;
    std::shared_ptr<RenderDocPage> getRenderDocPage() const;
    // A node over the page's root and a walk over its containers; both keep to the page's
    // life. Empty for the empty handle.
    std::shared_ptr<__ContentNode> getContentNode() const;
    std::shared_ptr<ContainerIterator> getChildIterator() const;
    QuorTransform getTransform() const;
    QuorTransform getPanZoomTransform() const;
    std::shared_ptr<EditableDoc> getEditableDoc() const;
    // The page's decorations; empty without a map.
    std::shared_ptr<DecorationInfoMap> getDecorationMap() const;
    Document *getDocument() const;
    bool isFirstPage() const;
    bool isLastPage() const;
    bool isReady() const;
    bool isPlaceholder() const;
    bool drawsDirectly() const;
    bool isVirtualPanelPage() const;
    int32_t getBoundaryState(bool quick) const;
    DocumentPage getNextPage(bool allowLayout) const;
    DocumentPage getPreviousPage() const;
    // The page draws container by container on an OpenGL canvas: it holds nothing that needs
    // the page image. Cached on the page.
    static bool drawsDirectly(RenderDocPage &page);
    // The section id of the page; 0 for the empty handle.
    int32_t getSectionId() const;

    // The view's per-frame work on the page on screen.
    ResultCode update(const FrameInformation *frame, bool paused, const std::shared_ptr<__AbstractCanvas> &canvas,
                      bool fullQuality);
    ResultCode draw(int32_t drawParameters, const std::shared_ptr<__AbstractCanvas> &canvas, bool paused,
                    bool *renderIncomplete, bool fullQuality);
    ResultCode drawRegion(const std::shared_ptr<__AbstractCanvas> &canvas, const Rectangle &target,
                          const Rectangle &clip);
    ResultCode runIdleWork(bool preload, bool render, bool fullQuality,
                           const std::shared_ptr<__AbstractCanvas> &canvas);
    void prepareForDisplay(bool paused);
    bool handleEvent(const ReaderEvent &event, uint8_t *answer);

private:
    // The owning view of the page's set; null for the empty handle or an unowned set.
    DocRenderImpl *owner() const;
    ResultCode preloadNeighbours();
    // Takes the set when it is not blank, else the first non-blank one after it.
    bool takeFirstNonBlank(std::shared_ptr<PageStateSet> start);
    // The next (previous) non-blank set; empty when there is none.
    std::shared_ptr<PageStateSet> step(bool forward, bool allowLayout) const;
    std::shared_ptr<RenderDocPage> page() const;

    std::shared_ptr<PageStateSet> m_set;
};

}  // namespace quor

#endif
