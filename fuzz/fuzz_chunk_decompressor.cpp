// The chunk decompressor over any bytes taken as one LZMA chunk: decoded into a destination
// of about the stated size, of a smaller one, and queried with no destination. Nothing may
// be written beyond the capacity, and a success states exactly the bytes written.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ChunkCodec.h"
#include "IDecompressor.h"

#include "FuzzCheck.h"

namespace {

const std::uint32_t kMaxCapacity = 1u << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace datacompressionsdk;
    if (size > kMaxCapacity) return 0;
    quorsdk::SharedPtr<IDecompressor> decompressor;
    FUZZ_CHECK(createDecompressor(decompressor) == kCompressionOk);
    const std::uint32_t length = static_cast<std::uint32_t>(size);

    std::uint64_t stated = 0;
    chunkUnpackedSize(data, size, &stated);
    const std::uint32_t capacity = stated < kMaxCapacity ? static_cast<std::uint32_t>(stated) : kMaxCapacity;

    // A guard after the capacity shows any write beyond it.
    const std::uint8_t kGuard = 0xA5;
    for (std::uint32_t room : {capacity, capacity / 2}) {
        std::vector<std::uint8_t> destination(static_cast<std::size_t>(room) + 16, kGuard);
        std::uint32_t written = 0xFFFFFFFFu;
        int rc = decompressor->decompress(size ? data : nullptr, length, kCompressionLzma, destination.data(), room,
                                          &written);
        if (rc == kCompressionOk) {
            FUZZ_CHECK(written == stated);
            FUZZ_CHECK(written <= room);
        }
        for (std::size_t i = room; i < destination.size(); ++i) FUZZ_CHECK(destination[i] == kGuard);
    }

    std::uint32_t queried = 0;
    int rc = decompressor->decompress(size ? data : nullptr, length, kCompressionLzma, nullptr, 0, &queried);
    FUZZ_CHECK(rc != kCompressionOk);
    return 0;
}
