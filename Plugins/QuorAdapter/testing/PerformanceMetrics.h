// The performance metrics the adapter pushed, as tests read them.
#ifndef QUORADAPTER_TESTING_PERFORMANCEMETRICS_H
#define QUORADAPTER_TESTING_PERFORMANCEMETRICS_H

#include <vector>

#include <boost/shared_ptr.hpp>

#include <Vesk/Core/PerformanceLogger.h>

namespace quor_adapter_test {

// The kinds of the metrics queued so far, and the queue emptied.
inline std::vector<int> drainMetrics()
{
    std::vector<int> kinds;
    while (!Vesk::Core::PerformanceLogger::isEmpty()) {
        boost::shared_ptr<Vesk::Core::PerformanceLogger::Queue::QueueItem> item =
            Vesk::Core::PerformanceLogger::popMetric();
        if (item) kinds.push_back(item->get().getId());
    }
    return kinds;
}

}  // namespace quor_adapter_test

#endif
