/*
 * Drives a reader process over loopback HTTP, one exchange for each operation. Every operation
 * goes through request, which sends its fields as headers and reports failure as false after
 * logging the error. openBook stores the id that the later requests send back, and drawPage
 * decodes the BMP in the answer and scales it to the size kept by setViewSize. The two decoding
 * functions also serve the other managers that get pages as BMP files.
 */
#include "BookViewManager_Ovello.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QBuffer>
#include <QDebug>
#include <QImageReader>

#include "DeviceProfile.h"
#include "HTTPClient.h"
#include "TarqDocView.h"

namespace {
const char *const kHost = "127.0.0.1";
const char *const kPort = "9004";
const char *const kPath = "/";
constexpr int kMaxPictureSide = 8192;
// A 32-bit BMP at the picture limit, with its header.
constexpr std::streamoff kMaxPictureFileBytes = 54 + 4LL * kMaxPictureSide * kMaxPictureSide;
}  // namespace

QImage decodePeerBmp(const std::string &aBytes)
{
    // No copy is made: the array points into aBytes, which must stay alive and unchanged until the
    // picture has been read.
    QByteArray bytes = QByteArray::fromRawData(aBytes.data(), static_cast<int>(aBytes.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    const QSize size = reader.size();
    // The size comes from the header, before any pixels are decoded, so a huge claimed size costs
    // no memory. A side of exactly 8192 is still accepted.
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) return QImage();
    QImage image = reader.read();
    // Detached from the bytes it was read from.
    image.detach();
    return image;
}

QImage decodePeerBmpFile(const std::string &aPath)
{
    std::string bytes;
    // Opened at its end, so that tellg gives the file size.
    std::ifstream file(aPath, std::ios::binary | std::ios::ate);
    // The limit is 54 + 4 x 8192 x 8192 = 268435510 bytes, checked before memory is reserved.
    if (!file || file.tellg() > kMaxPictureFileBytes) return QImage();
    bytes.resize(static_cast<std::size_t>(file.tellg()));
    file.seekg(0);
    // Fails if the file has become shorter since its size was taken; the caller then gets a null
    // image, not a partly filled buffer.
    if (!file.read(&bytes[0], static_cast<std::streamsize>(bytes.size()))) return QImage();
    return decodePeerBmp(bytes);
}

bool BookViewManager_Ovello::readerListening()
{
    return Ovw::loopbackListenerIsOurs(static_cast<uint16_t>(std::atoi(kPort)));
}

std::string BookViewManager_Ovello::readerAddress()
{
    return std::string(kHost) + ":" + kPort;
}

bool BookViewManager_Ovello::request(const std::map<std::string, std::string> &aFields, Ovw::HTTPHeader &aAnswer,
                                     std::string *aBody)
{
    const Ovw::HTTPClient client(kHost, kPort, kPath);
    // Stays empty, since the parameters travel as header fields.
    std::istringstream body;
    std::ostringstream answerBody;
    const bool ok = client.send(Ovw::HTTPHeader(aFields), body, aAnswer, answerBody);
    // The caller's body is written only on success; after a failure it keeps its old content.
    if (!ok) logErrorFromResponse(aAnswer);
    else if (aBody) *aBody = answerBody.str();
    return ok;
}

void BookViewManager_Ovello::logErrorFromResponse(const Ovw::HTTPHeader &aAnswer)
{
    qDebug() << "BookViewManager_Ovello:" << QString::fromStdString(aAnswer.get("ErrorString"));
}

bool BookViewManager_Ovello::openBook(const std::string &aPath)
{
    Ovw::HTTPHeader answer;
    if (!request({{"Api", "OpenBook"}, {"BookPath", aPath}}, answer)) return false;
    // Replaced only after success, so a failed open leaves the previous id in place.
    bookId = answer.get("BookId");
    return true;
}

void BookViewManager_Ovello::closeBook()
{
    Ovw::HTTPHeader answer;
    // The id is kept when the request fails, so later requests can still name the book.
    if (request({{"Api", "CloseBook"}, {"BookId", bookId}}, answer)) bookId.clear();
}

bool BookViewManager_Ovello::nextPage()
{
    Ovw::HTTPHeader answer;
    return request({{"Api", "NextPage"}, {"BookId", bookId}}, answer);
}

bool BookViewManager_Ovello::previousPage()
{
    Ovw::HTTPHeader answer;
    return request({{"Api", "PreviousPage"}, {"BookId", bookId}}, answer);
}

void BookViewManager_Ovello::gotoBeginning()
{
    Ovw::HTTPHeader answer;
    request({{"Api", "GoToSRL"}, {"BookId", bookId}}, answer);
}

void BookViewManager_Ovello::gotoPosition(int aPosition)
{
    Ovw::HTTPHeader answer;
    request({{"Api", "GoToPosition"}, {"BookId", bookId}, {"Position", std::to_string(aPosition)}}, answer);
}

void BookViewManager_Ovello::gotoLocation(int aLocation)
{
    Ovw::HTTPHeader answer;
    // The location is sent in the "Position" field; the "Api" value is what sets this request
    // apart from gotoPosition.
    request({{"Api", "GoToLocation"}, {"BookId", bookId}, {"Position", std::to_string(aLocation)}}, answer);
}

void BookViewManager_Ovello::drawPage(bool, bool)
{
    Ovw::HTTPHeader answer;
    std::string body;
    if (!request({{"Api", "DrawPage"}, {"BookId", bookId}, {"IsLandScape", landscape ? "true" : "false"}}, answer, &body))
        return;
    const QImage image = decodePeerBmp(body);
    if (image.isNull()) qDebug() << "BookViewManager_Ovello: Error while loading image from server response";
    // Gives null both when the guarded canvas has been deleted and when it is another kind of
    // widget.
    TarqDocView *view = dynamic_cast<TarqDocView *>(canvasWidget.data());
    if (!view || !device) return;
    const ScreenRect rect = device->screenRect(landscape);
    // A null image is passed on unscaled. Any other is stretched to exactly the view size,
    // whatever its own proportions.
    const QImage scaled = image.isNull() ? image
                                         : image.scaled(viewWidth, viewHeight, Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation);
    view->showImage(scaled, viewWidth, viewHeight, rect.left, rect.top);
}

void BookViewManager_Ovello::setDevice(int aDeviceId, bool aLandscape)
{
    setDeviceOnPageCanvas(aDeviceId, aLandscape);
}

void BookViewManager_Ovello::setViewSize(int aWidth, int aHeight)
{
    // The frame passes the device's unscaled screen: the page goes onto the scaled screen area.
    takeScreenSize(aWidth, aHeight);
    // takeScreenSize has changed both arguments in place: with a device they now hold its screen
    // area, without one the caller's size.
    viewWidth = aWidth;
    viewHeight = aHeight;
}
