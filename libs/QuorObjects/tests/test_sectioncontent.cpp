/*
 * Checks how sections, components, layouts, metadata and document data are read from a book, and
 * how a reading order is walked. The fixture opens the same small text book for each test, so the
 * expected counts and names all follow from that one text. In it, one section carries its own page
 * template, while the other takes its templates from a layout that a component uses too. The last
 * tests write the document data and read it back, and run an iterator over both sections.
 */
#include <gtest/gtest.h>

#include <string>

#include "BookContent.h"
#include "BookFactory.h"
#include "BookFixtures.h"
#include "Component.h"
#include "ContentIterator.h"
#include "DocSection.h"
#include "DocumentData.h"
#include "IDigitalBook.h"
#include "IReadingOrder.h"
#include "IonWriter.h"
#include "SimpleIStream.h"
#include "SimpleOStream.h"
#include "SectionMetadata.h"
#include "SymbolTable.h"
#include "TestTempDir.h"

using namespace quorsdk;
using book_test::textBook;

namespace {

class SectionContentTest : public testing::Test {
protected:
    void SetUp() override
    {
        BookFactory::initialize();
        // t2 lies inside t1, and sec2 has no templates of its own but names lay1, which holds e1
        // and e2. The counts 1 and 2 and the walk "t1 t2 e1 e2" in the tests rest on this, so a
        // change here must be carried over to them.
        std::string path = textBook(m_dir,
                                    "section::{section_name:sec1, page_templates:[{ulx_id:t1, type:text, content_list:[{ulx_id:t2}]}]}\n"
                                    "section::{section_name:sec2, layout:lay1}\n"
                                    "component_layout::{layout_name:lay1, layouts:[{ulx_id:e1}, {ulx_id:e2}]}\n"
                                    "component::{component_name:comp1, layout:lay1}\n"
                                    "section_metadata::{section_name:sec1, section_title:\"Intro\"}\n"
                                    "document_data::{page_progression_direction:rtl, "
                                    "reading_orders:[{reading_order_name:default, sections:[sec1, sec2]}]}\n");
        ASSERT_EQ(BookFactory::openTextBook(path.c_str(), m_book), 0);
        SharedPtr<IBookContent> out;
        ASSERT_EQ(m_book->getBookContent(out), 0);
        // Owns nothing; it is valid only while m_book holds the book.
        m_content = static_cast<BookContent *>(out.get());
    }
    void TearDown() override
    {
        m_book.reset();
        BookFactory::terminate();
    }
    SymbolID symbol(const char *name) { return m_book->getSymbolTable()->findSymbol(name, -1); }

