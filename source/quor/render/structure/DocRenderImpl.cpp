/*
 * Builds and tears down a document view, answers reading-order lookups, delivers navigation
 * callbacks and connects the view to its document and page cache. The document works through a
 * Link, whose deletion deletes the view, while page state sets and the section cache reach back
 * through Owner. A ViewState is shared by a view and the component viewers opened from it, and
 * several calls go to an open viewer first. Teardown has a fixed order: the observer, the loader
 * with the viewer working on it, the sections, and last the Owner they point to. The page on
 * screen is written under m_pageMutex, with its section id mirrored in an atomic; m_viewLock
 * covers the decoration revision.
 */
#include "render/structure/DocRenderImpl.h"

#include <algorithm>

#include "DocumentData.h"
#include "IBookContent.h"
#include "interface/Document.h"
#include "interface/DocumentView.h"
#include "interface/QuorException.h"
#include "render/container/Container.h"
#include "render/container/PdfDocuments.h"
#include "render/container/PluginManager.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/SectionPageCache.h"
#include "services/Canvas.h"
#include "services/DecorationTypes.h"
#include "services/Interaction.h"
#include "services/Services.h"

namespace quor {
namespace {

// Both holds are used on m_viewLock: shared to read the decoration revision, unique to raise it.
typedef boost::shared_lock<boost::shared_mutex> SharedHold;
typedef boost::unique_lock<boost::shared_mutex> UniqueHold;

// Navigation operations answer false for any code but 1001.
template <class Body>
bool navigationResult(Body &&body)
{
    return translateExceptions([&]() -> ResultCode { return body() ? kResultSuccess : kResultNegative; }) ==
           kResultSuccess;
}

// Climbs from the container through its parents until it meets the page. A container that is the
// page itself counts as held, and a null container gives false.
bool holdsContainer(const RenderDocPage *page, const Container *container)
{
    for (const Container *c = container; c; c = c->getParent())
        if (c == page) return true;
    return false;
}

}  // namespace

// The navigation handlers.

void NavHandlers::addHandler(Callbacks::Navigation::Handler *handler)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_handlers.push_back(handler);
}

// Replaces the contents of out rather than appending to it.
void NavHandlers::copyHandlers(std::vector<Callbacks::Navigation::Handler *> &out)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    out = m_handlers;
}

// Handlers are called in the order they were added, null entries are skipped, and a handler added
// twice is called twice. The list holds bare pointers and has no removal, so a handler has to
// outlive the deliveries of the view state.
template <class Call>
void NavHandlers::deliver(Call call)
{
    std::vector<Callbacks::Navigation::Handler *> handlers;
    copyHandlers(handlers);
    for (Callbacks::Navigation::Handler *handler : handlers)
        if (handler) call(*handler);
}

void NavHandlers::nextPage(const DocumentPage &from, const DocumentPage &to)
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.nextPage(from, to); });
}
void NavHandlers::beforeNextPage(const DocumentPage &page)
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.beforeNextPage(page); });
}
void NavHandlers::previousPage(const DocumentPage &from, const DocumentPage &to)
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.previousPage(from, to); });
}
void NavHandlers::beforePreviousPage(const DocumentPage &page)
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.beforePreviousPage(page); });
}
void NavHandlers::beforeGoToPosition(const quorsdk::Position &position)
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.beforeGoToPosition(position); });
}
void NavHandlers::goToPage(const DocumentPage &from, const DocumentPage &to)
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.goToPage(from, to); });
}
void NavHandlers::beforeGoToPage(const DocumentPage &page)
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.beforeGoToPage(page); });
}
void NavHandlers::openViewer()
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.openViewer(); });
}
void NavHandlers::closeViewer()
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.closeViewer(); });
}
void NavHandlers::goToLink(const DocumentPage &page, const char *target)
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.goToLink(page, target); });
}
void NavHandlers::beforeGoToLink(const DocumentPage &page)
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.beforeGoToLink(page); });
}
void NavHandlers::cancelNavigation(const DocumentPage &page)
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.cancelNavigation(page); });
}
void NavHandlers::relayoutPage(const DocumentPage &from, const DocumentPage &to)
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.relayoutPage(from, to); });
}
void NavHandlers::beforeRelayout(const DocumentPage &page)
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.beforeRelayout(page); });
}
void NavHandlers::zoomStarted()
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.zoomStarted(); });
}
void NavHandlers::zoomEnded()
{
    deliver([&](Callbacks::Navigation::Handler &h) { h.zoomEnded(); });
}

