/*
 * Fills one table under g_mutex and answers size queries from it. Entries are handed out as shared
 * pointers, so one a caller holds outlives destroyUIDimensions. They are not changed once in the
 * table, which lets valueFor run without the mutex.
 */
#include "core/UIDimensions.h"

#include <algorithm>
#include <mutex>

namespace quor {

namespace {

struct TunedSize {
    int32_t width, height;
};

const TunedSize kTunedSizes[] = {{1280, 800}, {1920, 1200}, {2560, 1600}};

struct Category {
    int32_t category;
    float factor;
    // Indexed like kTunedSizes, so both arrays must keep the same order and length.
    int32_t tuned[3];
};

// Tuned values can differ from the factor: the margin at 2560 x 1600 is 95, where 0.0585 x 1600
// gives 93.6.
const Category kCategories[] = {
    {kUIViewerMargin, 0.0585f, {47, 70, 95}},
    {kUIViewerBarHeight, 0.0975f, {78, 117, 155}},
    {kUIViewerButtonHeight, 0.065f, {52, 78, 104}},
    {kUIViewerMapSize, 0.1666f, {133, 200, 267}},
};

std::mutex g_mutex;
std::unique_ptr<UIDimensionTable> g_table;

std::shared_ptr<UIDimension> makeEntry(int32_t category, float factor)
{
    std::shared_ptr<UIDimension> entry = std::make_shared<UIDimension>();
    entry->category = category;
    entry->scale = [factor](uint32_t width, uint32_t height) { return scaleByShorterSide(factor, width, height); };
    return entry;
}

}  // namespace

float scaleByShorterSide(float factor, uint32_t width, uint32_t height)
{
    return factor * float(std::min(width, height));
}

float UIDimension::valueFor(int32_t width, int32_t height) const
{
    const auto found = exact.find(std::make_pair(width, height));
    if (found != exact.end()) return float(found->second);
    return scale ? scale(uint32_t(width), uint32_t(height)) : 0.0f;
}

void initUIDimensions()
{
    std::lock_guard<std::mutex> hold(g_mutex);
    if (g_table) return;
    // Filled locally and published last, so an exception on the way leaves g_table empty and a
    // later call can start again.
    std::unique_ptr<UIDimensionTable> table(new UIDimensionTable);
    for (const Category &category : kCategories) {
        std::shared_ptr<UIDimension> entry = makeEntry(category.category, category.factor);
        for (size_t i = 0; i < sizeof kTunedSizes / sizeof kTunedSizes[0]; ++i) {
            const TunedSize &size = kTunedSizes[i];
            entry->exact[std::make_pair(size.width, size.height)] = category.tuned[i];
            entry->exact[std::make_pair(size.height, size.width)] = category.tuned[i];
        }
        (*table)[category.category] = entry;
    }
    g_table = std::move(table);
}

void destroyUIDimensions()
{
    // Declared before the lock and so destroyed after it: the entries are freed with the mutex
    // released.
    std::unique_ptr<UIDimensionTable> table;
    std::lock_guard<std::mutex> hold(g_mutex);
    table.swap(g_table);
}

bool uiDimensionsInitialized()
{
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_table != nullptr;
}

std::shared_ptr<const UIDimension> getUIDimension(int32_t category)
{
    std::lock_guard<std::mutex> hold(g_mutex);
    if (!g_table) return makeEntry(category, 0);
    std::shared_ptr<const UIDimension> &entry = (*g_table)[category];
    if (!entry) entry = makeEntry(category, 0);
    return entry;
}

int32_t roundedUIDimension(int32_t category, int32_t width, int32_t height)
{
    // Also keeps negative sides from becoming huge unsigned values in valueFor. Example: bar
    // height at 1000 x 500 is 48.75, plus 0.5 and truncated gives 49.
    if (width <= 0 || height <= 0) return 0;
    return int32_t(getUIDimension(category)->valueFor(width, height) + 0.5f);
}

}  // namespace quor
