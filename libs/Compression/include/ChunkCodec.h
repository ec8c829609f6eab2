// One compressed chunk: a 14-byte header (filter flag 0, five bytes of LZMA properties,
// unpacked size as 64-bit little-endian) followed by the raw LZMA data without end mark.
#ifndef DATACOMPRESSIONSDK_CHUNKCODEC_H
#define DATACOMPRESSIONSDK_CHUNKCODEC_H

#include <cstddef>
#include <cstdint>

namespace datacompressionsdk {

constexpr std::size_t kChunkHeaderSize = 14;
constexpr std::size_t kChunkPropsSize = 5;
constexpr int kChunkLevel = 9;
constexpr std::uint32_t kChunkDictionarySize = 1u << 24;

enum ChunkStatus {
    kChunkOk = 0,
    kChunkNoRoom,      // the destination cannot hold the result
    kChunkShort,       // fewer bytes than the header
    kChunkBadFilter,   // a filter flag other than 0
    kChunkEmpty,       // the header states 0 bytes
    kChunkCorrupt,     // the LZMA data does not decode to the stated size
    kChunkNoMemory,
    kChunkEncodeError,
};

// Encodes `size` bytes at `input` into `output`; `outputSize` holds the room on entry and
// the chunk's size (header included) on success.
ChunkStatus encodeChunk(std::uint8_t *output, std::size_t *outputSize, const std::uint8_t *input,
                        std::size_t size);

// The unpacked size stated by the header; kChunkShort when `size` is below the header.
ChunkStatus chunkUnpackedSize(const std::uint8_t *chunk, std::size_t size, std::uint64_t *unpacked);

// Decodes a chunk of `size` bytes into `output` of `capacity` bytes. Refuses a non-zero filter
// flag, an empty chunk and a stated size above the capacity before decoding anything. On
// success `unpacked` holds the stated size, which is exactly the number of bytes written.
ChunkStatus decodeChunk(std::uint8_t *output, std::size_t capacity, const std::uint8_t *chunk,
                        std::size_t size, std::uint64_t *unpacked);

}  // namespace datacompressionsdk

#endif
