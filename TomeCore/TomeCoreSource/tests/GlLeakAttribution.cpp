// The programs whose page list and document views draw with Mesa: its driver is unloaded
// before the leak scan at exit, so what it keeps is attributed to its library (and
// suppressed) only from a full unwind at each allocation.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

#include "GLTestDisplay.h"

namespace {

// The driver kept loaded to the end, so the unwinds above still name its library.
const bool kDriverKept = (folimor_test::keepMesaDriverLoaded(), true);

}  // namespace
