/*
 * Makes the objects of an open book and brings resource files into it. The methods for book
 * objects get a raw one from the SDK factory, which the constructor takes from the book, fill in
 * the properties it needs, register it when asked and hand out a wrapper; if wrapping fails, the
 * registration is taken back. File import goes through findOrCreateRecord, which looks for an
 * auxiliary data record with the same path, modification time and size, so that importing an
 * unchanged file again reuses the earlier stream. createStorage is static and needs no book.
 */
#include "SilqObjectFactory.h"

#include <cstdio>
#include <ctime>

#include <boost/filesystem.hpp>
#include <boost/lexical_cast.hpp>

#include "AuxiliaryData.h"
#include "BookFactory.h"
#include "DocSection.h"
#include "IDBStorage.h"
#include "IStructure.h"
#include "PageLayouts.h"
#include "PropertyList.h"
#include "Resource.h"
#include "SilqAssert.h"
#include "SilqContainer.h"
#include "SilqDigitalBook.h"
#include "SilqSection.h"
#include "SilqStoryline.h"
#include "SimpleIStream.h"
#include "StoryLine.h"
#include "StringTable.h"
#include "UlxObject.h"

namespace silq {

namespace {

const char kSource[] = "..\\..\\Source\\silq\\SilqObjectFactory";

// Undoes the registrations of a creation that failed later on.
void unregister(const quorsdk::SharedPtr<quorsdk::IUlxObject> &object)
{
    // Empty is allowed, so that a cleanup path can name an object that was never registered.
    if (object)
        object->unregisterObject();
}

}  // namespace

// Both database types give the same SDK kind and differ only in the last argument, 7 for the copy
// target and 3 otherwise. Whatever goes wrong, the caller sees kError_CannotOpenBook.
Error ISilqObjectFactory::createStorage(const char *path, const char *name, StorageType type,
                                        quorsdk::SharedPtr<quorsdk::IDBStorage> &out)
{
    // A type may arrive as a cast integer: 3 or -1 is refused here, because the choice of kind
    // below would take it for a database.
    if (!path || !name || static_cast<int>(type) > 2 || static_cast<int>(type) < 0)
        return kError_CannotOpenBook;
    quorsdk::BookFactory::initialize();
    int kind = type == kStorageFile ? quorsdk::kLocalFileStorage : quorsdk::kLocalSqlLiteDB;
    quorsdk::SharedPtr<quorsdk::IDBStorage> made;
    int rc = quorsdk::StorageFactory::createStorage(made, path, name, kind, nullptr,
                                                    type == kStorageDatabaseCopyTarget ? 7 : 3);
    if (rc == 0 && made) {
        out = made;
        return kError_Success;
    }
    // Only a plain database that failed with SDK code 1 empties out; every other failure leaves
    // the caller's pointer as it was.
    if (type == kStorageDatabase && rc == 1)
        out.reset();
    return kError_CannotOpenBook;
}

// Keeps the plain book pointer and fetches the SDK factory once. The result of the fetch is not
// looked at: an empty fObjFactory is what the create methods test for later.
SilqObjectFactory::SilqObjectFactory(SilqDigitalBook *book) : book(book)
{
    SILQ_ASSERT((book != nullptr) && book->isValid(), kSource, "(book != NULL) && book->isValid()");
    quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk = book ? book->getBook() : nullptr;
    if (sdk)
        sdk->getObjectFactory(fObjFactory);
}

SilqObjectFactory::~SilqObjectFactory() { fObjFactory.reset(); }

// Folds the SDK's codes into 0 for registered and 1 for refused; an empty object counts as
// refused.
int SilqObjectFactory::registerObject(const quorsdk::SharedPtr<quorsdk::IUlxObject> &object)
{
    if (!object)
        return 1;
    return object->registerObject() != 0 ? 1 : 0;
}

// Gives the bare SDK structure, without a type property, registration or wrapper, unlike
// createContainer.
quorsdk::SharedPtr<quorsdk::IStructure> SilqObjectFactory::createStructure()
{
    SILQ_ASSERT(fObjFactory, kSource, "fObjFactory != NULL");
    return fObjFactory ? fObjFactory->createStructure() : quorsdk::SharedPtr<quorsdk::IStructure>();
}

quorsdk::StringTable *SilqObjectFactory::createStringTable()
{
    SILQ_ASSERT(fObjFactory, kSource, "fObjFactory != NULL");
    return fObjFactory ? fObjFactory->createStringTable() : nullptr;
}

// Wraps a new, still empty conditional layout. There is no registration step here, and the layout
// and storyline properties are left to the caller.
Error SilqObjectFactory::createTemplate(quorsdk::SharedPtr<ISilqTemplate> &out)
{
    SILQ_ASSERT(fObjFactory, kSource, "fObjFactory != NULL");
    if (!fObjFactory)
        return kError_Failed;
    quorsdk::SharedPtr<quorsdk::IConditionalLayout> layout;
    int rc = fObjFactory->createLayout(layout);
    // The SDK's code is passed on unchanged, so it need not be one of the named errors; callers
    // should compare with kError_Success only.
    if (rc != 0)
        return static_cast<Error>(rc);
    if (!layout)
        return kError_Failed;
    return quorsdk::adoptShared(out, new SilqTemplate(book, layout)) ? kError_Success : kError_Failed;
}

// Builds a section with one page template, laid out vertically as a container, and a storyline of
// its own that the template refers to by name. The storyline is registered even when registerNow
// is false; the flag decides only about the section.
Error SilqObjectFactory::createSection(quorsdk::SharedPtr<ISilqSection> &out, bool registerNow)
{
    SILQ_ASSERT(fObjFactory, kSource, "fObjFactory != NULL");
    if (!fObjFactory) {
        out.reset();
        return kError_Section;
    }
    quorsdk::SharedPtr<quorsdk::IDocSection> section;
    if (fObjFactory->createDocSection(section) != 0 || !section) {
        out.reset();
        return kError_Section;
    }
    quorsdk::SharedPtr<quorsdk::IUlxObject> registeredSection;
    if (registerNow) {
        if (registerObject(section) != 0)
            return kError_Failed;
        registeredSection = section;
    }
    // From here on a failure takes back the registrations made so far.
    quorsdk::SharedPtr<quorsdk::IUlxObject> registeredStoryline;
    // Callable at any point after the section exists: what has not been registered yet is still
    // empty and is skipped. The storyline goes first, in reverse order of registration.
    auto fail = [&]() {
        unregister(registeredStoryline);
        unregister(registeredSection);
        out.reset();
        return kError_Section;
    };
    quorsdk::SharedPtr<quorsdk::IConditionalLayout> layout;
    if (fObjFactory->createLayout(layout) != 0 || !layout)
        return fail();
    quorsdk::ConditionalLayoutVector templates;
    templates.push_back(layout);
    section->setPageTemplates(templates);
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties = layout->getPropertyList();
    if (!properties)
        return fail();
    properties->setProperty(quorsdk::kSym_layout, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_vertical), false);
    properties->setProperty(quorsdk::kSym_type, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_container), false);
    quorsdk::SharedPtr<quorsdk::IStoryLine> storyLine;
    if (fObjFactory->createStoryLine(storyLine) != 0 || !storyLine)
        return fail();
    if (registerObject(storyLine) != 0)
        return fail();
    // Set only after the registration succeeded, so that fail never unregisters a storyline the
    // book did not take.
    registeredStoryline = storyLine;
    // The link between template and storyline is this name symbol, not a pointer; without the
    // story_name property the template would name no storyline.
    quorsdk::SymbolID storyName = 0;
    storyLine->getStoryName(storyName);
    properties->setProperty(quorsdk::kSym_story_name, quorsdk::PropertyValue::initSymbol(storyName), false);
    quorsdk::SharedPtr<ISilqSection> wrapper;
    // The wrapper is made in a local first, so out receives the section only when everything
    // before has worked.
    if (!quorsdk::adoptShared(wrapper, new SilqSection(book, section)))
        return fail();
    out = wrapper;
    return kError_Success;
}

