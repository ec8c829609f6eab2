// The renderer library as the adapter starts it: once per process, with a 64 MiB cache by
// default, "Georgia" registered and made the default and fallback family; resource bundles
// given before the start are loaded right after it, later ones at once.
#ifndef QUORADAPTER_RENDERERSTART_H
#define QUORADAPTER_RENDERERSTART_H

#include <cstdint>
#include <string>

#include "interface/Quor.h"

namespace Vesk {
namespace Plugin {

class QuorRendererLibrary {
public:
    // The budget is clamped to 0 ... 2047 MiB.
    // True once the renderer is up (initialize answered 1001, or 1011: already up) and the
    // three font calls succeeded (1011 from setDefaultFont: already the default); then the
    // queued bundles load. A refused step or a thrown exception answers false, shuts down
    // what this call began and keeps the bundles queued for the next call.
    static bool start(int32_t cacheMiB = 64);
    // Loads the bundle now when started, else queues it for the start.
    static void addBundle(const std::string &path);
    // Shuts the renderer down when it was started.
    static void stop();
    static bool isStarted();

    // The family record the adapter registers.
    static quor::FontFamilyRecord makeFontRecord();
};

}  // namespace Plugin
}  // namespace Vesk

#endif
