// The editable document and page over a laid-out page of a book database, and the editor's
// book functions: audit check, page insertion, deletion and moves.
#include <string>
#include <vector>

#include "AuxiliaryData.h"
#include "IMetadata.h"
#include "UlxId.h"
#include "VortaFixture.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/container/Container.h"

using quorsdk::PropertyValue;
using quorsdk::SharedPtr;

// Each test starts from the fixture's own new book database, adds pages with insertEditablePage
// and, where the model is needed, lays one of them out with layOut. The checks then write through
// one object and read through another: editablePage() hands out a new page object per call, and
// section(id) or content go straight to the book. That shows the values live in the book's objects
// and not in the page object. Page insertion has to come before layOut, which needs a section id.
// The font test at the end uses a separate property fixture, whose static counter gets its one
// definition here.
int quor_test::SizedFont::alive = 0;

namespace vorta_test {
namespace {

class EditableDocTest : public VortaTest {};

// The blob's bytes; "(none)" for another value.
std::string blobText(const PropertyValue &value)
{
    // The string is built from pointer and length, so zero bytes inside a blob survive. A null
    // pointer marks a value that is no blob.
    int32_t length = 0;
    const unsigned char *bytes = value.getBlobData(&length);
    return bytes ? std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length)) : "(none)";
}

// Index 0 is the one page of the model. Callers must not compare page pointers to learn whether
// they have the same page; the section id answers that.
TEST_F(EditableDocTest, OnlyIndexZeroMakesAPageAndEachCallANewOne)
{
    layOut(addPage());
    EXPECT_FALSE(editable->getPage(1));
    EXPECT_FALSE(editable->getPage(-1));
    std::shared_ptr<quor::EditablePage> first = editable->getPage(0);
    std::shared_ptr<quor::EditablePage> second = editable->getPage(0);
    ASSERT_TRUE(first && second);
    // Both pointers are held during the comparison, so the second object cannot have taken the
    // address of a freed first one.
    EXPECT_NE(first, second);
    auto *a = dynamic_cast<quor::EditablePageImpl *>(first.get());
    auto *b = dynamic_cast<quor::EditablePageImpl *>(second.get());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getSectionId(), b->getSectionId());
    EXPECT_NE(a->getSectionId(), 0);
    EXPECT_EQ(a->getBook(), book.get());

    EXPECT_FALSE(editable->isEmpty());
    EXPECT_TRUE(editable->hasContent());
    // This page gets neither setSection nor setBook, so the document is empty and its book is
    // null.
    quor::EditableDocImpl bare(std::make_shared<quor::RenderDocPage>(TreeBuilder::list()));
    EXPECT_TRUE(bare.isEmpty());
    EXPECT_FALSE(bare.hasContent());
    EXPECT_EQ(bare.getBook(), nullptr);
}

TEST_F(EditableDocTest, TheRootNodeNeedsAChainOfSingleChildren)
{
    // layOut puts the frame under the page container but nothing into the frame, so the chain
    // stops before a root content.
    layOut(addPage());
    // The page container holds one container without a child.
    EXPECT_FALSE(editablePage()->getRootNode());
    // The frame's only child completes the chain page container, frame, content, and that content
    // becomes the root node.
    add(frame);
    ASSERT_TRUE(editablePage()->getRootNode());
    EXPECT_EQ(editablePage()->getRootNode()->getType(), quor::kRenderNodeContainer);
    // Two contents under the container.
    add(frame);
    EXPECT_FALSE(editablePage()->getRootNode());
    // Two containers under the page container.
    layOut(addPage());
    // The second layOut replaced page, frame and model, so the children added before no longer
    // count. The frame gets its one content here, which leaves the second child of the page
    // container as the only reason for the missing root.
    add(frame);
    add(page.get());
    EXPECT_FALSE(editablePage()->getRootNode());
}

