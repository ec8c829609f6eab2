/*
 * Shows one component of a book (an image or a table), or one image, as a view of a single
 * section. The factories at the end construct a viewer, then call buildContent, which gets a page
 * from the virtual createContentPage, puts it in the section cache and goes to it.
 * MapComponentRender makes that page from the structure its subclass returns and sets the page's
 * pan/zoom handler from computeViewerZoomLimits. The fade in m_animation is advanced by update,
 * used as opacity by render and reported by isOverlayViewer. A hit on the bar starts the closing
 * fade, and update turns the closing state into a closed one when it ends.
 */
#include "render/structure/ComponentRender.h"

#include <cmath>
#include <cstring>
#include <exception>

#include "Component.h"
#include "IBookContent.h"
#include "ObjectFactory.h"
#include "PropertyList.h"
#include "StoryLine.h"
#include "SymbolTable.h"
#include "interface/Document.h"
#include "interface/Log.h"
#include "interface/QuorException.h"
#include "interface/ReaderEvent.h"
#include "render/container/ImageLookups.h"
#include "render/container/LayoutState.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/RenderDocPage.h"
#include "render/resource/AbstractImageProxy.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/SectionPageCache.h"
#include "services/Canvas.h"
#include "services/PageEvents.h"
#include "services/Services.h"

