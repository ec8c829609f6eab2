// A gfx stream over an SDK input stream, through which decoders read book resources.
#ifndef QUOR_GRAPHICS_QUORSDKSTREAMINGREADER_H
#define QUOR_GRAPHICS_QUORSDKSTREAMINGREADER_H

#include "SharedPtr.h"
#include "gfx/Stream.h"

namespace quorsdk {
class __ISimpleIStream;
}

namespace quor {

class QuorSDKStreamingReader : public gfx::Stream {
public:
    explicit QuorSDKStreamingReader(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream);
    ~QuorSDKStreamingReader() override;

    // Without a buffer skips up to size bytes, never past the end.
    size_t read(void *buffer, size_t size) override;
    // Also true for an empty stream or none.
    bool isAtEnd() const override;
    bool rewind() override;
    bool hasLength() const override { return true; }
    size_t getLength() const override;

private:
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> m_stream;
};

}  // namespace quor

#endif
