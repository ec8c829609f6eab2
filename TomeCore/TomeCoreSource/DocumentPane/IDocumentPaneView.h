// The document pane as its controller drives it: the book it shows, the page, the zoom
// (a factor, or one of the fitting modes) and the notice that stands in for the page while
// the previewer is open. UI thread only.
#ifndef TOMECORE_IDOCUMENTPANEVIEW_H
#define TOMECORE_IDOCUMENTPANEVIEW_H

#include "IWidget.h"
#include "SharedPtr.h"

namespace quordoc {
class QuorDocView;
}
namespace silq {
class ISilqDigitalBook;
}

namespace tomecore {

// Zoom modes of the pane; a zoom value travels with the same codes (a positive value is
// a percentage).
enum eZoomMode { kZoomModeFactor = 0, kZoomModeFitWindow = -1, kZoomModeFitWidth = -2 };

class IDocumentPaneView : public virtual IWidget {
public:
    // Keeps the book; the page view is made once the pane has been shown.
    virtual void setBook(const quorsdk::SharedPtr<silq::ISilqDigitalBook> &aBook) = 0;
    // Lays the page out for the zoom and shows it; an index past the last page shows the
    // last page. Nothing while there is no page view.
    virtual void showPage(int aIndex) = 0;
    // A changed factor (1.0 for 100 %) switches to kZoomModeFactor and lays the page out.
    virtual void setZoomFactor(float aFactor) = 0;
    virtual float getZoomFactor() = 0;
    // A changed eZoomMode lays the page out; the factor is kept.
    virtual void setZoomMode(int aMode) = 0;
    virtual int getZoomMode() = 0;
    // The stored factor (the fitting modes set it to the factor they show the page at).
    virtual float getZoom() = 0;
    // The page view, or null (before the first show and while the previewer is open).
    virtual quordoc::QuorDocView *getDocumentView() = 0;
    virtual void showPreviewNotice() = 0;
    // Brings the page view back on the current page and zoom.
    virtual void hidePreviewNotice() = 0;
};

}  // namespace tomecore

#endif
