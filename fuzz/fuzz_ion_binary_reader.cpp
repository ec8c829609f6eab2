// The Ion binary reader over any bytes: the data always starts with the version marker, so
// the binary reader takes it; read whole and read through a stream in pieces, every value
// visited and read.
#include <cstdint>
#include <cstring>

#include "FuzzIon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const uint8_t kMarker[4] = {0xE0, 0x01, 0x00, 0xEA};
    fuzz::Bytes input(kMarker, kMarker + sizeof kMarker);
    if (size >= sizeof kMarker && std::memcmp(data, kMarker, sizeof kMarker) == 0) {
        data += sizeof kMarker;
        size -= sizeof kMarker;
    }
    input.insert(input.end(), data, data + size);
    fuzz::walkBothWays(input.data(), input.size());
    return 0;
}
