// The content of an opened book: what the property lists ask of it.
#ifndef QUORSDK_IBOOKCONTENT_H
#define QUORSDK_IBOOKCONTENT_H

#include <cstdint>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"

#include <string>
#include <vector>

namespace quorsdk {

class IReadingOrder;
class __PropertyList;
class __TextBlock;
class IResource;
class IStoryLine;
class IComponentLayout;
class IComponent;
class IDocSection;
struct PositionValue;
struct AnchorRecord;
class IStructure;
class IAuxiliaryData;
class IPreviewImages;
struct __GradientDefinition;
struct EmbeddedFontRecord;
class IDocumentData;
class IWordIterator;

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
    // 0 with the resource of that id, read anew unless the object manager holds it; 2 for
    // id 0; 1 for an entity of another type; otherwise the storage's or creator's code.
    virtual int getResource(SharedPtr<IResource> &out, SymbolID id)
    {
        (void)out;
        return id == 0 ? 2 : 13;
    }
    // 0 with the property list of the resource of that id; 2 when there is none.
    virtual int getResourceProperties(SharedPtr<__PropertyList> &out, SymbolID id)
    {
        (void)out;
        (void)id;
        return 2;
    }
    // 0 with the gradient of that name; 2 for id 0, 13 when it cannot be had.
    virtual int getGradient(SharedPtr<__GradientDefinition> &out, SymbolID id)
    {
        (void)out;
        return id == 0 ? 2 : 13;
    }
    // 0 with the book's embedded fonts (read once; the list lives as long as the content);
    // 1 for a null out.
    virtual int getEmbeddedFonts(const Vector<EmbeddedFontRecord> **out)
    {
        (void)out;
        return 15;
    }
    // 0 with the preview images of the section in the orientation; 13 when there are none.
    virtual int getPreviewImages(SymbolID sectionId, SymbolID orientation, SharedPtr<IPreviewImages> &out)
    {
        (void)sectionId;
        (void)orientation;
        (void)out;
        return 13;
    }
    // Registers a style under its name's id, replacing an earlier one.
    virtual void addStyle(SymbolID styleId, const SharedPtr<__PropertyList> &style)
    {
        (void)styleId;
        (void)style;
    }
    // 0 with the default reading order (made empty when the book has none).
    virtual int getDefaultReadingOrder(SharedPtr<IReadingOrder> &out)
    {
        (void)out;
        return 15;
    }
    // 0 with the resource registered for the path (or its lower-case form); 13 when none.
    virtual int getResourceIdForPath(int32_t &out, const char *path)
    {
        (void)out;
        (void)path;
        return 15;
    }
    // 0 with the symbol id of the name; 13 (out 0) when the name is no symbol.
    virtual int findSymbolId(int32_t &out, const char *name)
    {
        (void)out;
        (void)name;
        return 15;
    }
    // Appends the names of the stored objects of the entity type as the live objects
    // would leave them; 19 unless the book is kept in a fragment database.
    virtual int getStoredIdsOfType(SymbolID type, std::vector<std::string> &ids)
    {
        (void)type;
        (void)ids;
        return 15;
    }
    // The symbol id of the name, added when new (length 0 or less: up to the zero); 0 on
    // failure.
    virtual int32_t addSymbol(const char *name, int32_t length)
    {
        (void)name;
        (void)length;
        return 0;
    }
    // 0 with the storyline of that id; 2 for id 0; otherwise a non-zero code.
    virtual int getStoryLine(SharedPtr<IStoryLine> &out, SymbolID id)
    {
        (void)out;
        return id == 0 ? 2 : 13;
    }
    // 0 with the component layout of that id, read anew; 2 for id 0; otherwise a non-zero
    // code, out untouched.
    virtual int getComponentLayout(SharedPtr<IComponentLayout> &out, SymbolID id)
    {
        (void)out;
        return id == 0 ? 2 : 13;
    }
    // 0 with the component of that id, read anew; 2 for id 0; otherwise a non-zero code.
    virtual int getComponent(SharedPtr<IComponent> &out, SymbolID id)
    {
        (void)out;
        return id == 0 ? 2 : 13;
    }
    // 0 with the section of that id; 2 for id 0; otherwise a non-zero code, out untouched.
    virtual int getSection(SharedPtr<IDocSection> &out, SymbolID id)
    {
        (void)out;
        return id == 0 ? 2 : 13;
    }
    // 0 with the auxiliary data of that id, read anew unless the object manager holds it;
    // 2 for id 0; otherwise a non-zero code.
    virtual int getAuxiliaryData(SharedPtr<IAuxiliaryData> &out, SymbolID id)
    {
        (void)out;
        return id == 0 ? 2 : 13;
    }
    // 0 with the auxiliary data of the object (named after it with "-ad"); in an editable
    // book it is made and registered when there is none. 2 for id 0, 1 for an id without
    // text.
    virtual int getAuxiliaryDataFor(SymbolID objectId, SharedPtr<IAuxiliaryData> &out)
    {
        (void)out;
        return objectId == 0 ? 2 : 15;
    }
    // 0 with the book's document data, made on first use.
    virtual int getDocumentData(SharedPtr<IDocumentData> &out)
    {
        (void)out;
        return 15;
    }
    // A word iterator over the reading order, before its first word: 0, or 17.
    virtual int createWordIterator(SharedPtr<IReadingOrder> order, SharedPtr<IWordIterator> &out, int32_t flags)
    {
        (void)order;
        (void)out;
        (void)flags;
        return 15;
    }
    // A word iterator over one structure, before its first word: 0, or 17.
    virtual int createStructureWordIterator(const SharedPtr<IStructure> &structure, int32_t flags,
                                            SharedPtr<IWordIterator> &out)
    {
        (void)structure;
        (void)flags;
        (void)out;
        return 15;
    }
    // The anchor of the id, from the book's position info: 0, 2 for id 0, a missing record
    // or an anchor that cannot be read, or the code of getting the position info.
    virtual int getAnchor(uint32_t anchorId, AnchorRecord *out)
    {
        (void)anchorId;
        (void)out;
        return 15;
    }
    // 0 with the id of the section that holds the position (a structure id and a value in
    // it); otherwise a non-zero code.
    virtual int getSectionIdForPosition(int32_t &out, int32_t structureId, const PositionValue &value)
    {
        (void)out;
        (void)structureId;
        (void)value;
        return 15;
    }
};

}  // namespace quorsdk

#endif
