// What draws a previewed book: a book view manager opens a book, turns pages and puts the
// current page on its canvas widget. BookViewManagerImpl gives the shared defaults.
#ifndef PREVIEWER_BOOKVIEWMANAGER_H
#define PREVIEWER_BOOKVIEWMANAGER_H

#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "SharedPtr.h"

namespace quorsdk {
class IDigitalBook;
}

class DeviceProfile;

// Managers live as long as the registry that owns them and are never deleted through this
// interface.
class IBookViewManager {
public:
    virtual bool openBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook) = 0;
    virtual bool openBook(const std::string &aPath) = 0;
    virtual void closeBook() = 0;
    // True when the caller should redraw.
    virtual bool nextPage() = 0;
    virtual bool previousPage() = 0;
    virtual void nextSection() = 0;
    virtual void previousSection() = 0;
    virtual void setDevice(int aDeviceId, bool aLandscape) = 0;
    virtual void gotoCover() = 0;
    virtual void gotoBeginning() = 0;
    virtual void gotoEnd() = 0;
    virtual void gotoPosition(int aPosition) = 0;
    virtual void gotoLocation(int aLocation) = 0;
    virtual void gotoPage(int aPage) = 0;
    virtual QWidget *canvas() = 0;
    virtual void drawPage(bool, bool) = 0;
    virtual void setViewSize(int aWidth, int aHeight) = 0;
    virtual void setDeviceProfile(DeviceProfile *aDevice) = 0;
    virtual bool viewTOC() = 0;
    virtual bool viewNCX() = 0;
    // -1 when the manager cannot tell.
    virtual int locationCount() = 0;
    virtual void scrollDown(int aWidth, int aHeight) = 0;
    virtual void scrollUp(int aWidth, int aHeight) = 0;
    virtual void setZoom(float aFactor) = 0;

protected:
    ~IBookViewManager() = default;
};

class BookViewManagerImpl : public IBookViewManager {
public:
    virtual ~BookViewManagerImpl() = default;

    bool openBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &) override { return false; }
    bool openBook(const std::string &) override { return false; }
    void nextSection() override {}
    void previousSection() override {}
    void setDevice(int, bool) override {}
    void gotoBeginning() override {}
    void gotoEnd() override {}
    void gotoPosition(int) override {}
    void gotoLocation(int) override {}
    void gotoPage(int) override {}
    QWidget *canvas() override { return canvasWidget; }
    void drawPage(bool, bool) override {}
    void setViewSize(int, int) override {}
    void setDeviceProfile(DeviceProfile *aDevice) override { device = aDevice; }
    bool viewTOC() override { return false; }
    bool viewNCX() override { return false; }
    int locationCount() override { return -1; }
    void scrollDown(int, int) override {}
    void scrollUp(int, int) override {}
    void setZoom(float) override {}

    DeviceProfile *deviceProfile() const { return device; }
    bool isLandscape() const { return landscape; }
    bool isBookOpen() const { return bookOpen; }
    const std::string &openedPath() const { return bookPath; }

protected:
    // For managers that show finished pages: the shared page canvas, the device and its
    // orientation, setViewSize with its screen area, the canvas placed there.
    void setDeviceOnPageCanvas(int aDeviceId, bool aLandscape);
    // landscape from the size's shape; with a device, the size becomes its screen area in
    // that orientation.
    void takeScreenSize(int &aWidth, int &aHeight);

    DeviceProfile *device = nullptr;
    bool landscape = false;
    // The frame deletes the canvas when it closes a book: guarded.
    QPointer<QWidget> canvasWidget;
    bool bookOpen = false;
    std::string bookPath;
};

// The book file type from the suffix (exact, case-sensitive): 0, 1, 4, else 5.
int classifyBookFile(const std::string &aPath);
// The file must first be compiled by the e-book generator.
bool needsCompilation(const std::string &aPath);
bool findSuffix(const std::vector<std::string> &aList, const std::string &aSuffix);

extern const std::vector<std::string> kSuffixesType0;
extern const std::vector<std::string> kSuffixesType1;
extern const std::vector<std::string> kSuffixesType4;
extern const std::vector<std::string> kCompileSuffixes;

#endif
