/*
 * Passes the renderer's selection events to a framework listener and lets that listener ask about
 * the selection. An event reaches the listener adapter, which hands on its stored state object;
 * the listener then queries that object, and each query goes to the renderer's handler at that
 * moment. Nothing about the selection is cached, so a state object kept after an event describes
 * the current selection, not the one at the time of the event.
 */
#include "SelectionAdaptersQuor.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <boost/make_shared.hpp>

#include "PositionQuor.h"
#include "render/container/QuorTransform.h"

namespace Vesk {
namespace Plugin {
namespace {

// Toward zero, NaN as 0 and the rest clamped to the type, without undefined conversions.
template <typename Int>
Int truncated(float value)
{
    // NaN has to go first: it fails both range comparisons below and would reach the final cast,
    // which is undefined for it.
    if (std::isnan(value)) return 0;
    double const t = std::trunc(static_cast<double>(value));
    // The limits are compared as double, which holds 2147483647 exactly where float would round it
    // up to 2147483648. For int32_t, -3.7 gives -3 and 5e9 gives 2147483647; for uint32_t, -3.7
    // gives 0.
    if (t <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (t >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(t);
}

}  // namespace

SelectionStateAdapterQuor::SelectionStateAdapterQuor(quor::ISelectionHandler *renderer,
                                                     quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
    : m_renderer(renderer), m_book(book)
{
}

SelectionStateAdapterQuor::~SelectionStateAdapterQuor() {}

boost::shared_ptr<SelectionStateAdapterQuor> SelectionStateAdapterQuor::create(
    quor::ISelectionHandler *renderer, quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
{
    if (!renderer || !book) return boost::shared_ptr<SelectionStateAdapterQuor>();
    return boost::make_shared<SelectionStateAdapterQuor>(renderer, book);
}

boost::shared_ptr<std::string> SelectionStateAdapterQuor::getSelectedText() const
{
    if (!m_renderer || m_renderer->isRegionSelection()) return boost::make_shared<std::string>();
    const char *text = m_renderer->getSelectedText();
    return boost::make_shared<std::string>(text ? text : "");
}

boost::shared_ptr<std::vector<Types::Rect25D>> SelectionStateAdapterQuor::getSelectionRects() const
{
    boost::shared_ptr<std::vector<Types::Rect25D>> rects = boost::make_shared<std::vector<Types::Rect25D>>();
    if (!m_renderer) return rects;
    const quor::Rectangle *array = nullptr;
    uint32_t const count = m_renderer->getSelectionRects(&array);
    // The array is the renderer's and is not freed here; its rectangles are copied out below.
    if (!array) return rects;
    rects->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const quor::Rectangle &r = array[i];
        // A negative extent counts as none.
        rects->push_back(Types::Rect25D(truncated<int32_t>(r.x), truncated<int32_t>(r.y),
                                        truncated<uint32_t>(r.width), truncated<uint32_t>(r.height), 0));
    }
    return rects;
}

Types::Position SelectionStateAdapterQuor::end(bool start) const
{
    // One renderer call fills both ends; start only picks which of them is converted with the
    // book.
    quorsdk::Position from, to;
    if (!m_renderer || !m_book) return Types::Position();
    m_renderer->getSelectionRange(&from, &to);
    return PositionQuor(start ? from : to, *m_book);
}

Types::Position SelectionStateAdapterQuor::getStartPosition() const { return end(true); }

Types::Position SelectionStateAdapterQuor::getEndPosition() const { return end(false); }

unsigned int SelectionStateAdapterQuor::getFlags() const
{
    if (!m_renderer) return 0;
    uint8_t state = 0;
    m_renderer->getStateFlags(&state);
    // The mask keeps the renderer's higher bits from being taken for kFlagRegion or kFlagImage,
    // which are set from their own queries. A state of 13 is masked to 1, and an image selection
    // then makes it 9.
    unsigned int flags = state & (kFlagSelection | kFlagRendererBit1);
    if (m_renderer->isRegionSelection()) flags |= kFlagRegion;
    if (m_renderer->isImageSelection()) flags |= kFlagImage;
    return flags;
}

bool SelectionStateAdapterQuor::isEmpty() const { return !m_renderer || !m_renderer->hasSelection(); }

QuorSelectionListenerAdapter::QuorSelectionListenerAdapter(boost::shared_ptr<Core::SelectionListener> listener,
                                                           boost::shared_ptr<SelectionStateAdapterQuor> state)
    : m_listener(listener), m_state(state)
{
}

QuorSelectionListenerAdapter::~QuorSelectionListenerAdapter() {}

void QuorSelectionListenerAdapter::onSelectionStart(quor::ISelectionState *)
{
    if (m_listener) m_listener->onSelectionStart(m_state);
}

void QuorSelectionListenerAdapter::onSelectionChange(quor::ISelectionState *)
{
    if (m_listener) m_listener->onSelectionChange(m_state);
}

void QuorSelectionListenerAdapter::onSelectionEnd(quor::ISelectionState *)
{
    if (m_listener) m_listener->onSelectionEnd(m_state);
}

}  // namespace Plugin
}  // namespace Vesk
