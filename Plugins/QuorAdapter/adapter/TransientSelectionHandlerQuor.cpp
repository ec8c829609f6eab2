/*
 * Turns colors and position ranges into the renderer's property lists and position sets and passes
 * them to a transient highlighter. Range ends are converted with the handler's own SDK book, but
 * the split into pieces comes from the position information of the adapter's book, so both books
 * are needed before a range is marked. The adapter and the highlighter are held as plain pointers
 * and never deleted here, so they must stay valid for as long as the handler is used.
 */
#include "TransientSelectionHandlerQuor.h"

#include <stdexcept>

#include <boost/make_shared.hpp>

#include "BookPositionInfo.h"
#include "PositionQuor.h"
#include "PropertyList.h"
#include "QuorDocumentRenderAdapter.h"

namespace Vesk {
namespace Plugin {
namespace {

quorsdk::PropertyValue argb(Types::Color const &color)
{
    // The property holds a signed integer, so a color with a high alpha is stored as a negative
    // number with the same bits: opaque red, 0xFFFF0000, becomes -65536.
    return quorsdk::PropertyValue::setInteger(static_cast<int32_t>(color.get32BitRepresentation(Types::Color::ARGB)),
                                              quorsdk::kUnitNone);
}

// "border_color" and "border_weight", each stored as its four sides.
void setBorder(quorsdk::__PropertyList &style, Types::Color const &color, float weight)
{
    style.setProperty(quorsdk::kSym_border_color, argb(color), true);
    style.setProperty(quorsdk::kSym_border_weight, quorsdk::PropertyValue::setNumber(weight, quorsdk::kUnitNone), true);
}

}  // namespace

TransientSelectionHandlerQuor::TransientSelectionHandlerQuor(QuorDocumentRenderAdapter *adapter,
                                                             quor::ITransientHighlighter *highlighter,
                                                             quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
    : m_book(book), m_adapter(adapter), m_highlighter(highlighter)
{
}

TransientSelectionHandlerQuor::~TransientSelectionHandlerQuor() {}

boost::shared_ptr<TransientSelectionHandlerQuor> TransientSelectionHandlerQuor::create(
    QuorDocumentRenderAdapter *adapter, quor::ITransientHighlighter *highlighter,
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
{
    if (!adapter || !highlighter || !book) return boost::shared_ptr<TransientSelectionHandlerQuor>();
    return boost::make_shared<TransientSelectionHandlerQuor>(adapter, highlighter, book);
}

void TransientSelectionHandlerQuor::setSelectionStyle(eHandleStyle, eLoupeStyle, Types::Color const &color)
{
    if (!m_highlighter) return;
    quorsdk::__PropertyList style(nullptr);
    style.setProperty(quorsdk::kSym_text_background_color, argb(color), true);
    m_highlighter->setHighlightStyle(style);
}

void TransientSelectionHandlerQuor::setUnderlineSelectionStyle(eHandleStyle, eLoupeStyle, Types::Color const &color,
                                                               float weight)
{
    if (!m_highlighter) return;
    quorsdk::__PropertyList style(nullptr);
    // An underline and a squircle use the same two border properties; only the highlighter method
    // that receives the list tells them apart.
    setBorder(style, color, weight);
    m_highlighter->setUnderlineStyle(style);
}

void TransientSelectionHandlerQuor::setSquircleSelectionStyle(eHandleStyle, eLoupeStyle, Types::Color const &color,
                                                              float weight)
{
    if (!m_highlighter) return;
    quorsdk::__PropertyList style(nullptr);
    setBorder(style, color, weight);
    m_highlighter->setSquircleStyle(style);
}

void TransientSelectionHandlerQuor::setSelectionRanges(std::vector<Types::PositionRange> const &ranges)
{
    if (!m_highlighter) return;
    quorsdk::__PositionSet highlighted;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> viewBook = m_adapter ? m_adapter->getBook() : nullptr;
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info;
    // When the view's book or its position information cannot be had, no range is converted, yet
    // the empty set still goes to the highlighter and replaces the earlier ranges.
    if (viewBook && viewBook->getBookPositionInfo(info) == 0 && info && m_book) {
        for (const Types::PositionRange &range : ranges) {
            // The SDK empties the set before it adds anything, so a refused span adds nothing.
            quorsdk::__PositionSet pieces;
            // The handler sits inside the loop so that a position out of range costs only its own
            // range; the ranges after it are still converted.
            try {
                quorsdk::Position start = PositionQuor::createQuorPositionFromVeskPosition(range.getStart(), *m_book);
                quorsdk::Position end = PositionQuor::createQuorPositionFromVeskPosition(range.getEnd(), *m_book);
                info->getPositionSetForRange(start, end, pieces);
            } catch (const std::out_of_range &) {
                // What the set holds so far still counts.
            }
            highlighted.addAll(pieces);
        }
    }
    // The pieces of all ranges go over in one call, since a call per range would leave only the
    // last one marked.
    m_highlighter->setHighlightRanges(highlighted);
}

bool TransientSelectionHandlerQuor::clearSelection()
{
    return m_highlighter && m_highlighter->clearHighlights() == quor::kResultSuccess;
}

void TransientSelectionHandlerQuor::setSelectionListener(boost::shared_ptr<Core::SelectionListener>) {}

}  // namespace Plugin
}  // namespace Vesk
