#include <Vesk/Core/UIHandle.h>

namespace Vesk {
namespace Core {

UIHandle::UIHandle() {}
UIHandle::~UIHandle() {}
bool UIHandle::isDispatch() const { return false; }

} // namespace Core
} // namespace Vesk