namespace quor {
namespace {

typedef quorsdk::SharedPtr<quorsdk::IStructure> StructurePtr;
using quorsdk::PropertyValue;
using quorsdk::SymbolID;

// A double tap is at the initial zoom within this; its zoom animates this long (ms).
const double kViewerZoomTolerance = 1e-4;
const int32_t kViewerTapZoomMs = 200;
const uint64_t kImageViewerKeyBit = 1ull << 31;

// NaN, infinity, zero and negative values all fail, so a value that passes can serve as a divisor.
bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

// The section a viewer shows: the one its resource names, else the section on screen in the
// view the state belongs to.
int32_t viewerSectionId(const PageResourcePtr &resource, const std::shared_ptr<ViewState> &state)
{
    // Section id 0 stands for no section. When neither source gives an id the result stays 0, and
    // buildContent then refuses to lay anything out.
    int32_t id = resource ? resource->getSectionId() : 0;
    if (id == 0 && state && state->owner) id = state->owner->getCurrentSectionId();
    return id;
}

quorsdk::IDigitalBook *bookOf(const ViewState &state) { return state.document ? state.document->getBook() : nullptr; }

quorsdk::__PropertyList *ensureProperties(const StructurePtr &structure, quorsdk::IDigitalBook *book)
{
    // The list is bound by reference, so assigning to it stores the new list in the structure
    // itself.
    quorsdk::SharedPtr<quorsdk::__PropertyList> &list = structure->getPropertyList();
    if (!list) list = quorsdk::__PropertyList::create(book);
    return list.get();
}

// The structure's style: the book's style of the name, when the book has one.
void applyNamedStyle(const ViewState &state, quorsdk::__PropertyList &list, const char *name)
{
    // A book that is not null implies a document that is not null, which is why the style lookup
    // below uses state.document without testing it again.
    quorsdk::IDigitalBook *book = bookOf(state);
    quorsdk::ISymbolTable *symbols = book ? book->getSymbolTable() : nullptr;
    SymbolID id = symbols ? symbols->findSymbol(name, static_cast<int32_t>(std::strlen(name))) : 0;
    if (id == 0) return;
    // The style name is recorded even when the document has no style for it; in that case the
    // list's parent is left as it was.
    list.setProperty(quorsdk::kSym_style, PropertyValue::initSymbol(id), false);
    if (quorsdk::SharedPtr<quorsdk::__PropertyList> style = state.document->getStyle(id)) list.parent = style;
}

// The root with the contents of the component's storylines, in the order of its
// parameters, as children.
StructurePtr withComponentContent(const StructurePtr &root, const quorsdk::SharedPtr<quorsdk::IComponent> &component)
{
    // Without a component the root comes back unchanged, and an empty root stays empty, so callers
    // can pass on the result of createRootStructure untested.
    if (!root || !component) return root;
    quorsdk::Vector<SymbolID> keys = component->getParameterList();
    for (SymbolID key : keys) {
        quorsdk::SharedPtr<quorsdk::IStoryLine> story = component->getContent(key);
        // The storyline's own structure is just a holder: its children go under the root and it
        // does not. A parameter without a storyline or structure is skipped, and the rest keep
        // their order.
        StructurePtr holder = story ? story->getStructure() : StructurePtr();
        if (!holder) continue;
        quorsdk::StructureVector children = holder->getChildren();
        for (const StructurePtr &child : children)
            if (child) root->appendChild(child);
    }
    return root;
}

}  // namespace

// The limits are ordered: minimum <= initial, and initial is at most half of maximum, being capped
// at 4 / s against 8 / s. Example: content 400x300, viewport 200x150, page 800x900 and source
// width 100 give s = 2, fit = min(3, 2) = 2, initial = min(2, 2) = 2, minimum = min(0.25, 2) =
// 0.25 and maximum = 4.
ViewerZoomLimits computeViewerZoomLimits(double cw, double ch, double vw, double vh, double pw, double ph,
                                         double sourceWidth)
{
    ViewerZoomLimits limits;
    if (!positiveFinite(cw) || !positiveFinite(ch) || !positiveFinite(vw) || !positiveFinite(vh) ||
        !positiveFinite(pw) || !positiveFinite(ph))
        return limits;
    // s is how many viewport widths the content spans at zoom 1. Zoom 4 / s therefore draws the
    // content four viewport widths wide, and 8 / s draws it eight wide.
    const double s = cw / vw;
    // The largest zoom at which both the width and the height of the content still fit on the
    // page.
    limits.fit = std::min(ph / ch, pw / cw);
    limits.initial = std::min(limits.fit, 4.0 / s);
    // A source without a width does not lower the minimum.
    const double source = std::fabs(sourceWidth);
    // source / cw is the zoom that draws the content as wide as its source, so the user can shrink
    // it to that size. The sign of the source width is dropped above.
    limits.minimum = positiveFinite(source) ? std::min(source / cw, limits.initial) : limits.initial;
    limits.maximum = 8.0 / s;
    // Finite inputs can still overflow or vanish in the divisions: cw = 1e200 with vw = 1e-200
    // makes s infinite and 4 / s zero. The fields may then hold numbers while valid is false, so a
    // caller has to test valid first.
    limits.valid = positiveFinite(limits.fit) && positiveFinite(limits.initial) && positiveFinite(limits.minimum) &&
                   positiveFinite(limits.maximum);
    return limits;
}

PointF getImageOffset(const PropertyValue &x, const PropertyValue &y)
{
    auto read = [](const PropertyValue &v) -> float {
        if (v.isUnset()) return 0.0f;
        if (v.isFloatKind()) return v.getFloat();
        return static_cast<float>(v.getInt());
    };
    return PointF{read(x), read(y)};
}

// ComponentRender.

const int64_t ComponentRender::kOpenCloseMicros;

// m_fade is declared ahead of m_bar, so it is constructed before its address goes to the bar and
// is destroyed after the bar. The opening fade is set up here, but the content is not:
// buildContent needs the overrides of the finished derived object.
ComponentRender::ComponentRender(const std::shared_ptr<ViewState> &state,
                                 const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder, int32_t componentId,
                                 const quorsdk::SharedPtr<quorsdk::IComponent> &component,
                                 const PageResourcePtr &resource, bool nested)
    : DocRenderImpl(state, readingOrder),
      m_componentId(componentId),
      m_component(component),
      m_resource(resource),
      m_nested(nested),
      m_bar(&m_fade, nested)
{
    m_sectionId = viewerSectionId(resource, state);
    m_animation = std::make_shared<FixedDurationAnimation<float>>(kOpenCloseMicros, 0.0f, 1.0f);
}

ComponentRender::~ComponentRender()
{
    // Before any of the viewer goes: the view's loader may be drawing one of its pages.
    releaseBorrowedLoader();
    // closeViewer pairs with the openViewer call in buildContent. A viewer whose content could not
    // be built has not set m_announced, so it goes away without telling the handlers.
    if (m_announced && !m_nested && m_state) m_state->navHandlers.closeViewer();
    m_animation.reset();
    m_buffer.reset();
    m_resource.reset();
    m_component.reset();
}

// Calls the pure virtual createContentPage, so it must run after construction, not from a
// constructor. It runs again after each successful change of settings, and therefore has to cope
// with content that is already in place.
bool ComponentRender::buildContent()
{
    Document *document = m_state ? m_state->document : nullptr;
    if (!document || m_sectionId == 0 || !m_sections) return false;
    quorsdk::SharedPtr<quorsdk::IDocSection> bookSection;
    // A nonzero result means the lookup failed. The pointer is then cleared, and the viewer's
    // section is made without a book section instead of giving up.
    if (quorsdk::IBookContent *content = document->getBookContent())
        if (content->getSection(bookSection, static_cast<SymbolID>(m_sectionId)) != 0) bookSection.reset();
    m_section = std::make_shared<__RenderDocSection>(document, m_state->settings, bookSection,
                                                     static_cast<uint32_t>(m_sectionId));
    // m_section and m_layoutState have to be set before createContentPage, because
    // layoutContentPage reads both.
    m_layoutState = m_section->createLayoutState();

    std::shared_ptr<RenderDocPage> page;
    float width = 0, height = 0;
    // Everything that can fail in layout happens before the cache is touched, so a failed rebuild
    // leaves the earlier cache entry in place.
    if (!m_layoutState || !createContentPage(page, width, height) || !page) return false;
    std::shared_ptr<PageStateSet> set =
        std::dynamic_pointer_cast<PageStateSet>(PageStateSet::create(page, PageStateSet::StateKey()));
    if (!set) return false;
    set->setLayoutState(m_layoutState);
    // A content built again replaces the one before.
    m_sections->removeSection(m_sectionId);
    m_sections->insert(SectionPageCache::Entry(m_section, m_sectionId, set));

    page->preparedWord().store(1);
    std::shared_ptr<__AbstractCanvas> canvas = m_state->canvas;
    services().pages->preparePage(*page, 1, canvas && canvas->isGL() ? 1 : 0, page->getSuppress() == 0);

    if (!goToFirstSection()) return false;
    // m_announced keeps a rebuild from announcing the same viewer twice. A nested viewer does not
    // announce itself at all, neither here nor in the destructor.
    if (!m_nested && !m_announced) {
        m_announced = true;
        m_state->navHandlers.openViewer();
    }
    return true;
}

// Takes one of the two closing states and does not itself close anything: update moves on to the
// matching closed state once the fade has run. The new fade replaces an opening fade that is still
// running and starts from full opacity.
void ComponentRender::startClosing(int32_t state)
{
    m_viewerState = state;
    m_animation = std::make_shared<FixedDurationAnimation<float>>(kOpenCloseMicros, 1.0f, 0.0f);
}

// A structure returned from here has a property list, so the createRootStructure methods
// dereference the list untested. A result that is not empty also proves that m_state and its
// document are set, which applyNamedStyle relies on.
StructurePtr ComponentRender::newStructure()
{
    quorsdk::IDigitalBook *book = m_state ? bookOf(*m_state) : nullptr;
    quorsdk::SharedPtr<quorsdk::IObjectFactory> factory;
    if (!book || book->getObjectFactory(factory) != 0 || !factory) return StructurePtr();
    StructurePtr structure = factory->createStructure();
    if (structure && !ensureProperties(structure, book)) return StructurePtr();
    return structure;
}

// The viewer's own step runs first, and when it throws or fails the base update is skipped. A
// negative elapsed time counts as 0 for the opening and closing fade, so that fade cannot run
// backwards.
ResultCode ComponentRender::update(int64_t elapsedMicroseconds)
{
    bool changed = false;
    ResultCode own = translateExceptions([&]() -> ResultCode {
        if (m_animation && !m_animation->isFinished()) {
            m_animation->advance(elapsedMicroseconds > 0 ? elapsedMicroseconds : 0);
            if (m_animation->isAtEnd()) m_animation->finish();
            changed = true;
        }
        // Dropping the animation at its end value makes isOverlayViewer false and lets render go
        // without the buffer. The closing states step on here, 1 to 2 for back and 3 to 4 for
        // close; after an opening fade the state is kViewerOpen and stays so.
        if (m_animation && m_animation->getValue() == m_animation->getEndValue()) {
            m_animation.reset();
            if (m_viewerState == kViewerClosingBack) m_viewerState = kViewerClosedBack;
            else if (m_viewerState == kViewerClosingClose) m_viewerState = kViewerClosedClose;
        }
        if (m_fade.step(elapsedMicroseconds)) changed = true;
        return kResultSuccess;
    });
    if (own != kResultSuccess) return own;
    ResultCode result = DocRenderImpl::update(elapsedMicroseconds);
    // A redraw is asked for only in place of a plain success; any other result of the base update
    // is passed on unchanged.
    return result == kResultSuccess && changed ? kResultRedraw : result;
}

// During a fade on a GL canvas the whole viewer is drawn into an offscreen buffer, which is then
// drawn once with the fade's value as opacity. Without GL, or when no buffer can be made or bound,
// the content is drawn directly at full strength.
ResultCode ComponentRender::render(int32_t drawParameters, const Rectangle &target, const Rectangle &clip)
{
    return translateExceptions([&]() -> ResultCode {
        std::shared_ptr<__AbstractCanvas> canvas = m_state->canvas;
        const bool gl = canvas && canvas->isGL();
        GraphicsServices &graphics = *services().graphics;
        bool buffered = false;
        if (gl && m_animation) {
            const int32_t width = canvas->getWidth(), height = canvas->getHeight();
            // The buffer matches the canvas size, so turning an 800x600 canvas to 600x800 makes a
            // new one. A canvas without an area gives no buffer, and the next frame of the fade
            // tries again.
            if (!m_buffer || width != m_bufferWidth || height != m_bufferHeight) {
                m_buffer = width > 0 && height > 0 ? graphics.createOffscreenBuffer(width, height, true) : nullptr;
                m_bufferWidth = width;
                m_bufferHeight = height;
            }
            if (m_buffer) {
                canvas->begin();
                buffered = graphics.bindOffscreenBuffer(m_buffer, *canvas);
                // begin was already called for the buffer, so a failed bind has to be closed with
                // end before drawing goes directly to the canvas.
                if (!buffered) canvas->end();
            }
        } else if (gl) {
            // The first GL frame after the fade frees the buffer, so an open viewer does not hold
            // a canvas-sized buffer while nothing fades.
            m_buffer.reset();
        }
        ResultCode result = kResultSuccess;
        try {
            result = renderContent(drawParameters, target, clip);
        } catch (...) {
            // Keeps begin and end paired when drawing throws; the exception then goes on to
            // translateExceptions, which turns it into a result code.
            if (buffered) canvas->end();
            throw;
        }
        if (buffered) {
            // The buffer has to be finished before it is drawn onto the canvas as an image.
            canvas->end();
            graphics.drawOffscreenBuffer(m_buffer, *canvas, 0, 0, m_animation ? m_animation->getValue() : 1.0f);
        }
        return result;
    });
}

ResultCode ComponentRender::renderContent(int32_t drawParameters, const Rectangle &target, const Rectangle &clip)
{
    ResultCode result = DocRenderImpl::render(drawParameters, target, clip);
    // The bar comes after the content so that it lies on top. As render calls this method while
    // the buffer is bound, the bar fades together with the content.
    if (std::shared_ptr<__AbstractCanvas> canvas = m_state->canvas) m_bar.draw(canvas);
    return result;
}

ResultCode ComponentRender::setSettings(const Settings &settings)
{
    return translateExceptions([&]() -> ResultCode {
        // The base has to take the settings first: buildContent makes its new section from
        // m_state->settings. If the base refuses them, the present content stays.
        ResultCode applied = DocRenderImpl::setSettings(settings);
        if (applied != kResultSuccess) return applied;
        buildContent();
        m_fade.wake();
        return kResultSuccess;
    });
}

// True from construction until update drops the finished opening fade, and again while the closing
// fade runs. A viewer that is fully open answers false.
bool ComponentRender::isOverlayViewer() { return m_animation != nullptr; }

std::shared_ptr<__RenderDocSection> ComponentRender::getSection(int32_t sectionId, bool)
{
    // The create flag is ignored, since buildContent alone makes the section; before that the
    // answer is null. The test for 0 keeps a viewer without a section from matching the id that
    // means none.
    return sectionId != 0 && sectionId == m_sectionId ? m_section : nullptr;
}

// The answers below describe a view of exactly one section, with 0 for no section, so there is
// nothing before or after it. With section 42, getSectionIdAt(0) is 42, getSectionIdAt(1) is 0,
// getSectionIndex(42) is 0 and getSectionIndex(7) is -1.
int32_t ComponentRender::getNextSectionId(int32_t) { return 0; }
int32_t ComponentRender::getPreviousSectionId(int32_t) { return 0; }
int32_t ComponentRender::getSectionCount() { return 1; }
int32_t ComponentRender::getFirstSectionId() { return m_sectionId; }
int32_t ComponentRender::getLastSectionId() { return m_sectionId; }
int32_t ComponentRender::getSectionIdAt(int32_t index) { return index == 0 ? m_sectionId : 0; }
int32_t ComponentRender::getSectionIndex(int32_t sectionId) { return sectionId == m_sectionId ? 0 : -1; }

// A resource that is empty or names no section leaves the id chosen by the constructor as it is.
void ComponentRender::setViewerResource(const PageResourcePtr &resource)
{
    m_resource = resource;
    // The section of content already laid out stays its section.
    int32_t id = resource ? resource->getSectionId() : 0;
    if (id != 0 && !m_section) m_sectionId = id;
}

bool ComponentRender::handleReaderEvent(const ReaderEvent &event)
{
    // A viewer opened from this one takes the events while it is open.
    if (m_viewer) return m_viewer->handleReaderEvent(event);
    const int32_t type = event.getType();
    switch (type) {
    case kEventClick:
    case kEventDoubleClick:
    case kEventDrag:
    case kEventSwipe:
    case kEventPinch:
    case kEventPinchSwipe:
        m_fade.wake();
        break;
    default:
        break;
    }
    // The bar is asked before the view, so a tap on a button does not also act on the content
    // beneath it.
    const int32_t hit = m_bar.hitTest(event);
    if (hit == ComponentViewerBar::kConsumed) return true;
    if (hit == ComponentViewerBar::kBack || hit == ComponentViewerBar::kClose) {
        startClosing(hit == ComponentViewerBar::kBack ? kViewerClosingBack : kViewerClosingClose);
        return true;
    }
    // Holds are kept from the base view. The method returns true whatever the base answers, so no
    // event that reaches an open viewer is left for others to handle.
    if (type != kEventHold && type != kEventHoldRelease) DocRenderImpl::handleReaderEvent(event);
    return true;
}

// Deliberately empty: it overrides the base, so none of the base view's idle work runs for a
// viewer.
void ComponentRender::idleTick(const DocumentPage &, int64_t, bool, bool) {}

// With the content's own extents as the viewport, s in computeViewerZoomLimits is 1, so the
// initial zoom is at most 4 and the maximum is 8.
void ComponentRender::getViewport(Container &content, float &width, float &height)
{
    width = content.getMarginBoxWidth();
    height = content.getMarginBoxHeight();
}

// MapComponentRender.

MapComponentRender::MapComponentRender(const std::shared_ptr<ViewState> &state,
                                       const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder,
                                       int32_t componentId, const quorsdk::SharedPtr<quorsdk::IComponent> &component,
                                       const PageResourcePtr &resource, bool nested, const Rectangle *sourceRect)
    : ComponentRender(state, readingOrder, componentId, component, resource, nested), m_map(&m_fade)
{
    m_initialZoom = 1.0;
    // The rectangle is copied, so the caller's need not outlive this call; a null pointer leaves
    // the member at its default.
    if (sourceRect) m_sourceRect = *sourceRect;
}

MapComponentRender::~MapComponentRender() { m_handler.reset(); }

// Needs m_section and m_layoutState from buildContent. The handler, reading direction, size and
// book are put on the page before layoutIntoPage, which lays out into that page.
std::shared_ptr<RenderDocPage> MapComponentRender::layoutContentPage(const StructurePtr &structure)
{
    if (!structure || !m_layoutState) return nullptr;
    std::shared_ptr<__AdaptiveLayoutState> paginator = m_layoutState->getPaginator();
    if (!paginator) return nullptr;
    std::shared_ptr<RenderDocPage> page = std::make_shared<RenderDocPage>(true, m_section);
    // The page pans and zooms as a whole: it is its own pan/zoom container.
    page->attachPanZoomHandler();
    if (const RenderPropertyListPtr &list = page->getUniqueRenderProperties())
        list->setProperty(quorsdk::kSym_pan_zoom, PropertyValue::initSymbol(quorsdk::kSym_enabled));
    if (m_state->document) page->setRightToLeft(m_state->document->isRightToLeft());
    // createContentPage reads the page's content size for the zoom limits, and without a positive
    // size the limits would not be valid. A size the page already has is kept.
    if (page->getContainingWidth() <= 0 && page->getContentWidth() <= 0)
        page->setContentSize(m_layoutState->getAvailableWidth(), m_layoutState->getAvailableHeight());
    page->setBook(m_layoutState->getBook().get());
    std::unique_ptr<Container> root = paginator->layoutIntoPage(*page, structure);
    if (!root) return nullptr;
    // The page takes over the container, so the unique_ptr must let go of it here or it would be
    // deleted twice.
    page->addChild(root.release());
    return page;
}

bool MapComponentRender::createContentPage(std::shared_ptr<RenderDocPage> &out, float &width, float &height)
{
    StructurePtr structure = createContent();
    if (!structure) return false;
    std::shared_ptr<RenderDocPage> page = layoutContentPage(structure);
    if (!page || page->getChildren().empty()) return false;
    // layoutContentPage adds the content container last, so an override that adds other children
    // has to put them before it.
    Container *content = page->getChildren().back();
    quorsdk::__PropertyList *list = structure->getPropertyList().get();
    const PropertyValue eid = list ? list->getProperty(quorsdk::kSym_eid) : PropertyValue();
    // The element id of the structure becomes the id of the container; ImageViewerRender passes
    // its content id this way. A float goes through int64_t because converting a negative float
    // straight to an unsigned type is undefined: -1.0 becomes -1 and then 4294967295.
    if (eid.isFloatKind())
        content->setId(static_cast<uint32_t>(static_cast<int64_t>(eid.getFloat())));
    else if (eid.isIntegerKind())
        content->setId(static_cast<uint32_t>(eid.getInt()));

    std::shared_ptr<PanZoomHandler> handler = page->getPanZoomHandler();
    if (!handler) return false;
    const float cw = content->getMarginBoxWidth(), ch = content->getMarginBoxHeight();
    float vw = 0, vh = 0;
    getViewport(*content, vw, vh);
    const ViewerZoomLimits limits =
        computeViewerZoomLimits(cw, ch, vw, vh, page->getContentWidth(), page->getContentHeight(), m_sourceRect.width);
    if (!limits.valid) {
        logError("MapComponentRender::createContentPage - content %u of %gx%g in %gx%g has no zoom limits\n",
                 content->getId(), double(cw), double(ch), double(vw), double(vh));
        return false;
    }
    handler->setViewSize(cw, ch, false);
    // The range is set before the target zoom, and limits.initial lies inside it by the way the
    // limits are computed.
    handler->setMinZoom(limits.minimum);
    handler->setMaxZoom(limits.maximum);
    handler->setGestureEnabled(true);
    handler->setTargetZoom(limits.initial);
    handler->setTargetOffset(0, 0);
    handler->commitTarget();

    // The members change only after all the checks above have passed, so a failed rebuild leaves
    // the handler and the map with the former content.
    m_handler = handler;
    m_initialZoom = limits.initial;
    m_contentWidth = cw;
    m_contentHeight = ch;
    m_panOffset = PointF{0, 0};
    m_map.setContent(handler, cw, ch, content->getMarginBoxLeft(), content->getMarginBoxTop());
    out = page;
    width = cw;
    height = ch;
    return true;
}

ResultCode MapComponentRender::renderContent(int32_t drawParameters, const Rectangle &target, const Rectangle &clip)
{
    ResultCode result = ComponentRender::renderContent(drawParameters, target, clip);
    if (std::shared_ptr<__AbstractCanvas> canvas = m_state->canvas) m_map.draw(canvas);
    return result;
}

// The order is the nested viewer, the map, then double clicks, and the base with its bar for the
// rest. A double click is thus answered here and does not reach the bar.
bool MapComponentRender::handleReaderEvent(const ReaderEvent &event)
{
    if (m_viewer) return m_viewer->handleReaderEvent(event);
    if (m_map.hitTest(event)) {
        m_fade.wake();
        return true;
    }
    if (event.getType() != kEventDoubleClick) return ComponentRender::handleReaderEvent(event);
    m_fade.wake();
    const LocationEvent *at = event.isLocation() ? dynamic_cast<const LocationEvent *>(&event) : nullptr;
    std::shared_ptr<RenderDocPage> page = copyCurrentPage().getRenderDocPage();
    std::shared_ptr<PanZoomHandler> handler = page ? services().pageEvents->getPanZoomHandler(*page) : nullptr;
    // The handler of the page on screen comes first; the one kept from createContentPage is the
    // fallback. Without a handler or a location the double click is still consumed, with no
    // effect.
    if (!handler) handler = m_handler;
    if (!handler || !at) return true;
    InteractionServices &interaction = *services().interaction;
    const double zoom = handler->getZoom();
    // At the initial zoom a double tap zooms in to twice that zoom, and at any other zoom it
    // returns to the initial zoom and offset 0. The tolerance absorbs rounding left by an animated
    // zoom, and zoom > 0 protects the divisions below.
    if (std::fabs(zoom - m_initialZoom) <= kViewerZoomTolerance && zoom > 0) {
        // The content point under the tap stays under it.
        const double px = at->getX() - (page ? page->getContentLeft() : 0.0f);
        const double py = at->getY() - (page ? page->getContentTop() : 0.0f);
        const double target =
            PanZoomHandler::clampRange(handler->getMinZoom(), handler->getMaxZoom(), 2 * m_initialZoom);
        const PointF offset = handler->getOffset();
        // A content point c is shown at c * zoom - offset. With px = 100, offset 50, zoom 1 and
        // target 2, the tapped point is c = 150 and the new offset is 150 * 2 - 100 = 200, which
        // shows it at 300 - 200 = 100 again.
        const double x = (px + offset.x) / zoom * target - px;
        const double y = (py + offset.y) / zoom * target - py;
        interaction.startPanZoom(*handler, x, y, target, kViewerTapZoomMs);
    } else {
        interaction.startPanZoom(*handler, 0, 0, m_initialZoom, kViewerTapZoomMs);
    }
    return true;
}

// The component viewers.

StructurePtr ImageComponentRender::createRootStructure()
{
    // An empty root passes through createContent to createContentPage, which then returns false,
    // so the viewer is not made.
    if (!m_component) return StructurePtr();
    StructurePtr structure = newStructure();
    if (!structure) return structure;
    quorsdk::__PropertyList &list = *structure->getPropertyList();
    structure->setType(quorsdk::kSym_container);
    list.setProperty(quorsdk::kSym_type, PropertyValue::initSymbol(quorsdk::kSym_container), false);
    list.setProperty(quorsdk::kSym_fit_width, PropertyValue::makeTrue(), false);
    applyNamedStyle(*m_state, list, "image.content");
    return structure;
}

StructurePtr ImageComponentRender::createContent() { return withComponentContent(createRootStructure(), m_component); }

StructurePtr TableComponentRender::createRootStructure()
{
    if (!m_component) return StructurePtr();
    StructurePtr structure = newStructure();
    if (!structure) return structure;
    quorsdk::__PropertyList &list = *structure->getPropertyList();
    structure->setType(quorsdk::kSym_container);
    list.setProperty(quorsdk::kSym_type, PropertyValue::initSymbol(quorsdk::kSym_container), false);
    list.setProperty(quorsdk::kSym_layout, PropertyValue::initSymbol(quorsdk::kSym_scale_fit), false);
    quorsdk::SharedPtr<quorsdk::__PropertyList> own = m_component->getPropertyList();
    // The component's width wins and its fixed_width is used when width is unset; either one is
    // stored as fixed_width on the root. A width of 300 with a fixed_width of 200 gives 300, and
    // with neither the property is left out.
    PropertyValue width = own ? own->getProperty(quorsdk::kSym_width) : PropertyValue();
    if (width.isUnset() && own) width = own->getProperty(quorsdk::kSym_fixed_width);
    if (!width.isUnset()) list.setProperty(quorsdk::kSym_fixed_width, width, false);
    applyNamedStyle(*m_state, list, "table.content");
    return structure;
}

StructurePtr TableComponentRender::createContent() { return withComponentContent(createRootStructure(), m_component); }

// The image viewer.

ImageViewerRender::ImageViewerRender(const std::shared_ptr<ViewState> &state,
                                     const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder,
                                     const char *resourceName, int32_t contentId, const Rectangle *startRect)
    : MapComponentRender(state, readingOrder, contentId, quorsdk::SharedPtr<quorsdk::IComponent>(), nullptr, false,
                         startRect),
      m_contentId(contentId)
{
    quorsdk::IDigitalBook *book = state ? bookOf(*state) : nullptr;
    quorsdk::ISymbolTable *symbols = book ? book->getSymbolTable() : nullptr;
    // A missing or unknown name leaves m_resourceName at 0. createRootStructure then returns
    // nothing, and createImageViewer answers null.
    if (symbols && resourceName && resourceName[0])
        m_resourceName = symbols->findSymbol(resourceName, static_cast<int32_t>(std::strlen(resourceName)));
    if (m_resourceName != 0) {
        ImageLookup lookup;
        lookup.resource = m_resourceName;
        lookup.fullResource = true;
        lookup.request.scale = 1.0f;
        lookup.key = imageCacheKey(contentId);
        // The proxy is kept in m_image for the life of the viewer, not just for this request.
        m_image = getImage(services().resources->getImageCache(), lookup);
    }
}

ImageViewerRender::~ImageViewerRender() { m_image.reset(); }

uint64_t ImageViewerRender::imageCacheKey(int32_t contentId)
{
    // The id goes through uint32_t first so that a negative id does not spread its sign into the
    // upper 32 bits. Id 7 gives 0x80000007, and -1 gives 0xFFFFFFFF, which has bit 31 set already.
    return static_cast<uint64_t>(static_cast<uint32_t>(contentId)) | kImageViewerKeyBit;
}

StructurePtr ImageViewerRender::createRootStructure()
{
    if (m_resourceName == 0) return StructurePtr();
    StructurePtr structure = newStructure();
    if (!structure) return structure;
    quorsdk::__PropertyList &list = *structure->getPropertyList();
    structure->setType(quorsdk::kSym_image);
    list.setProperty(quorsdk::kSym_type, PropertyValue::initSymbol(quorsdk::kSym_image), false);
    list.setProperty(quorsdk::kSym_resource_name, PropertyValue::initSymbol(m_resourceName), false);
    list.setProperty(quorsdk::kSym_eid, PropertyValue::setInteger(m_contentId, quorsdk::kUnitNone), false);
    return structure;
}

StructurePtr ImageViewerRender::createContent() { return createRootStructure(); }

void ImageViewerRender::getViewport(Container &content, float &width, float &height)
{
    // The rectangle counts only when both sides are nonzero, and a negative side is used by its
    // size. Content 800 wide opened from a rectangle 200 wide gives s = 4, so it opens at zoom 1
    // at most and goes up to zoom 2, which is eight times the rectangle's width.
    if (m_sourceRect.width != 0 && m_sourceRect.height != 0) {
        width = std::fabs(m_sourceRect.width);
        height = std::fabs(m_sourceRect.height);
        return;
    }
    MapComponentRender::getViewport(content, width, height);
}

// Making viewers.

DocRenderImpl *createComponentRender(int32_t componentId, const Rectangle *sourceRect, bool nested,
                                     const std::shared_ptr<ViewState> &state, const PageResourcePtr &resource,
                                     const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder)
{
    Document *document = state ? state->document : nullptr;
    if (!document || componentId == 0) return nullptr;
    std::unique_ptr<ComponentRender> viewer;
    ResultCode made = translateExceptions([&]() -> ResultCode {
        quorsdk::SharedPtr<quorsdk::IComponent> component = document->getComponent(static_cast<SymbolID>(componentId));
        if (!component) return kResultFailure;
        quorsdk::SharedPtr<quorsdk::__PropertyList> list = component->getPropertyList();
        const PropertyValue type = list ? list->getProperty(quorsdk::kSym_type) : PropertyValue();
        // The payload is read as a symbol only if the value is one; a missing or different type
        // becomes kSym_none and ends in the last branch, with no viewer made.
        const SymbolID kind = type.isSymbol() ? static_cast<SymbolID>(type.getPayload()) : quorsdk::kSym_none;
        if (kind == quorsdk::kSym_image)
            viewer.reset(
                new ImageComponentRender(state, readingOrder, componentId, component, resource, nested, sourceRect));
        else if (kind == quorsdk::kSym_table)
            viewer.reset(
                new TableComponentRender(state, readingOrder, componentId, component, resource, nested, sourceRect));
        else
            return kResultNegative;
        return viewer->buildContent() ? kResultSuccess : kResultFailure;
    });
    // On success the caller owns the viewer. On any failure, an exception included, the unique_ptr
    // deletes the partly built viewer and the answer is null.
    return made == kResultSuccess ? viewer.release() : nullptr;
}

DocRenderImpl *createImageViewer(int32_t contentId, const char *resourceName, const Rectangle *startRect,
                                 const std::shared_ptr<ViewState> &state,
                                 const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder)
{
    if (!state || !state->document) return nullptr;
    std::unique_ptr<ImageViewerRender> viewer;
    ResultCode made = translateExceptions([&]() -> ResultCode {
        // The content is built in a second step, once the object is complete, so that buildContent
        // reaches the image viewer's own createContent and getViewport.
        viewer.reset(new ImageViewerRender(state, readingOrder, resourceName, contentId, startRect));
        return viewer->buildContent() ? kResultSuccess : kResultFailure;
    });
    return made == kResultSuccess ? viewer.release() : nullptr;
}

}  // namespace quor