// The view state.

ViewState::ViewState(Document &document_) : document(&document_), plugins(new Plugin::Manager(nullptr)) {}

// Defined here because the unique_ptr to Plugin::Manager needs the complete type to delete it, and
// the header only declares that class.
ViewState::~ViewState() {}

quorsdk::SharedPtr<quorsdk::__PropertyList> ViewState::getDefaultStyle() const
{
    return getBookDefaultStyle(document ? document->getBookContent() : nullptr);
}

quorsdk::IDigitalBook *ViewState::getStyleBook() const { return document ? document->getBook() : nullptr; }

// The container observer.

int32_t AttachContainerObserver::onBookEvent(int32_t value, int32_t)
{
    // The lock is kept for the whole of attachContainers, so clearView on another thread waits
    // until a running notification has left the view. The mutex is not recursive: nothing called
    // from attachContainers may come back to clearView or onBookEvent of this observer on the same
    // thread.
    std::lock_guard<std::mutex> hold(m_lock);
    if (value == 0 && m_view) {
        std::vector<Container *> list;
        m_view->attachContainers(list);
    }
    return 0;
}

// Once this returns, no notification is inside the view and later ones find a null pointer, so the
// view can be destroyed even if the book's list still holds the observer.
void AttachContainerObserver::clearView()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_view = nullptr;
}

// What page state sets and the section cache hold of the view.
class DocRenderImpl::Owner : public PageSetOwner {
public:
    explicit Owner(DocRenderImpl &view_) : view(view_) {}

    std::shared_ptr<Settings> getSharedSettings() override { return view.m_state->settings; }
    __AbstractCanvas *getCanvas() override { return view.m_state->canvas.get(); }
    int32_t getGraphicsContextKind() override
    {
        // The local copy keeps the canvas alive for the call even if the state is given another
        // one meanwhile. Without a canvas the kind is 0.
        std::shared_ptr<__AbstractCanvas> canvas = view.m_state->canvas;
        return canvas ? canvas->getGraphicsKind() : 0;
    }
    Preloader::AsyncLoader *getPreloader() override { return view.m_preloader; }
    Document *getDocument() override { return view.m_state->document; }
    std::shared_ptr<SectionPageCache> getPageCache() override { return view.m_sections; }
    void collectResults() override
    {
        // The pair holds the owner first and the revision second, while collectResults takes them
        // the other way round.
        std::pair<DocRenderImpl *, int32_t> revision = view.getRevision();
        view.collectResults(revision.second, revision.first);
    }
    void collectZoomStates() override { view.collectZoomStates(); }
    void requestLayoutPages(const std::shared_ptr<PageStateSet> &set) override { view.requestLayoutPages(set); }
    bool isZoomedNavigation() override { return view.m_zoomedNavigation; }
    int32_t getSectionIndex(int32_t sectionId) override { return view.getSectionIndex(sectionId); }
    // Answers 0 past either end of the reading order and for a section that is not in it.
    int32_t getAdjacentSectionId(int32_t sectionId, bool forward) override
    {
        return forward ? view.getNextSectionId(sectionId) : view.getPreviousSectionId(sectionId);
    }
    int32_t getSectionCount() override { return view.getSectionCount(); }
    int32_t getCurrentSectionId() override { return view.getCurrentSectionId(); }
    ScrollReports *getScrollReports() override { return &view.m_scrollReports; }

    DocRenderImpl &view;
};

