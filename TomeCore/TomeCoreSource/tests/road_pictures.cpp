// Compares what the program shows under Xvfb with the PDF layer's renders of the pages, for
// the scripts that drive the program through the keyboard.
//   road_pictures pane <window> <pdf> <page>   a window below <window> (the editor's) shows
//       page <page> (from 0) of <pdf> at its size, within 3/255 a channel and 30 dB; the
//       windows are walked and grabbed again for up to 20 s
//   road_pictures thumbnails <manifest> <pdf>   the thumbnail the project keeps of each of
//       its pages is that page of <pdf> fitted into 190 x 190, within 8/255 a channel (a
//       test case of its own, with the tests' thumbnail check)
// Prints the differences; exits 0 when they hold, 1 when not, 2 on bad arguments.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>

#include <gtest/gtest.h>

#include "AppContext.h"
#include "IWorkspace.h"
#include "PaneMatchesPdf.h"
#include "QtImageData.h"
#include "SilqWorkspaceBook.h"
#include "ThumbnailSerializer.h"

// Last: its macros (None, Status, ...) would reach the headers above.
#include <X11/Xlib.h>

namespace {

struct Shown {
    WId id;
    int width, height;
};

// A window that goes while the tree is walked is skipped, not the end of the program.
int ignoreError(Display *, XErrorEvent *) { return 0; }

// aWindow and every viewable window below it, with their sizes.
void windowsBelow(Display *aDisplay, ::Window aWindow, std::vector<Shown> &aOut)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(aDisplay, aWindow, &attributes) || attributes.map_state != IsViewable) return;
    aOut.push_back({WId(aWindow), attributes.width, attributes.height});
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(aDisplay, aWindow, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) windowsBelow(aDisplay, children[i], aOut);
    if (children) XFree(children);
}

std::vector<Shown> windowsBelow(Display *aDisplay, const std::string &aWindow)
{
    std::vector<Shown> out;
    windowsBelow(aDisplay, ::Window(std::strtoul(aWindow.c_str(), nullptr, 0)), out);
    return out;
}

int pane(const std::string &aWindow, const std::string &aPdf, int aPage)
{
    std::shared_ptr<FSPDFWrapper::IPDFDocument> document;
    float pageWidth = 0, pageHeight = 0;
    try {
        document = FSPDFWrapper::createPDFDocument(aPdf);
        std::shared_ptr<FSPDFWrapper::IPDFPage> page = document ? document->getPage(uint32_t(aPage)) : nullptr;
        if (page) page->getSize(pageWidth, pageHeight);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", aPdf.c_str(), error.what());
    }
    if (!(pageWidth > 0) || !(pageHeight > 0)) {
        std::fprintf(stderr, "no page %d in %s\n", aPage, aPdf.c_str());
        return 2;
    }
    const std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    XSetErrorHandler(ignoreError);
    folimor_test::Difference closest;
    closest.mean = 256;
    Shown closestWindow{0, 0, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        for (const Shown &window : windowsBelow(display.get(), aWindow)) {
            // Only a window of the page's shape can show it fitted.
            if (window.width < 16 || window.height < 16 ||
                std::fabs(window.width * pageHeight / pageWidth - window.height) > 2)
                continue;
            const folimor_test::Difference d =
                pane_test::windowAgainstPdf(window.id, window.width, window.height, *document, aPage, 0);
            // A window that shows the page ends the search, closest or not.
            const bool matches = pane_test::paneMatches(d);
            if (matches || d.mean < closest.mean) {
                closest = d;
                closestWindow = window;
            }
            if (matches) break;
        }
        if (pane_test::paneMatches(closest)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    } while (std::chrono::steady_clock::now() < end);
    std::printf("page %d: window 0x%lx of %dx%d, mean %.2f, PSNR %.1f dB\n", aPage,
                static_cast<unsigned long>(closestWindow.id), closestWindow.width, closestWindow.height,
                closest.mean, closest.psnr);
    return pane_test::paneMatches(closest) ? 0 : 1;
}

// The project and the PDF that the thumbnails mode compares, from the command line.
std::string gManifest, gPdf;

TEST(ProjectThumbnails, ShowTheirPages)
{
    boost::shared_ptr<tomecore::IWorkspace> workspace;
    ASSERT_EQ(0, tomecore::createWorkspace(workspace, gManifest)) << gManifest;
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book = tomecore::getDigitalBook(workspace);
    quorsdk::SharedPtr<silq::ISilqReadingOrder> order;
    if (book) book->getReadingOrder(order, 0);
    ASSERT_TRUE(order) << gManifest;
    std::shared_ptr<FSPDFWrapper::IPDFDocument> document;
    int32_t pages = 0;
    try {
        document = FSPDFWrapper::createPDFDocument(gPdf);
        if (document) document->getPageCount(pages);
    } catch (const std::exception &error) {
        FAIL() << gPdf << ": " << error.what();
    }
    ASSERT_TRUE(document) << gPdf;
    ASSERT_EQ(pages, order->getSectionCount()) << gPdf;
    boost::shared_ptr<tomecore::AppContext> context(new tomecore::AppContext(
        boost::shared_ptr<tomecore::ITomePlatform>(), quorsdk::SharedPtr<tomecore::EventDispatcher>(),
        boost::shared_ptr<tomecore::metrics::MetricManager>(), boost::shared_ptr<tomecore::IAppData>()));
    context->setWorkspace(workspace);
    tomecore::ThumbnailSerializer kept(context);
    for (int i = 0; i < order->getSectionCount(); ++i) {
        const int key = static_cast<int>(order->getSectionAt(i)->getId());
        SCOPED_TRACE(kept.getThumbnailFile(key));
        const auto image = boost::dynamic_pointer_cast<tomeqt::QtImageData>(kept.deserialize(key));
        ASSERT_TRUE(image) << "no thumbnail kept of page " << i + 1;
        pane_test::expectThumbnailShows(image->getPixmap(), *document, i);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    bool number = false;
    const int page = argc == 5 ? QString(argv[4]).toInt(&number) : -1;
    if (argc == 5 && std::string(argv[1]) == "pane" && number && page >= 0) return pane(argv[2], argv[3], page);
    if (argc == 4 && std::string(argv[1]) == "thumbnails") {
        gManifest = argv[2];
        gPdf = argv[3];
        int count = 1;
        ::testing::InitGoogleTest(&count, argv);
        return RUN_ALL_TESTS() == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: road_pictures pane <window> <pdf> <page>\n"
                         "       road_pictures thumbnails <manifest> <pdf>\n");
    return 2;
}
