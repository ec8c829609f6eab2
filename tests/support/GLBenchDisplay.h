// Bench support: a GL benchmark starts with `if (!folimor_test::glBenchAvailable(state)) return;`;
// without a usable EGL display it is skipped with the reason.
#pragma once

#include "GLTestDisplay.h"

#include <benchmark/benchmark.h>

#include <string>

namespace folimor_test {

inline bool glBenchAvailable(benchmark::State& state)
{
    std::string reason;
    if (glTestDisplay(reason) == EGL_NO_DISPLAY) {
        state.SkipWithError(reason.c_str());
        return false;
    }
    return true;
}

} // namespace folimor_test
