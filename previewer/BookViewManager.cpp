/*
 * Turns a book file's suffix into a type number and holds two steps shared by managers that show
 * finished pages. setDeviceOnPageCanvas fills the canvas, orientation and device fields and then
 * calls the virtual setViewSize, so a derived manager's override runs before the canvas is placed.
 */
#include "BookViewManager.h"

#include "DeviceProfile.h"
#include "FileSystemHelper.h"
#include "TarqDocView.h"

const std::vector<std::string> kSuffixesType0{"tbx3", "vbt"};
const std::vector<std::string> kSuffixesType1{"tbx", "tarq", "prc"};
const std::vector<std::string> kSuffixesType4{"tbx8", "tbx9", "quor", "ulx", "ovb"};
const std::vector<std::string> kCompileSuffixes{"epub", "htm", "html", "opf"};

bool findSuffix(const std::vector<std::string> &aList, const std::string &aSuffix)
{
    for (const std::string &suffix : aList)
        if (suffix == aSuffix) return true;
    return false;
}

// Whole suffixes are compared, so "tbx8" gives 4 and is not caught by "tbx" in the list for type
// 1.
int classifyBookFile(const std::string &aPath)
{
    const std::string suffix = FileSystemHelper::fileSuffix(aPath);
    if (findSuffix(kSuffixesType0, suffix)) return 0;
    if (findSuffix(kSuffixesType1, suffix)) return 1;
    if (findSuffix(kSuffixesType4, suffix)) return 4;
    return 5;
}

bool needsCompilation(const std::string &aPath)
{
    return findSuffix(kCompileSuffixes, FileSystemHelper::fileSuffix(aPath));
}

void BookViewManagerImpl::setDeviceOnPageCanvas(int aDeviceId, bool aLandscape)
{
    canvasWidget = TarqDocView::instance();
    landscape = aLandscape;
    setDeviceProfile(findDeviceById(aDeviceId));
    // An unknown id leaves the device null and the canvas where it was.
    if (!device) return;
    const ScreenRect rect = device->screenRect(landscape);
    setViewSize(rect.right - rect.left, rect.bottom - rect.top);
    placeCanvasWidget(canvasWidget, rect.right - rect.left, rect.bottom - rect.top, rect.left, rect.top);
}

void BookViewManagerImpl::takeScreenSize(int &aWidth, int &aHeight)
{
    // Must be set before screenRect is asked. 800 x 600 gives landscape; a square counts as
    // portrait.
    landscape = aHeight < aWidth;
    if (!device) return;
    const ScreenRect rect = device->screenRect(landscape);
    aWidth = rect.right - rect.left;
    aHeight = rect.bottom - rect.top;
}
