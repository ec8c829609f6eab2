/*
 * Opens SDK books from a storage or a text file and presents them as the model's book, with
 * content, reading order, saving, metadata, symbols and strings. Both open functions leave the
 * choice of error and result to wrapBook. The constructor fetches the default reading order and
 * sets up the execution context through which that order's edits run. Metadata calls by number or
 * with plain strings are translated and end in the two methods that take names and a property
 * value. The content and reading order wrappers hold a plain pointer to this book, so they must
 * not be used after it is gone.
 */
#include "SilqDigitalBook.h"

#include "DefaultAction.h"
#include "ExecutionContext.h"
#include "IBookContent.h"
#include "BookFactory.h"
#include "BookMetadata.h"
#include "DigitalBook.h"
#include "IDBStorage.h"
#include "IMetadata.h"
#include "ObjectFactory.h"
#include "SilqAssert.h"
#include "SilqBookContent.h"
#include "SilqObjectFactory.h"
#include "SymbolTable.h"

namespace silq {

namespace {

const char kSource[] = "..\\..\\Source\\silq\\SilqDigitalBook";

// The metadata the numbered operations reach: each category's keys between an empty first
// and an empty last entry.
struct MetadataCategory {
    const char *name;
    const char *keys[5];
    // The number of entries in keys, counting the empty first and last ones, so the usable key
    // numbers run from 1 to length - 2.
    int32_t length;
};

// A category number is the position of its row and a key number the position in its keys, so
// reordering either changes what existing callers reach. Category 2 with key 3, for example, is
// user_visible_labeling of ovello_ebook_metadata.
const MetadataCategory kMetadataCategories[] = {
    {"Min", {""}, 0},
    {"ovello_audit_metadata", {"", "creator_version", "file_creator", ""}, 4},
    {"ovello_ebook_metadata", {"", "book_orientation_lock", "multipage_selection", "user_visible_labeling", ""}, 5},
    {"ovello_capability_metadata", {"", "graphical_highlights", "quor_fixed_layout", "quor_textbook", ""}, 5},
    {"Max", {""}, 0},
};

// The category and key names of the numbers; false outside the table.
bool metadataNames(int32_t category, int32_t key, const char *&categoryName, const char *&keyName)
{
    // The bounds leave out the Min and Max rows and have to change together with the table when a
    // category is added. The check must precede the indexing below.
    if (category < 1 || category > 3)
        return false;
    const MetadataCategory &entry = kMetadataCategories[category];
    // For category 1 the length is 4, so keys 1 and 2 pass while 3, the empty last entry, is
    // refused.
    if (key < 1 || key > entry.length - 2)
        return false;
    categoryName = entry.name;
    keyName = entry.keys[key];
    return true;
}

// Wraps an opened SDK book; empties the out on failure.
Error wrapBook(int rc, const quorsdk::SharedPtr<quorsdk::IDigitalBook> &sdk, quorsdk::SharedPtr<ISilqDigitalBook> &book)
{
    Error result = kError_CannotOpenBook;
    quorsdk::SharedPtr<ISilqDigitalBook> made;
    // Code 12 is reported as kError_CannotOpenBook. Any other non-zero code, and a zero code
    // without a book, become kError_BookOpenFailed. If the wrapper cannot be made, the initial
    // kError_CannotOpenBook stands.
    if (rc == 12)
        result = kError_CannotOpenBook;
    else if (rc != 0 || !sdk)
        result = kError_BookOpenFailed;
    else if (quorsdk::adoptShared(made, new SilqDigitalBook(sdk)))
        result = kError_Success;
    // The caller's pointer is assigned once, after the outcome is known, so a book it held before
    // is let go on failure too.
    book = result == kError_Success ? made : quorsdk::SharedPtr<ISilqDigitalBook>();
    return result;
}

}  // namespace

Error openDigitalBook(quorsdk::SharedPtr<quorsdk::IDBStorage> storage, quorsdk::SharedPtr<ISilqDigitalBook> &book)
{
    if (!storage) {
        book.reset();
        return kError_CannotOpenBook;
    }
    quorsdk::BookFactory::initialize();
    quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk;
    int rc = quorsdk::BookFactory::openWithStorage(sdk, storage);
    return wrapBook(rc, sdk, book);
}

Error openTextDigitalBook(const char *path, quorsdk::SharedPtr<ISilqDigitalBook> &book)
{
    if (!path) {
        book.reset();
        return kError_CannotOpenBook;
    }
    quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk;
    int rc = quorsdk::BookFactory::openTextBook(path, sdk);
    return wrapBook(rc, sdk, book);
}

SilqDigitalBook::SilqDigitalBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &book) : fBook(book)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IReadingOrder> order;
    // The chain stops at the first step that fails. The object is still completed, only without a
    // reading order, and wrapBook does not look at that. A caller can thus receive kError_Success
    // and a book whose isValid answers false.
    if (fBook && fBook->getBookContent(content) == 0 && content && content->getDefaultReadingOrder(order) == 0 &&
        order) {
        quorsdk::SharedPtr<ISilqReadingOrder> wrapper;
        // Passing this from the constructor works because SilqReadingOrder only stores the pointer
        // while it is being built; it must not call into the book there.
        if (quorsdk::adoptShared(wrapper, new SilqReadingOrder(this, order)))
            fReadingOrders.push_back(wrapper);
    }
    // The context starts out with an action because SilqReadingOrder::handOver fails without one,
    // and edits made before another action is set would then be dropped.
    fContext.reset(new tomecore::ExecutionContext(quorsdk::SharedPtr<tomecore::Action>(new DefaultAction())));
}

