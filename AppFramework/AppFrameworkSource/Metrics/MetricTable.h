// The application's table of usage metrics: every metric the program reports, by a small
// integer id (0 to 47). The table is filled once and never changed, so the references that
// entries and timer handles keep stay valid for the life of the process.
#ifndef TOMECORE_METRICS_METRICTABLE_H
#define TOMECORE_METRICS_METRICTABLE_H

#include "Metric.h"

namespace tomecore {
namespace metrics {

// Fills the table; later calls (from any thread) change nothing.
void initializeMetrics();
// The metric of the id; null before initializeMetrics and for an id outside the table
// (such a metric must not be recorded).
const Metric *getMetric(int aId);

}  // namespace metrics
}  // namespace tomecore

#endif
