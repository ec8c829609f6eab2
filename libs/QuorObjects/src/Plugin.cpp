/*
 * Reads plugin properties and finds the plugin's resource by name through the book's content,
 * keeping it for later calls. A missing property list gives an unset value with result 0, while
 * resource errors are passed on.
 */
#include "Plugin.h"

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "PropertyList.h"

namespace quorsdk {

int Plugin::frameValue(SymbolID id, PropertyValue &out)
{
    out = m_properties ? m_properties->getProperty(id) : PropertyValue::makeUnset();
    return 0;
}

int Plugin::getResource(SharedPtr<IResource> &out)
{
    if (m_resource) {
        out = m_resource;
        return 0;
    }
    if (!m_book)
        return 1;
    SharedPtr<IBookContent> content;
    int rc = m_book->getBookContent(content);
    if (rc != 0)
        return rc;
    if (!content)
        return 1;
    rc = content->lookupResource(m_resource, m_resourceName);
    if (rc != 0)
        return rc;
    out = m_resource;
    return 0;
}

}  // namespace quorsdk