namespace {

// A page handle as the document sees it.
class HandlePage : public ViewPage {
public:
    explicit HandlePage(const DocumentPage &page) : m_page(page) {}
    int32_t getSectionId() override { return m_page.getSectionId(); }
    bool getFirstPosition(quorsdk::Position &out) override
    {
        // An empty page answers false and leaves out untouched, so callers must test the result
        // before they use the position.
        if (m_page.isEmpty()) return false;
        out = m_page.getFirstPosition();
        return true;
    }
    bool getLastPosition(quorsdk::Position &out) override
    {
        if (m_page.isEmpty()) return false;
        out = m_page.getLastPosition();
        return true;
    }
    bool containsPosition(const quorsdk::Position &position) override { return m_page.containsPosition(position); }
    void attachDecorations() override
    {
        if (std::shared_ptr<PageStateSet> set = m_page.getPageObject()) set->attachDecorations();
    }
    const DocumentPage &page() const { return m_page; }

private:
    // Held by value: the handle goes on naming the same page after the view has moved to another
    // one.
    DocumentPage m_page;
};

}  // namespace

// What the document holds of a view: the link owns the view.

class DocRenderImpl::Link : public DocumentViewLink {
public:
    explicit Link(DocRenderImpl *view) : m_view(view) {}
    // The view lives exactly as long as its link, so nothing else may delete a view that was
    // handed to a Link.
    ~Link() override { delete m_view; }

    DocumentRender *getRender() override { return m_view; }
    const Settings &getSettings() override { return *m_view->m_state->settings; }
    void attachDecorationsToCachedPages() override
    {
        if (m_view->m_sections) m_view->m_sections->attachDecorationsAll();
    }
    void refreshDecorations() override
    {
        {
            // The braces end the unique hold before the images are updated and the page is shown.
            // Anything on those paths that reads the revision takes the same lock shared, and
            // would block for good if this thread still held it.
            UniqueHold hold(m_view->m_viewLock);
            ++m_view->m_state->decorationRevision;
        }
        if (m_view->m_sections) m_view->m_sections->updatePageImagesAll();
        m_view->pageShown();
    }
    uint32_t getDecorationGeneration() override
    {
        SharedHold hold(m_view->m_viewLock);
        return static_cast<uint32_t>(m_view->m_state->decorationRevision);
    }
    void setDecorationStyle(uint32_t type, const quorsdk::SharedPtr<quorsdk::__PropertyList> &style) override
    {
        // Goes through the same path as the styles in the settings, as a table of one entry. A
        // type the document does not know is therefore dropped without an error, though the
        // decorations are still refreshed.
        HighlightStyleTable styles;
        styles.emplace_back(static_cast<int32_t>(type), style);
        m_view->applyDecorationStyles(true, styles);
    }
    void notifyResourceAvailable(const quorsdk::ImmutableString &) override {}
    std::shared_ptr<ViewPage> getCurrentPage() override
    {
        // Works on a copy taken under the page lock, so the emptiness test and the handle returned
        // concern the same page even if another thread turns it.
        DocumentPage page = m_view->copyCurrentPage();
        if (page.isEmpty()) return nullptr;
        return std::make_shared<HandlePage>(page);
    }
    void forgetSection(int32_t sectionId) override { m_view->forgetSection(sectionId); }
    void goToPosition(const quorsdk::Position &position) override { m_view->goToPosition(position); }
    void transferZoom(const std::shared_ptr<ViewPage> &) override {}
    void visitPages(int32_t firstSection, int32_t lastSection, int32_t skippedSection,
                    const std::function<bool(ViewPage &)> &visit) override
    {
        // The range is taken by place in the reading order, both ends included. With the order 10,
        // 20, 30, a call for 10 to 30 skipping 20 visits the laid-out pages of 10 and then of 30.
        int32_t first = m_view->getSectionIndex(firstSection);
        int32_t last = m_view->getSectionIndex(lastSection);
        // This also covers an unknown last section: its index of -1 is below any valid first
        // index.
        if (first < 0 || last < first) return;
        for (int32_t index = first; index <= last; ++index) {
            int32_t id = m_view->getSectionIdAt(index);
            if (id == 0 || id == skippedSection) continue;
            std::shared_ptr<__RenderDocSection> section = m_view->m_sections->getSection(id, false);
            if (!section) continue;
            std::shared_ptr<PageObjectBase> set = m_view->m_sections->getFirstPage(section);
            // Only the pages laid out, within the section.
            while (set && set->sectionId() == id) {
                HandlePage page(DocumentPage(std::static_pointer_cast<PageStateSet>(set)));
                // A visitor answering false ends the whole walk, not just the current section.
                if (!visit(page)) return;
                set = set->nextLink();
            }
        }
    }

private:
    DocRenderImpl *m_view;
};

