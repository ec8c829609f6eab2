/*
 * Asks the platform for the getting-started view at construction and holds it; without a context
 * or a platform the view stays empty.
 */
#include "ContextualPaneController.h"

#include "AppContext.h"
#include "IContextualPaneView.h"
#include "ITomePlatform.h"

namespace tomecore {

ContextualPaneController::ContextualPaneController(const boost::shared_ptr<AppContext> &aContext)
{
    if (aContext && aContext->getPlatform()) fView = aContext->getPlatform()->createContextualPaneView(aContext);
}

ContextualPaneController::~ContextualPaneController() {}

}  // namespace tomecore
