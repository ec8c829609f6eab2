/*
 * Keeps the laid-out pages of one place in the book under state keys, the whole page and its
 * zoomed parts, with one of them current. Sets form a chain: the next link owns, the previous link
 * is weak. A step along the chain tries the link first, then the layout of a further page in the
 * section, then the neighbouring section, which the page finds through its owner's cache and
 * reading order. Zooming picks another key, and its page is made first when the set has none. The
 * state lock guards the page map and the current page, the layout lock the layout state.
 */
#include "render/structure/PageStateSet.h"

#include <algorithm>
#include <cmath>

#include "interface/Document.h"
#include "render/container/ContentNode.h"
#include "render/container/RenderDocPage.h"
#include "render/property/BookLayoutLock.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/HitTest.h"
#include "render/structure/SectionPageCache.h"
#include "services/Services.h"

namespace quor {
namespace {

PageServices &pageServices() { return *services().pages; }
ResourceServices &resourceServices() { return *services().resources; }

// Results of draw(): only the first sets the ready flag, the second answers for a set without a
// current page.
const int32_t kDrawn = 1001;
const int32_t kNoPage = 1002;
const int32_t kOpenGLContext = 4;
const int32_t kMaxOrdinal = 1 << 16;

// A value that is not numeric counts as 0, which is no slot for getOrdinalChildren. Fractions are
// cut toward zero, so 2.9 gives 2 and 0.5 gives 0.
int32_t truncatedOrdinal(const Container &container)
{
    quorsdk::PropertyValue value = container.getProperty(quorsdk::kSym_ordinal, quorsdk::PropertyValue());
    if (!value.isNumeric()) return 0;
    return static_cast<int32_t>(value.getFloat());
}

// The default handed to the lookup is the disabled symbol, so a container without the property is
// no panel.
bool isVirtualPanel(const Container &container)
{
    quorsdk::PropertyValue value =
        container.getProperty(quorsdk::kSym_virtual_panel, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_disabled));
    return value.isSymbol() && value.getPayload() == quorsdk::kSym_enabled;
}

// Visits the visible containers below the root depth first, each before its children,
// until the visitor answers true; answers that container.
template <class Visit>
Container *findDepthFirst(const Container &root, bool reverse, Visit visit)
{
    // One level of the walk: the container, how many of its children have been taken, and its
    // depth below the root, which has depth 0.
    struct Step {
        const Container *container;
        size_t next;
        int depth;
    };
    // The stack is explicit, so a deep tree does not use up the call stack. The root is only the
    // starting point and is never shown to the visitor.
    std::vector<Step> stack{{&root, 0, 0}};
    while (!stack.empty()) {
        Step &top = stack.back();
        const std::vector<Container *> &children = top.container->getChildren();
        // The limit stops the walk from entering the children of a container at the maximum depth;
        // the container itself has been visited by then.
        if (top.next >= children.size() || top.depth >= Container::kMaxSearchDepth) {
            stack.pop_back();
            continue;
        }
        // With three children the reverse walk takes indices 2, 1, 0. A parent still comes before
        // its children in both directions.
        Container *child = children[reverse ? children.size() - 1 - top.next : top.next];
        // The count and the depth are settled before the push below, because the push may move the
        // stack's storage and leave the reference dangling.
        ++top.next;
        int depth = top.depth + 1;
        // A hidden child is dropped together with everything below it.
        if (!child || !child->isVisible()) continue;
        if (visit(*child)) return child;
        stack.push_back({child, 0, depth});
    }
    return nullptr;
}

// The root is tested here because the walk starts below it.
Container *findContainerById(Container &root, uint32_t id)
{
    if (root.getId() == id) return &root;
    return findDepthFirst(root, false, [id](const Container &c) { return c.getId() == id; });
}

PageStateSet *asStateSet(PageObjectBase *object) { return dynamic_cast<PageStateSet *>(object); }

// Without an owner the count is 0, and a SectionWalk with that limit refuses to cross into another
// section.
int32_t sectionCountOf(PageObjectBase &start)
{
    PageStateSet *set = asStateSet(&start);
    PageSetOwner *owner = set ? set->getOwner() : nullptr;
    return owner ? owner->getSectionCount() : 0;
}

// A set without a page does not count as blank, so a search past blank pages stops at it.
bool isBlankSet(PageObjectBase &set)
{
    std::shared_ptr<RenderDocPage> page = set.getPage();
    return page && pageServices().isBlank(*page);
}

// The first set from the given one on whose page is not blank; empty when blank pages run
// to the end of the book.
std::shared_ptr<PageObjectBase> skipBlankPages(std::shared_ptr<PageObjectBase> candidate)
{
    if (!candidate) return candidate;
    SectionWalk walk(*candidate, sectionCountOf(*candidate));
    while (candidate && isBlankSet(*candidate)) {
        std::shared_ptr<PageObjectBase> next = candidate->followNext(PageObjectBase::kLayoutAndCross);
        // A refused step means the walk would come back to a section it has seen or cross too
        // many; that ends the search like the end of the book.
        if (next && !walk.step(*candidate, *next, true)) return nullptr;
        candidate = std::move(next);
    }
    return candidate;
}

}  // namespace

