// The computed-style node of a layout container: one SDK property list with its parent
// chain. Always held by a shared pointer.
#ifndef QUOR_RENDER_PROPERTY_RENDERPROPERTYLIST_H
#define QUOR_RENDER_PROPERTY_RENDERPROPERTYLIST_H

#include "IDigitalBook.h"
#include "PropertyList.h"
#include "PropertyValue.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"

namespace quor {

class __RenderPropertyList {
public:
    // A node over a new empty property list of the book (null: the global string table);
    // empty when memory is short.
    static quorsdk::SharedPtr<__RenderPropertyList> create(quorsdk::IDigitalBook *owner);

    explicit __RenderPropertyList(const quorsdk::SharedPtr<quorsdk::__PropertyList> &list);

    const quorsdk::SharedPtr<quorsdk::__PropertyList> &getPropertyList() const { return m_propertyList; }

    // The value for this node (parents for inheritable properties); unset or the default
    // when absent.
    quorsdk::PropertyValue getProperty(quorsdk::SymbolID id) const;
    quorsdk::PropertyValue getProperty(quorsdk::SymbolID id, const quorsdk::PropertyValue &defaultValue) const;
    // Sets the value in the node's own list (shorthands expanded).
    void setProperty(quorsdk::SymbolID id, const quorsdk::PropertyValue &value);

private:
    quorsdk::SharedPtr<quorsdk::__PropertyList> m_propertyList;
};

typedef quorsdk::SharedPtr<__RenderPropertyList> RenderPropertyListPtr;

}  // namespace quor

#endif
