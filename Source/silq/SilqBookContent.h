// The authoring view of the SDK book's content: resources, auxiliary data, sections and
// document data found by id or name and wrapped in this model's classes; and the view of
// one reading order, the book's sections in order by id. The book is not owned.
#ifndef SILQ_SILQBOOKCONTENT_H
#define SILQ_SILQBOOKCONTENT_H

#include "IBookContent.h"
#include "IReadingOrder.h"
#include "Operation.h"
#include "SDKMemory.h"
#include "SilqInterfaces.h"

namespace silq {

class SilqDigitalBook;

class SilqBookContent : public ISilqBookContent {
public:
    QUORSDK_DECLARE_ALLOCATION
    SilqBookContent(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IBookContent> &content);
    ~SilqBookContent() override;

    // 1 when the SDK has no resource of that name (also for 0).
    Error getResource(int32_t name, quorsdk::SharedPtr<ISilqResource> &out) override;
    Error getDocumentData(quorsdk::SharedPtr<ISilqDocumentData> &out) override;
    // The loaded section; 1 and an empty out when the book has no such section.
    Error getSection(uint32_t sectionId, quorsdk::SharedPtr<ISilqSection> &out) override;
    // Appends the ids of the book's objects of the type; 1 unless the book is a database.
    Error listObjectIds(int32_t type, std::vector<std::string> &ids) override;
    Error getAuxiliaryData(int32_t id, quorsdk::SharedPtr<ISilqAuxiliaryData> &out) override;

private:
    SilqDigitalBook *book;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
};

class SilqReadingOrder : public ISilqReadingOrder {
public:
    QUORSDK_DECLARE_ALLOCATION
    SilqReadingOrder(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder);
    ~SilqReadingOrder() override;

    int32_t getSectionCount() override;
    // A section object of the id (not loaded, not looked up in the order); empty when it
    // is not valid.
    quorsdk::SharedPtr<ISilqSection> getSection(uint32_t sectionId) override;
    // Empty for an index out of range.
    quorsdk::SharedPtr<ISilqSection> getSectionAt(int32_t index) override;
    // -1 when the section is not in the order (or empty).
    int32_t indexOf(const quorsdk::SharedPtr<ISilqSection> &section) override;
    quorsdk::SectionIdVector &getSectionIds() override;
    // The edits run as operations through the current action of the book's context: at
    // once, and undoable when that action is. Add and move answer 0; delete answers 1 when
    // the action reports a failure (only the default action does), 1 for id 0 and 1 when
    // the book has no context or action.
    Error addSection(const quorsdk::SharedPtr<ISilqSection> &section, int32_t index) override;
    Error moveSection(int32_t from, int32_t to) override;
    Error deleteSection(uint32_t sectionId) override;
    Error deleteSection(const quorsdk::SharedPtr<ISilqSection> &section) override;

private:
    Error handOver(const quorsdk::SharedPtr<tomecore::Operation> &operation);

    SilqDigitalBook *fBook;
    quorsdk::SharedPtr<quorsdk::IReadingOrder> fReadingOrder;
    quorsdk::SectionIdVector fEmpty;
};

}  // namespace silq

#endif
