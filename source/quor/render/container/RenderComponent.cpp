/*
 * Lays one component of the book out in the flow of a section. setContent chooses an alternative,
 * builds a container for its structure and links the property lists; layoutInto then measures that
 * container, places it in the offered space and merges the result into the caller's. The two steps
 * share the container and the structure, so layoutInto does nothing until setContent has
 * succeeded. While the container is laid out, the stories it names are answered by
 * createContentFlow. An attempt that does not fit or is aborted drops the container, so a new
 * setContent has to build it again.
 */
#include "render/container/RenderComponent.h"

#include <memory>
#include <new>
#include <typeinfo>
#include <utility>

#include "PropertyList.h"
#include "PropertyValue.h"
#include "StoryLine.h"
#include "interface/Document.h"
#include "render/container/ComponentContent.h"
#include "render/container/Container.h"
#include "render/container/ContentFlow.h"
#include "render/container/IconContent.h"
#include "render/container/LayoutPolicy.h"
#include "render/container/LayoutResult.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/container/TextContent.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/ReflowableComponent.h"
#include "render/structure/RenderConditions.h"
#include "render/structure/RenderDocSection.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {

// A missing state or paginator gives an empty section, which the constructor passes on to its base
// as it is.
std::shared_ptr<__RenderDocSection> sectionOf(const std::shared_ptr<__LayoutState> &state)
{
    std::shared_ptr<__AdaptiveLayoutState> paginator = state ? state->getPaginator() : nullptr;
    return paginator ? paginator->getSection() : nullptr;
}

// A copy of the structure tree with property lists of its own. Attaching a container
// re-parents its structure's list, so a component laid out inside itself over the same
// lists would link them into a cycle. Below kMaxSearchDepth levels children are left out.
quorsdk::SharedPtr<quorsdk::IStructure> copyTree(const quorsdk::SharedPtr<quorsdk::IStructure> &structure, int level)
{
    if (!structure) return structure;
    quorsdk::SharedPtr<quorsdk::IStructure> copy = structure->clone();
    if (!copy) return copy;
    // getPropertyList hands out a reference, so the assignment replaces the list inside the copy.
    // A structure without a list leaves the copy as clone() made it.
    if (const quorsdk::SharedPtr<quorsdk::__PropertyList> &own = structure->getPropertyList())
        copy->getPropertyList() = own->clone();
    // Any children that came along with the clone go first, so the loop below leaves only
    // recursive copies with lists of their own.
    copy->removeAllChildren();
    // The root is level 0, so a node at level kMaxSearchDepth is still copied but stays childless.
    // This also bounds the recursion.
    if (level >= Container::kMaxSearchDepth) return copy;
    for (const quorsdk::SharedPtr<quorsdk::IStructure> &child : structure->getChildren())
        if (quorsdk::SharedPtr<quorsdk::IStructure> made = copyTree(child, level + 1)) copy->appendChild(made);
    return copy;
}

// The content lies inside another component content.
bool isNested(const Container *content)
{
    // The walk starts at the parent, so a content that is itself a component content does not
    // count as nested in itself.
    for (const Container *at = content ? content->getParent() : nullptr; at; at = at->getParent())
        if (dynamic_cast<const ComponentContent *>(at)) return true;
    return false;
}

}  // namespace

quorsdk::SharedPtr<quorsdk::IConditionalLayout> selectAlternative(const quorsdk::ConditionalLayoutVector &alternatives,
                                                                  quorsdk::ICondition::IConditionContext *context)
{
    if (alternatives.empty()) return quorsdk::SharedPtr<quorsdk::IConditionalLayout>();
    // With three alternatives, 0 and 1 are tested and 2 is the fallback; with a single one the
    // loop does not run. The empty check above is what makes back() valid.
    for (size_t i = 0; i + 1 < alternatives.size(); ++i) {
        const quorsdk::SharedPtr<quorsdk::IConditionalLayout> &alternative = alternatives[i];
        if (!alternative) continue;
        PropertyValue value = alternative->evaluate(context);
        if (!value.isUnset() && value.getPayload() != 0) return alternative;
    }
    return alternatives.back();
}

__RenderComponent::__RenderComponent(const std::shared_ptr<__LayoutState> &state, Container *content,
                                     const quorsdk::SharedPtr<quorsdk::IComponent> &component)
    : __ReflowableComponent(sectionOf(state), content), m_outerState(state), m_component(component)
{
}

__RenderComponent::~__RenderComponent() {}

quorsdk::SharedPtr<quorsdk::IComponentLayout> __RenderComponent::findComponentLayout() const
{
    // The state the component was asked from is preferred; the component's own layout state is
    // only the substitute when that one has no document.
    IDocument *document = m_outerState ? m_outerState->getDocument() : nullptr;
    if (!document && m_layoutState) document = m_layoutState->getDocument();
    quorsdk::SharedPtr<quorsdk::__PropertyList> own =
        m_component ? m_component->getPropertyList() : quorsdk::SharedPtr<quorsdk::__PropertyList>();
    PropertyValue name = own ? own->getProperty(quorsdk::kSym_layout) : PropertyValue();
    if (!document || !name.isSymbol()) return quorsdk::SharedPtr<quorsdk::IComponentLayout>();
    return document->getComponentLayout(static_cast<SymbolID>(name.getPayload()));
}

