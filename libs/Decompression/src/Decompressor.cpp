/*
 * Turns the outcome of decodeChunk into the SDK's result codes. Callers obtain the object through
 * createDecompressor; decompress then checks the source, the output arguments and the type, in
 * that order, before it decodes. The unpacked size reaches the caller through *length on success
 * and when the destination is too small. No chunk leaves state behind, so chunks can be decoded in
 * any order.
 */
#include "Decompressor.h"

#include <cstdint>
#include <limits>
#include <new>

#include "ChunkCodec.h"

namespace datacompressionsdk {

IDecompressor::~IDecompressor() = default;

int createDecompressor(quorsdk::SharedPtr<IDecompressor> &decompressor)
{
    Decompressor *object = new Decompressor;
    if (!object) return kCompressionFailed;
    try {
        decompressor = quorsdk::SharedPtr<IDecompressor>(object);
    } catch (const std::bad_alloc &) {
        return kCompressionFailed;  // the shared pointer deleted the object
    }
    return kCompressionOk;
}

int Decompressor::setGlobalDictionary(const std::uint8_t *dictionary, std::uint32_t size)
{
    if (!dictionary || size == 0) {
        DCS_LOG("INPUT GLOBAL DICTIONARY EMPTY");
        return kInvalidArgument;
    }
    m_dictionary = dictionary;
    m_dictionarySize = size;
    return kCompressionOk;
}

int Decompressor::decompress(const std::uint8_t *source, std::uint32_t sourceLength, int type,
                             std::uint8_t *destination, std::uint32_t capacity,
                             std::uint32_t *length)
{
    if (length) *length = 0;
    if (!source || sourceLength == 0) {
        DCS_LOG("INPUT COMPRESSED BUFFER EMPTY");
        return kInvalidArgument;
    }
    // A null destination passes when capacity is 0, which lets a caller ask for the unpacked size.
    if (!length || (!destination && capacity)) {
        DCS_LOG("OUTPUT BUFFER NULL");
        return kInvalidArgument;
    }
    if (type != kCompressionLzma) return kInvalidCompressionType;

    std::uint64_t unpacked = 0;
    const ChunkStatus status = decodeChunk(destination, capacity, source, sourceLength, &unpacked);
    // A source shorter than the header gets the wrong-type code, not the decoding one.
    if (status == kChunkShort) {
        DCS_LOG("DECOMPRESSION FAILED WITH LZMA COMPRESSION METHOD");
        return kInvalidCompressionType;
    }
    if (status != kChunkOk) {
        // The stated size has 64 bits; one such as 2^40 does not fit *length, which then stays 0.
        if (status == kChunkNoRoom && unpacked <= std::numeric_limits<std::uint32_t>::max())
            *length = static_cast<std::uint32_t>(unpacked);
        DCS_LOG("DECOMPRESSION FAILED WITH LZMA COMPRESSION METHOD");
        return kDecompressionFailed;
    }
    *length = static_cast<std::uint32_t>(unpacked);
    return kCompressionOk;
}

}  // namespace datacompressionsdk
