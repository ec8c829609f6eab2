/*
 * Drives one document's renderer as a GL plug-in of the host. initializeAdapter must come before
 * attached, which hooks the plug-in spawner into the renderer. setRect builds the graphics context
 * on demand and passes on the size; needsRedraw then advances the renderer and drawFrame renders,
 * with needsRedrawFlag carrying the demand between them. User input comes in as transactions: a
 * touch opens a handle, UISendEvent turns its data into reader events, and UIEndTransaction may
 * send a release. The shared context m_gc is read and written under m_gcMutex.
 */
#include "QuorAdapter.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include <boost/make_shared.hpp>
#include <boost/unordered_map.hpp>

#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/PerformanceLogger.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/SettingsHandler.h>

#include "BookContent.h"
#include "IDigitalBook.h"
#include "NavigationHandlerQuor.h"
#include "PluginSpawnerQuor.h"
#include "QuorDocumentRenderAdapter.h"
#include "ResourceProviderQuor.h"
#include "SectionMetadata.h"
#include "SymbolTable.h"
#include "graphics/AbstractGraphics.h"
#include "interface/Document.h"
#include "interface/Quor.h"
#include "interface/ReaderEvent.h"

namespace Vesk {
namespace Plugin {

namespace {

typedef boost::unordered_map<std::string, boost::any> MetricMap;

// 0 ... INT_MAX; NaN counts as 0.
int32_t clampToInt(double value)
{
    // Written as a negated test so that NaN, which fails every comparison, is caught along with
    // negative values. Past both tests the fraction is cut off: 10.9 gives 10.
    if (!(value > 0)) return 0;
    if (value >= double(INT_MAX)) return INT_MAX;
    return static_cast<int32_t>(value);
}

// A factor that divides sizes soundly: 1.0 for one that is not positive or not a number.
double usableScale(float scale) { return scale > 0 && std::isfinite(scale) ? double(scale) : 1.0; }

boost::shared_ptr<NavigationHandlerQuor> navigationOf(Core::PluginHost &host)
{
    return boost::dynamic_pointer_cast<NavigationHandlerQuor>(host.getNavigationHandler());
}

// A host whose navigation handler is missing or of another class counts as having no layout
// pending.
bool isPendingLayout(Core::PluginHost &host)
{
    boost::shared_ptr<NavigationHandlerQuor> navigation = navigationOf(host);
    return navigation && navigation->isPendingLayout();
}

// Adds the current section's advertisement flag, title and identifier text.
void addSectionEntries(MetricMap &map, quorsdk::IDigitalBook &book, const quorsdk::Position &position)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    // Whatever cannot be looked up is simply left out of the map; the metric event is still posted
    // with the rest.
    if (book.getBookContent(content) != 0 || !content) return;
    int32_t section = 0;
    if (content->getSectionIdForPosition(section, static_cast<int32_t>(position.elementId), position.value) != 0)
        return;
    // Section metadata is reached through the concrete BookContent. With any other implementation
    // the flag and title are skipped, but the identifier below is still added, as it needs just
    // the section number.
    quorsdk::BookContent *sections = dynamic_cast<quorsdk::BookContent *>(content.get());
    quorsdk::SharedPtr<quorsdk::ISectionMetadata> metadata;
    if (sections && sections->getSectionMetadata(static_cast<quorsdk::SymbolID>(section), metadata) == 0 &&
        metadata) {
        bool advertisement = false;
        if (metadata->isAdvertisement(advertisement) == 0) map[Core::kHasAdvertisement] = advertisement;
        quorsdk::ImmutableString title;
        if (metadata->getSectionTitle(title) == 0 && title.c_str()) map[Core::kArticleTitle] = std::string(title.c_str());
    }
    quorsdk::ISymbolTable *symbols = book.getSymbolTable();
    const char *text = symbols ? symbols->getSymbolName(static_cast<quorsdk::SymbolID>(section), nullptr) : nullptr;
    if (text) map[Core::kArticleID] = std::string(text);
}

}  // namespace

QuorAdapter::QuorAdapter() : m_lastUpdate(boost::chrono::steady_clock::now()) {}

QuorAdapter::~QuorAdapter()
{
    // The renderer adapter goes first because attached gave it a raw pointer to the spawner; the
    // spawner may be deleted only once nothing can call it.
    m_adapter.reset();
    {
        std::lock_guard<std::mutex> hold(m_gcMutex);
        m_gc.reset();
    }
    m_spawner.reset();
    m_document.reset();
}

// Takes over the raw adapter at once, so the caller must not delete it, whatever the result. A
// null adapter gives false and leaves m_document as it was; a null document gives false with the
// adapter kept.
bool QuorAdapter::initializeAdapter(std::shared_ptr<quor::IDocument> document, QuorDocumentRenderAdapter *adapter)
{
    m_adapter.reset(adapter);
    if (!m_adapter) return false;
    m_document = std::move(document);
    return static_cast<bool>(m_document);
}

bool QuorAdapter::hasGraphicsContext() const { return static_cast<bool>(graphicsContext()); }

// Hands out a shared copy taken under the lock, so a caller can go on using the context without
// holding the mutex, even if doFinalizeGC drops the member meanwhile.
std::shared_ptr<quor::OpenGLGC> QuorAdapter::graphicsContext() const
{
    std::lock_guard<std::mutex> hold(m_gcMutex);
    return m_gc;
}

std::string const QuorAdapter::getName() const { return "QuorAdapter"; }

boost::any const QuorAdapter::execute(boost::any const &) { return boost::any(); }

// The level is not passed on: the renderer's call takes no argument.
void QuorAdapter::lowMemoryWarning(eMemoryWarningLevel) { quor::lowMemoryWarning(); }

void QuorAdapter::onPause()
{
    if (m_adapter) m_adapter->pause();
}

void QuorAdapter::attached()
{
    boost::shared_ptr<Core::PluginHost> host = getPluginHost().lock();
    if (!host) return;
    if (boost::shared_ptr<Core::EventHandler> bus = host->getEventHandler().lock())
        bus->registerListener(Core::Event::eContentReady, boost::dynamic_pointer_cast<Core::EventObserver>(shared_from_this()));
    // The listener is registered by now in any case; without a document or adapter there are just
    // no embedded plug-ins.
    if (!m_document || !m_adapter) return;
    // The embedded plug-ins of this host's pages, from the resources of the document's book.
    boost::shared_ptr<ResourceProviderQuor> provider = boost::make_shared<ResourceProviderQuor>(m_document->getBook());
    std::unique_ptr<PluginSpawnerQuor> spawner(new PluginSpawnerQuor(host, provider));
    // The renderer lets go of the previous spawner before it is deleted.
    m_adapter->setPluginHandler(true, spawner.get());
    m_spawner = std::move(spawner);
}

// Undoes only the event registration. The spawner stays with the renderer until the next attached
// or the destructor replaces or frees it.
void QuorAdapter::detaching()
{
    boost::shared_ptr<Core::PluginHost> host = getPluginHost().lock();
    if (!host) return;
    if (boost::shared_ptr<Core::EventHandler> bus = host->getEventHandler().lock())
        bus->deregisterListener(Core::Event::eContentReady,
                                boost::dynamic_pointer_cast<Core::EventObserver>(shared_from_this()));
}

void QuorAdapter::setRect(Types::Rect25D const &r)
{
    const Types::Rect25D old = getRect();
    GLESPlugin::setRect(r);
    std::shared_ptr<quor::OpenGLGC> gc = graphicsContext();
    // An unchanged rectangle is skipped only when a context exists. doInitGC relies on this: it
    // passes the current rectangle again to get the missing context built.
    if (old == r && gc) return;

    // A rectangle without area is no size yet (a host has none before its GL context): the
    // renderer and the settings keep the size they have.
    const bool sized = r.getWidth() != 0 && r.getHeight() != 0;
    if (boost::shared_ptr<Core::PluginHost> host = getPluginHost().lock()) {
        if (!gc) {
            boost::shared_ptr<Core::RenderingHandler> rendering = host->getRenderingHandler();
            boost::shared_ptr<GLWorks::GLContextInterface> context =
                rendering ? rendering->getRenderLoopContext() : boost::shared_ptr<GLWorks::GLContextInterface>();
            if (context) {
                gc = std::make_shared<quor::OpenGLGC>(context);
                // The lock covers just the assignment, so the context is built without holding up
                // readers of m_gc.
                std::lock_guard<std::mutex> hold(m_gcMutex);
                m_gc = gc;
            }
        }
        // An existing context is handed over again too, since this call also carries the new size.
        // A refusal ends the method: the settings stay, no resize metric is posted and no redraw
        // is asked for.
        if (sized && gc && m_adapter &&
            !m_adapter->setGraphicsContext(gc, clampToInt(r.getWidth()), clampToInt(r.getHeight()))) {
            std::printf("ERROR:  setGraphicsContext Failed!\n");
            std::fflush(stdout);
            return;
        }
        boost::shared_ptr<Core::SettingsHandler> settings = sized ? host->getSettingsHandler() : nullptr;
        if (settings) {
            // Starts from the current settings so that only width and height change. They are kept
            // in unscaled units: 1080 pixels at a backing scale of 2.0 become 540.
            Core::ViewSettings view = settings->getSettings(Core::eOrientationCurrent);
            const double scale = usableScale(view.getBackingScaleFactor());
            view.setWidth(clampToInt(r.getWidth() / scale));
            view.setHeight(clampToInt(r.getHeight() / scale));
            // Dividing can cut a small size down to nothing, as 1 pixel at scale 2.0 gives 0; such
            // a size is not applied.
            if (view.getWidth() > 0 && view.getHeight() > 0) settings->applySettings(view, Core::eOrientationCurrent);
        }
    }
    postMetricEvent(Core::kResize, nullptr);
    needsRedrawFlag = true;
}

void QuorAdapter::hostSizeChanged(Types::Rect25D const &hostRect)
{
    Core::ScopedPerformanceMetric metric(kMetricHostResize, 1);
    setRect(hostRect);
}

void QuorAdapter::doInitGC()
{
    needsRedrawFlag = true;
    // The rectangle is the same as before, but with m_gc empty setRect does not return early and
    // fetches the render loop's context.
    setRect(getRect());
}

void QuorAdapter::doFinalizeGC()
{
    // The renderer lets go of its graphics while m_gc still keeps the context alive; only then is
    // the reference dropped.
    if (m_adapter) m_adapter->releaseGraphics();
    std::lock_guard<std::mutex> hold(m_gcMutex);
    m_gc.reset();
}

// More than a query: when no redraw is due yet, it advances the renderer by the time since the
// last update, and that may raise the flag.
bool QuorAdapter::needsRedraw(TimePoint const &now)
{
    boost::shared_ptr<Core::PluginHost> host = getPluginHost().lock();
    if (!host) return false;
    // While a layout is pending the renderer is not advanced and m_lastUpdate stands still, so the
    // first update afterwards gets the whole gap as elapsed time. The same holds for the early
    // return on a raised flag below.
    if (isPendingLayout(*host)) {
        needsRedrawFlag = false;
        return false;
    }
    if (needsRedrawFlag) return true;
    if (!m_adapter) return false;
    // Nanoseconds divided by 1000 give whole microseconds: a frame of 16.7 ms is 16700000 ns and
    // arrives as 16700.
    const int64_t elapsed = boost::chrono::duration_cast<boost::chrono::nanoseconds>(now - m_lastUpdate).count() / 1000;
    const quor::ResultCode result = m_adapter->update(&elapsed);
    m_lastUpdate = now;
    if (result == quor::kResultRedraw) needsRedrawFlag = true;
    return needsRedrawFlag;
}

void QuorAdapter::drawFrame(TimePoint const &)
{
    boost::shared_ptr<Core::PluginHost> host = getPluginHost().lock();
    if (!host) return;
    boost::shared_ptr<NavigationHandlerQuor> navigation = navigationOf(*host);
    // Cleared before rendering, so that a redraw asked for during the render is not wiped out.
    needsRedrawFlag = false;
    Core::ScopedPerformanceMetric metric(kMetricDrawFrame, 1);
    if ((navigation && navigation->isPendingLayout()) || !m_adapter) return;
    bool refused = false;
    const quor::ResultCode result = m_adapter->render(0, &refused);
    // Only a deferred result turns the spinner off; every other result turns it on.
    if (boost::shared_ptr<Core::PageTransitionPlugin> transition = host->getPageTransitionPlugin())
        transition->setSpinnerEnabled(result != quor::kResultDeferred);
    // An edit or a navigation held the view: the page it shows may already count as ready and
    // ask for no frame of its own, so this one is asked for again.
    if (refused) needsRedrawFlag = true;
    // The redraw request above is made before this return, so it holds for unsuccessful frames
    // too.
    if (result != quor::kResultSuccess) return;
    if (boost::shared_ptr<Core::EventHandler> bus = host->getEventHandler().lock())
        bus->postEvent(Core::Event(Core::Event::eFrameDrawn));
}

void QuorAdapter::notifyEvent(Core::Event const &event)
{
    if (event.getType() != Core::Event::eContentReady) return;
    // The pointer form of any_cast gives null for data of another type instead of throwing, so
    // such events are ignored.
    const bool *changed = boost::any_cast<bool>(&event.getData());
    if (!changed || !*changed) return;
    const TimePoint time = event.getTime();
    postMetricEvent(Core::kPageChanged, &time);
}

// A null time leaves the timestamp out, as setRect does for a resize; a page change passes the
// time of its event, not of the posting.
void QuorAdapter::postMetricEvent(std::string name, const TimePoint *time)
{
    boost::shared_ptr<Core::PluginHost> host = getPluginHost().lock();
    if (!host) return;
    boost::shared_ptr<Core::EventHandler> bus = host->getEventHandler().lock();
    if (!bus) return;
    const Types::Rect25D r = getRect();
    MetricMap map;
    map[Core::kMetricName] = name;
    if (time) map[Core::kTimestamp] = *time;
    // A square counts as portrait: 800 by 800 gives true.
    map[Core::kIsPortraitOrientation] = r.getWidth() <= r.getHeight();
    map[Core::kSegmentCount] = 1;
    map[Core::kSegmentIndex] = 0;
    if (name == Core::kPageChanged && m_document && m_adapter) {
        if (quorsdk::IDigitalBook *book = m_document->getBook())
            addSectionEntries(map, *book, m_adapter->getCurrentPosition());
    }
    bus->postEvent(Core::Event(Core::Event::eMetric, boost::any(map)));
}

// Input transactions.

bool QuorAdapter::send(const quor::ReaderEvent &event) { return m_adapter && m_adapter->handleEvent(&event); }

boost::shared_ptr<Core::UIHandle> QuorAdapter::UIStartTransaction(float x, float y, Core::UIData::TransactionType type)
{
    // The empty handle returned for other types fails the cast in UISendEvent and
    // UIEndTransaction, so nothing of such a transaction reaches the renderer.
    if (type != Core::UIData::Touch) return boost::shared_ptr<Core::UIHandle>();
    send(quor::TouchEvent(x, y));
    return boost::make_shared<UIHandleQuor>();
}

bool QuorAdapter::UISendEvent(boost::shared_ptr<Core::UIHandle> handle, Core::UIData const &data)
{
    boost::shared_ptr<UIHandleQuor> own = boost::dynamic_pointer_cast<UIHandleQuor>(handle);
    if (!own) return false;
    bool consumed;
    switch (data.eventType) {
        case Core::UIData::Drag:
            consumed = send(quor::DragEvent(data.x, data.y, data.dx, data.dy));
            break;
        case Core::UIData::Pinch:
            consumed = send(quor::PinchEvent(data.x, data.y, double(data.scale)));
            break;
        case Core::UIData::PinchSwipe:
            consumed = send(quor::PinchSwipeEvent(data.x, data.y, double(data.scale), double(data.pinchSwipeValue)));
            break;
        case Core::UIData::Click:
            // Single and double clicks share one event class and differ in the count, 1 here and 2
            // for DoubleClick.
            consumed = send(quor::ClickEvent(data.x, data.y, 1));
            break;
        case Core::UIData::UnconfirmedClick:
            consumed = send(quor::UnconfirmedClick(data.x, data.y));
            break;
        case Core::UIData::DoubleClick:
            consumed = send(quor::ClickEvent(data.x, data.y, 2));
            break;
        case Core::UIData::Hold:
            consumed = send(quor::HoldEvent(data.x, data.y));
            break;
        case Core::UIData::Swipe:
            consumed = send(quor::SwipeEvent(data.x, data.y, data.dx, data.dy));
            break;
        default:
            return false;
    }
    // Recorded whether or not the renderer consumed the event, because UIEndTransaction decides by
    // the last kind sent. Unhandled types return above and leave it unchanged.
    own->setLastKind(data.eventType);
    return consumed;
}

void QuorAdapter::UIEndTransaction(boost::shared_ptr<Core::UIHandle> handle)
{
    boost::shared_ptr<UIHandleQuor> own = boost::dynamic_pointer_cast<UIHandleQuor>(handle);
    if (!own) return;
    const int last = own->lastKind();
    // Only the last kind counts, so a Pinch followed by a Drag still sends the release. The event
    // carries the fixed point 0, 0, as no end point is passed in.
    if (last == 0 || last == Core::UIData::Drag || last == Core::UIData::Hold) send(quor::HoldReleaseEvent(0, 0));
}

}  // namespace Plugin
}  // namespace Vesk