// --- chain links ---------------------------------------------------------------------------

PageObjectBase::~PageObjectBase()
{
    // A long chain would recurse once per set through the owning links: free the sets after
    // this one here, one at a time, while this chain is their only holder. A set that someone
    // else holds keeps the rest of the chain.
    std::shared_ptr<PageObjectBase> next = std::atomic_exchange(&m_next, std::shared_ptr<PageObjectBase>());
    // A count of 1 means that the local pointer is the only holder, so the set goes away when it
    // is released here.
    while (next && next.use_count() == 1) {
        std::shared_ptr<PageObjectBase> after = std::atomic_exchange(&next->m_next, std::shared_ptr<PageObjectBase>());
        // The count is read again after the link is detached: another thread may have locked a
        // weak link to this set in between. The link is then put back, so the new holder still has
        // the rest of the chain.
        if (next.use_count() != 1) {
            std::atomic_store(&next->m_next, after);
            break;
        }
        // The set's next link is empty by now, so its own destructor finds nothing to free and
        // does not recurse.
        next.reset();
        next = std::move(after);
    }
}

// Gives a copy taken under the lock. It may have expired, so callers lock it and test the result.
std::weak_ptr<PageObjectBase> PageObjectBase::lockPrevious() const
{
    std::lock_guard<std::mutex> lock(m_previousLock);
    return m_previous;
}

void PageObjectBase::setPreviousLink(const std::weak_ptr<PageObjectBase> &previous)
{
    std::lock_guard<std::mutex> lock(m_previousLock);
    m_previous = previous;
}

// In the existing-only mode just the link counts. Calling getNext directly in that mode can also
// find a page of the neighbouring section that is laid out already.
std::shared_ptr<PageObjectBase> PageObjectBase::followNext(int mode)
{
    std::shared_ptr<PageObjectBase> next = nextLink();
    if (next || mode == kExistingOnly) return next;
    return getNext(mode);
}

// Searches forward only, from this set on, laying out pages as it goes. A position that is not
// found gives the starting set; a found one gives the first set from there on with a page that is
// not blank, which is empty when none follows. The result is also empty when no shared pointer
// holds this set.
std::shared_ptr<PageObjectBase> PageObjectBase::findPage(const quorsdk::Position &position)
{
    std::shared_ptr<PageObjectBase> start = weak_from_this().lock();
    if (!start) return start;
    std::shared_ptr<PageObjectBase> candidate = start;
    while (!candidate->containsPosition(position)) {
        candidate = candidate->followNext(kLayoutInSection);
        if (!candidate) return start;
    }
    return skipBlankPages(candidate);
}

// Bounds a walk along the chain, so that a reading order that names a section twice cannot keep it
// going forever. The starting section counts as seen, and a negative count is taken as 0.
SectionWalk::SectionWalk(PageObjectBase &start, int32_t sectionCount)
    : m_current(start.sectionId()), m_limit(std::max<int32_t>(sectionCount, 0))
{
    m_seen.push_back(m_current);
}

// Accepts a direct link within the current section, and otherwise a crossing into a section not
// yet seen. With two sections, 5 to 6 is the first crossing and passes; 6 back to 5 is refused
// because 5 has been seen. Arriving in the current section by any way but the direct link is
// refused for the same reason.
bool SectionWalk::step(PageObjectBase &from, PageObjectBase &to, bool forward)
{
    int32_t id = to.sectionId();
    std::shared_ptr<PageObjectBase> linked = forward ? from.nextLink() : from.lockPrevious().lock();
    if (id == m_current && linked.get() == &to) return true;
    if (std::find(m_seen.begin(), m_seen.end(), id) != m_seen.end()) return false;
    if (++m_crossings > m_limit) return false;
    m_seen.push_back(id);
    m_current = id;
    return true;
}

// --- page state set ------------------------------------------------------------------------

PageStateSet::PageStateSet() { m_pages.max_load_factor(1.0f); m_pages.reserve(8); }

PageStateSet::~PageStateSet() {}

