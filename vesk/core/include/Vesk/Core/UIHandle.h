#pragma once

#include <Vesk/Core/Export.h>

namespace Vesk {
namespace Core {

// The handle of one running input transaction. Handlers that keep per-transaction state
// derive their own handle from it. Dropping a handle ends nothing.
class VESK_CORE_API UIHandle {
public:
    UIHandle();
    virtual ~UIHandle();
    // Whether the handle stands for a routed transaction; false for a plain handle.
    virtual bool isDispatch() const;
};

} // namespace Core
} // namespace Vesk