quorsdk::SharedPtr<quorsdk::IConditionalLayout> __RenderComponent::selectAlternative()
{
    return selectAlternative(findComponentLayout());
}

quorsdk::SharedPtr<quorsdk::IConditionalLayout> __RenderComponent::selectAlternative(
    const quorsdk::SharedPtr<quorsdk::IComponentLayout> &layout)
{
    if (!layout) return quorsdk::SharedPtr<quorsdk::IConditionalLayout>();
    __RenderPropertyList *properties = m_properties.get();
    // In setContent the properties already exist here. A direct call before that has only the
    // content's list to test conditions against.
    if (!properties && m_content) properties = m_content->getRenderProperties().get();
    RenderConditionContext context(properties, m_outerState.get(), m_outerState);
    return quor::selectAlternative(layout->getLayouts(), &context);
}

// Makes the list that conditions are evaluated over, so setContent calls it before it selects an
// alternative.
void __RenderComponent::makeProperties()
{
    const quorsdk::SharedPtr<quorsdk::__PropertyList> own =
        m_component ? m_component->getPropertyList() : quorsdk::SharedPtr<quorsdk::__PropertyList>();
    const RenderPropertyListPtr parent = m_outerState ? m_outerState->getPropertyList() : RenderPropertyListPtr();
    // The list is cloned because it is re-parented and given defaults later; done on the
    // component's own list, that would change the book's data.
    const quorsdk::SharedPtr<quorsdk::__PropertyList> copy =
        own ? own->clone() : quorsdk::SharedPtr<quorsdk::__PropertyList>();
    m_properties = copy ? __RenderPropertyList::makeForAttach(parent ? parent->getContext() : nullptr, copy)
                        : __RenderPropertyList::create(m_outerState ? m_outerState->getBook().get() : nullptr);
    // This parent is provisional: it lets conditions see the layout state's values until
    // setContent moves the list under the new container's.
    if (m_properties && parent) m_properties->setParent(parent);
}

int __RenderComponent::setContent(Container *content)
{
    // Asking again for the same content is cheap as long as the container has not been taken or
    // dropped.
    if (m_container && content == m_content) return kContentSet;
    // Container, structure, alternative and position are reset before anything can fail, so an
    // early return leaves none of them over from the previous content.
    dropContainer();
    m_content = content;
    m_structure.reset();
    m_node.reset();
    m_position = quorsdk::kSym_default;
    std::shared_ptr<__AdaptiveLayoutState> paginator = m_layoutState ? m_layoutState->getPaginator() : nullptr;
    if (!paginator) return kNothingDone;
    // The component's own contents answer the stories its alternative names.
    paginator->setOwnerComponent(weak_from_this());
    m_componentLayout = findComponentLayout();
    if (!m_componentLayout) return kNothingDone;
    makeProperties();
    m_node = selectAlternative(m_componentLayout);
    quorsdk::SharedPtr<quorsdk::IStructure> structure =
        m_node ? m_node->getStructure() : quorsdk::SharedPtr<quorsdk::IStructure>();
    if (!structure) return kNothingDone;
    // Nested components lay out over lists of their own.
    if (isNested(content)) structure = copyTree(structure, 0);
    if (!structure) return kNothingDone;
    m_container = paginator->createContainerForContent(structure, content);
    if (!m_container) return kNothingDone;
    // The structure is kept only once its container exists; layoutInto makes its content flow from
    // the two together.
    m_structure = structure;
    const quorsdk::SharedPtr<quorsdk::__PropertyList> own =
        m_component ? m_component->getPropertyList() : quorsdk::SharedPtr<quorsdk::__PropertyList>();
    const PropertyValue name = own ? own->getProperty(quorsdk::kSym_component_name) : PropertyValue();
    if (name.isSymbol()) m_container->setComponentName(static_cast<SymbolID>(name.getPayload()));
    if (m_properties) {
        setComponentDefaults(*m_properties, content ? content->getStringTable() : nullptr);
        // The defaults are set and the parent is switched before position is read, so an inherited
        // position comes from the container's list. A value that is not a symbol leaves the
        // default set above.
        m_properties->setParent(m_container->getRenderProperties());
        const PropertyValue position =
            m_properties->getProperty(quorsdk::kSym_position, PropertyValue::initSymbol(quorsdk::kSym_default));
        if (position.isSymbol()) m_position = static_cast<SymbolID>(position.getPayload());
    }
    return kContentSet;
}

