/*
 * Serves pages to the screen: PageSource gives counts, sizes and images, QuorDocView shows one
 * current page, and ThumbnailRenderer makes small pixmaps. The view draws only from PDFs already
 * read; for others a loader thread does the reading, and the queued pageRead signal leads back to
 * renderCurrent. Thumbnails read what they need inside the call. The view's setters change
 * fSettings, while drawing uses fApplied, which applySettings copies from it.
 */
#include "PageRenderStandIn.h"

#include <algorithm>
#include <cmath>

#include <boost/make_shared.hpp>

#include <QApplication>
#include <QLabel>
#include <QPainter>

#include "Logger.h"
#include "PageRenderPdf.h"
#include "TomeEvents.h"

namespace quordoc {

// Finds or adds the PDF by name, then appends the page with its index in fPdfs, all under one lock
// so that a name is not added twice. Unless both sizes are positive the page stays at 0 x 0, yet
// it still counts.
void PageSource::addPdfPage(const std::string &aName, const std::string &aBytes, int aPdfIndex, float aWidth,
                            float aHeight)
{
    Page page;
    page.pdfIndex = aPdfIndex;
    if (aWidth > 0 && aHeight > 0) {
        page.width = aWidth;
        page.height = aHeight;
    }
    std::lock_guard<std::mutex> lock(fMutex);
    for (std::size_t p = 0; p < fPdfs.size() && page.pdf < 0; ++p)
        if (fPdfs[p]->name == aName) page.pdf = static_cast<int>(p);
    if (page.pdf < 0) {
        boost::shared_ptr<Pdf> pdf(new Pdf);
        pdf->name = aName;
        pdf->document = openPdfBytes(aBytes);
        // Set even when the bytes could not be opened: pdfOf then returns the entry at once, and
        // renderPdfPage gives a null image for the absent document.
        pdf->loaded = true;
        fPdfs.push_back(pdf);
        page.pdf = static_cast<int>(fPdfs.size() - 1);
    }
    fPages.push_back(page);
}

unsigned PageSource::pageCount() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return static_cast<unsigned>(fReader ? fOrder.size() : fPages.size());
}

std::size_t PageSource::sectionReads() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fSectionReads;
}

// A page without a PDF still returns true, with a size of 0 x 0.
bool PageSource::pageSize(unsigned aIndex, float &aWidth, float &aHeight) const
{
    Page page;
    if (!this->page(aIndex, page)) return false;
    aWidth = page.width;
    aHeight = page.height;
    return true;
}

QImage PageSource::render(unsigned aIndex, int aWidth, int aHeight) const
{
    Page page;
    if (aWidth <= 0 || aHeight <= 0 || !this->page(aIndex, page)) return QImage();
    boost::shared_ptr<Pdf> pdf = pdfOf(page, true);
    return pdf ? renderPdfPage(*pdf, page.pdfIndex, aWidth, aHeight) : QImage();
}

// True means the answer is final, even if it is a null image, as for a bad index or a page without
// a PDF. False makes the view start its loader.
bool PageSource::renderIfRead(unsigned aIndex, int aWidth, int aHeight, QImage &aImage) const
{
    Page page;
    if (aWidth <= 0 || aHeight <= 0 || !this->page(aIndex, page) || page.pdf < 0) {
        aImage = QImage();
        return true;
    }
    boost::shared_ptr<Pdf> pdf = pdfOf(page, false);
    if (!pdf) return false;
    aImage = renderPdfPage(*pdf, page.pdfIndex, aWidth, aHeight);
    return true;
}

void PageSource::prepare(unsigned aIndex) const
{
    Page page;
    if (this->page(aIndex, page)) pdfOf(page, true);
}

unsigned int PageInfoProvider::getPageCount() const
{
    return fPages ? fPages->pageCount() : 0;
}