void DocRenderImpl::installFactory()
{
    setDocumentViewFactory([](const Settings &settings, Document &document,
                              const quorsdk::SharedPtr<quorsdk::IReadingOrder> &order) -> DocumentViewLink * {
        // The link returned takes over the new view, so whoever receives the link controls the
        // life of both.
        return new Link(new DocRenderImpl(settings, document, order));
    });
}

// The dynamic_cast tells this view's own adapter from other PageSetOwner implementations; a null
// owner gives null as well.
DocRenderImpl *DocRenderImpl::fromOwner(PageSetOwner *owner)
{
    Owner *mine = dynamic_cast<Owner *>(owner);
    return mine ? &mine->view : nullptr;
}

// The pointer stays owned by the view and is valid only while the view exists.
PageSetOwner *DocRenderImpl::asOwner() { return m_owner.get(); }

void DocRenderImpl::receiveTapTarget(void *target, const Rectangle &bounds)
{
    // Target and bounds change under one lock, and getLastTapTarget reads both under it, so a
    // reader never gets the target of one tap with the box of another.
    std::lock_guard<std::mutex> lock(m_tapMutex);
    m_tapTarget = target;
    m_tapBounds = bounds;
}

void *DocRenderImpl::getLastTapTarget(Rectangle *bounds) const
{
    std::lock_guard<std::mutex> lock(m_tapMutex);
    if (bounds) *bounds = m_tapBounds;
    return m_tapTarget;
}

// Construction and destruction.

