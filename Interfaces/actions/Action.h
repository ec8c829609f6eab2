// One user command. An action that changes a book is made of operations, kept in the order
// they were added; undo runs them last to first, redo first to last. Actions and operations
// are held by shared pointers; an action holds its operations.
#ifndef TOMECORE_ACTION_H
#define TOMECORE_ACTION_H

#include <deque>
#include <string>

#include "Operation.h"
#include "SharedPtr.h"

namespace tomecore {

// Known only as the pointee of two queries of Action; nothing implements it.
class IActionContext;

class Action {
public:
    virtual ~Action() {}
    // Performs the command: 0, or the action's own failure code.
    virtual int execute() = 0;
    // Whether the processor records the action for undo.
    virtual bool isUndoable() = 0;
    // Undoes every operation, last added first, ignoring their results; an action without
    // operations logs a warning. 0.
    virtual int undo();
    // Redoes the operations, first added first, and stops at the first that fails, answering
    // its code; an action without operations logs a warning. 0 when all succeed.
    virtual int redo();
    // Keeps the operation, then runs its execute (result ignored; a failed operation stays
    // and is undone and redone with the others). The operation must not be empty. 0.
    virtual int addOperation(quorsdk::SharedPtr<Operation> aOperation);

    // Queries no action of the system overrides.
    virtual quorsdk::SharedPtr<IActionContext> getActionContext() { return quorsdk::SharedPtr<IActionContext>(); }
    virtual quorsdk::SharedPtr<IActionContext> getUndoContext() { return quorsdk::SharedPtr<IActionContext>(); }
    virtual bool isMergeable() { return false; }
    virtual int getMergeId() { return 0; }
    virtual bool isModifying() { return false; }
    virtual const std::string &getText() { return fText; }

    const std::string &getName() const { return fName; }
    std::size_t getOperationCount() const { return fOperations.size(); }

protected:
    std::deque<quorsdk::SharedPtr<Operation>> fOperations;
    std::string fText;
    std::string fName;
};

}  // namespace tomecore

#endif
