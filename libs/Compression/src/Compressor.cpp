/*
 * Compresses a buffer into one block of chunks laid end to end and hands them out by number,
 * counted from 1. setInput comes first because it resets the chunk size and the type; setChunkSize
 * and setCompressionType may follow, then compress, and getChunk works only after compress has
 * succeeded. The kept block, its size and the chunk start offsets form the result, and getChunk
 * cuts its slices from these three. A new accepted setInput, or a compress that gets past its
 * argument and input checks, drops the earlier result.
 */
#include "Compressor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ChunkCodec.h"

namespace datacompressionsdk {

ICompressor::~ICompressor() = default;

int createCompressor(quorsdk::SharedPtr<ICompressor> &compressor)
{
    Compressor *object = new Compressor;
    if (!object) return kCompressionFailed;
    try {
        compressor = quorsdk::SharedPtr<ICompressor>(object);
    } catch (const std::bad_alloc &) {
        return kCompressionFailed;  // the shared pointer deleted the object
    }
    return kCompressionOk;
}

Compressor::~Compressor()
{
    releaseResult();
}

// Returns the object to having no result while input and settings stay. The pointers are cleared
// along with the sizes, so getChunk and getGlobalDictionary report missing data and do not read
// freed blocks.
void Compressor::releaseResult()
{
    quorsdk::sdkFree(m_compressed);
    m_compressed = nullptr;
    m_compressedSize = 0;
    quorsdk::sdkFree(m_dictionary);
    m_dictionary = nullptr;
    m_dictionaryLength = 0;
    m_offsets.clear();
}

int Compressor::setInput(const std::uint8_t *input, std::uint32_t size)
{
    // Checked before anything is released, so a refused call leaves the earlier input, settings
    // and result in place.
    if (!input || size == 0) {
        DCS_LOG("INPUT BUFFER NULL OR INPUT SIZE 0");
        return kInvalidArgument;
    }
    releaseResult();
    m_input = input;
    m_inputSize = size;
    m_chunkSize = 0;
    m_type = kCompressionC2;
    return kCompressionOk;
}

int Compressor::setChunkSize(std::uint32_t size)
{
    if (size == 0) {
        DCS_LOG("CHUNK SIZE SHOULD BE GREATER THAN 0");
        return kInvalidArgument;
    }
    // Takes effect at the next compress; chunks already made keep their layout.
    m_chunkSize = size;
    return kCompressionOk;
}

int Compressor::setCompressionType(int type)
{
    // Only "none" is turned away here. Another unsupported number is stored and refused later by
    // compress.
    if (type == kCompressionNone) {
        DCS_LOG("COMPRESSION TYPE CANNOT BE SET AS NONE");
        return kInvalidArgument;
    }
    m_type = type;
    return kCompressionOk;
}

int Compressor::compressChunks(std::uint8_t *output, std::vector<std::uint32_t> &offsets,
                               std::uint32_t *size) const
{
    // A chunk size of 0 stands for the whole input as a single chunk. The input size is never 0
    // here, so the division below has a valid divisor.
    const std::uint32_t chunk = m_chunkSize ? m_chunkSize : m_inputSize;
    offsets.clear();
    try {
        // Room for the full chunks and a shorter last one: 10000 bytes in chunks of 4096 give 2 +
        // 1 = 3 entries. The push_back in the loop therefore never reallocates and cannot throw.
        offsets.reserve(m_inputSize / chunk + 1);
    } catch (const std::bad_alloc &) {
        DCS_LOG("COMPRESSION FAILED WITH LZMA COMPRESSION METHOD");
        return kCompressionFailed;
    }
    std::uint32_t out = 0;
    std::uint32_t consumed = 0;
    while (consumed < m_inputSize) {
        // The last chunk takes what remains: 10000 bytes are split into 4096, 4096 and 1808.
        const std::uint32_t length = std::min(chunk, m_inputSize - consumed);
        // The output is only as large as the input, so this is the room left in it. encodeChunk
        // replaces it with the bytes used, which keeps `out` within the input size; data that
        // grows ends with a failure.
        std::size_t encoded = m_inputSize - out;
        if (encodeChunk(output + out, &encoded, m_input + consumed, length) != kChunkOk) {
            DCS_LOG("COMPRESSION FAILED WITH LZMA COMPRESSION METHOD");
            return kCompressionFailed;
        }
        offsets.push_back(out);  // within the reserved room
        out += static_cast<std::uint32_t>(encoded);
        consumed += length;
    }
    *size = out;
    return kCompressionOk;
}

int Compressor::compress(int *type, std::uint32_t *compressedSize)
{
    if (!type || !compressedSize) return kInvalidArgument;
    if (!m_input) {
        DCS_LOG("INPUT BUFFER IS NULL OR NOT SET");
        return kNoInput;
    }
    // Done before the type check, so an unsupported type also costs the earlier result.
    releaseResult();

    if (m_type != kCompressionLzma && m_type != kCompressionC2) {
        DCS_LOG("INVALID COMPRESSION METHOD SPECIFIED");
        return kInvalidCompressionType;
    }

    auto *output = static_cast<std::uint8_t *>(
        quorsdk::sdkAlloc(m_inputSize, "datacompressionsdk::Compressor", 0));
    std::vector<std::uint32_t> offsets;
    std::uint32_t size = 0;
    int result = output ? compressChunks(output, offsets, &size) : kCompressionFailed;

    // An explicit LZMA request fails only when encoding fails, leaves *type untouched then, and
    // accepts a result as large as the input. The default type also demands a real gain and
    // reports kCompressionNone when there is none.
    if (m_type == kCompressionLzma) {
        if (result != kCompressionOk) {
            quorsdk::sdkFree(output);
            DCS_LOG("COMPRESSION FAILED WITH LZMA COMPRESSION METHOD");
            return result;
        }
    } else if (result != kCompressionOk || size >= m_inputSize) {
        *type = kCompressionNone;
        quorsdk::sdkFree(output);
        DCS_LOG("NO SUITABLE COMPRESSION METHOD FOUND");
        return kCompressionFailed;
    }
    // From here the object owns the block, and releaseResult frees it.
    m_compressed = output;
    m_compressedSize = size;
    m_offsets.swap(offsets);
    *type = kCompressionLzma;
    *compressedSize = size;
    return kCompressionOk;
}

int Compressor::getChunk(std::uint32_t number, std::uint8_t *destination, std::uint32_t capacity,
                         std::uint32_t *length)
{
    // A null destination is allowed with capacity 0, which lets a caller ask for the length alone.
    if (!length || (!destination && capacity)) return kInvalidArgument;
    *length = 0;
    if (!m_compressed) {
        DCS_LOG("COMPRESSED DATA NOT FOUND");
        return kNoCompressedData;
    }
    if (number == 0 || number > m_offsets.size()) {
        DCS_LOG("CHUNK ID SHOULD BE GREATER THAN 0 AND LESS THAN INPUT BUFFER SIZE / CHUNK SIZE");
        return kChunkOutOfRange;
    }
    const std::uint32_t start = m_offsets[number - 1];
    // A chunk ends where the next begins; the last one has no successor and ends with the data.
    const std::uint32_t end = number < m_offsets.size() ? m_offsets[number] : m_compressedSize;
    *length = end - start;
    // *length already holds the needed size, so the caller can come back with a larger buffer.
    if (*length > capacity) {
        DCS_LOG("DESTINATION BUFFER SMALLER THAN CHUNK");
        return kChunkOutOfRange;
    }
    std::memcpy(destination, m_compressed + start, *length);
    return kCompressionOk;
}

int Compressor::getGlobalDictionary(std::uint8_t *destination, std::uint32_t capacity,
                                    std::uint32_t *length)
{
    if (!length || (!destination && capacity)) return kInvalidArgument;
    *length = 0;
    if (!m_dictionary || m_dictionaryLength == 0) {
        DCS_LOG("GLOBAL DICTIONARY NOT FOUND");
        return kNotFound;
    }
    *length = m_dictionaryLength;
    if (m_dictionaryLength > capacity) return kInvalidArgument;
    std::memcpy(destination, m_dictionary, m_dictionaryLength);
    return kCompressionOk;
}

}  // namespace datacompressionsdk
