/*
 * Holds a block of bytes together with the function that frees it. OwnBuffer takes ownership on
 * construction or reset, and hands the block to its release function when it is replaced or the
 * buffer is destroyed.
 */
#include <Vesk/Types/Buffer.h>

#include <Vesk/Core/Exception.h>

namespace Vesk {
namespace Types {

Buffer::~Buffer() {}

OwnBuffer::OwnBuffer() : m_data(nullptr), m_size(0) {}

OwnBuffer::OwnBuffer(unsigned char* data, uint32_t size, ReleaseFunction release)
    : m_data(nullptr), m_size(0)
{
    if (data && !release)
        throw Core::InvalidArgument();
    m_data = data;
    m_size = size;
    m_release = release;
}

unsigned char const* OwnBuffer::getData() const { return m_data; }
uint32_t OwnBuffer::getSize() const { return m_size; }

OwnBuffer::~OwnBuffer()
{
    if (m_data && m_release)
        m_release(m_data);
}

void OwnBuffer::reset(unsigned char* data, uint32_t size, ReleaseFunction release)
{
    // Checked before anything changes, so a throw leaves the old block in place.
    if (data && !release)
        throw Core::InvalidArgument();
    // Passing the block already held must not free it; only its size and release function are
    // replaced.
    if (m_data && m_release && m_data != data)
        m_release(m_data);
    m_data = data;
    m_size = size;
    m_release = release;
}

unsigned char* OwnBuffer::getWritableData() { return m_data; }

} // namespace Types
} // namespace Vesk
