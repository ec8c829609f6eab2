#pragma once

#include <Vesk/Core/Export.h>

#include <boost/core/noncopyable.hpp>
#include <boost/function.hpp>

#include <cstdint>

namespace Vesk {
namespace Types {

// A read-only run of bytes.
class VESK_CORE_API Buffer {
public:
    virtual unsigned char const* getData() const = 0;
    virtual uint32_t getSize() const = 0;
    virtual ~Buffer();
};

// A buffer that owns its bytes and frees them with the release function it was given.
// Not copyable: one owner releases the bytes once.
class VESK_CORE_API OwnBuffer : public Buffer, private boost::noncopyable {
public:
    typedef boost::function<void(unsigned char*)> ReleaseFunction;

    OwnBuffer();
    // Throws Vesk::Core::InvalidArgument for data without a release function.
    OwnBuffer(unsigned char* data, uint32_t size, ReleaseFunction release);

    unsigned char const* getData() const override;
    uint32_t getSize() const override;
    // Frees the bytes with the release function, when one is set.
    ~OwnBuffer() override;
    // The same check as the constructor, then the old bytes are freed and the new ones taken.
    virtual void reset(unsigned char* data, uint32_t size, ReleaseFunction release);
    virtual unsigned char* getWritableData();

private:
    unsigned char* m_data;
    uint32_t m_size;
    ReleaseFunction m_release;
};

} // namespace Types
} // namespace Vesk
