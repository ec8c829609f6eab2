// Runs the document pane at the centre of the editor: owns the pane's view, turns the page,
// zoom, edit and preview events into operations on the view or into view actions, and
// remembers the page the pane shows for the next-page and previous-page actions. One per
// open book; made, used and destroyed on the UI thread, where all its events arrive.
#ifndef TOMECORE_DOCUMENTPANECONTROLLER_H
#define TOMECORE_DOCUMENTPANECONTROLLER_H

#include <boost/shared_ptr.hpp>

#include "EventHandler.h"
#include "IPreviewer.h"
#include <quordoc/QuorDocView.h>

namespace silq {
class ISilqDigitalBook;
}

namespace tomecore {

class AppContext;
class IDocumentPaneView;

class DocumentPaneController : public EventHandler {
public:
    // Makes the view through the platform and hands it the book.
    DocumentPaneController(const boost::shared_ptr<AppContext> &aContext,
                           const quorsdk::SharedPtr<silq::ISilqDigitalBook> &aBook);
    ~DocumentPaneController() override;

    void handleEvent(quorsdk::SharedPtr<Event> aEvent) override;

    // Empty when the platform made none.
    boost::shared_ptr<IDocumentPaneView> getView() const { return fView; }
    // The index of the last page-changed event, 0 at start.
    int getCurrentPage() const { return fCurrentPage; }
    // A percentage above 0 sets the view's factor; 0 or less is a zoom mode (eZoomMode).
    void applyZoom(int aZoom);

    DocumentPaneController(const DocumentPaneController &) = delete;
    DocumentPaneController &operator=(const DocumentPaneController &) = delete;

private:
    // The view's factor in whole percent.
    int currentPercent() const;
    void zoomIn();
    void zoomOut();
    void publishZoom(int aZoom);

    boost::shared_ptr<IDocumentPaneView> fView;
    boost::shared_ptr<AppContext> fContext;
    int fCurrentPage = 0;
};

// Handed to the previewer when it opens; publishes kEventPreviewerClosed when its window
// closes (called once, on the UI thread).
class TomePreviewerEventHandler : public IPreviewerEventHandler {
public:
    explicit TomePreviewerEventHandler(const boost::shared_ptr<AppContext> &aContext) : fContext(aContext) {}
    void previewerClosed() override;

private:
    boost::shared_ptr<AppContext> fContext;
};

}  // namespace tomecore

#endif
