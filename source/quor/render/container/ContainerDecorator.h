// Decorators add generated containers to a laid-out container. The plug-in decorator makes
// a plug-in frame for each decoration entry of its type and lays it out with the arguments
// the decorated container's own layout received; the full-page form covers a fixed page.
// A decorator lives on the stack of one layout step; the frames it makes stay in the tree.
#ifndef QUOR_RENDER_CONTAINER_CONTAINERDECORATOR_H
#define QUOR_RENDER_CONTAINER_CONTAINERDECORATOR_H

#include <cstdint>
#include <memory>

#include "interface/Decorations.h"
#include "render/container/QuorTransform.h"

namespace quor {

class Container;
class __ContentFlowIterator;
class __LayoutState;

class ContainerDecorator {
public:
    // The container is not owned and outlives the decorator.
    explicit ContainerDecorator(Container *target) : m_target(target) {}
    // What was made for the entry (it stays attached to the target), or null.
    virtual Container *decorate(const ContentDecorationEntry &entry) = 0;

protected:
    ~ContainerDecorator() {}
    Container *m_target;
};

class PluginContainerDecorator : public ContainerDecorator {
public:
    // Holds one reference on each layout argument until it goes.
    PluginContainerDecorator(Container *target, std::shared_ptr<__LayoutState> state,
                             std::shared_ptr<__ContentFlowIterator> flow);

    Container *decorate(const ContentDecorationEntry &entry) override { return createPluginContainer(entry); }
    // Null for an entry of another type or without a payload. Otherwise a plug-in frame
    // (position fixed) named by the payload, spanning the entry's positions, added to the
    // target under its id, laid out in the bounds at their origin. Creation and layout
    // failures propagate.
    virtual Container *createPluginContainer(const ContentDecorationEntry &entry);
    // The kind of the plug-in ids made, the entry type taken, and the frame's bounds.
    virtual int32_t getPluginIdMode() const = 0;
    virtual int32_t getDecorationType() const = 0;
    virtual Rectangle getPluginBounds(const ContentDecorationEntry &entry) const = 0;

    // The same operations under their other names.
    Container *createDecoration(const ContentDecorationEntry &entry) { return createPluginContainer(entry); }
    int32_t getPluginIdKind() const { return getPluginIdMode(); }
    int32_t getPlacementKind() const { return getDecorationType(); }
    Rectangle getPlacementRect(const ContentDecorationEntry &entry) const { return getPluginBounds(entry); }

protected:
    ~PluginContainerDecorator();

private:
    std::shared_ptr<__LayoutState> m_state;
    std::shared_ptr<__ContentFlowIterator> m_flow;
};

// Plug-in placements (type 6) over the whole fixed page: dynamic ids of kind 1, bounds
// {0, 0, fixed_width, fixed_height} of the target.
class FixedFormatVortaFullpageDecorator final : public PluginContainerDecorator {
public:
    using PluginContainerDecorator::PluginContainerDecorator;
    ~FixedFormatVortaFullpageDecorator() {}

    int32_t getPluginIdMode() const override { return 1; }
    int32_t getDecorationType() const override { return 6; }
    Rectangle getPluginBounds(const ContentDecorationEntry &entry) const override;
};

// The plug-in placements the document's provider reports between the container's first and
// last positions, each made by a full-page decorator over the container; the entries are
// handed back to the provider on every way out. Nothing without a provider.
void decorateScaleFitPage(Container &container, const std::shared_ptr<__LayoutState> &state,
                          const std::shared_ptr<__ContentFlowIterator> &flow);

}  // namespace quor

#endif
