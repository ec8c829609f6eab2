// Under LeakSanitizer: what Qt and the platform libraries keep until process exit, by the
// functions that allocate it (PlatformLeakRules.h); never a leak of ours.
#include "PlatformLeakRules.h"

extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return FOLIMOR_PLATFORM_LEAK_RULES;
}