// Picks the kind of set from the first visible container, depth first, that is a virtual panel or
// has a zoom-in action; a container that is both counts as a panel. Without such a container, or
// without a page, the set is a plain one.
std::shared_ptr<PageObjectBase> PageStateSet::create(const std::shared_ptr<RenderDocPage> &page, const StateKey &key)
{
    std::shared_ptr<PageStateSet> set;
    if (page) {
        if (!page->pageContext()) {
            page->pageContext() = std::make_shared<uint8_t>(0);
            pageServices().setPageContext(*page, page->pageContext());
        }
        enum { kNone, kPanel, kOrdinal } kind = kNone;
        Container *found = findDepthFirst(*page, false, [&kind](const Container &c) {
            if (isVirtualPanel(c)) kind = kPanel;
            else if (hasZoomInAction(c)) kind = kOrdinal;
            return kind != kNone;
        });
        if (kind == kPanel) set = std::make_shared<VirtualPanelPageStateSet>(StateKey(static_cast<int32_t>(found->getId()), 0));
        else if (kind == kOrdinal) set = std::make_shared<OrdinalPageStateSet>();
    }
    if (!set) set = std::make_shared<PageStateSet>();
    // The page goes in after construction, because addPage hands the page a pointer to its set,
    // and that pointer exists only once a shared pointer holds the set.
    set->setPage(page, key);
    return set;
}

// Empty until a shared pointer holds the set, so it is of no use in a constructor.
std::shared_ptr<PageStateSet> PageStateSet::self()
{
    return std::static_pointer_cast<PageStateSet>(weak_from_this().lock());
}

// A new owner brings its settings along. Clearing the owner leaves the settings as they were.
void PageStateSet::setOwner(PageSetOwner *owner)
{
    m_owner.store(owner, std::memory_order_release);
    if (owner) setSettings(owner->getSharedSettings());
}

void PageStateSet::setLayoutState(const std::shared_ptr<__LayoutState> &state)
{
    std::lock_guard<std::recursive_mutex> lock(m_layoutLock);
    m_layoutState = state;
}

void PageStateSet::setLayoutSnapshot(const std::shared_ptr<const PageLayoutSnapshot> &snapshot)
{
    std::lock_guard<std::recursive_mutex> lock(m_layoutLock);
    m_snapshot = snapshot;
}

std::shared_ptr<const PageLayoutSnapshot> PageStateSet::getLayoutSnapshot()
{
    std::lock_guard<std::recursive_mutex> lock(m_layoutLock);
    return m_snapshot;
}

std::shared_ptr<__LayoutState> PageStateSet::getLayoutState()
{
    std::lock_guard<std::recursive_mutex> lock(m_layoutLock);
    return m_layoutState;
}

// A set without a layout state counts as complete: it has nothing to lay out further pages from.
bool PageStateSet::isLayoutComplete()
{
    std::lock_guard<std::recursive_mutex> lock(m_layoutLock);
    return !m_layoutState || pageServices().isLayoutComplete(*m_layoutState);
}

std::shared_ptr<PageObjectBase> PageStateSet::layoutNextPage()
{
    // The lock is held across the test and the layout, so setLayoutState cannot replace the state
    // between them. It is recursive because isLayoutComplete takes it again.
    std::lock_guard<std::recursive_mutex> lock(m_layoutLock);
    if (isLayoutComplete()) return nullptr;
    return pageServices().layoutNextPage(*m_layoutState);
}

// Passes the layout state and the owner on to the new set where it has none, so that the layout
// can go on from that set in turn.
std::shared_ptr<PageObjectBase> PageStateSet::layoutNextPageHere()
{
    std::shared_ptr<PageObjectBase> laidOut = layoutNextPage();
    if (PageStateSet *set = asStateSet(laidOut.get())) {
        if (!set->getLayoutState()) set->setLayoutState(getLayoutState());
        if (!set->getOwner()) set->setOwner(getOwner());
    }
    return laidOut;
}

// Stores or replaces the page of the key without changing the current page, even when the key is
// the current one; selectStored does that. A new whole page first makes the set drop what it
// remembers about the old one.
void PageStateSet::addPage(const StateKey &key, const std::shared_ptr<RenderDocPage> &page)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    m_pages[key] = page;
    if (key.isWholePage()) wholePageReplaced();
    if (page) page->setStateSet(self());
}

void PageStateSet::setPage(const std::shared_ptr<RenderDocPage> &page, const StateKey &key)
{
    addPage(key, page);
    // A page given under a zoom key also stands in as the whole page, so a lookup of the whole
    // page finds an entry.
    if (!key.isWholePage()) addPage(StateKey(), page);
    selectState(key);
}

std::shared_ptr<RenderDocPage> PageStateSet::getPageForKey(const StateKey &key)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    PageMap::const_iterator it = m_pages.find(key);
    return it == m_pages.end() ? nullptr : it->second;
}

// Tells whether the key has an entry, so a key stored with a null page counts as present.
bool PageStateSet::hasPage(const StateKey &key)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    return m_pages.count(key) != 0;
}

PageStateSet::StateKey PageStateSet::getCurrentKey()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    return m_currentKey;
}

