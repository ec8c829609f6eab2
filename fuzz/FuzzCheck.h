// The check of the fuzz targets: a property of the code under test that must hold.
#ifndef FOLIMOR_FUZZ_FUZZCHECK_H
#define FOLIMOR_FUZZ_FUZZCHECK_H

#include <cstdio>
#include <cstdlib>

// Stops the run with a message when a property of the code under test does not hold. A test
// that runs a target's body may define its own check before including the target's headers.
#ifndef FUZZ_CHECK
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)
#endif

#endif
