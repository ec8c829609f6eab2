// The application's action processor: publishes an event on the application's dispatcher
// whenever undo or redo becomes available or unavailable, and records usage metrics for
// undo and redo. It keeps the action last given to execute alive until the next execute.
#ifndef TOMECORE_TOMEACTIONPROCESSOR_H
#define TOMECORE_TOMEACTIONPROCESSOR_H

#include "ActionProcessor.h"
#include "EventDispatcher.h"
#include "SharedPtr.h"

namespace tomecore {

namespace metrics {
class MetricManager;
}

// Availability events, published as plain events carrying their id.
enum ActionEventId {
    kEventUndoDisabled = 1002,
    kEventUndoEnabled = 1003,
    kEventRedoDisabled = 1004,
    kEventRedoEnabled = 1005,
};

class TomeActionProcessor : public ActionProcessor {
public:
    // Neither pointer may be empty for the events and metrics to be recorded; an empty one
    // is skipped.
    TomeActionProcessor(quorsdk::SharedPtr<EventDispatcher> aDispatcher,
                        quorsdk::SharedPtr<metrics::MetricManager> aMetrics, int32_t aLimit);

    int execute(quorsdk::SharedPtr<Action> aAction) override;
    // Times "Undo" and counts "UndoCount" also when there is nothing to undo.
    int undo() override;
    // Times "Redo" and counts "RedoCount" also when there is nothing to redo.
    int redo() override;
    int clear() override;
    // Drops both histories and the last action without publishing anything. The actions
    // hold the application context that owns this processor: its owner calls this before
    // letting the context go, or neither is ever freed.
    void release();

private:
    // Undo event first, then the redo event.
    void publishChanges(bool aCouldUndo, bool aCouldRedo);
    void publish(int aEventId);
    // Runs the base undo (or redo) between a timer of aTimerId and a count of aCountId.
    int measured(int aTimerId, int aCountId, bool aUndo);

    quorsdk::SharedPtr<EventDispatcher> fDispatcher;
    quorsdk::SharedPtr<metrics::MetricManager> fMetrics;
    quorsdk::SharedPtr<Action> fLastAction;
};

}  // namespace tomecore

#endif
