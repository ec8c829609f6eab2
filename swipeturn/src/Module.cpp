// The library's one export: the plug-in manager calls it once and frees the result through
// its safeDelete.
#include "SwipeTurnPluginDefinition.h"

extern "C" __attribute__((visibility("default"))) VeskPluginDefinition* getDefinition()
{
    return new VeskPluginDefinitionSwipeTurnPlugin();
}