SilqDigitalBook::~SilqDigitalBook()
{
    // The reading orders and the factory are let go before the SDK book, and the context after it.
    // This only gives up the book's own shares: a wrapper a caller still holds lives on with a
    // pointer to a destroyed book.
    fReadingOrders.clear();
    fObjFactory.reset();
    fBook.reset();
    fContext.reset();
}

Error SilqDigitalBook::getBookContent(quorsdk::SharedPtr<ISilqBookContent> &out)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (!fBook || fBook->getBookContent(content) != 0 || !content)
        return kError_Failed;
    return quorsdk::adoptShared(out, new SilqBookContent(this, content)) ? kError_Success : kError_Failed;
}

Error SilqDigitalBook::getObjectFactory(quorsdk::SharedPtr<ISilqObjectFactory> &out)
{
    // The factory is made at the first request and shared afterwards, whereas getBookContent makes
    // a new wrapper each time. setMetadataValue relies on this call to fill fObjFactory.
    if (!fObjFactory && !quorsdk::adoptShared(fObjFactory, new SilqObjectFactory(this)))
        return kError_Failed;
    out = fObjFactory;
    return kError_Success;
}


Error SilqDigitalBook::save(int32_t)
{
    SILQ_ASSERT(fBook, kSource, "fBook != NULL");
    // A failed commit returns before the purge, so the cached objects stay in place after an
    // unsuccessful save.
    if (!fBook || fBook->commit(true) != 0)
        return kError_Book;
    fBook->purgeObjects(1);
    return kError_Success;
}

namespace {

// A save in which the caller passes the objects one by one to write and then calls finish once. A
// failure ends the stream for good. It refers to the SDK book without owning it, so the book must
// stay open until finish has returned.
class SilqSaveStream : public ISilqSaveStream {
public:
    SilqSaveStream(quorsdk::IDigitalBook &book, std::unique_ptr<quorsdk::DigitalBook::SaveStream> stream)
        : fBook(book), fStream(std::move(stream))
    {
    }
    Error write(const quorsdk::SharedPtr<ISilqObject> &object) override
    {
        quorsdk::SharedPtr<quorsdk::IUlxObject> sdk = object ? object->getUlxObject() : nullptr;
        if (!fStream || !sdk || fStream->write(sdk) != 0) {
            // Dropping the stream makes later writes and finish answer kError_Book, so a save with
            // a failed object cannot be finished, and a caller that only checks finish still
            // learns of the failure. An empty object, or one without an SDK object, counts as a
            // failed write.
            fStream.reset();
            return kError_Book;
        }
        return kError_Success;
    }
    Error finish() override
    {
        // Moving the stream into a local leaves fStream empty, so a second finish or a later write
        // fails, and the SDK stream is destroyed on return whether or not it could be finished.
        std::unique_ptr<quorsdk::DigitalBook::SaveStream> stream(std::move(fStream));
        if (!stream || stream->finish(true) != 0)
            return kError_Book;
        // As save: the unchanged objects leave the cache.
        fBook.purgeObjects(1);
        return kError_Success;
    }

private:
    quorsdk::IDigitalBook &fBook;
    std::unique_ptr<quorsdk::DigitalBook::SaveStream> fStream;
};

}  // namespace

