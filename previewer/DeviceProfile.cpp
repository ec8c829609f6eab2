/*
 * Holds the table of preview devices and scales their skins, screen areas and margins to the
 * display. The table keeps the unscaled measures; fitDevicesToScreen finds the available height
 * and hands it to fitDevicesToHeight, which fills the scaled fields that screenRect reads. Those
 * fields are 0 until a fit has run, so fitting comes before any use of the geometry.
 * findDeviceById hands out pointers into the same table, so a later fit shows through them.
 */
#include "DeviceProfile.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

const DeviceFamily kFamilyPaper{"Ovello_PAPER"};
const DeviceFamily kFamilySlate{"Ovello_SLATE"};
const DeviceFamily kFamilyPocket{"Ovello_POCKET"};

DeviceProfile::DeviceProfile(int32_t aId, const char *aName, const DeviceFamily *aFamily, bool aEInk,
                             int32_t aResolutionWidth, int32_t aResolutionHeight, float aSkinWidth, float aSkinHeight,
                             float aScreenWidth, float aScreenHeight, float aMarginLeft, float aMarginTop,
                             float aMarginRight, float aMarginBottom, std::vector<float> aFontSizes,
                             std::vector<float> aLineSpacings)
    : fName(aName), screenResolution{aResolutionWidth, aResolutionHeight}, skinWidth(aSkinWidth),
      skinHeight(aSkinHeight), screenWidth(aScreenWidth), screenHeight(aScreenHeight), marginLeft(aMarginLeft),
      marginTop(aMarginTop), marginRight(aMarginRight), marginBottom(aMarginBottom), fEInk(aEInk),
      fFontSizes(std::move(aFontSizes)), fLineSpacings(std::move(aLineSpacings)), fId(aId), fFamily(aFamily)
{
}

// Offset and size are cut to whole pixels separately and then added. For the Slate Phone fitted to
// a height of 825, the portrait top is 103 and the screen height 612.5 becomes 612, so bottom is
// 715.
ScreenRect DeviceProfile::screenRect(bool aLandscape) const
{
    ScreenRect rect;
    if (aLandscape) {
        rect.left = static_cast<int>(scaledMarginBottom);
        rect.top = static_cast<int>(scaledMarginRight);
        rect.right = rect.left + static_cast<int>(scaledScreenHeight);
        rect.bottom = rect.top + static_cast<int>(scaledScreenWidth);
    } else {
        rect.left = static_cast<int>(scaledMarginLeft);
        rect.top = static_cast<int>(scaledMarginTop);
        rect.right = rect.left + static_cast<int>(scaledScreenWidth);
        rect.bottom = rect.top + static_cast<int>(scaledScreenHeight);
    }
    return rect;
}

namespace {

// These lists must stay above deviceTable: within one source file such objects are initialised in
// order of definition, and the table copies the vectors.
const std::vector<float> kSizesA{33, 38, 39, 44, 46, 49, 54, 80, 98, 130, 168};
const std::vector<float> kSizesB{31, 36, 38, 40, 45, 47, 52, 76, 90, 125, 160};
const std::vector<float> kSizesC{21, 24, 26, 27, 30, 32, 35, 51, 60, 84, 99};
// Five entries, while the spacing list paired with it has 11, so an index valid in one need not be
// valid in the other.
const std::vector<float> kSizesD{1, 2, 3, 4, 5};
const std::vector<float> kSpacingsP{18, 16, 21, 18, 22, 25, 22, 24, 18, 16, 16};
const std::vector<float> kSpacingsQ{17, 18, 20, 20, 17, 21, 20, 20, 10, 16, 14};
const std::vector<float> kSpacingsR{11, 10, 11, 13, 11, 12, 12, 12, 11, 11, 11};

}  // namespace

// In each row the margins and the screen add up to the skin: the Slate Phone has 52 + 689 + 49 =
// 790 across and 206 + 1225 + 219 = 1650 down. Nothing checks this, so changing one measure means
// adjusting its neighbours.
std::vector<DeviceProfile> deviceTable{
    {1, "Slate Lux 8.9", &kFamilySlate, false, 1600, 2560, 1132, 1650, 862, 1380, 135, 135, 135, 135, kSizesA, kSpacingsP},
    {2, "Slate Lux", &kFamilySlate, false, 1200, 1920, 1124, 1650, 858, 1373, 133, 138, 133, 139, kSizesB, kSpacingsQ},
    {3, "Slate Phone", &kFamilySlate, false, 720, 1280, 790, 1650, 689, 1225, 52, 206, 49, 219, kSizesC, kSpacingsR},
    {4, "Ovello Trek", &kFamilyPaper, true, 1080, 1430, 1176, 1650, 929, 1255, 124, 160, 123, 235, kSizesC, kSpacingsR},
    {5, "Ovello Grande", &kFamilyPaper, true, 824, 1200, 1145, 1650, 873, 1272, 134, 104, 138, 274, kSizesC, kSpacingsR},
    {6, "Pocket Phone", &kFamilyPocket, false, 750, 1334, 811, 1650, 699, 1246, 56, 202, 56, 202, kSizesD, kSpacingsR},
    {7, "Pocket Tablet", &kFamilyPocket, false, 1536, 2048, 1162, 1650, 1011, 1348, 76, 151, 75, 151, kSizesD, kSpacingsR},
    {8, "Open Phone", &kFamilySlate, false, 1080, 1920, 835, 1650, 750, 1335, 41, 135, 44, 180, kSizesC, kSpacingsR},
    {9, "Open Tablet", &kFamilySlate, false, 1600, 2560, 1129, 1650, 851, 1363, 142, 143, 136, 144, kSizesC, kSpacingsR},
};

// The pointer leads into the vector itself, so adding or removing rows at run time could leave it
// dangling.
DeviceProfile *findDeviceById(int aId)
{
    for (DeviceProfile &device : deviceTable)
        if (device.fId == aId) return &device;
    return nullptr;
}

void fitDevicesToHeight(float aAvailableHeight)
{
    // Each fit starts from the unscaled measures, so repeated calls do not build on one another.
    for (DeviceProfile &d : deviceTable) {
        const float height = aAvailableHeight;
        d.scaledSkinHeight = height;
        // The width follows the skin's proportions, so sx and sy agree except for rounding. At a
        // height of 825 the Slate Phone's 790 by 1650 skin becomes 395 by 825, and both divisors
        // are 2.
        d.scaledSkinWidth = (d.skinWidth / d.skinHeight) * height;
        const float sx = d.skinWidth / d.scaledSkinWidth;
        const float sy = d.skinHeight / height;
        d.scaledScreenWidth = d.screenWidth / sx;
        d.scaledScreenHeight = d.screenHeight / sy;
        d.scaledMarginLeft = d.marginLeft / sx;
        d.scaledMarginTop = d.marginTop / sy;
        d.scaledMarginRight = d.marginRight / sx;
        d.scaledMarginBottom = d.marginBottom / sy;
    }
}

void fitDevicesToScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen the scaled values stay as they are.
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // QRect's bottom is the last row inside the rectangle, hence the 1: rows 0 to 1039 make a
    // height of 1040.
    fitDevicesToHeight(static_cast<float>(available.bottom() - available.top() + 1));
}
