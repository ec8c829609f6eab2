// The standard icons: nineteen icons the renderer loads by name from the resource bundles on
// first use (a bitmap for mime "res/img", Qsh vector text for "res/qsh") and keeps in one
// process-wide cache shared by every page and view. Every function may be called on any
// thread; the cache takes its own lock, then the shared resources' lock while it opens a
// resource. An icon's users hold the icon's draw lock around setting its scale and drawing.
#ifndef QUOR_GRAPHICS_STANDARDICONS_H
#define QUOR_GRAPHICS_STANDARDICONS_H

#include <cstdint>
#include <memory>

#include "SharedPtr.h"

namespace quorsdk {
class __ISimpleIStream;
class __PropertyList;
}

namespace quor {

class __AbstractCanvas;
class Icon;

const uint32_t kStandardIconCount = 19;
// The resource name of each index.
extern const char *const kStandardIconNames[kStandardIconCount];

// The cached icon, loaded when missing; empty for an index above 18, a resource no bundle
// has or whose mime is neither "res/img" nor "res/qsh", or an icon that cannot be made.
std::shared_ptr<Icon> getStandardIcon(uint32_t index);
// Makes the icon from the resource (Qsh text with vectorData, else a bitmap: non-scalable for
// the selection handles 0, 1, 16 and 17) and caches it in place of the one cached before;
// empty for an index above 18 or no stream.
std::shared_ptr<Icon> createStandardIcon(uint32_t index, bool vectorData,
                                         const quorsdk::SharedPtr<quorsdk::__PropertyList> &properties,
                                         const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream);
// Caches the icon (a handle drawn in code, say) in place of the one cached before; false for
// an index above 18 or no icon, which leave the cache as it was.
bool cacheStandardIcon(uint32_t index, const std::shared_ptr<Icon> &icon);
// Makes the empty cache when there is none.
void initStandardIconCache();
// Drops the cache's share of every icon, so that the next request loads it again (users keep
// theirs); false when there is no cache.
bool clearStandardIconCache();
// Every cached icon unloads its texture (they stay cached and render again when drawn), each
// under its draw lock; so not to be called under the GL lock, which drawing takes inside it.
void releaseStandardIconTextures();

// Draws the icon at (0, 0) at the width (else the height; its natural size when both are 0
// or less) under its draw lock; nothing for an icon that cannot be had.
void drawStandardIcon(__AbstractCanvas &canvas, uint32_t index, float width, float height);
// The icon's natural size; false when it cannot be had.
bool getStandardIconSize(uint32_t index, float &width, float &height);

}  // namespace quor

#endif
