#pragma once

#include <Vesk/Core/Export.h>

#include <cstdint>

namespace Vesk {
namespace Types {

// A readable byte stream of a book resource (the cover, images). The slot order of the
// operations is shared with the plug-ins that implement it.
class VESK_CORE_API ResourceStream {
public:
    // Reads up to count bytes into buffer; answers the number read.
    virtual int64_t read(void* buffer, int64_t count) = 0;
    virtual bool isOpen() = 0;
    // Moves to an absolute position; false when it cannot.
    virtual bool seek(int64_t position) = 0;
    virtual int64_t tell() = 0;
    virtual int64_t getSize() = 0;
    virtual ~ResourceStream();
};

} // namespace Types
} // namespace Vesk
