/*
 * Places a book component inside the page that refers to it. Layout goes from the component_name
 * in the style to the document's component, then to a render component that works in this
 * container's containing box. What comes back is owned here as a child. The parent links and the
 * containing size must be set before doLayout, which reads both.
 */
#include "render/container/ComponentContent.h"

#include <memory>
#include <utility>

#include "Component.h"
#include "PropertyValue.h"
#include "interface/Document.h"
#include "interface/Log.h"
#include "render/container/LayoutResult.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderComponent.h"

namespace quor {

ComponentContent::ComponentContent(const RenderPropertyListPtr &properties) : Container(properties) {}

ComponentContent *ComponentContent::create(const RenderPropertyListPtr &properties)
{
    // Container's nothrow operator new turns a bad_alloc into null, so a failed allocation answers
    // null and no constructor runs.
    return new (std::nothrow) ComponentContent(properties);
}

ComponentContent::~ComponentContent() {}

int ComponentContent::getNestingDepth() const
{
    int depth = 0;
    // Starts at the parent: the outermost content answers 0, one inside two others 2.
    for (const Container *at = getParent(); at; at = at->getParent())
        if (dynamic_cast<const ComponentContent *>(at)) ++depth;
    return depth;
}

void ComponentContent::doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                                const std::shared_ptr<__ContentFlowIterator> &)
{
    out = LayoutResult();
    quorsdk::PropertyValue name = getProperty(quorsdk::kSym_component_name, quorsdk::PropertyValue());
    if (!name.isSymbol()) return;
    IDocument *document = state ? state->getDocument() : nullptr;
    if (!document) return;
    // Bounds the recursion when components contain one another; with a limit of n, depths 0 to n -
    // 1 are laid out.
    if (getNestingDepth() >= __RenderComponent::kMaxComponentNesting) {
        logError("component %d nested deeper than %d laid out empty\n", static_cast<int>(name.getPayload()),
                 __RenderComponent::kMaxComponentNesting);
        // Placed as an empty box, so that the contents around it go on.
        setContentSize(0, 0);
        out.setProperty(static_cast<quorsdk::SymbolID>(getId()), 1);
        return;
    }
    quorsdk::SharedPtr<quorsdk::IComponent> component =
        document->getComponent(static_cast<quorsdk::SymbolID>(name.getPayload()));
    if (!component) return;
    std::shared_ptr<__RenderComponent> renderer = std::make_shared<__RenderComponent>(state, this, component);
    const int answer = renderer->layout(Rectangle(0, 0, getContainingWidth(), getContainingHeight()), out);
    if (answer == __RenderComponent::kNothingDone) return;
    if (answer == __RenderComponent::kDoesNotFit) {
        out.setFlag(LayoutResult::kNothingPlaced, true);
        return;
    }
    std::unique_ptr<Container> child = renderer->takeContainer();
    if (!child) return;
    Container *adopted = child.release();
    // addChild takes ownership, so the raw pointer only serves the size reads below.
    addChild(adopted);
    setContentSize(adopted->getOuterWidth(), adopted->getOuterHeight());
}

}  // namespace quor
