/*
 * Answers size lookups from a constant table, published through one atomic pointer that doubles as
 * the built flag.
 */
#include "render/structure/ViewerSizeCurves.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace quor {
namespace {

struct StoredSize {
    int32_t shorter;
    int32_t longer;
};

const StoredSize kStoredSizes[] = {{800, 1280}, {1200, 1920}, {1600, 2560}};
const int32_t kStoredCount = 3;

struct Curve {
    double factor;
    int32_t values[kStoredCount];
};

struct Curves {
    Curve curves[4];
};

const Curves kCurves = {{
    {0.0585, {47, 70, 95}},
    {0.0975, {78, 117, 155}},
    {0.065, {52, 78, 104}},
    {0.1666, {133, 200, 267}},
}};

std::atomic<const Curves *> g_curves{nullptr};

}  // namespace

void buildViewerSizeCurves() { g_curves.store(&kCurves); }

void destroyViewerSizeCurves() { g_curves.store(nullptr); }

bool viewerSizeCurvesBuilt() { return g_curves.load() != nullptr; }

int32_t viewerSizeCurveValue(int32_t curve, int32_t width, int32_t height)
{
    // The pointer is loaded once for both the test and the use, so a concurrent destroy cannot
    // null it in between; the table itself is static.
    const Curves *curves = g_curves.load();
    if (!curves || curve < kCurveMargin || curve > kCurveMapSize || width <= 0 || height <= 0) return 0;
    const Curve &entry = curves->curves[curve - 1];
    const int32_t shorter = std::min(width, height), longer = std::max(width, height);
    for (int32_t i = 0; i < kStoredCount; ++i)
        if (kStoredSizes[i].shorter == shorter && kStoredSizes[i].longer == longer) return entry.values[i];
    // Both sides must match a stored size: 720 x 1280 matches none, so the bar height is 0.0975 *
    // 720 = 70.2, rounded to 70.
    return static_cast<int32_t>(std::lround(entry.factor * shorter));
}

}  // namespace quor
