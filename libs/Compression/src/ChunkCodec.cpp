/*
 * Packs and unpacks one self-describing chunk: a 14-byte header followed by a raw LZMA stream. The
 * header holds a filter byte, the five LZMA property bytes and the plain size as a little-endian
 * 64-bit number, so decoding needs nothing besides the chunk itself. Encoding writes the header
 * around a single LzmaEncode call; decoding checks the header field by field and runs LzmaDecode
 * only once they all pass. Outcomes come back as a ChunkStatus, with LZMA result codes translated
 * on the way.
 */
#include "ChunkCodec.h"

#include <algorithm>
#include <cstring>

#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>

#include "SDKMemory.h"

namespace datacompressionsdk {

namespace {

void *lzmaAlloc(void *, size_t size)
{
    return quorsdk::sdkAlloc(size, "datacompressionsdk::lzma", 0);
}

void lzmaFree(void *, void *address)
{
    quorsdk::sdkFree(address);
}

ISzAlloc g_lzmaAlloc = {lzmaAlloc, lzmaFree};

// Shifts in the highest byte first, so p[0] ends lowest whatever the byte order of the host: E8 03
// followed by six zeros gives 1000.
std::uint64_t readLE64(const std::uint8_t *p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void writeLE32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void writeLE64(std::uint8_t *p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

ChunkStatus encodeChunk(std::uint8_t *output, std::size_t *outputSize, const std::uint8_t *input,
                        std::size_t size)
{
    if (!output || !outputSize || (!input && size)) return kChunkEncodeError;
    if (*outputSize < kChunkHeaderSize) return kChunkNoRoom;

    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = kChunkLevel;
    props.dictSize = kChunkDictionarySize;
    // The size hint sizes the match finder to the chunk instead of some 170 MiB of tables
    // for the 16 MiB dictionary. The coded bytes stay those of the full dictionary, which
    // the header keeps stating.
    props.reduceSize = static_cast<UInt32>(std::min<std::size_t>(size, kChunkDictionarySize));

    output[0] = 0;  // no filter
    writeLE64(output + 1 + kChunkPropsSize, size);
    SizeT propsSize = kChunkPropsSize;
    // What is left after the header. With exactly 14 bytes of room this is 0, and the encoder
    // reports that it ran out of output.
    SizeT dataSize = *outputSize - kChunkHeaderSize;
    SRes res = LzmaEncode(output + kChunkHeaderSize, &dataSize, input, size, &props, output + 1,
                          &propsSize, 0, nullptr, &g_lzmaAlloc, &g_lzmaAlloc);
    if (res == SZ_ERROR_OUTPUT_EOF) return kChunkNoRoom;
    if (res == SZ_ERROR_MEM) return kChunkNoMemory;
    if (res != SZ_OK || propsSize != kChunkPropsSize) return kChunkEncodeError;
    // The size hint also shrinks the dictionary size that LzmaEncode puts into the property bytes,
    // so the four bytes after the lc/lp/pb byte are set back to the full value.
    writeLE32(output + 2, kChunkDictionarySize);
    *outputSize = kChunkHeaderSize + dataSize;
    return kChunkOk;
}

ChunkStatus chunkUnpackedSize(const std::uint8_t *chunk, std::size_t size, std::uint64_t *unpacked)
{
    if (!chunk || size < kChunkHeaderSize) return kChunkShort;
    if (unpacked) *unpacked = readLE64(chunk + 1 + kChunkPropsSize);
    return kChunkOk;
}

ChunkStatus decodeChunk(std::uint8_t *output, std::size_t capacity, const std::uint8_t *chunk,
                        std::size_t size, std::uint64_t *unpacked)
{
    std::uint64_t stated = 0;
    ChunkStatus status = chunkUnpackedSize(chunk, size, &stated);
    // Handed out before the refusals below, so after kChunkNoRoom the caller knows the capacity to
    // bring. It is 0 for a chunk shorter than the header.
    if (unpacked) *unpacked = stated;
    if (status != kChunkOk) return status;
    if (chunk[0] != 0) return kChunkBadFilter;
    if (stated == 0) return kChunkEmpty;
    // Compared as 64-bit values before the narrowing to SizeT, so a stated size of 2^63 is refused
    // and not cut down.
    if (!output || stated > capacity) return kChunkNoRoom;

    SizeT outSize = static_cast<SizeT>(stated);
    SizeT inSize = size - kChunkHeaderSize;
    ELzmaStatus lzmaStatus = LZMA_STATUS_NOT_SPECIFIED;
    // outSize goes in as the room and comes back as the bytes produced. LZMA_FINISH_END asks for a
    // stream that ends exactly there, with or without an end marker.
    SRes res = LzmaDecode(output, &outSize, chunk + kChunkHeaderSize, &inSize, chunk + 1,
                          kChunkPropsSize, LZMA_FINISH_END, &lzmaStatus, &g_lzmaAlloc);
    if (res == SZ_ERROR_MEM) return kChunkNoMemory;
    if (res != SZ_OK || outSize != stated) return kChunkCorrupt;
    if (lzmaStatus != LZMA_STATUS_FINISHED_WITH_MARK &&
        lzmaStatus != LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK)
        return kChunkCorrupt;
    return kChunkOk;
}

}  // namespace datacompressionsdk