std::shared_ptr<RenderDocPage> PageStateSet::getPage()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    return m_currentPage;
}

// Gives a copy in no particular order, so callers can work on the pages without holding the state
// lock. Entries may be null.
std::vector<std::shared_ptr<RenderDocPage>> PageStateSet::getAllPages()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    std::vector<std::shared_ptr<RenderDocPage>> all;
    all.reserve(m_pages.size());
    for (const PageMap::value_type &entry : m_pages) all.push_back(entry.second);
    return all;
}

bool PageStateSet::selectState(const StateKey &key)
{
    // The loader's finished zoom pages are taken in first, since the page of this very key may be
    // among them. The state lock is taken only afterwards.
    if (PageSetOwner *owner = getOwner()) owner->collectZoomStates();
    return selectStored(key);
}

// An unknown key answers false and leaves the current state alone. A selection clears the ready
// flag, because the page now current has not been drawn in this state.
bool PageStateSet::selectStored(const StateKey &key)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    PageMap::const_iterator it = m_pages.find(key);
    if (it == m_pages.end()) return false;
    m_currentKey = key;
    m_currentPage = it->second;
    m_ready.exchange(0);
    return true;
}

void PageStateSet::installLaidOutPage(bool markReady, const StateKey &key, const std::shared_ptr<RenderDocPage> &page)
{
    addPage(key, page);
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        // A page for a key that is not current is only stored; the zoom and the content are dealt
        // with for the page about to be shown.
        if (key == m_currentKey) {
            std::shared_ptr<RenderDocPage> old = m_currentPage;
            if (page) page->resetZoom(true);
            std::lock_guard<std::recursive_mutex> swap(m_swapLock);
            // The old page's zoom is carried over after the reset of the new one and before the
            // selection, while the old page is still the current one.
            if (old && page && old != page) pageServices().transferZoom(*page, *old);
            PageSetOwner *owner = getOwner();
            bool openGL = owner && owner->getGraphicsContextKind() == kOpenGLContext;
            if (page) pageServices().prepareContent(*page, 0, openGL, 1, 1);
            // Selecting clears the ready flag: the mark goes on after it. The loader's
            // zoom states are left for the render thread to take in.
            selectStored(key);
            if (markReady) m_ready.exchange(1);
        }
    }
    // Cleared after the page is stored, so whoever sees the flag down finds the new page in the
    // set.
    m_layoutPending.exchange(0);
}

// A linked next set decides by its section. Without a link the page is last once the layout has
// nothing more to give.
bool PageStateSet::isLastPageOfSection()
{
    if (std::shared_ptr<PageObjectBase> next = nextLink()) return next->sectionId() != sectionId();
    return isLayoutComplete();
}

bool PageStateSet::isFirstPageOfSection()
{
    if (std::shared_ptr<PageObjectBase> previous = lockPrevious().lock()) return previous->sectionId() != sectionId();
    // A page whose previous set has gone is still where the layout began it.
    std::shared_ptr<const PageLayoutSnapshot> snapshot = getLayoutSnapshot();
    // With a snapshot, a count of at most one page marks the section's start. A set without a
    // snapshot is taken as the first page.
    return !snapshot || snapshot->pageCount <= 1;
}

// Gives 0 when there is no page or the page has no section, the same value the reading order uses
// for no section.
void PageStateSet::getSectionId(int32_t &out)
{
    std::shared_ptr<RenderDocPage> page = getPage();
    std::shared_ptr<__RenderDocSection> section = page ? page->getSection() : nullptr;
    out = section ? pageServices().getSectionId(*section) : 0;
}

bool PageStateSet::containsPosition(const quorsdk::Position &position)
{
    std::shared_ptr<RenderDocPage> page = getPage();
    return page && pageServices().containsPosition(*page, position);
}

// Goes from cheap to costly: the link, then a neighbouring section laid out already (existing-only
// mode), then the layout of more pages in this section, then the creation of the next section
// (cross mode only).
std::shared_ptr<PageObjectBase> PageStateSet::getNext(int mode)
{
    std::shared_ptr<PageObjectBase> found = nextLink();
    if (found) return found;
    bool last = isLastPageOfSection();
    std::shared_ptr<RenderDocPage> page = getPage();
    if (last && mode == kExistingOnly && page) found = page->getAdjacentSectionPage(true, false);
    PageSetOwner *owner = getOwner();
    if (!found && mode != kExistingOnly && owner && !last) {
        Preloader::AsyncLoader *loader = owner->getPreloader();
        if (!loader || resourceServices().isLoaderThread(loader)) {
            // On the loader thread itself a post-and-wait would never end: lay out here.
            layoutNextPageHere();
        } else {
            // Waits for the loader, then takes its results in; it is the second call that links
            // the new sets to this one.
            owner->requestLayoutPages(self());
            owner->collectResults();
        }
        // Both branches deliver through the chain, so the link is read again instead of a return
        // value.
        found = nextLink();
    }
    if (!found && mode == kLayoutAndCross && page) found = page->getAdjacentSectionPage(true, true);
    return found;
}

