// A structure of a book: properties, the ordered children, the style events and the
// paragraph elements from which its paragraphs are built. Structures are always held by a
// SharedPtr.
#ifndef QUORSDK_ISTRUCTURE_H
#define QUORSDK_ISTRUCTURE_H

#include <cstdint>

#include "Position.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "SharedUnicodeBuf.h"
#include "UlxObject.h"

namespace quorsdk {

class IDigitalBook;
class IIonWriter;
class IStructure;
class ParagraphElement;
class __Paragraph;
class __PropertyList;

// One style event: a styled run of characters, or (with a structure and no style) the place
// of an inline child.
class QUORSDK_API EventsData {
public:
    QUORSDK_DECLARE_ALLOCATION
    // Without a book no style list is made until getStyle. Offset and length start as raw
    // values without bytes.
    explicit EventsData(IDigitalBook *book = nullptr);

    // The style, made for the book when missing.
    const SharedPtr<__PropertyList> &getStyle(IDigitalBook *book);

    SharedPtr<IStructure> structure;
    SharedPtr<__PropertyList> style;
    PositionValue offset;
    PositionValue length;
};

typedef Vector<EventsData> EventsVector;
typedef Vector<SharedPtr<IStructure>> StructureVector;
typedef Vector<SharedPtr<ParagraphElement>> ParagraphElementVector;
typedef Vector<SharedPtr<__Paragraph>> ParagraphVector;

class QUORSDK_API IStructure : public virtual IUlxObject {
public:
    ~IStructure() override {}

    virtual SharedPtr<IStructure> clone() = 0;
    using IUlxObject::getId;
    // The structure id: ulx_id, else id, else a temporary number of the book.
    virtual SymbolID getId() = 0;
    virtual SharedPtr<__PropertyList> &getPropertyList() = 0;
    // The type property, or what setType gave; container when neither.
    virtual SymbolID getType() = 0;
    virtual StructureVector &getChildren() = 0;
    // The edited paragraphs when there are any, else paragraphs built afresh.
    virtual ParagraphVector getParagraphs() = 0;
    virtual SharedPtr<EventsVector> &getStyleEvents() = 0;
    virtual __PropertyList *getProperties() = 0;
    virtual void appendChild(const SharedPtr<IStructure> &child) = 0;
    // Before index; at or past the end appends.
    virtual void insertChild(const SharedPtr<IStructure> &child, uint32_t index) = 0;
    // 0, or 1 when index is out of range.
    virtual int removeChild(uint32_t index) = 0;
    virtual void removeAllChildren() = 0;
    // A text element holding a copy of the UTF-8 bytes.
    virtual void addText(int32_t length, const char *text) = 0;
    // A text element sharing the range's buffer.
    virtual void addTextElement(const SharedUnicodeBuf &text) = 0;
    // The child, and an embedded element for it when the structure can hold inline content.
    virtual void addInlineChild(const SharedPtr<IStructure> &child) = 0;
    virtual void removeTextElements() = 0;
    virtual void removeInlineChildren() = 0;
    virtual void addParagraphElement(const SharedPtr<ParagraphElement> &element) = 0;
    virtual ParagraphElementVector &getParagraphElements() = 0;
    virtual void appendTextToParagraphs(ParagraphVector &paragraphs, const SharedUnicodeBuf &text) = 0;
    virtual void appendInlineToParagraphs(ParagraphVector &paragraphs, const SharedPtr<IStructure> &child) = 0;
    // The last paragraph while it is open, else a new one appended.
    virtual SharedPtr<__Paragraph> openParagraph(ParagraphVector &paragraphs) = 0;
    virtual void buildParagraphs(ParagraphVector &paragraphs) = 0;
    virtual void insertParagraph(const SharedPtr<__Paragraph> &paragraph, uint32_t index) = 0;
    virtual int removeParagraph(uint32_t index) = 0;
    virtual void removeAllParagraphs() = 0;
    virtual void setStyleEvents(const SharedPtr<EventsVector> &events) = 0;
    virtual void insertStyleEvent(EventsData event, uint32_t index) = 0;
    virtual int removeStyleEvent(uint32_t index) = 0;
    virtual void removeAllStyleEvents() = 0;
    // Children inline when inlineChildren, else by id; the first failing writer code.
    virtual int serialize(const SharedPtr<IIonWriter> &writer, bool inlineChildren) = 0;
    virtual int32_t getVersionInfoResult() = 0;
    virtual void setVersionInfoResult(int32_t result) = 0;
    virtual void setType(SymbolID type) = 0;
};

}  // namespace quorsdk

#endif
