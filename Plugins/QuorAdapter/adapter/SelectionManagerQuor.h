// The adapter's selection manager, one per content viewer, and the default selection handler
// it hands out: the handler drives the renderer view's own selection (which draws the
// selection, its handles and its loupe); the manager turns screen shapes and points into
// position ranges through the render adapter. No locks of their own: the render adapter's
// queries take its QUORR lock.
#ifndef QUORADAPTER_SELECTIONMANAGERQUOR_H
#define QUORADAPTER_SELECTIONMANAGERQUOR_H

#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>

#include <Vesk/Core/SelectionManager.h>

#include "IDigitalBook.h"
#include "SharedPtr.h"
#include "interface/ResultCode.h"
#include "services/Interaction.h"

namespace Vesk {
namespace Plugin {

class QuorDocumentRenderAdapter;
class QuorSelectionListenerAdapter;

class SelectionHandlerQuor : public Core::SelectionHandler {
public:
    // The render adapter is kept for its owner; the renderer handler (owned by the renderer
    // view) receives every request.
    SelectionHandlerQuor(QuorDocumentRenderAdapter *adapter, quor::ISelectionHandler *renderer,
                         quorsdk::SharedPtr<quorsdk::IDigitalBook> book);
    ~SelectionHandlerQuor() override;

    SelectionHandlerQuor(const SelectionHandlerQuor &) = delete;
    SelectionHandlerQuor &operator=(const SelectionHandlerQuor &) = delete;

    // Null when any of the three is null.
    static boost::shared_ptr<SelectionHandlerQuor> create(QuorDocumentRenderAdapter *adapter,
                                                          quor::ISelectionHandler *renderer,
                                                          quorsdk::SharedPtr<quorsdk::IDigitalBook> book);
    // 0 stays 0, every other style is 1.
    static quor::HandleStyle convertHandleStyleToQuorHandleStyle(eHandleStyle style);
    // 1 gives 0, 2 gives 1, every other style 2.
    static quor::LoupeStyle convertLoupeStyleToQuorLoupeStyle(eLoupeStyle style);

    void setSelectionStyle(eHandleStyle handle, eLoupeStyle loupe, Types::Color const &color) override;
    void setUnderlineSelectionStyle(eHandleStyle handle, eLoupeStyle loupe, Types::Color const &color,
                                    float weight) override;
    void setSquircleSelectionStyle(eHandleStyle handle, eLoupeStyle loupe, Types::Color const &color,
                                   float weight) override;
    // Exactly one range selects it; none or several leave the selection as it is.
    void setSelectionRanges(std::vector<Types::PositionRange> const &ranges) override;
    // True when the renderer answers 1001.
    bool clearSelection() override;
    // A new listener adapter is registered before the previous one is let go, so the renderer
    // never holds a released one; null unregisters and keeps the adapter until the next.
    void setSelectionListener(boost::shared_ptr<Core::SelectionListener> listener) override;

private:
    // The renderer handler while it lives (a handler that does not tell is taken to live).
    quor::ISelectionHandler *renderer() const;

    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    QuorDocumentRenderAdapter *m_adapter;
    quor::ISelectionHandler *m_renderer;
    std::weak_ptr<const void> m_rendererLifetime;
    bool m_rendererTracked = false;
    boost::shared_ptr<QuorSelectionListenerAdapter> m_listenerAdapter;
    // The renderer holds the listener adapter: it is taken back on destruction.
    bool m_listenerRegistered = false;
};

class SelectionManagerQuor : public Core::SelectionManager {
public:
    // Makes the default handler from the same three values.
    SelectionManagerQuor(QuorDocumentRenderAdapter *adapter, quor::ISelectionHandler *renderer,
                         quorsdk::SharedPtr<quorsdk::IDigitalBook> book);
    ~SelectionManagerQuor() override;

    SelectionManagerQuor(const SelectionManagerQuor &) = delete;
    SelectionManagerQuor &operator=(const SelectionManagerQuor &) = delete;

    // The same handler at every call.
    boost::shared_ptr<Core::SelectionHandler> getDefaultSelectionHandler() override;
    // A new transient handler over a new renderer highlighter at every call; it gets no listener.
    boost::shared_ptr<Core::SelectionHandler> createSelectionHandler() override;
    void setSelectionListener(boost::shared_ptr<Core::SelectionListener> listener) override;
    // Two invalid positions unless the renderer answers 1001.
    Types::PositionRange getPositionRangeFromOval(Types::Rect25D const &rect) override;
    Types::PositionRange getPositionRangeFromLine(Types::Rect25D const &rect) override;
    Types::PositionRange getPositionRangeFromBoundingBox(Types::Rect25D const &rect) override;
    Types::PositionRange getClosestElementPositionRange(float x, float y, float distance) const override;

private:
    typedef quor::ResultCode (QuorDocumentRenderAdapter::*ShapeQuery)(const quor::Rectangle &, quorsdk::Position &,
                                                                       quorsdk::Position &);
    Types::PositionRange getPositionRangeFromShape(Types::Rect25D const &rect, ShapeQuery query);
    Types::PositionRange range(int32_t result, quorsdk::Position const &start, quorsdk::Position const &end) const;

    QuorDocumentRenderAdapter *m_adapter;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    boost::shared_ptr<SelectionHandlerQuor> m_defaultHandler;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
