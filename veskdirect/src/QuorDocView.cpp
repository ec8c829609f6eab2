/*
 * Connects one widget to one open book at a time. The constructor copies the settings and makes
 * the GL context; openBook gets a book from the factory, and initView takes the content viewer,
 * rendering handler and page-info provider from it. Page, section and zoom requests first pass
 * isValidBook and then go to a handler fetched from the viewer for that call. cleanUp is the
 * shared way back to the state without a book, used by a new open, by failed steps and by the
 * destructor.
 */
#include <quordoc/QuorDocView.h>
#include <quordoc/ThumbnailRenderer.h>

#include <Vesk/Core/Book.h>
#include <Vesk/Core/BookFactory.h>
#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/ContentViewer.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/SelectionManager.h>
#include <Vesk/Core/SettingsHandler.h>

#include <GLWorks/GLContext.h>

#include <cmath>

namespace quordoc {

using Vesk::Core::NavigationHandler;

void QuorDocView::initialize(std::string const& pluginFolder, std::string const& bundlePath)
{
    InitializePlatform::initialize(pluginFolder, bundlePath);
}

// The settings are copied, so later changes to the caller's object do not reach the view. They
// must exist before initializeGL, which checks for them. That method is virtual, but called from a
// constructor it runs this class's version, not an override in a derived class.
QuorDocView::QuorDocView(Vesk::Core::ViewSettings const& settings, bool userActionEnabled_, bool keyAndTapEnabled_,
                         QWidget* parent)
    : QWidget(parent), lastMousePoint(0, 0), viewSettings(new Vesk::Core::ViewSettings(settings)),
      devicePixelRatio(1.0f), userActionEnabled(userActionEnabled_), keyAndTapEnabled(keyAndTapEnabled_),
      mousePressed(false), mouseMoved(false)
{
    // The GL frames go straight to the window: no backing store, no background.
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without a context no book is ever shown here; nothing else to do.
    initializeGL();
}

QuorDocView::~QuorDocView()
{
    // The rendering has to stop before the context is released, because the render thread draws
    // through it.
    cleanUp();
    glContext.reset();
    viewSettings.reset();
}

Result QuorDocView::initializeGL()
{
    if (!viewSettings)
        return kNoViewSettings;
    // winId() makes Qt create the native window if there is none yet, so the context has a real
    // window to attach to.
    HWND const window = reinterpret_cast<HWND>(winId());
    // The root shares nothing (it owns no EGL context); it only has to outlive the
    // construction of the window context.
    GLWorks::GLContext const root;
    boost::shared_ptr<GLWorks::GLOnscreenContext> context(new GLWorks::GLOnscreenContext(window, &root));
    // A context object without an EGL context would fail on the render thread at every
    // frame: it counts as no context.
    if (context->getBackingContext())
        glContext = context;
    else
        glContext.reset();
    return glContext ? kSuccess : kGLContextFailed;
}

bool QuorDocView::isValidBook() const
{
    // pageInfoProvider is not part of this test, so methods that use it check it themselves. A
    // missing GL context alone makes the result false, and page, section and zoom requests then
    // return kFailed.
    return book && glContext && renderingHandler && viewSettings && contentViewer;
}

// Safe to repeat in any state: each step skips or resets an empty pointer. Rendering stops before
// the viewer goes, and the viewer goes before the book that made it. pageInfoProvider is left as
// it is, so getPageInfoProvider can still return the one from the book shown before.
void QuorDocView::cleanUp()
{
    if (renderingHandler) {
        renderingHandler->stop();
        renderingHandler.reset();
    }
    // A host's render thread ends here, whatever rendering handler it handed out (or none):
    // it calls the host's virtual functions, and a host class of the book is destroyed with
    // the viewer below.
    if (Vesk::Core::RenderingHandler* const host = dynamic_cast<Vesk::Core::RenderingHandler*>(contentViewer.get()))
        host->stop();
    contentViewer.reset();
    book.reset();
}

Result QuorDocView::openBook(boost::any& document, int startSection)
{
    // The old book goes before the new one is opened, so a failed open, or an exception from the
    // factory, leaves the view without a book rather than with the previous one.
    if (book)
        cleanUp();
    boost::shared_ptr<Vesk::Core::Book> const opened = Vesk::Core::BookFactory::getInstance().openBook(document);
    if (!opened) {
        cleanUp();
        return kBookNotOpened;
    }
    return initView(opened, startSection);
}

// Builds the view step by step; a missing viewer, rendering handler or page-info provider undoes
// everything through cleanUp. A missing navigation handler is tolerated: the book is then open,
// but edit mode and the start position are skipped.
Result QuorDocView::initView(boost::shared_ptr<Vesk::Core::Book> const& newBook, int startSection)
{
    book = newBook;
    contentViewer = book->createContentViewer(viewSettings);
    if (!contentViewer) {
        cleanUp();
        return kBookNotOpened;
    }
    // boost::any keeps the exact type, so whoever reads this must cast to QuorDocView const*;
    // asking for QWidget* or a non-const pointer fails.
    contentViewer->setPlatformView(boost::any(static_cast<QuorDocView const*>(this)));
    renderingHandler = contentViewer->getRenderingHandler();
    if (!renderingHandler) {
        cleanUp();
        return kBookNotOpened;
    }
    boost::shared_ptr<NavigationHandler> const navigation = contentViewer->getNavigationHandler();
    // A view of this widget always runs its navigation in edit mode.
    if (navigation)
        navigation->setEditMode(true);
    renderingHandler->setGLContext(glContext);
    pageInfoProvider = book->createPageInfoProvider();
    if (!pageInfoProvider) {
        cleanUp();
        return kBookNotOpened;
    }
    // A refused start is no failure of the open.
    if (navigation) {
        // The sign is tested before the cast, because -1 would become 4294967295 as an unsigned
        // section index. So -1 goes to the start reading location and 0 to the first section
        // index.
        if (startSection < 0)
            navigation->gotoStartReadingLocation();
        else
            navigation->gotoSection(static_cast<unsigned int>(startSection));
    }
    return kSuccess;
}

Result QuorDocView::refresh()
{
    if (!isValidBook())
        return kFailed;
    // Navigation is refreshed before the new provider is made. Without a navigation handler only
    // the provider is renewed.
    if (boost::shared_ptr<NavigationHandler> const navigation = getNavigationHandler())
        navigation->refresh();
    pageInfoProvider = book->createPageInfoProvider();
    if (!pageInfoProvider) {
        cleanUp();
        return kBookNotOpened;
    }
    return kSuccess;
}

boost::shared_ptr<Vesk::Core::Book> QuorDocView::getBook() const { return book; }

boost::shared_ptr<Vesk::Core::PageInfoProvider> QuorDocView::getPageInfoProvider() const { return pageInfoProvider; }

Result QuorDocView::getPageCount(int& count) const
{
    if (!isValidBook() || !pageInfoProvider)
        return kFailed;
    count = static_cast<int>(pageInfoProvider->getPageCount());
    return kSuccess;
}

// Needs only the content viewer, not the full isValidBook test, so it can answer even when there
// is no GL context.
QuorDocView::ElementList QuorDocView::getPageElements() const
{
    if (!contentViewer)
        return ElementList();
    boost::shared_ptr<Vesk::Core::PageElementProvider> const provider = contentViewer->getPageElementProvider();
    return provider ? provider->getPageElements() : ElementList();
}

Vesk::Types::PositionRange QuorDocView::getClosestElementPositionRange(float x, float y, float distance) const
{
    if (!contentViewer)
        return Vesk::Types::PositionRange();
    boost::shared_ptr<Vesk::Core::SelectionManager> const selection = contentViewer->getSelectionManager();
    return selection ? selection->getClosestElementPositionRange(x, y, distance) : Vesk::Types::PositionRange();
}

// ---- navigation ---------------------------------------------------------------------------

boost::shared_ptr<NavigationHandler> QuorDocView::getNavigationHandler() const
{
    return contentViewer ? contentViewer->getNavigationHandler() : boost::shared_ptr<NavigationHandler>();
}

void QuorDocView::addNavigationListener(boost::shared_ptr<Vesk::Core::NavigationListener> listener)
{
    if (boost::shared_ptr<NavigationHandler> const navigation = getNavigationHandler())
        navigation->addNavigationListener(listener);
}

namespace {

// One page step: asks whether the step exists before taking it.
Result stepPage(boost::shared_ptr<NavigationHandler> const& navigation, bool forward)
{
    if (!navigation)
        return kFailed;
    // At the last page, a step forward ends here with kFailed and gotoNextPage is not called. The
    // step itself can still be refused below.
    if (!(forward ? navigation->canGotoNextPage() : navigation->canGotoPreviousPage()))
        return kFailed;
    return (forward ? navigation->gotoNextPage() : navigation->gotoPreviousPage()) ? kSuccess : kFailed;
}

} // namespace

Result QuorDocView::nextPage() const
{
    // The handler may be empty; stepPage checks for that.
    return isValidBook() ? stepPage(getNavigationHandler(), true) : kFailed;
}

Result QuorDocView::previousPage() const
{
    return isValidBook() ? stepPage(getNavigationHandler(), false) : kFailed;
}

Result QuorDocView::nextSection() const
{
    if (!isValidBook())
        return kFailed;
    boost::shared_ptr<NavigationHandler> const navigation = getNavigationHandler();
    // The && binds tighter than the ?:, so a missing handler and a refused move both give kFailed.
    // Unlike the page steps, nothing asks beforehand whether the section exists.
    return navigation && navigation->gotoNextSection() ? kSuccess : kFailed;
}

Result QuorDocView::previousSection() const
{
    if (!isValidBook())
        return kFailed;
    boost::shared_ptr<NavigationHandler> const navigation = getNavigationHandler();
    return navigation && navigation->gotoPreviousSection() ? kSuccess : kFailed;
}

Result QuorDocView::gotoSection(unsigned int sectionIndex) const
{
    if (!isValidBook())
        return kFailed;
    // The index is passed on unchecked; whether it is in range is for the handler to decide.
    boost::shared_ptr<NavigationHandler> const navigation = getNavigationHandler();
    return navigation && navigation->gotoSection(sectionIndex) ? kSuccess : kFailed;
}

Result QuorDocView::gotoPage(unsigned int pageIndex) const
{
    if (!isValidBook() || !pageInfoProvider)
        return kFailed;
    // Navigation takes positions, not page numbers, so the index is first turned into the position
    // of that page. An index without page info stops at the check below.
    boost::shared_ptr<Vesk::Core::PageInfo> const page = pageInfoProvider->getPageInfo(pageIndex);
    if (!page)
        return kFailed;
    boost::shared_ptr<NavigationHandler> const navigation = getNavigationHandler();
    return navigation && navigation->gotoPosition(page->getPosition()) ? kSuccess : kFailed;
}

// ---- zoom, settings and rendering control ---------------------------------------------------

Result QuorDocView::zoom(float pageZoom, float, float, float)
{
    // NaN and infinities fail too.
    if (!(pageZoom > 0.0f) || !std::isfinite(pageZoom))
        return kFailed;
    if (!isValidBook())
        return kFailed;
    // With a maximum of 4.0, a request for 6.0 first raises the maximum to 6.0 and applies the
    // settings, then sets the zoom; a request for 3.0 skips this block. The raised maximum stays
    // in the settings afterwards, even if the zoom itself is refused.
    if (viewSettings->getMaxPageZoom() < pageZoom) {
        viewSettings->setMaxPageZoom(pageZoom);
        applySettings();
    }
    boost::shared_ptr<Vesk::Core::SettingsHandler> const handler = contentViewer->getSettingsHandler();
    return handler && handler->setPageZoom(pageZoom) ? kSuccess : kFailed;
}

Result QuorDocView::setContentZoom(float zoom)
{
    // The value is stored unchecked, unlike in zoom. The settings exist from the constructor to
    // the destructor, so the accessors here use them without a test.
    viewSettings->setContentZoom(zoom);
    return kSuccess;
}

Result QuorDocView::getContentZoom(float& zoom) const
{
    zoom = viewSettings->getContentZoom();
    return kSuccess;
}

Result QuorDocView::setSectionLayout(Vesk::Core::ViewSettings::eSectionLayout mode)
{
    viewSettings->setSectionLayoutMode(mode);
    return kSuccess;
}

Result QuorDocView::getSectionLayout(Vesk::Core::ViewSettings::eSectionLayout& mode) const
{
    mode = viewSettings->getSectionLayoutMode();
    return kSuccess;
}

Result QuorDocView::applySettings()
{
    // A viewer is enough, so this can work while isValidBook is false. kSuccess means that the
    // settings were handed over.
    if (!contentViewer)
        return kFailed;
    boost::shared_ptr<Vesk::Core::SettingsHandler> const handler = contentViewer->getSettingsHandler();
    if (!handler)
        return kFailed;
    // Neither fixed orientation: the view's own.
    handler->applySettings(*viewSettings, Vesk::Core::eOrientationBoth);
    return kSuccess;
}

Result QuorDocView::enableUserAction(bool enable)
{
    userActionEnabled = enable;
    return kSuccess;
}

bool QuorDocView::isUserActionEnabled() { return userActionEnabled; }

// The rendering handler exists only between a successful initView and cleanUp. A pause requested
// before a book is open is dropped, not remembered for the next one; the same goes for resume and
// redraw.
void QuorDocView::pause()
{
    if (renderingHandler)
        renderingHandler->pause(false);
}

void QuorDocView::resume(bool resendContext)
{
    if (renderingHandler)
        renderingHandler->resume(resendContext);
}

void QuorDocView::redraw(bool force)
{
    if (renderingHandler)
        renderingHandler->redraw(force);
}

Result QuorDocView::getThumbnailRenderer(boost::shared_ptr<ThumbnailRenderer>& renderer,
                                         boost::shared_ptr<Vesk::Core::ViewSettings> settings) const
{
    if (!isValidBook())
        return kFailed;
    renderer.reset(new ThumbnailRenderer());
    // The view's own settings are not used here: with an empty settings pointer the renderer falls
    // back to defaults, not to what the view shows. The renderer shares ownership of the book, so
    // it keeps that book alive after the view opens another.
    renderer->initBook(book, settings);
    return kSuccess;
}

} // namespace quordoc
