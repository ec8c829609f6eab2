/*
 * Opens books for editing and changes them at book level: it checks or writes the audit entries
 * that name a book's creator, inserts, deletes and moves pages in the default reading order, and
 * keeps private bytes in the auxiliary data of objects. Both open functions finish in
 * checkAuditMetadata, which takes a refused book away from the caller. The calls underneath report
 * 0 for success, and a success that yields no object is treated as a failure as well. Only
 * insertEditablePage flushes the book; the other writers leave that to their caller.
 */
#include "interaction/vorta/dom/Vorta.h"

#include <strings.h>

#include "AuxiliaryData.h"
#include "BookFactory.h"
#include "BookMetadata.h"
#include "DocSection.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "IMetadata.h"
#include "IReadingOrder.h"
#include "ObjectFactory.h"
#include "PageLayouts.h"
#include "PropertyList.h"
#include "StoryLine.h"
#include "render/container/Container.h"

namespace quor {

const char *const kVortaCategory = "vorta";
const char *const kAuditCategory = "ovello_audit_metadata";
const char *const kFileCreatorKey = "file_creator";
const char *const kCreatorVersionKey = "creator_version";
// Written as spelt here but compared without regard to case. Books already stamped with it would
// be refused if this text changed.
const char *const kFileCreator = "Vorta";
// Reading and writing private data share this key; changing it would cut readers off from data
// already written.
const char *const kPrivateDataKey = "private_data";

// Hands setMetadata a list with the one new entry, or an empty list when the value is unset. The
// first non-zero code met is returned, and 1 stands for a call that succeeded without giving an
// object.
int writeMetadata(quorsdk::IDigitalBook &book, const char *category, const char *key,
                  const quorsdk::PropertyValue &value)
{
    quorsdk::SharedPtr<quorsdk::ICategorisedMetadata> metadata;
    int code = book.getCategorisedMetadata(category, metadata);
    if (code != 0) return code;
    if (!metadata) return 1;
    quorsdk::CategorisedMetadatumVector entries;
    if (!value.isUnset()) {
        quorsdk::SharedPtr<quorsdk::IObjectFactory> factory;
        code = book.getObjectFactory(factory);
        if (code != 0) return code;
        if (!factory) return 1;
        quorsdk::SharedPtr<quorsdk::ICategorisedMetadatum> entry;
        code = factory->createCategorisedMetadatum(entry, key, value);
        if (code != 0) return code;
        // The factory gives out the interface while the vector takes the concrete class; an entry
        // of another class makes the cast empty and ends in 1.
        quorsdk::SharedPtr<quorsdk::CategorisedMetadatum> made =
            boost::dynamic_pointer_cast<quorsdk::CategorisedMetadatum>(entry);
        if (!made) return 1;
        entries.push_back(made);
    }
    return metadata->setMetadata(key, entries);
}

namespace {

// The first value of the key; unset when there is none.
quorsdk::PropertyValue firstMetadatumValue(quorsdk::ICategorisedMetadata &metadata, const char *key)
{
    quorsdk::MetadatumVector values;
    quorsdk::PropertyValue out;
    // The tests run left to right, so values[0] is touched only when there is an entry. A fresh
    // value is returned on failure because getValue may have written to out before it failed.
    if (metadata.getMetadata(key, values) != 0 || values.empty() || !values[0] || values[0]->getValue(out) != 0)
        return quorsdk::PropertyValue();
    return out;
}

quorsdk::SharedPtr<quorsdk::IBookContent> vortaBookContent(quorsdk::IDigitalBook *book)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (!book || book->getBookContent(content) != 0) content.reset();
    return content;
}

quorsdk::SharedPtr<quorsdk::IReadingOrder> vortaReadingOrder(quorsdk::IBookContent &content)
{
    quorsdk::SharedPtr<quorsdk::IReadingOrder> order;
    if (content.getDefaultReadingOrder(order) != 0) order.reset();
    return order;
}

}  // namespace

