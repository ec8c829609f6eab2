/*
 * Turns viewer operations into queued commands for the HTML reader and shows the picture it
 * produces. Opening, paging and jumping only add to the HTMLRenderer queue; drawPage and closeBook
 * are the places that send it. Page size and margins are kept here, so that the same open command
 * can be built again when drawPage finds the reader's port closed and restarts it. The picture
 * passes through a file whose folder openBook sets, so there is no image path before that.
 */
#include "BookViewManager_Touch.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include "BookViewManager_Ovello.h"
#include "DeviceProfile.h"
#include "FileSystemHelper.h"
#include "HTMLRenderer.h"
#include "LeafwebProcess.h"
#include "TarqDocView.h"

namespace {
const char *const kImageName = "a.bmp";
}

BookViewManager_Touch &BookViewManager_Touch::instance()
{
    static BookViewManager_Touch *manager = new BookViewManager_Touch();
    return *manager;
}

// Only the orientation of the current size survives; the numbers are replaced by the reader's
// fixed layout. Repeating the call changes nothing, and a size of 0 x 0, before any view size is
// set, becomes 1072 x 1452.
void BookViewManager_Touch::applyPageGeometry()
{
    marginLeft = 70;
    marginRight = 70;
    if (pageHeight < pageWidth) {
        pageWidth = 1452;
        pageHeight = 1072;
    } else {
        pageWidth = 1072;
        pageHeight = 1452;
    }
}

void BookViewManager_Touch::setViewSize(int aWidth, int aHeight)
{
    takeScreenSize(aWidth, aHeight);
    pageWidth = aWidth;
    pageHeight = aHeight;
    applyPageGeometry();
    // Queued after applyPageGeometry, so the reader gets its layout size and not the device's
    // screen area.
    HTMLRenderer::queuePageGeometry(pageWidth, pageHeight, marginLeft, marginRight);
}

void BookViewManager_Touch::setDevice(int aDeviceId, bool aLandscape)
{
    canvasWidget = TarqDocView::instance();
    landscape = aLandscape;
    setDeviceProfile(findDeviceById(aDeviceId));
    if (!device) return;
    const ScreenRect rect = device->screenRect(false);
    setViewSize(rect.right - rect.left, rect.bottom - rect.top);
}

bool BookViewManager_Touch::openBook(const std::string &aPath)
{
    // Started before anything is queued; a reader that already has a port is used again.
    if (leafwebPort() == -1) startLeafweb();
    const QString path = QDir::fromNativeSeparators(QString::fromUtf8(aPath.c_str()).replace('\\', '/'));
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The picture goes to a folder of ours, never beside the user's book.
    pageImageFolder = QString::fromStdString(previewerPrivateFolder());
    // Encoded, so that a "#", "?" or "%" in the path stays part of it.
    bookUri = QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded);
    applyPageGeometry();
    HTMLRenderer::queueOpen(openParameters());
    return true;
}

// Used by both openBook and reopen, so a restarted reader gets the same book, layout and font as
// the first one.
ReaderOpenParameters BookViewManager_Touch::openParameters() const
{
    ReaderOpenParameters open;
    open.uri = bookUri;
    open.width = pageWidth;
    open.height = pageHeight;
    open.leftMargin = marginLeft;
    open.rightMargin = marginRight;
    open.fontSize = readerFontSize;
    open.fontFamily = readerFontFamily;
    return open;
}

void BookViewManager_Touch::closeBook()
{
    HTMLRenderer::queueClose();
    // Sent at once, because the reader is stopped on the next line and no later drawPage would
    // deliver the close command. The empty path means no picture file is named.
    HTMLRenderer::sendPending(QString(), false);
    stopLeafweb();
}

bool BookViewManager_Touch::nextPage()
{
    HTMLRenderer::queueNextPage();
    // True asks the caller to redraw, and that drawPage is what sends the queued command.
    return true;
}

bool BookViewManager_Touch::previousPage()
{
    HTMLRenderer::queuePreviousPage();
    return true;
}

void BookViewManager_Touch::gotoBeginning()
{
    HTMLRenderer::queueGotoStart();
}

void BookViewManager_Touch::gotoPosition(int aPosition)
{
    qDebug() << "Goto position" << aPosition;
    HTMLRenderer::queueGotoPosition(aPosition);
}

void BookViewManager_Touch::gotoCover()
{
    gotoPosition(0);
}

QString BookViewManager_Touch::imagePath() const
{
    if (pageImageFolder.isEmpty()) return QString();
    return QDir::toNativeSeparators(pageImageFolder + QLatin1Char('/') + QLatin1String(kImageName));
}

void BookViewManager_Touch::reopen()
{
    if (HTMLRenderer::firstCommandIsNotOpen()) return;
    HTMLRenderer::clearPending();
    HTMLRenderer::queueOpen(openParameters());
    HTMLRenderer::queueGotoPosition(savedPosition);
}

void BookViewManager_Touch::drawPage(bool aShow, bool aSecond)
{
    // There is no layout until a view size is set or a book is opened.
    if (pageWidth == 0 || pageHeight == 0) return;
    const QString path = imagePath();
    // At most two tries; the second is made only when no picture file exists after the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A closed port matters only while commands are waiting; with an empty queue the reader is
        // not restarted.
        if (HTMLRenderer::isPortClosed() && !HTMLRenderer::hasNoPending()) {
            restartLeafweb();
            reopen();
        }
        HTMLRenderer::sendPending(path, aShow || aSecond);
        if (!path.isEmpty() && QFileInfo::exists(path)) break;
    }
    // Tested after sending, so a call that shows nothing still carries out the queued commands.
    if (!aShow) return;
    if (!HTMLRenderer::pageImage()) qDebug() << "imgData is null";
    // The frame may have closed (and deleted the canvas) while the send waited.
    BookRenderCanvas *canvas = dynamic_cast<BookRenderCanvas *>(canvasWidget.data());
    if (!canvas || !device) return;
    const ScreenRect rect = device->screenRect(landscape);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The reader's bytes: read once, bounded; a picture claiming a huge size is not decoded.
    canvas->showImage(decodePeerBmpFile(path.toStdString()), width, height, rect.left, rect.top);
}