DocRenderImpl::DocRenderImpl(const Settings &settings, Document &document,
                             const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder)
{
    // The view fills a registry of its own from the document's, so styles applied later to this
    // view are added here and not to the document's table.
    m_decorationTypes = std::make_shared<DecorationTypeRegistry>();
    if (document.getDecorationTypes()) m_decorationTypes->copyFrom(*document.getDecorationTypes());

    m_state = std::make_shared<ViewState>(document);
    // The view works on its own copy of the settings, so clearing the highlight styles further
    // down is done on that copy.
    m_state->settings = std::make_shared<Settings>(settings);
    m_state->annotationUiOn = settings.getAnnotationUi();
    m_state->overlayIconOn = settings.getOverlayIcon();
    m_state->annotationUi = services().interaction->createAnnotationUI(document);

    m_readingOrder = readingOrder;
    // The owner has to exist before the section cache, which is created with a pointer to it.
    m_owner.reset(new Owner(*this));
    m_sections = SectionPageCache::create(m_owner.get());
    // The first section of the reading order, or 0 when there is no order or it is empty.
    m_currentSectionId = getSectionIdAt(0);
    // From here getRevision names this view as the owner of the state. Component viewers that
    // share the state leave the field alone and find their opener, and its loader, through it.
    m_state->owner = this;
    m_state->decorationOwner = this;

    // The root list takes the settings a first time as it is made.
    m_state->rootProperties = createRootPropertyList(*m_state->settings, m_state.get());

    // Without selection mode both handlers stay null, and getSelectionHandler then answers null.
    if (settings.getSelectionMode()) {
        InteractionServices &interaction = *services().interaction;
        m_state->selection = interaction.createSelectionHandler(this, 0.25, false);
        m_state->selectionGestures = interaction.createSelectionGestureHandler(0.5, m_state->selection, 1000);
        if (m_state->annotationUiOn && m_state->selection) m_state->selection->setAnnotationUI(m_state->annotationUi);
    }

    // No refresh is asked for, because no page is on screen yet. The styles are read from the
    // caller's settings, then dropped from the view's copy now that the registry holds them.
    if (settings.highlightStyles()) applyDecorationStyles(false, *settings.highlightStyles());
    m_state->settings->clearHighlightStyles();

    quorsdk::IDigitalBook *book = document.getBook();
    quorsdk::SharedPtr<quorsdk::IBookNotifier> notifier;
    // Here 0 is the success code. A book without a notifier leaves the observer null, and
    // detachFromBook then skips the removal.
    if (book && book->getBookNotifier(notifier) == 0 && notifier) {
        m_containerObserver.reset(new AttachContainerObserver(this));
        quorsdk::Vector<int32_t> events;
        events.push_back(quorsdk::kBookEventContainerAttached);
        notifier->addObserver(m_containerObserver, events);
    }

    // A construction that fails from here leaves no observer pointing at it and no loader.
    try {
        setupPreloader(document, this, settings.getPreloading());

        RenderPropertyListPtr &root = m_state->rootProperties;
        // The document's language is only a fallback: one already set on the root list stays. If
        // any step of the lookup fails, or the language is empty, the property remains unset.
        if (root && root->getProperty(quorsdk::kSym_language).isUnset()) {
            quorsdk::IBookContent *content = document.getBookContent();
            quorsdk::SharedPtr<quorsdk::IDocumentData> data;
            quorsdk::ImmutableString language;
            if (content && content->getDocumentData(data) == 0 && data && data->getLanguage(language) == 0 &&
                language.c_str() && language.length() > 0)
                root->setProperty(quorsdk::kSym_language, quorsdk::PropertyValue::makeString(
                                                               book ? book->getStringTable() : nullptr, language));
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the observer and
        // the loader have to be let go by hand before the exception travels on.
        detachFromBook();
        throw;
    }
}

// A component viewer shares the state but builds its own registry, owner adapter and section
// cache. It does not enter itself as the state's owner, and it accepts a null state, which leaves
// it without document and loader.
DocRenderImpl::DocRenderImpl(const std::shared_ptr<ViewState> &state,
                             const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder)
    : m_state(state), m_readingOrder(readingOrder)
{
    m_decorationTypes = std::make_shared<DecorationTypeRegistry>();
    Document *document = state ? state->document : nullptr;
    if (document && document->getDecorationTypes()) m_decorationTypes->copyFrom(*document->getDecorationTypes());
    m_owner.reset(new Owner(*this));
    m_sections = SectionPageCache::create(m_owner.get());
    m_currentSectionId = getSectionIdAt(0);
    // The images of its pages load on the loader of the view the state belongs to.
    m_ownsPreloader = false;
    // A state without an owner gives no loader; the release and cancel methods then return without
    // doing anything.
    m_preloader = state && state->owner ? state->owner->getPreloader() : nullptr;
}

// Leaves the members it handles empty, so a second run, as from the destructor, finds nothing to
// do. The observer is silenced before it is removed, because a notification may already be on its
// way.
void DocRenderImpl::detachFromBook()
{
    if (m_containerObserver) {
        // No notification reaches this view from here on, whoever still holds the observer.
        m_containerObserver->clearView();
        Document *document = m_state ? m_state->document : nullptr;
        quorsdk::IDigitalBook *book = document ? document->getBook() : nullptr;
        quorsdk::SharedPtr<quorsdk::IBookNotifier> notifier;
        if (book && book->getBookNotifier(notifier) == 0 && notifier) notifier->removeObserver(m_containerObserver);
        m_containerObserver.reset();
    }
    if (!m_ownsPreloader) {
        releaseBorrowedLoader();
    } else if (m_preloader) {
        ResourceServices &resources = *services().resources;
        resources.stopPreloader(m_preloader);
        // The viewers work on this loader: they go while it is stopped, before it does.
        closeViewer();
        resources.destroyPreloader(m_preloader);
        m_preloader = nullptr;
    }
}

void DocRenderImpl::releaseBorrowedLoader()
{
    // The guard keeps a view with its own loader out of this path; that loader is stopped and
    // destroyed by detachFromBook instead.
    if (m_ownsPreloader || !m_preloader) return;
    // The final true makes the call wait for an item of this view that is already running. Without
    // the wait, that item could still use the view after its destruction.
    services().resources->cancelViewWork(m_preloader, this, true);
    m_preloader = nullptr;
}

void DocRenderImpl::cancelLoaderWork()
{
    if (!m_preloader) return;
    // An own loader loses its whole queue, including work queued for viewers. A borrowed one is
    // asked to drop only this view's work, with false because here a running item is not waited
    // for.
    if (m_ownsPreloader) services().resources->cancelQueuedWork(m_preloader);
    else services().resources->cancelViewWork(m_preloader, this, false);
}

DocRenderImpl::~DocRenderImpl()
{
    // Loader work ends first, since it may still touch the sections and pages released below.
    detachFromBook();
    // Also closes a viewer that detachFromBook left open, which happens when this view had no
    // loader of its own.
    dropSections(true, nullptr);
    {
        std::lock_guard<std::mutex> hold(m_notifyMutex);
        // The page kept for a pending callback is released while the section cache still exists.
        m_notifyFrom.reset();
    }
    // The sections go before the owner their sets point to.
    m_sections.reset();
    // A viewer shares the state but is not its owner, so closing it must leave the opener's entry
    // in place.
    if (m_state && m_state->owner == this) m_state->owner = nullptr;
}

// Null settings are passed when the view is going away, the current ones when it is to lay out
// again. The page on screen becomes empty in both cases, and with it the section mirror.
void DocRenderImpl::dropSections(bool closeViewer_, const std::shared_ptr<Settings> &settings)
{
    if (closeViewer_) closeViewer();
    if (m_sections) m_sections->resetForSettings(settings);
    std::lock_guard<std::mutex> hold(m_pageMutex);
    setCurrentPageLocked(DocumentPage());
}

void DocRenderImpl::closeViewer()
{
    DocRenderImpl *viewer = m_viewer;
    if (!viewer) return;
    // Viewers opened from the viewer are closed first, so a nest of them goes from the innermost
    // outwards.
    viewer->closeViewer();
    // Cleared before the delete, so a call that reaches this view while the viewer is being
    // destroyed is no longer forwarded to it.
    m_viewer = nullptr;
    delete viewer;
}

void DocRenderImpl::setViewer(DocRenderImpl *viewer)
{
    // Without this test, setting the same viewer again would delete it and then store the dangling
    // pointer. Passing null just closes the open one.
    if (viewer == m_viewer) return;
    closeViewer();
    m_viewer = viewer;
}

void DocRenderImpl::setCurrentPageLocked(const DocumentPage &page)
{
    m_currentPage = page;
    // The atomic mirror lets getCurrentSectionId answer without the page lock. Writing
    // m_currentPage anywhere but here would leave the two disagreeing.
    m_screenSectionId.store(page.getSectionId());
}

DocumentPage DocRenderImpl::copyCurrentPage()
{
    std::lock_guard<std::mutex> hold(m_pageMutex);
    return m_currentPage;
}

int32_t DocRenderImpl::getCurrentSectionId() { return m_screenSectionId.load(); }

// View.

bool DocRenderImpl::isAvailable() { return m_viewer ? m_viewer->isAvailable() : true; }

std::shared_ptr<__AbstractCanvas> DocRenderImpl::getCanvas() { return m_state->canvas; }

bool DocRenderImpl::isRenderComplete() { return m_viewer ? m_viewer->isRenderComplete() : !m_renderIncomplete; }

void DocRenderImpl::pause()
{
    // The viewer and the page beneath it are both paused, so this view is still paused if the
    // viewer closes before resume.
    if (m_viewer) m_viewer->pause();
    m_paused = true;
}

void DocRenderImpl::resume()
{
    if (m_viewer) m_viewer->resume();
    m_paused = false;
}

// DocumentRender.

Document *DocRenderImpl::getDocument() { return m_state->document; }

ResultCode DocRenderImpl::reset()
{
    return translateExceptions([&]() -> ResultCode {
        std::shared_ptr<PDFMan> documents = PDFMan::instance();
        quorsdk::IDigitalBook *book = m_state->document ? m_state->document->getBook() : nullptr;
        // The open PDF documents are collected before the sections go, so this list keeps them
        // alive while the pages that use them are dropped. Assigning it also lets go of the
        // documents kept by the previous reset.
        if (documents && book) m_keptDocuments = documents->documentsOf(book);
        // The viewer stays open across a reset; only this view's own sections and page are
        // dropped.
        dropSections(false, m_state->settings);
        return kResultSuccess;
    });
}

quorsdk::SharedPtr<quorsdk::IDigitalBook> DocRenderImpl::getBook()
{
    return m_state->document ? m_state->document->getBookPtr() : quorsdk::SharedPtr<quorsdk::IDigitalBook>();
}

std::shared_ptr<Settings> DocRenderImpl::getSettings() { return m_state->settings; }

bool DocRenderImpl::setPluginHandler(bool enabled, Callbacks::Plugin::Handler *handler)
{
    m_state->pluginsEnabled = enabled;
    // Disabling clears the handler, whatever pointer was passed along with it.
    m_state->plugins->setHandler(enabled ? handler : nullptr);
    return true;
}

void DocRenderImpl::addNavigationHandler(Callbacks::Navigation::Handler *handler)
{
    m_state->navHandlers.addHandler(handler);
}

void DocRenderImpl::setTag(int32_t tag) { m_state->tag = tag; }
void DocRenderImpl::setReservedValue(int32_t) {}
void DocRenderImpl::setComponentTag(int32_t tag) { m_state->componentTag = tag; }
void DocRenderImpl::setTiming(bool on) { m_state->timingOn = on; }

const DocumentPage &DocRenderImpl::getCurrentPage()
{
    // The reference is to the live member and no lock is held, so its contents change with the
    // next page turn. Code on another thread should take copyShownPage.
    if (m_viewer) return m_viewer->getCurrentPage();
    return m_currentPage;
}

DocumentPage DocRenderImpl::copyShownPage()
{
    // The pointer is read once, so the test and the call use the same viewer. The recursion ends
    // at the innermost viewer, whose page is the one shown.
    if (DocRenderImpl *viewer = m_viewer) return viewer->copyShownPage();
    return copyCurrentPage();
}

SelectionHandler *DocRenderImpl::getSelectionHandler() { return m_state->selection.get(); }

void DocRenderImpl::setTurnDelegate(TurnDelegate *delegate)
{
    std::lock_guard<std::mutex> hold(m_state->turnDelegateMutex);
    m_state->turnDelegate = delegate;
}

void DocRenderImpl::setDecorationCallback(Callbacks::Decoration::Handler *callback)
{
    m_state->decorationCallback = callback;
}

// Own operations.

bool DocRenderImpl::isOverlayViewer() { return false; }

std::pair<DocRenderImpl *, int32_t> DocRenderImpl::getRevision()
{
    // In a component viewer the owner named is the opener, not the viewer itself. The revision is
    // atomic and needs no lock, unlike the plain decoration revision below.
    return std::make_pair(m_state->owner, m_state->revision.load());
}

std::pair<DocRenderImpl *, int32_t> DocRenderImpl::getDecorationRevision()
{
    SharedHold hold(m_viewLock);
    return std::make_pair(m_state->decorationOwner, m_state->decorationRevision);
}

int32_t DocRenderImpl::getSectionCount() { return m_readingOrder ? m_readingOrder->getSectionCount() : 0; }

int32_t DocRenderImpl::getSectionIdAt(int32_t index)
{
    // An id of 0 stands for no section throughout the class, so the neighbour lookups can pass an
    // index beyond the end and rely on this check.
    if (!m_readingOrder || index < 0 || index >= getSectionCount()) return 0;
    return m_readingOrder->getSectionAt(index);
}

int32_t DocRenderImpl::getSectionIndex(int32_t sectionId)
{
    return m_readingOrder ? m_readingOrder->indexOfSection(sectionId) : -1;
}

// With the order 10, 20, 30, the section after 30 is looked up at index 3 and gives 0. In an order
// that repeats an id, such as 10, 20, 10, asking from 10 gives 20 even at the last place, since
// the first occurrence counts.
int32_t DocRenderImpl::getNextSectionId(int32_t sectionId)
{
    int32_t index = getSectionIndex(sectionId);
    return index < 0 ? 0 : getSectionIdAt(index + 1);
}

int32_t DocRenderImpl::getPreviousSectionId(int32_t sectionId)
{
    int32_t index = getSectionIndex(sectionId);
    // Index 0 has no predecessor and a negative index means an unknown section; both give 0.
    return index <= 0 ? 0 : getSectionIdAt(index - 1);
}

int32_t DocRenderImpl::getFirstSectionId() { return getSectionIdAt(0); }

int32_t DocRenderImpl::getLastSectionId()
{
    int32_t count = getSectionCount();
    return count > 0 ? getSectionIdAt(count - 1) : 0;
}

void DocRenderImpl::setViewerResource(const PageResourcePtr &) {}

ResultCode DocRenderImpl::isWithinRadius(float x1, float y1, float x2, float y2, const float *radius)
{
    return translateExceptions([&]() -> ResultCode {
        // Tested before the radius, so a null radius without a page on screen answers
        // kResultFailure, not kResultInvalidArgument.
        if (copyCurrentPage().isEmpty()) return kResultFailure;
        if (!radius) return kResultInvalidArgument;
        float dx = x1 - x2;
        float dy = y1 - y2;
        float r = *radius;
        // Comparing squares avoids a square root, and the edge counts as inside: points (0,0) and
        // (3,4) with radius 5 compare 25 with 25 and succeed, while radius 4 compares 16 with 25
        // and gives kResultNegative. The sign of the radius has no effect.
        return r * r >= dx * dx + dy * dy ? kResultSuccess : kResultNegative;
    });
}

int32_t DocRenderImpl::getViewerState() { return m_viewerState; }

// Sections and pages.

bool DocRenderImpl::applyDecorationStyles(bool refresh, const HighlightStyleTable &styles)
{
    Document *document = m_state->document;
    std::shared_ptr<DecorationTypeTable> table = document ? document->getDecorationTypes() : nullptr;
    for (const auto &entry : styles) {
        uint32_t type = static_cast<uint32_t>(entry.first);
        // The document's table decides which types are accepted, but the style goes into the
        // view's registry. Without a document or a table every entry is ignored, and the method
        // still answers true.
        if (table && table->contains(type)) m_decorationTypes->add(type, entry.second);
    }
    if (refresh) invalidateDecorations();
    return true;
}

void DocRenderImpl::attachContainers(std::vector<Container *> &list)
{
    // An open viewer takes its turn first and is given the same list, so on return the list may
    // hold what its pass put there as well.
    if (m_viewer) m_viewer->attachContainers(list);
    Document *document = m_state->document;
    if (!document) return;
    services().content->attachAvailableContainers(document->getContainerRegistry(), list);
    // The page on screen is prepared again when it holds a container that became available.
    DocumentPage page = copyCurrentPage();
    std::shared_ptr<RenderDocPage> container = page.getRenderDocPage();
    if (!container) return;
    for (Container *attached : list) {
        if (holdsContainer(container.get(), attached)) {
            // Readiness belongs to the whole page, so the first container found on it settles the
            // matter and the rest of the list need not be checked.
            page.getPageObject()->setReady(false);
            return;
        }
    }
}

}  // namespace quor
