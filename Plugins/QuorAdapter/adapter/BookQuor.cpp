/*
 * Wraps one SDK book as a framework book and makes what a reader needs from it: viewers,
 * thumbnails, iterators, navigation, positions and decoration styles. getQuorDocument makes the
 * render document on first need, and viewers and styles share it; the document calls back into the
 * book for resources. createContentViewer joins the parts: it opens a render on the document,
 * wraps it in an adapter and hangs the handlers on a PluginHost. The parts made on demand have a
 * mutex each, so making one does not hold up another.
 */
#include "BookQuor.h"

#include <cmath>
#include <cstdio>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/BookInfo.h>
#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/PageElement.h>
#include <Vesk/Core/PerformanceLogger.h>
#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/PluginManager.h>

#include "AccessibilityHandlerQuor.h"
#include "BookInfoQuor.h"
#include "BookNavigationInfo.h"
#include "BookParserQuor.h"
#include "BookPositionInfo.h"
#include "ContainerHandlerQuor.h"
#include "DecorationAdaptersQuor.h"
#include "DecorationStyleQuor.h"
#include "DocumentRenderView.h"
#include "IBookContent.h"
#include "IReadingOrder.h"
#include "MarginalPluginQuor.h"
#include "NavigationControlQuor.h"
#include "NavigationHandlerQuor.h"
#include "PageElementProviderQuor.h"
#include "PageInfoProviderQuor.h"
#include "Position.h"
#include "PropertyList.h"
#include "PositionQuor.h"
#include "QuorAdapter.h"
#include "QuorDocumentRenderAdapter.h"
#include "SelectionManagerQuor.h"
#include "SelectionPluginQuor.h"
#include "SettingsHandlerQuor.h"
#include "ThumbnailRendererQuor.h"
#include "WordIteratorQuor.h"
#include "interface/DocumentRender.h"
#include "interface/Quor.h"
#include "interface/QuorException.h"
#include "interface/Settings.h"

namespace Vesk {
namespace Plugin {
namespace {

// Counts only when getQuorDocument is the first to start the renderer; a start made earlier has
// already set the budget.
constexpr int32_t kDocumentCacheMiB = 64;
constexpr int kMetricCreateView = 3;
constexpr Core::Event::EventType kSettingsChangeEvent = static_cast<Core::Event::EventType>(3);

void printBookError(char const* line)
{
    std::fputs(line, stdout);
    // Flushed at once so that the line is not left in the buffer if the process ends abruptly.
    std::fflush(stdout);
}

// Closes the document after cutting the decoration listeners off it; keeps the book's
// decoration adapter alive until then, since the document holds it by plain pointer.
class CloseBookDocument {
public:
    explicit CloseBookDocument(boost::shared_ptr<DocumentDecorationProvider> decorations)
        : m_decorations(decorations)
    {
    }
    // Runs when the last shared pointer to the document goes. That can be after the BookQuor is
    // destroyed, which is why the deleter has its own share of the decoration adapter instead of
    // reaching it through the book.
    void operator()(quor::IDocument* document) const
    {
        if (!document) return;
        // Must come before close(), while the document is still there for the listeners to be
        // removed from.
        if (m_decorations) m_decorations->documentClosing();
        document->close();
    }

private:
    boost::shared_ptr<DocumentDecorationProvider> m_decorations;
};

// Points travel in hundredths as unsigned 16.16 numbers: 0 ... 655.35 in the caller's unit.
bool fitsPoint(double value) { return value >= 0.0 && value <= 655.35; }

// Failure and absence look the same to callers: any nonzero result clears the pointer, so testing
// it is enough.
quorsdk::SharedPtr<quorsdk::IBookPositionInfo> positionInfoOf(quorsdk::IDigitalBook& book)
{
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info;
    if (book.getBookPositionInfo(info) != 0) info.reset();
    return info;
}

// Symbol ids of the decoration style properties.
constexpr quorsdk::SymbolID kTextColor = 19;
constexpr quorsdk::SymbolID kTextBackgroundColor = 21;
constexpr quorsdk::SymbolID kBorderColor = 83;
constexpr quorsdk::SymbolID kBorderWeight = 93;
constexpr quorsdk::SymbolID kBorderRadius = 541;

// One style's properties, handed to the document while it registers them.
class StyleSource : public quor::IDecorationStyleSource {
public:
    explicit StyleSource(quorsdk::IDigitalBook* book) : m_style(quorsdk::__PropertyList::create(book)) {}
    quorsdk::SharedPtr<quorsdk::__PropertyList> getStyle() override { return m_style; }

