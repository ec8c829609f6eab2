/*
 * Loads the built-in icons by index from shared resources, keeps them in one process-wide cache
 * and draws them. A lookup that misses opens the resource and lets its mime type decide between
 * vector and bitmap icon; createStandardIcon then builds and stores it. Two kinds of lock are at
 * work: the cache's mutex guards the map, and each icon's draw lock guards its size and drawing.
 * No function here holds both at once, and new code should keep to that.
 */
#include "graphics/StandardIcons.h"

#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "PropertyList.h"
#include "SimpleIStream.h"
#include "graphics/Icon.h"
#include "render/container/SharedResources.h"

namespace quor {

// An icon's index is its position here. isNonScalable depends on it too: 0, 1, 16 and 17 are the
// left and right handles, dark and lite. Add names at the end, or those numbers and the callers'
// indexes shift.
const char *const kStandardIconNames[kStandardIconCount] = {
    "sel_handle_left_dark_icn", "sel_handle_right_dark_icn", "sel_handle_mid_dark_icn", "ellipsis_icn",
    "mag_circle_dark_icn",      "mag_circle_mask_icn",       "mag_rect_dark_icn",       "mag_rect_mask_icn",
    "notes_icn",                "snapshot_notes_icn",        "quor_icn",                "close_icn",
    "back_icn",                 "plus_icn",                  "minus_icn",               "selection_anchor_icn",
    "sel_handle_left_lite_icn", "sel_handle_right_lite_icn", "sel_handle_mid_lite_icn"};

namespace {

typedef std::unordered_map<uint32_t, std::shared_ptr<Icon>> IconMap;

// Never destroyed: icons let go at exit would hand GL names to a queue that may be gone.
struct IconCache {
    std::mutex lock;
    // Null until initStandardIconCache or the first stored icon makes the map. Clearing empties
    // the map but does not bring back null.
    std::unique_ptr<IconMap> icons;
};

IconCache &iconCache()
{
    static IconCache *cache = new IconCache;
    return *cache;
}

// The bitmaps that keep their pixel size: the selection handles.
bool isNonScalable(uint32_t index) { return index == 0 || index == 1 || index == 16 || index == 17; }

// Vector data is decided first, so an index listed in isNonScalable still becomes a VectorIcon
// when its resource is one. Running out of memory gives null.
std::shared_ptr<Icon> makeIcon(uint32_t index, bool vectorData,
                               const quorsdk::SharedPtr<quorsdk::__PropertyList> &properties,
                               const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream)
{
    try {
        if (vectorData) return std::make_shared<VectorIcon>(stream);
        if (isNonScalable(index)) return std::make_shared<NonScalableIcon>(stream, properties);
        return std::make_shared<ImageIcon>(stream);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace

std::shared_ptr<Icon> getStandardIcon(uint32_t index)
{
    if (index >= kStandardIconCount) return nullptr;
    IconCache &cache = iconCache();
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream;
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties;
    int32_t mime = kMimeUnknown;
    {
        // The block ends the lock before createStandardIcon takes the same mutex, which is not
        // recursive; holding on would deadlock. Two threads may therefore both miss and build the
        // same icon: the later one stays cached, and the other caller keeps its own.
        std::lock_guard<std::mutex> hold(cache.lock);
        if (cache.icons) {
            IconMap::const_iterator found = cache.icons->find(index);
            if (found != cache.icons->end()) return found->second;
        }
        stream = openSharedResource(nullptr, &properties, kStandardIconNames[index], &mime);
    }
    if (!stream) return nullptr;
    if (mime == kMimeResourceImage) return createStandardIcon(index, false, properties, stream);
    if (mime == kMimeResourceQsh) return createStandardIcon(index, true, properties, stream);
    return nullptr;
}

std::shared_ptr<Icon> createStandardIcon(uint32_t index, bool vectorData,
                                         const quorsdk::SharedPtr<quorsdk::__PropertyList> &properties,
                                         const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream)
{
    if (index >= kStandardIconCount) return nullptr;
    IconCache &cache = iconCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    // The old entry goes before anything can fail, so after a null stream or a failed build the
    // index is empty rather than stale, and the next getStandardIcon loads again.
    if (cache.icons) cache.icons->erase(index);
    if (!stream) return nullptr;
    std::shared_ptr<Icon> icon = makeIcon(index, vectorData, properties, stream);
    if (!icon) return nullptr;
    try {
        if (!cache.icons) cache.icons.reset(new IconMap);
        (*cache.icons)[index] = icon;
    } catch (const std::bad_alloc &) {
        // Not cached: the caller still gets its icon.
    }
    return icon;
}

bool cacheStandardIcon(uint32_t index, const std::shared_ptr<Icon> &icon)
{
    // Null icons are refused here as in createStandardIcon, so the map holds none and
    // releaseStandardIconTextures can use its entries unchecked.
    if (index >= kStandardIconCount || !icon) return false;
    IconCache &cache = iconCache();
    // Declared before the lock guard and so destroyed after it: if this was the last reference to
    // the old icon, its destructor runs with the mutex free.
    std::shared_ptr<Icon> replaced;
    std::lock_guard<std::mutex> hold(cache.lock);
    if (!cache.icons) cache.icons.reset(new IconMap);
    std::shared_ptr<Icon> &slot = (*cache.icons)[index];
    replaced.swap(slot);
    slot = icon;
    return true;
}

void initStandardIconCache()
{
    IconCache &cache = iconCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    // Calling this again keeps the icons already cached.
    if (!cache.icons) cache.icons.reset(new IconMap);
}

bool clearStandardIconCache()
{
    IconCache &cache = iconCache();
    IconMap dropped;
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        // False means that no map was ever made; an empty map still gives true.
        if (!cache.icons) return false;
        dropped.swap(*cache.icons);
    }
    // Icons no one else holds go here, outside the lock.
    return true;
}

void releaseStandardIconTextures()
{
    IconCache &cache = iconCache();
    // The copied pointers keep the icons alive even if the cache is cleared by another thread
    // meanwhile. The icons stay cached and are only unloaded.
    std::vector<std::shared_ptr<Icon>> icons;
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        if (!cache.icons) return;
        icons.reserve(cache.icons->size());
        for (IconMap::value_type &entry : *cache.icons) icons.push_back(entry.second);
    }
    // Each icon's lock without the cache's: a thread drawing an icon is not kept from the cache.
    for (const std::shared_ptr<Icon> &icon : icons) {
        std::lock_guard<std::mutex> drawing(icon->drawLock());
        icon->unload();
    }
}

void drawStandardIcon(__AbstractCanvas &canvas, uint32_t index, float width, float height)
{
    std::shared_ptr<Icon> icon = getStandardIcon(index);
    if (!icon) return;
    // The cached icon is shared and keeps its last size, so sizing and drawing share one lock, and
    // the size is set anew each time. Width wins: 0 by 24 sizes by height, 32 by 24 by width
    // alone, and 0 by 0 goes back to the base width.
    std::lock_guard<std::mutex> hold(icon->drawLock());
    if (width > 0)
        icon->setWidth(width);
    else if (height > 0)
        icon->setHeight(height);
    else
        icon->setWidth(icon->getBaseWidth());
    icon->draw(canvas, 0, 0);
}

// Reports the base size, not the size last drawn, and loads the icon if it is not cached. On
// false, width and height are unchanged.
bool getStandardIconSize(uint32_t index, float &width, float &height)
{
    std::shared_ptr<Icon> icon = getStandardIcon(index);
    if (!icon) return false;
    width = float(icon->getBaseWidth());
    height = float(icon->getBaseHeight());
    return true;
}

}  // namespace quor
