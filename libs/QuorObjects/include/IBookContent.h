// The content of an opened book: what the property lists ask of it.
#ifndef QUORSDK_IBOOKCONTENT_H
#define QUORSDK_IBOOKCONTENT_H

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"

namespace quorsdk {

class __PropertyList;
class __TextBlock;
class IResource;
class IStructure;

class QUORSDK_API IBookContent {
public:
    QUORSDK_DECLARE_ALLOCATION
    // Inline, as the other members: the property lists use this interface without linking
    // its library.
    virtual ~IBookContent() {}
    // 0 with the style's list when the book defines a style of that name; 2 with the out
    // pointer empty when the id is 0 or there is no such style.
    virtual int getStyle(SharedPtr<__PropertyList> &out, SymbolID styleId) = 0;
    // 0 with the text block of that name; otherwise a non-zero code, out untouched.
    virtual int getTextBlock(SharedPtr<__TextBlock> &out, SymbolID name)
    {
        (void)out;
        (void)name;
        return 1;
    }
    // 0 with the structure of that id; 2 for id 0; otherwise a non-zero code, out untouched.
    virtual int getStructure(SharedPtr<IStructure> &out, SymbolID id)
    {
        (void)out;
        return id == 0 ? 2 : 13;
    }
    // 0 with the resource of that id; 2 for id 0; otherwise a non-zero code, out untouched.
    virtual int lookupResource(SharedPtr<IResource> &out, SymbolID id)
    {
        (void)out;
        return id == 0 ? 2 : 13;
    }
};

}  // namespace quorsdk

#endif
