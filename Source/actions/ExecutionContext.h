// The execution context of an authoring book: holds the current action.
#ifndef TOMECORE_EXECUTIONCONTEXT_H
#define TOMECORE_EXECUTIONCONTEXT_H

#include "IExecutionContext.h"

namespace tomecore {

class ExecutionContext : public IExecutionContext {
public:
    explicit ExecutionContext(quorsdk::SharedPtr<Action> aAction) : fAction(std::move(aAction)) {}
    void setAction(quorsdk::SharedPtr<Action> aAction) override { fAction = std::move(aAction); }
    quorsdk::SharedPtr<Action> getAction() override { return fAction; }

private:
    quorsdk::SharedPtr<Action> fAction;
};

}  // namespace tomecore

#endif
