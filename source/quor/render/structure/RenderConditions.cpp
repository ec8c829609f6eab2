#include "render/structure/RenderConditions.h"

namespace quor {

// The functions arrive with the render conditions; none is registered yet.
void registerRenderConditions() {}

}  // namespace quor
