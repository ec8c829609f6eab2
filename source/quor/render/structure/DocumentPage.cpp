/*
 * Moves a light page handle through the book, answers questions about the page it stands on, and
 * does that page's per-frame and idle work. The handle's state is a shared page state set: the
 * container to draw comes from the set, the view from the set's owner, and queries fall back to
 * default answers when one is absent. Page and section steps pass over blank pages and replace the
 * set once a target is found. Each frame, update() prepares content and records readiness, and
 * draw() paints it. Idle work requests real layouts for placeholders and gets the neighbouring
 * pages ready.
 */
#include "render/structure/DocumentPage.h"

#include "interface/Document.h"
#include "interface/QuorException.h"
#include "render/container/ContainerIterator.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/DrawContext.h"
#include "render/structure/PageStateSet.h"
#include "services/Canvas.h"
#include "services/EditableDoc.h"
#include "services/PageEvents.h"
#include "services/Services.h"

namespace quor {
namespace {

std::shared_ptr<PageStateSet> asSet(const std::shared_ptr<PageObjectBase> &object)
{
    // An unchecked cast: it relies on the page objects reached from a set being PageStateSet
    // objects themselves.
    return std::static_pointer_cast<PageStateSet>(object);
}

bool isBlank(PageObjectBase &set)
{
    std::shared_ptr<RenderDocPage> page = set.getPage();
    // A set without a container counts as not blank, so a search for a page with content stops at
    // it.
    return page && services().pages->isBlank(*page);
}

std::shared_ptr<PageStateSet> neighbour(PageObjectBase &set, bool forward, int mode)
{
    // The backward link is weak, so lock() gives null once the previous set is gone, and that
    // reads the same as having no neighbour.
    return asSet(forward ? set.getNext(mode) : set.getPrevious(mode).lock());
}

// From the set on, the first set that is not blank (stepping with the mode); empty when the
// walk ends first.
std::shared_ptr<PageStateSet> firstNonBlank(std::shared_ptr<PageStateSet> set, bool forward, int mode,
                                            DocRenderImpl *view)
{
    if (!set) return set;
    // With blank pages B and C before a filled page D, a search that starts at B goes through C
    // and returns D. The walk is shown every move before it is made and can refuse it, which ends
    // the search empty. It must see both sets, so it is asked before next is moved from.
    SectionWalk walk(*set, view ? view->getSectionCount() : 0);
    while (set && isBlank(*set)) {
        std::shared_ptr<PageStateSet> next = neighbour(*set, forward, mode);
        if (next && !walk.step(*set, *next, forward)) return nullptr;
        set = std::move(next);
    }
    return set;
}

DocRenderImpl *viewOf(const std::shared_ptr<PageStateSet> &set)
{
    return set ? DocRenderImpl::fromOwner(set->getOwner()) : nullptr;
}

// No canvas counts as not GL, which lets callers pass on a null canvas unchecked.
bool isGL(const std::shared_ptr<__AbstractCanvas> &canvas) { return canvas && canvas->isGL(); }

// Has a neighbour's page prepared or its image rendered in the background.
void renderInBackground(RenderDocPage &page, DocRenderImpl *view, bool gl)
{
    PageServices &pages = *services().pages;
    pages.setContentActive(page, true);
    // Pages drawn directly on GL, and pages that use no render image, get their content prepared;
    // the others get their image updated. update(), draw() and runIdleWork() split the same way
    // and have to agree with this, or the background work would prepare something the draw does
    // not use.
    if ((gl && DocumentPage::drawsDirectly(page)) || !services().containers->usesRenderImage(page)) {
        page.preparedWord().exchange(1);
        pages.preparePage(page, 1, 1, page.getSuppress() == 0);
    } else {
        services().containers->updateImage(page, view, 1, gl);
    }
}

// The first image content drawn from a PDF, depth first.
Container *findPdfImage(Container &container)
{
    // A child is tested before its own descendants, and its whole subtree before the next sibling.
    // The starting container itself is not tested.
    for (Container *child : container.getChildren()) {
        if (!child) continue;
        if (child->getKind() == 2 && services().containers->isPdfImage(*child)) return child;
        if (Container *found = findPdfImage(*child)) return found;
    }
    return nullptr;
}

void removeIgnore(Container &container)
{
    // Strips the property from the container and everything below it; a container may have no
    // properties at all.
    if (container.getRenderProperties()) container.getRenderProperties()->removeProperty(quorsdk::kSym_ignore);
    for (Container *child : container.getChildren())
        if (child) removeIgnore(*child);
}

}  // namespace

// Null both for an empty handle and for a set that has no page, so one test of the result covers
// the two cases.
std::shared_ptr<RenderDocPage> DocumentPage::page() const { return m_set ? m_set->getPage() : nullptr; }

DocRenderImpl *DocumentPage::owner() const { return viewOf(m_set); }

// Navigation.

std::shared_ptr<PageStateSet> DocumentPage::step(bool forward, bool allowLayout) const
{
    // Begins at the neighbour, not at the current page, and passes over blanks using the same
    // mode. m_set is dereferenced untested, so callers check it first. Without allowLayout, just
    // the pages that already exist are considered.
    int mode = allowLayout ? PageObjectBase::kLayoutAndCross : PageObjectBase::kExistingOnly;
    return firstNonBlank(neighbour(*m_set, forward, mode), forward, mode, owner());
}

bool DocumentPage::takeFirstNonBlank(std::shared_ptr<PageStateSet> start)
{
    // The search runs forward even when the caller is going back a section, so blank pages at the
    // start of that section are skipped in reading order. The handle keeps its old set if nothing
    // is found.
    std::shared_ptr<PageStateSet> found = firstNonBlank(std::move(start), true, PageObjectBase::kLayoutAndCross, owner());
    if (!found) return false;
    m_set = found;
    return true;
}

bool DocumentPage::goToFirstSection()
{
    DocRenderImpl *view = owner();
    if (!view) return false;
    return takeFirstNonBlank(view->getPageAtIndex(0).getPageObject());
}

bool DocumentPage::goToSection(int32_t sectionId)
{
    DocRenderImpl *view = owner();
    if (!view) return false;
    // Takes the section's page as it is, blank or not, unlike the first, next and previous section
    // moves, which look for a page with content.
    std::shared_ptr<PageStateSet> set = view->getPageState(view->getSection(sectionId, true));
    if (!set) return false;
    m_set = set;
    return true;
}

bool DocumentPage::goToSectionIndex(int32_t index)
{
    DocRenderImpl *view = owner();
    return view && goToSection(view->getSectionIdAt(index));
}

bool DocumentPage::goToNextPage(bool allowLayout, bool)
{
    if (!m_set) return false;
    std::shared_ptr<PageStateSet> next = step(true, allowLayout);
    // Getting the same set back counts as no move; otherwise a caller that loops until false could
    // go on forever.
    if (!next || next == m_set) return false;
    m_set = next;
    return true;
}

bool DocumentPage::goToPreviousPage(bool allowLayout, bool)
{
    if (!m_set) return false;
    std::shared_ptr<PageStateSet> previous = step(false, allowLayout);
    if (!previous || previous == m_set) return false;
    m_set = previous;
    return true;
}

bool DocumentPage::goToNextSection()
{
    DocRenderImpl *view = owner();
    if (!view) return false;
    // The neighbour is found from the current section id, so the move goes to another section
    // whichever page of this one is showing.
    return takeFirstNonBlank(view->getPageOfSection(view->getNextSectionId(getSectionId())).getPageObject());
}

bool DocumentPage::goToPreviousSection()
{
    DocRenderImpl *view = owner();
    if (!view) return false;
    return takeFirstNonBlank(view->getPageOfSection(view->getPreviousSectionId(getSectionId())).getPageObject());
}

bool DocumentPage::goToPosition(const quorsdk::Position &position)
{
    DocRenderImpl *view = owner();
    if (!view) return false;
    DocumentPage found = view->getPageOfPosition(position);
    if (found.isEmpty()) return false;
    // The handle moves before the reveal, so a false answer from the last line still leaves it on
    // the page that was found.
    m_set = found.m_set;
    std::shared_ptr<RenderDocPage> container = page();
    return container && services().containers->revealPosition(*container, position);
}

bool DocumentPage::goToLocation(int32_t location)
{
    DocRenderImpl *view = owner();
    if (!view) return false;
    DocumentPage found = view->getPageOfLocation(location);
    if (found.isEmpty()) return false;
    // Moves the handle alone; unlike goToPosition(), nothing is revealed inside the page.
    m_set = found.m_set;
    return true;
}

// Queries.

quorsdk::Position DocumentPage::getFirstPosition() const
{
    // Without a page the default position is returned, so callers that need to tell the two apart
    // must test the handle.
    quorsdk::Position out;
    if (std::shared_ptr<RenderDocPage> container = page()) container->getFirstPosition(out);
    return out;
}

quorsdk::Position DocumentPage::getLastPosition() const
{
    quorsdk::Position out;
    if (std::shared_ptr<RenderDocPage> container = page()) container->getLastPosition(out);
    return out;
}

bool DocumentPage::containsPosition(const quorsdk::Position &position) const
{
    return m_set && m_set->containsPosition(quorsdk::Position(position));
}

std::shared_ptr<RenderDocPage> DocumentPage::getRenderDocPage() const { return page(); }

std::shared_ptr<__ContentNode> DocumentPage::getContentNode() const
{
    std::shared_ptr<RenderDocPage> root = page();
    return root ? root->createContentNode() : std::shared_ptr<__ContentNode>();
}

std::shared_ptr<ContainerIterator> DocumentPage::getChildIterator() const
{
    std::shared_ptr<RenderDocPage> root = page();
    return root ? root->createChildIterator() : std::shared_ptr<ContainerIterator>();
}

QuorTransform DocumentPage::getTransform() const
{
    QuorTransform out;
    if (std::shared_ptr<RenderDocPage> container = page()) container->getTransformToAncestor(out, nullptr);
    return out;
}

QuorTransform DocumentPage::getPanZoomTransform() const
{
    std::shared_ptr<RenderDocPage> container = page();
    return container ? services().containers->getPanZoomTransform(*container) : QuorTransform();
}

std::shared_ptr<EditableDoc> DocumentPage::getEditableDoc() const
{
    std::shared_ptr<RenderDocPage> container = page();
    // Each call wraps the container in a new object, which shares ownership of it.
    return container ? std::make_shared<EditableDocImpl>(std::move(container)) : nullptr;
}

std::shared_ptr<DecorationInfoMap> DocumentPage::getDecorationMap() const
{
    std::shared_ptr<RenderDocPage> container = page();
    return container ? services().pageEvents->getDecorationMap(*container) : nullptr;
}

Document *DocumentPage::getDocument() const
{
    DocRenderImpl *view = owner();
    return view ? view->getDocument() : nullptr;
}

// 0 stands for no section; DocRenderImpl::refresh() depends on that to recognise an empty page.
int32_t DocumentPage::getSectionId() const { return m_set ? m_set->sectionId() : 0; }

bool DocumentPage::isFirstPage() const
{
    // An empty handle answers true here and in isLastPage(), so it looks like a book with nowhere
    // to go in either direction.
    if (!m_set) return true;
    DocRenderImpl *view = owner();
    return m_set->isFirstPageOfSection() && getSectionId() == (view ? view->getFirstSectionId() : 0);
}

bool DocumentPage::isLastPage() const { return !m_set || m_set->isLastContentPage(); }

bool DocumentPage::isReady() const { return m_set && m_set->isReady(); }

bool DocumentPage::isPlaceholder() const
{
    std::shared_ptr<RenderDocPage> container = page();
    // While this is true, DocRenderImpl::postNotification() holds its callback back, and
    // runIdleWork() asks for the real layout.
    return container && container->isPlaceholder();
}

bool DocumentPage::drawsDirectly(RenderDocPage &page)
{
    int8_t cached = page.getDrawsDirectly();
    // Three states in one small integer: negative is not yet known, 0 is no, 1 is yes. A page with
    // no laid-out leaf stores 1 and draws directly. The answer stays on the container, so later
    // calls skip the search until the value is set negative again.
    if (cached < 0) {
        cached = page.findFirstLaidOutLeaf() ? 0 : 1;
        page.setDrawsDirectly(cached);
    }
    return cached != 0;
}

bool DocumentPage::drawsDirectly() const
{
    std::shared_ptr<RenderDocPage> container = page();
    return container && drawsDirectly(*container);
}

bool DocumentPage::isVirtualPanelPage() const
{
    std::shared_ptr<RenderDocPage> container = page();
    return container && services().containers->isVirtualPanelView(*container);
}

int32_t DocumentPage::getBoundaryState(bool quick) const
{
    if (!m_set) return kEmptyHandle;
    if (quick) {
        // The quick form trusts the page's own flags and tests the end first, so a page that is
        // both first and last answers kLastPage here but can answer kOnlyPage in the full form.
        if (isLastPage()) return kLastPage;
        return isFirstPage() ? kFirstPage : kInsideBook;
    }
    DocRenderImpl *view = owner();
    int32_t sectionId = getSectionId();
    if (view) {
        std::pair<DocRenderImpl *, int32_t> revision = view->getRevision();
        // Results are collected before the neighbours are examined. The revision pair holds the
        // view first and the number second, while this call takes them the other way round.
        view->collectResults(revision.second, revision.first);
    }
    bool first = view && sectionId == view->getFirstSectionId() && m_set->isFirstPageOfSection();
    bool last = view && sectionId == view->getLastSectionId() && m_set->isLastPageOfSection();
    if (first && last) return kOnlyPage;
    if (first) return kFirstPage;
    if (last) return kLastPage;
    // These probes lay nothing out, so a neighbour that does not exist yet counts as absent, and
    // so does a run of blanks with no filled page behind it. Both found gives kInsideBook, neither
    // gives kOnlyPage, and just one gives kOneSidedPage.
    bool after = step(true, false) != nullptr;
    bool before = step(false, false) != nullptr;
    if (after && before) return kInsideBook;
    if (!after && !before) return kOnlyPage;
    return kOneSidedPage;
}

DocumentPage DocumentPage::getNextPage(bool allowLayout) const
{
    // The step is made on a copy, so this handle stays put, and a failed step gives an empty
    // handle.
    DocumentPage copy(*this);
    return copy.goToNextPage(allowLayout, false) ? copy : DocumentPage();
}

DocumentPage DocumentPage::getPreviousPage() const
{
    DocumentPage copy(*this);
    // The first false rules out layout: a previous page that does not exist yet gives an empty
    // handle.
    return copy.goToPreviousPage(false, false) ? copy : DocumentPage();
}

// The view's per-frame work.

ResultCode DocumentPage::update(const FrameInformation *frame, bool paused,
                                const std::shared_ptr<__AbstractCanvas> &canvas, bool fullQuality)
{
    return translateExceptions([&]() -> ResultCode {
        if (!m_set) return kResultSuccess;
        // Animations advance before the container is looked up, so they move on even while the set
        // has no page.
        m_set->stepAnimations(frame);
        bool gl = isGL(canvas);
        bool skipImage = gl && drawsDirectly();
        std::shared_ptr<RenderDocPage> container = page();
        bool changed = false;
        bool prepared = false;
        if (container) {
            ContainerServices &containers = *services().containers;
            // An image page improves its image in steps; any other page prepares its content. Both
            // branches fill the same two flags: whether something changed, and whether the page
            // can be drawn now.
            if (!skipImage && containers.usesRenderImage(*container)) {
                changed = containers.stepImageQuality(*container, owner(), gl);
                prepared = containers.prepareImage(*container, owner(), paused, gl);
            } else {
                changed = containers.needsUpdate(*container, gl);
                prepared = services().pages->prepareContent(*container, paused ? 1 : 0, gl,
                                                            fullQuality && container->getSuppress() == 0, 1);
            }
        }
        // One exchange: a clear from the container observer is either seen here or left
        // for the next update.
        bool wasReady = m_set->setReady(prepared);
        // A page that became ready asks for one redraw even if unchanged. After showPage() clears
        // the flag, prepared true with changed false gives kResultRedraw on the first update and
        // kResultSuccess on the next. An unprepared page asks for none.
        return prepared && (changed || !wasReady) ? kResultRedraw : kResultSuccess;
    });
}

ResultCode DocumentPage::draw(int32_t drawParameters, const std::shared_ptr<__AbstractCanvas> &canvas, bool paused,
                              bool *renderIncomplete, bool fullQuality)
{
    return translateExceptions([&]() -> ResultCode {
        // Set before the early returns, so the caller's flag is defined on every way out of the
        // body.
        if (renderIncomplete) *renderIncomplete = false;
        if (!m_set || !canvas) return kResultFailure;
        // The pass is ended however the draw is left.
        CanvasPass pass(*canvas);
        DocRenderImpl *view = owner();
        Document *document = view ? view->getDocument() : nullptr;
        DrawContext context(canvas.get(), document && document->supportsGraphicalHighlights());
        bool gl = canvas->isGL();
        std::shared_ptr<RenderDocPage> container = page();
        if (!container) return kResultFailure;
        ContainerServices &containers = *services().containers;

        ResultCode result = kResultSuccess;
        if (!(gl && drawsDirectly(*container)) && containers.usesRenderImage(*container)) {
            // Resources still pending stop the page image from being drawn: the deferred drawing
            // takes its place and the caller is told by kResultDeferred.
            if (containers.recheckPendingResources(*container) > 0) {
                containers.drawDeferred(*container, canvas.get());
                return kResultDeferred;
            }
            bool moreSteps = false;
            if (!containers.drawImage(*container, view, *canvas, drawParameters, gl, &moreSteps)) return kResultFailure;
            if (renderIncomplete) *renderIncomplete = moreSteps;
        } else {
            if (renderIncomplete) {
                *renderIncomplete = true;
                if (containers.needsRedraw(*container, nullptr) && (!paused || (drawParameters & 0xff) == 0))
                    *renderIncomplete =
                        services().pages->prepareContent(*container, 1, gl, fullQuality ? 1 : 0, 0);
            }
            // The renderer has to be on the canvas before the set draws its content.
            containers.installDecorationRenderer(view, canvas.get());
            result = m_set->draw(drawParameters, canvas.get(), &context);
        }
        // Checked again after drawing, for both paths, because resources can still be pending at
        // this point; the deferred result then replaces the one from the draw.
        if (containers.recheckPendingResources(*container) > 0) {
            containers.drawDeferred(*container, canvas.get());
            return kResultDeferred;
        }
        // Decorations come last so that they lie over the content, and just on GL after a
        // successful draw.
        if (result == kResultSuccess && gl) containers.drawDecorations(*container, context);
        return result;
    });
}

ResultCode DocumentPage::drawRegion(const std::shared_ptr<__AbstractCanvas> &canvas, const Rectangle &target,
                                    const Rectangle &clip)
{
    return translateExceptions([&]() -> ResultCode {
        std::shared_ptr<RenderDocPage> container = page();
        if (!m_set) return kResultSuccess;
        // The first match is the one drawn, even if the page holds several such images. An empty
        // handle counts as success above, while a page without such an image is a failure.
        Container *image = container ? findPdfImage(*container) : nullptr;
        if (!image) return kResultFailure;
        Document *document = getDocument();
        DrawContext context(canvas.get(), document && document->supportsGraphicalHighlights());
        // The region fields must be filled in before drawChildren(), which gets them through the
        // context. Its nonzero answer means success.
        context.drawsRegion = true;
        context.target = target;
        context.clip = clip;
        return image->drawChildren(&context, 0, clip) != 0 ? kResultSuccess : kResultFailure;
    });
}

ResultCode DocumentPage::runIdleWork(bool preload, bool render, bool fullQuality,
                                     const std::shared_ptr<__AbstractCanvas> &canvas)
{
    if (!m_set) return 0;
    DocRenderImpl *view = owner();
    std::shared_ptr<RenderDocPage> container = page();
    // A placeholder gets its real layout requested from here. The pending test keeps repeated idle
    // calls from asking again for a layout of the same key that is already under way.
    if (container && container->isPlaceholder() && !m_set->isLayoutPending(m_set->getCurrentKey()) && view) {
        std::shared_ptr<__RenderDocSection> section =
            services().pages->createRenderSection(*view->asOwner(), getSectionId());
        // Clears the ignore property from the placeholder's whole tree before the layout request
        // is made.
        removeIgnore(*container);
        std::pair<DocRenderImpl *, int32_t> revision = view->getRevision();
        view->requestLayoutFromStructure(section, m_set, 1, false, false, false, revision.first, revision.second);
    }
    ResultCode result = 0;
    if (container) {
        ContainerServices &containers = *services().containers;
        bool dirty = false;
        // Two answers come back: the return value says whether a redraw is needed and becomes the
        // 0 or 1 result, while dirty says whether there is background work to do. Rendering needs
        // both, and the caller's permission.
        bool changed = containers.needsRedraw(*container, &dirty);
        result = changed ? 1 : 0;
        if (render && changed && dirty) {
            bool gl = isGL(canvas);
            if ((gl && drawsDirectly(*container)) || !containers.usesRenderImage(*container)) {
                container->preparedWord().exchange(1);
                services().pages->preparePage(*container, 1, 1, fullQuality && container->getSuppress() == 0);
            } else {
                containers.updateImage(*container, view, 1, false);
            }
        }
    }
    // Preloading replaces the redraw answer from above, so a caller that wants that 0 or 1 must
    // not ask for preloading in the same call.
    if (preload) result = preloadNeighbours();
    return result;
}

ResultCode DocumentPage::preloadNeighbours()
{
    if (!m_set) return 0;
    DocRenderImpl *view = owner();
    if (!view) return 0;
    bool gl = isGL(view->getCanvas());

    if (view->isZoomedNavigation()) {
        for (bool forward : {true, false}) {
            PageStateSet::StateKey key = forward ? m_set->getNextStateKey(false) : m_set->getPreviousStateKey(false);
            // A whole-page key means there is no zoom target on that side. Otherwise a state that
            // already has a page is rendered, and one without is requested from the view.
            if (key.isWholePage()) continue;
            if (std::shared_ptr<RenderDocPage> zoomed = m_set->getPageForKey(key))
                renderInBackground(*zoomed, view, gl);
            else
                view->requestPrepareState(m_set, key);
        }
    }

    std::pair<DocRenderImpl *, int32_t> revision = view->getRevision();
    // Finished layouts are collected first, so that pages they provide are found below and not
    // requested again.
    view->collectResults(revision.second, revision.first);
    std::shared_ptr<RenderDocPage> container = page();
    std::shared_ptr<PageStateSet> next = asSet(m_set->getNext(PageObjectBase::kExistingOnly));
    // At the end of a section the neighbour lies in another one, so the container is asked for it.
    // Blank pages are not skipped here, unlike in step(): the direct neighbour is what gets
    // prepared.
    if (!next && container && m_set->isLastPageOfSection()) next = asSet(container->getAdjacentSectionPage(true, false));
    if (next)
        if (std::shared_ptr<RenderDocPage> p = next->getPage()) renderInBackground(*p, view, gl);
    std::shared_ptr<PageStateSet> previous = asSet(m_set->getPrevious(PageObjectBase::kExistingOnly).lock());
    if (!previous && container && m_set->isFirstPageOfSection())
        previous = asSet(container->getAdjacentSectionPage(false, false));
    if (previous)
        if (std::shared_ptr<RenderDocPage> p = previous->getPage()) renderInBackground(*p, view, gl);

    // One request covers both sides, and the two negated flags say which are missing: with next
    // found and previous absent they are false and true. The revision read earlier goes along with
    // it.
    if (!next || !previous)
        view->requestLayoutFromStructure(container ? container->getSection() : nullptr, m_set, 2, !next, !previous, gl,
                                         revision.first, revision.second);
    return kResultSuccess;
}

void DocumentPage::prepareForDisplay(bool paused)
{
    if (m_set) m_set->requestPageImage(paused ? 1 : 0);
}

bool DocumentPage::handleEvent(const ReaderEvent &event, uint8_t *answer)
{
    uint8_t byte = 0;
    std::shared_ptr<RenderDocPage> container = page();
    bool consumed = container && services().pageEvents->handlePageEvent(*container, event, byte);
    // The answer byte is written whether or not the event was consumed, and it is 0 when there is
    // no page to handle it.
    if (answer) *answer = byte;
    return consumed;
}

}  // namespace quor