// The result is weak: a caller has to lock it and hold on to the locked pointer while it uses the
// set.
std::weak_ptr<PageObjectBase> PageStateSet::getPrevious(int mode)
{
    std::shared_ptr<PageObjectBase> found = lockPrevious().lock();
    if (found) return found;
    std::shared_ptr<RenderDocPage> page = getPage();
    if (!page) return found;
    // At the section's start the previous section is created only in the cross mode. In the
    // in-section mode this call looks for an existing one, and the next line creates it when there
    // is none.
    if (isFirstPageOfSection()) found = page->getAdjacentSectionPage(false, mode == kLayoutAndCross);
    if (!found && mode != kExistingOnly) found = page->getAdjacentSectionPage(false, true);
    return found;
}

// True when only blank pages follow, or none at all. It may lay out pages and cross into further
// sections to find out, and it stops at the first page that is not blank. A step the walk refuses
// counts as the end of the book.
bool PageStateSet::isLastContentPage()
{
    SectionWalk walk(*this, sectionCountOf(*this));
    PageObjectBase *from = this;
    // Owns the set that the plain pointer refers to while the next one is fetched from it.
    std::shared_ptr<PageObjectBase> held;
    std::shared_ptr<PageObjectBase> set = followNext(kLayoutAndCross);
    while (set) {
        if (!walk.step(*from, *set, true)) return true;
        if (!isBlankSet(*set)) return false;
        held = std::move(set);
        from = held.get();
        set = held->followNext(kLayoutAndCross);
    }
    return true;
}

// Takes over the zoom, the place of the whole page and the state key of another set. The zoom goes
// first, between the two pages current at that time, as the selection may change this set's page.
// True when either the zoom or the key was taken over.
bool PageStateSet::adoptState(PageStateSet &other)
{
    bool carried = false;
    std::shared_ptr<RenderDocPage> mine = getPage();
    std::shared_ptr<RenderDocPage> theirs = other.getPage();
    if (mine && theirs) carried = pageServices().transferZoom(*mine, *theirs);
    setWholePageLast(other.isWholePageLast());
    bool selected = selectState(other.getCurrentKey());
    return selected || carried;
}

// A plain set has no zoom targets; the whole-page key stands for none.
PageStateSet::StateKey PageStateSet::getNextStateKey(bool) { return StateKey(); }

PageStateSet::StateKey PageStateSet::getPreviousStateKey(bool) { return StateKey(); }

void PageStateSet::setZoomMode(bool enter, bool forward)
{
    // Entering backward puts the whole page after its zoom targets, entering forward puts it
    // before them. The search for adjacent keys relies on this.
    setWholePageLast(!forward);
    if (std::shared_ptr<RenderDocPage> page = getPage()) page->resetZoom(enter);
}

bool PageStateSet::stepAnimations(const FrameInformation *frame)
{
    std::shared_ptr<RenderDocPage> page = getPage();
    if (!page) return false;
    bool moved = pageServices().stepAnimations(*page, frame);
    // The last drawn picture no longer matches the page once something has moved, so the set is
    // not ready.
    if (moved) m_ready.exchange(0);
    return moved;
}

int32_t PageStateSet::draw(int32_t flags, __AbstractCanvas *canvas, DrawContext *context)
{
    std::shared_ptr<RenderDocPage> page = getPage();
    if (!page) return kNoPage;
    // Decorations are attached before the drawing when the page has none yet, so that the first
    // picture can include them.
    if (!pageServices().hasDecorationMap(*page)) pageServices().attachDecorations(*page);
    int32_t result = pageServices().draw(*page, canvas, flags, context);
    m_ready.exchange(result == kDrawn ? 1 : 0);
    return result;
}

void PageStateSet::updatePageImages()
{
    for (const std::shared_ptr<RenderDocPage> &page : getAllPages())
        if (page) pageServices().updateRenderImage(*page);
}

void PageStateSet::attachDecorations()
{
    for (const std::shared_ptr<RenderDocPage> &page : getAllPages())
        if (page) pageServices().attachDecorations(*page);
}