    folimor_test::TempDir m_dir{"folimor-sections"};
    SharedPtr<IDigitalBook> m_book;
    BookContent *m_content = nullptr;
};

TEST_F(SectionContentTest, SectionsComponentsAndLayoutsById)
{
    SharedPtr<IDocSection> section;
    ASSERT_EQ(m_content->getSection(section, symbol("sec1")), 0);
    ASSERT_TRUE(section);
    // Only top-level templates count: t1 is one, and t2 is part of its content.
    EXPECT_EQ(section->getPageTemplates().size(), 1u);
    SharedPtr<IDocSection> again;
    ASSERT_EQ(m_content->getSection(again, symbol("sec1")), 0);
    // Asking again while the first handle is held gives the same object, not a second reading of
    // the section.
    EXPECT_EQ(again.get(), section.get());
    EXPECT_EQ(m_content->getSection(again, 0), 2);

    SharedPtr<IDocSection> shared;
    ASSERT_EQ(m_content->getSection(shared, symbol("sec2")), 0);
    // Both come from lay1, that is e1 and e2.
    EXPECT_EQ(shared->getPageTemplates().size(), 2u);

    SharedPtr<IComponent> component;
    ASSERT_EQ(m_content->getComponent(component, symbol("comp1")), 0);
    EXPECT_TRUE(component);
    SharedPtr<IComponentLayout> layout;
    ASSERT_EQ(m_content->getComponentLayout(layout, symbol("lay1")), 0);
    EXPECT_EQ(layout->getLayoutCount(), 2u);
    // sec1 exists but is a section, and the type of the entity must fit the lookup.
    EXPECT_NE(m_content->getComponentLayout(layout, symbol("sec1")), 0);
}

TEST_F(SectionContentTest, MetadataAndDocumentData)
{
    SharedPtr<ISectionMetadata> metadata;
    ASSERT_EQ(m_content->getSectionMetadata(symbol("sec1"), metadata), 0);
    ImmutableString title;
    ASSERT_EQ(metadata->getSectionTitle(title), 0);
    // The length is passed on, so the title is compared in full whatever follows it in memory.
    EXPECT_EQ(std::string(title.c_str(), title.length()), "Intro");
    // sec2 is a real section without metadata, which answers 13.
    EXPECT_EQ(m_content->getSectionMetadata(symbol("sec2"), metadata), 13);

    SharedPtr<IDocumentData> data;
    ASSERT_EQ(m_content->getDocumentData(data), 0);
    // Starts at 0, so a getter that answered 0 without setting it would fail the comparison with
    // kSym_rtl.
    SymbolID direction = 0;
    EXPECT_EQ(data->getPageProgressionDirection(direction), 0);
    EXPECT_EQ(direction, kSym_rtl);
}

TEST_F(SectionContentTest, WrittenDocumentDataReadsBack)
{
    SharedPtr<IDocumentData> data;
    ASSERT_EQ(m_content->getDocumentData(data), 0);
    SharedPtr<ByteVector> bytes(new ByteVector());
    SharedPtr<IIonWriter> writer;
    ION_WRITER_OPTIONS options{};
    // Written with the symbol table of the same book that is later given to DocumentDataCreator,
    // so names turn into ids and back within one table.
    ION_SYMBOL_TABLE *symbols = m_book->getSymbolTable()->getIonSymbolTable();
    ASSERT_EQ(createIonWriter(writer, symbols, m_book->getStringTable(),
                              SharedPtr<__ISimpleOStream>(new __SimpleOStream_SharedBuffer(bytes)), options),
              0);
    ASSERT_EQ(dynamic_cast<UlxObject &>(*data).serialize(writer, false), 0);
    // Has to come before bytes is read, as the end of the output may be written only on close.
    ASSERT_EQ(writer->close(), 0);
    std::string text(bytes->begin(), bytes->end());

    SharedPtr<IDocumentData> back;
    // Parses the written text into a separate object. If the direction is still rtl there, it went
    // through the text and was not taken from the original.
    ASSERT_EQ(DocumentDataCreator(m_book.get())
                  .create(back, SharedPtr<__ISimpleIStream>(new __SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), true))),
              0);
    SymbolID direction = 0;
    EXPECT_EQ(back->getPageProgressionDirection(direction), 0);
    EXPECT_EQ(direction, kSym_rtl);
}

TEST_F(SectionContentTest, IteratorOverTheDefaultReadingOrder)
{
    SharedPtr<IReadingOrder> order;
    ASSERT_EQ(m_content->getDefaultReadingOrder(order), 0);
    SharedPtr<IContentIterator> it;
    ASSERT_EQ(m_content->createReadingOrderIterator(order, it), 0);
    // A missing reading order and an empty list of ids are both refused with 17.
    EXPECT_EQ(m_content->createReadingOrderIterator(SharedPtr<IReadingOrder>(), it), 17);
    EXPECT_EQ(m_content->createContentIterator(Vector<int32_t>(), it), 17);
    // Made again because the refused calls were given the same handle; the walk below must not
    // depend on what they left in it.
    ASSERT_EQ(m_content->createReadingOrderIterator(order, it), 0);
    std::string names;
    // current gives the first element without moving, next moves on, and an empty handle ends the
    // loop. Starting with next would skip t1.
    for (SharedPtr<IStructure> s = it->current(); s; s = it->next()) {
        int32_t length = 0;
        const char *text = m_book->getSymbolTable()->getSymbolName(s->getId(), &length);
        // An element without a name shows as "?", taken with length 1 because length may not have
        // been set.
        names += std::string(text ? text : "?", text ? length : 1) + " ";
    }
    // A parent comes before its content, and the sections follow in reading order: t1 and t2 from
    // sec1, then e1 and e2, which sec2 gets from its layout.
    EXPECT_EQ(names, "t1 t2 e1 e2 ");
}

}  // namespace
