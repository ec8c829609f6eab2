/*
 * Runs actions and keeps the undoable ones in two histories with the newest entry at the back. A
 * successful undoable execute trims the undo history and empties the redo history; undo and redo
 * each pass one action across.
 */
#include "ActionProcessor.h"

namespace tomecore {

int ActionProcessor::execute(quorsdk::SharedPtr<Action> aAction)
{
    if (!aAction)
        return 1;
    int result = aAction->execute();
    if (result != 0)
        return result;
    if (aAction->isUndoable()) {
        // Trim to make room; with a limit below 1 nothing is kept at all.
        while (!fUndo.empty() && static_cast<int64_t>(fUndo.size()) >= fLimit)
            fUndo.pop_front();
        if (fLimit >= 1)
            fUndo.push_back(aAction);
        while (!fRedo.empty())
            fRedo.pop_back();
    }
    return 0;
}

int ActionProcessor::undo()
{
    if (!canUndo())
        return kNothingToUndo;
    quorsdk::SharedPtr<Action> action = fUndo.back();
    action->undo();
    fUndo.pop_back();
    fRedo.push_back(action);
    return 0;
}

int ActionProcessor::redo()
{
    if (!canRedo())
        return kNothingToRedo;
    quorsdk::SharedPtr<Action> action = fRedo.back();
    // The action's result is ignored: a redo that stops early still answers 0 and returns the
    // action to the undo history.
    action->redo();
    fRedo.pop_back();
    fUndo.push_back(action);
    return 0;
}

int ActionProcessor::clear()
{
    fUndo.clear();
    fRedo.clear();
    return 0;
}

bool ActionProcessor::canUndo() { return !fUndo.empty(); }

bool ActionProcessor::canRedo() { return !fRedo.empty(); }

}  // namespace tomecore
