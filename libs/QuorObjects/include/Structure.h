// The structure object: a unit of a book's content (paragraph, container, image, list item,
// plug-in frame...) with its properties, children, style events and paragraph elements.
// Always held by a SharedPtr. No lock of its own: callers that share one between threads
// serialise their access.
#ifndef QUORSDK_STRUCTURE_H
#define QUORSDK_STRUCTURE_H

#include <atomic>

#include "IStructure.h"
#include "Paragraph.h"

namespace quorsdk {

class QUORSDK_API Structure : public IStructure, public UlxObject {
public:
    // With an id symbol of 0 the id is set later (setId); otherwise ulx_id is set to it.
    // The book is not owned and outlives the structure.
    Structure(IDigitalBook *book, SymbolID id);
    // A copy sharing the property list, the style events and the paragraph cache, with its
    // own vectors of the same children and elements.
    Structure(const Structure &other);
    Structure &operator=(const Structure &) = delete;
    ~Structure() override;

    using UlxObject::getId;

    SharedPtr<IStructure> clone() override;
    SymbolID getId() override;
    SharedPtr<__PropertyList> &getPropertyList() override { return m_properties; }
    SymbolID getType() override;
    StructureVector &getChildren() override { return m_children; }
    ParagraphVector getParagraphs() override;
    SharedPtr<EventsVector> &getStyleEvents() override { return m_styleEvents; }
    __PropertyList *getProperties() override { return m_properties.get(); }
    void appendChild(const SharedPtr<IStructure> &child) override;
    void insertChild(const SharedPtr<IStructure> &child, uint32_t index) override;
    int removeChild(uint32_t index) override;
    void removeAllChildren() override { m_children.clear(); }
    void addText(int32_t length, const char *text) override;
    void addTextElement(const SharedUnicodeBuf &text) override;
    void addInlineChild(const SharedPtr<IStructure> &child) override;
    void removeTextElements() override;
    void removeInlineChildren() override;
    void addParagraphElement(const SharedPtr<ParagraphElement> &element) override;
    ParagraphElementVector &getParagraphElements() override { return m_elements; }
    void appendTextToParagraphs(ParagraphVector &paragraphs, const SharedUnicodeBuf &text) override;
    void appendInlineToParagraphs(ParagraphVector &paragraphs, const SharedPtr<IStructure> &child) override;
    SharedPtr<__Paragraph> openParagraph(ParagraphVector &paragraphs) override;
    void buildParagraphs(ParagraphVector &paragraphs) override;
    void insertParagraph(const SharedPtr<__Paragraph> &paragraph, uint32_t index) override;
    int removeParagraph(uint32_t index) override;
    void removeAllParagraphs() override;
    void setStyleEvents(const SharedPtr<EventsVector> &events) override { m_styleEvents = events; }
    void insertStyleEvent(EventsData event, uint32_t index) override;
    int removeStyleEvent(uint32_t index) override;
    void removeAllStyleEvents() override;
    int serialize(const SharedPtr<IIonWriter> &writer, bool inlineChildren) override;
    int32_t getVersionInfoResult() override { return m_versionInfoResult; }
    void setVersionInfoResult(int32_t result) override { m_versionInfoResult = result; }
    void setType(SymbolID type) override { m_cachedType.store(type, std::memory_order_release); }

    int setProperty(SymbolID property, const PropertyValue &value) override;
    int getProperty(SymbolID property, PropertyValue &out) override;
    SymbolID getObjectType() override { return kSym_structure; }
    int getReferences(UlxObjectInfoList &out) override;

private:
    void buildCache();
    int writeStyleEvents(const SharedPtr<IIonWriter> &writer);

    // The list and the type, which a walk over the structures reads, share a cache line.
    SharedPtr<__PropertyList> m_properties;
    // Worked out on first use, by whichever reader comes first: the first value stays.
    std::atomic<SymbolID> m_cachedId;
    std::atomic<SymbolID> m_cachedType;
    int32_t m_versionInfoResult;
    StructureVector m_children;
    SharedPtr<EventsVector> m_styleEvents;
    ParagraphElementVector m_elements;
    SharedPtr<ParagraphVector> m_paragraphCache;
};

}  // namespace quorsdk

#endif