void PageStateSet::requestPageImage(int32_t flag)
{
    std::shared_ptr<RenderDocPage> page = getPage();
    if (!page) return;
    PageSetOwner *owner = page->getOwner();
    if (!owner || !owner->getCanvas()) return;
    pageServices().setContentActive(*page, false);
    bool openGL = owner->getGraphicsContextKind() == kOpenGLContext;
    // The value -1 means not yet decided. The answer is worked out once under the book's layout
    // lock and kept: 0 when the page has a laid-out leaf, 1 when it has none.
    if (page->getDrawsDirectly() == -1) {
        BookLayoutLock book(page->getBook());
        page->setDrawsDirectly(page->findFirstLaidOutLeaf() ? 0 : 1);
    }
    // Under OpenGL a page that draws directly is prepared itself. Otherwise its render image, if
    // it has one, is requested through the loader.
    if (openGL && page->getDrawsDirectly() == 1) {
        page->preparedWord().exchange(flag);
        pageServices().preparePage(*page, flag, 1, page->getSuppress() == 0);
    } else if (std::shared_ptr<VariableQualityImage> image = pageServices().getRenderImage(*page)) {
        resourceServices().requestRender(*image, owner->getPreloader(), flag, openGL);
    }
}

// One flag serves the whole set, whatever the key. The exchange gives back the earlier value, so
// of several callers switching it on exactly one gets false.
bool PageStateSet::setLayoutPending(const StateKey &, bool on) { return m_layoutPending.exchange(on ? 1 : 0) != 0; }

bool PageStateSet::isLayoutPending(const StateKey &) { return m_layoutPending.load() != 0; }

// --- ordinal zoom targets ------------------------------------------------------------------

void OrdinalPageStateSet::wholePageReplaced() { m_zoomContainers.clear(); }

// Remembers plain pointers into the whole page's tree, so callers keep that page alive while they
// use one. The memory is emptied when the whole page is replaced. A failed search is stored as
// null but repeated on the next call.
Container *OrdinalPageStateSet::getZoomContainer(uint32_t positionId)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    std::unordered_map<uint32_t, Container *>::const_iterator it = m_zoomContainers.find(positionId);
    if (it != m_zoomContainers.end() && it->second) return it->second;
    std::shared_ptr<RenderDocPage> whole = getWholePage();
    Container *found = whole ? findContainerById(*whole, positionId) : nullptr;
    if (m_zoomContainers.empty()) m_zoomContainers.reserve(8);
    m_zoomContainers[positionId] = found;
    return found;
}

bool OrdinalPageStateSet::selectState(const StateKey &key)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        // The remembered neighbours are relative to the current key, so a new selection makes them
        // stale.
        m_nextKeyCache = StateKey();
        m_previousKeyCache = StateKey();
    }
    // Ordinal 0 names no zoom target, so a key such as container 12 with ordinal 0 selects the
    // whole page.
    return PageStateSet::selectState(key.ordinal == 0 ? StateKey() : key);
}

// Runs the child's activate action on the whole page and hands this set along. The local key pair
// is not read afterwards: callers go by the key they worked out themselves.
void OrdinalPageStateSet::performZoomAction(Container &child)
{
    std::shared_ptr<RenderDocPage> whole = getWholePage();
    if (!whole) return;
    int32_t key[2] = {0, 0};
    quorsdk::PropertyValue activate = child.getProperty(quorsdk::kSym_activate, quorsdk::PropertyValue());
    pageServices().performAction(*whole, activate, truncatedOrdinal(child), key, *this);
}

bool OrdinalPageStateSet::adoptState(PageStateSet &other)
{
    StateKey key = other.getCurrentKey();
    // The base class can only select a key that has a page, so the zoomed page is made first. For
    // container 12 with ordinal 3 that is the child in slot 2 of container 12. A missing container
    // or an empty slot leaves the set without that page.
    if (!hasPage(key)) {
        std::shared_ptr<RenderDocPage> whole = getWholePage();  // keeps the zoom container alive
        Container *zoom = whole ? getZoomContainer(static_cast<uint32_t>(key.containerId)) : nullptr;
        if (zoom) {
            std::vector<Container *> children;
            getOrdinalChildren(*zoom, children);
            if (key.ordinal >= 1 && static_cast<size_t>(key.ordinal) <= children.size() && children[key.ordinal - 1])
                performZoomAction(*children[key.ordinal - 1]);
        }
    }
    return PageStateSet::adoptState(other);
}

// Finds the nearest filled slot after or before the current ordinal, passing over gaps. Slot i
// holds ordinal i + 1, so from ordinal 2 of 4 the forward search starts at slot 2 (ordinal 3) and
// the backward search at slot 0 (ordinal 1).
Container *OrdinalPageStateSet::findOrdinalChild(Container *container, bool forward)
{
    if (!container) return nullptr;
    std::vector<Container *> children;
    getOrdinalChildren(*container, children);
    int64_t o = std::max<int32_t>(getCurrentKey().ordinal, 0);
    int64_t size = static_cast<int64_t>(children.size());
    if (forward) {
        for (int64_t i = o; i < size; ++i)
            if (children[i]) return children[i];
        return nullptr;
    }
    // From the whole page (ordinal 0), or from an ordinal beyond the list, the backward search
    // starts at the last slot.
    int64_t end = (o == 0 || o > size) ? size : o - 1;
    for (int64_t i = end - 1; i >= 0; --i)
        if (children[i]) return children[i];
    return nullptr;
}

