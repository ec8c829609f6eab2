/*
 * Checks how a storyline keeps its name, writes itself as Ion text, lists its references, walks
 * its structures and paragraphs, and holds plugins. The fixture gives each test a fresh symbol
 * table, a book double and a content double that knows one resource. A test then builds a
 * storyline, hangs structures or text on its root structure, and reads the result back through an
 * iterator or a writer. Order matters at both ends: the symbol table is set up before the book and
 * closed after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BookDouble.h"
#include "IonWriter.h"
#include "Plugin.h"
#include "PropertyList.h"
#include "SimpleOStream.h"
#include "StoryLine.h"
#include "Structure.h"

using namespace quorsdk;

namespace {

// A book content that hands out one resource and counts the requests.
class ResourceContent : public quorsdk_test::ContentDouble {
public:
    // Codes follow the cases the tests tell apart: 2 for symbol 0, 13 for a symbol other than the
    // known one, 0 on success. The request is counted before these checks, so failed lookups count
    // too, and out is left alone on failure.
    int lookupResource(SharedPtr<IResource> &out, SymbolID id) override
    {
        ++requests;
        if (id == 0) return 2;
        if (id != known) return 13;
        out = resource;
        return 0;
    }
    SymbolID known = 0;
    SharedPtr<IResource> resource;
    int requests = 0;
};

class StoryLineTest : public testing::Test {
protected:
    // The content is handed to the book and never deleted here. The raw pointer is kept only so
    // that a test can set the known resource and read the counter while the book lives.
    void SetUp() override
    {
        SymbolTable::initialize();
        m_book.reset(new quorsdk_test::BookDouble());
        m_content = new ResourceContent();
        m_book->setContent(m_content);
    }
    // The book goes first, while the symbol table it was built on still exists.
    void TearDown() override
    {
        m_book.reset();
        SymbolTable::terminate();
    }
    // Without a text the structure gets no text element and so has no paragraphs, which the
    // iterator tests use for the image and the container.
    SharedPtr<Structure> structure(SymbolID type, const char *text = nullptr)
    {
        SharedPtr<Structure> s(new Structure(m_book.get(), 0));
        s->setType(type);
        if (text) s->addText(static_cast<int32_t>(std::strlen(text)), text);
        return s;
    }
    SharedPtr<StoryLine> story(SymbolID name = 0) { return SharedPtr<StoryLine>(new StoryLine(m_book.get(), name)); }
    SharedPtr<__StructureIterator> iterate(const SharedPtr<StoryLine> &line)
    {
        SharedPtr<__StructureIterator> it;
        line->createIterator(it, line);
        return it;
    }

    std::unique_ptr<quorsdk_test::BookDouble> m_book;
    ResourceContent *m_content = nullptr;
};

// A name given at construction serves as both story name and object id. Without one, the name
// comes from the story_name property, and the first value found stays.
TEST_F(StoryLineTest, NameAndRoot)
{
    SymbolID s1 = m_book->symbol("s1");
    SharedPtr<StoryLine> named = story(s1);
    EXPECT_EQ(named->getStructure()->getType(), SymbolID(kSym_storyline));
    SymbolID name = 0;
    named->getStoryName(name);
    EXPECT_EQ(name, s1);
    SharedPtr<IUlxId> id;
    // The cast reaches the getId of the interface, which fills an IUlxId object instead of
    // returning a symbol.
    static_cast<IUlxObject *>(named.get())->getId(id);
    SymbolID value = 0;
    id->getValue(value);
    EXPECT_EQ(value, s1);
    EXPECT_EQ(named->getObjectType(), SymbolID(kSym_storyline));

    SharedPtr<StoryLine> unnamed = story();
    // The 0 returned here is not kept as the name: the property set next is still picked up.
    unnamed->getName(name);
    EXPECT_EQ(name, 0);
    SymbolID s2 = m_book->symbol("s2");
    unnamed->setProperty(kSym_story_name, PropertyValue::initSymbol(s2));
    unnamed->getStoryName(name);
    EXPECT_EQ(name, s2);
    unnamed->setProperty(kSym_story_name, PropertyValue::initSymbol(s1));
    unnamed->getStoryName(name);
    EXPECT_EQ(name, s2);  // kept once known
}

// With false passed to serialize, the child appears in content_list by its id c1 and not as a
// nested structure. The writer must be closed before the bytes are compared.
TEST_F(StoryLineTest, WrittenAsTheRootAnnotatedStoryline)
{
    SharedPtr<StoryLine> line = story(m_book->symbol("s1"));
    SharedPtr<Structure> child(new Structure(m_book.get(), m_book->symbol("c1")));
    line->getStructure()->appendChild(child);
    SharedPtr<ByteVector> bytes(new ByteVector());
    SharedPtr<IIonWriter> writer;
    ION_WRITER_OPTIONS options{};
    ASSERT_EQ(createIonWriter(writer, m_book->symbols()->getIonSymbolTable(), m_book->strings(),
                              SharedPtr<__ISimpleOStream>(new __SimpleOStream_SharedBuffer(bytes)), options),
              0);
    EXPECT_EQ(line->serialize(writer, false), 0);
    EXPECT_EQ(writer->close(), 0);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "storyline::{story_name:s1,content_list:[c1]}");

    UlxObjectInfoList refs;
    // The one child is the only reference reported; the storyline's own name is not among them.
    EXPECT_EQ(line->getReferences(refs), 0);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0]->type, int32_t(kSym_structure));
}

// The text has ten characters in two paragraphs, starting at 0 and 5. One step moves the iterator
// by characters but does not cross more than one paragraph or structure boundary.
TEST_F(StoryLineTest, IteratorWalksStructuresAndParagraphs)
{
    SharedPtr<StoryLine> line = story();
    SharedPtr<IStructure> root = line->getStructure();
    SharedPtr<Structure> image = structure(kSym_image);
    SharedPtr<Structure> text = structure(kSym_text, "abcd\refgh\r");
    SharedPtr<Structure> last = structure(kSym_container);
    root->appendChild(image);
    root->appendChild(text);
    root->appendChild(last);

    SharedPtr<__StructureIterator> it = iterate(line);
    EXPECT_EQ(it->getCurrentStructure(), image);
    SharedPtr<__Paragraph> paragraph;
    it->getCurrentParagraph(paragraph);
    EXPECT_FALSE(paragraph);
    EXPECT_FALSE(it->hasPrevious());

    // The image has no paragraph to step through, so a step of 1 already leads to the next
    // structure.
    it->advance(1);
    EXPECT_EQ(it->getCurrentStructure(), text);
    // Starting from -1 shows that the call really writes the offset 0.
    int32_t offset = -1;
    it->getCurrentParagraph(paragraph, &offset);
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(paragraph->start, 0);
    EXPECT_EQ(offset, 0);

    // A large step stops at the start of the next paragraph.
    it->advance(100);
    it->getCurrentParagraph(paragraph, &offset);
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(paragraph->start, 5);
    EXPECT_EQ(offset, 0);

    // A copy keeps its own place.
    __StructureIterator copy(*it);
    // Two characters back from character 5 is character 3, which lies in the first paragraph, so
    // the walk crosses the boundary backwards and lands at offset 3.
    it->retreat(2);
    it->getCurrentParagraph(paragraph, &offset);
    EXPECT_EQ(paragraph->start, 0);
    EXPECT_EQ(offset, 3);
    copy.getCurrentParagraph(paragraph, &offset);
    EXPECT_EQ(paragraph->start, 5);

    // A large step back is cut off too: from character 5 it stops at the start of the first
    // paragraph and does not run on into the image.
    copy.retreat(100);
    copy.getCurrentParagraph(paragraph, &offset);
    EXPECT_EQ(paragraph->start, 0);
    EXPECT_EQ(offset, 0);
    // Back from the first paragraph: the image has no paragraphs, so the walk stays there.
    copy.retreat(1);
    EXPECT_EQ(copy.getCurrentStructure(), image);

    it->advance(2);  // to the end of the first paragraph: the second one
    it->getCurrentParagraph(paragraph, &offset);
    EXPECT_EQ(paragraph->start, 5);
    it->advance(10);  // past the last paragraph: the next structure
    EXPECT_EQ(it->getCurrentStructure(), last);
    it->nextStructure();
    EXPECT_TRUE(it->isAtEnd());
    // At the end there is no current structure, yet the iterator can still go back to the last
    // one.
    EXPECT_FALSE(it->getCurrentStructure());
    it->advance(1);  // nothing at the end
    EXPECT_TRUE(it->previousStructure());
    EXPECT_EQ(it->getCurrentStructure(), last);
}

// When the root has text but no children, the iterator walks the root's own paragraphs. It is then
// not at the end although the current structure is null, so a null structure alone does not mean
// that the walk is over.
TEST_F(StoryLineTest, IteratorOverTheRootsOwnParagraphs)
{
    SharedPtr<StoryLine> line = story();
    line->getStructure()->addText(6, "ab\rcd\r");
    SharedPtr<__StructureIterator> it = iterate(line);
    EXPECT_FALSE(it->isAtEnd());
    EXPECT_FALSE(it->getCurrentStructure());
    SharedPtr<__Paragraph> paragraph;
    it->getCurrentParagraph(paragraph);
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(paragraph->start, 0);
    EXPECT_FALSE(it->previousStructure());
    // With no child structures to visit, nextStructure moves on by one paragraph, here from
    // character 0 to character 3.
    it->nextStructure();
    it->getCurrentParagraph(paragraph);
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(paragraph->start, 3);
    EXPECT_TRUE(it->hasPrevious());
    it->nextStructure();
    EXPECT_TRUE(it->isAtEnd());
    // The pointer still holds the second paragraph from before, so this shows that the call clears
    // it at the end.
    it->getCurrentParagraph(paragraph);
    EXPECT_FALSE(paragraph);

    // An iterator made without a storyline counts as being at the end, and moving it in either
    // direction does nothing.
    __StructureIterator empty;
    EXPECT_TRUE(empty.isAtEnd());
    EXPECT_FALSE(empty.hasPrevious());
    empty.advance(3);
    empty.retreat(3);
    empty.nextStructure();
    EXPECT_FALSE(empty.previousStructure());
}

// A plugin reads its frame from a property list and fetches its resource through the book's
// content.
TEST_F(StoryLineTest, Plugins)
{
    SharedPtr<__PropertyList> frame = __PropertyList::create(m_book.get());
    frame->setProperty(kSym_left, PropertyValue::setNumber(10, kUnitPercent), false);
    Plugin withoutResource(m_book.get(), 0, frame);
    PropertyValue value;
    EXPECT_EQ(withoutResource.getLeft(value), 0);
    EXPECT_EQ(value.getType(), uint32_t(kFloatPercent));
    EXPECT_FLOAT_EQ(value.getFloat(), 10.f);
    // The value still holds the 10 percent from getLeft, so an unset result shows that a missing
    // property overwrites the old value.
    withoutResource.getTop(value);
    EXPECT_TRUE(value.isUnset());
    SharedPtr<IResource> resource;
    EXPECT_EQ(withoutResource.getResource(resource), 2);
    EXPECT_FALSE(resource);

    Plugin noList(m_book.get(), 0, SharedPtr<__PropertyList>());
    noList.getWidth(value);
    EXPECT_TRUE(value.isUnset());

    m_content->known = m_book->symbol("r1");
    // The tests only compare this pointer and never call through it. The shared_ptr to void
    // remembers that it owns an int, so the int is deleted as an int even after the cast to
    // IResource.
    m_content->resource = boost::static_pointer_cast<IResource>(boost::shared_ptr<void>(new int(1)));
    Plugin player(m_book.get(), m_content->known, frame);
    // Reset after the plugin is built, so that only the two getResource calls below can count. One
    // request for two calls means that the plugin keeps the resource it found.
    m_content->requests = 0;
    EXPECT_EQ(player.getResource(resource), 0);
    EXPECT_EQ(resource, m_content->resource);
    EXPECT_EQ(player.getResource(resource), 0);
    EXPECT_EQ(m_content->requests, 1);

    SharedPtr<StoryLine> line = story();
    line->addPlugin(SharedPtr<IPlugin>(new Plugin(m_book.get(), 0, frame)));
    PluginVector plugins;
    line->getPlugins(plugins);
    EXPECT_EQ(plugins.size(), 1u);
}

}  // namespace
