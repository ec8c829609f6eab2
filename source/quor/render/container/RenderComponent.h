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
    // What layout answers: nothing was done, the component does not fit the space, or it was
    // laid out (the container waits to be taken).
    enum ComponentOutcome : int { kNothingDone = 0, kDoesNotFit = 1, kDone = 3 };
    // Component contents nest at most this deep; deeper ones lay out empty.
    static const int kMaxComponentNesting = 8;

    // Over the section of the layout state's paginator; the content is the container that
    // asks for the component (not owned).
    __RenderComponent(const std::shared_ptr<__LayoutState> &state, Container *content,
                      const quorsdk::SharedPtr<quorsdk::IComponent> &component);
    ~__RenderComponent() override;

    // Builds the container of the selected alternative under the content: kContentSet, or
    // kNothingDone when there is none to build. The same content again keeps the container.
    int setContent(Container *content) override;
    int layoutInto(const Rectangle &space, LayoutResult &context) override;

    // The alternative to lay out among the component's: the first but the last whose
    // condition holds in the context of the layout state, else the last one untested.
    quorsdk::SharedPtr<quorsdk::IConditionalLayout> selectAlternative();
    const quorsdk::SharedPtr<quorsdk::IComponent> &getComponent() const { return m_component; }
    // The component's position (default `default`) as setContent read it; a footnote is laid
    // out as lines of the text content that asked for it rather than in a container.
    quorsdk::SymbolID getPosition() const { return m_position; }
    // The flow of one of the component's named parts: its content of that name, else the
    // storyline its property of that name names, else the storyline of the name itself;
    // empty when there is none.
    std::shared_ptr<__ContentFlowIterator> createContentFlow(quorsdk::SymbolID name);

private:
    // The layout state the component was asked from, and the component.
    std::shared_ptr<__LayoutState> m_outerState;
    quorsdk::SharedPtr<quorsdk::IComponent> m_component;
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
