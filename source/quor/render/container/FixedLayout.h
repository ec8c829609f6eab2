// Children placed by their own offsets: one positioned child taken from a flow, and the
// fixed layout that places every item of a flow that way.
#ifndef QUOR_RENDER_CONTAINER_FIXEDLAYOUT_H
#define QUOR_RENDER_CONTAINER_FIXEDLAYOUT_H

#include <memory>

#include "LayoutResult.h"

namespace quor {

class Container;
class __ContentFlowIterator;
class __LayoutState;

// Lays out the flow's current item as a child of the container in width x height and
// moves the flow past it. The laid-out child is handed to placed (empty when the item was
// skipped); the caller adds it or frees it.
LayoutResult layoutPositionedChild(LayoutResult &out, Container *container,
                                   const std::shared_ptr<__ContentFlowIterator> &flow, float width, float height,
                                   const std::shared_ptr<__LayoutState> &state, std::unique_ptr<Container> &placed);
// Every remaining item of the flow as a positioned child; the container takes the offered
// size, or with fitContent the extent of its children.
LayoutResult layoutFixed(LayoutResult &out, const std::shared_ptr<__LayoutState> &state, Container *container,
                         const std::shared_ptr<__ContentFlowIterator> &flow, float width, float height,
                         bool fitContent);

}  // namespace quor

#endif
