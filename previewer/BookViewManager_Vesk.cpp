/*
 * Drives a render server through numbered commands and shows the page files it writes. The first
 * command of any kind goes through startServer, which makes one connection attempt and waits for
 * the listener. openBook then sets margins, comic mode and font and asks about the layout; these
 * answers are kept and steer margins, columns and page turns later. drawPage names a file for the
 * server to write and reads it back. When the orientation changes, setViewSize compares the page
 * before and after to decide whether to turn one page on.
 */
#include "BookViewManager_Vesk.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <QDebug>

#include "BookViewManager_Ovello.h"
#include "DeviceProfile.h"
#include "FileSystemHelper.h"
#include "HTTPClient.h"
#include "ServerRegistry.h"
#include "TarqDocView.h"

namespace {

// The values are the numbers sent to the server, and they also select the name of the answer field
// in numberQuery, so they must not be renumbered.
enum Command {
    kServerStatus = 0,
    kReaderWindow = 1,
    kOpenBook = 2,
    kSetComicBook = 3,
    kUnnamed4 = 4,
    kSetMargin = 5,
    kMetadata = 6,
    kIsValidFont = 7,
    kSetDefaultFont = 8,
    kCleanup = 12,
    kNextPage = 13,
    kPreviousPage = 14,
    kIsPreviousPagePossible = 16,
    kGotoTOC = 20,
    kGotoLocation = 22,
    kGotoPosition = 23,
    kGotoCover = 25,
    kStartPosition = 26,
    kEndPosition = 27,
    kDrawPage = 30,
    kPageType = 31,
    kHasBigCover = 32,
    kBaseLanguage = 33,
    kIsFixedLayout = 34,
    kSetColumnCount = 37,
    kSetColumnSpacing = 38,
};

const char *const kFontFile = "/fonts/BaskervilleE-Regular_VTT_tuned.ttf";
// The server may not listen yet when its process has just started.
constexpr int kStartWaitMilliseconds = 5000;
// A page file larger than any picture of 8192 x 8192 pixels is not read.

}  // namespace

BookViewManager_Vesk::BookViewManager_Vesk() = default;

BookViewManager_Vesk::~BookViewManager_Vesk() = default;

std::string BookViewManager_Vesk::pageImagePath()
{
    const std::string folder = previewerPrivateFolder();
    return folder.empty() ? std::string() : folder + "/page.bmp";
}

// Leading digits are enough: "12px" gives 12. Text without a number, or a value outside the range
// of int such as 3000000000, gives 0.
int BookViewManager_Vesk::fieldNumber(const std::string &aText)
{
    const char *start = aText.c_str();
    char *end = nullptr;
    // strtol never resets errno, so an old ERANGE would make a good number look out of range.
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
    return static_cast<int>(value);
}

bool BookViewManager_Vesk::startServer()
{
    // There is one attempt only: after a failure the connection stays null and each later command
    // returns false at once.
    if (started) return connection != nullptr;
    // Set before the work starts, because the send at the end of this method calls startServer
    // again and must find it done.
    started = true;
    ready = false;
    ServerRegistry::instance().getServerByName("Vesk4");
    try {
        connection.reset(new ServerConnection(1, "/vesk_request"));
    } catch (const std::string &aError) {
        qDebug() << "BookViewManager_Vesk:" << QString::fromStdString(aError);
        return false;
    }
    // Waits quietly for the listener, then asks once.
    const uint16_t port = static_cast<uint16_t>(fieldNumber(connection->httpClient().port()));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMilliseconds);
    // Blocks the calling thread in steps of 20 ms for up to about 5 seconds, then goes on even if
    // nothing listens.
    while (!Ovw::loopbackListenerIsOurs(port) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    connection->checkStatus();
    send(kReaderWindow, {FileSystemHelper::applicationDirectory() + kFontFile, "Baskerville"});
    return true;
}

bool BookViewManager_Vesk::send(int aCommand, const std::vector<std::string> &aArguments)
{
    return startServer() && connection->sendCommand(aCommand, aArguments);
}

// The return value says whether the server answered; the answer itself is in aFlag. Callers need
// both to be true.
bool BookViewManager_Vesk::flag(int aCommand, const std::vector<std::string> &aArguments, bool &aFlag)
{
    return startServer() && connection->queryFlag(aCommand, aArguments, aFlag);
}