    // The property takes a signed integer, so the cast keeps the 32 bits and not the numeric
    // value: 0xFF000000 is stored as -16777216.
    void color(quorsdk::SymbolID id, Types::Color const& color)
    {
        uint32_t const argb = color.get32BitRepresentation(Types::Color::ARGB);
        m_style->setProperty(id, quorsdk::PropertyValue::setInteger(static_cast<int32_t>(argb), quorsdk::kUnitNone),
                             true);
    }
    void width(quorsdk::SymbolID id, float width)
    {
        m_style->setProperty(id, quorsdk::PropertyValue::setNumber(width, quorsdk::kUnitNone), true);
    }

private:
    quorsdk::SharedPtr<quorsdk::__PropertyList> m_style;
};

// Sets all five properties, so a style registered through here leaves none of them to a default.
// The colors go to text, background and border in that order, the widths to border weight and
// radius.
void fillDecorationStyle(StyleSource& source, Types::Color const& first, Types::Color const& second,
                         Types::Color const& third, float width1, float width2)
{
    source.color(kTextColor, first);
    source.color(kTextBackgroundColor, second);
    source.color(kBorderColor, third);
    source.width(kBorderWeight, width1);
    source.width(kBorderRadius, width2);
}

boost::shared_ptr<Core::DecorationStyle> styleOf(uint32_t id)
{
    // Registration answers 0 on failure, so 0 becomes an empty pointer and never a style object.
    if (id == 0) return boost::shared_ptr<Core::DecorationStyle>();
    return boost::make_shared<DecorationStyleQuor>(static_cast<int32_t>(id));
}

}  // namespace

// The way to make a book: the viewer, thumbnail and page info factories call shared_from_this(),
// which needs the object to be owned by a shared pointer already. A null SDK book is refused here,
// so the methods use m_book without testing it.
boost::shared_ptr<BookQuor> BookQuor::create(quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
{
    if (!book) return boost::shared_ptr<BookQuor>();
    return boost::make_shared<BookQuor>(book);
}

// The decoration provider is made here, not on demand, because getQuorDocument puts it into the
// document's deleter and setDecorationDataProvider uses it without a test. The document, the
// handlers and the book info wait for their first use.
BookQuor::BookQuor(quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
    : m_book(book), m_decorations(boost::make_shared<DocumentDecorationProvider>(book))
{
}

BookQuor::~BookQuor()
{
    // Viewers may keep the document open; it must not call back into this book.
    if (m_document) m_document->setResourceHandler(nullptr);
}

// The lock is held during creation, so two first callers cannot make two documents. Only a success
// is stored: after a failure the caller gets an empty pointer and the next call tries again.
std::shared_ptr<quor::IDocument> BookQuor::getQuorDocument() const
{
    boost::lock_guard<boost::mutex> hold(m_documentMutex);
    if (m_document) return m_document;
    // Comes before createDocument so that the renderer has been asked to start even when the
    // application never did so itself.
    BookParserQuor::initializeQuor(kDocumentCacheMiB);
    quor::IDocument* made = nullptr;
    quor::ResultCode created = quor::kResultFailure;
    try {
        created = quor::createDocument(m_book, &made);
    } catch (QuorException const&) {
        // A throw leaves created at kResultFailure, since the assignment never happened, so it
        // ends in the same error branch as a refused document.
        made = nullptr;
    }
    if (created != quor::kResultSuccess || !made) {
        // A refused document may still have been handed over: it is closed unused.
        if (made) made->close();
        printBookError("ERROR:  Failed to create Quor Document\n");
        return std::shared_ptr<quor::IDocument>();
    }
    m_document = std::shared_ptr<quor::IDocument>(made, CloseBookDocument(m_decorations));
    // The document gets a plain pointer that does not keep the book alive; the destructor takes it
    // back. The cast is needed because this method is const while the handler is called as a
    // mutable object.
    m_document->setResourceHandler(const_cast<BookQuor*>(this));
    return m_document;
}

// Reached through the handler pointer set in getQuorDocument. The listener is copied under the
// lock and called after its release, so it may call setResourceRequestListener without a deadlock
// and cannot be destroyed during the call.
void BookQuor::requestContainer(quorsdk::ImmutableString const& name, bool urgent)
{
    boost::shared_ptr<Core::ResourceRequestListener> listener;
    {
        boost::lock_guard<boost::mutex> hold(m_listenerMutex);
        listener = m_resourceListener;
    }
    if (!listener) return;
    char const* text = name.c_str();
    // A null text becomes an empty name, because building a std::string from a null pointer is
    // undefined.
    listener->onResourceRequested(boost::make_shared<std::string>(text ? text : ""), urgent);
}

quorsdk::SharedPtr<quorsdk::IDigitalBook const> BookQuor::getSDKBook() const
{
    return quorsdk::SharedPtr<quorsdk::IDigitalBook const>(m_book);
}

// Made on the first call and then shared. If create() returns an empty pointer, nothing is kept,
// so the next call tries again.
boost::shared_ptr<Core::ContainerHandler> BookQuor::getContainerHandler() const
{
    boost::lock_guard<boost::mutex> hold(m_containerMutex);
    if (!m_containers) m_containers = ContainerHandlerQuor::create(m_book);
    return m_containers;
}

// Same pattern as the container handler, under its own mutex. createContentViewer uses it as a
// test as well: no info, no viewer.
boost::shared_ptr<Core::BookInfo> BookQuor::getBookInfo() const
{
    boost::lock_guard<boost::mutex> hold(m_infoMutex);
    if (!m_info) m_info = BookInfoQuor::create(m_book);
    return m_info;
}

// Goes from the content to its default reading order to the SDK's word iterator; a failure at any
// step prints which one and gives an empty pointer. The iterator returned has already been placed.
boost::shared_ptr<Types::WordIterator> BookQuor::createWordIterator(boost::shared_ptr<Types::Position> start) const
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (m_book->getBookContent(content) != 0 || !content) {
        printBookError(
            "ERROR:  Could not create a wordIterator because quorsdk::IDigitalBook fails to return a sdk IBookContent.\n");
        return boost::shared_ptr<Types::WordIterator>();
    }
    quorsdk::SharedPtr<quorsdk::IReadingOrder> order;
    if (content->getDefaultReadingOrder(order) != 0 || !order) {
        printBookError("ERROR:  Could not create a wordIterator because quorsdk::IBookContent fails to create a default "
                       "reading order.\n");
        return boost::shared_ptr<Types::WordIterator>();
    }
    quorsdk::SharedPtr<quorsdk::IWordIterator> words;
    if (content->createWordIterator(order, words, 2) != 0 || !words) {
        printBookError("ERROR:  Could not create a wordIterator because quorsdk::IBookContent fails to create one.\n");
        return boost::shared_ptr<Types::WordIterator>();
    }
    boost::shared_ptr<WordIteratorQuor> iterator = boost::make_shared<WordIteratorQuor>(words, m_book);
    // A start that cannot be found is no error: iteration then begins at the first word.
    if (!iterator->seek(start)) iterator->moveToFirst();
    return iterator;
}

// Has two kinds of failure. Missing settings or book info give an empty pointer; a later failure
// gives a host on which no handler has been set. A non-null result therefore does not prove that a
// render was opened.
boost::shared_ptr<Core::ContentViewer> BookQuor::createContentViewer(boost::shared_ptr<Core::ViewSettings> settings) const
{
    if (!settings) {
        printBookError("ERROR:  Could not create a ContentViewer without view settings.\n");
        return boost::shared_ptr<Core::ContentViewer>();
    }
    if (!getBookInfo()) {
        printBookError("ERROR:  Could not create a ContentViewer because BookInfo could not be created.\n");
        return boost::shared_ptr<Core::ContentViewer>();
    }
    // From here on the host is the answer, bare when a step fails.
    boost::shared_ptr<Core::PluginHost> host = boost::make_shared<Core::PluginHost>();
    // Empty both when the manager has no such plugin and when the instance is of another type,
    // since the dynamic cast fails quietly.
    boost::shared_ptr<QuorAdapter> plugin =
        boost::dynamic_pointer_cast<QuorAdapter>(Core::PluginManager::getPluginManager().newInstance("VeskQuorAdapter"));
    if (!plugin) {
        printBookError("ERROR:  Call to initializeAdapter quor failed\n");
        return host;
    }
    // Converted once and used twice: to open the render and, further down, as the settings
    // handler's starting state, so both begin from the same values.
    quor::Settings record;
    SettingsHandlerQuor::convertViewSettingsToQuorSettings(settings.get(), record);

    std::shared_ptr<quor::IDocument> document = getQuorDocument();
    if (!document) return host;
    quor::DocumentRender* view = nullptr;
    quor::ResultCode opened = quor::kResultFailure;
    {
        // The inner scope ends the measurement right after createRender, so the wiring below is
        // not counted.
        Core::ScopedPerformanceMetric metric(kMetricCreateView, 1);
        opened = document->createRender(record, &view);
    }
    if (opened != quor::kResultSuccess || !view) {
        printBookError("ERROR:  Call to openRenderer quor failed check passed in settings\n");
        return host;
    }
    std::unique_ptr<RenderView> renderView(new DocumentRenderView(view, document));
    // The adapter goes in as a plain pointer and is fetched back from the plugin as a shared one.
    // Use that pointer from here on; a second shared pointer made from the raw one would delete
    // the adapter twice.
    if (!plugin->initializeAdapter(document, new QuorDocumentRenderAdapter(std::move(renderView))) ||
        !plugin->getRenderAdapter()) {
        printBookError("ERROR:  Call to initializeAdapter quor failed\n");
        return host;
    }
    boost::shared_ptr<QuorDocumentRenderAdapter> adapter = plugin->getRenderAdapter();

    quorsdk::SharedPtr<quorsdk::IBookLandmarks> landmarks;
    quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> navigationInfo;
    // Landmarks are optional. When the navigation information or the landmarks cannot be had, the
    // pointer stays empty and the viewer is still built.
    if (m_book->getBookNavigationInfo(navigationInfo) == 0 && navigationInfo &&
        navigationInfo->getBookLandmarks(landmarks) != 0)
        landmarks.reset();

    boost::shared_ptr<AccessibilityHandlerQuor> accessibility = boost::make_shared<AccessibilityHandlerQuor>(adapter);
    boost::shared_ptr<PageElementProviderQuor> elements = boost::make_shared<PageElementProviderQuor>(adapter.get());
    // Value-initialized, so the direction is the enumerator with value 0 if the book info gives
    // none.
    Core::BookInfo::eReadingDirection direction = Core::BookInfo::eReadingDirection();
    if (boost::shared_ptr<Core::BookInfo> info = getBookInfo()) direction = info->getReadingDirection();
    boost::shared_ptr<NavigationHandlerQuor> navigation = NavigationHandlerQuor::create(adapter, direction, landmarks);
    adapter->setNavigationHandler(navigation);

    boost::shared_ptr<SelectionManagerQuor> selection =
        boost::make_shared<SelectionManagerQuor>(adapter.get(), adapter->getSelectionHandler(), adapter->getBook());
    // Held weakly, as is the event bus below: the handlers are handed to the host, and strong
    // pointers back to the host's parts could keep both sides alive.
    boost::weak_ptr<Core::RenderingHandler> rendering = host->getRenderingHandler();
    boost::shared_ptr<SettingsHandlerQuor> settingsHandler = SettingsHandlerQuor::create(rendering, adapter, *settings);
    boost::shared_ptr<MarginalPluginQuor> marginal = boost::make_shared<MarginalPluginQuor>(*settings);
    // The handler's create() may return an empty pointer, so each use of it is guarded; the viewer
    // is then completed without reacting to settings.
    if (settingsHandler) settingsHandler->setQuorSettings(record);
    boost::shared_ptr<Core::DecorationHandler> decorations = createDecorationHandler(adapter);
    boost::shared_ptr<SelectionPluginQuor> selectionPlugin = boost::make_shared<SelectionPluginQuor>(adapter.get());

    // The listeners are connected before the host receives the handlers, so a handler reached
    // through the host is already wired.
    boost::weak_ptr<Core::EventHandler> bus = host->getEventHandler();
    if (navigation) navigation->setEventHandler(bus);
    if (settingsHandler) {
        settingsHandler->setEventHandler(bus);
        settingsHandler->addSettingsChangedListener(marginal);
        // The weak bus has to be locked before use; if it is gone, the registration is skipped.
        if (boost::shared_ptr<Core::EventHandler> events = bus.lock())
            events->registerListener(kSettingsChangeEvent, settingsHandler);
    }
    if (navigation) navigation->addNavigationListener(marginal);

    host->setAccessibilityHandler(accessibility);
    host->setPageElementProvider(elements);
    host->setNavigationHandler(navigation);
    host->setSelectionManager(selection);
    host->setSettingsHandler(settingsHandler);
    host->setMarginalHandler(marginal);
    host->setDecorationHandler(decorations);
    // Inside this const method shared_from_this() gives a pointer to a const book, which shares
    // ownership with the caller's pointer.
    host->setBook(shared_from_this());

    if (settings->getPageTransitionPluginStatus()) host->setPageTransitionPlugin("SwipeTurnPlugin");

    boost::shared_ptr<Core::PluginContainer> root = host->getRootContainer(0);
    // Without a root container the host is still returned with its handlers set, but no plugin is
    // added to it.
    if (root) {
        root->addPlugin(plugin);
        if (settings->getMarginalPluginStatus()) root->addPlugin(marginal);
        root->addPlugin(selectionPlugin);
    }
    return host;
}

// init() must succeed before the renderer is handed out, so the caller gets either an initialized
// renderer or an empty pointer. Missing settings are refused first because they are dereferenced
// for the constructor.
boost::shared_ptr<Core::ThumbnailRenderer> BookQuor::createThumbnailRenderer(
    boost::shared_ptr<Core::ViewSettings> settings, boost::shared_ptr<Core::PageInfoProvider const> pages) const
{
    if (!settings) return boost::shared_ptr<Core::ThumbnailRenderer>();
    boost::shared_ptr<ThumbnailRendererQuor> renderer =
        boost::make_shared<ThumbnailRendererQuor>(shared_from_this(), *settings, pages);
    if (!renderer->init()) return boost::shared_ptr<Core::ThumbnailRenderer>();
    return renderer;
}

// The page list is loaded before the provider is returned; if that fails the provider is dropped,
// so no caller sees one without pages.
boost::shared_ptr<Core::PageInfoProvider> BookQuor::createPageInfoProvider() const
{
    boost::shared_ptr<PageInfoProviderQuor> pages = boost::make_shared<PageInfoProviderQuor>(shared_from_this());
    if (!pages->loadPageList()) return boost::shared_ptr<Core::PageInfoProvider>();
    return pages;
}

// The lock covers both the test and the creation, so callers share one control. It needs
// navigation information and content; if either is missing nothing is stored, and a later call
// tries again.
boost::shared_ptr<Core::NavigationControl> BookQuor::getNavigationControl()
{
    boost::lock_guard<boost::mutex> hold(m_navigationMutex);
    if (m_navigation) return m_navigation;
    quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> navigation;
    if (m_book->getBookNavigationInfo(navigation) != 0 || !navigation) {
        std::printf("ERROR:  Cannot get quorsdk IBookNavigationInfo when creating the navigation control.\n");
        std::fflush(stdout);
        return boost::shared_ptr<Core::NavigationControl>();
    }
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (m_book->getBookContent(content) != 0 || !content) {
        std::printf("ERROR:  Cannot get quorsdk IBookContent when creating the navigation control.\n");
        std::fflush(stdout);
        return boost::shared_ptr<Core::NavigationControl>();
    }
    m_navigation = boost::make_shared<NavigationControlQuor>(navigation, content);
    return m_navigation;
}

// An empty pointer turns the requests off. A request that copied the old listener just before the
// change may still reach it after this returns.
void BookQuor::setResourceRequestListener(boost::shared_ptr<Core::ResourceRequestListener> listener)
{
    boost::lock_guard<boost::mutex> hold(m_listenerMutex);
    m_resourceListener = listener;
}

// Decodes the text, then asks the SDK for the matching id, which becomes the short form. Text that
// does not decode is replaced by a default position, so the id lookup decides whether the call
// fails. The result carries the caller's own string, not a newly encoded one.
Types::Position const BookQuor::createPositionFromLongPosition(boost::shared_ptr<std::string> longPosition)
{
    quorsdk::Position decoded;
    if (longPosition && quorsdk::__SerializedPosition(*longPosition).toPosition(decoded) != 0)
        decoded = quorsdk::Position();
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info = positionInfoOf(*m_book);
    uint32_t id = 0;
    if (!longPosition || !info || info->getPositionIdFromPosition(decoded, id) != 0) {
        printBookError("ERROR:  Cannot convert long position to full position.\n");
        return Types::Position();
    }
    double x = 0.0, y = 0.0;
    // A position without a point is normal; its coordinates are then 0.
    if (!quorsdk::getPoint(decoded.value, x, y)) x = y = 0.0;
    return Types::Position(static_cast<int64_t>(id), longPosition, x, y);
}

Types::Position const BookQuor::createPositionFromShortPosition(int64_t shortPosition)
{
    // Only the low 32 bits are used as the id: 4294967301, which is 2^32 + 5, looks up id 5.
    uint32_t const id = static_cast<uint32_t>(static_cast<uint64_t>(shortPosition) & 0xffffffffu);
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info = positionInfoOf(*m_book);
    quorsdk::Position found;
    if (!info || info->getPositionFromPositionId(id, found) != 0) {
        printBookError("ERROR:  Cannot convert short position to full position.\n");
        return Types::Position();
    }
    // The long form is encoded from the position found, so it belongs to the id that was looked
    // up. The coordinates are 0 because an id lookup supplies no point here.
    return Types::Position(static_cast<int64_t>(id),
                           boost::make_shared<std::string>(quorsdk::__SerializedPosition(found).text()), 0.0, 0.0);
}

// Turns a spot on a page into a position: the page's short position gives an id, the id gives an
// element, and the point is attached to that element. Each failure returns a default position
// without printing anything.
Types::Position const BookQuor::createPositionFromPoint(Core::PageInfoProvider const& pages, unsigned int pageIndex,
                                                        double x, double y) const
{
    // Outside the 16.16 range the point would wrap; NaN fails both comparisons.
    if (!fitsPoint(x) || !fitsPoint(y)) return Types::Position();
    boost::shared_ptr<Core::PageInfo> page = pages.getPageInfo(pageIndex);
    // The page's id means something only in the book its provider was made for, so that book's SDK
    // object is used and not this one's. The pointer form of the cast gives null for another kind
    // of book instead of throwing.
    BookQuor const* owner = dynamic_cast<BookQuor const*>(&pages.getBook());
    if (!page || !owner) return Types::Position();
    quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk = owner->m_book;
    uint32_t const id = static_cast<uint32_t>(static_cast<uint64_t>(page->getPosition().getShortPosition()) & 0xffffffffu);
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info = positionInfoOf(*sdk);
    quorsdk::Position pagePosition;
    if (!info || info->getPositionFromPositionId(id, pagePosition) != 0) return Types::Position();
    quorsdk::Position point;
    point.elementId = pagePosition.elementId;
    // x = 12.5 is stored as 1250, and the upper limit 655.35 as 65535, the largest whole part an
    // unsigned 16.16 number can hold.
    point.value = quorsdk::fromPoint(x * 100.0, y * 100.0);
    return PositionQuor(point, *sdk);
}

// Undoes the scaling of createPositionFromPoint: a stored 1250 comes back as 12.5. When the
// position holds no point, the answer is false and x and y keep their old values.
bool BookQuor::extractPointFromPosition(Types::Position const& position, double& x, double& y) const
{
    quorsdk::Position sdk = PositionQuor::createQuorPositionFromVeskPosition(position, *m_book);
    double px = 0.0, py = 0.0;
    if (!quorsdk::getPoint(sdk.value, px, py)) return false;
    x = px / 100.0;
    y = py / 100.0;
    return true;
}

// Providers are attached to a document, so this creates it if needed. If that fails the provider
// is not remembered, and the caller has to set it again.
void BookQuor::setDecorationDataProvider(boost::shared_ptr<Core::DecorationDataProvider> provider)
{
    std::shared_ptr<quor::IDocument> document = getQuorDocument();
    if (document) m_decorations->setProvider(*document, provider);
}

// Sets only the border color, weight and radius and registers through setDecorationStyle2; the
// text and background colors are left unset, unlike in createDecorationStyle.
boost::shared_ptr<Core::DecorationStyle> BookQuor::createGraphicalHighlightStyle(Types::Color const& color,
                                                                                 float width1, float width2)
{
    std::shared_ptr<quor::IDocument> document = getQuorDocument();
    if (!document) return boost::shared_ptr<Core::DecorationStyle>();
    // Lives on the stack and is passed by address, so it serves this one registration only.
    StyleSource source(m_book.get());
    source.color(kBorderColor, color);
    source.width(kBorderWeight, width1);
    source.width(kBorderRadius, width2);
    return styleOf(document->setDecorationStyle2(&source));
}

// Registers all five properties through setDecorationStyle1 and wraps the id it returns; an empty
// pointer means that there was no document or that the registration failed.
boost::shared_ptr<Core::DecorationStyle> BookQuor::createDecorationStyle(Types::Color const& first,
                                                                         Types::Color const& second,
                                                                         Types::Color const& third, float width1,
                                                                         float width2)
{
    std::shared_ptr<quor::IDocument> document = getQuorDocument();
    if (!document) return boost::shared_ptr<Core::DecorationStyle>();
    StyleSource source(m_book.get());
    fillDecorationStyle(source, first, second, third, width1, width2);
    return styleOf(document->setDecorationStyle1(&source));
}

boost::shared_ptr<Core::DecorationStyle> BookQuor::createDefaultDecorationStyle(eDefaultDecorationStyle style)
{
    // The renderer knows the default styles by their numbers.
    if (!getQuorDocument()) return boost::shared_ptr<Core::DecorationStyle>();
    // Nothing is registered, and styleOf is bypassed: the enumerator's number is itself the id, so
    // even a value of 0 would give a style here.
    return boost::make_shared<DecorationStyleQuor>(static_cast<int32_t>(style));
}

void BookQuor::modifyDecorationStyle(boost::shared_ptr<Core::DecorationStyle> style, Types::Color const& first,
                                     Types::Color const& second, Types::Color const& third, float width1,
                                     float width2)
{
    std::shared_ptr<quor::IDocument> document = getQuorDocument();
    if (!style || !document) return;
    // The document registers the values anew; the style keeps its id.
    StyleSource source(m_book.get());
    fillDecorationStyle(source, first, second, third, width1, width2);
    if (document->setDecorationStyle1(&source) == 0) printBookError("ERROR:  Failed to modify DecorationStyle.\n");
}

}  // namespace Plugin
}  // namespace Vesk
