/*
 * Sends execute, undo and redo through one function that runs the chosen step between two events.
 */
#include "EditAction.h"

#include "TomeEvents.h"

namespace tomecore {

int EditAction::execute() { return bracketed(kExecute); }

int EditAction::undo() { return bracketed(kUndo); }

int EditAction::redo() { return bracketed(kRedo); }

int EditAction::bracketed(Step aStep)
{
    publishPlainEvent(fDispatcher, kEventEditStarted);
    int result;
    try {
        result = aStep == kExecute ? doExecute() : aStep == kUndo ? doUndo() : doRedo();
    } catch (...) {
        // Published before the exception travels on, so that subscribers paused for the edit can
        // resume.
        publishPlainEvent(fDispatcher, kEventEditFinished);
        throw;
    }
    publishPlainEvent(fDispatcher, kEventEditFinished);
    return result;
}

}  // namespace tomecore
