// An action that changes the book's pages. Its execute, undo and redo are each bracketed by
// kEventEditStarted and kEventEditFinished, so the page list, its thumbnail loader and the
// document pane pause while the book changes; the closing event follows also when the step
// fails or throws. Subclasses give the steps themselves. UI thread only.
#ifndef TOMECORE_EDITACTION_H
#define TOMECORE_EDITACTION_H

#include "Action.h"
#include "EventDispatcher.h"
#include "SharedPtr.h"

namespace tomecore {

class EditAction : public Action {
public:
    explicit EditAction(const quorsdk::SharedPtr<EventDispatcher> &aDispatcher) : fDispatcher(aDispatcher) {}

    // doExecute's result.
    int execute() override;
    int undo() override;
    int redo() override;

protected:
    // The operations undone, last added first.
    virtual int doUndo() { return Action::undo(); }
    // The operations redone, first added first.
    virtual int doRedo() { return Action::redo(); }
    virtual int doExecute() = 0;

private:
    enum Step { kExecute, kUndo, kRedo };
    int bracketed(Step aStep);

    quorsdk::SharedPtr<EventDispatcher> fDispatcher;
};

}  // namespace tomecore

#endif
