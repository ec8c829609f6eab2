/*
 * Adapts an SDK input stream to the gfx stream interface by forwarding each call. The read
 * position lives in the SDK stream; the reader keeps none of its own. Without a stream it behaves
 * as an empty one.
 */
#include "graphics/QuorSDKStreamingReader.h"

#include <algorithm>
#include <climits>

#include "SimpleIStream.h"

namespace quor {

QuorSDKStreamingReader::QuorSDKStreamingReader(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream)
    : m_stream(stream)
{
}

QuorSDKStreamingReader::~QuorSDKStreamingReader() = default;

size_t QuorSDKStreamingReader::read(void *buffer, size_t size)
{
    if (!m_stream || size == 0) return 0;
    if (buffer) {
        // The SDK takes an int count, so a larger request is cut to INT_MAX and comes back short.
        int count = m_stream->read(buffer, static_cast<int>(std::min<size_t>(size, INT_MAX)));
        return count > 0 ? static_cast<size_t>(count) : 0;
    }
    int64_t position = m_stream->tell();
    int64_t length = m_stream->getSize();
    if (position < 0 || position >= length) return 0;
    // At position 90 of 100, a skip of 25 becomes 10 and seeks to 100.
    uint64_t skip = std::min<uint64_t>(static_cast<uint64_t>(length - position), size);
    if (!m_stream->seek(position + static_cast<int64_t>(skip))) return 0;
    return static_cast<size_t>(skip);
}

bool QuorSDKStreamingReader::isAtEnd() const
{
    if (!m_stream) return true;
    int64_t length = m_stream->getSize();
    return length <= 0 || m_stream->tell() == length;
}

bool QuorSDKStreamingReader::rewind()
{
    if (m_stream) m_stream->seek(0);
    return true;
}

size_t QuorSDKStreamingReader::getLength() const
{
    int64_t length = m_stream ? m_stream->getSize() : 0;
    // A negative size would turn into a huge size_t.
    return length > 0 ? static_cast<size_t>(length) : 0;
}

}  // namespace quor