TEST_F(EditableDocTest, TheSizeIsTheRootBoundsOrTellsWhetherThePageHasEdges)
{
    layOut(addPage());
    // The -1 values show that a failing getSize leaves the output untouched; without a root there
    // are no bounds to report.
    float width = -1, height = -1;
    EXPECT_FALSE(editablePage()->getSize(width, height));
    EXPECT_EQ(width, -1);
    // The new child becomes the root. Its scale_fit layout with a fixed width of 600 and height of
    // 800 gives the bounds expected below.
    add(frame, 0, nullptr,
        {{quorsdk::kSym_layout, symbol(quorsdk::kSym_scale_fit)},
         {quorsdk::kSym_fixed_width, number(600)},
         {quorsdk::kSym_fixed_height, number(800)}});
    ASSERT_TRUE(editablePage()->getSize(width, height));
    EXPECT_EQ(width, 600);
    EXPECT_EQ(height, 800);
}

TEST_F(EditableDocTest, BookValuesAreStringsAndAnEmptyValueClearsTheKey)
{
    layOut(addPage());
    std::string out;
    EXPECT_FALSE(editable->getValue("theme", out));
    // An empty key is refused on write as well as on read, so nothing can be stored under it.
    EXPECT_FALSE(editable->setValue("", "x"));
    EXPECT_FALSE(editable->getValue("", out));
    ASSERT_TRUE(editable->setValue("theme", "dark"));
    ASSERT_TRUE(editable->getValue("theme", out));
    EXPECT_EQ(out, "dark");
    // A second write replaces the first entry, so a read finds "light" and no leftover "dark".
    ASSERT_TRUE(editable->setValue("theme", "light"));
    ASSERT_TRUE(editable->getValue("theme", out));
    EXPECT_EQ(out, "light");
    // Clearing makes the next read answer false, the same as for a key that was never set; a
    // caller cannot store an empty string and tell it from a missing one.
    ASSERT_TRUE(editable->setValue("theme", ""));
    EXPECT_FALSE(editable->getValue("theme", out));

    // An integer under the key is no string.
    ASSERT_EQ(quor::writeMetadata(*book, quor::kVortaCategory, "count", PropertyValue::setInteger(3, 0)), 0);
    EXPECT_FALSE(editable->getValue("count", out));
}

TEST_F(EditableDocTest, SectionValuesKeepTheirBytes)
{
    const int32_t id = addPage();
    layOut(id);
    std::shared_ptr<quor::EditablePage> p = editablePage();
    // The count of 9 is needed because the first byte is zero and would end a C string at once.
    // The bytes 0xff and 0x80 are not valid UTF-8 here, so any handling of the value as text would
    // show.
    const std::string bytes("\x00\xff\x01 text\x80", 9);
    std::string out;
    EXPECT_FALSE(p->getSectionValue("data", out));
    EXPECT_FALSE(p->setSectionValue("", bytes));
    ASSERT_TRUE(p->setSectionValue("data", bytes));
    ASSERT_TRUE(p->getSectionValue("data", out));
    EXPECT_EQ(out, bytes);
    // Another page object over the same section reads the same.
    ASSERT_TRUE(editablePage()->getSectionValue("data", out));
    EXPECT_EQ(out, bytes);
    // The value went into the book's objects: the section now counts as changed.
    EXPECT_FALSE(section(id)->isClean());

    // As with book values, an empty value removes the key.
    ASSERT_TRUE(p->setSectionValue("data", ""));
    EXPECT_FALSE(p->getSectionValue("data", out));

    // Strings read as their text; a blob of length 0 and other values answer false.
    SharedPtr<quorsdk::IAuxiliaryData> data;
    // These entries are put directly into the section's auxiliary data, the store behind
    // getSectionValue, to get value types and an empty blob that setSectionValue would not leave
    // there.
    ASSERT_EQ(content->getAuxiliaryDataFor(static_cast<quorsdk::SymbolID>(id), data), 0);
    data->setValue("name", PropertyValue::makeString(book->getStringTable(), "page one", -1));
    data->setValue("empty", PropertyValue::makeBlob("x", 0));
    data->setValue("number", PropertyValue::setInteger(7, 0));
    ASSERT_TRUE(p->getSectionValue("name", out));
    EXPECT_EQ(out, "page one");
    EXPECT_FALSE(p->getSectionValue("empty", out));
    EXPECT_FALSE(p->getSectionValue("number", out));
}

