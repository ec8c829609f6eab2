// Compares what the program shows under Xvfb with the PDF layer's renders of the pages, for
// the scripts that drive the program through the keyboard.
//   road_pictures pane <window> <pdf> <page>   a window below <window> (the editor's) shows
//       page <page> (from 0) of <pdf> at its size, within 3/255 a channel and 30 dB; the
//       windows are listed with xwininfo and grabbed again for up to 20 s
// Prints the closest difference; exits 0 when it holds, 1 when not, 2 on bad arguments.
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

#include "PanePictures.h"

namespace {

struct Window {
    WId id;
    int width, height;
};

// aRoot and every window below it, with their sizes, as xwininfo lists them.
std::vector<Window> windowsBelow(const std::string &aRoot)
{
    QProcess lister;
    lister.start("xwininfo", {"-tree", "-id", QString::fromStdString(aRoot)});
    std::vector<Window> out;
    if (!lister.waitForFinished(10000) || lister.exitCode() != 0) return out;
    // "     0x1a0000b "name": ("class" "Class")  220x142+10+10  +300+60"
    static const QRegularExpression line(
        R"(^\s*(0x[0-9a-fA-F]+)\s.*\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+[+-]-?\d+[+-]-?\d+\s*$)");
    for (const QString &text : QString::fromLocal8Bit(lister.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            out.push_back({WId(match.captured(1).toULongLong(nullptr, 16)), match.captured(2).toInt(),
                           match.captured(3).toInt()});
    }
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
    folimor_test::Difference closest;
    closest.mean = 256;
    Window closestWindow{0, 0, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        for (const Window &window : windowsBelow(aWindow)) {
            // Only a window of the page's shape can show it fitted.
            if (window.width < 16 || window.height < 16 ||
                std::fabs(window.width * pageHeight / pageWidth - window.height) > 2)
                continue;
            const folimor_test::Difference d =
                pane_test::windowAgainstPdf(window.id, window.width, window.height, *document, aPage, 0);
            if (d.mean < closest.mean) {
                closest = d;
                closestWindow = window;
            }
            if (pane_test::paneMatches(d)) break;
        }
        if (pane_test::paneMatches(closest)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    } while (std::chrono::steady_clock::now() < end);
    std::printf("page %d: window 0x%lx of %dx%d, mean %.2f, PSNR %.1f dB\n", aPage,
                static_cast<unsigned long>(closestWindow.id), closestWindow.width, closestWindow.height,
                closest.mean, closest.psnr);
    return pane_test::paneMatches(closest) ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    bool number = false;
    const int page = argc == 5 ? QString(argv[4]).toInt(&number) : -1;
    if (argc == 5 && std::string(argv[1]) == "pane" && number && page >= 0) return pane(argv[2], argv[3], page);
    std::fprintf(stderr, "usage: road_pictures pane <window> <pdf> <page>\n");
    return 2;
}
