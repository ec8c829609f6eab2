/*
 * Runs an action's operations as they are added and replays the kept list for undo, last to first,
 * and redo; DefaultAction runs an operation without keeping it.
 */
#include "Action.h"

#include "DefaultAction.h"
#include "Logger.h"

namespace tomecore {

int Action::undo()
{
    if (fOperations.empty())
        logWarn("No Operations to Undo for Action : %s", fName.c_str());
    for (auto it = fOperations.rbegin(); it != fOperations.rend(); ++it)
        (*it)->undo();
    return 0;
}

int Action::redo()
{
    if (fOperations.empty())
        logWarn("No Operations to Redo for Action : %s", fName.c_str());
    for (const quorsdk::SharedPtr<Operation> &operation : fOperations) {
        int result = operation->redo();
        if (result != 0)
            return result;
    }
    return 0;
}

int Action::addOperation(quorsdk::SharedPtr<Operation> aOperation)
{
    if (!aOperation)
        return 1;
    fOperations.push_back(aOperation);
    // The result is dropped: a failed operation stays listed and is undone with the others.
    aOperation->execute();
    return 0;
}

}  // namespace tomecore

int DefaultAction::addOperation(quorsdk::SharedPtr<tomecore::Operation> aOperation)
{
    if (!aOperation)
        return 1;
    return aOperation->execute();
}
