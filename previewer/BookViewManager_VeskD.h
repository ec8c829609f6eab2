// The in-process book view manager: a device-sized document view widget of VeskDirect shows
// the book and is its own canvas.
#ifndef PREVIEWER_BOOKVIEWMANAGER_VESKD_H
#define PREVIEWER_BOOKVIEWMANAGER_VESKD_H

#include <QPointer>

#include <boost/any.hpp>

#include "BookViewManager.h"

namespace Vesk {
namespace Core {
class ViewSettings;
}
}  // namespace Vesk

namespace quordoc {
class QuorDocView;
}

class BookViewManager_VeskD : public BookViewManagerImpl {
public:
    BookViewManager_VeskD() = default;
    ~BookViewManager_VeskD() override;

    // Makes a new widget for the device; a widget of an earlier call that never became the
    // canvas is deleted.
    void setDevice(int aDeviceId, bool aLandscape) override;
    bool openBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook) override;
    // ulx, quor, tbx8 and tbx9 files through the SDK's book factory; .ovb packages are
    // unpacked into the previewer's private folder first.
    bool openBook(const std::string &aPath) override;
    void closeBook() override;
    bool nextPage() override;
    bool previousPage() override;
    void nextSection() override;
    void previousSection() override;
    void gotoCover() override;
    void gotoBeginning() override;
    void gotoEnd() override;
    void gotoLocation(int aLocation) override;
    void gotoPage(int aPage) override;
    bool viewTOC() override;
    bool viewNCX() override { return false; }
    int locationCount() override;
    void scrollDown(int aWidth, int aHeight) override;
    void scrollUp(int aWidth, int aHeight) override;
    void setZoom(float aFactor) override;

    quordoc::QuorDocView *widget() const { return view; }
    // The settings every new widget gets, sized for the device and orientation.
    static Vesk::Core::ViewSettings settingsFor(const DeviceProfile &aDevice, bool aLandscape);

protected:
    virtual quordoc::QuorDocView *makeView(const Vesk::Core::ViewSettings &aSettings);
    // The document handle the widget's book factory opens.
    virtual boost::any documentOf(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook);

private:
    bool openDocument(boost::any &aDocument);

    QPointer<quordoc::QuorDocView> view;
};

#endif
