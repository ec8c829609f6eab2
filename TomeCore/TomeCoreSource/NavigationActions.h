// The actions that move through the book or change the view without changing it: the end
// of a scroll in the page list, a page chosen in the list, go to page, the page list shown
// or hidden, next and previous page, and zoom. None can be undone, so running one leaves
// the undo and redo history as it was; each answers 0. The controllers are not owned: an
// action lives only while it runs (and as the processor's last action, which nothing
// runs again). UI thread only.
#ifndef TOMECORE_NAVIGATIONACTIONS_H
#define TOMECORE_NAVIGATIONACTIONS_H

#include <boost/shared_ptr.hpp>

#include "Action.h"

namespace tomecore {

class AppContext;
class DocumentPaneController;
class PageManagerController;

// Hands the list's visible range to the thumbnail loader.
class ScrollAction : public Action {
public:
    explicit ScrollAction(PageManagerController *aController) : fController(aController) {}
    int execute() override;
    bool isUndoable() override { return false; }

private:
    PageManagerController *fController;
};

// Starts the "LoadPage" timer, hands it on (kEventDocChangeInitiated) and shows the page
// (kEventPageChanged).
class ItemChangedAction : public Action {
public:
    ItemChangedAction(const boost::shared_ptr<AppContext> &aContext, int aIndex) : fAppContext(aContext), fIndex(aIndex) {}
    int execute() override;
    bool isUndoable() override { return false; }

private:
    boost::shared_ptr<AppContext> fAppContext;
    int fIndex;
};

// Asks for a page number and goes to it, timed as "GotoPage". A book without pages asks
// nothing.
class GotoPageAction : public Action {
public:
    GotoPageAction(const boost::shared_ptr<AppContext> &aContext, PageManagerController *aController)
        : fAppContext(aContext), fController(aController)
    {
    }
    int execute() override;
    bool isUndoable() override { return false; }
    // The answer of the dialog (from 1), -1 when cancelled or not asked.
    int getPageNumber() const { return fPageNumber; }

private:
    boost::shared_ptr<AppContext> fAppContext;
    PageManagerController *fController;
    int fPageNumber = -1;
};

class TogglePageManagerAction : public Action {
public:
    TogglePageManagerAction(const boost::shared_ptr<AppContext> &aContext, PageManagerController *aController,
                            bool aVisible)
        : fAppContext(aContext), fController(aController), fVisible(aVisible)
    {
    }
    int execute() override;
    bool isUndoable() override { return false; }

private:
    boost::shared_ptr<AppContext> fAppContext;
    PageManagerController *fController;
    bool fVisible;
};

// Asks the page list for the page aStep from the pane's (kEventGotoPageInternal); the list
// keeps the index within the book.
class StepPageAction : public Action {
public:
    int execute() override;
    bool isUndoable() override { return false; }

protected:
    StepPageAction(const boost::shared_ptr<AppContext> &aContext, DocumentPaneController *aDocumentPane, int aStep)
        : fAppContext(aContext), fDocumentPane(aDocumentPane), fStep(aStep)
    {
    }

private:
    boost::shared_ptr<AppContext> fAppContext;
    DocumentPaneController *fDocumentPane;
    int fStep;
};

class PreviousPageAction : public StepPageAction {
public:
    PreviousPageAction(const boost::shared_ptr<AppContext> &aContext, DocumentPaneController *aDocumentPane)
        : StepPageAction(aContext, aDocumentPane, -1)
    {
    }
};

class NextPageAction : public StepPageAction {
public:
    NextPageAction(const boost::shared_ptr<AppContext> &aContext, DocumentPaneController *aDocumentPane)
        : StepPageAction(aContext, aDocumentPane, 1)
    {
    }
};

// Applies a zoom value to the pane and counts "ZoomCount"; 0 changes nothing.
class ZoomPageAction : public Action {
public:
    ZoomPageAction(int aZoom, const boost::shared_ptr<AppContext> &aContext, DocumentPaneController *aDocumentPane)
        : fAppContext(aContext), fDocumentPane(aDocumentPane), fZoom(aZoom)
    {
    }
    int execute() override;
    bool isUndoable() override { return false; }

private:
    boost::shared_ptr<AppContext> fAppContext;
    DocumentPaneController *fDocumentPane;
    int fZoom;
};

}  // namespace tomecore

#endif