Error SilqDigitalBook::beginSave(std::unique_ptr<ISilqSaveStream> &out)
{
    out.reset();
    // beginSaveStream is reached through the concrete DigitalBook class. A missing book or another
    // implementation of the interface gives a null cast and kError_Failed, with out already
    // emptied.
    quorsdk::DigitalBook *sdk = dynamic_cast<quorsdk::DigitalBook *>(fBook.get());
    std::unique_ptr<quorsdk::DigitalBook::SaveStream> stream;
    if (!sdk || sdk->beginSaveStream(true, stream) != 0 || !stream)
        return kError_Failed;
    out.reset(new SilqSaveStream(*sdk, std::move(stream)));
    return kError_Success;
}

Error SilqDigitalBook::serialize(const char *folder, int32_t)
{
    SILQ_ASSERT(fBook, kSource, "fBook != NULL");
    if (!fBook || !folder || fBook->serialize(folder, false) != 0)
        return kError_Book;
    return kError_Success;
}

Error SilqDigitalBook::moveToStorage(quorsdk::SharedPtr<quorsdk::IDBStorage> storage)
{
    SILQ_ASSERT(fBook, kSource, "fBook != NULL");
    if (!fBook || !storage || fBook->relocateDatabase(storage) != 0)
        return kError_Book;
    return kError_Success;
}

bool SilqDigitalBook::getMetadataValue(const char *category, const char *key, quorsdk::PropertyValue *out)
{
    if (!fBook || !category || !key || !out)
        return false;
    quorsdk::SharedPtr<quorsdk::IObjectFactory> sdkFactory;
    if (fBook->getObjectFactory(sdkFactory) != 0)
        return false;
    quorsdk::SharedPtr<quorsdk::ICategorisedMetadata> metadata;
    if (fBook->getCategorisedMetadata(category, metadata) != 0 || !metadata)
        return false;
    quorsdk::MetadatumVector entries;
    // Only the first entry of the key is read, even if there are more; a key without entries
    // answers false.
    if (metadata->getMetadata(key, entries) != 0 || entries.empty() || !entries.front())
        return false;
    return entries.front()->getValue(*out) == 0;
}

bool SilqDigitalBook::setMetadataValue(const char *category, const char *key, const quorsdk::PropertyValue *value)
{
    if (!fBook || !category || !key || !value)
        return false;
    quorsdk::SharedPtr<ISilqObjectFactory> factory;
    // The call is made for its effect on fObjFactory, which it fills at first use and which
    // supplies the SDK factory below.
    if (getObjectFactory(factory) != kError_Success || !fObjFactory)
        return false;
    quorsdk::SharedPtr<quorsdk::ICategorisedMetadata> metadata;
    if (fBook->getCategorisedMetadata(category, metadata) != 0 || !metadata)
        return false;
    quorsdk::CategorisedMetadatumVector entries;
    // An unset value makes no entry, so setMetadata receives the key with an empty list; any other
    // value arrives as a list of one.
    if (!value->isUnset()) {
        const quorsdk::SharedPtr<quorsdk::IObjectFactory> &sdkFactory = fObjFactory->getSdkFactory();
        SILQ_ASSERT(sdkFactory, kSource, "fObjFactory != NULL");
        quorsdk::SharedPtr<quorsdk::ICategorisedMetadatum> entry;
        if (!sdkFactory || sdkFactory->createCategorisedMetadatum(entry, key, *value) != 0)
            return false;
        quorsdk::SharedPtr<quorsdk::CategorisedMetadatum> concrete =
            boost::dynamic_pointer_cast<quorsdk::CategorisedMetadatum>(entry);
        // The list takes the concrete class while the factory hands out the interface. Like the
        // failures above, this one returns before setMetadata is called.
        if (!concrete)
            return false;
        entries.push_back(concrete);
    }
    return metadata->setMetadata(key, entries) == 0;
}

bool SilqDigitalBook::getMetadataValue(int32_t category, int32_t key, quorsdk::PropertyValue *out)
{
    const char *categoryName = nullptr;
    const char *keyName = nullptr;
    // The names are filled only when the numbers are in the table, and the order of the two calls
    // keeps an unknown number from reaching the lookup by name.
    return metadataNames(category, key, categoryName, keyName) && getMetadataValue(categoryName, keyName, out);
}

bool SilqDigitalBook::setMetadataValue(int32_t category, int32_t key, const quorsdk::PropertyValue *value)
{
    const char *categoryName = nullptr;
    const char *keyName = nullptr;
    // Category 1 with key 2, for example, becomes a call with ovello_audit_metadata and
    // file_creator.
    return metadataNames(category, key, categoryName, keyName) && setMetadataValue(categoryName, keyName, value);
}