TEST_F(EditableDocTest, PrivateDataIsABlobOfTheSectionsAuxiliaryData)
{
    const int32_t id = addPage();
    layOut(id);
    std::shared_ptr<quor::EditablePage> p = editablePage();
    EXPECT_EQ(p->getPrivateData().getType(), static_cast<uint32_t>(quorsdk::kUnset));
    // The zero at the second place checks that the length given by the caller counts: a C string
    // would end after one byte.
    const char bytes[] = {1, 0, 2, 3};
    // Null data and a length of 0 are both refused, so private data cannot be cleared by writing
    // nothing.
    EXPECT_FALSE(p->setPrivateData(nullptr, 4));
    EXPECT_FALSE(p->setPrivateData(bytes, 0));
    ASSERT_TRUE(p->setPrivateData(bytes, 4));
    PropertyValue read = p->getPrivateData();
    int32_t length = 0;
    const unsigned char *data = read.getBlobData(&length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), length), std::string(bytes, 4));
    // A second write goes into the same auxiliary data.
    PropertyValue named = section(id)->getProperty(quorsdk::kSym_auxiliary_data);
    ASSERT_TRUE(named.isSymbol());
    ASSERT_TRUE(p->setPrivateData("ab", 2));
    // The unchanged id proves that the second write reused the attached data. New data per write
    // would leave the earlier one without an owner.
    EXPECT_EQ(section(id)->getProperty(quorsdk::kSym_auxiliary_data), named);
    EXPECT_EQ(blobText(p->getPrivateData()), "ab");

    // The same protocol on a structure.
    SharedPtr<quorsdk::IStructure> structure = addStructure(pageStructure(id));
    const int32_t structureId = static_cast<int32_t>(structure->getId());
    EXPECT_TRUE(quor::getStructurePrivateData(book.get(), structureId).isUnset());
    // The structure has no auxiliary data yet, so this write takes the path that creates and
    // attaches it.
    ASSERT_TRUE(quor::setStructurePrivateData(book.get(), structureId, "xyz", 3));
    read = quor::getStructurePrivateData(book.get(), structureId);
    EXPECT_EQ(blobText(read), "xyz");
    EXPECT_FALSE(quor::setStructurePrivateData(nullptr, structureId, "xyz", 3));
}

TEST_F(EditableDocTest, TheLayoutIsReadFromTheRenderSectionAndWrittenToTheBooksSection)
{
    const int32_t id = addPage();
    layOut(id);
    std::shared_ptr<quor::EditablePage> p = editablePage();
    EXPECT_EQ(p->getLayout(), quorsdk::kSym_null);
    // Only the render section's list changes here; the book's section is left alone.
    renderSection->getPropertyList()->setProperty(quorsdk::kSym_layout, symbol(quorsdk::kSym_scale_fit));
    EXPECT_EQ(p->getLayout(), quorsdk::kSym_scale_fit);
    p->setLayout(quorsdk::kSym_vertical);
    EXPECT_EQ(section(id)->getProperty(quorsdk::kSym_layout), symbol(quorsdk::kSym_vertical));
    // setLayout wrote to the book alone. The render section keeps scale_fit, so getLayout does not
    // reflect the caller's own change on this laid-out page.
    EXPECT_EQ(p->getLayout(), quorsdk::kSym_scale_fit);
}

TEST_F(EditableDocTest, PagesAndNodesAnswerEmptyOnceTheDocumentIsGone)
{
    layOut(addPage());
    // Kind 9 gives a root that answers asTextNode, which the end of the test relies on.
    add(frame, 9);
    std::shared_ptr<quor::EditablePage> p = editablePage();
    std::shared_ptr<quor::RenderNode> root = p->getRootNode();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getBook(), book.get());
    // The value is stored while the document lives, so the false read further down cannot be
    // explained by a missing key.
    ASSERT_TRUE(p->setSectionValue("k", "v"));

    // The test holds the page object and the root node across these resets. Neither may keep the
    // document alive, while the book and the render section still exist, so the empty answers
    // below come from the lost document.
    editable.reset();
    page.reset();
    std::string out;
    auto *impl = dynamic_cast<quor::EditablePageImpl *>(p.get());
    EXPECT_EQ(impl->getBook(), nullptr);
    EXPECT_EQ(impl->getSectionId(), 0);
    EXPECT_FALSE(impl->getContentIterator());
    EXPECT_FALSE(p->getSectionValue("k", out));
    EXPECT_FALSE(p->setSectionValue("k", "w"));
    EXPECT_FALSE(p->getRootNode());
    EXPECT_FALSE(p->commit(root));
    EXPECT_FALSE(p->setPrivateData("a", 1));
    EXPECT_TRUE(p->getPrivateData().isUnset());
    EXPECT_EQ(p->getLayout(), quorsdk::kSym_null);
    float w = 0, h = 0;
    EXPECT_FALSE(p->getSize(w, h));
    // setLayout returns nothing; the point is that the call is harmless without a document.
    p->setLayout(quorsdk::kSym_vertical);

    // The node keeps its content but reaches no book once its page is gone.
    p.reset();
    EXPECT_EQ(root->getBook(), nullptr);
    int32_t length = -1;
    // The null text leaves length at -1, so a caller has to check the pointer before using the
    // length.
    EXPECT_EQ(root->asTextNode()->getText(length), nullptr);
    EXPECT_EQ(length, -1);
}