// An SDK failure code comes back unchanged, as in createTemplate; a refused registration or failed
// wrapping gives kError_Failed.
Error SilqObjectFactory::createStoryline(quorsdk::SharedPtr<ISilqStoryline> &out, bool registerNow)
{
    SILQ_ASSERT(fObjFactory, kSource, "fObjFactory != NULL");
    if (!fObjFactory)
        return kError_Failed;
    quorsdk::SharedPtr<quorsdk::IStoryLine> storyLine;
    int rc = fObjFactory->createStoryLine(storyLine);
    if (rc != 0)
        return static_cast<Error>(rc);
    if (!storyLine || (registerNow && registerObject(storyLine) != 0))
        return kError_Failed;
    // A storyline without a wrapper could not be reached by the caller, so its registration is
    // undone.
    if (!quorsdk::adoptShared(out, new SilqStoryline(book, storyLine))) {
        if (registerNow)
            unregister(storyLine);
        return kError_Failed;
    }
    return kError_Success;
}

Error SilqObjectFactory::createResource(quorsdk::SharedPtr<ISilqResource> &out, bool registerNow)
{
    SILQ_ASSERT(fObjFactory, kSource, "fObjFactory != NULL");
    if (!fObjFactory)
        return kError_Failed;
    quorsdk::SharedPtr<quorsdk::IResource> resource;
    if (fObjFactory->createResource(resource) != 0 || !resource)
        return kError_Failed;
    // The name the SDK gave the resource is also written as its resource_name property, before
    // registration, so the registered object already carries it.
    quorsdk::SymbolID name = 0;
    resource->getResourceName(name);
    resource->setProperty(quorsdk::kSym_resource_name, quorsdk::PropertyValue::initSymbol(name));
    if (registerNow && registerObject(resource) != 0)
        return kError_Failed;
    if (!quorsdk::adoptShared(out, new SilqResource(book, resource))) {
        if (registerNow)
            unregister(resource);
        return kError_Failed;
    }
    return kError_Success;
}

