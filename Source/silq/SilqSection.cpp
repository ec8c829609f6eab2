/*
 * Presents one SDK section to the authoring side and fetches it late: methods that need it call
 * loadSection, which finds it in the book's content by fSectionID and keeps it in fSection. The
 * auxiliary text calls share auxiliaryTarget, which turns the section into the object id its
 * auxiliary data is looked up by. Template wrappers are cached in fTemplates, and addTemplate
 * extends the SDK section's list and then that cache. SilqDocumentData passes property reads and
 * writes to the SDK document data's list.
 */
#include "SilqSection.h"

#include "AuxiliaryData.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "PageLayouts.h"
#include "PropertyList.h"
#include "SilqAssert.h"
#include "SilqDigitalBook.h"
#include "SilqStoryline.h"
#include "SymbolTable.h"

namespace silq {

namespace {

const char kSource[] = "..\\..\\Source\\silq\\SilqSection";

}  // namespace

SilqSection::SilqSection(SilqDigitalBook *book, uint32_t sectionId) : fBook(book), fSectionID(sectionId)
{
    SILQ_ASSERT((book != nullptr) && book->isValid(), kSource, "(book != NULL) && book->isValid()");
    SILQ_ASSERT(sectionId != 0, kSource, "sectionID != 0");
}

// The id is taken from the section argument; a null section gives id 0, which isValid then reports
// as invalid.
SilqSection::SilqSection(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IDocSection> &section)
    : fSection(section), fBook(book), fSectionID(section ? section->getSectionName() : 0)
{
    SILQ_ASSERT((book != nullptr) && book->isValid(), kSource, "(book != NULL) && book->isValid()");
    SILQ_ASSERT(fSectionID != 0, kSource, "fSectionID != 0");
}

SilqSection::~SilqSection()
{
    fTemplates.clear();
    fSection.reset();
}

// Gives whatever is loaded at the moment and loads nothing itself, so the result is empty until
// another call has fetched the section.
quorsdk::SharedPtr<quorsdk::IUlxObject> SilqSection::getUlxObject() { return fSection; }

bool SilqSection::isValid() { return fBook != nullptr && fSectionID != 0; }

// The name comes from the book's symbol table by id, so the section need not be loaded. A given
// length is written on every path, 0 when there is no text.
const char *SilqSection::getName(int32_t *length)
{
    SILQ_ASSERT(fBook != nullptr, kSource, "fBook != NULL");
    quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk = fBook ? fBook->getBook() : nullptr;
    SILQ_ASSERT(sdk, kSource, "fBook->getBook() != NULL");
    quorsdk::ISymbolTable *symbols = sdk ? sdk->getSymbolTable() : nullptr;
    int32_t size = 0;
    const char *text = symbols && fSectionID != 0 ? symbols->getSymbolName(fSectionID, &size) : nullptr;
    if (length)
        *length = text ? size : 0;
    return text;
}

Error SilqSection::loadSection()
{
    if (fSectionID == 0) {
        SILQ_ASSERT(false, kSource, "fSectionID != 0");
        return kError_Section;
    }
    // A loaded section is refused here, not fetched again, so this error does not mean that
    // fSection is empty. Callers in this class test fSection before the call and ignore the
    // result.
    if (fSection)
        return kError_Section;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk = fBook ? fBook->getBook() : nullptr;
    SILQ_ASSERT(sdk, kSource, "fBook && fBook->getBook()");
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (!sdk || sdk->getBookContent(content) != 0 || !content)
        return kError_Section;
    quorsdk::SharedPtr<quorsdk::IDocSection> section;
    if (content->getSection(section, fSectionID) != 0 || !section)
        return kError_Section;
    fSection = section;
    return kError_Success;
}

quorsdk::SharedPtr<quorsdk::IDocSection> SilqSection::getDocSection()
{
    if (!fSection)
        loadSection();
    return fSection;
}

// This is the id of the SDK object, not the name symbol in fSectionID. Nothing is loaded here, so
// auxiliaryTarget does that first.
quorsdk::SymbolID SilqSection::objectId()
{
    quorsdk::SharedPtr<quorsdk::IUlxId> id;
    quorsdk::SymbolID value = 0;
    if (!fSection || fSection->getId(id) != 0 || !id || id->getValue(value) != 0)
        return 0;
    return value;
}

Error SilqSection::auxiliaryTarget(const std::string &key, quorsdk::SharedPtr<quorsdk::IDigitalBook> &sdk,
                                   quorsdk::SharedPtr<quorsdk::IBookContent> &content, quorsdk::SymbolID &id)
{
    sdk = fBook ? fBook->getBook() : nullptr;
    SILQ_ASSERT(sdk, kSource, "fBook && fBook->getBook()");
    if (!sdk || key.empty() || sdk->getBookContent(content) != 0 || !content)
        return kError_Book;
    // A failed load is not returned from here: fSection stays empty, objectId gives 0 and the
    // caller gets kError_AuxiliaryText.
    if (!fSection)
        loadSection();
    SILQ_ASSERT(fSection, kSource, "fSection");
    id = objectId();
    return id == 0 ? kError_AuxiliaryText : kError_Success;
}

Error SilqSection::getAuxiliaryString(const std::string &key, std::string &out)
{
    quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SymbolID id = 0;
    Error rc = auxiliaryTarget(key, sdk, content, id);
    if (rc != kError_Success)
        return rc;
    quorsdk::SharedPtr<quorsdk::IAuxiliaryData> data;
    if (content->getAuxiliaryDataFor(id, data) != 0 || !data)
        return kError_AuxiliaryText;
    quorsdk::PropertyValue value;
    if (data->getValueWithFallback(key, value, false) != 0)
        return kError_AuxiliaryText;
    if (value.isBlob()) {
        int32_t length = 0;
        const unsigned char *bytes = value.getBlobData(&length);
        // An empty blob counts as a missing text, so out is changed only when there is at least
        // one byte to copy.
        if (!bytes || length <= 0)
            return kError_AuxiliaryText;
        out.assign(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(length));
        return kError_Success;
    }
    if (value.isString()) {
        quorsdk::ImmutableString text = value.getString(sdk->getStringTable());
        out.assign(text.c_str(), static_cast<std::size_t>(text.length()));
        return kError_Success;
    }
    return kError_AuxiliaryText;
}

Error SilqSection::setAuxiliaryString(const std::string &key, const std::string &value)
{
    quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SymbolID id = 0;
    Error rc = auxiliaryTarget(key, sdk, content, id);
    if (rc != kError_Success)
        return rc;
    // fSection cannot be empty here: auxiliaryTarget succeeds only with a non-zero object id, and
    // objectId needs the loaded section for that.
    fSection->registerObject();
    quorsdk::SharedPtr<quorsdk::IAuxiliaryData> data;
    if (content->getAuxiliaryDataFor(id, data) != 0 || !data)
        return kError_AuxiliaryText;
    if (data->registerObject() != 0)
        return kError_AuxiliaryText;
    // The blob takes the byte count without a terminator: "abc" is stored as 3 bytes.
    quorsdk::PropertyValue stored =
        value.empty() ? quorsdk::PropertyValue::makeUnset()
                      : quorsdk::PropertyValue::makeBlob(value.data(), static_cast<int32_t>(value.size()));
    return data->setValue(key, stored) == 0 ? kError_Success : kError_AuxiliaryText;
}

// Returns the cache itself, not a copy, so a later addTemplate can invalidate iterators a caller
// holds on it. While the cache is empty each call tries to fill it, so a failed load is retried.
SilqTemplateVector &SilqSection::getTemplates()
{
    if (!fTemplates.empty())
        return fTemplates;
    SILQ_ASSERT(fSectionID != 0, kSource, "fSectionID != 0");
    if (!fSection)
        loadSection();
    SILQ_ASSERT(fSection, kSource, "fSection");
    if (!fSection)
        return fTemplates;
    for (const quorsdk::SharedPtr<quorsdk::IConditionalLayout> &layout : fSection->getPageTemplates()) {
        quorsdk::SharedPtr<ISilqTemplate> wrapper;
        if (quorsdk::adoptShared(wrapper, new SilqTemplate(fBook, layout)))
            fTemplates.push_back(wrapper);
    }
    return fTemplates;
}

Error SilqSection::addTemplate(const quorsdk::SharedPtr<ISilqTemplate> &pageTemplate)
{
    SilqTemplate *wrapper = dynamic_cast<SilqTemplate *>(pageTemplate.get());
    if (!wrapper || !wrapper->getLayout())
        return kError_Failed;
    if (!fSection)
        loadSection();
    if (!fSection)
        return kError_Failed;
    // The section's earlier templates first, so the list never lacks them.
    getTemplates();
    quorsdk::ConditionalLayoutVector layouts = fSection->getPageTemplates();
    layouts.push_back(wrapper->getLayout());
    // The SDK list is set before the cache grows, so a refusal leaves the cache as it was. With 2
    // earlier templates cached, the SDK gets 3 and the cache then becomes 3; filling the cache
    // only after this call would count the new template twice.
    if (fSection->setPageTemplates(layouts) != 0)
        return kError_Failed;
    fTemplates.push_back(pageTemplate);
    return kError_Success;
}

SilqDocumentData::SilqDocumentData(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IDocumentData> &data)
    : book(book), data(data)
{
}

SilqDocumentData::~SilqDocumentData() {}

Error SilqDocumentData::setProperty(int32_t symbol, const quorsdk::PropertyValue &value)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> list;
    if (!data || data->getProperties(list) != 0 || !list)
        return kError_Failed;
    list->setProperty(static_cast<quorsdk::SymbolID>(symbol), value, true);
    return kError_Success;
}

Error SilqDocumentData::getProperty(int32_t symbol, quorsdk::PropertyValue &out, bool *fromParent)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> list;
    if (!data || data->getProperties(list) != 0 || !list)
        return kError_Failed;
    // out is overwritten before the test, so a failing call can leave it unset.
    out = list->getProperty(static_cast<quorsdk::SymbolID>(symbol), fromParent);
    return out.isUnset() ? kError_Failed : kError_Success;
}

}  // namespace silq
