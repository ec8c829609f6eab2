/*
 * Carries the framework's selection requests to the renderer and converts positions between the
 * two sides with the book. The manager owns one default handler bound to the renderer's own
 * selection, makes further handlers that work on the transient highlighter, and sends shape and
 * proximity queries through the render adapter. The default handler looks the renderer up afresh
 * for each call, and its operations do nothing once the renderer is known to be gone. Listener
 * registration hands the renderer a plain pointer, so the handler must keep the adapter alive for
 * as long as it is registered.
 */
#include "SelectionManagerQuor.h"

#include <boost/make_shared.hpp>

#include "PositionQuor.h"
#include "QuorDocumentRenderAdapter.h"
#include "SelectionAdaptersQuor.h"
#include "TransientSelectionHandlerQuor.h"

namespace Vesk {
namespace Plugin {
namespace {

uint32_t argb(Types::Color const &color) { return color.get32BitRepresentation(Types::Color::ARGB); }

quorsdk::Position toSdk(Types::Position const &position, quorsdk::SharedPtr<quorsdk::IDigitalBook> const &book)
{
    // Converting needs the book, so without one the result is a default position.
    return book ? PositionQuor::createQuorPositionFromVeskPosition(position, *book) : quorsdk::Position();
}

}  // namespace

SelectionHandlerQuor::SelectionHandlerQuor(QuorDocumentRenderAdapter *adapter, quor::ISelectionHandler *renderer,
                                           quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
    : m_book(book), m_adapter(adapter), m_renderer(renderer)
{
    // The local token is dropped when the constructor ends, so this handler does not prolong the
    // renderer's life. The separate flag is needed because a null token also reads as expired:
    // with it, a renderer that gives no token is used as it is instead of being taken for dead.
    std::shared_ptr<const void> lifetime = renderer ? renderer->getLifetimeToken() : nullptr;
    m_rendererLifetime = lifetime;
    m_rendererTracked = lifetime != nullptr;
}

SelectionHandlerQuor::~SelectionHandlerQuor()
{
    // Detaching happens in the body, before the members and with them the listener adapter are
    // destroyed, so the renderer is not left with a dangling pointer. A handler that registered
    // nothing leaves the renderer's listener alone.
    if (m_listenerRegistered)
        if (quor::ISelectionHandler *handler = renderer()) handler->setSelectionListener(nullptr);
}

quor::ISelectionHandler *SelectionHandlerQuor::renderer() const
{
    if (m_rendererTracked && m_rendererLifetime.expired()) return nullptr;
    return m_renderer;
}

boost::shared_ptr<SelectionHandlerQuor> SelectionHandlerQuor::create(QuorDocumentRenderAdapter *adapter,
                                                                     quor::ISelectionHandler *renderer,
                                                                     quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
{
    if (!adapter || !renderer || !book) return boost::shared_ptr<SelectionHandlerQuor>();
    return boost::make_shared<SelectionHandlerQuor>(adapter, renderer, book);
}

quor::HandleStyle SelectionHandlerQuor::convertHandleStyleToQuorHandleStyle(eHandleStyle style)
{
    return style == 0 ? quor::kHandleStyle0 : quor::kHandleStyle1;
}

quor::LoupeStyle SelectionHandlerQuor::convertLoupeStyleToQuorLoupeStyle(eLoupeStyle style)
{
    // The numbers are shifted by one: 1 gives kLoupeStyle0 and 2 gives kLoupeStyle1, while
    // anything else, 0 included, gives kLoupeStyle2.
    switch (static_cast<int>(style)) {
    case 1:
        return quor::kLoupeStyle0;
    case 2:
        return quor::kLoupeStyle1;
    default:
        return quor::kLoupeStyle2;
    }
}

void SelectionHandlerQuor::setSelectionStyle(eHandleStyle handle, eLoupeStyle loupe, Types::Color const &color)
{
    quor::ISelectionHandler *handler = renderer();
    if (!handler) return;
    handler->setSelectionStyle(convertHandleStyleToQuorHandleStyle(handle), convertLoupeStyleToQuorLoupeStyle(loupe),
                                  argb(color));
}

void SelectionHandlerQuor::setUnderlineSelectionStyle(eHandleStyle handle, eLoupeStyle loupe, Types::Color const &color,
                                                      float weight)
{
    quor::ISelectionHandler *handler = renderer();
    if (!handler) return;
    handler->setUnderlineSelectionStyle(convertHandleStyleToQuorHandleStyle(handle),
                                           convertLoupeStyleToQuorLoupeStyle(loupe), argb(color), weight);
}

void SelectionHandlerQuor::setSquircleSelectionStyle(eHandleStyle handle, eLoupeStyle loupe, Types::Color const &color,
                                                     float weight)
{
    quor::ISelectionHandler *handler = renderer();
    if (!handler) return;
    handler->setSquircleSelectionStyle(convertHandleStyleToQuorHandleStyle(handle),
                                          convertLoupeStyleToQuorLoupeStyle(loupe), argb(color), weight);
}

void SelectionHandlerQuor::setSelectionRanges(std::vector<Types::PositionRange> const &ranges)
{
    quor::ISelectionHandler *handler = renderer();
    // Only a single range can be set. An empty list or several ranges leave the current selection
    // as it is; clearSelection is the way to remove it.
    if (!handler || ranges.size() != 1) return;
    quorsdk::Position start = toSdk(ranges[0].getStart(), m_book);
    quorsdk::Position end = toSdk(ranges[0].getEnd(), m_book);
    handler->setSelection(start, end);
}

bool SelectionHandlerQuor::clearSelection()
{
    quor::ISelectionHandler *handler = renderer();
    return handler && handler->clearSelection() == quor::kResultSuccess;
}

void SelectionHandlerQuor::setSelectionListener(boost::shared_ptr<Core::SelectionListener> listener)
{
    quor::ISelectionHandler *handler = renderer();
    if (!handler) return;
    if (!listener) {
        // Only the renderer's pointer is cleared. The old adapter stays in m_listenerAdapter until
        // the next registration or the end of this handler.
        handler->setSelectionListener(nullptr);
        m_listenerRegistered = false;
        return;
    }
    boost::shared_ptr<QuorSelectionListenerAdapter> adapter = boost::make_shared<QuorSelectionListenerAdapter>(
        listener, SelectionStateAdapterQuor::create(handler, m_book));
    // The new adapter is registered before the swap. The previous one then sits in the local
    // variable and is destroyed on return, when the renderer already points to its successor;
    // releasing it earlier would leave the renderer with a dead pointer in between.
    handler->setSelectionListener(adapter.get());
    m_listenerRegistered = true;
    m_listenerAdapter.swap(adapter);
}

SelectionManagerQuor::SelectionManagerQuor(QuorDocumentRenderAdapter *adapter, quor::ISelectionHandler *renderer,
                                           quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
    : m_adapter(adapter), m_book(book), m_defaultHandler(boost::make_shared<SelectionHandlerQuor>(adapter, renderer, book))
{
}

SelectionManagerQuor::~SelectionManagerQuor() {}

boost::shared_ptr<Core::SelectionHandler> SelectionManagerQuor::getDefaultSelectionHandler() { return m_defaultHandler; }

boost::shared_ptr<Core::SelectionHandler> SelectionManagerQuor::createSelectionHandler()
{
    quor::ITransientHighlighter *highlighter = m_adapter ? m_adapter->getTransientHighlighter() : nullptr;
    // Each call makes a new handler. Without an adapter the highlighter passed on is null.
    return boost::make_shared<TransientSelectionHandlerQuor>(m_adapter, highlighter, m_book);
}

void SelectionManagerQuor::setSelectionListener(boost::shared_ptr<Core::SelectionListener> listener)
{
    m_defaultHandler->setSelectionListener(listener);
}

Types::PositionRange SelectionManagerQuor::range(int32_t result, quorsdk::Position const &start,
                                                 quorsdk::Position const &end) const
{
    // A failed query, or a missing book to convert with, gives a range of two default positions.
    if (result != quor::kResultSuccess || !m_book) return Types::PositionRange(Types::Position(), Types::Position());
    return Types::PositionRange(PositionQuor(start, *m_book), PositionQuor(end, *m_book));
}

// Shared body of the oval, line and bounding box queries, which differ only in the adapter method
// passed as query. A missing adapter counts as a failed query, so range returns its default
// positions.
Types::PositionRange SelectionManagerQuor::getPositionRangeFromShape(Types::Rect25D const &rect, ShapeQuery query)
{
    // The z value plays no part.
    quor::Rectangle shape(static_cast<float>(rect.getX()), static_cast<float>(rect.getY()),
                          static_cast<float>(rect.getWidth()), static_cast<float>(rect.getHeight()));
    quorsdk::Position start, end;
    int32_t const result = m_adapter ? (m_adapter->*query)(shape, start, end) : quor::kResultFailure;
    return range(result, start, end);
}

Types::PositionRange SelectionManagerQuor::getPositionRangeFromOval(Types::Rect25D const &rect)
{
    return getPositionRangeFromShape(rect, &QuorDocumentRenderAdapter::getPositionRangeFromOval);
}

Types::PositionRange SelectionManagerQuor::getPositionRangeFromLine(Types::Rect25D const &rect)
{
    return getPositionRangeFromShape(rect, &QuorDocumentRenderAdapter::getPositionRangeFromLine);
}

Types::PositionRange SelectionManagerQuor::getPositionRangeFromBoundingBox(Types::Rect25D const &rect)
{
    return getPositionRangeFromShape(rect, &QuorDocumentRenderAdapter::getPositionRangeFromBoundingBox);
}

Types::PositionRange SelectionManagerQuor::getClosestElementPositionRange(float x, float y, float distance) const
{
    float within = distance;
    quorsdk::Position start, end;
    int32_t const result =
        m_adapter ? m_adapter->getClosestElementPositionRange(x, y, within, &start, &end) : quor::kResultFailure;
    return range(result, start, end);
}

}  // namespace Plugin
}  // namespace Vesk
