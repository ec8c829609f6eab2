// The getting-started pane at the right of the editor, as the core sees it.
#ifndef TOMECORE_ICONTEXTUALPANEVIEW_H
#define TOMECORE_ICONTEXTUALPANEVIEW_H

#include "IWidget.h"

namespace tomecore {

class IContextualPaneView : public virtual IWidget {};

}  // namespace tomecore

#endif
