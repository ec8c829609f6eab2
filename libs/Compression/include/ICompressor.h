// Compresses a memory buffer as a sequence of independently decodable LZMA chunks laid end
// to end, with a table of where each chunk starts so one chunk can be fetched alone.
#ifndef DATACOMPRESSIONSDK_ICOMPRESSOR_H
#define DATACOMPRESSIONSDK_ICOMPRESSOR_H

#include <cstdint>

#include "CompressionCommon.h"
#include "SDKExport.h"
#include "SharedPtr.h"

namespace datacompressionsdk {

class QUORSDK_API ICompressor {
public:
    // Sets the input (kept, not copied) and starts over: chunk size 0 (one chunk of the
    // whole input), type kCompressionC2, no compressed data. 6 for a null input or size 0.
    virtual int setInput(const std::uint8_t *input, std::uint32_t size) = 0;
    // 6 for 0 (the earlier size stays).
    virtual int setChunkSize(std::uint32_t size) = 0;
    // 6 for kCompressionNone.
    virtual int setCompressionType(int type) = 0;
    // Copies chunk `number` (from 1) into `destination` of `capacity` bytes and reports its
    // length. 9 without compressed data, 8 for a number out of range and, with the needed
    // length reported, for a capacity below it (a null destination with capacity 0 queries).
    virtual int getChunk(std::uint32_t number, std::uint8_t *destination, std::uint32_t capacity,
                         std::uint32_t *length) = 0;
    // 4 when no dictionary is held (the compressor never makes one).
    virtual int getGlobalDictionary(std::uint8_t *destination, std::uint32_t capacity,
                                    std::uint32_t *length) = 0;
    // Compresses the input; reports the type used and the compressed size.
    virtual int compress(int *type, std::uint32_t *compressedSize) = 0;
    virtual ~ICompressor();
};

QUORSDK_API int createCompressor(quorsdk::SharedPtr<ICompressor> &compressor);

}  // namespace datacompressionsdk

#endif
