/*
 * Makes the inputs of the conversion tests and the means to disturb a run. The PDF helpers write
 * their files through makePdf or directly and return the path, and TestBook opens a book database
 * in its own temporary folder. HookedBook wraps such a book and hands out a HookedFactory, which
 * passes its calls on to the real factory but reads the failure settings and keeps the section
 * count in the HookedBook. A test can therefore change the settings between two runs on the same
 * wrapper.
 */
#include "ConversionTestSupport.h"

#include <gtest/gtest.h>

#include "BookFactory.h"
#include "PdfWriter.h"
#include "fskit_testhooks.h"
#include "pdfwrapper/PDFPage.h"

namespace convtest {

std::string writePdf(const std::string &path, const std::vector<std::pair<float, float>> &sizes)
{
    pdftest::DocSpec spec;
    for (const auto &size : sizes) {
        pdftest::PageSpec page;
        page.mediaBox = {0, 0, size.first, size.second};
        // PDF drawing operators: a blue fill colour, then a filled 50 x 50 square with its lower
        // left corner at (10, 10).
        page.content = "0 0 1 rg 10 10 50 50 re f";
        spec.pages.push_back(page);
    }
    EXPECT_TRUE(folimor_test::TempDir::write(path, pdftest::makePdf(spec)));
    return path;
}

std::string writePdf(const std::string &path, int count)
{
    std::vector<std::pair<float, float>> sizes;
    // Each page gets a size of its own, so a test can recognise a page by it: page 1 is 301 x 401.
    for (int i = 0; i < count; ++i) sizes.emplace_back(300.0f + i, 400.0f + i);
    return writePdf(path, sizes);
}

// Writes an open copy first and encrypts that into a second file. Both stay in the directory, so
// plain.pdf and locked.pdf are taken names there.
std::string writeEncryptedPdf(const folimor_test::TempDir &dir)
{
    FSPDFWrapper::initializeLibrary();
    const std::string plain = writePdf(dir.file("plain.pdf"), 2);
    const std::string locked = dir.file("locked.pdf");
    EXPECT_EQ(0, FSKitTest_SaveEncrypted(plain.c_str(), locked.c_str(), "secret", "owner"));
    return locked;
}

std::string writeDamagedPdf(const std::string &path)
{
    // The bytes start like a PDF but hold no objects, so the file can be read and fails only when
    // parsed. That keeps this case apart from a missing file, which has another status.
    EXPECT_TRUE(folimor_test::TempDir::write(path, "%PDF-1.4\nthis file was cut short and holds no objects\n"));
    return path;
}

TestBook::TestBook() { reopen(); }

TestBook::~TestBook()
{
    // Released by hand, from the objects taken from the book down to the storage, because members
    // are otherwise destroyed only after this body, and so after terminate.
    factory.reset();
    order.reset();
    book.reset();
    storage.reset();
    quorsdk::BookFactory::terminate();
}

// Also does the first opening for the constructor, where the resets have nothing to release. A
// caller that holds its own pointer to the old book, such as a HookedBook, must drop it first;
// otherwise the old book stays alive beside the new one.
void TestBook::reopen()
{
    factory.reset();
    order.reset();
    book.reset();
    storage.reset();
    EXPECT_EQ(silq::kError_Success,
              silq::ISilqObjectFactory::createStorage(dir.path().c_str(), "book",
                                                      silq::ISilqObjectFactory::kStorageDatabase, storage));
    EXPECT_EQ(silq::kError_Success, silq::openDigitalBook(storage, book));
    // Without a book the order and the factory stay null; the failure is already recorded.
    if (!book) return;
    EXPECT_EQ(silq::kError_Success, book->getReadingOrder(order, 0));
    EXPECT_EQ(silq::kError_Success, book->getObjectFactory(factory));
}

void TestBook::addSections(int count)
{
    for (int i = 0; i < count; ++i) {
        quorsdk::SharedPtr<silq::ISilqSection> section;
        ASSERT_EQ(silq::kError_Success, factory->createSection(section, true));
        ASSERT_EQ(silq::kError_Success, order->addSection(section, -1));
    }
}

std::vector<uint32_t> TestBook::sectionIds()
{
    std::vector<uint32_t> out;
    for (int32_t id : order->getSectionIds()) out.push_back(static_cast<uint32_t>(id));
    return out;
}

namespace {

// The real factory, whose createSection fails from the book's chosen call on.
class HookedFactory : public silq::ISilqObjectFactory {
public:
    HookedFactory(HookedBook &aOwner, quorsdk::SharedPtr<silq::ISilqObjectFactory> aFactory)
        : owner(aOwner), factory(std::move(aFactory))
    {
    }
    quorsdk::SharedPtr<quorsdk::IStructure> createStructure() override { return factory->createStructure(); }
    silq::Error createTemplate(quorsdk::SharedPtr<silq::ISilqTemplate> &out) override
    {
        return factory->createTemplate(out);
    }
    silq::Error createSection(quorsdk::SharedPtr<silq::ISilqSection> &out, bool registerNow) override
    {
        // Counted before the check, so refused calls count as well: with failSectionFrom at 3, two
        // sections are made and sectionsMade ends at 3 if the caller stops there.
        ++owner.sectionsMade;
        if (owner.failSectionFrom > 0 && owner.sectionsMade >= owner.failSectionFrom) return owner.sectionError;
        return factory->createSection(out, registerNow);
    }
    silq::Error createStoryline(quorsdk::SharedPtr<silq::ISilqStoryline> &out, bool registerNow) override
    {
        return factory->createStoryline(out, registerNow);
    }
    silq::Error createResource(quorsdk::SharedPtr<silq::ISilqResource> &out, bool registerNow) override
    {
        return factory->createResource(out, registerNow);
    }
    silq::Error createImageContainer(quorsdk::SharedPtr<silq::ISilqImageContainer> &out, bool registerNow) override
    {
        return factory->createImageContainer(out, registerNow);
    }
    silq::Error createContainer(quorsdk::SharedPtr<silq::ISilqContainer> &out, bool registerNow) override
    {
        return factory->createContainer(out, registerNow);
    }
    silq::Error createContainerIterator(quorsdk::SharedPtr<silq::ISilqContainerIterator> &out,
                                        const quorsdk::SharedPtr<silq::ISilqStoryline> &storyline,
                                        const quorsdk::SharedPtr<silq::ISilqContainer> &container) override
    {
        return factory->createContainerIterator(out, storyline, container);
    }
    silq::Error createContainerIterator(quorsdk::SharedPtr<silq::ISilqContainerIterator> &out,
                                        const quorsdk::SharedPtr<silq::ISilqStoryline> &storyline) override
    {
        return factory->createContainerIterator(out, storyline);
    }
    silq::Error importResourceFile(const char *path, std::string &streamName, int32_t &recordId) override
    {
        return factory->importResourceFile(path, streamName, recordId);
    }
    silq::Error createAuxiliaryData(quorsdk::SharedPtr<silq::ISilqAuxiliaryData> &out, bool registerNow) override
    {
        return factory->createAuxiliaryData(out, registerNow);
    }

private:
    // A plain reference, so the factory must not outlive the HookedBook that handed it out.
    HookedBook &owner;
    quorsdk::SharedPtr<silq::ISilqObjectFactory> factory;
};

}  // namespace

HookedBook::HookedBook(quorsdk::SharedPtr<silq::ISilqDigitalBook> aBook) : book(std::move(aBook)) {}

silq::Error HookedBook::getObjectFactory(quorsdk::SharedPtr<silq::ISilqObjectFactory> &out)
{
    if (throwInFactory) throwInFactory();
    quorsdk::SharedPtr<silq::ISilqObjectFactory> real;
    const silq::Error rc = book->getObjectFactory(real);
    // A real failure or an empty result is passed on unwrapped, and out keeps its value.
    if (rc != silq::kError_Success || !real) return rc;
    // Each lookup gives a new wrapper, but the count lives in the book and goes on across lookups
    // and tasks.
    out.reset(new HookedFactory(*this, real));
    return silq::kError_Success;
}

silq::Error HookedBook::save(int32_t flags)
{
    // Counts attempts, including those answered with saveResult, which never reach the real book.
    ++saves;
    return saveResult == silq::kError_Success ? book->save(flags) : saveResult;
}

}  // namespace convtest
