/*
 * Checks how a structure stores ids, types, children and style events, how it turns its text into
 * paragraphs, and how it is written, cloned and searched for references. Content enters as
 * paragraph elements: plain text, embedded structures or references into text blocks.
 * getParagraphs joins these elements, splits the result at carriage returns and, for some types,
 * spreads the structure's style events over the pieces. Most tests share a fixture with a book
 * double and a log sink that records messages in a global list, so a test can also check warnings.
 * The temporary id test opens a real text book instead.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "BookDouble.h"
#include "BookFactory.h"
#include "BookFixtures.h"
#include "DigitalBook.h"
#include "IonWriter.h"
#include "Paragraph.h"
#include "SDKLog.h"
#include "SimpleOStream.h"
#include "Structure.h"
#include "TestTempDir.h"

using namespace quorsdk;

namespace {

// Global because the sink is a plain function with no object to write to. SetUp empties it, so a
// fixture test sees only its own messages.
std::vector<std::string> g_log;

// Messages longer than 511 characters are cut, since vsnprintf never writes past the buffer and
// keeps one place for the terminator.
void collect(int, const char *, int, const char *format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    g_log.push_back(text);
}

// A range without data gives an empty string, because std::string must not be built from a null
// pointer. The length counts bytes, not characters.
std::string textOf(const SharedUnicodeBuf &range)
{
    const unsigned char *p = range.data();
    return p ? std::string(reinterpret_cast<const char *>(p), range.getLength()) : std::string();
}

// Builds a one-word position, the form that counts characters. The pair form, with two words, is
// built by hand in the tests that need it.
PositionValue plain(int32_t n)
{
    PositionValue value;
    value.kind = PositionValue::kOffset;
    value.tagged.setWord(static_cast<uint32_t>(n));
    return value;
}

EventsData event(int32_t offset, int32_t length)
{
    EventsData e;
    e.offset = plain(offset);
    e.length = plain(length);
    return e;
}

// Reads only the first word of offset and length, which is the whole value for positions made by
// plain. For a pair the second word would be lost.
std::pair<int32_t, int32_t> placeOf(const EventsData &e)
{
    return {static_cast<int32_t>(e.offset.tagged.first), static_cast<int32_t>(e.length.tagged.first)};
}

// A book content that also answers text blocks.
class BlockContent : public quorsdk_test::ContentDouble {
public:
    // Answers 13 for a name that is not in the map and then leaves out untouched.
    int getTextBlock(SharedPtr<__TextBlock> &out, SymbolID name) override
    {
        auto it = blocks.find(name);
        if (it == blocks.end()) return 13;
        out = it->second;
        return 0;
    }
    std::map<SymbolID, SharedPtr<__TextBlock>> blocks;
};

class StructureTest : public testing::Test {
protected:
    // The symbol table comes first, as the book needs it. The old sink is remembered so that
    // TearDown can put it back and later tests do not write into g_log.
    void SetUp() override
    {
        SymbolTable::initialize();
        m_book.reset(new quorsdk_test::BookDouble());
        m_content = new BlockContent();
        m_book->setContent(m_content);
        g_log.clear();
        m_previousSink = setSdkLogSink(collect);
    }
    void TearDown() override
    {
        setSdkLogSink(m_previousSink);
        m_book.reset();
        SymbolTable::terminate();
    }
    // With type 0 no type property is set at all. Such a structure still reports the container
    // type, but its written form has no type field, as in structure::{ulx_id:c1}.
    SharedPtr<Structure> make(SymbolID type = 0, SymbolID id = 0)
    {
        SharedPtr<Structure> s(new Structure(m_book.get(), id));
        if (type) s->setProperty(kSym_type, PropertyValue::initSymbol(type));
        return s;
    }
    // Returns the Ion text of a structure. The bytes are read only after close. With
    // inlineChildren true the children are written in full, with false only by id.
    std::string written(IStructure &structure, bool inlineChildren = true)
    {
        SharedPtr<ByteVector> bytes(new ByteVector());
        SharedPtr<IIonWriter> writer;
        ION_WRITER_OPTIONS options{};
        EXPECT_EQ(createIonWriter(writer, m_book->symbols()->getIonSymbolTable(), m_book->strings(),
                                  SharedPtr<__ISimpleOStream>(new __SimpleOStream_SharedBuffer(bytes)), options),
                  0);
        EXPECT_EQ(structure.serialize(writer, inlineChildren), 0);
        EXPECT_EQ(writer->close(), 0);
        return std::string(bytes->begin(), bytes->end());
    }

    std::unique_ptr<quorsdk_test::BookDouble> m_book;
    BlockContent *m_content = nullptr;
    SdkLogSink m_previousSink = nullptr;
};

// A structure made with id 0 gets a temporary id and keeps it: asking the first one twice gives
// 1000001 both times, and the second one gets the next number.
TEST(StructureIds, TemporaryIdsComeFromTheBook)
{
    // The inner block makes the book and both structures go away before terminate is called.
    BookFactory::initialize();
    {
        folimor_test::TempDir dir("folimor-structure");
        std::string path = book_test::textBook(dir, "document_data::{name:dd}\n");
        SharedPtr<IDigitalBook> book;
        ASSERT_EQ(BookFactory::openTextBook(path.c_str(), book), 0);
        SharedPtr<Structure> first(new Structure(book.get(), 0));
        SharedPtr<Structure> second(new Structure(book.get(), 0));
        EXPECT_EQ(first->getId(), 1000001);
        EXPECT_EQ(first->getId(), 1000001);
        EXPECT_EQ(second->getId(), 1000002);
    }
    BookFactory::terminate();
}

// The id property may hold a number or a symbol. A fractional number is truncated, so 12.7 gives
// 12, and a string gives 0.
TEST_F(StructureTest, IdAndType)
{
    struct Case {
        const char *name;
        PropertyValue value;
        SymbolID expected;
    };
    const SymbolID s1 = m_book->symbol("s1");
    const Case cases[] = {
        {"number", PropertyValue::fromDouble(12.7, kUnitNone), 12},
        {"integer", PropertyValue::setInteger(40, kUnitNone), 40},
        {"symbol", PropertyValue::initSymbol(s1), s1},
        {"string", m_book->string("x"), 0},
    };
    for (const Case &c : cases) {
        SharedPtr<Structure> s = make();
        s->setProperty(kSym_id, c.value);
        EXPECT_EQ(s->getId(), c.expected) << c.name;
    }
    // ulx_id wins over id; a structure made with an id carries it as ulx_id.
    SharedPtr<Structure> named = make(0, s1);
    named->setProperty(kSym_id, PropertyValue::setInteger(40, kUnitNone));
    EXPECT_EQ(named->getId(), s1);

    SharedPtr<Structure> s = make();
    EXPECT_EQ(s->getType(), SymbolID(kSym_container));
    s->setType(kSym_text);
    EXPECT_EQ(s->getType(), SymbolID(kSym_text));
    // The object type stays structure whatever the type property says; here that property is text.
    EXPECT_EQ(s->getObjectType(), SymbolID(kSym_structure));
}

// An index past the end means append on insertion but is an error on removal. After a is appended,
// b goes in at 1000 and c at 0, so the order is c, a, b; removing index 3 of these three returns 1
// and changes nothing.
TEST_F(StructureTest, ChildrenAndEventsByIndex)
{
    SharedPtr<Structure> s = make();
    SharedPtr<IStructure> a = make(), b = make(), c = make();
    s->appendChild(a);
    s->insertChild(b, 1000);
    s->insertChild(c, 0);
    ASSERT_EQ(s->getChildren().size(), 3u);
    EXPECT_EQ(s->getChildren()[0], c);
    EXPECT_EQ(s->getChildren()[2], b);
    EXPECT_EQ(s->removeChild(3), 1);
    EXPECT_EQ(s->removeChild(0), 0);
    EXPECT_EQ(s->getChildren()[0], a);

    // The list is still empty, so index 5 simply appends. The next event goes in front of it at
    // index 0.
    s->insertStyleEvent(event(1, 1), 5);
    s->insertStyleEvent(event(0, 1), 0);
    EXPECT_EQ(placeOf((*s->getStyleEvents())[0]).first, 0);
    EXPECT_EQ(s->removeStyleEvent(2), 1);
    // A null event list is allowed. Removing from it returns 1, and a later insertion creates a
    // list again.
    s->setStyleEvents(SharedPtr<EventsVector>());
    EXPECT_EQ(s->removeStyleEvent(0), 1);
    s->removeAllStyleEvents();
    s->insertStyleEvent(event(0, 1), 0);
    EXPECT_EQ(s->getStyleEvents()->size(), 1u);
}

// Each expected paragraph is its text together with the character at which it starts in the
// structure.
struct ParagraphCase {
    const char *text;
    std::vector<std::pair<std::string, int32_t>> paragraphs;
};

// A carriage return belongs to the paragraph it ends. If it is the first character of a paragraph
// it does not close that paragraph when more text follows: in A, CR, CR, B the second return
// starts a paragraph at 2 and B joins it. Starts count characters, not bytes, so the two bytes of
// an accented letter and its return put x at 2 and not at 3.
TEST_F(StructureTest, ParagraphsBreakAfterCarriageReturns)
{
    const ParagraphCase cases[] = {
        {"A\r\rB", {{"A\r", 0}, {"\rB", 2}}},
        {"A\rB\r", {{"A\r", 0}, {"B\r", 2}}},
        {"\r", {{"\r", 0}}},
        {"\xC3\xA9\rx", {{"\xC3\xA9\r", 0}, {"x", 2}}},
    };
    for (const ParagraphCase &c : cases) {
        SharedPtr<Structure> s = make(kSym_text);
        s->addText(static_cast<int32_t>(std::strlen(c.text)), c.text);
        ParagraphVector paragraphs = s->getParagraphs();
        ASSERT_EQ(paragraphs.size(), c.paragraphs.size()) << c.text;
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            EXPECT_EQ(textOf(*paragraphs[i]), c.paragraphs[i].first) << c.text;
            EXPECT_EQ(paragraphs[i]->start, c.paragraphs[i].second) << c.text;
            // The paragraph points to the same property list as the structure and not to an equal
            // copy.
            EXPECT_EQ(paragraphs[i]->style, s->getPropertyList());
        }
    }
    // Later text after closed paragraphs starts a third one at character 4.
    SharedPtr<Structure> s = make(kSym_text);
    s->addText(4, "A\rB\r");
    s->addText(1, "C");
    ParagraphVector paragraphs = s->getParagraphs();
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_EQ(paragraphs[2]->start, 4);
    // The text elements keep their own bytes.
    EXPECT_EQ(textOf(static_cast<TextElement *>(s->getParagraphElements()[0].get())->getText()), "A\rB\r");
}

// Paragraphs are built from the elements on each call until the list itself is edited. From then
// on the edited list is returned, and the elements no longer affect it.
TEST_F(StructureTest, ParagraphCache)
{
    SharedPtr<Structure> s = make(kSym_text);
    s->addText(4, "A\rB\r");
    ParagraphVector first = s->getParagraphs();
    ParagraphVector second = s->getParagraphs();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0], second[0]);  // built again each time
    // Two paragraphs exist, so index 2 is just past the end and the call fails with 1.
    EXPECT_EQ(s->removeParagraph(2), 1);
    EXPECT_EQ(s->removeParagraph(0), 0);
    ParagraphVector cached = s->getParagraphs();
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(textOf(*cached[0]), "B\r");
    s->addText(1, "C");  // elements no longer reach the paragraphs
    EXPECT_EQ(s->getParagraphs().size(), 1u);

    SharedPtr<Structure> cleared = make(kSym_text);
    cleared->addText(1, "A");
    // An emptied list counts as edited too: the A is not split again, and the result stays empty.
    cleared->removeAllParagraphs();
    EXPECT_TRUE(cleared->getParagraphs().empty());
    // Index 9 lies past the end of the empty list, so the paragraph is appended.
    cleared->insertParagraph(SharedPtr<__Paragraph>(new __Paragraph(0, cleared->getPropertyList(), 0)), 9);
    EXPECT_EQ(cleared->getParagraphs().size(), 1u);
}

// A child becomes an embedded paragraph element only if the structure takes inline content: its
// type is text, or it already has paragraph elements. Otherwise the child is still added to the
// children, and one warning names its id.
TEST_F(StructureTest, EmbeddedElementsNeedInlineContent)
{
    SharedPtr<Structure> container = make();
    SharedPtr<IStructure> child = make(0, m_book->symbol("c1"));
    container->addInlineChild(child);
    EXPECT_EQ(container->getChildren().size(), 1u);
    EXPECT_TRUE(container->getParagraphElements().empty());
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("WARN:"), std::string::npos);
    EXPECT_NE(g_log[0].find("[id : " + std::to_string(child->getId()) + "] is not marked"), std::string::npos);

    SharedPtr<Structure> text = make(kSym_text);
    text->addInlineChild(child);
    ASSERT_EQ(text->getParagraphElements().size(), 1u);
    EXPECT_EQ(text->getParagraphElements()[0]->getKind(), int(ParagraphElement::kEmbedded));
    // After text, a container takes it too.
    container->addText(1, "x");
    container->addInlineChild(child);
    EXPECT_EQ(container->getParagraphElements().size(), 2u);
    ParagraphVector paragraphs = container->getParagraphs();
    ASSERT_EQ(paragraphs.size(), 1u);
    // The embedded child stands in the text as one object replacement character, three bytes in
    // UTF-8. The style event that goes with it therefore has offset 1, after the x, and length 1,
    // both counted in characters.
    EXPECT_EQ(textOf(*paragraphs[0]), "x\xEF\xBF\xBC");
    ASSERT_EQ(paragraphs[0]->styleEvents.size(), 1u);
    EXPECT_EQ(placeOf(paragraphs[0]->styleEvents[0]), std::make_pair(1, 1));

    // Removes the text only; the embedded element stays behind, and so do the children.
    container->removeTextElements();
    EXPECT_EQ(container->getParagraphElements().size(), 1u);
    // This also clears the child that was added first, which never had a paragraph element of its
    // own.
    container->removeInlineChildren();
    EXPECT_TRUE(container->getParagraphElements().empty());
    EXPECT_TRUE(container->getChildren().empty());
}

// An inline object needs no text before it. The event covers the replacement character at offset 0
// and carries the child, and its style stays empty.
TEST_F(StructureTest, InlineObjectOnAnEmptyParagraph)
{
    SharedPtr<IStructure> child = make();
    __Paragraph paragraph(0, SharedPtr<__PropertyList>(), 7);
    paragraph.appendInlineObject(child);
    EXPECT_EQ(textOf(paragraph), "\xEF\xBF\xBC");
    ASSERT_EQ(paragraph.styleEvents.size(), 1u);
    EXPECT_EQ(placeOf(paragraph.styleEvents[0]), std::make_pair(0, 1));
    EXPECT_EQ(paragraph.styleEvents[0].structure, child);
    EXPECT_FALSE(paragraph.styleEvents[0].style);
}

// Cutting a paragraph narrows only its text. From character 8 of twelve, only four of the ten
// requested are left, so the result is ijkl. The event at 0 is copied as it is, although it lies
// before the cut, and start and structure id stay the same. The text buffer is shared, not copied.
TEST_F(StructureTest, SubParagraphKeepsTheEvents)
{
    SharedPtr<__Paragraph> paragraph(new __Paragraph(3, SharedPtr<__PropertyList>(), 7));
    paragraph->append("abcdefghijkl", 12);
    paragraph->styleEvents.push_back(event(0, 2));
    SharedPtr<__Paragraph> tail = paragraph->subParagraph(8, 10);
    EXPECT_EQ(textOf(*tail), "ijkl");
    EXPECT_EQ(tail->styleEvents.size(), 1u);
    EXPECT_EQ(tail->start, 3);
    EXPECT_EQ(tail->structureId, 7);
    EXPECT_EQ(tail->getBuffer(), paragraph->getBuffer());
}

// These paragraphs all have start 0, so code that spreads events over them must work out the
// positions from the text lengths and not from start.
ParagraphVector paragraphsOf(std::initializer_list<const char *> texts)
{
    ParagraphVector paragraphs;
    for (const char *text : texts) {
        SharedPtr<__Paragraph> p(new __Paragraph(0, SharedPtr<__PropertyList>(), 0));
        p->append(text, static_cast<int32_t>(std::strlen(text)));
        paragraphs.push_back(p);
    }
    return paragraphs;
}

// Event offsets count through the paragraphs as if they were one text: the first holds characters
// 0 to 4, the second 5 to 14. The event at 3 with length 6 covers 3 to 8, so it becomes 3 with
// length 2 in the first paragraph and 0 with length 4 in the second.
TEST(DistributeStyleEvents, SplitAtParagraphEnds)
{
    ParagraphVector paragraphs = paragraphsOf({"abcde", "0123456789"});
    EventsVector events = {event(3, 6), event(7, 0), event(20, 1), event(1, 1)};
    distributeStyleEvents(paragraphs, events);
    ASSERT_EQ(paragraphs[0]->styleEvents.size(), 1u);
    // The event at 1 would have fitted into this paragraph too. It is missing because it comes
    // after the one at 20, so events should be given in order of their offsets.
    EXPECT_EQ(placeOf(paragraphs[0]->styleEvents[0]), std::make_pair(3, 2));
    // The event of length 0 is dropped; the one at 20 ends the walk with all after it.
    ASSERT_EQ(paragraphs[1]->styleEvents.size(), 1u);
    EXPECT_EQ(placeOf(paragraphs[1]->styleEvents[0]), std::make_pair(0, 4));
    // The given events are not changed.
    EXPECT_EQ(placeOf(events[0]), std::make_pair(3, 6));

    // A pair offset counts as character 0.
    ParagraphVector more = paragraphsOf({"abc"});
    // The event starts as a plain one and then has its offset turned into a pair. The length stays
    // plain and keeps its 2.
    EventsData pair = event(0, 2);
    pair.offset.kind = PositionValue::kPair;
    pair.offset.tagged.setWords(10, 20);
    distributeStyleEvents(more, EventsVector{pair});
    ASSERT_EQ(more[0]->styleEvents.size(), 1u);
    EXPECT_EQ(placeOf(more[0]->styleEvents[0]), std::make_pair(0, 2));
}

// The text splits into characters 0 to 2 and 3 to 4. The event covers 1 to 3 and touches both, so
// each paragraph gets one piece. A container is split the same way, but its paragraphs get no
// events.
TEST_F(StructureTest, EventsAreSpreadOnlyOverTextAndListItems)
{
    for (SymbolID type : {SymbolID(kSym_text), SymbolID(kSym_listitem), SymbolID(kSym_container)}) {
        SharedPtr<Structure> s = make(type);
        s->addText(5, "ab\rcd");
        s->insertStyleEvent(event(1, 3), 0);
        ParagraphVector paragraphs = s->getParagraphs();
        ASSERT_EQ(paragraphs.size(), 2u);
        const std::size_t expected = type == kSym_container ? 0u : 1u;
        EXPECT_EQ(paragraphs[0]->styleEvents.size(), expected);
        EXPECT_EQ(paragraphs[1]->styleEvents.size(), expected);
    }
}

// An element that points into a text block looks up its string by block name and index. An index
// below 0 or past the last string, or an unknown block name, gives empty text and no failure.
TEST_F(StructureTest, TextBlockElements)
{
    SymbolID b1 = m_book->symbol("b1");
    SharedPtr<__TextBlock> block(new __TextBlock());
    for (const char *text : {"zero", "one", "two"}) {
        SharedUnicodeBuf range;
        range.assign(text, static_cast<int32_t>(std::strlen(text)), SharedUnicodeBuf::kUtf8);
        block->strings.push_back(range);
    }
    m_content->blocks[b1] = block;
    struct Case {
        SymbolID name;
        int32_t index;
        const char *text;
    };
    const Case cases[] = {{b1, 1, "one"}, {b1, 3, ""}, {b1, -1, ""}, {m_book->symbol("b2"), 0, ""}};
    for (const Case &c : cases) {
        TextBlockElement element(m_book.get(), c.name, c.index);
        SharedUnicodeBuf text;
        element.getText(text);
        EXPECT_EQ(textOf(text), c.text) << c.index;
    }
    TextBlockElement element(m_book.get(), b1, 2);
    SharedUnicodeBuf text;
    element.getText(text);
    // The text shares the buffer of the block's string, so no bytes are copied.
    EXPECT_EQ(text.getBuffer(), block->strings[2].getBuffer());

    // Paragraphs run across element borders: the return that opens the second element closes the
    // paragraph begun by the block's text.
    SharedPtr<Structure> s = make(kSym_text);
    s->addParagraphElement(SharedPtr<ParagraphElement>(new TextBlockElement(m_book.get(), b1, 0)));
    s->addText(3, "\r!\r");
    ParagraphVector paragraphs = s->getParagraphs();
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(textOf(*paragraphs[0]), "zero\r");
    EXPECT_EQ(textOf(*paragraphs[1]), "!\r");
}

// A single text is written as content, while two or more go into content_list. A structure of type
// storyline gets no structure annotation.
TEST_F(StructureTest, Serialising)
{
    SharedPtr<Structure> one = make(kSym_text);
    one->addText(2, "Hi");
    EXPECT_EQ(written(*one), "structure::{type:text,content:\"Hi\"}");

    SharedPtr<Structure> two = make(kSym_text);
    two->addText(2, "Hi");
    two->addText(3, "you");
    EXPECT_EQ(written(*two), "structure::{type:text,content_list:[\"Hi\",\"you\"]}");

    SharedPtr<Structure> story = make(kSym_storyline);
    SharedPtr<Structure> child = make(0, m_book->symbol("c1"));
    story->appendChild(child);
    // The same child is written once as its bare id and once in full. It was made without a type,
    // so the full form holds nothing but its id.
    EXPECT_EQ(written(*story, false), "{type:storyline,content_list:[c1]}");
    EXPECT_EQ(written(*story, true), "{type:storyline,content_list:[structure::{ulx_id:c1}]}");
}

// A plain offset or length is written as an integer. A pair becomes a struct, left and top for the
// offset, width and height for the length, with its numbers as decimals that have an exponent. The
// events come before the content.
TEST_F(StructureTest, StyleEventsAreWrittenAtTheScaleTheyAreRead)
{
    SharedPtr<Structure> s = make(kSym_text);
    s->addText(1, "x");
    EventsData plainEvent = event(3, 2);
    EventsData pairEvent(m_book.get());
    pairEvent.offset.kind = PositionValue::kPair;
    // The first word is written as left and the second as top; for the length below they become
    // width and height.
    pairEvent.offset.tagged.setWords(10, 0);
    pairEvent.length.kind = PositionValue::kPair;
    pairEvent.length.tagged.setWords(200, 30);
    s->insertStyleEvent(plainEvent, 0);
    s->insertStyleEvent(pairEvent, 1);
    EXPECT_EQ(written(*s), "structure::{type:text,style_events:[{offset:3,length:2},"
                           "{offset:{left:10e+0,top:0e0},length:{width:200e+0,height:30e+0}}],content:\"x\"}");
}

// No block named b1 is registered in the content here, so the reference is written from the
// element's own name and index without reading the block.
TEST_F(StructureTest, TextBlockReferencesAreKeptWhenAlone)
{
    SymbolID b1 = m_book->symbol("b1");
    SharedPtr<Structure> alone = make(kSym_text);
    alone->addParagraphElement(SharedPtr<ParagraphElement>(new TextBlockElement(m_book.get(), b1, 3)));
    EXPECT_EQ(written(*alone), "structure::{type:text,content:{name:b1,index:3}}");
    EXPECT_TRUE(g_log.empty());

    SharedPtr<Structure> mixed = make(kSym_text);
    mixed->addParagraphElement(SharedPtr<ParagraphElement>(new TextBlockElement(m_book.get(), b1, 3)));
    mixed->addText(1, "x");
    // Next to other elements the reference is left out. Only the text is written, and the loss is
    // reported by a single warning.
    EXPECT_EQ(written(*mixed), "structure::{type:text,content_list:[\"x\"]}");
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("WARN:"), std::string::npos);
}

// A clone shares the id object and the property list with its source but has its own list of
// children. A width set on the source afterwards shows up in the clone, while a child added
// afterwards does not.
TEST_F(StructureTest, ClonesShareProperties)
{
    SharedPtr<Structure> source = make(kSym_text, m_book->symbol("s1"));
    source->appendChild(make());
    SharedPtr<IStructure> copy = source->clone();
    EXPECT_EQ(copy->getId(), source->getId());
    SharedPtr<IUlxId> a, b;
    static_cast<IUlxObject *>(source.get())->getId(a);
    static_cast<IUlxObject *>(copy.get())->getId(b);
    // Compares the pointers, so both structures hold the very same id object.
    EXPECT_EQ(a, b);
    source->setProperty(kSym_width, PropertyValue::setInteger(5, kUnitNone));
    PropertyValue value;
    static_cast<Structure *>(copy.get())->getProperty(kSym_width, value);
    EXPECT_EQ(value.getInt(), 5);
    source->appendChild(make());
    EXPECT_EQ(copy->getChildren().size(), 1u);
    EXPECT_EQ(source->getChildren().size(), 2u);
    EXPECT_EQ(copy->getStyleEvents(), source->getStyleEvents());
}

// The resource is reported before the style although it was set after it, so the order does not
// follow the order of the setProperty calls. The entries for the child come after those for the
// properties.
TEST_F(StructureTest, References)
{
    SymbolID style = m_book->symbol("st"), resource = m_book->symbol("r1");
    SharedPtr<Structure> s = make(kSym_text);
    s->setProperty(kSym_style, PropertyValue::initSymbol(style));
    s->setProperty(kSym_resource_name, PropertyValue::initSymbol(resource));
    SharedPtr<IStructure> child = make(0, m_book->symbol("c1"));
    s->addInlineChild(child);
    UlxObjectInfoList refs;
    EXPECT_EQ(s->getReferences(refs), 0);
    ASSERT_EQ(refs.size(), 4u);
    EXPECT_EQ(refs[0]->id, int32_t(resource));
    EXPECT_EQ(refs[0]->type, int32_t(kSym_external_resource));
    EXPECT_EQ(refs[1]->type, int32_t(kSym_style));
    EXPECT_EQ(refs[2]->id, int32_t(child->getId()));
    EXPECT_EQ(refs[3]->type, int32_t(kSym_structure));
}

}  // namespace
