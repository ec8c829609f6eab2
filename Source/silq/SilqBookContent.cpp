#include "SilqBookContent.h"

#include "AuxiliaryData.h"
#include "Resource.h"
#include "SilqAssert.h"
#include "SilqStoryline.h"

namespace silq {

namespace {

const char kContentSource[] = "..\\..\\Source\\silq\\SilqBookContent";
const char kOrderSource[] = "..\\..\\Source\\silq\\SilqReadingOrder";

}  // namespace

SilqBookContent::SilqBookContent(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IBookContent> &content)
    : book(book), content(content)
{
    SILQ_ASSERT(book != nullptr, kContentSource, "book");
    SILQ_ASSERT(content, kContentSource, "content");
}

SilqBookContent::~SilqBookContent() {}

Error SilqBookContent::getResource(int32_t name, quorsdk::SharedPtr<ISilqResource> &out)
{
    quorsdk::SharedPtr<quorsdk::IResource> resource;
    if (!content || content->lookupResource(resource, name) != 0 || !resource)
        return kError_Failed;
    return quorsdk::adoptShared(out, new SilqResource(book, resource)) ? kError_Success : kError_Failed;
}

Error SilqBookContent::getDocumentData(quorsdk::SharedPtr<ISilqDocumentData> &) { return kError_Failed; }

Error SilqBookContent::getSection(uint32_t, quorsdk::SharedPtr<ISilqSection> &out)
{
    out.reset();
    return kError_Failed;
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

quorsdk::SharedPtr<ISilqSection> SilqReadingOrder::getSection(uint32_t) { return nullptr; }

quorsdk::SharedPtr<ISilqSection> SilqReadingOrder::getSectionAt(int32_t) { return nullptr; }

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
    return ids ? *ids : fEmpty;
}

Error SilqReadingOrder::addSection(const quorsdk::SharedPtr<ISilqSection> &, int32_t) { return kError_Failed; }

Error SilqReadingOrder::moveSection(int32_t, int32_t) { return kError_Failed; }

Error SilqReadingOrder::deleteSection(uint32_t) { return kError_Failed; }

Error SilqReadingOrder::deleteSection(const quorsdk::SharedPtr<ISilqSection> &) { return kError_Failed; }

}  // namespace silq
