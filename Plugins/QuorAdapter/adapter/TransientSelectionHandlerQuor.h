// A selection handler of its own for each caller: it marks any number of position ranges
// with a highlight, an underline or a squircle through a renderer transient highlighter,
// apart from the reader's selection. Nothing is remembered here; every call goes straight to
// the highlighter, which the renderer view keeps.
#ifndef QUORADAPTER_TRANSIENTSELECTIONHANDLERQUOR_H
#define QUORADAPTER_TRANSIENTSELECTIONHANDLERQUOR_H

#include <vector>

#include <boost/shared_ptr.hpp>

#include <Vesk/Core/SelectionManager.h>

#include "IDigitalBook.h"
#include "SharedPtr.h"
#include "services/Interaction.h"

namespace Vesk {
namespace Plugin {

class QuorDocumentRenderAdapter;

class TransientSelectionHandlerQuor : public Core::SelectionHandler {
public:
    // Without a highlighter every operation does nothing.
    TransientSelectionHandlerQuor(QuorDocumentRenderAdapter *adapter, quor::ITransientHighlighter *highlighter,
                                  quorsdk::SharedPtr<quorsdk::IDigitalBook> book);
    ~TransientSelectionHandlerQuor() override;

    TransientSelectionHandlerQuor(const TransientSelectionHandlerQuor &) = delete;
    TransientSelectionHandlerQuor &operator=(const TransientSelectionHandlerQuor &) = delete;

    // Null when any of the three is null.
    static boost::shared_ptr<TransientSelectionHandlerQuor> create(QuorDocumentRenderAdapter *adapter,
                                                                   quor::ITransientHighlighter *highlighter,
                                                                   quorsdk::SharedPtr<quorsdk::IDigitalBook> book);

    // The handle and loupe styles play no part.
    void setSelectionStyle(eHandleStyle handle, eLoupeStyle loupe, Types::Color const &color) override;
    void setUnderlineSelectionStyle(eHandleStyle handle, eLoupeStyle loupe, Types::Color const &color,
                                    float weight) override;
    void setSquircleSelectionStyle(eHandleStyle handle, eLoupeStyle loupe, Types::Color const &color,
                                   float weight) override;
    // Every range counts; the highlighter's ranges are replaced, so no range clears them.
    void setSelectionRanges(std::vector<Types::PositionRange> const &ranges) override;
    // True when the highlighter answers 1001; false without one.
    bool clearSelection() override;
    // Transient handlers take no listener.
    void setSelectionListener(boost::shared_ptr<Core::SelectionListener> listener) override;

private:
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    QuorDocumentRenderAdapter *m_adapter;
    quor::ITransientHighlighter *m_highlighter;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