PageStateSet::StateKey OrdinalPageStateSet::findAdjacentKey(bool forward, bool ensure)
{
    StateKey current;
    std::shared_ptr<RenderDocPage> page;
    {
        // The key and the page are read under one hold of the lock, so they belong to the same
        // state.
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        current = getCurrentKey();
        page = getPage();
    }
    std::shared_ptr<RenderDocPage> whole = getWholePage();  // keeps the zoom containers alive
    Container *zoom = nullptr;
    if (current.containerId != 0) {
        zoom = getZoomContainer(static_cast<uint32_t>(current.containerId));
    } else {
        // A whole page that comes first has targets only after it, one that comes last only before
        // it. For example, forward from a whole page that is last gives no target.
        if (forward == isWholePageLast() || !page) return StateKey();
        zoom = forward ? page->findScaleFitContainer() : findLastScaleFitContainer(*page);
    }
    if (!zoom) return StateKey();
    Container *child = findOrdinalChild(zoom, forward);
    // Past the last or first child the search goes on in the adjacent zoom container, entered at
    // its first child going forward and at its last going backward.
    if (!child && page) {
        Container *adjacent = pageServices().getAdjacentZoomContainer(*page, zoom, forward);
        if (adjacent) {
            std::vector<Container *> children;
            getOrdinalChildren(*adjacent, children);
            for (size_t n = 0; n < children.size() && !child; ++n)
                child = children[forward ? n : children.size() - 1 - n];
            zoom = adjacent;
        }
    }
    if (!child) return StateKey();
    StateKey key(static_cast<int32_t>(zoom->getId()), truncatedOrdinal(*child));
    // The zoomed page is made only on request, so a caller can ask for the key without causing any
    // work.
    if (ensure && !hasPage(key)) performZoomAction(*child);
    return key;
}

PageStateSet::StateKey OrdinalPageStateSet::adjacentKey(bool forward, bool ensure)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        const StateKey &cached = forward ? m_nextKeyCache : m_previousKeyCache;
        // A whole-page key marks an empty cache, so the answer that there is no neighbour is
        // searched for again on each call. When the page is asked for, a remembered key without a
        // page does not do either.
        if (!cached.isWholePage() && (!ensure || hasPage(cached))) return cached;
    }
    StateKey key = findAdjacentKey(forward, ensure);
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    (forward ? m_nextKeyCache : m_previousKeyCache) = key;
    return key;
}

PageStateSet::StateKey OrdinalPageStateSet::getNextStateKey(bool ensure) { return adjacentKey(true, ensure); }

PageStateSet::StateKey OrdinalPageStateSet::getPreviousStateKey(bool ensure) { return adjacentKey(false, ensure); }

void OrdinalPageStateSet::setZoomMode(bool enter, bool forward)
{
    PageStateSet::setZoomMode(enter, forward);
    if (enter) {
        PageSetOwner *owner = getOwner();
        if (!owner || !owner->isZoomedNavigation()) return;
        Document *document = owner->getDocument();
        if (!document || !document->supportsContinuousPopupProgression()) return;
        // The base call above has set the whole page's place, so from the whole page this picks
        // the first target going forward and the last going backward.
        selectState(forward ? getNextStateKey(true) : getPreviousStateKey(true));
    } else {
        if (std::shared_ptr<RenderDocPage> page = getPage()) page->resetZoom(false);
        selectState(StateKey());
    }
}

// --- virtual panels ------------------------------------------------------------------------

PageStateSet::StateKey VirtualPanelPageStateSet::getFirstPanelKey()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    // Container id 0 means that no panel has been found so far, so the search is repeated until
    // there is one.
    if (m_firstPanelKey.containerId == 0) {
        std::shared_ptr<RenderDocPage> whole = getWholePage();
        Container *panel = whole ? whole->findFirstVirtualPanel() : nullptr;
        if (panel) m_firstPanelKey = StateKey(static_cast<int32_t>(panel->getId()), 0);
    }
    return m_firstPanelKey;
}

PageStateSet::StateKey VirtualPanelPageStateSet::getLastPanelKey()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    if (m_lastPanelKey.containerId == 0) {
        std::shared_ptr<RenderDocPage> whole = getWholePage();
        Container *panel = whole ? whole->findLastVirtualPanel() : nullptr;
        if (panel) m_lastPanelKey = StateKey(static_cast<int32_t>(panel->getId()), 0);
    }
    return m_lastPanelKey;
}

