/*
 * Builds the action processor around the shared dispatcher and metric manager, and on destruction
 * releases the services in a fixed order.
 */
#include "AppContext.h"

#include "IAppData.h"
#include "ITomePlatform.h"
#include "IWorkspace.h"
#include "MetricManager.h"
#include "TomeActionProcessor.h"

namespace tomecore {

// Members initialise in declaration order, so the processor copies aMetricManager before it is
// moved into its own member.
AppContext::AppContext(boost::shared_ptr<ITomePlatform> aPlatform, quorsdk::SharedPtr<EventDispatcher> aDispatcher,
                       boost::shared_ptr<metrics::MetricManager> aMetricManager,
                       boost::shared_ptr<IAppData> aAppData)
    : fDispatcher(std::move(aDispatcher)),
      fActionProcessor(new TomeActionProcessor(fDispatcher, aMetricManager, kHistorySize)),
      fPlatform(std::move(aPlatform)),
      fMetricManager(std::move(aMetricManager)),
      fAppData(std::move(aAppData))
{
}

AppContext::~AppContext()
{
    // The processor records through the metric manager; both go before the platform.
    fActionProcessor.reset();
    fMetricManager.reset();
    // Released after the processor, whose undo history can point into the workspace's book.
    fWorkspace.reset();
}

}  // namespace tomecore
