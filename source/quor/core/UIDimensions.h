// The screen-size dependent dimensions of the controls the renderer draws itself (the
// component viewer's bar, buttons and overview map): one entry per category, giving a tuned
// value for the screen sizes it knows (in either orientation) and a share of the shorter
// side for any other. The table is filled once at library start and destroyed at shut-down;
// every function here may be called on any thread.
#ifndef QUOR_CORE_UIDIMENSIONS_H
#define QUOR_CORE_UIDIMENSIONS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace quor {

enum UIDimensionCategory : int32_t {
    kUIViewerMargin = 1,
    kUIViewerBarHeight = 2,
    kUIViewerButtonHeight = 3,
    kUIViewerMapSize = 4,
};

// factor x the shorter side, the sides taken as unsigned 32-bit values.
float scaleByShorterSide(float factor, uint32_t width, uint32_t height);

struct UIDimension {
    struct SizeHash {
        size_t operator()(const std::pair<int32_t, int32_t> &size) const
        {
            return std::hash<uint64_t>()((uint64_t(uint32_t(size.first)) << 32) | uint32_t(size.second));
        }
    };

    int32_t category = 0;
    std::function<float(uint32_t, uint32_t)> scale;
    std::unordered_map<std::pair<int32_t, int32_t>, int32_t, SizeHash> exact;

    // The exact value of the screen when there is one, else the scale; 0 without a scale.
    float valueFor(int32_t width, int32_t height) const;
};

typedef std::unordered_map<int32_t, std::shared_ptr<const UIDimension>> UIDimensionTable;

// Creates the table with the four viewer categories (again after a destroy; nothing while
// it exists).
void initUIDimensions();
void destroyUIDimensions();
bool uiDimensionsInitialized();
// The category's entry. A category the table lacks is added, with a scale that gives 0 for
// every screen and no exact values. Without a table: such an entry, not kept.
std::shared_ptr<const UIDimension> getUIDimension(int32_t category);
// The category's value for the screen rounded by adding 0.5 and truncating; 0 for a screen
// without area.
int32_t roundedUIDimension(int32_t category, int32_t width, int32_t height);

}  // namespace quor

#endif
