// The base of the renderer's layout containers.
#ifndef QUOR_RENDER_CONTAINER_CONTAINER_H
#define QUOR_RENDER_CONTAINER_CONTAINER_H

namespace quor {

class Container {
public:
    virtual ~Container() {}
};

}  // namespace quor

#endif
