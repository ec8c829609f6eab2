#include "render/property/RenderPropertyList.h"

namespace quor {

quorsdk::SharedPtr<__RenderPropertyList> __RenderPropertyList::create(quorsdk::IDigitalBook *owner)
{
    quorsdk::SharedPtr<__RenderPropertyList> node;
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = quorsdk::__PropertyList::create(owner);
    if (!list) return node;
    try {
        node = quorsdk::SharedPtr<__RenderPropertyList>(new __RenderPropertyList(list));
    } catch (const std::bad_alloc &) {
        node.reset();
    }
    return node;
}

__RenderPropertyList::__RenderPropertyList(const quorsdk::SharedPtr<quorsdk::__PropertyList> &list)
    : m_propertyList(list)
{
}

quorsdk::PropertyValue __RenderPropertyList::getProperty(quorsdk::SymbolID id) const
{
    return m_propertyList ? m_propertyList->getProperty(id) : quorsdk::PropertyValue();
}

quorsdk::PropertyValue __RenderPropertyList::getProperty(quorsdk::SymbolID id,
                                                         const quorsdk::PropertyValue &defaultValue) const
{
    return m_propertyList ? m_propertyList->getPropertyWithDefault(id, defaultValue) : defaultValue;
}

void __RenderPropertyList::setProperty(quorsdk::SymbolID id, const quorsdk::PropertyValue &value)
{
    if (m_propertyList) m_propertyList->setProperty(id, value, false);
}

}  // namespace quor
