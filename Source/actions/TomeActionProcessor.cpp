/*
 * Adds events and metrics to the base processor's histories. execute, undo, redo and clear note
 * canUndo and canRedo, run the base operation and hand the notes to publishChanges, which
 * publishes only what has flipped. undo and redo go through measured for their metrics, while
 * release calls the base clear directly and so stays silent.
 */
#include "TomeActionProcessor.h"

#include "Event.h"
#include "MetricManager.h"
#include "MetricTable.h"

namespace tomecore {

namespace {

enum MetricId { kMetricUndoCount = 5, kMetricRedoCount = 6, kMetricUndo = 38, kMetricRedo = 39 };

}  // namespace

TomeActionProcessor::TomeActionProcessor(quorsdk::SharedPtr<EventDispatcher> aDispatcher,
                                         quorsdk::SharedPtr<metrics::MetricManager> aMetrics, int32_t aLimit)
    : ActionProcessor(aLimit), fDispatcher(std::move(aDispatcher)), fMetrics(std::move(aMetrics))
{
}

int TomeActionProcessor::execute(quorsdk::SharedPtr<Action> aAction)
{
    // Stored before the run, so a failing action is held as well, and the previous one loses this
    // reference here.
    fLastAction = aAction;
    bool couldUndo = canUndo();
    bool couldRedo = canRedo();
    int result = ActionProcessor::execute(aAction);
    publishChanges(couldUndo, couldRedo);
    return result;
}

int TomeActionProcessor::undo() { return measured(kMetricUndo, kMetricUndoCount, true); }

int TomeActionProcessor::redo() { return measured(kMetricRedo, kMetricRedoCount, false); }

int TomeActionProcessor::clear()
{
    bool couldUndo = canUndo();
    bool couldRedo = canRedo();
    int result = ActionProcessor::clear();
    publishChanges(couldUndo, couldRedo);
    return result;
}

void TomeActionProcessor::release()
{
    ActionProcessor::clear();
    fLastAction = quorsdk::SharedPtr<Action>();
}

int TomeActionProcessor::measured(int aTimerId, int aCountId, bool aUndo)
{
    // Metrics missing from the table are not recorded.
    const metrics::Metric *timerMetric = metrics::getMetric(aTimerId);
    const metrics::Metric *countMetric = metrics::getMetric(aCountId);
    boost::shared_ptr<metrics::ProfilerScope> timer;
    if (fMetrics && timerMetric)
        timer = fMetrics->startTimer(*timerMetric);
    // Added while the timer is still running, so the counter entry reaches the channel before the
    // timer entry.
    if (fMetrics && countMetric)
        fMetrics->addMetric(*countMetric);
    bool couldUndo = canUndo();
    bool couldRedo = canRedo();
    int result = aUndo ? ActionProcessor::undo() : ActionProcessor::redo();
    if (timer)
        fMetrics->stopTimer(timer);
    publishChanges(couldUndo, couldRedo);
    return result;
}

void TomeActionProcessor::publishChanges(bool aCouldUndo, bool aCouldRedo)
{
    // Undoing the only recorded action turns canUndo from true to false and canRedo from false to
    // true, which publishes 1002 and then 1005.
    bool canUndoNow = canUndo();
    if (aCouldUndo && !canUndoNow)
        publish(kEventUndoDisabled);
    else if (!aCouldUndo && canUndoNow)
        publish(kEventUndoEnabled);
    bool canRedoNow = canRedo();
    if (aCouldRedo && !canRedoNow)
        publish(kEventRedoDisabled);
    else if (!aCouldRedo && canRedoNow)
        publish(kEventRedoEnabled);
}

void TomeActionProcessor::publish(int aEventId)
{
    if (fDispatcher)
        fDispatcher->publishEvent(quorsdk::SharedPtr<Event>(new Event(aEventId)));
}

}  // namespace tomecore
