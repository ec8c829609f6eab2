/*
 * Defines the stream traits ahead of the included stream bodies, then an output stream over a byte
 * vector that it shares with others. Writing inserts at the stream's position, and seeking
 * shortens the vector to the new position.
 */
#include "SimpleOStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "FileSystemUtils.h"

namespace quorsdk {

namespace {

// What sets the SDK's output streams apart from the utility library's copy.
struct StreamTraits {
    static constexpr const char *kWriteMode = "wb";
    static void *allocZeroed(std::size_t n) { return sdkCalloc(1, n); }
    static void release(void *p) { sdkFree(p); }
};

}  // namespace

#include "OStreamBodies.inc"

// ---- SharedBuffer

__SimpleOStream_SharedBuffer::__SimpleOStream_SharedBuffer(const SharedPtr<ByteVector> &vector)
    : m_vector(vector), m_position(0)
{
}

int __SimpleOStream_SharedBuffer::write(const void *data, int length)
{
    if (!m_vector || !data) return 0;
    auto *from = static_cast<const unsigned char *>(data);
    // A negative length means zero-terminated text, stored without its terminator: "ab" with -1
    // adds two bytes.
    std::size_t n = length < 0 ? std::strlen(static_cast<const char *>(data)) : static_cast<std::size_t>(length);
    ByteVector &v = *m_vector;
    // Another holder may have shortened the vector since the last call, so the position is first
    // pulled back to its end.
    std::size_t at = std::min(static_cast<std::size_t>(m_position), v.size());
    try {
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), from, from + n);
    } catch (const std::bad_alloc &) {
        return 0;
    } catch (const std::length_error &) {
        return 0;
    }
    m_position = static_cast<int64_t>(at + n);
    return static_cast<int>(n);
}

bool __SimpleOStream_SharedBuffer::isValid()
{
    return true;
}

bool __SimpleOStream_SharedBuffer::seek(int64_t position)
{
    if (!m_vector || position < 0 || static_cast<uint64_t>(position) > m_vector->size()) return false;
    // Bytes behind the new position are dropped: seek(1) on {1, 2, 3} leaves {1}.
    m_vector->resize(static_cast<std::size_t>(position));
    m_position = position;
    return true;
}

int64_t __SimpleOStream_SharedBuffer::tell()
{
    return m_position;
}

}  // namespace quorsdk
