// Documents made over opened books by the library entry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "DocumentData.h"
#include "LibraryFixture.h"
#include "interface/Document.h"
#include "interface/Quor.h"
#include "interface/QuorException.h"

using ::testing::_;
using ::testing::Return;
using ::testing::StrEq;
using quor_test::makeConfig;

namespace {

// A book whose content and position info can be withheld.
class BookStub : public quorsdk::IDigitalBook {
public:
    int getBookStorage(quorsdk::SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &out) override
    {
        // Without content the call fails with 18 and leaves out untouched; makeBook(false) relies
        // on this to get 1009 from createDocument.
        if (!content) return 18;
        out = content;
        return 0;
    }
    // The pointer argument is left unfilled whatever the code, so a positionCode of 0 reports
    // success without supplying any position info, and a nonzero one is itself the failure.
    int getBookPositionInfo(quorsdk::SharedPtr<quorsdk::IBookPositionInfo> &) override { return positionCode; }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return nullptr; }

    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    int positionCode = 0;
};

// Document data that names a language, or none (empty).
class LanguageData : public quorsdk::DocumentData {
public:
    explicit LanguageData(const char *language) : DocumentData(nullptr), m_language(language) {}
    int getLanguage(quorsdk::ImmutableString &out) override
    {
        // An empty name is reported as a failed call, not as an empty string, so "no language"
        // reaches the document as a code.
        if (m_language.empty()) return 1;
        out = quorsdk::ImmutableString(m_language);
        return 0;
    }
    int getProperties(quorsdk::SharedPtr<quorsdk::__PropertyList> &out) override
    {
        out.reset();
        return 1;
    }

private:
    std::string m_language;
};

class ContentStub : public quorsdk::IBookContent {
public:
    int getStyle(quorsdk::SharedPtr<quorsdk::__PropertyList> &out, quorsdk::SymbolID) override
    {
        out.reset();
        return 2;
    }
    int getDocumentData(quorsdk::SharedPtr<quorsdk::IDocumentData> &out) override
    {
        // data starts out null, so a book straight from makeBook answers 15 here until a test puts
        // document data in.
        if (!data) return 15;
        out = data;
        return 0;
    }

    quorsdk::SharedPtr<quorsdk::IDocumentData> data;
};

quorsdk::SharedPtr<BookStub> makeBook(bool withContent, int positionCode = 0)
{
    quorsdk::SharedPtr<BookStub> book(new BookStub);
    if (withContent) book->content = quorsdk::SharedPtr<quorsdk::IBookContent>(new ContentStub);
    book->positionCode = positionCode;
    return book;
}

class DocumentTest : public quor_test::LibraryTest<> {
protected:
    void SetUp() override
    {
        quor::LibraryConfig config = makeConfig();
        // A fatal failure in SetUp keeps the test body from running, so the tests below can rely
        // on an initialized library.
        ASSERT_EQ(quor::initialize(&config), 1001);
    }
};

TEST_F(DocumentTest, ABookWithContentGivesAnOpenDocument)
{
    auto book = makeBook(true);
    quor::IDocument *document = nullptr;
    ASSERT_EQ(quor::createDocument(book, &document), 1001);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getBook(), book.get());
    EXPECT_EQ(document->getBookPtr().get(), book.get());
    EXPECT_EQ(document->getBookContent(), book->content.get());

    // These expectations are set just before close(), so they cover the calls made from here on:
    // the cleanup is keyed by the book's address.
    EXPECT_CALL(fakes.fonts, removeDocumentFonts(book.get()));
    EXPECT_CALL(fakes.graphics, releaseOwnerObjects(book.get()));
    EXPECT_CALL(fakes.graphics, clearGLThreadRegistry());
    EXPECT_EQ(document->close(), 1001);
    // Only the local pointer may be left; a higher count would mean that something still holds the
    // book after close.
    EXPECT_EQ(book.use_count(), 1);
}

