// Sequential byte sources for decoders.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "gfx/Export.h"

namespace gfx {

class GFX_API Stream {
public:
    virtual ~Stream();
    // Up to size bytes into buffer; a null buffer skips them. Answers the count moved.
    virtual size_t read(void *buffer, size_t size) = 0;
    size_t skip(size_t size) { return read(nullptr, size); }
    virtual bool isAtEnd() const = 0;
    // Back to the start; false when the stream cannot.
    virtual bool rewind() { return false; }
    virtual bool hasLength() const { return false; }
    virtual size_t getLength() const { return 0; }
    // A new stream over the same bytes from the start, or none.
    virtual std::unique_ptr<Stream> duplicate() const { return nullptr; }
};

// Bytes held in memory, shared with its duplicates.
class GFX_API MemoryStream : public Stream {
public:
    MemoryStream() : MemoryStream(nullptr, 0) {}
    // Copies the bytes.
    MemoryStream(const void *data, size_t length);

    size_t read(void *buffer, size_t size) override;
    bool isAtEnd() const override { return m_position >= m_data->size(); }
    bool rewind() override;
    bool hasLength() const override { return true; }
    size_t getLength() const override { return m_data->size(); }
    std::unique_ptr<Stream> duplicate() const override;

    size_t getPosition() const { return m_position; }

private:
    explicit MemoryStream(std::shared_ptr<const std::vector<unsigned char>> data);
    std::shared_ptr<const std::vector<unsigned char>> m_data;
    size_t m_position = 0;
};

}  // namespace gfx