namespace {

// A new structure of the type, registered when asked; empty on failure.
quorsdk::SharedPtr<quorsdk::IStructure> typedStructure(SilqObjectFactory &factory, quorsdk::SymbolID type,
                                                       bool registerNow, bool &failed)
{
    // Assumed failed until the last step, so each early return reports failure without setting the
    // flag again.
    failed = true;
    quorsdk::SharedPtr<quorsdk::IStructure> structure = factory.getSdkFactory()
                                                            ? factory.getSdkFactory()->createStructure()
                                                            : quorsdk::SharedPtr<quorsdk::IStructure>();
    if (!structure)
        return structure;
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties = structure->getPropertyList();
    if (!properties)
        return nullptr;
    // The type is set before registration, so that no structure without a type gets registered
    // from here.
    properties->setProperty(quorsdk::kSym_type, quorsdk::PropertyValue::initSymbol(type), false);
    if (registerNow && factory.registerObject(structure) != 0)
        return nullptr;
    failed = false;
    return structure;
}

}  // namespace

// Differs from createContainer only in the type symbol and the wrapper class. A missing SDK
// factory is caught in typedStructure, through the failed flag.
Error SilqObjectFactory::createImageContainer(quorsdk::SharedPtr<ISilqImageContainer> &out, bool registerNow)
{
    SILQ_ASSERT(fObjFactory, kSource, "fObjFactory != NULL");
    bool failed = true;
    quorsdk::SharedPtr<quorsdk::IStructure> structure =
        typedStructure(*this, quorsdk::kSym_image, registerNow, failed);
    if (failed)
        return kError_Failed;
    if (!quorsdk::adoptShared(out, new SilqImageContainer(book, structure))) {
        if (registerNow)
            unregister(structure);
        return kError_Failed;
    }
    return kError_Success;
}

// With registerNow false the structure stays unregistered, and the caller can do it later through
// registerMe on the wrapper.
Error SilqObjectFactory::createContainer(quorsdk::SharedPtr<ISilqContainer> &out, bool registerNow)
{
    SILQ_ASSERT(fObjFactory, kSource, "fObjFactory != NULL");
    bool failed = true;
    quorsdk::SharedPtr<quorsdk::IStructure> structure =
        typedStructure(*this, quorsdk::kSym_container, registerNow, failed);
    if (failed)
        return kError_Failed;
    if (!quorsdk::adoptShared(out, new SilqContainer(book, structure))) {
        if (registerNow)
            unregister(structure);
        return kError_Failed;
    }
    return kError_Success;
}

