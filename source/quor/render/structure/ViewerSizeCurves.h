// The sizes of the component viewer's controls for a screen: four curves keyed 1 to 4 that
// give tuned values for the common screen sizes (either orientation) and a share of the
// shorter side for any other. Built once at library start and dropped at shut-down; until
// built, and for an unknown key or a screen without area, a curve gives 0.
#ifndef QUOR_RENDER_STRUCTURE_VIEWERSIZECURVES_H
#define QUOR_RENDER_STRUCTURE_VIEWERSIZECURVES_H

#include <cstdint>

namespace quor {

enum ViewerSizeCurve : int32_t {
    kCurveMargin = 1,
    kCurveBarHeight = 2,
    kCurveButtonHeight = 3,
    kCurveMapSize = 4,
};

void buildViewerSizeCurves();
void destroyViewerSizeCurves();
bool viewerSizeCurvesBuilt();
int32_t viewerSizeCurveValue(int32_t curve, int32_t width, int32_t height);

}  // namespace quor

#endif
