/*
 * Builds the metric objects once from a constant array and serves them by index. initializeMetrics
 * constructs the whole table before it publishes the pointer through an atomic, so getMetric needs
 * no lock and sees either no table or a complete one. It has to run before the first lookup that
 * expects a metric.
 */
#include "MetricTable.h"

#include <atomic>
#include <mutex>

namespace tomecore {
namespace metrics {

namespace {

// Name comes first here, while Metric's constructor takes the type first.
struct Row {
    const char *name;
    const char *type;
    const char *unit;
};

// A row's position is its id: ApplicationLaunched is 0, BookOpen 11, TotalPageNumber 47. Inserting
// or moving a row renumbers those after it.
const Row kRows[] = {
    {"ApplicationLaunched", "CounterMetric", ""},
    {"PlugInAdded", "CounterMetric", ""},
    {"PlugInRemoved", "CounterMetric", ""},
    {"PlugInMoved", "CounterMetric", ""},
    {"PlugInUpdated", "CounterMetric", ""},
    {"UndoCount", "CounterMetric", ""},
    {"RedoCount", "CounterMetric", ""},
    {"FileSizeExceeded", "CounterMetric", ""},
    {"ZoomCount", "CounterMetric", ""},
    {"ApplicationCrashCount", "CounterMetric", ""},
    {"PreviewerLaunched", "CounterMetric", ""},
    {"BookOpen", "TimerMetric", "ms"},
    {"BookClose", "TimerMetric", "ms"},
    {"BookConversion", "TimerMetric", "ms"},
    {"BookCreate", "TimerMetric", "ms"},
    {"AttachBook", "TimerMetric", "ms"},
    {"SaveBook", "TimerMetric", "ms"},
    {"ExportWorkspace", "TimerMetric", "ms"},
    {"LoadThumbnail", "TimerMetric", "ms"},
    {"LoadPage", "TimerMetric", "ms"},
    {"LoadFirstPage", "TimerMetric", "ms"},
    {"AddPage", "TimerMetric", "ms"},
    {"MovePage", "TimerMetric", "ms"},
    {"DeletePage", "TimerMetric", "ms"},
    {"UpdatePageOrder", "TimerMetric", "ms"},
    {"PostScrollThumbnailRenedering", "TimerMetric", "ms"},
    {"AddAudioPlugin", "TimerMetric", "ms"},
    {"AddVideoPlugin", "TimerMetric", "ms"},
    {"AddWebElement", "TimerMetric", "ms"},
    {"AddFigurePlugin", "TimerMetric", "ms"},
    {"DeletePlugin", "TimerMetric", "ms"},
    {"MovePlugin", "TimerMetric", "ms"},
    {"UpdateTotalPageNumber", "TimerMetric", "ms"},
    {"UpdateVisiblePageNumber", "TimerMetric", "ms"},
    {"UpdatePageNumber", "TimerMetric", "ms"},
    {"PreviewModeSwitch", "TimerMetric", "ms"},
    {"EditorModeSwitch", "TimerMetric", "ms"},
    {"QuorOPMOPSwitch", "TimerMetric", "ms"},
    {"Undo", "TimerMetric", "ms"},
    {"Redo", "TimerMetric", "ms"},
    {"GotoPage", "TimerMetric", "ms"},
    {"SessionDuration", "TimerMetric", "ms"},
    {"PageAdded", "SizeMetric", ""},
    {"PageDeleted", "SizeMetric", ""},
    {"PageMoved", "SizeMetric", ""},
    {"ZoomTime", "TimerMetric", "ms"},
    {"FileSize", "SizeMetric", "kb"},
    {"TotalPageNumber", "SizeMetric", ""},
};
constexpr int kCount = sizeof(kRows) / sizeof(kRows[0]);
// Catches an added or dropped row, but not two rows that changed places.
static_assert(kCount == 48, "ids 0 to 47");

// Built once and never freed: entries refer to the metrics until the process ends.
std::atomic<const Metric *> gTable{nullptr};
std::once_flag gOnce;

}  // namespace

void initializeMetrics()
{
    std::call_once(gOnce, [] {
        // Raw storage, because Metric has no default constructor; the loop builds each element in
        // place.
        Metric *table = static_cast<Metric *>(::operator new(sizeof(Metric) * kCount));
        for (int i = 0; i < kCount; ++i)
            new (&table[i]) Metric(kRows[i].type, kRows[i].name, kRows[i].unit);
        // Pairs with the acquire load in getMetric: a thread that sees the pointer also sees the
        // finished metrics.
        gTable.store(table, std::memory_order_release);
    });
}

const Metric *getMetric(int aId)
{
    const Metric *table = gTable.load(std::memory_order_acquire);
    // Ids -1 and 48 both end here, as does a call made before the table exists.
    if (!table || aId < 0 || aId >= kCount)
        return nullptr;
    return &table[aId];
}

}  // namespace metrics
}  // namespace tomecore
