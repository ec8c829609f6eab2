// Lets the SDK's Ion parser read a framework resource stream.
#ifndef QUORADAPTER_RESOURCESTREAMADAPTER_H
#define QUORADAPTER_RESOURCESTREAMADAPTER_H

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include <Vesk/Types/ResourceStream.h>

#include "UtilStreams.h"

namespace Vesk {
namespace Utils {

class ResourceStreamToSimpleIStreamAdapter : public fileutil::__ISimpleIStream {
public:
    // Holds the stream (a null one reads nothing).
    explicit ResourceStreamToSimpleIStreamAdapter(boost::shared_ptr<Types::ResourceStream> stream);
    ~ResourceStreamToSimpleIStreamAdapter() override;

    int read(void* buffer, int length) override;
    bool isValid() override;
    bool seek(int64_t position) override;
    int64_t tell() override;
    int64_t getSize() override;

private:
    boost::shared_ptr<Types::ResourceStream> m_stream;
};

}  // namespace Utils
}  // namespace Vesk

#endif
