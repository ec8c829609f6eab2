// Runs the page list at the left of the editor: owns the list's view and the thumbnail
// pipeline, keeps the list's items in step with the book's pages when the page edits call
// back, and loads the thumbnails of the pages around the visible part of the list on a
// loader thread of its own, releasing those that scroll far away.
//
// Every operation runs on the UI thread, except the loader (loaderLoop, loadRange,
// loadPage), which reports only by publishing load and unload events. The visible range
// and the loaded set are what both threads touch (fRangeMutex): a loader started again
// within an edit (a page the edit goes to) sees the pages the list's callbacks invalidate
// and loads them anew. The edit's end starts a stopped loader again on the visible range.
#ifndef TOMECORE_PAGEMANAGERCONTROLLER_H
#define TOMECORE_PAGEMANAGERCONTROLLER_H

#include <cstdint>
#include <set>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "EventHandler.h"
#include "IResourceManager.h"
#include "SilqInterfaces.h"

namespace tomecore {

class Action;
class AppContext;
class IPageManagerView;
class IProgressDialog;

class PageManagerController : public EventHandler {
public:
    typedef IResourceManager<int, IImageData> ThumbnailManager;

    // How many pages after and before the visible ones the loader loads.
    static const int kNeighbours = 10;

    // Makes the view through the platform, fills it with aPageCount items and starts the
    // loader on the first 11 pages.
    PageManagerController(const boost::shared_ptr<AppContext> &aAppContext,
                          const boost::shared_ptr<ThumbnailManager> &aResourceManager, int aPageCount);
    ~PageManagerController() override;

    void handleEvent(quorsdk::SharedPtr<Event> aEvent) override;
    // Interrupts the loader and waits for it; nothing when it is not running.
    virtual void stopLoading();
    // Thumbnails made from now on show the book's current pages.
    virtual void refreshThumbnails();
    // The id of the section at aIndex of the book's first reading order; -1 when there is none.
    virtual int getPageId(int aIndex);

    boost::shared_ptr<IPageManagerView> getView() const { return fView; }
    int getPageCount() const { return fPageCount; }
    // The first reading order of the project's book; empty without one.
    quorsdk::SharedPtr<silq::ISilqReadingOrder> getReadingOrder() const;

    // Makes the page (clamped to the list) current, loads around it and tells the document
    // pane.
    void goToPage(int aIndex);
    // Takes the view's visible range as the loader's, starting the loader when it is stopped.
    void updateVisibleRange();
    // The book's pages changed: the list's items follow, numbered 1..N again, and the
    // touched pages are loaded anew.
    void onPagesInserted(int aPosition, int aCount);
    void onPagesRemoved(int aPosition, int aCount);
    // The block of aCount items at aFrom goes before the item that stood at aTo.
    void onPagesMoved(int aFrom, int aTo, int aCount);
    // Refreshes the thumbnails' source and has the document pane redraw.
    void notifyDocumentChanged();

    // Imports the pages of a PDF the author chooses behind the page aInsertAfter: starts
    // the conversion on the import thread and waits in the busy dialog until the add
    // action, on the completion event, calls onImportFinished. 0 when the import ran, 1
    // when it was refused (no project or conversion, too little disk space, no folder),
    // 30 when no file was chosen.
    int importPages(int aInsertAfter);
    // Closes the busy dialog and, for a failed status, shows its message.
    void onImportFinished(int aStatus, const std::string &aPath);

    PageManagerController(const PageManagerController &) = delete;
    PageManagerController &operator=(const PageManagerController &) = delete;

private:
    void init();
    void subscribeEvents();
    // The page count of the book, or of the list without a project.
    int pageLimit();
    void loaderLoop();
    // The range differs from the one taken, or pages were invalidated since (the count of
    // invalidations then was aInvalidations).
    bool hasRangeChanged(int aFirst, int aLast, uint64_t aInvalidations);
    void loadRange(int aFirst, int aLast, uint64_t aInvalidations);
    void loadPage(int aIndex);
    void onLoadPage(int aIndex);
    void invalidatePages(int aFirst, int aLast);
    void publish(Event *aEvent);
    // Runs the action with it as the book's current action, so the book's section
    // operations join it; the context gets its previous action back afterwards.
    void runEditAction(const quorsdk::SharedPtr<Action> &aAction);
    void runAction(const quorsdk::SharedPtr<Action> &aAction);
    void showError(const std::string &aKey, const std::string &aArgument);

    boost::thread fLoaderThread;
    // Shared by the loader and the list's edits: under fRangeMutex, as is the count of
    // invalidations, which makes a running loader take its range up again.
    std::set<int> fLoadedPages;
    uint64_t fInvalidations = 0;
    boost::shared_ptr<ThumbnailManager> fResourceManager;
    int fPageCount;
    int fFirstVisible = 0;
    int fLastVisible = -1;
    boost::shared_ptr<AppContext> fAppContext;
    boost::shared_ptr<IPageManagerView> fView;
    boost::shared_ptr<IProgressDialog> fProgressDialog;
    boost::mutex fRangeMutex;
    boost::thread fImportThread;
};

} // namespace tomecore

#endif