TEST_F(DocumentTest, OpeningABookLoadsTheHyphenationOfItsLanguageAhead)
{
    const struct {
        const char *language;  // null: no document data
        // "de" is passed on once, "" makes getLanguage fail with 1, and null leaves the content
        // without data, so getDocumentData fails with 15.
        int preloads;
    } cases[] = {{"de", 1}, {"", 0}, {nullptr, 0}};
    for (const auto &c : cases) {
        auto book = makeBook(true);
        if (c.language) {
            // makeBook(true) puts a ContentStub in the book, which is what makes this downcast
            // valid.
            static_cast<ContentStub *>(book->content.get())->data =
                quorsdk::SharedPtr<quorsdk::IDocumentData>(new LanguageData(c.language));
        }
        // gmock tries the newest matching expectation first, so the StrEq one below takes "de"
        // while this one still rejects a preload for any other language.
        EXPECT_CALL(fakes.fonts, preloadHyphenation(_)).Times(0);
        if (c.preloads) EXPECT_CALL(fakes.fonts, preloadHyphenation(StrEq(c.language))).Times(c.preloads);
        quor::IDocument *document = nullptr;
        ASSERT_EQ(quor::createDocument(book, &document), 1001);
        ::testing::Mock::VerifyAndClearExpectations(&fakes.fonts);
        EXPECT_EQ(document->close(), 1001);
    }
}

TEST_F(DocumentTest, NullBookOrOutStoresNothingAndReleasesTheBook)
{
    quor::IDocument *document = nullptr;
    EXPECT_EQ(quor::createDocument(quorsdk::SharedPtr<quorsdk::IDigitalBook>(), &document), 1005);
    EXPECT_EQ(document, nullptr);

    auto book = makeBook(true);
    boost::weak_ptr<BookStub> watch = book;
    // The book is moved into the argument, so once the call is over only a reference kept by the
    // library could hold it; the weak pointer shows that none does.
    EXPECT_EQ(quor::createDocument(std::move(book), nullptr), 1005);
    EXPECT_TRUE(watch.expired());
}

TEST_F(DocumentTest, ABookWithoutContentIsStoredWith1009)
{
    auto book = makeBook(false);
    quor::IDocument *document = nullptr;
    // 1009 still delivers a document, unlike 1005, so the caller has to close it.
    ASSERT_EQ(quor::createDocument(book, &document), 1009);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getBookContent(), nullptr);
    EXPECT_EQ(document->close(), 1001);
}

TEST_F(DocumentTest, APositionInfoFailureThrowsAndStoresNothing)
{
    // The 1 given here is what getBookPositionInfo returns, and it comes back as the exception's
    // code below.
    auto book = makeBook(true, 1);
    quor::IDocument *document = nullptr;
    try {
        quor::createDocument(book, &document);
        FAIL() << "nothing thrown";
    } catch (const QuorException &e) {
        EXPECT_STREQ(e.what(), "interface\\Document:71");
        EXPECT_EQ(e.getCode(), 1);
    }
    EXPECT_EQ(document, nullptr);
    // The document failed while being made, yet its references to the book are gone again.
    EXPECT_EQ(book.use_count(), 1);
}

TEST_F(DocumentTest, NoDocumentsWhileTheLibraryIsDown)
{
    ASSERT_EQ(quor::shutdown(), 1001);
    quor::IDocument *document = nullptr;
    EXPECT_EQ(quor::createDocument(makeBook(true), &document), 1005);
    EXPECT_EQ(document, nullptr);
}

// A plain TEST is used because the fixture's SetUp would call initialize first.
TEST(DocumentBeforeStart, NoDocumentBeforeInitialize)
{
    quor::IDocument *document = nullptr;
    EXPECT_EQ(quor::createDocument(makeBook(true), &document), 1005);
    EXPECT_EQ(document, nullptr);
}

}  // namespace
