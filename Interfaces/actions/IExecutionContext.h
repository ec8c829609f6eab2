// Which action receives the operations that the authoring model makes while it edits a
// book. The context holds the current action; replacing it while another thread edits the
// same book is the caller's error.
#ifndef TOMECORE_IEXECUTIONCONTEXT_H
#define TOMECORE_IEXECUTIONCONTEXT_H

#include "Action.h"
#include "SharedPtr.h"

namespace tomecore {

class IExecutionContext {
public:
    virtual ~IExecutionContext() {}
    virtual void setAction(quorsdk::SharedPtr<Action> aAction) = 0;
    virtual quorsdk::SharedPtr<Action> getAction() = 0;
};

}  // namespace tomecore

#endif
