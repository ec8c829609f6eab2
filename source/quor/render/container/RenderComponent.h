// A named component of the book laid out in the flow of a section: it picks one of the
// component's layout alternatives, lays it out over the component's own contents and hands
// the container it produced to the component content that asked for it.
#ifndef QUOR_RENDER_CONTAINER_RENDERCOMPONENT_H
#define QUOR_RENDER_CONTAINER_RENDERCOMPONENT_H

#include <cstdint>
#include <memory>

#include "Component.h"
#include "ICondition.h"
#include "PageLayouts.h"
#include "SharedPtr.h"
#include "render/structure/ReflowableComponent.h"

namespace quor {

class __RenderComponent : public __ReflowableComponent {
public:
    // What layout answers: nothing was done, the component does not fit the space or placed
    // nothing in it, or it was laid out (the container waits to be taken).
    enum ComponentOutcome : int { kNothingDone = 0, kDoesNotFit = 1, kDone = 4 };
    // Component contents nest at most this deep; deeper ones lay out empty.
    static const int kMaxComponentNesting = 8;
    // The icon that marks a component continued on a later page, and its box.
    static constexpr uint32_t kContinuationIcon = 3;
    static constexpr float kContinuationIconSize = 32.0f;

    // Over the section of the layout state's paginator; the content is the container that
    // asks for the component (not owned).
    __RenderComponent(const std::shared_ptr<__LayoutState> &state, Container *content,
                      const quorsdk::SharedPtr<quorsdk::IComponent> &component);
    ~__RenderComponent() override;

    // Builds the container of the selected alternative under the content: kContentSet, or
    // kNothingDone when there is none to build. The same content again keeps the container.
    // The component's properties become a copy of its own list under the layout state's,
    // with position and float inherit and grid_system "1" unless it has them, and then
    // inherit from the container's list. The container takes the component's name.
    int setContent(Container *content) override;
    // A footnote lays its content out as lines of the text content; anything else lays its
    // container out in the space, moved by the space's origin. A container whose content
    // goes on (the component's layout state is not complete) ends in a continuation icon.
    int layoutInto(const Rectangle &space, LayoutResult &context) override;

    // The alternative to lay out among the component's: the first but the last whose
    // condition holds in the context of the layout state and the component's properties
    // (the content's before setContent made them), else the last one untested.
    quorsdk::SharedPtr<quorsdk::IConditionalLayout> selectAlternative();
    const quorsdk::SharedPtr<quorsdk::IComponent> &getComponent() const { return m_component; }
    // The component's position (default `default`) as setContent read it; a footnote is laid
    // out as lines of the text content that asked for it rather than in a container.
    quorsdk::SymbolID getPosition() const { return m_position; }
    // The component layout its `layout` names and the alternative setContent chose; empty
    // until then.
    const quorsdk::SharedPtr<quorsdk::IComponentLayout> &getComponentLayout() const { return m_componentLayout; }
    const quorsdk::SharedPtr<quorsdk::IConditionalLayout> &getNode() const { return m_node; }
    // The flow of one of the component's named parts: its content of that name, else the
    // storyline its property of that name names, else the storyline of the name itself;
    // empty when there is none.
    std::shared_ptr<__ContentFlowIterator> createContentFlow(quorsdk::SymbolID name) override;

private:
    // The component layout its `layout` property names; empty without one.
    quorsdk::SharedPtr<quorsdk::IComponentLayout> findComponentLayout() const;
    quorsdk::SharedPtr<quorsdk::IConditionalLayout> selectAlternative(
        const quorsdk::SharedPtr<quorsdk::IComponentLayout> &layout);
    // The properties over a copy of the component's list, under the layout state's list.
    void makeProperties();
    // Appends the continuation icon to the laid-out container.
    void appendContinuationMark();

    // The layout state the component was asked from, and the component.
    std::shared_ptr<__LayoutState> m_outerState;
    quorsdk::SharedPtr<quorsdk::IComponent> m_component;
    quorsdk::SharedPtr<quorsdk::IComponentLayout> m_componentLayout;
    quorsdk::SharedPtr<quorsdk::IConditionalLayout> m_node;
    quorsdk::SharedPtr<quorsdk::IStructure> m_structure;
    quorsdk::SymbolID m_position = quorsdk::kSym_default;
};

// The first of the alternatives but the last whose condition is neither unset nor false in
// the context, else the last one without testing it; empty for an empty list.
quorsdk::SharedPtr<quorsdk::IConditionalLayout> selectAlternative(
    const quorsdk::ConditionalLayoutVector &alternatives,
    quorsdk::ICondition::IConditionContext *context);

}  // namespace quor

#endif
