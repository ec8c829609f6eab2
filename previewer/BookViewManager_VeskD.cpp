/*
 * Shows a book inside the previewer's own process through one widget, which setDevice makes and
 * the other commands then drive. Both openBook overloads wrap the book in a boost::any and meet in
 * openDocument, which turns the widget into the canvas once the book is open. setDevice has to
 * come first: without a widget, opening and page turns answer false, the location count is -1 and
 * the moves do nothing. The widget takes its size from the scaled device profile at that moment,
 * so the device table must already be fitted to the display.
 */
#include "BookViewManager_VeskD.h"

#include <exception>

#include <QDebug>

#include <quordoc/QuorDocView.h>

#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/ViewSettings.h>
#include <Vesk/Types/Color.h>

#include "BookFactory.h"
#include "DeviceProfile.h"
#include "IDigitalBook.h"
#include "PackageReader.h"

BookViewManager_VeskD::~BookViewManager_VeskD()
{
    // Once a book has opened, the widget is also canvasWidget and is not deleted here. The
    // QPointer turns null if the widget is destroyed elsewhere, which the first test covers.
    if (view && view != canvasWidget) delete view.data();
}

Vesk::Core::ViewSettings BookViewManager_VeskD::settingsFor(const DeviceProfile &aDevice, bool aLandscape)
{
    Vesk::Core::ViewSettings settings;
    settings.setFontSize(18.0f, Vesk::Core::ViewSettings::eUnitPoints);
    settings.setLineSpacing(1.0f, Vesk::Core::ViewSettings::eUnitEm);
    settings.setTopMargin(0.0f, Vesk::Core::ViewSettings::eUnitPixels);
    settings.setBottomMargin(0.0f, Vesk::Core::ViewSettings::eUnitPixels);
    settings.setTextColor(Vesk::Types::Color::s_black);
    settings.setBackgroundColor(Vesk::Types::Color::s_white);
    settings.setPageTransitionPlugin(false);
    settings.setMarginalPlugin(false);
    // Fractions are cut off. Fitted to a height of 825, the Slate Phone's screen is about 344.5 by
    // 612.5, so portrait gives 344 by 612 and landscape 612 by 344.
    const int width = static_cast<int>(aDevice.scaledScreenWidth);
    const int height = static_cast<int>(aDevice.scaledScreenHeight);
    settings.setWidth(aLandscape ? height : width);
    settings.setHeight(aLandscape ? width : height);
    return settings;
}

quordoc::QuorDocView *BookViewManager_VeskD::makeView(const Vesk::Core::ViewSettings &aSettings)
{
    return new quordoc::QuorDocView(aSettings, true, false, nullptr);
}

boost::any BookViewManager_VeskD::documentOf(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook)
{
    // The any holds a copy of the shared pointer, so the book lives at least as long as the any.
    // boost::any_cast matches exact types, so the stored type must not change on its own.
    return boost::any(aBook);
}

void BookViewManager_VeskD::setDevice(int aDeviceId, bool aLandscape)
{
    DeviceProfile *device = findDeviceById(aDeviceId);
    // For an unknown id the null profile is still passed on, and the former widget stays in use.
    setDeviceProfile(device);
    if (!device) return;
    const Vesk::Core::ViewSettings settings = settingsFor(*device, aLandscape);
    try {
        quordoc::QuorDocView::initialize("plugins", "res-win.dat");
    } catch (const std::exception &e) {
        qDebug() << "Previewer: the rendering platform did not start:" << e.what();
    }
    // A widget serving as the canvas is left alone here. Later commands go to the new widget,
    // while canvasWidget follows only when openDocument succeeds.
    if (view && view != canvasWidget) delete view.data();
    view = makeView(settings);
    if (!view) return;
    view->setFixedSize(settings.getWidth(), settings.getHeight());
    // The first show makes Qt deliver the pending resize; hiding at once leaves the widget sized
    // but out of sight.
    view->show();
    view->hide();
}

