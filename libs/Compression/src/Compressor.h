// The chunked LZMA compressor behind ICompressor.
#ifndef DATACOMPRESSIONSDK_COMPRESSOR_H
#define DATACOMPRESSIONSDK_COMPRESSOR_H

#include <cstdint>
#include <vector>

#include "ICompressor.h"
#include "SDKMemory.h"

namespace datacompressionsdk {

class Compressor : public ICompressor {
public:
    QUORSDK_DECLARE_ALLOCATION

    Compressor() = default;
    // The object frees raw blocks in its destructor, so a copy would free the same blocks a second
    // time.
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;
    ~Compressor() override;

    int setInput(const std::uint8_t *input, std::uint32_t size) override;
    int setChunkSize(std::uint32_t size) override;
    int setCompressionType(int type) override;
    int getChunk(std::uint32_t number, std::uint8_t *destination, std::uint32_t capacity,
                 std::uint32_t *length) override;
    int getGlobalDictionary(std::uint8_t *destination, std::uint32_t capacity,
                            std::uint32_t *length) override;
    int compress(int *type, std::uint32_t *compressedSize) override;

    std::uint32_t chunkSize() const { return m_chunkSize; }
    // Refers to the live member: the contents change with the next setInput or compress.
    const std::vector<std::uint32_t> &chunkOffsets() const { return m_offsets; }
    std::uint32_t compressedSize() const { return m_compressedSize; }

private:
    // Encodes the input chunk by chunk into `output` (capacity: the input size).
    int compressChunks(std::uint8_t *output, std::vector<std::uint32_t> &offsets,
                       std::uint32_t *size) const;
    void releaseResult();

    // Borrowed, not copied: the caller keeps the buffer alive and unchanged for as long as
    // compress may be called.
    const std::uint8_t *m_input = nullptr;
    std::uint32_t m_inputSize = 0;
    // 0 means one chunk for the whole input.
    std::uint32_t m_chunkSize = 0;
    // Start of each chunk within m_compressed, ascending from 0; empty exactly when there is no
    // compressed result.
    std::vector<std::uint32_t> m_offsets;
    // Allocated at the input size, of which the first m_compressedSize bytes are filled.
    std::uint8_t *m_compressed = nullptr;
    std::uint32_t m_compressedSize = 0;
    std::uint8_t *m_dictionary = nullptr;
    std::uint32_t m_dictionaryLength = 0;
    int m_type = kCompressionC2;
};

}  // namespace datacompressionsdk

#endif