// --- audit metadata -----------------------------------------------------------------------------

struct AuditCase {
    const char *name;
    PropertyValue creator;  // unset: none written
    // An unset version means that none is written, and the check then adds its own.
    PropertyValue version;
    int32_t expected;
};

TEST_F(EditableDocTest, TheAuditCheckAcceptsOnlyTheEditorsFilesOfMajorVersionOne)
{
    quorsdk::IStringTable *strings = book->getStringTable();
    // The major version is the value shifted right by 16 bits: 65536 and 131071 give 1, 131072
    // gives 2 and 65535 gives 0. The number 131071.5 is accepted because its fraction is dropped;
    // rounding up would make it 131072, major version 2. The creator is compared without regard to
    // case, as "VORTA" shows.
    const AuditCase cases[] = {
        {"new book", PropertyValue(), PropertyValue(), quor::kAuditAccepted},
        {"capitals", PropertyValue::makeString(strings, "VORTA", -1), PropertyValue(), quor::kAuditAccepted},
        {"other creator", PropertyValue::makeString(strings, "Writer", -1), PropertyValue::makeString(strings, "x", -1),
         quor::kAuditOtherCreator},
        {"65536", PropertyValue(), PropertyValue::setInteger(65536, 0), quor::kAuditAccepted},
        {"131071", PropertyValue(), PropertyValue::setInteger(131071, 0), quor::kAuditAccepted},
        {"131071 as number", PropertyValue(), number(131071.5f), quor::kAuditAccepted},
        {"131072", PropertyValue(), PropertyValue::setInteger(131072, 0), quor::kAuditBadVersion},
        {"65535", PropertyValue(), PropertyValue::setInteger(65535, 0), quor::kAuditBadVersion},
        {"string", PropertyValue(), PropertyValue::makeString(strings, "1.0", -1), quor::kAuditBadVersion},
    };
    for (const AuditCase &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one book. Writing both keys first, with an unset value removing the
        // entry, keeps what an earlier case or the check itself left behind out of this one.
        quor::writeMetadata(*book, quor::kAuditCategory, quor::kFileCreatorKey, c.creator);
        quor::writeMetadata(*book, quor::kAuditCategory, quor::kCreatorVersionKey, c.version);
        // The check empties the holder it is given when it rejects the book, so it gets a copy and
        // the fixture's pointer stays usable.
        SharedPtr<quorsdk::IDigitalBook> holder = book;
        EXPECT_EQ(quor::checkAuditMetadata(holder), c.expected);
        EXPECT_EQ(static_cast<bool>(holder), c.expected == quor::kAuditAccepted);
        SharedPtr<quorsdk::ICategorisedMetadata> audit;
        ASSERT_EQ(book->getCategorisedMetadata(quor::kAuditCategory, audit), 0);
        quorsdk::MetadatumVector values;
        PropertyValue version;
        if (c.version.isUnset() && c.expected == quor::kAuditAccepted) {
            // Accepted without a version: the version is written.
            ASSERT_EQ(audit->getMetadata(quor::kCreatorVersionKey, values), 0);
            values.at(0)->getValue(version);
            EXPECT_EQ(version.getInt(), quor::kCreatorVersion);
        }
        // This also covers rejected cases: with version 131072 and no creator, the check writes
        // the creator and still returns kAuditBadVersion. A rejected book can therefore have been
        // changed.
        if (c.creator.isUnset()) {
            ASSERT_EQ(audit->getMetadata(quor::kFileCreatorKey, values), 0);
            PropertyValue creator;
            values.at(0)->getValue(creator);
            EXPECT_STREQ(creator.getCString(strings), quor::kFileCreator);
        }
    }
}