// Needs no SDK factory, as it walks children that exist already. An empty storyline or container
// gives kError_Failed and leaves out untouched.
Error SilqObjectFactory::createContainerIterator(quorsdk::SharedPtr<ISilqContainerIterator> &out,
                                                 const quorsdk::SharedPtr<ISilqStoryline> &storyline,
                                                 const quorsdk::SharedPtr<ISilqContainer> &container)
{
    if (!storyline || !container)
        return kError_Failed;
    // ISilqContainer does not offer the SDK structure, so the container must be this model's own
    // SilqContainer; another implementation of the interface is refused.
    SilqContainer *wrapper = dynamic_cast<SilqContainer *>(container.get());
    if (!wrapper || !wrapper->getStructure())
        return kError_Failed;
    const quorsdk::SharedPtr<quorsdk::IStructure> &structure = wrapper->getStructure();
    // The iterator gets the address of the child list, not a copy, and is therefore given the
    // structure that the list belongs to as well.
    return quorsdk::adoptShared(out, new SilqContainerIterator(storyline, &structure->getChildren(), structure))
               ? kError_Success
               : kError_Failed;
}

Error SilqObjectFactory::createContainerIterator(quorsdk::SharedPtr<ISilqContainerIterator> &out,
                                                 const quorsdk::SharedPtr<ISilqStoryline> &storyline)
{
    if (!storyline)
        return kError_Failed;
    return quorsdk::adoptShared(out, new SilqContainerIterator(storyline)) ? kError_Success : kError_Failed;
}

// The new record has no entries yet; findOrCreateRecord fills them in after calling this with
// registerNow true.
Error SilqObjectFactory::createAuxiliaryData(quorsdk::SharedPtr<ISilqAuxiliaryData> &out, bool registerNow)
{
    SILQ_ASSERT(fObjFactory, kSource, "fObjFactory != NULL");
    if (!fObjFactory)
        return kError_Failed;
    quorsdk::SharedPtr<quorsdk::IAuxiliaryData> data;
    if (fObjFactory->createAuxiliaryData(data) != 0 || !data)
        return kError_Failed;
    if (registerNow && registerObject(data) != 0)
        return kError_Failed;
    if (!quorsdk::adoptShared(out, new SilqAuxiliaryData(book, data))) {
        if (registerNow)
            unregister(data);
        return kError_Failed;
    }
    return kError_Success;
}