Vesk::Types::Dimension2D PageInfoProvider::getPageDimension(unsigned int aIndex) const
{
    float width = 0, height = 0;
    // The negated comparisons refuse NaN as well, and the upper limit keeps the casts in range.
    // Fractions are cut off: 595.28 becomes 595.
    if (!fPages || !fPages->pageSize(aIndex, width, height) || !(width >= 1) || !(height >= 1) ||
        width > 1e6f || height > 1e6f)
        return Vesk::Types::Dimension2D();
    return Vesk::Types::Dimension2D(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

void EventNavigationListener::onGotoTransitionEnd()
{
    tomecore::publishPlainEvent(fDispatcher, tomecore::kEventDocViewNavigated);
}

void QuorDocView::initialize(const std::string &, const std::string &)
{
    static std::once_flag once;
    // Both openBook and ThumbnailRenderer::initBook come through here; call_once makes a
    // concurrent caller wait until the first call has finished.
    std::call_once(once, [] { FSPDFWrapper::initializeLibrary(); });
}

QuorDocView::QuorDocView(const Vesk::Core::ViewSettings &aSettings, bool aUserActions, bool, QWidget *aParent)
    : QWidget(aParent), fSettings(aSettings), fApplied(aSettings), fUserActions(aUserActions)
{
    // Qt does not clear the widget before painting, so paintEvent has to fill the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The loader thread emits pageRead; the queued connection makes renderCurrent run on the
    // view's own thread, as widget code must.
    connect(this, &QuorDocView::pageRead, this, &QuorDocView::renderCurrent, Qt::QueuedConnection);
}

QuorDocView::~QuorDocView()
{
    // The loader's signal is sent before it ends; queued, it dies with the view.
    if (fLoader.joinable()) fLoader.join();
}

Result QuorDocView::openBook(const boost::any &aBook, int aStartPage)
{
    initialize(std::string(), std::string());
    fPages = PageSource::forBook(aBook);
    fCurrent = 0;
    if (aStartPage > 0 && static_cast<unsigned>(aStartPage) < fPages->pageCount()) fCurrent = static_cast<unsigned>(aStartPage);
    renderCurrent();
    return kResultSuccess;
}

void QuorDocView::addNavigationListener(const boost::shared_ptr<NavigationListener> &aListener)
{
    if (aListener) fListeners.push_back(aListener);
}

unsigned QuorDocView::pageCount() const
{
    return fPages ? fPages->pageCount() : 0;
}

boost::shared_ptr<PageInfoProvider> QuorDocView::getPageInfoProvider() const
{
    if (!fPages) return boost::shared_ptr<PageInfoProvider>();
    return boost::make_shared<PageInfoProvider>(fPages);
}

Result QuorDocView::setSectionLayout(Vesk::Core::ViewSettings::eSectionLayout aLayout)
{
    fSettings.setSectionLayoutMode(aLayout);
    return kResultSuccess;
}

Result QuorDocView::setContentZoom(float aZoom)
{
    fSettings.setContentZoom(aZoom);
    return kResultSuccess;
}

Result QuorDocView::applySettings()
{
    if (!fPages) return kResultFailure;
    // Until this copy, changes made by setSectionLayout and setContentZoom do not affect what is
    // drawn.
    fApplied = fSettings;
    renderCurrent();
    return kResultSuccess;
}

Result QuorDocView::gotoSection(unsigned aIndex)
{
    if (!fPages || aIndex >= fPages->pageCount()) return kResultFailure;
    fCurrent = aIndex;
    renderCurrent();
    // Iterates over a copy, so a listener may add another during the call. Listeners are told even
    // if the page's PDF is still being read.
    for (const auto &listener : std::vector<boost::shared_ptr<NavigationListener>>(fListeners))
        listener->onGotoTransitionEnd();
    return kResultSuccess;
}

void QuorDocView::pause() { fPaused = true; }

void QuorDocView::resume(bool)
{
    fPaused = false;
    update();
}

Result QuorDocView::refresh()
{
    if (!fPages) return kResultFailure;
    fPages->refresh();
    // An edit may have shortened the book: with 5 pages left, index 7 becomes 4.
    if (fCurrent >= fPages->pageCount()) fCurrent = fPages->pageCount() ? fPages->pageCount() - 1 : 0;
    renderCurrent();
    return kResultSuccess;
}

void QuorDocView::renderCurrent()
{
    fImage = QImage();
    float width = 0, height = 0;
    if (fPages && fPages->pageSize(fCurrent, width, height) && width > 0 && height > 0) {
        // The content zoom enlarges what the layout gives (a zoom of 0 counts as 1).
        const float zoom = fApplied.getContentZoom() > 0 ? fApplied.getContentZoom() : 1.0f;
        const float boxWidth = static_cast<float>(this->width()) * zoom;
        const float boxHeight = static_cast<float>(this->height()) * zoom;
        // For a 600 x 800 page in an 800 x 600 widget at zoom 2 the box is 1600 x 1200. Layout 1
        // takes min(2.67, 1.5) and gives 900 x 1200, layout 2 gives 1600 x 2133, and the default
        // gives 1200 x 1600.
        float scale = zoom;
        if (boxWidth >= 1 && boxHeight >= 1) {
            switch (fApplied.getSectionLayoutMode()) {
            case Vesk::Core::ViewSettings::eSectionLayout1: scale = std::min(boxWidth / width, boxHeight / height); break;
            case Vesk::Core::ViewSettings::eSectionLayout2: scale = boxWidth / width; break;
            default: break;
            }
        }
        if (!fPages->renderIfRead(fCurrent, static_cast<int>(std::lround(width * scale)),
                                  static_cast<int>(std::lround(height * scale)), fImage))
            readInBackground(fCurrent);
    }
    update();
}

void QuorDocView::readInBackground(unsigned aIndex)
{
    // A read under way draws the page current when it ends, which reads again if needed.
    if (fLoading.exchange(true)) return;
    // The previous thread has already cleared fLoading, so this wait is short. Assigning to a
    // std::thread that is still joinable would terminate the program.
    if (fLoader.joinable()) fLoader.join();
    // The thread keeps its own reference, because openBook may replace fPages during the read.
    boost::shared_ptr<PageSource> pages = fPages;
    fLoader = std::thread([this, pages, aIndex] {
        pages->prepare(aIndex);
        // Cleared before the signal, so that the renderCurrent it triggers can start another read.
        fLoading = false;
        emit pageRead();
    });
}

void QuorDocView::resizeEvent(QResizeEvent *aEvent)
{
    QWidget::resizeEvent(aEvent);
    // The default layout does not depend on the widget's size, so its image stays valid.
    if (fPages && fApplied.getSectionLayoutMode() != Vesk::Core::ViewSettings::eSectionLayoutDefault) renderCurrent();
}

void QuorDocView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Vesk::Types::Color &background = fApplied.getBackgroundColor();
    painter.fillRect(rect(), QColor(background.getRedAsUInt8(), background.getGreenAsUInt8(),
                                    background.getBlueAsUInt8()));
    if (fPaused || fImage.isNull()) return;
    // A smaller image is centred; a larger one starts at the top left corner, as an offset of -50
    // becomes 0.
    const QPoint origin((width() - fImage.width()) / 2, (height() - fImage.height()) / 2);
    painter.drawImage(QPoint(std::max(0, origin.x()), std::max(0, origin.y())), fImage);
}

ThumbnailRenderer::ThumbnailRenderer() {}

ThumbnailRenderer::~ThumbnailRenderer() {}

Result ThumbnailRenderer::initBook(const std::string &aPluginFolder, const std::string &aResourceBundle,
                                   boost::any &aBook, const boost::shared_ptr<Vesk::Core::ViewSettings> &aSettings)
{
    QuorDocView::initialize(aPluginFolder, aResourceBundle);
    std::lock_guard<std::mutex> lock(fMutex);
    fSettings = aSettings;
    fPages = PageSource::forBook(aBook);
    return fPages->pageCount() ? kResultSuccess : kResultFailure;
}

unsigned ThumbnailRenderer::pageCount()
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fPages ? fPages->pageCount() : 0;
}

