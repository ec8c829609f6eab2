/*
 * Serves reads from a block of bytes held by shared pointer, so duplicates share the bytes while
 * each keeps its own position.
 */
#include "gfx/Stream.h"

#include <algorithm>
#include <cstring>

namespace gfx {

Stream::~Stream() = default;

MemoryStream::MemoryStream(const void *data, size_t length)
{
    auto bytes = std::make_shared<std::vector<unsigned char>>(length);
    if (length && data) std::memcpy(bytes->data(), data, length);
    m_data = std::move(bytes);
}

MemoryStream::MemoryStream(std::shared_ptr<const std::vector<unsigned char>> data) : m_data(std::move(data)) {}

size_t MemoryStream::read(void *buffer, size_t size)
{
    // The inner min stops the unsigned subtraction from wrapping: at 950 of 1000 a request for 100
    // gives 50, and at the end it gives 0.
    size_t count = std::min(size, m_data->size() - std::min(m_position, m_data->size()));
    if (buffer && count) std::memcpy(buffer, m_data->data() + m_position, count);
    m_position += count;
    return count;
}

bool MemoryStream::rewind()
{
    m_position = 0;
    return true;
}

std::unique_ptr<Stream> MemoryStream::duplicate() const
{
    return std::unique_ptr<Stream>(new MemoryStream(m_data));
}

}  // namespace gfx
