/*
 * Shows the open book in one page view and turns arrow keys and wheel movements into next and
 * previous page events. The frame takes the input and passes it to its wrapper, which holds the
 * state: book, current page, zoom mode and factor, and the page view. A resize to a real size
 * calls show(), which has setBook build the view if there is none and showPage lay it out. The
 * zoom setters store their value and leave the rest to showPage. The preview notice takes the
 * view's place, and show() does nothing until it is hidden.
 */
#include "QtDocumentPaneView.h"

#include <algorithm>
#include <cmath>

#include <boost/make_shared.hpp>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/Exception.h>

#include <QPalette>
#include <QResizeEvent>
#include <QShortcut>
#include <QWheelEvent>

#include "AppContext.h"
#include "ITomePlatform.h"
#include "IStructure.h"
#include "PropertyList.h"
#include "QtPlatform.h"
#include "SilqInterfaces.h"
#include "TomeEvents.h"
#include "UlxSymbols.h"
#include "ui_QtDocumentPaneView.h"

namespace tomeqt {

namespace {

// Deeper storylines are not pages the conversion writes.
const int kMaxDepth = 16;
// Points per inch.
const float kPointsPerInch = 72.0f;
// A wheel notch.
const int kNotch = 120;
// Pixel scrolling must pass this many pixels to turn a page.
const int kPixelThreshold = 10;

// NaN and infinity fail here as well as zero and negative values, because what passes is later
// divided by or cast to int.
bool usable(float aValue)
{
    return std::isfinite(aValue) && aValue > 0;
}

quorsdk::PropertyValue property(const quorsdk::SharedPtr<quorsdk::IStructure> &aNode, quorsdk::SymbolID aId)
{
    const quorsdk::SharedPtr<quorsdk::__PropertyList> &list = aNode->getPropertyList();
    return list ? list->getProperty(aId) : quorsdk::PropertyValue();
}

// The first image structure below aNode, depth first.
quorsdk::SharedPtr<quorsdk::IStructure> findImage(const quorsdk::SharedPtr<quorsdk::IStructure> &aNode, int aDepth)
{
    // The depth is 0 at the storyline's root, so nodes down to depth 16 have their children
    // searched. The limit also ends the recursion on a structure that contains itself.
    if (!aNode || aDepth > kMaxDepth) return {};
    for (const auto &child : aNode->getChildren()) {
        if (!child) continue;
        const quorsdk::PropertyValue type = property(child, quorsdk::kSym_type);
        if (type.isSymbol() && type.getPayload() == quorsdk::kSym_image) return child;
        // A child's subtree is searched before its next sibling, so an image nested in the first
        // child wins over one that is itself the second child.
        if (quorsdk::SharedPtr<quorsdk::IStructure> found = findImage(child, aDepth + 1)) return found;
    }
    return {};
}

// The outputs are written together once both properties have proved numeric, so a width without a
// height changes nothing and the caller can try another pair.
bool readSize(silq::ISilqResource &aResource, quorsdk::SymbolID aWidthId, quorsdk::SymbolID aHeightId, float &aWidth,
              float &aHeight)
{
    quorsdk::PropertyValue width, height;
    if (aResource.getProperty(aWidthId, width) != silq::kError_Success || !width.isNumeric()) return false;
    if (aResource.getProperty(aHeightId, height) != silq::kError_Success || !height.isNumeric()) return false;
    aWidth = width.getFloat();
    aHeight = height.getFloat();
    return true;
}

}  // namespace

// Follows the section's first template to its storyline, the first image there to a resource name,
// and that to the resource's size. The outputs are touched on success alone; a missing link or a
// std::exception gives false, and pageSize then turns to the page provider.
bool readPageSize(const quorsdk::SharedPtr<silq::ISilqDigitalBook> &aBook, int aIndex, float &aWidth, float &aHeight)
{
    if (!aBook || aIndex < 0) return false;
    try {
        quorsdk::SharedPtr<silq::ISilqBookContent> content;
        quorsdk::SharedPtr<silq::ISilqReadingOrder> order;
        if (aBook->getBookContent(content) != silq::kError_Success || !content) return false;
        if (aBook->getReadingOrder(order, 0) != silq::kError_Success || !order) return false;
        if (aIndex >= order->getSectionCount()) return false;
        quorsdk::SharedPtr<silq::ISilqSection> section = order->getSectionAt(aIndex);
        if (!section || section->getTemplates().empty() || !section->getTemplates().front()) return false;
        quorsdk::SharedPtr<silq::ISilqStoryline> storyline;
        if (section->getTemplates().front()->getStoryline(storyline) != silq::kError_Success || !storyline)
            return false;
        quorsdk::SharedPtr<quorsdk::IStructure> image = findImage(storyline->getStructure(), 0);
        if (!image) return false;
        const quorsdk::PropertyValue name = property(image, quorsdk::kSym_resource_name);
        if (!name.isSymbol() || name.getPayload() == 0) return false;
        quorsdk::SharedPtr<silq::ISilqResource> resource;
        if (content->getResource(name.getPayload(), resource) != silq::kError_Success || !resource) return false;
        float width = 0, height = 0;
        // The fixed size is tried when a side of the resource size is missing or not a number. A
        // numeric but zero resource size does not lead to it and fails at the next test.
        if (!readSize(*resource, quorsdk::kSym_resource_width, quorsdk::kSym_resource_height, width, height) &&
            !readSize(*resource, quorsdk::kSym_fixed_width, quorsdk::kSym_fixed_height, width, height))
            return false;
        if (!usable(width) || !usable(height)) return false;
        aWidth = width;
        aHeight = height;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QtDocumentPaneView::QtDocumentPaneView(DocumentPaneView *aPane)
    : QFrame(nullptr), fForm(new Ui::QtDocumentPaneView), fPane(aPane)
{
    fForm->setupUi(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::All, QPalette::Window, QColor(140, 147, 155));
    setPalette(palette);
    setAutoFillBackground(true);
    // WidgetShortcut fires only while the frame itself has the focus, so the arrow keys keep their
    // meaning in other widgets.
    QShortcut *down = new QShortcut(QKeySequence(Qt::Key_Down), this, nullptr, nullptr, Qt::WidgetShortcut);
    connect(down, &QShortcut::activated, this, &QtDocumentPaneView::onKeyDown);
    QShortcut *up = new QShortcut(QKeySequence(Qt::Key_Up), this, nullptr, nullptr, Qt::WidgetShortcut);
    connect(up, &QShortcut::activated, this, &QtDocumentPaneView::onKeyUp);
}

QtDocumentPaneView::~QtDocumentPaneView() {}

void QtDocumentPaneView::publish(int aId)
{
    if (fPane) fPane->publishGuarded(aId);
}

void QtDocumentPaneView::onKeyDown()
{
    publish(tomecore::kEventNextPage);
}

void QtDocumentPaneView::onKeyUp()
{
    publish(tomecore::kEventPreviousPage);
}

// Pixels are summed over a gesture: updates of 4, 5 and 3 make 12, which is over the threshold of
// 10, so the end of the gesture goes to the previous page. A sum of exactly 10 turns nothing.
void QtDocumentPaneView::wheelEvent(QWheelEvent *aEvent)
{
    aEvent->accept();
    const int notch = aEvent->angleDelta().y();
    switch (aEvent->phase()) {
    case Qt::ScrollUpdate:
    case Qt::NoScrollPhase:
        // A notch turns a page, in a gesture or outside one (a mouse wheel); other
        // updates of a gesture add up their pixels until it ends.
        if (notch == kNotch) {
            publish(tomecore::kEventPreviousPage);
        } else if (notch == -kNotch) {
            publish(tomecore::kEventNextPage);
        } else if (aEvent->phase() == Qt::ScrollUpdate) {
            fScrollSum += aEvent->pixelDelta().y();
            // Returning skips the reset below, so the sum lives on to the next update. The other
            // paths clear it, and a notch thus drops the pixels gathered before it.
            return;
        }
        break;
    case Qt::ScrollEnd:
        if (fScrollSum > kPixelThreshold) publish(tomecore::kEventPreviousPage);
        else if (fScrollSum < -kPixelThreshold) publish(tomecore::kEventNextPage);
        break;
    default:
        break;
    }
    fScrollSum = 0;
}

void QtDocumentPaneView::resizeEvent(QResizeEvent *aEvent)
{
    QFrame::resizeEvent(aEvent);
    if (fPane && aEvent->size().width() > 0 && aEvent->size().height() > 0) fPane->show();
}

// The base class, and with it the frame, is built before this object's own members, so the frame's
// constructor may store the pointer but not use it.
DocumentPaneView::DocumentPaneView(const boost::shared_ptr<tomecore::AppContext> &aContext)
    : QtWidget(new QtDocumentPaneView(this)), fContext(aContext)
{
}

DocumentPaneView::~DocumentPaneView()
{
    // The frame holds a raw pointer to this object, which must not be followed once the object is
    // gone.
    if (QtDocumentPaneView *pane = frame()) pane->detach();
}

void DocumentPaneView::show()
{
    if (fNoticeShowing) return;
    if (fDocumentView) {
        showPage(fCurrentPage);
        return;
    }
    // Has to be set before setBook, which builds no view while it is false. When no view comes of
    // it, the next show() tries again.
    fShown = true;
    setBook(fBook);
    // The first layout applies the zoom mode, as every later one does.
    if (fDocumentView) showPage(fCurrentPage);
}

// The size is just a signal that there is something to lay out; the layout itself measures the
// frame in box().
void DocumentPaneView::setContentSize(unsigned aWidth, unsigned aHeight)
{
    if (aWidth != 0 || aHeight != 0) show();
}

// An event asked for while an earlier call is still publishing is dropped, so a handler that leads
// back here cannot start a loop.
void DocumentPaneView::publishGuarded(int aId)
{
    if (fPublishing || !fContext) return;
    fPublishing = true;
    tomecore::publishPlainEvent(fContext->getDispatcher(), aId);
    fPublishing = false;
}

// Each side is at least 1, even without a widget, because showPage divides by them.
void DocumentPaneView::box(int &aWidth, int &aHeight) const
{
    QWidget *pane = widget();
    aWidth = pane ? std::max(pane->width() - kBoxMargin, 1) : 1;
    aHeight = pane ? std::max(pane->height() - kBoxMargin, 1) : 1;
}

// A box side of zero or less stands for the pane's own box. The size is left unset when false is
// returned, so callers must supply their own.
bool DocumentPaneView::fitPage(const boost::shared_ptr<Vesk::Core::PageInfoProvider> &aPages, int aIndex,
                               int aBoxWidth, int aBoxHeight, int &aWidth, int &aHeight) const
{
    if (!aPages || aIndex < 0) return false;
    const Vesk::Types::Dimension2D page = aPages->getPageDimension(static_cast<unsigned>(aIndex));
    if (page.width == 0 || page.height == 0) return false;
    if (aBoxWidth <= 0 || aBoxHeight <= 0) box(aBoxWidth, aBoxHeight);
    const double pageWidth = page.width, pageHeight = page.height;
    // The tighter side decides. A 600 x 800 page in a 500 x 400 box has the ratios 0.83 and 0.5,
    // so the height becomes 400 and the width 400 * 600 / 800 = 300.
    if (aBoxWidth / pageWidth >= aBoxHeight / pageHeight) {
        aHeight = aBoxHeight;
        aWidth = static_cast<int>(aBoxHeight * pageWidth / pageHeight);
    } else {
        aWidth = aBoxWidth;
        aHeight = static_cast<int>(aBoxWidth * pageHeight / pageWidth);
    }
    aWidth = std::max(aWidth, 1);
    aHeight = std::max(aHeight, 1);
    return true;
}

float DocumentPaneView::screenDpi() const
{
    float dpi = 0;
    boost::shared_ptr<tomecore::ITomePlatform> platform = fContext ? fContext->getPlatform() : nullptr;
    // Falling back to 72 dpi makes one point one pixel.
    if (!platform || !platform->getScreenDpi(&dpi, nullptr, 0) || !usable(dpi)) return kPointsPerInch;
    return dpi;
}

// Tries the image resource's size, then the provider's, then the box, so the result is above zero
// and showPage can divide by it. Points become pixels: 612 x 792 at 96 dpi gives 612 / 72 * 96 =
// 816 by 1056. The box is in pixels already and is not scaled.
void DocumentPaneView::pageSize(const boost::shared_ptr<Vesk::Core::PageInfoProvider> &aPages, int aIndex,
                                float &aWidth, float &aHeight)
{
    float width = 0, height = 0;
    if (!readPageSize(fBook, aIndex, width, height)) {
        const Vesk::Types::Dimension2D page =
            aPages ? aPages->getPageDimension(static_cast<unsigned>(aIndex)) : Vesk::Types::Dimension2D();
        width = static_cast<float>(page.width);
        height = static_cast<float>(page.height);
    }
    if (usable(width) && usable(height)) {
        const float dpi = screenDpi();
        aWidth = width / kPointsPerInch * dpi;
        aHeight = height / kPointsPerInch * dpi;
        if (usable(aWidth) && usable(aHeight)) return;
    }
    int boxWidth = 0, boxHeight = 0;
    box(boxWidth, boxHeight);
    aWidth = static_cast<float>(boxWidth);
    aHeight = static_cast<float>(boxHeight);
}

void DocumentPaneView::showPage(int aIndex)
{
    if (!fDocumentView) return;
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    boost::shared_ptr<Vesk::Core::PageInfoProvider> pages = fDocumentView->getPageInfoProvider();
    // The cap keeps the count from turning negative in the cast to int.
    const int count = pages ? static_cast<int>(std::min<unsigned>(pages->getPageCount(), 1u << 30)) : 0;
    // A book without pages has nowhere to go.
    if (count == 0) return;
    if (aIndex >= count) aIndex = count - 1;
    if (aIndex < 0) aIndex = 0;
    fCurrentPage = aIndex;

    float pageWidth = 0, pageHeight = 0;
    pageSize(pages, aIndex, pageWidth, pageHeight);
    int boxWidth = 0, boxHeight = 0;
    box(boxWidth, boxHeight);

    int width = boxWidth, height = boxHeight;
    float zoom = 1.0f;
    if (fZoomMode == tomecore::kZoomModeFactor) {
        fSectionLayout = 1;
        const float scaledWidth = pageWidth * fZoomFactor, scaledHeight = pageHeight * fZoomFactor;
        // The scaled page fits whole, so the view shrinks to it and the zoom stays 1. fitPage
        // keeps the provider's aspect ratio, which can differ from that of the resource.
        if (scaledWidth <= boxWidth && scaledHeight <= boxHeight) {
            if (!fitPage(pages, aIndex, static_cast<int>(scaledWidth), static_cast<int>(scaledHeight), width, height)) {
                width = std::max(static_cast<int>(scaledWidth), 1);
                height = std::max(static_cast<int>(scaledHeight), 1);
            }
        } else {
            // The page exceeds the box on at least one side; the view is cut to the box there and
            // the larger ratio becomes the zoom. An 816 x 1056 page at factor 0.6 is 489.6 x
            // 633.6, so in an 800 x 600 box the zoom is 633.6 / 600 = 1.056 and the view 489 x
            // 600.
            zoom = std::max(scaledWidth / boxWidth, scaledHeight / boxHeight);
            width = scaledWidth < boxWidth ? std::max(static_cast<int>(scaledWidth), 1) : boxWidth;
            height = scaledHeight < boxHeight ? std::max(static_cast<int>(scaledHeight), 1) : boxHeight;
        }
    } else if (fZoomMode == tomecore::kZoomModeFitWindow) {
        fSectionLayout = 1;
        if (!fitPage(pages, aIndex, boxWidth, boxHeight, width, height)) {
            width = boxWidth;
            height = boxHeight;
        }
        // The factor follows the fit, so a later setZoomMode to the factor mode starts from the
        // size now on screen.
        fZoomFactor = width / pageWidth;
    } else {
        // Any other mode fits the width: an 816 x 1056 page in a box 408 wide gets the factor 0.5
        // and a height of 528, cut to the box if that is lower.
        fSectionLayout = 2;
        fZoomFactor = boxWidth / pageWidth;
        width = boxWidth;
        const float scaledHeight = pageHeight * fZoomFactor;
        height = scaledHeight < boxHeight ? std::max(static_cast<int>(scaledHeight), 1) : boxHeight;
    }

    if (fDocumentView->size() != QSize(width, height)) fDocumentView->setFixedSize(width, height);
    fDocumentView->setSectionLayout(static_cast<Vesk::Core::ViewSettings::eSectionLayout>(fSectionLayout));
    fDocumentView->setContentZoom(zoom);
    fDocumentView->applySettings();
    fDocumentView->gotoSection(static_cast<unsigned>(aIndex));
}

void DocumentPaneView::setZoomFactor(float aFactor)
{
    // Not a factor a page can be shown at.
    if (!usable(aFactor) || aFactor == fZoomFactor) return;
    fZoomFactor = aFactor;
    // The mode has to change along with the factor, since in a fit mode showPage would overwrite
    // the factor.
    fZoomMode = tomecore::kZoomModeFactor;
    showPage(fCurrentPage);
}

void DocumentPaneView::setZoomMode(int aMode)
{
    if (aMode == fZoomMode) return;
    fZoomMode = aMode;
    showPage(fCurrentPage);
}

void DocumentPaneView::setBook(const quorsdk::SharedPtr<silq::ISilqDigitalBook> &aBook)
{
    // The mutex is recursive, so a call that comes back on the same thread during the work does
    // not block itself.
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    fBook = aBook;
    QtDocumentPaneView *pane = frame();
    boost::shared_ptr<tomecore::ITomePlatform> platform = fContext ? fContext->getPlatform() : nullptr;
    // The book is kept even when no view can be built yet; show() passes it in again.
    if (!fBook || !fShown || !pane || !platform) return;
    boost::shared_ptr<Vesk::Core::PageInfoProvider> pages = platform->createPageInfoProvider(fBook);
    // A book without pages has nothing to show.
    if (!pages || pages->getPageCount() == 0) return;
    int width = 0, height = 0;
    // A page without a size is shown in the whole box.
    if (!fitPage(pages, fCurrentPage, 0, 0, width, height)) box(width, height);
    // Made before the old view is deleted, so the old one stays when the platform returns none.
    quordoc::QuorDocView *view = platform->createDocumentView(width, height);
    if (!view) return;
    // One page view at a time.
    delete fDocumentView.data();
    view->setFixedSize(width, height);
    pane->form().horizontalLayout_3->addWidget(view);
    boost::any document = fBook->getBook();
    try {
        view->openBook(document, fCurrentPage);
    } catch (const Vesk::Core::Exception &) {
        // No plug-in opens the book: the pane stays without a page view.
        delete view;
        return;
    }
    view->addNavigationListener(boost::make_shared<tomecore::DocViewNavigationListener>(fContext->getDispatcher()));
    // Stored last, so showPage does not meet a view whose book failed to open. The view is fitted
    // to the box here; show() and hidePreviewNotice() call showPage afterwards to apply the zoom
    // mode.
    fDocumentView = view;
}

void DocumentPaneView::showPreviewNotice()
{
    delete fDocumentView.data();
    delete fNotice.data();
    QtDocumentPaneView *pane = frame();
    if (!pane) return;
    QLabel *notice = new QLabel(pane);
    notice->setObjectName(QString::fromUtf8("previewNotice"));
    // The notice is a child outside the layout, so it needs its geometry set by hand.
    notice->setGeometry(0, 0, pane->width(), pane->height());
    notice->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    notice->setWordWrap(true);
    boost::shared_ptr<tomecore::ITomePlatform> platform = fContext ? fContext->getPlatform() : nullptr;
    if (platform) {
        const boost::shared_ptr<tomecore::ILocaleString> text = platform->createLocaleString("closePreviewerText");
        if (const QtLocaleString *qtText = dynamic_cast<const QtLocaleString *>(text.get()))
            notice->setText(qtText->toQString());
    }
    notice->show();
    fNotice = notice;
    // From here on show() returns at once, so a resize builds no page view under the notice.
    fNoticeShowing = true;
}

void DocumentPaneView::hidePreviewNotice()
{
    if (fNotice) {
        fNotice->hide();
        fNotice->close();
        fNotice->deleteLater();
        fNotice = nullptr;
    }
    // showPreviewNotice deleted the page view, so a new one is built, opening at the page kept in
    // fCurrentPage.
    setBook(fBook);
    if (fDocumentView) fDocumentView->show();
    showPage(fCurrentPage);
    // Cleared last: setBook and showPage do not look at the flag, while a show() set off by a
    // resize on the way is still ignored.
    fNoticeShowing = false;
}

}  // namespace tomeqt