void VirtualPanelPageStateSet::setZoomMode(bool enter, bool forward)
{
    PageStateSet::setZoomMode(enter, forward);
    if (!enter) {
        selectState(StateKey());
        return;
    }
    PageSetOwner *owner = getOwner();
    if (!owner || !owner->isZoomedNavigation()) return;
    // Forward reading enters at the first panel, backward reading at the last.
    StateKey key = forward ? getFirstPanelKey() : getLastPanelKey();
    if (key.containerId == 0) return;
    if (!hasPage(key)) {
        std::shared_ptr<RenderDocPage> whole = getWholePage();
        if (!whole) return;
        int32_t made[2] = {0, 0};
        pageServices().createPanelPage(*whole, made, forward, *this);
        // The key is taken from what the service reports, as the page it made need not be stored
        // under the key looked up above.
        key = StateKey(made[0], made[1]);
    }
    selectState(key);
}

// --- container queries ---------------------------------------------------------------------

void getOrdinalChildren(const Container &container, std::vector<Container *> &out)
{
    // Slot n - 1 receives the child with ordinal n. Children with ordinals 3 and 1 give three
    // slots with the middle one null, so callers have to test each slot. Of two children with the
    // same ordinal the later one stays.
    out.clear();
    for (Container *child : container.getChildren()) {
        if (!child) continue;
        int32_t ordinal = truncatedOrdinal(*child);
        // Ordinals index a list: a book's huge number is not a slot to make.
        if (ordinal < 1 || ordinal > kMaxOrdinal) continue;
        if (out.size() < static_cast<size_t>(ordinal)) out.resize(ordinal, nullptr);
        out[ordinal - 1] = child;
    }
}

// Walks from the last child backward with parents before children, so of nested scale-to-fit
// containers it gives the outermost. The given container itself is not tested.
Container *findLastScaleFitContainer(const Container &container)
{
    return findDepthFirst(container, true, [](const Container &c) { return c.isScaleFitLayout(); });
}

// --- the page's side -----------------------------------------------------------------------

PageSetOwner *RenderDocPage::getOwner() const
{
    // The page refers to its set weakly, so a page whose set has gone has no owner.
    std::shared_ptr<PageStateSet> set = m_stateSet.lock();
    return set ? set->getOwner() : nullptr;
}

DocRenderImpl *RenderDocPage::getDocRender() { return DocRenderImpl::fromOwner(getOwner()); }

std::shared_ptr<RenderDocPage> RenderDocPage::findNeighbourPage(bool forward, bool create)
{
    std::shared_ptr<PageStateSet> set = m_stateSet.lock();
    PageSetOwner *owner = set ? set->getOwner() : nullptr;
    if (!owner) return nullptr;
    std::shared_ptr<SectionPageCache> cache = owner->getPageCache();
    if (!cache) return nullptr;
    // The page's own section comes first; the set's section id, which follows its current page,
    // serves only a page without a section.
    int32_t ownId = m_section ? pageServices().getSectionId(*m_section) : set->sectionId();
    int32_t id = owner->getAdjacentSectionId(ownId, forward);
    if (id == 0) return nullptr;
    std::shared_ptr<__RenderDocSection> section = cache->getSection(id, create);
    if (!section) return nullptr;
    std::shared_ptr<PageObjectBase> first = cache->getFirstPage(section);
    if (forward || !first) return first ? first->getPage() : nullptr;
    // Backward: the page just before this section's first is the end of the previous
    // section's chain, not its start.
    std::shared_ptr<PageObjectBase> last = first;
    // Going backward lays out the rest of the previous section page by page, since its last page
    // is known only once all of them are there. A link that leads on into another section ends the
    // walk.
    while (std::shared_ptr<PageObjectBase> next = last->getNext(PageObjectBase::kLayoutInSection)) {
        if (next->sectionId() != id) break;
        last = next;
    }
    return last->getPage();
}

// Gives the set of the neighbouring page, or nothing when that page no longer has one.
std::shared_ptr<PageObjectBase> RenderDocPage::getAdjacentSectionPage(bool forward, bool create)
{
    std::shared_ptr<RenderDocPage> page = findNeighbourPage(forward, create);
    return page ? std::shared_ptr<PageObjectBase>(page->getStateSet().lock()) : nullptr;
}

// The radius is the greatest distance at which a container still counts. Only the start position
// is passed on; with no container in reach the output is left untouched and the call fails.
int32_t RenderDocPage::hitTestScaleFit(quorsdk::Position &out, const PointF &point, float radius)
{
    IsScale2FitContainerPredicate predicate(point.x, point.y, radius);
    HitListPtr hits = quor::hitTest(this, predicate);
    if (!hits || hits->empty()) return kResultFailure;
    quorsdk::Position end;
    return getPositionAtPoint(point.x, point.y, hits, out, end);
}

}  // namespace quor
