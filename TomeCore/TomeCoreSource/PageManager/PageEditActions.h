// The page edits the author can undo and redo: moving the selected pages to a drop
// position, deleting them, and inserting the pages of a PDF behind them. The page manager
// controller makes each the current action of the book's execution context while it runs,
// so the section operations the book makes join it; beside them each action adds one
// operation of its own that changes the page list's items the same way. Undo reverts
// both, last operation first.
//
// Results: 0, or kNothingDone when the action changed nothing (no page selected, a drop
// inside the selection, an import not started or failed); the processor keeps only
// actions that answered 0. The controller is not owned: the processor's histories must be
// cleared before it goes. UI thread only, except the operations a conversion adds while
// the add action waits for it.
#ifndef TOMECORE_PAGEEDITACTIONS_H
#define TOMECORE_PAGEEDITACTIONS_H

#include <boost/shared_ptr.hpp>

#include "EditAction.h"
#include "EventHandler.h"
#include "Operation.h"

namespace tomecore {

class AppContext;
class PageManagerController;
namespace metrics {
class ProfilerScope;
}

enum { kNothingDone = 4 };

// Inserts the pages of a PDF, chosen by the author, behind the highest selected page, and
// waits inside the import's busy dialog for the conversion's completion event.
class AddPageAction : public EditAction, public EventHandler {
public:
    AddPageAction(const boost::shared_ptr<AppContext> &aAppContext, PageManagerController *aController);
    ~AddPageAction() override;
    bool isUndoable() override { return true; }
    // Takes kEventConversionComplete once.
    void handleEvent(quorsdk::SharedPtr<Event> aEvent) override;

protected:
    int doExecute() override;
    int doUndo() override;
    int doRedo() override;

private:
    void stopWaiting();

    boost::shared_ptr<AppContext> fAppContext;
    PageManagerController *fController;
    int fInsertAfter = -1;
    boost::shared_ptr<metrics::ProfilerScope> fTimer;
    bool fWaiting = false;
    bool fFailed = false;
};

}  // namespace tomecore

class MovePageAction : public tomecore::EditAction {
public:
    // aDropIndex: the page the selection goes before, counted before the move; the page
    // count means behind the last page.
    MovePageAction(const boost::shared_ptr<tomecore::AppContext> &aAppContext,
                   tomecore::PageManagerController *aController, int aDropIndex);
    bool isUndoable() override { return true; }

protected:
    int doExecute() override;
    int doUndo() override;
    int doRedo() override;

private:
    boost::shared_ptr<tomecore::AppContext> fAppContext;
    tomecore::PageManagerController *fController;
    int fFromIndex = -1;
    int fToIndex;
    int fCount = 0;
};

// Deletes the selected pages; with every page selected the first one stays.
class DeletePageAction : public tomecore::EditAction {
public:
    DeletePageAction(const boost::shared_ptr<tomecore::AppContext> &aAppContext,
                     tomecore::PageManagerController *aController);
    bool isUndoable() override { return true; }

protected:
    int doExecute() override;
    int doUndo() override;
    int doRedo() override;

private:
    boost::shared_ptr<tomecore::AppContext> fAppContext;
    tomecore::PageManagerController *fController;
    int fFirstIndex = -1;
    int fCount = 0;
};

// The page list's side of an edit, through the controller's list callbacks; redo is execute.

// The block of aCount items at aFrom goes before the item that stood at aTo; undo puts it
// back where it was. kNothingDone for a negative index.
class MoveNPageOperation : public tomecore::Operation {
public:
    MoveNPageOperation(tomecore::PageManagerController *aController, int aFromIndex, int aToIndex, int aCount)
        : fController(aController), fFromIndex(aFromIndex), fToIndex(aToIndex), fCount(aCount)
    {
    }
    int32_t execute() override;
    int32_t undo() override;
    int32_t redo() override { return execute(); }

private:
    tomecore::PageManagerController *fController;
    int fFromIndex, fToIndex, fCount;
};

// The block of aCount items at aIndex, which one operation removes and the other inserts.
class PageBlockOperation : public tomecore::Operation {
public:
    PageBlockOperation(tomecore::PageManagerController *aController, int aIndex, int aCount)
        : fController(aController), fIndex(aIndex), fCount(aCount)
    {
    }
    int32_t redo() override { return execute(); }

protected:
    tomecore::PageManagerController *fController;
    int fIndex, fCount;
};

class DeletePageOperation : public PageBlockOperation {
public:
    using PageBlockOperation::PageBlockOperation;
    int32_t execute() override;
    int32_t undo() override;
};

class AddPageOperation : public PageBlockOperation {
public:
    using PageBlockOperation::PageBlockOperation;
    int32_t execute() override;
    int32_t undo() override;
};

#endif
