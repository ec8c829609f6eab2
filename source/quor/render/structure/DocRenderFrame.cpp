// The view frame by frame: update, drawing, the drawing surface, settings, the loader
// and its results, and the idle re-render.
#include "render/structure/DocRenderImpl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "interface/Document.h"
#include "interface/Log.h"
#include "interface/QuorException.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/SectionPageCache.h"
#include "services/Canvas.h"
#include "services/FrameInformation.h"
#include "services/Interaction.h"
#include "services/Services.h"

namespace quor {
namespace {

// Drives one view of a document through its frames. update() first takes finished layouts from the
// loader, then hands the frame to an open viewer or advances the page itself, and render() draws
// that page and arms an idle timer that later update() calls count down. A revision number ties
// the parts together: changing the canvas or relaying out for new settings raises it, and loader
// results stamped with an older one are dropped. m_pageMutex guards the current page, so code that
// already holds it passes the page on directly.
typedef boost::shared_lock<boost::shared_mutex> SharedHold;

// Both timeouts are in microseconds, because idleTick() adds up the elapsed time given to
// update(): 200000 is 200 ms and 300000 is 300 ms. setupPreloader() picks one of them for each
// document.
const int64_t kIdleTimeout = 200000;
const int64_t kFixedLayoutIdleTimeout = 300000;
const int32_t kOverlayIcon = 10;

// The gesture handler's milliseconds: the elapsed microseconds clamped to what a signed
// 32-bit count holds, so a long frame never wraps to a negative time.
int32_t gestureMilliseconds(int64_t elapsedMicroseconds)
{
    int64_t clamped = elapsedMicroseconds;
    if (clamped < 0) clamped = 0;
    // The clamp is applied before the division, so the largest answer is 2147483 ms. A 16667
    // microsecond frame gives 16, and anything under 1000 microseconds gives 0.
    if (clamped > std::numeric_limits<int32_t>::max()) clamped = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(clamped) / 1000;
}

// The scale that draws a view of the settings' size into the target at the target's corner,
// whole and undistorted; 0 for a target without area (the canvas itself) or the view's own
// box at the canvas's origin.
float targetScale(const Rectangle &target, const Settings *settings)
{
    // Written as a negated comparison so that a NaN width or height is turned away as well as zero
    // and negative ones.
    if (!settings || !(target.width > 0) || !(target.height > 0)) return 0;
    const int32_t width = settings->width().value, height = settings->height().value;
    if (width <= 0 || height <= 0) return 0;
    // The smaller ratio wins, so the whole view fits: a 600 by 800 view in a 300 by 300 target has
    // ratios 0.5 and 0.375 and is drawn at 0.375, leaving part of the width unused.
    const float scale = std::min(target.width / static_cast<float>(width), target.height / static_cast<float>(height));
    if (!std::isfinite(scale)) return 0;
    return scale == 1.0f && target.x == 0 && target.y == 0 ? 0 : scale;
}

// A selection is redrawn while a gesture moves it and once for every picture it publishes;
// its redraw flag is polled every frame so a moved loupe is taken once.
bool selectionWantsFrame(SelectionHandler &handler)
{
    // The flag is read into a local first; written as one condition with isSelecting() in front,
    // the short circuit would skip the poll during a gesture.
    const bool due = handler.needsRedraw();
    return due || handler.isSelecting();
}

// Runs the visitor over the extra selections until it returns false; empty entries are skipped.
// The shared lock is held during each call, so a visitor must not take selectionLock exclusively
// or it would wait on itself.
template <class Visit>
void forEachExtraSelection(ViewState &state, Visit visit)
{
    SharedHold hold(state.selectionLock);
    for (const std::shared_ptr<SelectionHandler> &handler : state.extraSelections)
        if (handler && !visit(*handler)) break;
}

}  // namespace

// The drawing surface.

bool DocRenderImpl::setGraphicsContext(const std::shared_ptr<AbstractGC> &gc, int32_t width, int32_t height)
{
    std::shared_ptr<__AbstractCanvas> canvas = m_state->canvas;
    std::shared_ptr<AbstractGC> current = canvas ? canvas->getGraphicsContext() : nullptr;
    // The same context at the same size keeps the present canvas, so the revision stays as it is
    // and no loader work is thrown away.
    if (current && gc && current->isSame(*gc) && canvas->getWidth() == width && canvas->getHeight() == height)
        return true;
    // setCanvas() clears ownsCanvas, so the flag has to be set from its result afterwards. It ends
    // up true just for a canvas created here, and false when no canvas could be made;
    // releaseResources() relies on it to know what it may drop.
    m_state->ownsCanvas = setCanvas(services().graphics->createCanvas(gc, width, height));
    if (gc && gc->getType() == kGraphicsOpenGL) {
        if (m_viewer) m_viewer->setGraphicsContext(gc, width, height);
        if (ownLoader()) services().resources->setPreloaderGLContext(ownLoader(), false, gc);
    }
    return m_state->ownsCanvas;
}

bool DocRenderImpl::setCanvas(const std::shared_ptr<__AbstractCanvas> &canvas)
{
    // The page lock is held throughout; the section cache's lock may be taken inside it
    // (never the other way round: the cache's trim reads the section mirror instead).
    std::lock_guard<std::mutex> hold(m_pageMutex);
    // Raised before anything else changes, so layouts still under way for the old canvas no longer
    // match when collectResults() compares revisions.
    ++m_state->revision;
    std::shared_ptr<__AbstractCanvas> old = m_state->canvas;
    Document *document = m_state->document;
    ContentServices &content = *services().content;
    bool oldGL = old && old->isGL();
    bool newGL = canvas && canvas->isGL();
    if (oldGL || newGL) {
        std::shared_ptr<AbstractGC> a = old ? old->getGraphicsContext() : nullptr;
        std::shared_ptr<AbstractGC> b = canvas ? canvas->getGraphicsContext() : nullptr;
        // Two canvases on the same context can go on sharing graphics, so the registry is
        // refreshed and nothing is thrown away. A missing canvas or context on either side counts
        // as a change.
        if (a && b && a->isSame(*b)) {
            if (document) content.refreshContainerRegistry(document->getContainerRegistry());
        } else {
            // Runs while m_state->canvas is still the old canvas; the new one is stored only
            // further down.
            invalidateGraphics();
            // Moved from one GL context to another: the cached textures are made again.
            if (oldGL && newGL) services().resources->markTexturesStale();
        }
    } else if (document) {
        content.refreshContainerRegistry(document->getContainerRegistry());
    }
    m_state->canvas = canvas;
    // A canvas handed in from outside belongs to the caller. setGraphicsContext() sets the flag
    // again for one it made itself.
    m_state->ownsCanvas = false;
    if (m_state->selection) m_state->selection->setCanvas(canvas);
    if (m_state->multiSelectionOn.load())
        forEachExtraSelection(*m_state, [&](SelectionHandler &handler) {
            handler.setCanvas(canvas);
            return true;
        });
    // Null is a valid way to detach: the selections have been told and the old canvas let go by
    // now, and false reports that there is nothing to draw on.
    if (!canvas) return false;
    // The current page is passed directly because m_pageMutex is held here and is not recursive.
    // The call also disarms the idle timer until the page has been drawn on the new canvas.
    pageShownFor(m_currentPage);
    return true;
}

// Drops the graphics held by selections, cached sections, the document's container registry and
// the icon cache, then flushes the GL resources last, once their holders have let go. setCanvas()
// calls this with m_pageMutex held, so nothing in here may take that lock.
void DocRenderImpl::invalidateGraphics()
{
    if (m_state->selection) m_state->selection->dropGraphics();
    forEachExtraSelection(*m_state, [](SelectionHandler &handler) {
        handler.dropGraphics();
        return true;
    });
    if (m_sections) m_sections->releasePageResources();
    if (m_state->document) services().content->dropRegistryGraphics(m_state->document->getContainerRegistry());
    GraphicsServices &graphics = *services().graphics;
    graphics.emptyIconCache();
    graphics.flushGLResources();
}

void DocRenderImpl::releaseResources()
{
    if (m_viewer) m_viewer->releaseResources();
    invalidateGraphics();
    // Only a canvas created by setGraphicsContext() is let go; one supplied through setCanvas()
    // stays in place for its owner to remove.
    if (m_state->ownsCanvas && m_state->canvas) {
        m_state->canvas.reset();
        m_state->ownsCanvas = false;
    }
    ResourceServices &resources = *services().resources;
    if (ownLoader() && resources.isPreloaderRunning(ownLoader()))
        resources.setPreloaderGLContext(m_preloader, true, nullptr);
}

// The frame.

int64_t DocRenderImpl::advanceFrameClock(int64_t elapsedMicroseconds)
{
    // Steps that go back count nothing; the clock saturates instead of wrapping.
    if (elapsedMicroseconds > 0)
        m_frameClock = m_frameClock > INT64_MAX - elapsedMicroseconds ? INT64_MAX : m_frameClock + elapsedMicroseconds;
    return m_frameClock;
}

// The order matters: loader results come first so the page sees them, an open viewer then takes
// the whole frame, selection page turns come before the page is copied, and the idle timer runs
// last because it needs to know whether this frame asked for a redraw.
ResultCode DocRenderImpl::update(int64_t elapsedMicroseconds)
{
    return translateExceptions([&]() -> ResultCode {
        std::pair<DocRenderImpl *, int32_t> revision = getRevision();
        collectResults(revision.second, revision.first);

        if (m_viewer) {
            ResultCode result = m_viewer->update(elapsedMicroseconds);
            int32_t state = m_viewer->getViewerState();
            // State 4 is kept in m_viewerState because the viewer is closed right after and can't
            // be asked again. States 2 and 4 both close it, and the result was fetched beforehand
            // so it can still be returned.
            if (state == 4) m_viewerState = 4;
            if (state == 4 || state == 2) closeViewer();
            return result;
        }

        // A selection dragged at the page edge turns pages.
        std::shared_ptr<SelectionGestureHandler> gestures = m_state->selectionGestures;
        std::shared_ptr<SelectionHandler> selection = m_state->selection;
        // The gesture handler gets no tick while the main selection is in state 1, so no page is
        // turned in that state.
        if (gestures && !(selection && selection->getState() == 1)) {
            int32_t answer = gestures->tick(gestureMilliseconds(elapsedMicroseconds));
            if (answer == 1 || answer == 2) {
                bool forward = answer == 1;
                // The pointer is copied under its mutex and called after the lock is released, so
                // a delegate that replaces itself from within the call does not deadlock.
                TurnDelegate *delegate = nullptr;
                {
                    std::lock_guard<std::mutex> hold(m_state->turnDelegateMutex);
                    delegate = m_state->turnDelegate;
                }
                if (delegate) {
                    if (forward) delegate->turnForward();
                    else delegate->turnBackward();
                } else {
                    // Without a delegate the view turns the page itself and ends the frame with a
                    // redraw; the rest of the update waits for the next frame. With a delegate the
                    // frame carries on below.
                    if (forward) goToNextPage(true, true);
                    else goToPreviousPage(true, true);
                    return kResultRedraw;
                }
            }
        }

        std::shared_ptr<__AbstractCanvas> canvas = m_state->canvas;
        if (canvas && canvas->isGL()) services().graphics->flushGLResources();

        DocumentPage page = copyCurrentPage();
        std::shared_ptr<RenderDocPage> docPage = page.getRenderDocPage();
        ContainerServices &containers = *services().containers;
        // Read before page.update() so that the two values can be compared afterwards; zoomEnded()
        // is reported once, in the frame where the zoom goes from on to off. True also implies
        // docPage is set, which the later check depends on.
        bool zoomedBefore = docPage && containers.isPageZoomed(*docPage);

        // The page's animations run on the view's frame clock.
        FrameInformation frame;
        frame.time = advanceFrameClock(elapsedMicroseconds);
        ResultCode result = page.update(&frame, m_paused, canvas, !m_gestureActive.load());

        if (zoomedBefore && !containers.isPageZoomed(*docPage)) m_state->navHandlers.zoomEnded();

        std::shared_ptr<PageStateSet> set = page.getPageObject();
        if (set && set->isReady()) {
            // The main selection can turn any result into a redraw, while the extra ones are asked
            // only after a plain success, so they never hide a failure of the page.
            if (selection && selectionWantsFrame(*selection)) {
                result = kResultRedraw;
            } else if (result == kResultSuccess) {
                forEachExtraSelection(*m_state, [&](SelectionHandler &handler) {
                    if (!selectionWantsFrame(handler)) return true;
                    // One selection that wants a frame is enough, so the visitor stops the walk by
                    // returning false.
                    result = kResultRedraw;
                    return false;
                });
            }
        }

        if (canvas && docPage)
            services().content->updatePlugins(this, *docPage, canvas->getWidth(), canvas->getHeight());

        std::shared_ptr<Settings> settings = m_state->settings;
        // m_renderIncomplete comes from the latest render() that drew the page, so the idle work
        // learns whether that drawing was complete.
        if (settings && settings->getPreloading())
            idleTick(page, elapsedMicroseconds, result == kResultRedraw, !m_renderIncomplete);
        return result;
    });
}

// Draws the page, then what lies on top of it: an overlay viewer if one is open, otherwise the
// selections and the icon. A clip with both sides nonzero is sent to renderRegion(), which does
// neither the overlays nor the idle timer.
ResultCode DocRenderImpl::render(int32_t drawParameters, const Rectangle &target, const Rectangle &clip)
{
    if (clip.width != 0 && clip.height != 0) return renderRegion(target, clip);
    return translateExceptions([&]() -> ResultCode {
        ViewState &state = *m_state;
        if (state.timingOn)
            state.frameStart = std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
        // A viewer that is not an overlay replaces the page entirely. An overlay viewer needs the
        // page beneath it and is rendered further down, after page.draw().
        if (m_viewer && !m_viewer->isOverlayViewer()) return m_viewer->render(drawParameters, Rectangle(), Rectangle());

        DocumentPage page = copyCurrentPage();
        std::shared_ptr<__AbstractCanvas> canvas = state.canvas;
        bool fullQuality = !m_gestureActive.load();
        if (canvas && canvas->isGL()) services().graphics->flushGLResources();
        if (canvas) canvas->setFullQuality(fullQuality);

        std::shared_ptr<RenderDocPage> docPage = page.getRenderDocPage();
        if (!docPage) {
            setDrawnMark(page, kResultNegative);
            return kResultNegative;
        }
        ContainerServices &containers = *services().containers;
        // Paired with endPanZoomDraw() below; a new early return between the two would leave the
        // pair open.
        containers.beginPanZoomDraw(*docPage, true);
        bool incomplete = false;
        ResultCode result = kResultFailure;
        {
            // A target of a size of its own gets the page as the view shows it, scaled.
            const float scale = canvas ? targetScale(target, state.settings.get()) : 0;
            // The guard exists only when a scale applies, and a positive scale implies a canvas,
            // so the calls below need no null check. It ends with this block, before the overlays
            // and the icon are drawn.
            std::unique_ptr<CanvasFrameGuard> frame(scale > 0 ? new CanvasFrameGuard(*canvas) : nullptr);
            if (frame) {
                canvas->translate(target.x, target.y);
                canvas->scale(scale, scale);
            }
            result = page.draw(drawParameters, canvas, m_paused, &incomplete, fullQuality);
        }
        m_renderIncomplete = incomplete;
        containers.endPanZoomDraw(*docPage);

        // With an overlay viewer the frame ends here, so the idle timer, the selection overlays,
        // the frame timing, the icon and the drawn mark are all passed over.
        if (m_viewer) return m_viewer->render(drawParameters, Rectangle(), Rectangle());

        if (result != kResultNegative) armIdle();
        std::shared_ptr<Settings> settings = state.settings;
        // With separate overlays the caller draws them through drawOverlays() instead, so they are
        // not drawn twice.
        if (settings && !settings->getSeparateOverlays() && result == kResultSuccess) runOverlays(page);
        if (state.timingOn) services().interaction->recordFrame(this, state.frameStart, canvas.get());
        if (state.overlayIconOn && canvas) {
            // Five hundredths of an inch at the view's resolution: 160 dpi gives 8 pixels, and the
            // fallback of 72 gives 3.6.
            float size = static_cast<float>((settings ? settings->getDpi() : 72) * 0.05);
            services().graphics->drawStandardIcon(*canvas, kOverlayIcon, size, size);
        }
        setDrawnMark(page, result);
        return result;
    });
}

ResultCode DocRenderImpl::renderRegion(const Rectangle &target, const Rectangle &clip)
{
    return translateExceptions([&]() -> ResultCode {
        DocumentPage page = copyCurrentPage();
        std::shared_ptr<__AbstractCanvas> canvas = m_state->canvas;
        if (canvas) canvas->setFullQuality(!m_gestureActive.load());
        ResultCode result = page.drawRegion(canvas, target, clip);
        setDrawnMark(page, result);
        return result;
    });
}

// Records whether the latest drawing succeeded; drawOverlays() reads the mark so that overlays are
// not put over a page that was not drawn.
void DocRenderImpl::setDrawnMark(const DocumentPage &page, ResultCode result)
{
    if (std::shared_ptr<PageStateSet> set = page.getPageObject()) set->drawnMark = result == kResultSuccess ? 1 : 0;
}

ResultCode DocRenderImpl::drawOverlays()
{
    return translateExceptions([&]() -> ResultCode {
        DocumentPage page = copyCurrentPage();
        std::shared_ptr<PageStateSet> set = page.getPageObject();
        // Only a page state that exists and is unmarked fails; a page without one passes. Success
        // below therefore does not mean something was drawn, since overlays that are not separate
        // are left to render().
        if (set && !set->drawnMark) return kResultFailure;
        std::shared_ptr<Settings> settings = m_state->settings;
        if (settings && settings->getSeparateOverlays()) runOverlays(page);
        return kResultSuccess;
    });
}

// Draws from the bottom up: extra selections, then the main one, then the annotation interface,
// which appears only when something is selected or it is already visible. Reached from render() or
// drawOverlays() depending on the separate overlays setting.
void DocRenderImpl::runOverlays(const DocumentPage &page)
{
    ViewState &state = *m_state;
    std::shared_ptr<RenderDocPage> docPage = page.getRenderDocPage();
    ContainerServices &containers = *services().containers;
    if (docPage) containers.beginPanZoomDraw(*docPage, false);
    forEachExtraSelection(state, [](SelectionHandler &handler) {
        handler.draw();
        return true;
    });
    std::shared_ptr<SelectionHandler> selection = state.selection;
    if (selection) selection->draw();
    std::shared_ptr<AnnotationUI> ui = state.annotationUi;
    if (state.annotationUiOn && ui && ((selection && selection->hasSelection()) || ui->isVisible())) {
        std::shared_ptr<Settings> settings = state.settings;
        ui->draw(settings ? settings->getDpi() : 72, state.canvas.get());
    }
    if (docPage) containers.endPanZoomDraw(*docPage);
}

// Settings.

ResultCode DocRenderImpl::setSettings(const Settings &settings)
{
    return translateExceptions([&]() -> ResultCode {
        // Checked before anything is touched, so invalid settings leave the view as it was.
        if (!settings.isValid()) return kResultLoadFailure;
        ViewState &state = *m_state;
        ResourceServices &resources = *services().resources;

        // Only the owner of a loader starts and stops it; the viewers work on this view's.
        if (settings.getPreloading()) {
            // Viewers can be nested, so the whole chain is walked; those without a loader of their
            // own are skipped.
            for (DocRenderImpl *viewer = m_viewer; viewer; viewer = viewer->m_viewer)
                if (viewer->ownLoader()) resources.startPreloader(viewer->ownLoader());
            if (ownLoader()) resources.startPreloader(ownLoader());
        } else {
            pause();
            for (DocRenderImpl *viewer = m_viewer; viewer; viewer = viewer->m_viewer)
                if (viewer->ownLoader()) resources.stopPreloader(viewer->ownLoader());
            if (ownLoader()) resources.stopPreloader(ownLoader());
        }

        if (settings.getAnnotationUi() != state.annotationUiOn) {
            state.annotationUiOn = settings.getAnnotationUi();
            if (state.selection)
                state.selection->setAnnotationUI(state.annotationUiOn ? state.annotationUi
                                                                      : std::shared_ptr<AnnotationUI>());
        }
        if (settings.getOverlayIcon() != state.overlayIconOn) state.overlayIconOn = settings.getOverlayIcon();

        // The styles are taken from the caller's settings and cleared from the stored copy. They
        // are applied at the very end, when any new layout is in place.
        std::shared_ptr<HighlightStyleTable> styles = settings.highlightStyles();
        std::shared_ptr<Settings> copy = std::make_shared<Settings>(settings);
        copy->clearHighlightStyles();

        if (state.annotationUiOn && !state.decorationCallback && state.annotationUi && state.document) {
            services().interaction->registerDecorationListener(*state.document, state.annotationUi);
            state.annotationUi->bindView(this);
        }

        std::shared_ptr<Settings> old = state.settings;
        // applySettings() gets the old settings as well and answers whether the pages must be laid
        // out again. Without root properties the answer is no and the values are just stored.
        bool visible = state.rootProperties && state.rootProperties->applySettings(*copy, old.get());
        if (!visible) {
            // Nothing to lay out again; the view still reads the new values from now on.
            state.settings = copy;
        } else {
            flushNotification();
            DocumentPage from = copyCurrentPage();
            state.navHandlers.beforeRelayout(from);
            // Raised before the sections are dropped and the loader's work cancelled, so a layout
            // finished in between with the old settings is refused by collectResults().
            ++state.revision;
            state.settings = copy;
            // This reference keeps the old page state alive while dropSections() empties the
            // cache; its state is carried over to the new page below.
            std::shared_ptr<PageStateSet> kept = from.getPageObject();
            dropSections(false, copy);
            cancelLoaderWork();

            // showPosition() gets a copy and the member is put back afterwards, so repeated
            // settings changes can't let the reading position drift to wherever the new page
            // happens to begin.
            quorsdk::Position saved = m_currentPosition;
            showPosition(saved);
            m_currentPosition = saved;

            DocumentPage shown;
            {
                std::lock_guard<std::mutex> hold(m_pageMutex);
                shown = m_currentPage;
                std::shared_ptr<PageStateSet> now = shown.getPageObject();
                // adoptState() stands first so that it runs even when m_zoomedNavigation alone
                // would decide the condition.
                if (kept && now && (now->adoptState(*kept) || m_zoomedNavigation)) pageShownFor(shown);
            }
            if (!shown.isEmpty() && !shown.isPlaceholder()) {
                if (state.selection) state.selection->refreshSelection();
                forEachExtraSelection(state, [](SelectionHandler &handler) {
                    handler.refreshSelection();
                    return true;
                });
            }
            std::shared_ptr<RenderDocPage> docPage = shown.getRenderDocPage();
            if (m_viewer) {
                m_viewer->setViewerResource(docPage ? services().containers->getPageResource(*docPage) : nullptr);
                m_viewer->setSettings(*copy);
            }
            if (docPage) services().content->reattachPlugins(this, *docPage);
            // The notification carries the page from before the relayout, not the one now shown.
            postNotification(from, 3);
        }

        if (styles) applyDecorationStyles(true, *styles);
        return kResultSuccess;
    });
}

// The loader.

void DocRenderImpl::setupPreloader(Document &document, DocRenderImpl *view, bool preloadingOn)
{
    // The longer wait applies only to fixed-layout documents that don't support graphical
    // highlights; all others get 200 ms.
    m_idleTimeout = document.isFixedLayout() && !document.supportsGraphicalHighlights() ? kFixedLayoutIdleTimeout
                                                                                         : kIdleTimeout;
    if (isLogLevelEnabled(kLogLevelVerbose))
        logVerbose("DocRenderImpl::setupPreloader - Idle timeout set to %lld ms\n",
                   static_cast<long long>(m_idleTimeout / 1000));
    ResourceServices &resources = *services().resources;
    m_preloader = resources.createPreloader(document.getBookPtr(), view);
    if (preloadingOn) {
        if (m_viewer && m_viewer->ownLoader()) resources.startPreloader(m_viewer->ownLoader());
        if (m_preloader) resources.startPreloader(m_preloader);
    } else {
        pause();
        if (m_viewer && m_viewer->ownLoader()) resources.stopPreloader(m_viewer->ownLoader());
        if (m_preloader) resources.stopPreloader(m_preloader);
    }
}

// Called from update() and getSection() with the current revision, so a finished layout is in the
// cache before anyone looks a section up and lays it out anew.
void DocRenderImpl::collectResults(int32_t revision, DocRenderImpl *owner)
{
    // A take empties the loader's lists for everyone: only the loader's owner takes. A viewer
    // lays its own pages out where it asks for them.
    if (!ownLoader() || !m_sections) return;
    std::vector<LoaderResult> results;
    services().resources->takeResults(m_preloader, results);
    if (results.empty()) return;
    std::shared_ptr<Settings> settings = m_state->settings;
    bool pages = false;
    for (LoaderResult &result : results) {
        // Layouts made for another canvas or other settings are of no use any more.
        if (result.revision != revision || (result.owner && owner && result.owner != owner)) continue;
        // The state arrives without a tie to this view, so owner and settings are filled in before
        // the entry goes into the cache. A set of another type fails the cast and is cached as it
        // is.
        if (PageStateSet *set = dynamic_cast<PageStateSet *>(result.set.get())) {
            set->setOwner(asOwner());
            set->setSettings(settings);
        }
        if (result.section) {
            // An id of 0 means the result carries none, and it is then looked up from the section;
            // 0 is likewise turned away as an id in getSection().
            int32_t id = result.sectionId ? result.sectionId : services().pages->getSectionId(*result.section);
            m_sections->insert(SectionPageCache::Entry(result.section, id, result.set));
        }
        if (result.set) pages = true;
    }
    // The selections are reapplied once after the whole batch, and only if at least one accepted
    // result brought a page state.
    if (!pages) return;
    if (m_state->selection) m_state->selection->reapplySelection();
    forEachExtraSelection(*m_state, [](SelectionHandler &handler) {
        handler.reapplySelection();
        return true;
    });
}

void DocRenderImpl::collectZoomStates()
{
    if (!ownLoader()) return;
    std::pair<DocRenderImpl *, int32_t> revision = getRevision();
    std::vector<LoaderZoomState> states;
    services().resources->takeZoomStates(m_preloader, revision.first, revision.second, states);
    addZoomStates(states);
}

void DocRenderImpl::addZoomStates(const std::vector<LoaderZoomState> &states)
{
    for (const LoaderZoomState &zoom : states) {
        PageStateSet::StateKey key(zoom.key[0], zoom.key[1]);
        // A page already present under the key is kept, so with duplicates in the list the first
        // one wins.
        if (zoom.set && zoom.page && !zoom.set->hasPage(key)) zoom.set->addPage(key, zoom.page);
    }
}

std::shared_ptr<__RenderDocSection> DocRenderImpl::getSection(int32_t sectionId, bool create)
{
    if (sectionId == 0 || !m_sections) return nullptr;
    std::pair<DocRenderImpl *, int32_t> revision = getRevision();
    collectResults(revision.second, revision.first);
    return m_sections->getSection(sectionId, create);
}

std::shared_ptr<PageStateSet> DocRenderImpl::getPageState(const std::shared_ptr<__RenderDocSection> &section)
{
    if (!section || !m_sections) return nullptr;
    return std::dynamic_pointer_cast<PageStateSet>(m_sections->getFirstPage(section));
}

DocRenderImpl *DocRenderImpl::requestOwner(DocRenderImpl *stateOwner)
{
    // A viewer's work is its own: laid out over its single section and kept from the view.
    return m_ownsPreloader ? stateOwner : this;
}

bool DocRenderImpl::onLoaderThread()
{
    // Posting to the loader from its own thread and waiting would never end: the loader's
    // own requests are worked where they are made. So are a viewer's: their results would
    // land in lists that only the loader's owner takes.
    return !ownLoader() || services().resources->isLoaderThread(m_preloader);
}

void DocRenderImpl::requestLayoutPages(const std::shared_ptr<PageStateSet> &set)
{
    if (!set) return;
    // Off the loader's thread the work is posted to the loader. On it, or for a viewer without its
    // own loader, the same request is built by hand and worked at once.
    if (!onLoaderThread()) {
        services().resources->layoutPages(m_preloader, set, 0);
        return;
    }
    PageLayoutRequest request;
    request.set = set;
    request.settings = m_state->settings;
    std::pair<DocRenderImpl *, int32_t> revision = getRevision();
    request.owner = requestOwner(revision.first);
    request.revision = revision.second;
    services().resources->performNow(request);
}

// Unlike the other requests, this one takes owner and revision from the caller, so the result is
// stamped with the revision the caller started from, even if the view's has moved on since.
void DocRenderImpl::requestLayoutFromStructure(const std::shared_ptr<__RenderDocSection> &section,
                                               const std::shared_ptr<PageStateSet> &set, int32_t kind, bool flagA,
                                               bool flagB, bool flagC, DocRenderImpl *owner, int32_t revision)
{
    PageLayoutRequest request;
    request.section = section;
    request.set = set;
    request.kind = kind;
    request.flags[0] = flagA;
    request.flags[1] = flagB;
    request.flags[2] = flagC;
    request.owner = owner;
    request.revision = revision;
    request.settings = m_state->settings;
    if (onLoaderThread()) services().resources->performNow(request);
    else services().resources->layoutPageFromStructure(m_preloader, request);
}

void DocRenderImpl::requestPrepareState(const std::shared_ptr<PageStateSet> &set, const PageStateSet::StateKey &key)
{
    if (!set) return;
    PageLayoutRequest request;
    request.kind = 3;
    request.set = set;
    request.key[0] = key.containerId;
    request.key[1] = key.ordinal;
    request.settings = m_state->settings;
    // The request carries the canvas because this kind of work also renders, not just lays out.
    request.canvas = m_state->canvas;
    std::pair<DocRenderImpl *, int32_t> revision = getRevision();
    request.owner = requestOwner(revision.first);
    request.revision = revision.second;
    if (onLoaderThread()) services().resources->performNow(request);
    else services().resources->layoutAndRenderState(m_preloader, request);
}

void DocRenderImpl::forgetSection(int32_t sectionId)
{
    // The cache call is finished before the page lock is taken, so the two are not nested here. An
    // id the cache doesn't hold leaves the current page alone.
    if (!m_sections || !m_sections->removeSection(sectionId)) return;
    std::lock_guard<std::mutex> hold(m_pageMutex);
    if (m_currentPage.getSectionId() == sectionId) setCurrentPageLocked(DocumentPage());
}

// The idle re-render.

void DocRenderImpl::pageShown() { pageShownFor(copyCurrentPage()); }

void DocRenderImpl::pageShownFor(const DocumentPage &page)
{
    std::shared_ptr<Settings> settings = m_state->settings;
    if (settings && settings->getPreloading()) {
        DocumentPage shown = page;
        shown.prepareForDisplay(m_paused);
    }
    // A newly shown page has had no idle work, and the timer stays off until render() arms it, so
    // the wait is counted from the first drawing.
    m_idleDone = false;
    m_idleArmed = false;
}

void DocRenderImpl::armIdle()
{
    // Further renders while the timer is armed don't restart the count; otherwise a view drawn
    // every frame would never reach its timeout.
    if (m_idleArmed) return;
    m_idleArmed = true;
    m_idleElapsed = 0;
}

void DocRenderImpl::idleTick(const DocumentPage &page, int64_t elapsed, bool redrawPending, bool renderComplete)
{
    if (!m_idleArmed) return;
    m_idleElapsed += elapsed;
    // The time must exceed the timeout: with 200000 and frames of 16667 microseconds the twelfth
    // frame reaches 200004 and runs the work. A pending redraw only postpones it, since the
    // elapsed time is kept and the next quiet frame goes through.
    if (m_idleElapsed <= m_idleTimeout || redrawPending) return;
    DocumentPage idle = page;
    idle.runIdleWork(!m_idleDone, renderComplete, !m_gestureActive.load(), m_state->canvas);
    // Later runs for the same page pass false as the first argument until pageShownFor() resets
    // this. Disarming means the work isn't repeated until another render() arms the timer and sets
    // the count back to 0.
    m_idleDone = true;
    m_idleArmed = false;
}

}  // namespace quor