std::shared_ptr<__ContentFlowIterator> __RenderComponent::createContentFlow(SymbolID name)
{
    std::shared_ptr<__AdaptiveLayoutState> paginator = m_layoutState ? m_layoutState->getPaginator() : nullptr;
    if (!paginator || !m_component) return nullptr;
    // The flows are given the paginator as a weak pointer, so the pointer passed does not itself
    // keep the paginator alive.
    const std::weak_ptr<LayoutFlowOwner> owner = paginator;
    if (quorsdk::SharedPtr<quorsdk::IStoryLine> story = m_component->getContent(name))
        return std::make_shared<__ContentFlowIterator>(owner, static_cast<FlowKey>(name), story);
    const quorsdk::SharedPtr<quorsdk::__PropertyList> own = m_component->getPropertyList();
    const PropertyValue value = own ? own->getProperty(name) : PropertyValue();
    std::shared_ptr<__ContentFlowIterator> flow;
    if (value.isSymbol()) flow = m_layoutState->createStorylineFlow(static_cast<SymbolID>(value.getPayload()), owner);
    // This also catches a property that names a storyline which cannot be found: if property A
    // holds symbol B, storyline B is tried first and then storyline A.
    if (!flow) flow = m_layoutState->createStorylineFlow(name, owner);
    return flow;
}

int __RenderComponent::layoutInto(const Rectangle &space, LayoutResult &context)
{
    std::shared_ptr<__AdaptiveLayoutState> paginator = m_layoutState ? m_layoutState->getPaginator() : nullptr;
    if (m_position == quorsdk::kSym_footnote) {
        // Only a plain text content takes footnote lines.
        TextContent *text =
            m_content && typeid(*m_content) == typeid(TextContent) ? static_cast<TextContent *>(m_content) : nullptr;
        if (!text || !m_container || !paginator) return kNothingDone;
        // The container is taken out of the component and destroyed on return. The lines go to the
        // caller through context, and kNothingDone says that there is no container to collect.
        const std::unique_ptr<Container> container = takeContainer();
        text->layoutFootnote(context, paginator->createContentFlowIterator(m_structure, kDefaultFlowKey));
        return kNothingDone;
    }
    if (!m_container || !paginator || space.width == 0) {
        dropContainer();
        return kNothingDone;
    }
    lendPolicyToPage();
    std::shared_ptr<LayoutPolicy> policy = m_container->getLayoutPolicy();
    bool widthFits = true, heightFits = true;
    m_container->layout(space.width, space.height, &widthFits, &heightFits);
    // Overflow in a direction is accepted only if a policy exists and allows it; without a policy
    // both height and width must fit.
    if ((!heightFits && !(policy && policy->acceptsMainOverflow())) ||
        (!widthFits && !(policy && policy->acceptsCrossOverflow()))) {
        dropContainer();
        return kDoesNotFit;
    }
    const float marginTop = m_container->resolveMarginTop(), marginLeft = m_container->resolveMarginLeft();
    // The margins are added to the origin of the space: a left margin of 10 in a space starting at
    // x 100 puts the container at 110.
    m_container->setOffsets(marginLeft + space.x, marginTop + space.y);
    // The result is collected locally, so an aborted or empty layout leaves the caller's context
    // untouched.
    LayoutResult result;
    m_container->doLayout(result, m_layoutState, paginator->createContentFlowIterator(m_structure, kDefaultFlowKey));
    if (result.hasFlag(LayoutResult::kAborted)) {
        dropContainer();
        return kNothingDone;
    }
    if (isNothingFitted(result)) {
        dropContainer();
        return kDoesNotFit;
    }
    // Set once more after doLayout, so that the final place is this one whatever the layout did to
    // the offsets.
    m_container->setOffsets(marginLeft + space.x, marginTop + space.y);
    // Completeness is asked before clear(), while the paginator still holds the state of this
    // layout.
    if (!paginator->isComplete()) appendContinuationMark();
    paginator->clear();
    context.merge(std::move(result));
    return kDone;
}

void __RenderComponent::appendContinuationMark()
{
    const RenderPropertyListPtr &list = m_container->getRenderProperties();
    const quorsdk::__PropertyList *own = list ? list->getPropertyList().get() : nullptr;
    // Its list is made a child of the container's as it is attached.
    RenderPropertyListPtr properties = __RenderPropertyList::create(own ? own->owner : nullptr);
    if (!properties) return;
    // If there is no memory for the icon the component is still delivered, only without its mark.
    std::unique_ptr<IconContent> mark(new (std::nothrow) IconContent(kContinuationIcon, properties));
    if (!mark) return;
    mark->setParent(m_container.get());
    mark->layout(kContinuationIconSize, kContinuationIconSize, nullptr, nullptr);
    // The icon's own result is discarded and does not enter the one layoutInto merges. Until
    // release() below, the unique_ptr owns the icon; then the container does.
    LayoutResult placed;
    mark->doLayout(placed, m_layoutState, nullptr);
    m_container->addChild(mark.release());
}

}  // namespace quor
