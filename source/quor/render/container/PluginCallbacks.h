// What the host implements to show interactive objects over the page: a handler that makes
// one handle per plug-in frame, and the handle the renderer keeps informed of the frame's
// state, reading positions and screen coordinates.
#ifndef QUOR_RENDER_CONTAINER_PLUGINCALLBACKS_H
#define QUOR_RENDER_CONTAINER_PLUGINCALLBACKS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "Position.h"
#include "render/container/QuorTransform.h"

namespace quor {
namespace Callbacks {
namespace Plugin {

namespace Lifecycle {
enum en { kRemoved = 0, kHidden = 1, kShown = 4 };
}

// What a handle is initialised with.
struct InitialState {
    uint32_t version = 1;
    uint32_t resourceId = 0;  // the manifest symbol, else the resource name
    quorsdk::Position startPosition;
    quorsdk::Position endPosition;
    std::vector<uint8_t> name;  // the dynamic id's name, no terminator; empty otherwise
    int32_t idKind = 0;
    // The frame on screen. The host takes its own rectangle when x or y is not a number
    // and scale 1 when the scale is not one.
    double x = 0;
    double y = 0;
    double reserved[2] = {0, 0};
    double width = 0;
    double height = 0;
    double scale = 1;
    int32_t flowIndex = 0;  // the host stacks frames by flowIndex + 1
    uint32_t contentId = 0;
    // What the frame starts as; the manager shows it after initialising the handle.
    Lifecycle::en lifecycle = Lifecycle::kHidden;
};

// One hosted plug-in instance.
class Handle {
public:
    virtual ~Handle() {}
    virtual void initialize(const InitialState &state) = 0;
    virtual void updateLifecycle(Lifecycle::en state) = 0;
    virtual void updateQuorPosition(const quorsdk::Position &position) = 0;
    virtual void updateCoords(double x, double y, double width, double height, double scale) = 0;
    virtual void updateScreenZ(unsigned z) = 0;
    virtual void updatePlacement(const Rectangle &rect) { (void)rect; }
    virtual void getState(std::vector<unsigned char> &out) = 0;
};

class Handler {
public:
    virtual ~Handler() {}
    // Leaves out empty when the host does not host the plug-in.
    virtual void createPlugin(std::shared_ptr<Handle> &out) = 0;
};

}  // namespace Plugin
}  // namespace Callbacks
}  // namespace quor

#endif
