/*
 * Shows a book in a fixed-size page view and moves through it one section at a time. setDevice
 * builds the view from a device profile, openBook loads a book into that view and publishes it as
 * canvasWidget, and the paging methods then act on it. A device must therefore be set before a
 * book can open.
 */
#include "PreviewStandInManager.h"

#include <QPointer>

#include <boost/any.hpp>

#include "DeviceProfile.h"
#include "IDigitalBook.h"
#include "PageRenderStandIn.h"

namespace {

class StandInPreviewManager : public BookViewManagerImpl {
public:
    ~StandInPreviewManager() override
    {
        // A view that has become canvasWidget is not deleted here. The QPointer reads null if the
        // view was already destroyed elsewhere.
        if (fView && fView != canvasWidget) delete fView.data();
    }
    void setDevice(int aDeviceId, bool aLandscape) override
    {
        DeviceProfile *found = findDeviceById(aDeviceId);
        setDeviceProfile(found);
        // An unknown id passes the null profile on but leaves the present view as it is.
        if (!found) return;
        const int width = static_cast<int>(found->scaledScreenWidth);
        const int height = static_cast<int>(found->scaledScreenHeight);
        Vesk::Core::ViewSettings settings;
        // Landscape swaps the sides: a 600 by 800 device gives a view 800 wide and 600 high.
        settings.setWidth(aLandscape ? height : width);
        settings.setHeight(aLandscape ? width : height);
        if (fView && fView != canvasWidget) delete fView.data();
        fView = new quordoc::QuorDocView(settings, true, false, nullptr);
        fView->setFixedSize(settings.getWidth(), settings.getHeight());
        fView->setSectionLayout(Vesk::Core::ViewSettings::eSectionLayout1);
    }
    bool openBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook) override
    {
        if (!fView || !aBook) return false;
        boost::any book = aBook;
        if (fView->openBook(book, 0) != quordoc::kResultSuccess) return false;
        bookOpen = true;
        canvasWidget = fView.data();
        return true;
    }
    void closeBook() override
    {
        if (fView) fView->hide();
    }
    bool nextPage() override { return step(1); }
    bool previousPage() override { return step(-1); }
    void gotoCover() override { gotoLocation(0); }
    void gotoBeginning() override { gotoLocation(0); }
    void gotoLocation(int aLocation) override
    {
        if (fView && aLocation >= 0) fView->gotoSection(static_cast<unsigned>(aLocation));
    }
    // Gives -1 until a book has opened.
    int locationCount() override { return fView && bookOpen ? static_cast<int>(fView->pageCount()) : -1; }
    void setZoom(float aFactor) override
    {
        if (!fView) return;
        fView->setContentZoom(aFactor);
        fView->applySettings();
    }

private:
    bool step(int aBy)
    {
        if (!fView || !bookOpen) return false;
        // Signed arithmetic lets a step back from section 0 give -1, which is refused. With 10
        // pages, a step forward from section 9 gives 10 and is refused too.
        const long next = static_cast<long>(fView->currentSection()) + aBy;
        if (next < 0 || next >= static_cast<long>(fView->pageCount())) return false;
        return fView->gotoSection(static_cast<unsigned>(next)) == quordoc::kResultSuccess;
    }

    QPointer<quordoc::QuorDocView> fView;
};

}  // namespace

std::unique_ptr<BookViewManagerImpl> makeStandInPreviewManager()
{
    return std::unique_ptr<BookViewManagerImpl>(new StandInPreviewManager());
}
