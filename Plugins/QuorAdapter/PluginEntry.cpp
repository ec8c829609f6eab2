// The library's entry point: the plug-in manager calls it once and frees the result through
// its safeDelete.
#include "PluginDefinitionQuor.h"

extern "C" __attribute__((visibility("default"))) VeskPluginDefinition *getDefinition()
{
    return new VeskPluginDefinitionVeskQuorAdapter();
}