bool SilqDigitalBook::getMetadataString(const char *category, const std::string &key, std::string &out)
{
    if (!fBook || !category || key.empty())
        return false;
    quorsdk::PropertyValue value;
    // A value that is present but not a string is answered like a missing one, and out keeps its
    // contents.
    if (!getMetadataValue(category, key.c_str(), &value) || !value.isString())
        return false;
    quorsdk::ImmutableString text = value.getString(fBook->getStringTable());
    // The length is passed along, so a text that contains a zero byte is not cut short there.
    out.assign(text.c_str(), static_cast<std::size_t>(text.length()));
    return true;
}

bool SilqDigitalBook::setMetadataString(const char *category, const std::string &key, const std::string &value)
{
    if (!fBook || !category || key.empty())
        return false;
    quorsdk::PropertyValue stored;
    // An empty string leaves the value unset, and setMetadataValue then hands over an empty list
    // instead of an entry with empty text.
    if (!value.empty())
        stored = quorsdk::PropertyValue::makeString(fBook->getStringTable(), value.c_str(),
                                                    static_cast<int32_t>(value.size()));
    return setMetadataValue(category, key.c_str(), &stored);
}

Error SilqDigitalBook::getReadingOrders(SilqReadingOrderVector &out)
{
    // The caller gets its own copy of the vector, but the orders in it are shared with the book.
    // There is at most one, since only the constructor adds to the list here.
    out = fReadingOrders;
    return kError_Success;
}

Error SilqDigitalBook::getReadingOrder(quorsdk::SharedPtr<ISilqReadingOrder> &out, int32_t)
{
    if (fReadingOrders.empty()) {
        out.reset();
        return kError_Failed;
    }
    out = fReadingOrders.front();
    return kError_Success;
}

bool SilqDigitalBook::isValid() { return fBook && !fReadingOrders.empty(); }

Error SilqDigitalBook::getSymbolId(int32_t &out, const std::string &name)
{
    if (name.empty())
        return kError_InvalidArgument;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (!fBook || fBook->getBookContent(content) != 0 || !content)
        return kError_Failed;
    int32_t id = content->addSymbol(name.c_str(), static_cast<int32_t>(name.size()));
    // Id 0 means that there is no symbol, matching getSymbolName, which refuses 0. Out is written
    // only for a real id.
    if (id == 0)
        return kError_Failed;
    out = id;
    return kError_Success;
}

Error SilqDigitalBook::getSymbolName(int32_t id, std::string &out)
{
    if (id == 0)
        return kError_InvalidArgument;
    quorsdk::ISymbolTable *table = fBook ? fBook->getSymbolTable() : nullptr;
    if (!table)
        return kError_Book;
    int32_t length = 0;
    const char *text = table->getSymbolName(id, &length);
    // The length starts at 0, so a missing name and an empty one both answer kError_NoText and
    // leave out as it was.
    if (!text || length <= 0)
        return kError_NoText;
    out.assign(text, static_cast<std::size_t>(length));
    return kError_Success;
}

Error SilqDigitalBook::getString(int32_t id, std::string &out)
{
    if (id == 0)
        return kError_InvalidArgument;
    if (!fBook)
        return kError_Book;
    quorsdk::IStringTable *table = fBook->getStringTable();
    if (!table)
        return kError_InvalidArgument;
    int32_t length = 0;
    const char *text = table->getText(id, &length);
    // As with symbol names, an id without text and an id with empty text cannot be told apart by
    // the caller.
    if (!text || length <= 0)
        return kError_NoText;
    out.assign(text, static_cast<std::size_t>(length));
    return kError_Success;
}

Error SilqDigitalBook::getStringId(const std::string &text, int32_t &out)
{
    if (text.empty())
        return kError_InvalidArgument;
    quorsdk::IStringTable *table = fBook ? fBook->getStringTable() : nullptr;
    if (!table)
        return kError_Book;
    int32_t id = 0;
    table->getId(id, text.c_str(), static_cast<int32_t>(text.size()), false);
    // The answer of getId is not used; an id still at 0 is the sign of failure. Unlike
    // getSymbolId, out is overwritten in that case too, with 0.
    out = id;
    return id == 0 ? kError_InvalidArgument : kError_Success;
}

}  // namespace silq