// Creator and version are handled alike: a missing entry is written, a fitting one passes, and a
// wrong one refuses the book. A failed write refuses it too, with the code of that write as the
// answer.
int32_t checkAuditMetadata(quorsdk::SharedPtr<quorsdk::IDigitalBook> &book)
{
    int32_t result = kAuditAccepted;
    quorsdk::SharedPtr<quorsdk::IObjectFactory> factory;
    quorsdk::SharedPtr<quorsdk::ICategorisedMetadata> audit;
    // Without a factory or the audit metadata nothing can be compared or written, so the answer is
    // kAuditAccepted and the book pointer stays as it was.
    if (!book || book->getObjectFactory(factory) != 0 || !factory ||
        book->getCategorisedMetadata(kAuditCategory, audit) != 0 || !audit)
        return result;

    quorsdk::PropertyValue creator = firstMetadatumValue(*audit, kFileCreatorKey);
    if (creator.isUnset()) {
        quorsdk::PropertyValue name = quorsdk::PropertyValue::makeString(book->getStringTable(), kFileCreator, -1);
        int code = writeMetadata(*book, kAuditCategory, kFileCreatorKey, name);
        if (code != 0) result = code;
    } else if (creator.isString()) {
        const char *text = creator.getCString(book->getStringTable());
        if (!text || strcasecmp(text, kFileCreator) != 0) result = kAuditOtherCreator;
    }

    // The version is looked at only once the creator has passed, so a book of another creator gets
    // no version entry and the first reason for refusal is the one reported.
    if (result == kAuditAccepted) {
        quorsdk::PropertyValue version = firstMetadatumValue(*audit, kCreatorVersionKey);
        if (version.isUnset()) {
            int code = writeMetadata(*book, kAuditCategory, kCreatorVersionKey,
                                     quorsdk::PropertyValue::setInteger(kCreatorVersion, quorsdk::kUnitNone));
            if (code != 0) result = code;
        } else if (!version.isNumeric() || version.getInt() / kCreatorVersion != 1) {
            result = kAuditBadVersion;
        }
    }
    // The caller's own pointer is emptied, so a refused book cannot be edited through it by
    // mistake.
    if (result != kAuditAccepted) book.reset();
    return result;
}

int32_t openEditableBook(quorsdk::SharedPtr<quorsdk::IDigitalBook> &book, const char *path,
                         const quorsdk::SharedPtr<quorsdk::IDBStorage> &storage)
{
    book.reset();
    // The path is only tested for null; the book itself is opened from the storage.
    if (!path) return kAuditNoPath;
    int code = quorsdk::BookFactory::openWithStorage(book, storage);
    return code == 0 ? checkAuditMetadata(book) : code;
}

int32_t openEditableTextBook(quorsdk::SharedPtr<quorsdk::IDigitalBook> &book, const char *path)
{
    book.reset();
    if (!path) return kAuditNoPath;
    int code = quorsdk::BookFactory::openTextBook(path, book);
    return code == 0 ? checkAuditMetadata(book) : code;
}

