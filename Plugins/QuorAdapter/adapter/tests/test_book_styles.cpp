/*
 * Tests the decoration styles that BookQuor creates and registers with the book's document. A test
 * makes a style, takes its id, looks up the property list the document keeps under that id, and
 * compares colours and widths there or through the renderer's own style readers. Styles need a
 * document, so the last test uses a book that cannot supply one and expects null results with an
 * error line for each call.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include <Vesk/Types/Color.h>

#include "BookQuor.h"
#include "PropertyList.h"
#include "RendererStart.h"
#include "SdkBookFakes.h"
#include "TextBook.h"
#include "interface/Document.h"
#include "services/DecorationTypes.h"

using Vesk::Plugin::BookQuor;
using Vesk::Types::Color;

namespace {

class BookStylesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(text.open());
        book = BookQuor::create(text.book);
    }
    // The book is released first, because as a member it would otherwise live until the fixture is
    // destroyed, after the renderer library has been stopped.
    void TearDown() override
    {
        book.reset();
        Vesk::Plugin::QuorRendererLibrary::stop();
    }

    // The properties the document keeps for a style id.
    quorsdk::SharedPtr<quorsdk::__PropertyList> registered(int32_t id)
    {
        // Looks behind the SDK interface at the renderer's own document class. If there is no
        // document, or it is of another class, the cast gives null and the lookup returns an empty
        // pointer.
        quor::Document *document = dynamic_cast<quor::Document *>(book->getQuorDocument().get());
        if (!document || !document->getDecorationTypes()) return quorsdk::SharedPtr<quorsdk::__PropertyList>();
        return document->getDecorationTypes()->find(static_cast<uint32_t>(id));
    }

    quor_adapter_test::TextBook text{"folimor-adapter-book-styles"};
    boost::shared_ptr<BookQuor> book;
};

TEST_F(BookStylesTest, ADecorationStyleSendsItsColoursAsArgbAndItsWidths)
{
    // Colours are passed as red, green, blue, alpha but stored with alpha on top: 0x11, 0x22,
    // 0x33, 0x44 becomes 0x44112233. The different byte values make a swapped channel visible.
    boost::shared_ptr<Vesk::Core::DecorationStyle> style =
        book->createDecorationStyle(Color((unsigned char)0x11, 0x22, 0x33, 0x44), Color((unsigned char)0x55, 0x66, 0x77, 0x88),
                                    Color((unsigned char)0x99, 0xaa, 0xbb, 0xcc), 1.5f, 2.5f);
    ASSERT_TRUE(style);
    // The first style made for a fresh book gets 0x1000000, which is bit 24.
    EXPECT_EQ(style->getStyleId(), 0x1000000);
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = registered(style->getStyleId());
    ASSERT_TRUE(list);
    EXPECT_EQ(uint32_t(list->getProperty(19).getInt()), 0x44112233u);
    EXPECT_EQ(uint32_t(list->getProperty(21).getInt()), 0x88556677u);
    // The border properties are shorthands the list spreads over the sides.
    quor::HighlightStyle const read = quor::readHighlightStyle(list.get());
    EXPECT_EQ(read.textColor, 0x44112233u);
    EXPECT_EQ(read.backgroundColor, 0x88556677u);
    EXPECT_EQ(read.borderColor, 0xcc99aabbu);
    EXPECT_FLOAT_EQ(read.borderWeight, 1.5f);
    EXPECT_FLOAT_EQ(read.cornerRadius, 2.5f);
}

TEST_F(BookStylesTest, AGraphicalHighlightHasBit25AndOnlyBorderProperties)
{
    boost::shared_ptr<Vesk::Core::DecorationStyle> style =
        book->createGraphicalHighlightStyle(Color((unsigned char)1, 2, 3, 0xff), 3.0f, 4.0f);
    ASSERT_TRUE(style);
    // Tests just bit 25, 0x2000000; the rest of the id is left open.
    EXPECT_NE(style->getStyleId() & (1 << 25), 0);
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = registered(style->getStyleId());
    ASSERT_TRUE(list);
    quor::BoxStyle const read = quor::readBoxStyle(list.get());
    EXPECT_EQ(read.color, 0xff010203u);
    EXPECT_FLOAT_EQ(read.lineWeight, 3.0f);
    EXPECT_FLOAT_EQ(read.cornerRadius, 4.0f);
    // 19 and 21 are the text and background colours checked in the decoration test; a graphical
    // highlight must not set them.
    EXPECT_FALSE(list->hasProperty(19, false));
    EXPECT_FALSE(list->hasProperty(21, false));
}

TEST_F(BookStylesTest, TheDefaultStyleCarriesItsNumberAndModifyingKeepsTheId)
{
    boost::shared_ptr<Vesk::Core::DecorationStyle> style =
        book->createDefaultDecorationStyle(Vesk::Core::Book::eDefaultDecorationStyleHighlight);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->getStyleId(), int32_t(Vesk::Core::Book::eDefaultDecorationStyleHighlight));

    // Made after a default style, yet it still gets the first id 0x1000000 below, so default
    // styles use up no number.
    boost::shared_ptr<Vesk::Core::DecorationStyle> made =
        book->createDecorationStyle(Color::s_black, Color::s_white, Color::s_blue, 1.0f, 1.0f);
    ASSERT_TRUE(made);
    ::testing::internal::CaptureStdout();
    book->modifyDecorationStyle(made, Color::s_white, Color::s_black, Color::s_blue, 2.0f, 2.0f);
    // With a document present, a null style is ignored without output.
    book->modifyDecorationStyle(boost::shared_ptr<Vesk::Core::DecorationStyle>(), Color::s_white, Color::s_black,
                                Color::s_blue, 2.0f, 2.0f);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // Modifying works on the existing style, so its id must not change; the new colours and widths
    // are not read back here.
    EXPECT_EQ(made->getStyleId(), 0x1000000);
}

TEST_F(BookStylesTest, WithoutADocumentNoStyleIsMade)
{
    boost::shared_ptr<BookQuor> partless =
        BookQuor::create(quorsdk::SharedPtr<quorsdk::IDigitalBook>(new quortest::PartlessBook));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(partless->createDecorationStyle(Color::s_black, Color::s_white, Color::s_blue, 1.0f, 1.0f));
    EXPECT_FALSE(partless->createGraphicalHighlightStyle(Color::s_black, 1.0f, 1.0f));
    EXPECT_FALSE(partless->createDefaultDecorationStyle(Vesk::Core::Book::eDefaultDecorationStyleHighlight));
    // The style is null here too, but this time an error line is expected, so the missing document
    // is noticed before the null style.
    partless->modifyDecorationStyle(boost::shared_ptr<Vesk::Core::DecorationStyle>(), Color::s_black, Color::s_white,
                                    Color::s_blue, 1.0f, 1.0f);
    std::string const line = "ERROR:  Failed to create Quor Document\n";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), line + line + line + line);
}

}  // namespace
