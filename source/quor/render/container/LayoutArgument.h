// The shared records a layout pass hands down through doLayout: the layout state and the
// content flow both are layout arguments.
#ifndef QUOR_RENDER_CONTAINER_LAYOUTARGUMENT_H
#define QUOR_RENDER_CONTAINER_LAYOUTARGUMENT_H

namespace quor {

class LayoutArgument {
public:
    virtual ~LayoutArgument() {}
};

}  // namespace quor

#endif