QPixmap ThumbnailRenderer::thumbnailImageOfSize(unsigned aWidth, unsigned aHeight, unsigned aIndex)
{
    // Held through reading and drawing, so other calls on this renderer wait for a slow page.
    std::lock_guard<std::mutex> lock(fMutex);
    float pageWidth = 0, pageHeight = 0;
    if (!fPages || !fPages->pageSize(aIndex, pageWidth, pageHeight) || pageWidth <= 0 || pageHeight <= 0)
        return QPixmap();
    long width = aWidth, height = aHeight;
    // The tighter side decides: a 600 x 800 page in 100 x 100 has ratios 0.167 and 0.125, so the
    // height stays 100 and the width becomes 75.
    if (float(aWidth) / pageWidth >= float(aHeight) / pageHeight) width = std::lround(pageWidth * aHeight / pageHeight);
    else height = std::lround(pageHeight * aWidth / pageWidth);
    QImage image = fPages->render(aIndex, static_cast<int>(width), static_cast<int>(height));
    if (image.isNull()) return QPixmap();
    return QPixmap::fromImage(image.convertToFormat(QImage::Format_ARGB32));
}

void ThumbnailRenderer::refresh()
{
    std::lock_guard<std::mutex> lock(fMutex);
    if (fPages) fPages->refresh();
}

}  // namespace quordoc
