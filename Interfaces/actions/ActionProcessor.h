// Runs actions and keeps two bounded histories: the undo history (oldest first) and the
// redo history (most recently undone last). Executing an undoable action records it,
// dropping the oldest entry at the limit, and forgets the redo history; undo and redo move
// one entry between the histories. Together the histories never hold more than the limit;
// a limit below 1 records nothing. No lock: used from one thread.
#ifndef TOMECORE_ACTIONPROCESSOR_H
#define TOMECORE_ACTIONPROCESSOR_H

#include <cstdint>
#include <deque>

#include "Action.h"
#include "SharedPtr.h"

namespace tomecore {

class ActionProcessor {
public:
    enum Result { kNothingToUndo = 2, kNothingToRedo = 3 };

    explicit ActionProcessor(int32_t aLimit) : fLimit(aLimit) {}
    virtual ~ActionProcessor() {}
    ActionProcessor(const ActionProcessor &) = delete;
    ActionProcessor &operator=(const ActionProcessor &) = delete;

    // The action's execute result; only on 0 is an undoable action recorded. The action
    // must not be empty.
    virtual int execute(quorsdk::SharedPtr<Action> aAction);
    // 0, or kNothingToUndo; the action's own undo result is ignored.
    virtual int undo();
    // 0, or kNothingToRedo; the action's own redo result is ignored.
    virtual int redo();
    // Empties both histories; 0.
    virtual int clear();
    virtual bool canUndo();
    virtual bool canRedo();

    int32_t getLimit() const { return fLimit; }
    std::size_t getUndoCount() const { return fUndo.size(); }
    std::size_t getRedoCount() const { return fRedo.size(); }

private:
    const int32_t fLimit;
    std::deque<quorsdk::SharedPtr<Action>> fUndo;
    std::deque<quorsdk::SharedPtr<Action>> fRedo;
};

}  // namespace tomecore

#endif
