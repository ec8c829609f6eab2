// The renderer library as the adapter starts it: once per process, with a 64 MiB cache,
// "Georgia" registered and made the default and fallback family; resource bundles given
// before the start are loaded right after it, later ones at once.
#ifndef QUORADAPTER_RENDERERSTART_H
#define QUORADAPTER_RENDERERSTART_H

#include <string>

#include "interface/Quor.h"

namespace Vesk {
namespace Plugin {

class QuorRendererLibrary {
public:
    // True once the four start calls have answered 1001 (then the queued bundles load).
    static bool start();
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
