/*
 * Implements conditional layouts on top of an inner structure, which holds the properties,
 * including the condition, and does the serializing. A second class keeps a list of such layouts
 * and hands them out by index.
 */
#include "PageLayouts.h"

#include "PropertyList.h"
#include "Structure.h"

namespace quorsdk {

LayoutImpl::LayoutImpl(IDigitalBook *book) : m_structure(new Structure(book, 0)), m_book(book) {}

LayoutImpl::~LayoutImpl() {}

SharedPtr<__PropertyList> LayoutImpl::getPropertyList() { return m_structure->getPropertyList(); }

__PropertyList *LayoutImpl::getProperties() { return m_structure->getProperties(); }

// A layout with no property list, no condition, or a value that is not a condition evaluates to
// true, so it applies unconditionally.
PropertyValue LayoutImpl::evaluate(ICondition::IConditionContext *context)
{
    __PropertyList *properties = m_structure->getProperties();
    PropertyValue condition = properties ? properties->getProperty(kSym_condition) : PropertyValue();
    ICondition *expression = condition.isCondition() ? condition.getCondition() : nullptr;
    if (!expression)
        return PropertyValue::makeTrue();
    return expression->evaluate(context);
}

int LayoutImpl::setCondition(const PropertyValue &condition)
{
    // This must stay a reference: a list created below is then stored in the structure itself,
    // where evaluate will find it.
    SharedPtr<__PropertyList> &list = m_structure->getPropertyList();
    if (!list)
        list = __PropertyList::create(m_book);
    list->setProperty(kSym_condition, condition, false);
    return 0;
}

int LayoutImpl::serialize(const SharedPtr<IIonWriter> &writer, bool inlineChildren)
{
    return m_structure->serialize(writer, inlineChildren);
}

ComponentLayoutImpl::ComponentLayoutImpl(IDigitalBook *book)
    : m_properties(__PropertyList::create(book)), m_versionInfoResult(0)
{
}

ComponentLayoutImpl::~ComponentLayoutImpl() {}

// Returns a borrowed pointer, or null for an index past the end.
IConditionalLayout *ComponentLayoutImpl::getLayout(uint32_t index)
{
    return index < m_layouts.size() ? m_layouts[index].get() : nullptr;
}

}  // namespace quorsdk