bool BookViewManager_VeskD::openDocument(boost::any &aDocument)
{
    if (!view) return false;
    quordoc::Result result = quordoc::kFailed;
    try {
        result = view->openBook(aDocument, -1);
    } catch (const std::exception &e) {
        qDebug() << "Previewer: the book did not open:" << e.what();
        return false;
    }
    if (result != quordoc::kSuccess) return false;
    // Both fields are set only after success, so a failed open leaves them as they were.
    bookOpen = true;
    canvasWidget = view.data();
    return true;
}

bool BookViewManager_VeskD::openBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook)
{
    // openDocument takes a non-const reference, which cannot bind to a temporary, hence the local
    // variable.
    boost::any document = documentOf(aBook);
    return openDocument(document);
}

bool BookViewManager_VeskD::openBook(const std::string &aPath)
{
    // Recorded before the file is tried, so bookPath names the new file even when opening fails.
    bookPath = aPath;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book;
    if (!openBookFile(aPath, book) || !book) return false;
    boost::any document = documentOf(book);
    return openDocument(document);
}

void BookViewManager_VeskD::closeBook()
{
    if (view) view->hide();
}

bool BookViewManager_VeskD::nextPage()
{
    return view && view->nextPage() == quordoc::kSuccess;
}

bool BookViewManager_VeskD::previousPage()
{
    return view && view->previousPage() == quordoc::kSuccess;
}

void BookViewManager_VeskD::nextSection()
{
    if (view) view->nextSection();
}

void BookViewManager_VeskD::previousSection()
{
    if (view) view->previousSection();
}

namespace {
// The empty pointer for a missing widget lets callers cover that case and a missing handler with
// one test.
boost::shared_ptr<Vesk::Core::NavigationHandler> navigationOf(quordoc::QuorDocView *aView)
{
    return aView ? aView->getNavigationHandler() : boost::shared_ptr<Vesk::Core::NavigationHandler>();
}
}  // namespace

void BookViewManager_VeskD::gotoCover()
{
    if (auto navigation = navigationOf(view))
        if (navigation->canGotoCoverPage()) navigation->gotoCoverPage();
}

void BookViewManager_VeskD::gotoBeginning()
{
    if (auto navigation = navigationOf(view)) navigation->gotoFirstPage();
}

void BookViewManager_VeskD::gotoEnd()
{
    if (auto navigation = navigationOf(view)) navigation->gotoLastPage();
}

void BookViewManager_VeskD::gotoLocation(int aLocation)
{
    // Without this test the cast would turn -1 into the largest unsigned value.
    if (aLocation < 0) return;
    if (auto navigation = navigationOf(view)) navigation->gotoSection(static_cast<unsigned>(aLocation));
}

void BookViewManager_VeskD::gotoPage(int aPage)
{
    if (view && aPage >= 0) view->gotoPage(static_cast<unsigned>(aPage));
}

bool BookViewManager_VeskD::viewTOC()
{
    auto navigation = navigationOf(view);
    if (!navigation || !navigation->canGotoTOCPage()) return false;
    return navigation->gotoTableOfContentsPage();
}

int BookViewManager_VeskD::locationCount()
{
    int count = -1;
    // A failed query answers -1, whatever it may have written into count.
    if (!view || view->getPageCount(count) != quordoc::kSuccess) return -1;
    return count;
}

void BookViewManager_VeskD::scrollDown(int aWidth, int aHeight)
{
    if (!view) return;
    // The division is done in whole numbers: 345 by 613 gives the point (86, 153). The second
    // point is 20 higher here, (86, 133), and 20 lower in scrollUp, (86, 173).
    const float x = static_cast<float>(aWidth / 4), y = static_cast<float>(aHeight / 4);
    view->pan(x, y, x, y - 20);
}

void BookViewManager_VeskD::scrollUp(int aWidth, int aHeight)
{
    if (!view) return;
    const float x = static_cast<float>(aWidth / 4), y = static_cast<float>(aHeight / 4);
    view->pan(x, y, x, y + 20);
}

void BookViewManager_VeskD::setZoom(float aFactor)
{
    if (!view) return;
    view->zoom(aFactor, -1, -1, 0);
    view->redraw(true);
}