TEST_F(EditableDocTest, OpeningNeedsAPathAndChecksTheBook)
{
    // The holder starts full so that the test can see it emptied even when the path is null and
    // nothing is opened.
    SharedPtr<quorsdk::IDigitalBook> holder = book;
    SharedPtr<quorsdk::IDBStorage> db;
    EXPECT_EQ(quor::openEditableBook(holder, nullptr, db), quor::kAuditNoPath);
    EXPECT_FALSE(holder);
    holder = book;
    EXPECT_EQ(quor::openEditableTextBook(holder, nullptr), quor::kAuditNoPath);
    EXPECT_FALSE(holder);
    // The 12 is the SDK's own code for the failed open, passed through unchanged and not one of
    // the AuditResult values.
    EXPECT_EQ(quor::openEditableTextBook(holder, dir.file("missing.ion").c_str()), 12);
    EXPECT_FALSE(holder);

    folimor_test::TempDir other("folimor-vorta-open");
    ASSERT_EQ(quorsdk::StorageFactory::createStorage(db, other.path(), "book", quorsdk::kLocalSqlLiteDB, nullptr, 3),
              0);
    // The new storage has no audit metadata, so opening it writes creator and version and accepts
    // it.
    EXPECT_EQ(quor::openEditableBook(holder, other.path().c_str(), db), quor::kAuditAccepted);
    ASSERT_TRUE(holder);
    quor::writeMetadata(*holder, quor::kAuditCategory, quor::kFileCreatorKey,
                        PropertyValue::makeString(holder->getStringTable(), "Writer", -1));
    EXPECT_EQ(quor::checkAuditMetadata(holder), quor::kAuditOtherCreator);
    EXPECT_FALSE(holder);
}

// --- pages of the reading order -----------------------------------------------------------------

std::vector<int32_t> orderOf(quorsdk::IBookContent &content)
{
    SharedPtr<quorsdk::IReadingOrder> order;
    EXPECT_EQ(content.getDefaultReadingOrder(order), 0);
    // The ids are copied, so an order read before a move does not change with the book.
    return order ? std::vector<int32_t>(order->getSections()->begin(), order->getSections()->end())
                 : std::vector<int32_t>();
}

TEST_F(EditableDocTest, PagesMoveWithinTheReadingOrder)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(addPage());
    ASSERT_EQ(orderOf(*content), ids);

    // Page 2 to 5 lands at 4: the target counts the order before the removal.
    ASSERT_TRUE(quor::moveEditablePage(book.get(), 2, 5));
    EXPECT_EQ(orderOf(*content), (std::vector<int32_t>{ids[0], ids[1], ids[3], ids[4], ids[2]}));
    // Moving towards the front needs no shift: the page at 4 lands at 2, which restores the first
    // order.
    ASSERT_TRUE(quor::moveEditablePage(book.get(), 4, 2));
    EXPECT_EQ(orderOf(*content), ids);
    // The target 2 means the place before ids[2]. Removing page 0 shifts that place to 1, so
    // ids[0] ends up second.
    ASSERT_TRUE(quor::moveEditablePage(book.get(), 0, 2));
    EXPECT_EQ(orderOf(*content), (std::vector<int32_t>{ids[1], ids[0], ids[2], ids[3], ids[4]}));

    // With five pages, 5 is the last valid target (the end) and 6 lies past it, while a source
    // must be 4 or less. A move to its own index is refused too, and the order stays as it was.
    EXPECT_FALSE(quor::moveEditablePage(book.get(), 1, 6));
    EXPECT_FALSE(quor::moveEditablePage(book.get(), 5, 0));
    EXPECT_FALSE(quor::moveEditablePage(book.get(), 1, 1));
    EXPECT_FALSE(quor::moveEditablePage(book.get(), -1, 1));
    EXPECT_FALSE(quor::moveEditablePage(book.get(), 1, -1));
    EXPECT_FALSE(quor::moveEditablePage(nullptr, 0, 1));
    EXPECT_EQ(orderOf(*content), (std::vector<int32_t>{ids[1], ids[0], ids[2], ids[3], ids[4]}));
}