// Answers with the first record whose type, location, modification time and size all match, or
// makes a registered one and sets created. A file that grew from 2048 to 4096 bytes matches no
// longer and gets a new record; the old one is not touched. The caller adds the resource_stream
// entry to a new record.
Error SilqObjectFactory::findOrCreateRecord(const std::string &path, quorsdk::SharedPtr<ISilqAuxiliaryData> &record,
                                            bool &created)
{
    namespace fs = boost::filesystem;
    created = false;
    boost::system::error_code error;
    fs::path file(path);
    // Both tests matter on Windows, where "C:a.jpg" has no root directory and "\a.jpg" no drive. A
    // relative path would mean another file once the working directory changes.
    if (!file.has_root_directory() || !file.is_absolute())
        return kError_Failed;
    fs::file_status status = fs::status(file, error);
    if (error || !fs::exists(status) || fs::is_directory(status))
        return kError_Failed;
    std::time_t written = fs::last_write_time(file, error);
    if (error || written == static_cast<std::time_t>(-1))
        return kError_Failed;
    boost::uintmax_t size = fs::file_size(file, error);
    if (error)
        return kError_Failed;
    // Both values are stored and compared as decimal text: 2048 bytes become "2048". The cast
    // fixes the width of the time, whatever time_t is on the platform.
    std::string timeText = boost::lexical_cast<std::string>(static_cast<int64_t>(written));
    std::string sizeText = boost::lexical_cast<std::string>(size);

    if (!book)
        return kError_Failed;
    quorsdk::SharedPtr<ISilqBookContent> content;
    if (book->getBookContent(content) != kError_Success || !content)
        return kError_Failed;
    std::vector<std::string> ids;
    if (content->listObjectIds(quorsdk::kSym_auxiliary_data, ids) != kError_Success)
        return kError_Failed;
    for (const std::string &idText : ids) {
        int32_t id = 0;
        quorsdk::SharedPtr<ISilqAuxiliaryData> candidate;
        // An id that cannot be resolved or loaded ends the whole search with a failure, whereas a
        // record that merely lacks an entry is passed over below.
        if (book->getSymbolId(id, idText) != kError_Success || content->getAuxiliaryData(id, candidate) != kError_Success)
            return kError_Failed;
        std::string value;
        if (candidate->getString("type", value) != kError_Success || value != "resource")
            continue;
        // The paths are compared character by character, so the same file under another spelling
        // gets its own record.
        if (candidate->getString("location", value) != kError_Success || value != path)
            continue;
        if (candidate->getString("modified_time", value) != kError_Success || value != timeText)
            continue;
        if (candidate->getString("size", value) != kError_Success || value != sizeText)
            continue;
        record = candidate;
        return kError_Success;
    }

    // The string values below are made through the book's string table, so its absence is found
    // before a record is registered.
    quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk = book->getBook();
    quorsdk::IStringTable *strings = sdk ? sdk->getStringTable() : nullptr;
    if (!strings)
        return kError_Failed;
    quorsdk::SharedPtr<ISilqAuxiliaryData> made;
    if (createAuxiliaryData(made, true) != kError_Success)
        return kError_Failed;
    const std::pair<const char *, const std::string *> entries[] = {
        {"location", &path}, {"modified_time", &timeText}, {"size", &sizeText}};
    for (const auto &entry : entries) {
        quorsdk::PropertyValue value = quorsdk::PropertyValue::makeString(
            strings, entry.second->c_str(), static_cast<int32_t>(entry.second->size()));
        if (made->setProperty(entry.first, value) != kError_Success)
            return kError_Failed;
    }
    // The type comes last: a record whose earlier entries failed has not been given it, and the
    // search above skips records without it.
    if (made->setProperty("type", quorsdk::PropertyValue::makeString(strings, "resource", -1)) != kError_Success)
        return kError_Failed;
    record = made;
    created = true;
    return kError_Success;
}

// Opens the file, finds or makes its record, and stores the data only for a new record. streamName
// receives the stream's location and recordId the record's id.
Error SilqObjectFactory::importResourceFile(const char *path, std::string &streamName, int32_t &recordId)
{
    if (!path || !*path)
        return kError_InvalidArgument;
    // Opening comes before the search, so an unreadable file gives kError_CannotRead and leaves no
    // record behind. Until the stream takes the file over, each way out has to close it.
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return kError_CannotRead;
    quorsdk::SharedPtr<ISilqAuxiliaryData> record;
    bool created = false;
    if (findOrCreateRecord(path, record, created) != kError_Success || !record) {
        std::fclose(file);
        return kError_Failed;
    }
    // A known file needs no second copy of its data: the stream name noted at the earlier import
    // is the answer.
    if (!created) {
        std::fclose(file);
        if (record->getString("resource_stream", streamName) != kError_Success)
            return kError_Failed;
    } else {
        quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream;
        // Once this succeeds the file belongs to the stream, and the returns below must not close
        // it; only when no stream was made is it closed by hand.
        if (!quorsdk::adoptShared(stream, new quorsdk::__SimpleIStream_File(file, true))) {
            std::fclose(file);
            return kError_CannotRead;
        }
        if (!stream->isValid())
            return kError_CannotRead;
        std::string location;
        if (!fObjFactory || fObjFactory->addResourceData(stream, location) != 0)
            return kError_Failed;
        streamName = location;
        quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk = book ? book->getBook() : nullptr;
        quorsdk::IStringTable *strings = sdk ? sdk->getStringTable() : nullptr;
        // Noting the location in the record is what lets a later import of the unchanged file take
        // the branch above.
        if (!strings ||
            record->setProperty("resource_stream", quorsdk::PropertyValue::makeString(
                                                       strings, location.c_str(), static_cast<int32_t>(location.size()))) !=
                kError_Success)
            return kError_Failed;
    }
    return record->getId(recordId) == kError_Success ? kError_Success : kError_Failed;
}

}  // namespace silq
