// The two small bridges between the renderer's selection and the framework's: a renderer
// listener that passes each notification on to a framework listener, and a framework view of
// the renderer's selection state. Neither takes a lock.
#ifndef QUORADAPTER_SELECTIONADAPTERSQUOR_H
#define QUORADAPTER_SELECTIONADAPTERSQUOR_H

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include <Vesk/Core/SelectionManager.h>

#include "IDigitalBook.h"
#include "SharedPtr.h"
#include "services/Interaction.h"

namespace Vesk {
namespace Plugin {

// Answers every question afresh from the renderer's handler, which must outlive it.
class SelectionStateAdapterQuor : public Core::SelectionState {
public:
    // Flag bits of getFlags.
    enum {
        kFlagSelection = 1,        // bit 0 of the renderer's flags
        kFlagRendererBit1 = 2,     // bit 1 of the renderer's flags
        kFlagRegion = 4,           // both ends are point positions
        kFlagImage = 8             // the selection lies in one image element
    };

    SelectionStateAdapterQuor(quor::ISelectionHandler *renderer, quorsdk::SharedPtr<quorsdk::IDigitalBook> book);
    ~SelectionStateAdapterQuor() override;

    // Null when the handler or the book is null.
    static boost::shared_ptr<SelectionStateAdapterQuor> create(quor::ISelectionHandler *renderer,
                                                               quorsdk::SharedPtr<quorsdk::IDigitalBook> book);

    // Empty for a region selection.
    boost::shared_ptr<std::string> getSelectedText() const override;
    // Truncated toward zero (NaN as 0, negative extents as none); never a null pointer.
    boost::shared_ptr<std::vector<Types::Rect25D>> getSelectionRects() const override;
    // Short position -1 without a selection.
    Types::Position getStartPosition() const override;
    Types::Position getEndPosition() const override;
    unsigned int getFlags() const override;
    bool isEmpty() const override;

private:
    Types::Position end(bool start) const;

    quor::ISelectionHandler *m_renderer;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
};

// Registered with the renderer by plain pointer; owned by the selection handler that made it.
class QuorSelectionListenerAdapter final : public quor::ISelectionListener {
public:
    // The listener must not be null; the state may be.
    QuorSelectionListenerAdapter(boost::shared_ptr<Core::SelectionListener> listener,
                                 boost::shared_ptr<SelectionStateAdapterQuor> state);
    ~QuorSelectionListenerAdapter();

    QuorSelectionListenerAdapter(const QuorSelectionListenerAdapter &) = delete;
    QuorSelectionListenerAdapter &operator=(const QuorSelectionListenerAdapter &) = delete;

    // The renderer's state is not used: the framework listener gets the stored adapter.
    void onSelectionStart(quor::ISelectionState *state) override;
    void onSelectionChange(quor::ISelectionState *state) override;
    void onSelectionEnd(quor::ISelectionState *state) override;

private:
    boost::shared_ptr<Core::SelectionListener> m_listener;
    boost::shared_ptr<SelectionStateAdapterQuor> m_state;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