TEST_F(EditableDocTest, InsertedPagesHaveATemplateStorylineAndPageContainer)
{
    const int32_t first = addPage();
    const int32_t last = addPage();
    int32_t between = 0;
    ASSERT_EQ(quor::insertEditablePage(book.get(), between, 1), 0);
    EXPECT_EQ(orderOf(*content), (std::vector<int32_t>{first, between, last}));

    SharedPtr<quorsdk::IDocSection> s = section(between);
    ASSERT_EQ(s->getPageTemplates().size(), 1u);
    SharedPtr<quorsdk::__PropertyList> list = s->getPageTemplates()[0]->getPropertyList();
    // The two layouts differ on purpose: the page template is vertical, while the storyline's page
    // container below is scale_fit.
    EXPECT_EQ(list->getProperty(quorsdk::kSym_layout), symbol(quorsdk::kSym_vertical));
    EXPECT_EQ(list->getProperty(quorsdk::kSym_type), symbol(quorsdk::kSym_container));
    SharedPtr<quorsdk::IStructure> container = pageStructure(between);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->getPropertyList()->getProperty(quorsdk::kSym_layout), symbol(quorsdk::kSym_scale_fit));

    ASSERT_TRUE(quor::deleteEditablePage(book.get(), between));
    EXPECT_EQ(orderOf(*content), (std::vector<int32_t>{first, last}));
    EXPECT_FALSE(quor::deleteEditablePage(book.get(), 0));
    EXPECT_FALSE(quor::deleteEditablePage(nullptr, first));
    EXPECT_TRUE(quor::purgeUnchangedObjects(book.get()));
    EXPECT_FALSE(quor::purgeUnchangedObjects(nullptr));
}

TEST_F(EditableDocTest, ContainerQueriesForTheEditor)
{
    quor::Container root(TreeBuilder::list());
    auto *scroll = TreeBuilder::add<quor::testing::ScrollContainerDouble>(&root);
    auto *inside = TreeBuilder::add(scroll);
    auto *outside = TreeBuilder::add(&root);
    // The scroll container is the parent of the first and a mere sibling of the second; only
    // ancestors count.
    EXPECT_TRUE(quor::isInScrollContainer(*inside));
    EXPECT_FALSE(quor::isInScrollContainer(*outside));

    auto *pdf = TreeBuilder::add(&root, {{quorsdk::kSym_format, symbol(quorsdk::kSym_pdf)}}, 2u);
    auto *png = TreeBuilder::add(&root, {{quorsdk::kSym_format, symbol(quorsdk::kSym_png)}}, 2u);
    // Kind 2 is the image content. This kind 0 container has the pdf format as well, which shows
    // that the format alone is not enough.
    auto *box = TreeBuilder::add(&root, {{quorsdk::kSym_format, symbol(quorsdk::kSym_pdf)}}, 0u);
    EXPECT_TRUE(quor::isPdfImageContent(*pdf));
    EXPECT_FALSE(quor::isPdfImageContent(*png));
    EXPECT_FALSE(quor::isPdfImageContent(*box));
}

class FontsDifferTest : public quor_test::PropertyTest {};

TEST_F(FontsDifferTest, ListsDifferByTheirFontInstances)
{
    quor::RenderPropertyListPtr a = node(), b = node();
    a->setProperty(quorsdk::kSym_font_size, number(12));
    b->setProperty(quorsdk::kSym_font_size, number(12));
    // Two separate lists with size 12 compare as equal, so equal font properties must lead to one
    // shared font instance.
    EXPECT_FALSE(quor::fontsDiffer(*a, *b));
    b->setProperty(quorsdk::kSym_font_size, number(14));
    EXPECT_TRUE(quor::fontsDiffer(*a, *b));
    // A new style generation refreshes both.
    quor::advanceStyleGeneration();
    a->setProperty(quorsdk::kSym_font_size, number(14));
    EXPECT_FALSE(quor::fontsDiffer(*a, *b));
}

}  // namespace
}  // namespace vorta_test
