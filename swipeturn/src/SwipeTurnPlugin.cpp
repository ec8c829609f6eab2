/*
 * Slides the document's pages sideways with the finger, using three offscreen images: left, centre
 * and right. UISendEvent feeds touch data to the SlideTransitionState; preRenderLoopPass reads its
 * progress, navigates to the neighbour coming into view and gives the stage that image to render
 * into; drawFrame draws the shifted images and advances the animation; postRenderLoopPass
 * exchanges the images once the slide has finished. Changes to the images and to m_pagePosition
 * are made under m_pluginLock. The state's lock and m_rectLock may be taken while it is held, but
 * it must not be taken while holding either of them.
 */
#include "SwipeTurnPlugin.h"

#include "RenderedPage.h"
#include "SlideShaders.h"

#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/Exception.h>
#include <Vesk/Core/GLSLProgram.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/RenderingStage.h>
#include <Vesk/Core/SettingsHandler.h>
#include <Vesk/Utils/GLESDrawingHelper.h>

#include <GLES2/gl2.h>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace Vesk {
namespace Plugin {

using Types::Rect25D;
using Utils::toPixel;

namespace {

// boost::mutex cannot be locked twice by one thread, so code that runs with m_pluginLock held,
// such as moveTo and endGesture, must not take it again.
typedef boost::lock_guard<boost::mutex> Lock;

// Progress beyond which the neighbour on that side is prepared.
double const kPrepareThreshold = 0.01;
// Progress beyond which a finished transition is a turn.
double const kTurnThreshold = 0.5;
// The spinner's radius as a share of the larger side of the plug-in.
double const kSpinnerShare = 0.018;
// Tap regions as a share of the width from either edge, upright and lying.
double const kPortraitTapShare = 0.25;
float const kLandscapeTapShare = 0.15f;
// The x translation (column-major) of the pmv matrix.
int const kTranslateX = 12;

// Shows wherever no page image covers the view, for instance when a neighbour has no image yet.
Types::Color slideBackground()
{
    return Types::Color(static_cast<unsigned char>(111), static_cast<unsigned char>(113),
                        static_cast<unsigned char>(121), static_cast<unsigned char>(255));
}

SlideTransitionState::TimePoint steadyNow() { return boost::chrono::steady_clock::now(); }

boost::shared_ptr<Core::OffscreenBuffer> plainBuffer(int width, int height, Types::Color const& clearColor)
{
    return boost::make_shared<Core::OffscreenBuffer>(width, height, clearColor, false);
}

void printLine(char const* text)
{
    // The text goes through "%s", so a percent sign in it is not read as a format; the flush
    // brings the line out at once even when stdout is buffered.
    std::printf("%s", text);
    std::fflush(stdout);
}

// Options with every missing piece filled with its default.
SwipeTurnPlugin::Options complete(SwipeTurnPlugin::Options options)
{
    // A null shader text or an empty function counts as missing, so the rest of the class can use
    // all four without testing them.
    SwipeTurnPlugin::Options const defaults;
    if (!options.clock)
        options.clock = defaults.clock;
    if (!options.vertexShader)
        options.vertexShader = defaults.vertexShader;
    if (!options.fragmentShader)
        options.fragmentShader = defaults.fragmentShader;
    if (!options.makeBuffer)
        options.makeBuffer = defaults.makeBuffer;
    return options;
}

} // namespace

SwipeTurnPlugin::Options::Options()
    : clock(&steadyNow), vertexShader(kSlideVertexShader), fragmentShader(kSlideFragmentShader),
      makeBuffer(&plainBuffer)
{
}

// m_transitionState is built from m_options.clock, so m_options has to be declared before it in
// the class: members are initialised in order of declaration.
SwipeTurnPlugin::SwipeTurnPlugin(Options const& options)
    : m_options(complete(options)), m_pmvLocation(-1), m_vertexLocation(-1), m_uvLocation(-1),
      m_samplerLocation(-1), m_vertexBuffer(0), m_spinnerNeedsRedraw(false), m_pageNeedsRedraw(false),
      m_spinnerEnabled(true), m_pagePosition(eCentrePage),
      m_transitionState(new SlideTransitionState(m_options.clock)), m_redraw(false)
{
    // i % 5 == 0 picks elements 0, 5, 10 and 15, the diagonal of the identity matrix. Afterwards
    // drawFrame changes element 12 alone.
    for (int i = 0; i < 16; ++i)
        m_pmv[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

SwipeTurnPlugin::~SwipeTurnPlugin() {}

std::string const SwipeTurnPlugin::getName() const { return "SwipeTurnPlugin"; }

boost::any const SwipeTurnPlugin::execute(boost::any const&) { return boost::any(); }

// Neither call turns anything; a slide here starts from touch data through UISendEvent.
bool SwipeTurnPlugin::gotoNextPage() { return false; }
bool SwipeTurnPlugin::gotoPreviousPage() { return false; }

void SwipeTurnPlugin::setSpinnerEnabled(bool enabled) { m_spinnerEnabled.store(enabled); }
bool SwipeTurnPlugin::isSpinnerEnabled() const { return m_spinnerEnabled.load(); }

// Returns a copy under a lock of its own. The tap test gets here while the transition state's lock
// is held, so taking m_pluginLock instead could deadlock with a thread that holds it and calls
// into the state.
Rect25D SwipeTurnPlugin::getRect() const
{
    Lock lock(m_rectLock);
    return m_sharedRect;
}

void SwipeTurnPlugin::setRect(Rect25D const& rect)
{
    // The base class keeps its own rectangle; m_sharedRect is the copy that getRect hands to the
    // other threads.
    PageTransitionPlugin::setRect(rect);
    Lock lock(m_rectLock);
    m_sharedRect = rect;
}

void SwipeTurnPlugin::setRedraw() { m_redraw.store(true); }

bool SwipeTurnPlugin::needsRedraw(TimePoint const&) { return m_redraw.load() || needsRedrawFlag; }

// ---- host and bus ------------------------------------------------------------------------------

boost::shared_ptr<Core::EventHandler> SwipeTurnPlugin::eventBus() const
{
    boost::shared_ptr<Core::PluginHost> const host = getPluginHost().lock();
    return host ? host->getEventHandler().lock() : boost::shared_ptr<Core::EventHandler>();
}

boost::shared_ptr<Core::EventObserver> SwipeTurnPlugin::asObserver()
{
    // The result shares ownership with the plug-in but points at its EventObserver base.
    // shared_from_this needs the plug-in to be held by a shared_ptr already, so this cannot be
    // used in the constructor or destructor.
    return boost::shared_ptr<Core::EventObserver>(shared_from_this(), static_cast<Core::EventObserver*>(this));
}

void SwipeTurnPlugin::attached()
{
    if (boost::shared_ptr<Core::EventHandler> const bus = eventBus()) {
        bus->registerListener(Core::Event::eFrameDrawn, asObserver());
        bus->registerListener(Core::Event::eQueuedNavigationFailed, asObserver());
    }
}

void SwipeTurnPlugin::detaching()
{
    // The same two event types as in attached; a type added there has to be added here too.
    if (boost::shared_ptr<Core::EventHandler> const bus = eventBus()) {
        bus->deregisterListener(Core::Event::eFrameDrawn, asObserver());
        bus->deregisterListener(Core::Event::eQueuedNavigationFailed, asObserver());
    }
}

void SwipeTurnPlugin::notifyEvent(Core::Event const& event)
{
    switch (event.getType()) {
    case Core::Event::eFrameDrawn:
        renderingComplete();
        break;
    case Core::Event::eQueuedNavigationFailed:
        onAsyncNavigationFailed();
        break;
    default:
        break;
    }
}

void SwipeTurnPlugin::postEvent(Core::Event::EventType type, boost::any const& data)
{
    // Without a host or a bus the event is dropped silently.
    if (boost::shared_ptr<Core::EventHandler> const bus = eventBus())
        bus->postEvent(Core::Event(type, data, false));
}

// ---- gestures ----------------------------------------------------------------------------------

boost::shared_ptr<Core::UIHandle> SwipeTurnPlugin::UIStartTransaction(float x, float y,
                                                                      Core::UIData::TransactionType type)
{
    if (type != Core::UIData::Touch)
        return boost::shared_ptr<Core::UIHandle>();
    // An overlapping transaction gets a handle of its own and leaves the running gesture alone.
    if (boost::atomic_load(&m_currentTransaction))
        return boost::make_shared<Core::UIHandle>();
    // Without a host no gesture is recorded, so the data sent for this plain handle are consumed
    // without effect.
    boost::shared_ptr<Core::PluginHost> const host = getPluginHost().lock();
    if (!host)
        return boost::make_shared<Core::UIHandle>();
    boost::shared_ptr<SlideTransitionState::Transaction> const transaction =
        m_transitionState->beginGesture(host->getNavigationHandler(), x, y);
    boost::atomic_store(&m_currentTransaction, transaction);
    return transaction;
}

bool SwipeTurnPlugin::UISendEvent(boost::shared_ptr<Core::UIHandle> handle, Core::UIData const& data)
{
    // Also empty once hostSizeChanged or a failed navigation has dropped the gesture; what the
    // finger still sends is then consumed and ignored.
    if (!boost::atomic_load(&m_currentTransaction))
        return true;
    // The plain handle of an overlapping transaction: its data are taken without effect.
    if (handle && !boost::dynamic_pointer_cast<SlideTransitionState::Transaction>(handle))
        return true;
    bool const consumed = m_transitionState->handleEvent(handle, data, getRect(), *this);
    if (consumed) {
        m_pageNeedsRedraw.store(true);
        setRedraw();
    }
    return consumed;
}

void SwipeTurnPlugin::UIEndTransaction(boost::shared_ptr<Core::UIHandle> handle)
{
    if (!handle)
        return;
    Lock lock(m_pluginLock);
    endGesture();
}

// The caller holds m_pluginLock. A page dragged back to exactly 0 starts no animation, so
// postRenderLoopPass would not bring the navigation back from a neighbour prepared during the
// drag; that is done here.
void SwipeTurnPlugin::endGesture()
{
    m_transitionState->release();
    if (m_transitionState->getProgress() == 0 && m_transitionState->isIdle() && m_pagePosition != eCentrePage)
        moveTo(eCentrePage);
    setRedraw();
    m_pageNeedsRedraw.store(true);
    boost::atomic_store(&m_currentTransaction, boost::shared_ptr<SlideTransitionState::Transaction>());
}

bool SwipeTurnPlugin::isWithinTapTransitionRegion(float x, float y) const
{
    boost::shared_ptr<Core::PluginHost> const host = getPluginHost().lock();
    if (!host)
        return false;
    if (boost::shared_ptr<Core::SettingsHandler> settings = host->getSettingsHandler()) {
        // The top band belongs to the reading chrome.
        float const threshold =
            std::round(static_cast<float>(settings->getSettings(Core::eOrientationCurrent).getTopTapThresholdForChrome() *
                                          host->getBackingScaleFactor()));
        if (threshold > y)
            return false;
    }
    float const width = static_cast<float>(getRect().getWidth());
    double const share =
        host->getOrientation() == Core::eOrientationPortrait ? kPortraitTapShare : static_cast<double>(kLandscapeTapShare);
    // The distance to the nearer edge: at a width of 1000, x = 900 gives 100, which lies within
    // the upright limit of 250. In the other orientation the limit would be 150.
    float const fromEdge = width - x < x ? width - x : x;
    return fromEdge <= static_cast<float>(share * width);
}

void SwipeTurnPlugin::getTransitionInfo(double* progress, int* direction) const
{
    // Either pointer may be null when the caller wants just the other value.
    if (progress)
        *progress = m_transitionState->getProgress();
    if (direction)
        *direction = m_transitionState->getDirection();
}

// True while the animation runs; a drag does not count, nor does a finished slide whose images
// still wait to be exchanged.
bool SwipeTurnPlugin::isTransitionInProgress() const { return m_transitionState->isAnimating(); }
bool SwipeTurnPlugin::isTransitionCancelled() const { return m_transitionState->isCancelled(); }
bool SwipeTurnPlugin::isInFastFlipMode() const { return m_transitionState->isFastFlip(); }

bool SwipeTurnPlugin::wasLastTransitionFast() const
{
    // The duration starts out as kNormalDuration, so before the first transition the answer is
    // false.
    return m_transitionState->getDuration() == SlideTransitionState::kFastFlipDuration;
}

// ---- drawing -----------------------------------------------------------------------------------

void SwipeTurnPlugin::doInitGC()
{
    try {
        m_program = boost::make_shared<Core::GLSLProgram>(m_options.vertexShader, m_options.fragmentShader);
    } catch (Core::GLESException const&) {
        printLine("ERROR:  GLSLProgram threw Exception\n");
        return;
    }
    std::unique_ptr<Core::GLSLProgram::GLSLProgramRunner> running = m_program->useScopedProgram();
    try {
        m_pmvLocation = m_program->getUniformLocation("u_pmv");
        m_vertexLocation = m_program->getAttributeLocation("a_vertex");
        m_uvLocation = m_program->getAttributeLocation("a_uv");
        m_samplerLocation = m_program->getUniformLocation("u_sampler2d");
    } catch (Core::GLESException const&) {
        printLine("ERROR:  A required uniform or attribute name does not match with shader code\n");
        // The runner is let go before the program it came from.
        running.reset();
        // Without its names the program cannot draw: drawFrame must not use it.
        m_program.reset();
        return;
    }
    // A buffer name left from an earlier initialisation is deleted before a new one is made.
    if (m_vertexBuffer != 0)
        glDeleteBuffers(1, &m_vertexBuffer);
    glGenBuffers(1, &m_vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(kSlideVertices)), kSlideVertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The rectangle may have been set before there was a GL context, so the images are made now.
    // The size is unchanged, but with no spinner yet hostSizeChanged does its full work.
    hostSizeChanged(getRect());
    setRedraw();
    m_pageNeedsRedraw.store(true);
}

void SwipeTurnPlugin::doFinalizeGC()
{
    // GL ignores the name 0 here, so this also works when initialisation stopped before making the
    // buffer.
    glDeleteBuffers(1, &m_vertexBuffer);
    m_vertexBuffer = 0;
    {
        Lock lock(m_pluginLock);
        // The images are emptied with atomic stores because the ready queries load them without
        // the lock. An empty centre also makes the next pre pass adopt the stage's buffer again.
        boost::atomic_store(&m_leftPage, boost::shared_ptr<RenderedPage>());
        boost::atomic_store(&m_centrePage, boost::shared_ptr<RenderedPage>());
        boost::atomic_store(&m_rightPage, boost::shared_ptr<RenderedPage>());
    }
    m_program.reset();
    // The spinner was built on the drawing helper, so it goes first.
    m_spinner.reset();
    m_drawingHelper.reset();
    m_redraw.store(false);
    needsRedrawFlag = false;
}

void SwipeTurnPlugin::drawFrame(TimePoint const& now)
{
    if (!m_program || m_vertexBuffer == 0)
        return;
    double const progress = m_transitionState->getProgress();
    // A page is two clip units wide, hence the factor 2: a progress of 0.25 moves the quads by
    // 0.5, a quarter of the view.
    m_pmv[kTranslateX] = static_cast<float>(2 * progress);
    bool const spinning = m_spinnerEnabled.load() && m_spinner;
    if (spinning)
        m_spinner->updateSpinner(now);
    drawPages(progress);
    if (spinning)
        checkSpinnerDraw(progress);
    // Advancing comes after drawing, so this frame shows the progress read above and the new value
    // appears in the next one.
    bool const animated = m_transitionState->update(now);
    m_pageNeedsRedraw.store(animated);
    // With neither an animation nor a spinner on view no further frame is asked for; later touch
    // data or a document that needs drawing ask again through setRedraw.
    m_redraw.store(animated || m_spinnerNeedsRedraw.load());
    needsRedrawFlag = false;
}

// Draws from m_pmv, which drawFrame must have set for this frame. Clearing the whole view first
// matters because a missing image leaves its area undrawn.
void SwipeTurnPlugin::drawPages(double)
{
    std::unique_ptr<Core::GLSLProgram::GLSLProgramRunner> running = m_program->useScopedProgram();
    glUniformMatrix4fv(m_pmvLocation, 1, GL_FALSE, m_pmv);
    glEnableVertexAttribArray(static_cast<GLuint>(m_vertexLocation));
    glEnableVertexAttribArray(static_cast<GLuint>(m_uvLocation));
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    Types::Color const background = slideBackground();
    glClearColor(background.getRed(), background.getGreen(), background.getBlue(), background.getAlpha());
    glClear(GL_COLOR_BUFFER_BIT);
    float const shift = m_pmv[kTranslateX];
    // Pages entirely outside the view are skipped: the left one shows for a positive shift, the
    // right one for a negative shift, and the centre one until it has moved a full width of 2.
    if (shift > 0)
        drawQuad(eLeftPage, m_leftPage);
    if (std::fabs(shift) < 2.0f)
        drawQuad(eCentrePage, m_centrePage);
    if (shift < 0)
        drawQuad(eRightPage, m_rightPage);
    glDisableVertexAttribArray(static_cast<GLuint>(m_uvLocation));
    glDisableVertexAttribArray(static_cast<GLuint>(m_vertexLocation));
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void SwipeTurnPlugin::drawQuad(int quad, boost::shared_ptr<RenderedPage> const& page)
{
    // An image not made yet, or without a buffer, is not drawn.
    if (!page || !page->getBuffer())
        return;
    // With a vertex buffer bound, GL reads the pointer arguments as byte offsets. A quad takes 4 *
    // 20 = 80 bytes, so quad 1 begins at 80 and its texture coordinates at 92. The page constants
    // serve as quad numbers and must follow the order of kSlideVertices.
    uintptr_t const start = static_cast<uintptr_t>(quad) * kSlideQuadBytes;
    glVertexAttribPointer(static_cast<GLuint>(m_vertexLocation), 3, GL_FLOAT, GL_FALSE, kSlideVertexStride,
                          reinterpret_cast<void const*>(start));
    glVertexAttribPointer(static_cast<GLuint>(m_uvLocation), 2, GL_FLOAT, GL_FALSE, kSlideVertexStride,
                          reinterpret_cast<void const*>(start + kSlideUVOffset));
    glUniform1i(m_samplerLocation, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, page->getBuffer()->getTextureID());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, kSlideVerticesPerQuad);
}

void SwipeTurnPlugin::checkSpinnerDraw(double progress)
{
    Rect25D const rect = getRect();
    double const width = rect.getWidth();
    int const centreY = static_cast<int>(rect.getHeight() / 2);
    float const shift = m_pmv[kTranslateX];
    bool drawn = false;
    // Each spinner stands at the centre of its page in the page's present place.
    if (m_centrePage && !m_centrePage->isReady()) {
        // For a width of 1000 and a progress of 0.3 the centre page's spinner goes to x = 800 and
        // the left page's to -200, one width apart. At -0.3 they are 200 and, for the right page,
        // 1200.
        m_spinner->draw(toPixel(rect.getWidth() / 2 + std::trunc(progress * width)), centreY, 0);
        drawn = true;
    }
    if (shift > 0 && m_leftPage && !m_leftPage->isReady()) {
        m_spinner->draw(toPixel(width * (progress - 0.5)), centreY, 0);
        drawn = true;
    } else if (shift < 0 && m_rightPage && !m_rightPage->isReady()) {
        m_spinner->draw(toPixel(width * (progress + 1.5)), centreY, 0);
        drawn = true;
    }
    // Keeps frames coming for as long as a spinner is on view; drawFrame reads it when it decides
    // about the next redraw.
    m_spinnerNeedsRedraw.store(drawn);
    // Scissor box and viewport are set to the plug-in's rectangle after the spinners, also when
    // none was drawn.
    glScissor(rect.getX(), rect.getY(), static_cast<GLsizei>(rect.getWidth()), static_cast<GLsizei>(rect.getHeight()));
    glViewport(rect.getX(), rect.getY(), static_cast<GLsizei>(rect.getWidth()), static_cast<GLsizei>(rect.getHeight()));
}

void SwipeTurnPlugin::makeSpinner()
{
    Rect25D const rect = getRect();
    // The larger side keeps the spinner the same size after a rotation: 2000 gives a radius of 36
    // either way. m_drawingHelper must exist before this is called.
    double const side = std::max(rect.getWidth(), rect.getHeight());
    m_spinner = boost::make_shared<Utils::AndroidSpinnerDrawable>(*m_drawingHelper, rect, kSpinnerShare * side);
}

bool SwipeTurnPlugin::spinnerNeedsRedraw() const { return m_spinnerNeedsRedraw.load(); }

// ---- page images -------------------------------------------------------------------------------

boost::shared_ptr<RenderedPage> SwipeTurnPlugin::makePage(boost::shared_ptr<Core::PluginHost> const& host,
                                                          Types::Color const& colour)
{
    // The size comes from the shared rectangle, so setRect has to come first, and the GL context
    // must be current for the clear. The new image starts as not ready.
    Rect25D const rect = getRect();
    boost::shared_ptr<RenderedPage> const page = boost::make_shared<RenderedPage>(
        host, m_options.makeBuffer(static_cast<int>(rect.getWidth()), static_cast<int>(rect.getHeight()), colour));
    page->clear();
    return page;
}

void SwipeTurnPlugin::hostSizeChanged(Rect25D const& hostRect)
{
    // Read before setRect replaces it, or the comparison below would find the size unchanged each
    // time.
    Rect25D const previous = getRect();
    setRect(hostRect);
    // A buffer cannot usefully have an empty side; the present images stay until a real size
    // arrives.
    if (hostRect.getWidth() == 0 || hostRect.getHeight() == 0)
        return;
    // An unchanged size keeps the images and their rendered pages. The spinner stands for the
    // finished set-up: without one the images are made even for the same size.
    if (hostRect == previous && m_spinner)
        return;
    boost::shared_ptr<Core::PluginHost> const host = getPluginHost().lock();
    if (!host)
        return;
    Lock lock(m_pluginLock);
    try {
        // The next pre pass adopts the stage's buffer as the centre image.
        boost::atomic_store(&m_centrePage, boost::shared_ptr<RenderedPage>());
        Types::Color const colour = pageBackground(host);
        boost::atomic_store(&m_leftPage, makePage(host, colour));
        boost::atomic_store(&m_rightPage, makePage(host, colour));
    } catch (std::range_error const& error) {
        // Logged and passed on to the caller; the lock is released on the way out, and the centre
        // image is already empty by then.
        std::printf("ERROR:  SwipeTurnPlugin OffscreenBuffer threw an exception %s\n", error.what());
        std::fflush(stdout);
        throw;
    }
    if (!m_drawingHelper)
        m_drawingHelper = boost::make_shared<Utils::GLESDrawingHelper>();
    makeSpinner();
    // The gesture's start point was measured against the old size, so the gesture is dropped.
    boost::atomic_store(&m_currentTransaction, boost::shared_ptr<SlideTransitionState::Transaction>());
    setRedraw();
    m_pageNeedsRedraw.store(true);
}

boost::shared_ptr<RenderedPage> SwipeTurnPlugin::pageAt(int position) const
{
    switch (position) {
    case eLeftPage:
        return m_leftPage;
    case eCentrePage:
        return m_centrePage;
    case eRightPage:
        return m_rightPage;
    default:
        return boost::shared_ptr<RenderedPage>();
    }
}

boost::shared_ptr<RenderedPage> SwipeTurnPlugin::getCurrentRenderedPage() const
{
    // A cancelled transition renders into the centre, wherever the position stands.
    if (m_transitionState->isCancelled())
        return m_centrePage;
    return pageAt(m_pagePosition);
}

void SwipeTurnPlugin::moveTo(PagePosition position)
{
    // Brings the navigation to the page that belongs to the given image. The caller holds
    // m_pluginLock. When host, bus or navigation handler is missing, m_pagePosition stays as it
    // was, so a later call can try again.
    boost::shared_ptr<Core::PluginHost> const host = getPluginHost().lock();
    if (!host || !eventBus())
        return;
    boost::shared_ptr<Core::NavigationHandler> const navigation = host->getNavigationHandler();
    if (!navigation)
        return;
    // The difference is the number of pages to turn, one from the centre to a side and two from
    // side to side. This relies on the positions being consecutive from left to right. An equal
    // position neither navigates nor posts an event.
    int const present = m_pagePosition;
    if (position < present) {
        postEvent(Core::Event::eTurnToLeftPageStart, boost::any());
        navigation->gotoLeftPage(true, static_cast<unsigned int>(present - position));
    } else if (position > present) {
        postEvent(Core::Event::eTurnToRightPageStart, boost::any());
        navigation->gotoRightPage(true, static_cast<unsigned int>(position - present));
    }
    m_pagePosition = position;
}

void SwipeTurnPlugin::preRenderLoopPass(Core::RenderingStage* stage, TimePoint const& now)
{
    if (!stage)
        return;
    boost::shared_ptr<Core::PluginHost> const host = getPluginHost().lock();
    if (!host)
        return;
    {
        Lock lock(m_pluginLock);
        // After start-up, a new size or a new GL context the centre takes over the stage's own
        // buffer, and the position starts from there.
        if (!m_centrePage) {
            boost::atomic_store(&m_centrePage, boost::make_shared<RenderedPage>(host, stage->getOffscreenBuffer()));
            m_pagePosition = eCentrePage;
        }
        if (!m_transitionState->isCancelled()) {
            double const progress = m_transitionState->getProgress();
            int const direction = m_transitionState->getDirection();
            // At rest a chosen direction is enough, so a tap prepares its neighbour before the
            // first animated frame. During a drag the small threshold keeps a slight tremble from
            // navigating: at a width of 1000 it is 10.
            bool const towardLeft = progress > kPrepareThreshold || (progress == 0 && direction == 1);
            bool const towardRight = progress < -kPrepareThreshold || (progress == 0 && direction == -1);
            // Once the navigation has moved, m_pagePosition makes this image the current one and
            // the stage renders the neighbour into it below. An image that is already ready is not
            // rendered again.
            if (m_pagePosition != eLeftPage && towardLeft && m_leftPage && !m_leftPage->isReady()) {
                moveTo(eLeftPage);
                m_leftPage->clear();
            } else if (m_pagePosition != eRightPage && towardRight && m_rightPage && !m_rightPage->isReady()) {
                moveTo(eRightPage);
                m_rightPage->clear();
            } else if (!m_centrePage->isReady() && m_pagePosition != eCentrePage &&
                       ((m_pagePosition == eRightPage && m_rightPage && m_rightPage->isReady()) ||
                        (m_pagePosition == eLeftPage && m_leftPage && m_leftPage->isReady()))) {
                moveTo(eCentrePage);
            }
        }
        // The stage gets the image matching the navigation's page, and renderingComplete later
        // marks the image chosen by the same rule.
        if (boost::shared_ptr<RenderedPage> const page = getCurrentRenderedPage())
            stage->setOffscreenBuffer(page->getBuffer());
    }
    // A document that still has something to draw keeps the plug-in drawing as well, so its
    // progress reaches the screen.
    bool const below = stage->getRootContainer()->needsRedraw(now);
    m_pageNeedsRedraw.store(below);
    if (below)
        setRedraw();
}

void SwipeTurnPlugin::postRenderLoopPass(Core::RenderingStage* stage)
{
    if (!stage || !m_transitionState->isFinished())
        return;
    Lock lock(m_pluginLock);
    double const progress = m_transitionState->getProgress();
    if (m_leftPage && m_centrePage && m_rightPage) {
        // The finished progress is -1, 0 or 1, or very near it, so half a page separates a turn
        // from a slide back.
        if (progress < -kTurnThreshold) {
            // The right image becomes the centre, the old centre the left, the old left the right.
            m_centrePage->swap(*m_rightPage);
            m_leftPage->swap(*m_rightPage);
            m_rightPage->clear();
            // Navigates only if the document does not stand there already, for instance after it
            // went back to complete the centre page.
            moveTo(eRightPage);
        } else if (progress > kTurnThreshold) {
            // The mirror case. From L, C, R the first swap gives C, L, R and the second R, L, C,
            // so the buffer that slid into view is the one shown at rest.
            m_leftPage->swap(*m_centrePage);
            m_leftPage->swap(*m_rightPage);
            m_leftPage->clear();
            moveTo(eLeftPage);
        } else if (!m_transitionState->isCancelled()) {
            // The page slid back, but the navigation may still stand on the neighbour that was
            // prepared. After a cancel this is left out, since onAsyncNavigationFailed repositions
            // the document itself.
            moveTo(eCentrePage);
        }
    } else if (!m_transitionState->isCancelled()) {
        moveTo(eCentrePage);
    }
    // Both sides are cleared, even the one now holding the old centre page, so each neighbour is
    // rendered anew when it is next needed.
    if (m_rightPage)
        m_rightPage->clear();
    if (m_leftPage)
        m_leftPage->clear();
    // Only now may new gestures move the page; the progress was copied above because this sets it
    // to 0.
    m_transitionState->reset();
    m_pagePosition = eCentrePage;
    // The event carries a bool: true for a completed turn, false for a page that slid back.
    postEvent(Core::Event::ePageTransitionComplete, std::fabs(progress) > kTurnThreshold);
}

void SwipeTurnPlugin::renderingComplete()
{
    // Runs when the bus reports a drawn frame. The lock keeps the choice of image and its flag
    // together, so an exchange cannot move the mark to another page.
    Lock lock(m_pluginLock);
    if (boost::shared_ptr<RenderedPage> const page = getCurrentRenderedPage())
        page->setReady(true);
}

void SwipeTurnPlugin::onAsyncNavigationFailed()
{
    {
        Lock lock(m_pluginLock);
        // A second failure during the slide back must not restart that slide.
        if (m_transitionState->isCancelled())
            return;
        double const progress = m_transitionState->getProgress();
        // The sign of the progress tells which page the user is heading for; at rest it is the
        // centre page.
        PagePosition const target = progress < 0 ? eRightPage : (progress > 0 ? eLeftPage : eCentrePage);
        boost::shared_ptr<RenderedPage> const page = pageAt(target);
        if (page && page->isReady()) {
            // The move is made again from the centre.
            m_pagePosition = eCentrePage;
            moveTo(target);
            return;
        }
        // The displaced page slides back only if the centre image is complete; otherwise the
        // progress drops to 0 at once. endGesture then forgets the running gesture, and its
        // release finds nothing left to decide.
        m_transitionState->cancel(m_centrePage && m_centrePage->isReady());
        endGesture();
    }
    // The document is rendered again where the navigation handler stands; the handler is called
    // without the plug-in lock.
    boost::shared_ptr<Core::PluginHost> const host = getPluginHost().lock();
    if (!host)
        return;
    if (boost::shared_ptr<Core::NavigationHandler> const navigation = host->getNavigationHandler())
        navigation->gotoPosition(navigation->getFirstVisiblePosition());
}

bool SwipeTurnPlugin::isPreviousPageReady() const
{
    // Reports on the left image, whatever the reading direction. The atomic load gives a reference
    // of its own, so the page stays alive even if the images are replaced meanwhile, and no lock
    // is needed.
    boost::shared_ptr<RenderedPage> const page = boost::atomic_load(&m_leftPage);
    return page && page->isReady();
}

bool SwipeTurnPlugin::isCurrentPageReady() const
{
    boost::shared_ptr<RenderedPage> const page = boost::atomic_load(&m_centrePage);
    return page && page->isReady();
}

bool SwipeTurnPlugin::isNextPageReady() const
{
    // Reports on the right image, again whatever the reading direction.
    boost::shared_ptr<RenderedPage> const page = boost::atomic_load(&m_rightPage);
    return page && page->isReady();
}

bool SwipeTurnPlugin::pageNeedsRedraw() const { return m_pageNeedsRedraw.load(); }

} // namespace Plugin
} // namespace Vesk
