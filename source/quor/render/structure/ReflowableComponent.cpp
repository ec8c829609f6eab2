/*
 * Builds a container for a component's content and lays it out into the space offered, in general
 * and for content shown by a plug-in frame. A call to layout makes the container through
 * setContent when none is held, clears the caller's result and goes on to layoutInto. There the
 * plug-in component lays out into a result of its own and merges it only on success. On failure it
 * drops the container, so the next layout starts from a new one.
 */
#include "render/structure/ReflowableComponent.h"

#include "PropertyList.h"
#include "PropertyValue.h"
#include "render/container/ContentFlow.h"
#include "render/container/LayoutPolicy.h"
#include "render/container/LayoutResult.h"
#include "render/container/LayoutState.h"
#include "render/container/PluginContent.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/RenderDocSection.h"

namespace quor {

using quorsdk::PropertyValue;

__ReflowableComponent::__ReflowableComponent(const std::shared_ptr<__RenderDocSection> &section, Container *content)
    : m_layoutState(section ? section->createLayoutState() : nullptr), m_content(content)
{
}

__ReflowableComponent::~__ReflowableComponent() { dropContainer(); }

void __ReflowableComponent::dropContainer() { m_container.reset(); }

std::shared_ptr<__ContentFlowIterator> __ReflowableComponent::createContentFlow(quorsdk::SymbolID) { return nullptr; }

void __ReflowableComponent::lendPolicyToPage()
{
    std::shared_ptr<__AdaptiveLayoutState> paginator = m_layoutState ? m_layoutState->getPaginator() : nullptr;
    RenderDocPage *page = m_container ? m_container->getPage() : nullptr;
    // Nothing is lent when the paginator or the page is missing. A page that already has a policy
    // keeps it, so laying the same page out again leaves the first policy in place.
    if (paginator && page && !page->getLayoutPolicy()) page->setLayoutPolicy(paginator->getPolicy());
}

void setComponentDefaults(__RenderPropertyList &list, quorsdk::IStringTable *table)
{
    const quorsdk::__PropertyList *own = list.getPropertyList().get();
    // A null list counts as holding no entries, so all three defaults are then tried.
    auto lacks = [own](quorsdk::SymbolID id) { return !own || !own->hasProperty(id, false); };
    const PropertyValue inherit = PropertyValue::initSymbol(quorsdk::kSym_inherit);
    if (lacks(quorsdk::kSym_position)) list.setProperty(quorsdk::kSym_position, inherit);
    if (lacks(quorsdk::kSym_float)) list.setProperty(quorsdk::kSym_float, inherit);
    if (lacks(quorsdk::kSym_grid_system)) {
        PropertyValue one = PropertyValue::makeString(table ? table : list.getStringTable(), "1", 1);
        if (!one.isUnset()) list.setProperty(quorsdk::kSym_grid_system, one);
    }
}

int __ReflowableComponent::layout(const Rectangle &space, LayoutResult &context)
{
    // After takeContainer or a failed layout the pointer is null, and the same content gets a
    // fresh container here. The return value is not needed: layoutInto tests for the container
    // itself.
    if (!m_container) setContent(m_content);
    context.clear();
    return layoutInto(space, context);
}

__ReflowablePluginComponent::__ReflowablePluginComponent(const std::shared_ptr<__RenderDocSection> &section,
                                                         Container *content, const RenderPropertyListPtr &source)
    : __ReflowableComponent(section, content)
{
    m_properties = source ? source->createChild()
                          : __RenderPropertyList::create(m_layoutState ? m_layoutState->getBook().get() : nullptr);
}

int __ReflowablePluginComponent::setContent(Container *content)
{
    // The test for a container matters because layout passes m_content itself, and that call has
    // to build one.
    if (m_container && content == m_content) return kContentSet;
    dropContainer();
    m_content = content;
    m_container.reset(PluginContent::create(m_properties));
    // The answer is the same when no frame could be made; layoutInto then reports kNothingFitted.
    if (!m_container) return kContentSet;
    m_container->setParent(content);
    if (__RenderPropertyList *list = m_container->getRenderProperties().get())
        setComponentDefaults(*list, content ? content->getStringTable() : nullptr);
    // Read after the defaults are set, since they can turn the position into inherit.
    m_position = m_container->getSymbolProperty(quorsdk::kSym_position, quorsdk::kSym_default);
    return kContentSet;
}

int __ReflowablePluginComponent::layoutInto(const Rectangle &space, LayoutResult &context)
{
    if (!m_container) return kNothingFitted;
    // A separate result keeps the output of a failed attempt out of the caller's context.
    LayoutResult result;
    if (space.width != 0) {
        std::shared_ptr<__AdaptiveLayoutState> paginator = m_layoutState ? m_layoutState->getPaginator() : nullptr;
        lendPolicyToPage();
        std::shared_ptr<__ContentFlowIterator> flow =
            std::make_shared<__ContentFlowIterator>(paginator, kDefaultFlowKey);
        m_container->layout(space.width, space.height, nullptr, nullptr);
        m_container->doLayout(result, m_layoutState, flow);
    }
    if (space.width == 0 || result.isEmpty() || result.hasFlag(LayoutResult::kNothingPlaced) ||
        result.hasFlag(LayoutResult::kAborted)) {
        dropContainer();
        return kNothingFitted;
    }
    // The vertical offset goes first.
    m_container->addOffset(space.y, space.x);
    context.merge(std::move(result));
    return kLaidOut;
}

}  // namespace quor