// Gives 0 when the command fails or the field holds no number, which callers cannot tell from a
// real 0.
int BookViewManager_Vesk::numberQuery(int aCommand)
{
    Ovw::HTTPHeader response;
    if (!startServer() || !connection->sendCommand(aCommand, {}, response)) return 0;
    return fieldNumber(response.get(serverTableText(kServerCommands, aCommand)));
}

bool BookViewManager_Vesk::openBook(const std::string &aPath)
{
    bookPath = aPath;
    if (!send(kOpenBook, {aPath})) return false;
    // Set before the margins are worked out, since japanese() says false while no book is open.
    bookOpen = true;
    if (fixedLayout) {
        setMargin(0, 0);
    } else {
        const int b = marginB();
        setMargin(marginA(), b);
    }
    // Must be known before hasVirtualPanels below, which answers false for anything but a comic.
    comic = isComicBook();
    send(kSetComicBook, {comic ? "true" : "false"});
    send(kUnnamed4, {"false"});
    if (device && device->family() == &kFamilySlate) {
        baseLanguage();
        defaultFont.clear();
    } else if (device && device->family() == &kFamilyPocket) {
        defaultFont = device->fontName();
    }
    setDefaultFont(defaultFont);
    bool fixed = false;
    // A query that fails counts as not fixed.
    fixedLayout = flag(kIsFixedLayout, {}, fixed) && fixed;
    comicWithoutPanels = comic && !hasVirtualPanels();
    // Set last: until one book has gone through all these steps, drawPage sends nothing.
    ready = true;
    return true;
}

void BookViewManager_Vesk::closeBook()
{
    // If the command fails, the book still counts as open and its path is kept.
    if (!send(kCleanup)) return;
    bookOpen = false;
    fixedLayout = false;
    bookPath.clear();
}

bool BookViewManager_Vesk::nextPage()
{
    return send(kNextPage);
}

bool BookViewManager_Vesk::previousPage()
{
    return send(kPreviousPage);
}

void BookViewManager_Vesk::gotoCover()
{
    send(kGotoCover);
}

void BookViewManager_Vesk::gotoPosition(int aPosition)
{
    send(kGotoPosition, {std::to_string(aPosition)});
}

void BookViewManager_Vesk::gotoLocation(int aLocation)
{
    send(kGotoLocation, {std::to_string(aLocation)});
}

bool BookViewManager_Vesk::viewTOC()
{
    return send(kGotoTOC);
}

void BookViewManager_Vesk::drawPage(bool, bool)
{
    // Without a private folder the server is given no place to write.
    const std::string path = pageImagePath();
    if (!ready || path.empty()) return;
    // The page comes back through the file at this path, not in the reply, so the command must go
    // out before the file is read below.
    send(kDrawPage, {path});
    TarqDocView *view = dynamic_cast<TarqDocView *>(canvasWidget.data());
    if (!view || !device) return;
    const ScreenRect rect = device->screenRect(landscape);
    view->showImage(decodePeerBmpFile(path), viewWidth, viewHeight, rect.left, rect.top);
}

void BookViewManager_Vesk::setDevice(int aDeviceId, bool aLandscape)
{
    setDeviceOnPageCanvas(aDeviceId, aLandscape);
}

void BookViewManager_Vesk::setViewSize(int aWidth, int aHeight)
{
    // Without a device the size is ignored and the old view is kept.
    if (!device) return;
    // Only the shape of the given size matters: 800 x 600 selects the landscape screen area,
    // whatever its real size.
    const ScreenRect rect = device->screenRect(aHeight < aWidth);
    viewWidth = rect.right - rect.left;
    viewHeight = rect.bottom - rect.top;
    // Saved before it is overwritten, because spreadCheck needs both orientations.
    const bool oldLandscape = landscape;
    landscape = viewHeight < viewWidth;
    // Must run before setColumns, so that page type and positions are read while the old column
    // layout still holds. The turn itself waits until the new columns are set.
    const bool turn = comicWithoutPanels && spreadCheck(oldLandscape, landscape);
    setColumns(landscape && comic);
    if (turn) nextPage();
}

