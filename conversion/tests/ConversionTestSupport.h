// Test helpers of the conversion: small PDFs (plain, encrypted, damaged) and an empty
// authoring book in a fresh book database.
#ifndef CONVERSION_TESTS_CONVERSIONTESTSUPPORT_H
#define CONVERSION_TESTS_CONVERSIONTESTSUPPORT_H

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

}  // namespace convtest

#endif
