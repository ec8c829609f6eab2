// The Ion text reader over any bytes that do not start with the binary version marker; read
// whole and read through a stream in pieces, every value visited and read, with the default
// limits and with tight ones.
#include <cstdint>
#include <cstring>

#include "FuzzIon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const uint8_t kMarker[4] = {0xE0, 0x01, 0x00, 0xEA};
    if (size >= sizeof kMarker && std::memcmp(data, kMarker, sizeof kMarker) == 0) return 0;

    fuzz::walkBothWays(data, size);

    ION_READER_OPTIONS tight = {};
    tight.max_container_depth = 3;
    tight.max_annotation_count = 1;
    tight.max_annotation_buffered = 8;
    tight.symbol_threshold = 32;
    tight.chunk_threshold = 32;
    tight.allocation_page_size = 64;
    fuzz::walkBothWays(data, size, &tight);
    return 0;
}
