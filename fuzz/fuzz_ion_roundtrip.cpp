// The round trip of FuzzRoundTrip.h over any bytes. With FOLIMOR_FUZZ_STRICT=1 in the
// environment every successful copy must also read as the same values as the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzRoundTrip.h"

namespace {

bool strict()
{
    static const bool value = [] {
        const char *v = std::getenv("FOLIMOR_FUZZ_STRICT");
        return v && std::strcmp(v, "1") == 0;
    }();
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::roundTrip(data, size, strict());
    return 0;
}
