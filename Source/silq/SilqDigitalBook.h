// The authoring handle of one open book: the SDK book, its content and reading orders as
// wrappers of this model, the execution context through which edits run (a default action
// until the application puts another one there) and a recursive mutex that callers may
// lock around work on the book; the book never locks it itself. Objects made from the
// book keep plain pointers to it: the book outlives them.
#ifndef SILQ_SILQDIGITALBOOK_H
#define SILQ_SILQDIGITALBOOK_H

#include "IDigitalBook.h"
#include "SDKMemory.h"
#include "SilqInterfaces.h"

namespace silq {

class SilqObjectFactory;

class SilqDigitalBook : public ISilqDigitalBook {
public:
    QUORSDK_DECLARE_ALLOCATION
    // Finds the content's reading order (silently none when it cannot) and makes a context
    // holding a new default action.
    explicit SilqDigitalBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &book);
    ~SilqDigitalBook() override;
    SilqDigitalBook(const SilqDigitalBook &) = delete;
    SilqDigitalBook &operator=(const SilqDigitalBook &) = delete;

    quorsdk::SharedPtr<quorsdk::IDigitalBook> getBook() override { return fBook; }
    // A new wrapper of the SDK content on every call; 1 (out untouched) when the SDK book
    // gives none.
    Error getBookContent(quorsdk::SharedPtr<ISilqBookContent> &out) override;
    Error getObjectFactory(quorsdk::SharedPtr<ISilqObjectFactory> &out) override;
    Error getReadingOrders(SilqReadingOrderVector &out) override;
    // The first reading order; kError_Failed and an empty out on a book without one.
    Error getReadingOrder(quorsdk::SharedPtr<ISilqReadingOrder> &out, int32_t unused) override;
    // An SDK book with at least one reading order.
    bool isValid() override;
    std::size_t getReadingOrderCount() override { return fReadingOrders.size(); }
    // Writes the changed objects into the storage and commits, then drops the unchanged
    // objects from the cache; kError_Book when the SDK refuses (nothing is kept then).
    Error save(int32_t unused) override;
    // Over the SDK book's save stream; kError_Failed for a book that cannot stream its save
    // (not kept in a database of its own transaction, or in an edit transaction).
    Error beginSave(std::unique_ptr<ISilqSaveStream> &out) override;
    // Writes the book as one Ion text file at the path (its resources stay in the storage);
    // kError_Book when the SDK refuses.
    Error serialize(const char *folder, int32_t unused) override;
    Error reserved() override { return kError_Success; }
    bool getMetadataValue(int32_t category, int32_t key, quorsdk::PropertyValue *out) override;
    bool getMetadataString(const char *category, const std::string &key, std::string &out) override;
    bool setMetadataValue(int32_t category, int32_t key, const quorsdk::PropertyValue *value) override;
    bool setMetadataString(const char *category, const std::string &key, const std::string &value) override;
    Error getSymbolId(int32_t &out, const std::string &name) override;
    Error getSymbolName(int32_t id, std::string &out) override;
    Error getString(int32_t id, std::string &out) override;
    Error getStringId(const std::string &text, int32_t &out) override;
    boost::recursive_mutex &getMutex() override { return fMutex; }
    void setContext(quorsdk::SharedPtr<tomecore::IExecutionContext> context) override { fContext = context; }
    quorsdk::SharedPtr<tomecore::IExecutionContext> getContext() override { return fContext; }
    // Copies the book's database into the storage and goes on there; kError_Book for an
    // empty storage or when the SDK refuses (a book not kept in a database).
    Error moveToStorage(quorsdk::SharedPtr<quorsdk::IDBStorage> storage) override;
    // The first value of the key in the named category: false when there is none.
    virtual bool getMetadataValue(const char *category, const char *key, quorsdk::PropertyValue *out);
    // Replaces the key's values by the value; an unset value removes the key. Written by
    // the next save.
    virtual bool setMetadataValue(const char *category, const char *key, const quorsdk::PropertyValue *value);

private:
    quorsdk::SharedPtr<tomecore::IExecutionContext> fContext;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> fBook;
    quorsdk::SharedPtr<SilqObjectFactory> fObjFactory;
    boost::recursive_mutex fMutex;
    SilqReadingOrderVector fReadingOrders;
};

}  // namespace silq

#endif
