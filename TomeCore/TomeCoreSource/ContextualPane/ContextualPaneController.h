// Holds the getting-started pane of the editor, made by the platform factory. UI thread.
#ifndef TOMECORE_CONTEXTUALPANECONTROLLER_H
#define TOMECORE_CONTEXTUALPANECONTROLLER_H

#include <boost/shared_ptr.hpp>

namespace tomecore {

class AppContext;
class IContextualPaneView;

class ContextualPaneController {
public:
    explicit ContextualPaneController(const boost::shared_ptr<AppContext> &aContext);
    ~ContextualPaneController();

    boost::shared_ptr<IContextualPaneView> getView() const { return fView; }

    ContextualPaneController(const ContextualPaneController &) = delete;
    ContextualPaneController &operator=(const ContextualPaneController &) = delete;

private:
    boost::shared_ptr<IContextualPaneView> fView;
};

}  // namespace tomecore

#endif
