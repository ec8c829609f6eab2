// The description of a plug-in frame found in a storyline: the frame of a `plugin`
// structure and the resource holding the plug-in's data, fetched on first request.
// Used by one thread at a time, like the storyline that holds it.
#ifndef QUORSDK_PLUGIN_H
#define QUORSDK_PLUGIN_H

#include "PropertyValue.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IDigitalBook;
class IResource;
class __PropertyList;

class QUORSDK_API IPlugin {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IPlugin() {}
    // The frame properties looked up with inheritance; unset when absent.
    virtual int getLeft(PropertyValue &out) = 0;
    virtual int getTop(PropertyValue &out) = 0;
    virtual int getWidth(PropertyValue &out) = 0;
    virtual int getHeight(PropertyValue &out) = 0;
    virtual int getResourceName(SymbolID &out) = 0;
    // 0 with the resource, or the book content's code (out untouched; a later call asks again).
    virtual int getResource(SharedPtr<IResource> &out) = 0;
};

class QUORSDK_API Plugin : public IPlugin {
public:
    // The book is not owned; the list is shared with the plug-in structure.
    Plugin(IDigitalBook *book, SymbolID resourceName, const SharedPtr<__PropertyList> &properties)
        : m_book(book), m_properties(properties), m_resourceName(resourceName)
    {
    }
    int getLeft(PropertyValue &out) override { return frameValue(kSym_left, out); }
    int getTop(PropertyValue &out) override { return frameValue(kSym_top, out); }
    int getWidth(PropertyValue &out) override { return frameValue(kSym_width, out); }
    int getHeight(PropertyValue &out) override { return frameValue(kSym_height, out); }
    int getResourceName(SymbolID &out) override
    {
        out = m_resourceName;
        return 0;
    }
    int getResource(SharedPtr<IResource> &out) override;

private:
    int frameValue(SymbolID id, PropertyValue &out);

    IDigitalBook *m_book;
    SharedPtr<__PropertyList> m_properties;
    SymbolID m_resourceName;
    SharedPtr<IResource> m_resource;
};

}  // namespace quorsdk

#endif
