// Test helpers of the conversion: small PDFs (plain, encrypted, damaged) and an empty
// authoring book in a fresh book database, and a wrapper of a book whose calls can be made
// to fail or throw.
#ifndef CONVERSION_TESTS_CONVERSIONTESTSUPPORT_H
#define CONVERSION_TESTS_CONVERSIONTESTSUPPORT_H

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "IDBStorage.h"
#include "SilqInterfaces.h"
#include "TestTempDir.h"

namespace convtest {

// A PDF of pages of the given sizes (width, height), written to path.
std::string writePdf(const std::string &path, const std::vector<std::pair<float, float>> &sizes);
// COUNT pages; page i is (300 + i) x (400 + i).
std::string writePdf(const std::string &path, int count);
// A two-page PDF that asks for a user password.
std::string writeEncryptedPdf(const folimor_test::TempDir &dir);
// Bytes that are no PDF at all.
std::string writeDamagedPdf(const std::string &path);

// A new empty book in a book database of its own folder.
class TestBook {
public:
    TestBook();
    ~TestBook();
    TestBook(const TestBook &) = delete;
    TestBook &operator=(const TestBook &) = delete;

    // Appends COUNT empty sections.
    void addSections(int count);
    std::vector<uint32_t> sectionIds();
    // Opens the same database anew (after a save).
    void reopen();

    folimor_test::TempDir dir{"convbook"};
    quorsdk::SharedPtr<quorsdk::IDBStorage> storage;
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book;
    quorsdk::SharedPtr<silq::ISilqReadingOrder> order;
    quorsdk::SharedPtr<silq::ISilqObjectFactory> factory;
};

// The real book, with a metadata store, a save and an object factory that can be made to
// fail, and an object factory lookup that can be made to throw.
class HookedBook : public silq::ISilqDigitalBook {
public:
    explicit HookedBook(quorsdk::SharedPtr<silq::ISilqDigitalBook> aBook);
    quorsdk::SharedPtr<quorsdk::IDigitalBook> getBook() override { return book->getBook(); }
    silq::Error getBookContent(quorsdk::SharedPtr<silq::ISilqBookContent> &out) override
    {
        return book->getBookContent(out);
    }
    silq::Error getObjectFactory(quorsdk::SharedPtr<silq::ISilqObjectFactory> &out) override;
    silq::Error getReadingOrders(silq::SilqReadingOrderVector &out) override { return book->getReadingOrders(out); }
    silq::Error getReadingOrder(quorsdk::SharedPtr<silq::ISilqReadingOrder> &out, int32_t i) override
    {
        return book->getReadingOrder(out, i);
    }
    bool isValid() override { return book->isValid(); }
    std::size_t getReadingOrderCount() override { return book->getReadingOrderCount(); }
    silq::Error save(int32_t flags) override;
    silq::Error serialize(const char *f, int32_t u) override { return book->serialize(f, u); }
    silq::Error reserved() override { return book->reserved(); }
    bool getMetadataValue(int32_t c, int32_t k, quorsdk::PropertyValue *o) override
    {
        return book->getMetadataValue(c, k, o);
    }
    bool getMetadataString(const char *c, const std::string &k, std::string &o) override
    {
        return book->getMetadataString(c, k, o);
    }
    bool setMetadataValue(int32_t c, int32_t k, const quorsdk::PropertyValue *v) override
    {
        return !failMetadata && book->setMetadataValue(c, k, v);
    }
    bool setMetadataString(const char *c, const std::string &k, const std::string &v) override
    {
        return book->setMetadataString(c, k, v);
    }
    silq::Error getSymbolId(int32_t &o, const std::string &n) override { return book->getSymbolId(o, n); }
    silq::Error getSymbolName(int32_t i, std::string &o) override { return book->getSymbolName(i, o); }
    silq::Error getString(int32_t i, std::string &o) override { return book->getString(i, o); }
    silq::Error getStringId(const std::string &t, int32_t &o) override { return book->getStringId(t, o); }
    boost::recursive_mutex &getMutex() override { return book->getMutex(); }
    void setContext(quorsdk::SharedPtr<tomecore::IExecutionContext> c) override { book->setContext(c); }
    quorsdk::SharedPtr<tomecore::IExecutionContext> getContext() override { return book->getContext(); }
    silq::Error moveToStorage(quorsdk::SharedPtr<quorsdk::IDBStorage> s) override { return book->moveToStorage(s); }
    // The real book's stream when streamSaves is set; else none (the book saves at once).
    silq::Error beginSave(std::unique_ptr<silq::ISilqSaveStream> &out) override
    {
        return streamSaves ? book->beginSave(out) : silq::ISilqDigitalBook::beginSave(out);
    }

    quorsdk::SharedPtr<silq::ISilqDigitalBook> book;
    silq::Error saveResult = silq::kError_Success;
    bool failMetadata = false;
    // Run at every object factory lookup (to throw from it).
    std::function<void()> throwInFactory;
    // createSection answers this error from its Nth call on (1-based; 0: never).
    int failSectionFrom = 0;
    silq::Error sectionError = silq::kError_Section;
    bool streamSaves = false;
    int saves = 0;
    int sectionsMade = 0;
};

}  // namespace convtest

#endif
