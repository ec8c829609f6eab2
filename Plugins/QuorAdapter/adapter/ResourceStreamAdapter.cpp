/*
 * Forwards the int-sized reads and the position and size queries of the SDK's stream interface to
 * a framework stream, whose ownership it shares.
 */
#include "ResourceStreamAdapter.h"

#include <utility>

namespace Vesk {
namespace Utils {

ResourceStreamToSimpleIStreamAdapter::ResourceStreamToSimpleIStreamAdapter(boost::shared_ptr<Types::ResourceStream> stream)
    : m_stream(std::move(stream))
{
}

ResourceStreamToSimpleIStreamAdapter::~ResourceStreamToSimpleIStreamAdapter() {}

int ResourceStreamToSimpleIStreamAdapter::read(void* buffer, int length)
{
    if (!m_stream || !buffer || length <= 0) return 0;
    int64_t const count = m_stream->read(buffer, length);
    // A count above length cannot be a valid result for this buffer, so it is reported as nothing
    // read; any other positive count fits an int because length does.
    return count > 0 && count <= length ? static_cast<int>(count) : 0;
}

bool ResourceStreamToSimpleIStreamAdapter::isValid()
{
    return m_stream && m_stream->isOpen();
}

bool ResourceStreamToSimpleIStreamAdapter::seek(int64_t position)
{
    return m_stream && m_stream->seek(position);
}

int64_t ResourceStreamToSimpleIStreamAdapter::tell()
{
    return m_stream ? m_stream->tell() : 0;
}

int64_t ResourceStreamToSimpleIStreamAdapter::getSize()
{
    return m_stream ? m_stream->getSize() : 0;
}

}  // namespace Utils
}  // namespace Vesk
