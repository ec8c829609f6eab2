// A section is one page of the authored book, known by its name symbol (the id by which
// reading orders list it). The SDK section is loaded only when an operation needs it. A
// section hands out and adds page templates and keeps text values in its auxiliary data.
// The document data is the book-wide property list. The book is not owned.
#ifndef SILQ_SILQSECTION_H
#define SILQ_SILQSECTION_H

#include "DocSection.h"
#include "DocumentData.h"
#include "SDKMemory.h"
#include "SilqInterfaces.h"

namespace quorsdk {
class IBookContent;
}

namespace silq {

class SilqDigitalBook;

class SilqSection : public virtual ISilqSection {
public:
    QUORSDK_DECLARE_ALLOCATION
    // Not loaded until needed.
    SilqSection(SilqDigitalBook *book, uint32_t sectionId);
    // Over a loaded SDK section; the id is its section name.
    SilqSection(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IDocSection> &section);
    ~SilqSection() override;

    bool isValid() override;
    // The name symbol's text; null when it has none.
    const char *getName(int32_t *length = nullptr) override;
    uint32_t getId() override { return fSectionID; }
    // kError_Book without a book or for an empty key; kError_AuxiliaryText when the
    // section, its auxiliary data or a text value under the key is missing (out untouched).
    Error getAuxiliaryString(const std::string &key, std::string &out) override;
    // Stores the text as a blob; an empty text clears the key.
    Error setAuxiliaryString(const std::string &key, const std::string &value) override;
    uint32_t reservedQuery() override { return 1; }
    uint32_t reservedPair(uint32_t, uint32_t) override { return 0; }
    uint32_t reservedTriple(uint32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t reservedSingle(uint32_t) override { return 1; }
    // The page templates, loaded from the SDK section while the list is empty.
    SilqTemplateVector &getTemplates() override;
    // Appends a template of this model to the SDK section's list and to this one (loaded
    // first, so it keeps the earlier templates); 1 for another kind of template or a
    // section that cannot be loaded.
    Error addTemplate(const quorsdk::SharedPtr<ISilqTemplate> &pageTemplate) override;
    uint32_t reservedLast(uint32_t) override { return 1; }

    // Loads the SDK section: 0; kError_Section for id 0, when it is loaded already, or when
    // the book has no such section.
    Error loadSection();
    // The SDK section, loaded when needed (empty when it cannot be).
    quorsdk::SharedPtr<quorsdk::IDocSection> getDocSection();
    SilqDigitalBook *getDigitalBook() const { return fBook; }

private:
    SILQ_EXPORT quorsdk::SharedPtr<quorsdk::IUlxObject> getUlxObject() override;
    // The numeric id of the loaded section's object; 0 when it has none.
    quorsdk::SymbolID objectId();
    // What both auxiliary text calls stand on: the SDK book, its content and the section's
    // object id. kError_Book or kError_AuxiliaryText as those calls give them.
    Error auxiliaryTarget(const std::string &key, quorsdk::SharedPtr<quorsdk::IDigitalBook> &sdk,
                          quorsdk::SharedPtr<quorsdk::IBookContent> &content, quorsdk::SymbolID &id);

    quorsdk::SharedPtr<quorsdk::IDocSection> fSection;
    SilqDigitalBook *fBook;
    uint32_t fSectionID;
    SilqTemplateVector fTemplates;
};

class SilqDocumentData : public ISilqDocumentData {
public:
    QUORSDK_DECLARE_ALLOCATION
    SilqDocumentData(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IDocumentData> &data);
    ~SilqDocumentData() override;

    // Sets the property (absolute); 1 without a property list.
    Error setProperty(int32_t symbol, const quorsdk::PropertyValue &value) override;
    // 1 without a property list or for an unset value.
    Error getProperty(int32_t symbol, quorsdk::PropertyValue &out, bool *fromParent = nullptr) override;

private:
    SilqDigitalBook *book;
    quorsdk::SharedPtr<quorsdk::IDocumentData> data;
};

}  // namespace silq

#endif
