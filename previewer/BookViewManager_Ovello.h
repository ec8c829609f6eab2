// Books of type 1 on device 5: a local reader process, started outside this program, renders
// them. One HTTP/1.0 GET to 127.0.0.1:9004 per operation, parameters as header fields; a page
// comes back as a BMP body shown on the shared page canvas.
#ifndef PREVIEWER_BOOKVIEWMANAGER_OVELLO_H
#define PREVIEWER_BOOKVIEWMANAGER_OVELLO_H

#include <map>
#include <string>

#include <QImage>

#include "BookViewManager.h"

namespace Ovw {
class HTTPHeader;
}

class BookViewManager_Ovello : public BookViewManagerImpl {
public:
    BookViewManager_Ovello() = default;

    bool openBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &) override { return false; }
    bool openBook(const std::string &aPath) override;
    void closeBook() override;
    bool nextPage() override;
    bool previousPage() override;
    void nextSection() override {}
    void previousSection() override {}
    void gotoCover() override {}
    void gotoBeginning() override;
    void gotoEnd() override {}
    void gotoPosition(int aPosition) override;
    void gotoLocation(int aLocation) override;
    void gotoPage(int) override {}
    void drawPage(bool, bool) override;
    void setDevice(int aDeviceId, bool aLandscape) override;
    // Only the orientation is taken from the size once a device is set: the view is then its
    // screen area in that orientation.
    void setViewSize(int aWidth, int aHeight) override;

    // Whether a reader of this user listens where the manager sends (it is started outside
    // this program).
    static bool readerListening();
    // Its address, host:port.
    static std::string readerAddress();

    const std::string &currentBookId() const { return bookId; }
    int width() const { return viewWidth; }
    int height() const { return viewHeight; }

private:
    // One exchange; on failure the answer's error text is logged.
    bool request(const std::map<std::string, std::string> &aFields, Ovw::HTTPHeader &aAnswer, std::string *aBody = nullptr);
    void logErrorFromResponse(const Ovw::HTTPHeader &aAnswer);

    std::string bookId;
    int viewWidth = 0;
    int viewHeight = 0;
};

// A BMP page from a peer; null for anything else or one wider or higher than 8192 pixels.
QImage decodePeerBmp(const std::string &aBytes);
// The same for a file the peer wrote, read only up to the size such a picture can have.
QImage decodePeerBmpFile(const std::string &aPath);

#endif
