/*
 * Builds one set of service roots and lays it over whatever services are installed.
 * installCompositionRoot compares each installed slot with the default for that slot and picks the
 * root only where the two match. The caller must keep the returned ScopedServices for as long as
 * the roots should stay in place.
 */
#include "interface/Composition.h"

namespace quor {

namespace {

// Null when the slot has no root or holds something other than its default: installed D with
// default D gives the root, installed A with default D gives null.
template <class T>
T *overDefault(T *installed, T *fallback, T *root)
{
    return root && installed == fallback ? root : nullptr;
}

}  // namespace

const Services &compositionRoot()
{
    // Built once, on the first call; sdk is given no root here.
    static const Services root = [] {
        Services s;
        s.containers = &rootContainerServices();
        s.content = &rootContentServices();
        s.fonts = &rootFontServices();
        s.graphics = &rootGraphicsServices();
        s.interaction = &rootInteractionServices();
        s.pages = &rootPageServices();
        s.pageEvents = &rootPageEventServices();
        s.resources = &rootResourceServices();
        return s;
    }();
    return root;
}

std::unique_ptr<ScopedServices> installCompositionRoot()
{
    const Services &installed = services();
    const Services &defaults = defaultServices();
    const Services &root = compositionRoot();
    Services s;
    s.sdk = overDefault(installed.sdk, defaults.sdk, root.sdk);
    s.containers = overDefault(installed.containers, defaults.containers, root.containers);
    s.content = overDefault(installed.content, defaults.content, root.content);
    s.fonts = overDefault(installed.fonts, defaults.fonts, root.fonts);
    s.graphics = overDefault(installed.graphics, defaults.graphics, root.graphics);
    s.resources = overDefault(installed.resources, defaults.resources, root.resources);
    s.interaction = overDefault(installed.interaction, defaults.interaction, root.interaction);
    s.pages = overDefault(installed.pages, defaults.pages, root.pages);
    s.pageEvents = overDefault(installed.pageEvents, defaults.pageEvents, root.pageEvents);
    return std::unique_ptr<ScopedServices>(new ScopedServices(s));
}

}  // namespace quor
