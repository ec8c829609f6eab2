// The text model below a structure: text blocks (pools of strings), the paragraph elements a
// structure's content is made of, and paragraphs with their own style events. All text is
// held as shared ranges.
#ifndef QUORSDK_PARAGRAPH_H
#define QUORSDK_PARAGRAPH_H

#include <cstdint>

#include "IStructure.h"
#include "SharedUnicodeBuf.h"

namespace quorsdk {

class IDigitalBook;
class IIonWriter;

// A book's pool of strings, numbered from 0 in stream order.
class QUORSDK_API __TextBlock {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~__TextBlock() {}
    Vector<SharedUnicodeBuf> strings;
    SymbolID name = 0;
};

class QUORSDK_API ParagraphElement {
public:
    QUORSDK_DECLARE_ALLOCATION
    enum Kind { kText = 0, kTextBlock = 1, kEmbedded = 2 };
    virtual ~ParagraphElement() {}
    virtual int getKind() const = 0;
    virtual int serialize(const SharedPtr<IIonWriter> &writer, bool inlineChildren) = 0;
};

class QUORSDK_API TextElement : public ParagraphElement {
public:
    explicit TextElement(const SharedUnicodeBuf &text) : m_text(text) {}
    int getKind() const override { return kText; }
    // The text as one Ion string.
    int serialize(const SharedPtr<IIonWriter> &writer, bool inlineChildren) override;
    const SharedUnicodeBuf &getText() const { return m_text; }

private:
    SharedUnicodeBuf m_text;
};

// A string of a text block, by the block's name and the string's index.
class QUORSDK_API TextBlockElement : public ParagraphElement {
public:
    // The book is not owned.
    TextBlockElement(IDigitalBook *book, SymbolID name, int32_t index) : m_book(book), m_name(name), m_index(index) {}
    int getKind() const override { return kTextBlock; }
    // Writes nothing: 15.
    int serialize(const SharedPtr<IIonWriter> &writer, bool inlineChildren) override;
    // The string, sharing the block's buffer; an empty range when the block cannot be
    // loaded or the index is out of range.
    void getText(SharedUnicodeBuf &out) const;
    SymbolID getName() const { return m_name; }
    int32_t getIndex() const { return m_index; }

private:
    IDigitalBook *m_book;
    SymbolID m_name;
    int32_t m_index;
};

// An inline child structure.
class QUORSDK_API EmbeddedElement : public ParagraphElement {
public:
    explicit EmbeddedElement(const SharedPtr<IStructure> &structure) : m_structure(structure) {}
    int getKind() const override { return kEmbedded; }
    // The structure inline when inlineChildren, else its id as a symbol.
    int serialize(const SharedPtr<IIonWriter> &writer, bool inlineChildren) override;
    const SharedPtr<IStructure> &getStructure() const { return m_structure; }

private:
    SharedPtr<IStructure> m_structure;
};

// One paragraph's UTF-8 text, its style (the owning structure's list), the style events
// that fall into it (offsets relative to its first character), its owner's id and its first
// character's offset in the owner's text.
class QUORSDK_API __Paragraph : public SharedUnicodeBuf {
public:
    __Paragraph(int32_t start, const SharedPtr<__PropertyList> &style, int32_t structureId);

    // A view of part of the source's text by characters, with the source's other fields.
    void assignRange(const __Paragraph &source, int32_t start, int32_t count);
    // A new paragraph over part of this one; a count past the end is cut to it.
    SharedPtr<__Paragraph> subParagraph(int32_t start, int32_t count);
    // Appends U+FFFC and a one-character event naming the structure.
    void appendInlineObject(const SharedPtr<IStructure> &structure);

    SharedPtr<__PropertyList> style;
    EventsVector styleEvents;
    int32_t structureId;
    int32_t start;
};

// Copies of the events, cut at paragraph ends and placed relative to each paragraph. Events
// are taken in order; one past the last paragraph ends the walk; a length of 0 or less is
// dropped.
QUORSDK_API void distributeStyleEvents(ParagraphVector &paragraphs, const EventsVector &events);

}  // namespace quorsdk

#endif
