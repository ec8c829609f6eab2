/*
 * Gives the authoring model its access to the SDK content and to one reading order. A lookup asks
 * the SDK content for an object, treats a non-zero code or an empty pointer as kError_Failed and
 * puts the object in a new wrapper that receives the same plain book pointer. Reads of the order
 * go straight to the SDK order, while its edits are built as operations and passed through
 * handOver to the current action of the book's execution context. The book has to outlive the
 * objects made here, since they do not keep it alive.
 */
#include "SilqBookContent.h"

#include "AuxiliaryData.h"
#include "Resource.h"
#include "DocumentData.h"
#include "SectionOperations.h"
#include "SilqAssert.h"
#include "SilqDigitalBook.h"
#include "SilqSection.h"
#include "SilqStoryline.h"

namespace silq {

namespace {

const char kContentSource[] = "..\\..\\Source\\silq\\SilqBookContent";
const char kOrderSource[] = "..\\..\\Source\\silq\\SilqReadingOrder";

}  // namespace

SilqBookContent::SilqBookContent(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IBookContent> &content)
    : book(book), content(content)
{
    // The assertions only log, so an object with a null book or empty content still comes into
    // being. That is why the lookups below test content again.
    SILQ_ASSERT(book != nullptr, kContentSource, "book");
    SILQ_ASSERT(content, kContentSource, "content");
}

SilqBookContent::~SilqBookContent() {}

Error SilqBookContent::getResource(int32_t name, quorsdk::SharedPtr<ISilqResource> &out)
{
    quorsdk::SharedPtr<quorsdk::IResource> resource;
    // A zero code with an empty pointer counts as a failure too, so no wrapper is made around a
    // missing resource.
    if (!content || content->lookupResource(resource, name) != 0 || !resource)
        return kError_Failed;
    return quorsdk::adoptShared(out, new SilqResource(book, resource)) ? kError_Success : kError_Failed;
}

Error SilqBookContent::getDocumentData(quorsdk::SharedPtr<ISilqDocumentData> &out)
{
    quorsdk::SharedPtr<quorsdk::IDocumentData> data;
    if (!content || content->getDocumentData(data) != 0 || !data)
        return kError_Failed;
    return quorsdk::adoptShared(out, new SilqDocumentData(book, data)) ? kError_Success : kError_Failed;
}

Error SilqBookContent::getSection(uint32_t sectionId, quorsdk::SharedPtr<ISilqSection> &out)
{
    // Out is emptied first and assigned only after the load succeeded, so a failed call cannot
    // leave the caller with an earlier section or with one that did not load.
    out.reset();
    quorsdk::SharedPtr<SilqSection> section;
    if (!quorsdk::adoptShared(section, new SilqSection(book, sectionId)) || section->loadSection() != kError_Success)
        return kError_Failed;
    out = section;
    return kError_Success;
}

Error SilqBookContent::listObjectIds(int32_t type, std::vector<std::string> &ids)
{
    if (!content || content->getStoredIdsOfType(type, ids) != 0)
        return kError_Failed;
    return kError_Success;
}

Error SilqBookContent::getAuxiliaryData(int32_t id, quorsdk::SharedPtr<ISilqAuxiliaryData> &out)
{
    quorsdk::SharedPtr<quorsdk::IAuxiliaryData> data;
    if (!content || content->getAuxiliaryData(data, id) != 0 || !data)
        return kError_Failed;
    return quorsdk::adoptShared(out, new SilqAuxiliaryData(book, data)) ? kError_Success : kError_Failed;
}

SilqReadingOrder::SilqReadingOrder(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder)
    : fBook(book), fReadingOrder(readingOrder)
{
}

SilqReadingOrder::~SilqReadingOrder() {}

int32_t SilqReadingOrder::getSectionCount()
{
    SILQ_ASSERT(fReadingOrder, kOrderSource, "fReadingOrder != NULL");
    return fReadingOrder ? fReadingOrder->getSectionCount() : 0;
}

quorsdk::SharedPtr<ISilqSection> SilqReadingOrder::getSection(uint32_t sectionId)
{
    quorsdk::SharedPtr<ISilqSection> out;
    // The section is built from the id alone and then tested. A book that is null or not valid
    // also empties the result, and SilqDigitalBook::isValid needs a reading order, so a book
    // without one yields no sections here.
    if (!quorsdk::adoptShared(out, new SilqSection(fBook, sectionId)) || !out->isValid() || !fBook ||
        !fBook->isValid())
        out.reset();
    return out;
}

quorsdk::SharedPtr<ISilqSection> SilqReadingOrder::getSectionAt(int32_t index)
{
    SILQ_ASSERT(fReadingOrder, kOrderSource, "fReadingOrder != NULL");
    // Id 0 stands for no section. A negative index is turned into 0 here and does not reach the
    // SDK order. Unlike getSection, the wrapper made below is not tested with isValid.
    int32_t id = fReadingOrder && index >= 0 ? fReadingOrder->getSectionAt(index) : 0;
    quorsdk::SharedPtr<ISilqSection> out;
    if (id != 0 && !quorsdk::adoptShared(out, new SilqSection(fBook, static_cast<uint32_t>(id))))
        out.reset();
    return out;
}

int32_t SilqReadingOrder::indexOf(const quorsdk::SharedPtr<ISilqSection> &section)
{
    SILQ_ASSERT(fReadingOrder, kOrderSource, "fReadingOrder != NULL");
    if (!fReadingOrder || !section)
        return -1;
    return fReadingOrder->indexOfSection(static_cast<int32_t>(section->getId()));
}

quorsdk::SectionIdVector &SilqReadingOrder::getSectionIds()
{
    SILQ_ASSERT(fReadingOrder, kOrderSource, "fReadingOrder != NULL");
    quorsdk::SectionIdVector *ids = fReadingOrder ? fReadingOrder->getSections() : nullptr;
    // The caller gets a reference to the SDK order's list, not a copy, so a change made through it
    // runs as no operation and has no undo. The fallback is a member because a reference to a
    // local vector would dangle on return.
    return ids ? *ids : fEmpty;
}

// Looks up the context and its action on each call, so the operation goes to whichever action is
// current at that moment. Without a book, context or action the operation is dropped without being
// run, and any non-zero answer of addOperation becomes kError_Failed.
Error SilqReadingOrder::handOver(const quorsdk::SharedPtr<tomecore::Operation> &operation)
{
    quorsdk::SharedPtr<tomecore::IExecutionContext> context = fBook ? fBook->getContext() : nullptr;
    SILQ_ASSERT(context, kOrderSource, "fBook->getContext() != NULL");
    quorsdk::SharedPtr<tomecore::Action> action = context ? context->getAction() : nullptr;
    if (!operation || !action)
        return kError_Failed;
    return action->addOperation(operation) == 0 ? kError_Success : kError_Failed;
}

Error SilqReadingOrder::addSection(const quorsdk::SharedPtr<ISilqSection> &section, int32_t index)
{
    SILQ_ASSERT(fReadingOrder, kOrderSource, "fReadingOrder != NULL");
    quorsdk::SharedPtr<tomecore::Operation> operation;
    // The answer of handOver is not passed on here or in moveSection. A caller that must know
    // whether the section went in can ask indexOf afterwards.
    if (quorsdk::adoptShared(operation, new AddSectionOperation(fReadingOrder, section, index)))
        handOver(operation);
    return kError_Success;
}

Error SilqReadingOrder::moveSection(int32_t from, int32_t to)
{
    SILQ_ASSERT(fReadingOrder, kOrderSource, "fReadingOrder != NULL");
    quorsdk::SharedPtr<tomecore::Operation> operation;
    if (quorsdk::adoptShared(operation, new MoveSectionOperation(fBook, fReadingOrder, from, to)))
        handOver(operation);
    return kError_Success;
}

Error SilqReadingOrder::deleteSection(uint32_t sectionId)
{
    SILQ_ASSERT(fReadingOrder, kOrderSource, "fReadingOrder != NULL");
    if (sectionId == 0)
        return kError_Failed;
    // An id whose section is not valid arrives in the overload as an empty pointer and is still
    // made into an operation; only id 0 is stopped before that.
    return deleteSection(getSection(sectionId));
}

Error SilqReadingOrder::deleteSection(const quorsdk::SharedPtr<ISilqSection> &section)
{
    SILQ_ASSERT(fReadingOrder, kOrderSource, "fReadingOrder != NULL");
    quorsdk::SharedPtr<tomecore::Operation> operation;
    if (!quorsdk::adoptShared(operation, new DeleteSectionOperation(fBook, fReadingOrder, section)))
        return kError_Failed;
    return handOver(operation);
}

}  // namespace silq
