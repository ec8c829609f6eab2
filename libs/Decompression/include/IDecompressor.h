// Decompresses one chunk made by ICompressor.
#ifndef DATACOMPRESSIONSDK_IDECOMPRESSOR_H
#define DATACOMPRESSIONSDK_IDECOMPRESSOR_H

#include <cstdint>

#include "CompressionCommon.h"
#include "SDKExport.h"
#include "SharedPtr.h"

namespace datacompressionsdk {

class QUORSDK_API IDecompressor {
public:
    // Keeps the dictionary (not owned; decompression does not use it). 6 for null or size 0.
    virtual int setGlobalDictionary(const std::uint8_t *dictionary, std::uint32_t size) = 0;
    // Decodes the chunk at `source` (type kCompressionLzma) into `destination` of `capacity`
    // bytes and reports the unpacked size. 6 for an empty source, 3 for another type or a
    // source shorter than the chunk header, 7 when decoding fails, the chunk is empty, its
    // filter flag is not 0 or it states more bytes than `capacity` (the stated size is then
    // reported; a null destination with capacity 0 queries it). Nothing is written beyond
    // `capacity`.
    virtual int decompress(const std::uint8_t *source, std::uint32_t sourceLength, int type,
                           std::uint8_t *destination, std::uint32_t capacity,
                           std::uint32_t *length) = 0;
    virtual ~IDecompressor();
};

QUORSDK_API int createDecompressor(quorsdk::SharedPtr<IDecompressor> &decompressor);

}  // namespace datacompressionsdk

#endif
