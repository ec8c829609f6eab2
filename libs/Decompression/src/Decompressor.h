// The chunk decompressor behind IDecompressor.
#ifndef DATACOMPRESSIONSDK_DECOMPRESSOR_H
#define DATACOMPRESSIONSDK_DECOMPRESSOR_H

#include "IDecompressor.h"
#include "SDKMemory.h"

namespace datacompressionsdk {

// Holds just the borrowed dictionary between calls; decompress neither reads nor changes it.
class Decompressor : public IDecompressor {
public:
    QUORSDK_DECLARE_ALLOCATION

    int setGlobalDictionary(const std::uint8_t *dictionary, std::uint32_t size) override;
    int decompress(const std::uint8_t *source, std::uint32_t sourceLength, int type,
                   std::uint8_t *destination, std::uint32_t capacity,
                   std::uint32_t *length) override;

private:
    // Never freed here. Null until setGlobalDictionary accepts a dictionary; a refused call leaves
    // the earlier pointer and size in place.
    const std::uint8_t *m_dictionary = nullptr;
    std::uint32_t m_dictionarySize = 0;
};

}  // namespace datacompressionsdk

#endif