// Builds the chain that makes up a page: a section with one template, which names a storyline,
// whose structure holds one page container. commitPage needs this same chain and returns false
// when a link is missing. The section enters the reading order last, so a build that fails earlier
// leaves the order untouched.
int32_t insertEditablePage(quorsdk::IDigitalBook *book, int32_t &sectionId, int32_t index)
{
    quorsdk::SharedPtr<quorsdk::IObjectFactory> factory;
    quorsdk::SharedPtr<quorsdk::IBookContent> content = vortaBookContent(book);
    if (!content) return 1;
    int code = book->getObjectFactory(factory);
    if (code != 0 || !factory) return code != 0 ? code : 1;

    quorsdk::SharedPtr<quorsdk::IDocSection> section;
    if ((code = factory->createDocSection(section)) != 0) return code;
    // Set as soon as the section exists, so the caller may find an id here even though a later
    // step failed.
    sectionId = static_cast<int32_t>(section->getIdSymbol());
    section->registerObject();

    quorsdk::SharedPtr<quorsdk::IConditionalLayout> pageTemplate;
    if ((code = factory->createLayout(pageTemplate)) != 0) return code;
    quorsdk::SharedPtr<quorsdk::__PropertyList> templateList = pageTemplate->getPropertyList();
    templateList->setProperty(quorsdk::kSym_layout, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_vertical), false);
    templateList->setProperty(quorsdk::kSym_type, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_container), false);
    section->addPageTemplate(pageTemplate);

    quorsdk::SharedPtr<quorsdk::IStoryLine> story;
    if ((code = factory->createStoryLine(story)) != 0) return code;
    story->registerObject();
    quorsdk::SharedPtr<quorsdk::IStructure> pageContainer = factory->createStructure();
    if (!pageContainer) return 17;
    pageContainer->registerObject();
    story->getStructure()->appendChild(pageContainer);
    if (pageContainer->getPropertyList())
        pageContainer->getPropertyList()->setProperty(
            quorsdk::kSym_layout, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_scale_fit), false);
    // The template refers to its storyline by name, so the storyline has to exist before this
    // property can be set.
    quorsdk::SymbolID storyName = 0;
    story->getStoryName(storyName);
    templateList->setProperty(quorsdk::kSym_story_name, quorsdk::PropertyValue::initSymbol(storyName), false);

    quorsdk::SharedPtr<quorsdk::IReadingOrder> order = vortaReadingOrder(*content);
    if (!order) return 1;
    // An index equal to the count is kept: with 3 sections, 0 to 3 go through as given, while 4 or
    // a negative one becomes -1.
    if (index < 0 || index > order->getSectionCount()) index = -1;
    if ((code = order->insertSection(sectionId, index)) != 0) return code;
    // The section is already in the order at this point, so a failing flush returns its code
    // although the page was inserted.
    return book->flush(true);
}

bool deleteEditablePage(quorsdk::IDigitalBook *book, int32_t sectionId)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content = vortaBookContent(book);
    if (!content || sectionId == 0) return false;
    quorsdk::SharedPtr<quorsdk::IDocSection> section;
    if (content->getSection(section, static_cast<quorsdk::SymbolID>(sectionId)) != 0 || !section) return false;
    quorsdk::SharedPtr<quorsdk::IReadingOrder> order = vortaReadingOrder(*content);
    // The section leaves the order before it is marked deleted; if it cannot be removed it stays
    // unmarked, so the order does not keep an entry for a deleted section.
    if (!order || order->removeSection(sectionId) != 0) return false;
    return book->markDeleted(section, true) == 0;
}

bool moveEditablePage(quorsdk::IDigitalBook *book, int32_t from, int32_t to)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content = vortaBookContent(book);
    quorsdk::SharedPtr<quorsdk::IReadingOrder> order = content ? vortaReadingOrder(*content) : nullptr;
    if (!order || from < 0 || to < 0 || to == from) return false;
    const int32_t length = order->getSectionCount();
    if (from >= length || to > length) return false;
    const int32_t sectionId = order->getSectionAt(from);
    quorsdk::SharedPtr<quorsdk::IDocSection> section;
    // The section is fetched only as a test: an id with nothing behind it is refused before the
    // order is touched.
    if (content->getSection(section, static_cast<quorsdk::SymbolID>(sectionId)) != 0 || !section) return false;
    if (order->removeSection(sectionId) != 0) return false;
    // The target counts positions before the removal, which shifts later sections down by one.
    // Moving 1 to 3 in A B C D removes B, turns 3 into 2 and gives A C B D, so B lands in front of
    // the section that stood at 3. A target equal to the length moves the page to the end.
    if (from < to) --to;
    return order->insertSection(sectionId, to) == 0;
}

// The id is the auxiliary_data value of some object and must be a symbol, whose payload names the
// auxiliary data. A value of another kind, missing data or an entry that is no blob reads as
// unset.
quorsdk::PropertyValue readPrivateData(quorsdk::IDigitalBook &book, const quorsdk::PropertyValue &auxiliaryId)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content = vortaBookContent(&book);
    quorsdk::SharedPtr<quorsdk::IAuxiliaryData> data;
    quorsdk::PropertyValue out;
    if (!content || !auxiliaryId.isSymbol() ||
        content->getAuxiliaryData(data, static_cast<quorsdk::SymbolID>(auxiliaryId.getPayload())) != 0 || !data ||
        data->getValue(kPrivateDataKey, out) != 0 || !out.isBlob())
        return quorsdk::PropertyValue();
    return out;
}

