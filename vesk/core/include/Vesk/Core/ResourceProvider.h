#pragma once

#include <Vesk/Core/Export.h>

#include <string>

namespace Vesk {
namespace Types {
class ResourceStream;
}

namespace Core {

// Hands plug-ins the resources of a book by name, as byte streams.
class VESK_CORE_API ResourceProvider {
public:
    virtual ~ResourceProvider();
    // Whether the name resolves to a resource.
    virtual bool isValidResourceName(std::string const& name) const = 0;
    // A new stream the caller owns, or null when there is none.
    virtual Types::ResourceStream* createResourceStream(std::string const& name) = 0;
};

} // namespace Core
} // namespace Vesk
