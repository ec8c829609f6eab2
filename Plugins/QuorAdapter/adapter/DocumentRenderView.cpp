/*
 * Forwards the calls of the plugin's render face to one renderer view and translates where the two
 * differ: a page count becomes single steps, a request for a component viewer becomes a search
 * through the page's containers, and a location lookup goes through the book's position info. The
 * view pointer is taken at construction and given back by destroy. After that, calls that go
 * through the view must not be made, since they use the pointer without a null check. The page
 * queries at the end read only the page they are given, so they do not depend on the view.
 */
#include "DocumentRenderView.h"

#include "BookPositionInfo.h"
#include "interface/Document.h"
#include "render/container/ComponentContent.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/DocumentPage.h"

namespace Vesk {
namespace Plugin {

namespace {

// The renderer steps one page per call; a count makes that many steps, stopping at the first
// that does not move.
bool stepPages(quor::DocumentRender &view, uint32_t count, bool allowLayout, bool forward)
{
    // A count of 0 makes no step and counts as success. With a count of 3 and a second step that
    // does not move, the result is false after one page turned, and that page is not turned back.
    for (uint32_t i = 0; i < count; ++i) {
        bool moved = forward ? view.goToNextPage(allowLayout, true) : view.goToPreviousPage(allowLayout, true);
        if (!moved) return false;
    }
    return true;
}

// The component content on the page that holds the position id, innermost first.
quor::Container *findComponentAt(quor::Container &container, uint32_t id)
{
    // Children are searched before the container itself, so with nested components the deepest
    // match wins; testing the container first would return the outermost one. Null children are
    // skipped.
    for (quor::Container *child : container.getChildren())
        if (quor::Container *found = child ? findComponentAt(*child, id) : nullptr) return found;
    // Other kinds of container are only passed through on the way down and are never the answer,
    // even when their own id matches.
    if (!dynamic_cast<quor::ComponentContent *>(&container)) return nullptr;
    // A component matches by its own id or by having a container with that id inside it, so a
    // position on a plain element still leads to the component around it.
    return container.getId() == id || container.findContainer(id) ? &container : nullptr;
}

}  // namespace

DocumentRenderView::DocumentRenderView(quor::DocumentRender *view, std::shared_ptr<quor::IDocument> document)
    : m_view(view), m_document(std::move(document))
{
}

// Members are destroyed after this body has run, so m_document still holds the document while
// destroy hands the view back.
DocumentRenderView::~DocumentRenderView()
{
    destroy();
}

void DocumentRenderView::destroy()
{
    if (!m_view) return;
    quor::DocumentRender *view = m_view;
    // Cleared before the document is called, so a second destroy, or one made while the view is
    // being destroyed, finds null and returns at the check above.
    m_view = nullptr;
    // The view names the document that takes it back; m_document only holds a reference and is not
    // called here.
    if (quor::IDocument *document = view->getDocument()) document->destroyRender(view);
}

quor::IDocument *DocumentRenderView::getDocument() { return m_view->getDocument(); }
quorsdk::SharedPtr<quorsdk::IDigitalBook> DocumentRenderView::getBook() { return m_view->getBook(); }
std::shared_ptr<quor::Settings> DocumentRenderView::getSettings() { return m_view->getSettings(); }
quor::ResultCode DocumentRenderView::setSettings(const quor::Settings &settings) { return m_view->setSettings(settings); }

bool DocumentRenderView::setPluginHandler(bool enable, quor::Callbacks::Plugin::Handler *handler)
{
    return m_view->setPluginHandler(enable, handler);
}

void DocumentRenderView::addNavigationHandler(quor::Callbacks::Navigation::Handler *handler)
{
    m_view->addNavigationHandler(handler);
}

void DocumentRenderView::setUserData(int32_t value) { m_view->setTag(value); }
void DocumentRenderView::setViewOption(int32_t value) { m_view->setReservedValue(value); }
// Any nonzero value switches timing on, negative ones included.
void DocumentRenderView::setRenderTimeRecording(int32_t on) { m_view->setTiming(on != 0); }

bool DocumentRenderView::getLocation(const quorsdk::Position &position, uint32_t *location)
{
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book = m_view->getBook();
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info;
    // The order matters: the book is tested before it is used, and info is tested only after
    // getBookPositionInfo has had the chance to fill it. These calls answer 0 for success, unlike
    // the bool returned here.
    if (!location || !book || book->getBookPositionInfo(info) != 0 || !info) return false;
    return info->getLocationForPosition(position, *location) == 0;
}

void DocumentRenderView::releaseGraphics() { m_view->releaseResources(); }
quor::SelectionHandler *DocumentRenderView::getSelectionHandler() { return m_view->getSelectionHandler(); }

quor::ResultCode DocumentRenderView::createTransientHighlighter(quor::ISelectionHandler **out)
{
    return m_view->createSelectionHandler(out);
}

void DocumentRenderView::setDecorationEventListener(quor::Callbacks::Decoration::Handler *listener)
{
    m_view->setDecorationCallback(listener);
}

const quor::DocumentPage &DocumentRenderView::getCurrentPage() { return m_view->getCurrentPage(); }
quor::DocumentPage DocumentRenderView::copyCurrentPage() { return m_view->copyCurrentPage(); }

quor::ResultCode DocumentRenderView::openComponentViewer(const quorsdk::Position &from, const quorsdk::Position &)
{
    // The viewer is opened through DocRenderImpl, so another implementation of the view answers
    // not supported before any page is looked at.
    auto *view = dynamic_cast<quor::DocRenderImpl *>(m_view);
    if (!view) return quor::kResultNotSupported;
    // Held to the end of the method, because the component found below is a plain pointer into
    // this page's container tree.
    std::shared_ptr<quor::RenderDocPage> page = m_view->copyCurrentPage().getRenderDocPage();
    // An element id of 0 is treated as no element and is never searched for; a page without render
    // content gives no component either.
    quor::Container *component =
        page && from.elementId != 0 ? findComponentAt(*page, from.elementId) : nullptr;
    if (!component) return quor::kResultNoTarget;
    // The empty value is the fallback for a component without a name. It then fails the symbol
    // test below, so both a missing name and a name of another type end as no target.
    const quorsdk::PropertyValue name = component->getProperty(quorsdk::kSym_component_name, quorsdk::PropertyValue());
    if (!name.isSymbol()) return quor::kResultNoTarget;
    quor::Rectangle source;
    // The border bounds go to the viewer as the source rectangle; it gets a pointer to this local,
    // which lives only until the method returns.
    component->getBounds(source, quorsdk::kSym_border_bounds);
    // The name travels as its symbol number, not as text, narrowed to 32 bits for the renderer's
    // parameter. The bool answer is then mapped to a result code.
    return view->openComponentViewer(static_cast<int32_t>(name.getPayload()), &source) ? quor::kResultSuccess
                                                                                        : quor::kResultFailure;
}

bool DocumentRenderView::isReady() { return m_view->isRenderComplete(); }

bool DocumentRenderView::setGraphicsContext(const std::shared_ptr<quor::AbstractGC> &gc, int32_t width,
                                            int32_t height)
{
    return m_view->setGraphicsContext(gc, width, height);
}

bool DocumentRenderView::setRenderTarget(const std::shared_ptr<quor::__AbstractCanvas> &target)
{
    return m_view->setCanvas(target);
}

std::shared_ptr<quor::__AbstractCanvas> DocumentRenderView::getRenderTarget() { return m_view->getCanvas(); }
quor::ResultCode DocumentRenderView::update(int64_t elapsedMicroseconds) { return m_view->update(elapsedMicroseconds); }
quor::ResultCode DocumentRenderView::setPageZoom(float zoom) { return m_view->setZoom(zoom); }

quor::ResultCode DocumentRenderView::renderRect(int32_t mode, const quor::Rectangle &target, const quor::Rectangle &clip)
{
    return m_view->render(mode, target, clip);
}

bool DocumentRenderView::getContentBounds(quor::Rectangle &out) { return m_view->getContentBounds(&out); }

quor::ResultCode DocumentRenderView::renderTopElements() { return m_view->drawOverlays(); }
bool DocumentRenderView::handleEvent(const quor::ReaderEvent &event) { return m_view->handleEvent(event); }
bool DocumentRenderView::goToFirstPage() { return m_view->goToFirstSection(); }
bool DocumentRenderView::goToSectionIndex(int32_t index) { return m_view->goToSectionIndex(index); }
bool DocumentRenderView::goToSection(int32_t section) { return m_view->goToSection(section); }

bool DocumentRenderView::nextPage(uint32_t count, bool allowLayout)
{
    return stepPages(*m_view, count, allowLayout, true);
}

bool DocumentRenderView::previousPage(uint32_t count, bool allowLayout)
{
    return stepPages(*m_view, count, allowLayout, false);
}

bool DocumentRenderView::nextSection() { return m_view->goToNextSection(); }
bool DocumentRenderView::previousSection() { return m_view->goToPreviousSection(); }
bool DocumentRenderView::goToPosition(const quorsdk::Position &position) { return m_view->goToPosition(position); }
bool DocumentRenderView::goToLocation(int32_t location) { return m_view->goToLocation(location); }
void DocumentRenderView::refresh() { m_view->refresh(); }
void DocumentRenderView::pause() { m_view->pause(); }

// The three shape queries differ only in the renderer call behind them: around the rectangle for
// the oval, the alias of the in-rectangle query for the line, and the in-rectangle query itself
// for the bounding box.
quor::ResultCode DocumentRenderView::getPositionRangeFromOval(const quor::Rectangle &shape, quorsdk::Position *start,
                                                              quorsdk::Position *end)
{
    return m_view->getRangeAroundRect(shape, start, end);
}

quor::ResultCode DocumentRenderView::getPositionRangeFromLine(const quor::Rectangle &shape, quorsdk::Position *start,
                                                              quorsdk::Position *end)
{
    return m_view->getRangeInRectAlias(shape, start, end);
}

quor::ResultCode DocumentRenderView::getPositionRangeFromBoundingBox(const quor::Rectangle &shape,
                                                                     quorsdk::Position *start, quorsdk::Position *end)
{
    return m_view->getRangeInRect(shape, start, end);
}

// Answered by the renderer's selection test at the point, which is also given the two positions to
// fill in; the radius is passed on as a pointer, unchecked.
quor::ResultCode DocumentRenderView::getClosestElementPositionRange(float x, float y, const float *radius,
                                                                    quorsdk::Position *start, quorsdk::Position *end)
{
    return m_view->canSelectAt(x, y, radius, start, end);
}

quorsdk::Position DocumentRenderView::getFirstPosition(const quor::DocumentPage &page) { return page.getFirstPosition(); }
quorsdk::Position DocumentRenderView::getLastPosition(const quor::DocumentPage &page) { return page.getLastPosition(); }

int32_t DocumentRenderView::getBoundaryState(const quor::DocumentPage &page, bool quick)
{
    return page.getBoundaryState(quick);
}

bool DocumentRenderView::containsPosition(const quor::DocumentPage &page, const quorsdk::Position &position)
{
    return page.containsPosition(position);
}

std::shared_ptr<quor::ContainerIterator> DocumentRenderView::getContainerIterator(const quor::DocumentPage &page)
{
    return page.getChildIterator();
}

}  // namespace Plugin
}  // namespace Vesk
