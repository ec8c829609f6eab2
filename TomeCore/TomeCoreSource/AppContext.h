// The application's shared services, handed from the controller to every screen,
// controller, view and action that needs one: the dispatcher, the action processor, the
// open project, the conversion workflow, the platform factory, the metric manager and the
// application data. Set at construction except the workspace, which only the controller
// changes (UI thread).
#ifndef TOMECORE_APPCONTEXT_H
#define TOMECORE_APPCONTEXT_H

#include <boost/shared_ptr.hpp>

#include "EventDispatcher.h"
#include "SharedPtr.h"

namespace tomecore {

class ConversionWorkflow;
class IAppData;
class ITomePlatform;
class IWorkspace;
class TomeActionProcessor;
namespace metrics {
class MetricManager;
}

class AppContext {
public:
    // The undo history of the action processor it creates.
    static const int kHistorySize = 10;

    AppContext(boost::shared_ptr<ITomePlatform> aPlatform, quorsdk::SharedPtr<EventDispatcher> aDispatcher,
               boost::shared_ptr<metrics::MetricManager> aMetricManager, boost::shared_ptr<IAppData> aAppData);
    ~AppContext();

    quorsdk::SharedPtr<EventDispatcher> getDispatcher() const { return fDispatcher; }
    boost::shared_ptr<TomeActionProcessor> getActionProcessor() const { return fActionProcessor; }
    // Empty while no project is open.
    boost::shared_ptr<IWorkspace> getWorkspace() const { return fWorkspace; }
    // The undo history's section operations hold plain pointers to the workspace's book:
    // clear the action processor before the workspace is replaced or released, and before
    // its book is opened again.
    void setWorkspace(const boost::shared_ptr<IWorkspace> &aWorkspace) { fWorkspace = aWorkspace; }
    // Set by the controller at start; replaced only while no conversion runs.
    boost::shared_ptr<ConversionWorkflow> getConversionWorkflow() const { return fConversionWorkflow; }
    void setConversionWorkflow(const boost::shared_ptr<ConversionWorkflow> &aWorkflow)
    {
        fConversionWorkflow = aWorkflow;
    }
    boost::shared_ptr<ITomePlatform> getPlatform() const { return fPlatform; }
    boost::shared_ptr<metrics::MetricManager> getMetricManager() const { return fMetricManager; }
    boost::shared_ptr<IAppData> getAppData() const { return fAppData; }

    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

private:
    quorsdk::SharedPtr<EventDispatcher> fDispatcher;
    boost::shared_ptr<TomeActionProcessor> fActionProcessor;
    boost::shared_ptr<IWorkspace> fWorkspace;
    boost::shared_ptr<ConversionWorkflow> fConversionWorkflow;
    boost::shared_ptr<ITomePlatform> fPlatform;
    boost::shared_ptr<metrics::MetricManager> fMetricManager;
    boost::shared_ptr<IAppData> fAppData;
};

}  // namespace tomecore

#endif