// Going to landscape records the current page and asks for no turn. Going back to portrait
// compares the page shown then with that record and returns true when one page forward is needed.
bool BookViewManager_Vesk::spreadCheck(bool aOldLandscape, bool aNewLandscape)
{
    if (!aOldLandscape && aNewLandscape) {
        rememberedPageType = pageType();
        rememberedStart = numberQuery(kStartPosition);
        rememberedEnd = numberQuery(kEndPosition);
        remembered = true;
        return false;
    }
    if (aOldLandscape && !aNewLandscape) {
        const int t = pageType();
        const int s = numberQuery(kStartPosition);
        const int e = numberQuery(kEndPosition);
        // These page types never turn. Bit 0x80 is allowed only together with 0x100 and 0x200, and
        // bit 4 only with 8 and 0x10: 0x80 alone stops here, 0x380 goes on.
        if ((t & 0x400) || (t & 2) || ((t & 0x80) && !((t & 0x100) && (t & 0x200))) || ((t & 4) && !((t & 8) && (t & 0x10))))
            return false;
        // With 100 to 200 remembered, a page of 150 to 200 turns because it starts later. The same
        // range again turns only if the remembered type has neither bit 8 nor bit 0x100. With no
        // record it turns as well.
        return !remembered || rememberedStart < s || e < rememberedEnd || !(rememberedPageType & (8 | 0x100));
    }
    return false;
}

bool BookViewManager_Vesk::setDefaultFont(const std::string &aName)
{
    // Kept even when the server refuses the font; an empty name clears the field and sends
    // nothing.
    defaultFont = aName;
    if (aName.empty()) return false;
    bool valid = false;
    // The font is set only after the server has confirmed that it is valid.
    if (!flag(kIsValidFont, {aName}, valid) || !valid) return false;
    bool set = false;
    return flag(kSetDefaultFont, {aName}, set) && set;
}

bool BookViewManager_Vesk::isComicBook()
{
    Ovw::HTTPHeader response;
    return startServer() && connection->sendCommand(kMetadata, {"123"}, response) &&
           response.get("getXHMetadataAsString") == "COMIC";
}

bool BookViewManager_Vesk::hasVirtualPanels()
{
    if (!comic) return false;
    Ovw::HTTPHeader response;
    if (!startServer() || !connection->sendCommand(kMetadata, {"132"}, response)) return false;
    return QString::fromStdString(response.get("getXHMetadataAsString")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

std::string BookViewManager_Vesk::baseLanguage()
{
    Ovw::HTTPHeader response;
    if (!startServer() || !connection->sendCommand(kBaseLanguage, {}, response)) return std::string();
    return response.get("getBaseLanguage");
}

bool BookViewManager_Vesk::japanese()
{
    // Each call asks the server, except while no book is open. The test looks for "ja" anywhere in
    // the text, so "ja-JP" matches.
    return bookOpen && baseLanguage().find("ja") != std::string::npos;
}

// The first of the two setMargin values. On device 1, a book that is not Japanese gets 240 in
// landscape and 120 in portrait, paired with 197 and 235 from marginB. Fixed layouts and unlisted
// devices get 0.
int BookViewManager_Vesk::marginA()
{
    if (fixedLayout || !device) return 0;
    switch (device->id()) {
    case 2: return japanese() ? 52 : 78;
    case 1: return japanese() ? 53 : (landscape ? 240 : 120);
    case 7: return 45;
    case 6: return 20;
    default: return 0;
    }
}

int BookViewManager_Vesk::marginB()
{
    if (fixedLayout || !device) return 0;
    switch (device->id()) {
    case 2: return japanese() ? 140 : (landscape ? 74 : 76);
    case 1: return japanese() ? 140 : (landscape ? 197 : 235);
    case 7: return 28;
    case 6: return 20;
    default: return 0;
    }
}

bool BookViewManager_Vesk::setMargin(int aA, int aB)
{
    return send(kSetMargin, {std::to_string(aA), std::to_string(aB)});
}

void BookViewManager_Vesk::setColumns(bool aTwoColumns)
{
    // A comic keeps its margins and changes only its columns; the spacing is sent only if the
    // column count was accepted.
    if (comic) {
        if (send(kSetColumnCount, {aTwoColumns ? "2" : "1"})) send(kSetColumnSpacing, {"0"});
        return;
    }
    const int b = marginB();
    // Some margins depend on the orientation, so they are sent again before the single column is
    // set.
    if (!setMargin(marginA(), b)) return;
    if (send(kSetColumnCount, {"1"})) send(kSetColumnSpacing, {"0"});
}

int BookViewManager_Vesk::pageType()
{
    int type = numberQuery(kPageType);
    bool previous = false, bigCover = false;
    // The cover is asked about only when there is no previous page, and a failed query for the
    // previous page counts as none. A big first page then gets 1024, which is 0x400, the bit that
    // spreadCheck never turns on.
    if (!(flag(kIsPreviousPagePossible, {}, previous) && previous) && flag(kHasBigCover, {}, bigCover) && bigCover)
        type = 1024;
    return type;
}