bool writePrivateData(quorsdk::IDigitalBook &book, const quorsdk::SharedPtr<quorsdk::IUlxObject> &object,
                      const quorsdk::PropertyValue &auxiliaryId, const void *data, int32_t length)
{
    // A length of 0 is refused, so this cannot be used to empty data that was written before.
    if (!object || !data || length <= 0) return false;
    quorsdk::SharedPtr<quorsdk::IBookContent> content = vortaBookContent(&book);
    quorsdk::SharedPtr<quorsdk::IAuxiliaryData> auxiliary;
    if (!content) return false;
    // The object's own data when it has some; new data named in its auxiliary_data otherwise.
    if (!auxiliaryId.isSymbol() ||
        content->getAuxiliaryData(auxiliary, static_cast<quorsdk::SymbolID>(auxiliaryId.getPayload())) != 0 ||
        !auxiliary) {
        quorsdk::SharedPtr<quorsdk::IObjectFactory> factory;
        if (book.getObjectFactory(factory) != 0 || !factory || factory->attachAuxiliaryData(object, auxiliary) != 0 ||
            !auxiliary)
            return false;
        // Attaching changes the object itself, so it is registered along with its new data; when
        // the data was there already, only the data is registered.
        object->registerObject();
    }
    auxiliary->registerObject();
    return auxiliary->setValue(kPrivateDataKey, quorsdk::PropertyValue::makeBlob(data, length)) == 0;
}

quorsdk::PropertyValue getStructurePrivateData(quorsdk::IDigitalBook *book, int32_t structureId)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content = vortaBookContent(book);
    quorsdk::SharedPtr<quorsdk::IStructure> structure;
    // A null book ends here, because vortaBookContent answers empty for it, so the book is not
    // dereferenced below.
    if (!content || content->getStructure(structure, static_cast<quorsdk::SymbolID>(structureId)) != 0 || !structure ||
        !structure->getPropertyList())
        return quorsdk::PropertyValue();
    return readPrivateData(*book, structure->getPropertyList()->getProperty(quorsdk::kSym_auxiliary_data));
}

bool setStructurePrivateData(quorsdk::IDigitalBook *book, int32_t structureId, const void *data, int32_t length)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content = vortaBookContent(book);
    quorsdk::SharedPtr<quorsdk::IStructure> structure;
    if (!content || content->getStructure(structure, static_cast<quorsdk::SymbolID>(structureId)) != 0 || !structure)
        return false;
    // Stays unset for a structure without a property list, which makes writePrivateData attach new
    // data.
    quorsdk::PropertyValue auxiliaryId;
    if (structure->getPropertyList())
        auxiliaryId = structure->getPropertyList()->getProperty(quorsdk::kSym_auxiliary_data);
    return writePrivateData(*book, structure, auxiliaryId, data, length);
}

bool fontsDiffer(__RenderPropertyList &a, __RenderPropertyList &b) { return !__RenderPropertyList::sameFont(a, b); }

bool purgeUnchangedObjects(quorsdk::IDigitalBook *book) { return book && book->purgeObjects(1) == 0; }

bool isInScrollContainer(const Container &container) { return container.isInScrollContainer(); }

bool isPdfImageContent(const Container &container)
{
    // Other kinds are turned away before their format is read.
    if (container.getKind() != 2) return false;
    // The fallback carries kSym_null, so a container without a format cannot match kSym_pdf below.
    quorsdk::PropertyValue format =
        container.getProperty(quorsdk::kSym_format, quorsdk::PropertyValue::setInteger(quorsdk::kSym_null, 0));
    return format.isSymbol() && format.getPayload() == quorsdk::kSym_pdf;
}

}  // namespace quor
