// The container of a structure of type component: it asks the document for the component
// its component_name names, has it laid out in its own containing box and adopts the
// container the component produced as its only child.
#ifndef QUOR_RENDER_CONTAINER_COMPONENTCONTENT_H
#define QUOR_RENDER_CONTAINER_COMPONENTCONTENT_H

#include "render/container/Container.h"

namespace quor {

class ComponentContent : public Container {
public:
    explicit ComponentContent(const RenderPropertyListPtr &properties = RenderPropertyListPtr());
    static ComponentContent *create(const RenderPropertyListPtr &properties);
    ~ComponentContent() override;

    // An empty result without a symbol component_name or for an unknown component; 0x04
    // when the component does not fit; otherwise the component's result, its container the
    // child and the content size its outer size. Below as many component contents as may
    // nest, the content is placed empty.
    void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                  const std::shared_ptr<__ContentFlowIterator> &flow) override;

    // The component contents above this one.
    int getNestingDepth() const;
};

}  // namespace quor

#endif
