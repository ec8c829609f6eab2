// The preview devices: their skin pictures, the screen area inside each skin, font lists
// and the skin geometry scaled to the user's display.
#ifndef PREVIEWER_DEVICEPROFILE_H
#define PREVIEWER_DEVICEPROFILE_H

#include <cstdint>
#include <string>
#include <vector>

struct DeviceFamily {
    std::string name;
};

extern const DeviceFamily kFamilyPaper;   // "Ovello_PAPER"
extern const DeviceFamily kFamilySlate;   // "Ovello_SLATE"
extern const DeviceFamily kFamilyPocket;  // "Ovello_POCKET"

struct ScreenRect {
    int left;
    int top;
    int bottom;
    int right;
};

class DeviceProfile {
public:
    DeviceProfile(int32_t aId, const char *aName, const DeviceFamily *aFamily, bool aEInk, int32_t aResolutionWidth,
                  int32_t aResolutionHeight, float aSkinWidth, float aSkinHeight, float aScreenWidth, float aScreenHeight,
                  float aMarginLeft, float aMarginTop, float aMarginRight, float aMarginBottom,
                  std::vector<float> aFontSizes, std::vector<float> aLineSpacings);

    std::string name() const { return fName; }
    int32_t id() const { return fId; }
    const DeviceFamily *family() const { return fFamily; }
    bool eInk() const { return fEInk; }
    bool landscapeTwoColumns() const { return fLandscapeTwoColumns; }
    bool hasLandscapeColumns() const { return fHasLandscapeColumns; }
    std::string fontName() const { return fFontName; }
    std::vector<float> fontSizes() const { return fFontSizes; }
    std::vector<float> lineSpacings() const { return fLineSpacings; }
    // The scaled screen area, exclusive edges; in landscape the skin is turned a quarter.
    ScreenRect screenRect(bool aLandscape) const;

    bool fLandscapeTwoColumns = false;
    bool fHasLandscapeColumns = false;
    std::string fFontName = "serif";
    std::string fName;
    int32_t screenResolution[2];
    float skinWidth, skinHeight;
    float screenWidth, screenHeight;
    float marginLeft, marginTop, marginRight, marginBottom;
    bool fEInk;
    std::vector<float> fFontSizes;
    std::vector<float> fLineSpacings;
    int32_t fId;
    const DeviceFamily *fFamily;
    float scaledSkinWidth = 0, scaledSkinHeight = 0;
    float scaledScreenWidth = 0, scaledScreenHeight = 0;
    float scaledMarginLeft = 0, scaledMarginTop = 0, scaledMarginRight = 0, scaledMarginBottom = 0;
};

// The nine devices in id order (index = id - 1).
extern std::vector<DeviceProfile> deviceTable;

// None for an id that no device has.
DeviceProfile *findDeviceById(int aId);
// Scales every device's skin to the available height of the primary screen.
void fitDevicesToScreen();
// The same for a given available height (the screen's bottom - top + 1).
void fitDevicesToHeight(float aAvailableHeight);

#endif
