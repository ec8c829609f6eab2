// The renderer's own condition functions and variables, registered with the document
// SDK's condition registries (which own them and free them when the SDK stops).
#ifndef QUOR_RENDER_STRUCTURE_RENDERCONDITIONS_H
#define QUOR_RENDER_STRUCTURE_RENDERCONDITIONS_H

namespace quor {

void registerRenderConditions();

}  // namespace quor

#endif
