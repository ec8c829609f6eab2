/*
 * Parses short Ion texts with the structure, storyline and text block creators and checks the
 * objects, result codes and log lines that come back. The fixture joins a book double to a content
 * double that parses its stored texts with the structure creator again, so a structure named by id
 * recurses through the content and back into the parser. The symbol table is shared by everything
 * here: it is set up before a book exists and torn down after the book is gone. Deep nesting runs
 * on threads with small stacks, so that recursion without a bound would overflow there. The
 * version cases use a book of their own that supplies a client's version limits.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <map>
#include <string>

#include "BookDouble.h"
#include "LogCapture.h"
#include "Paragraph.h"
#include "PropertyList.h"
#include "SimpleIStream.h"
#include "StoryLine.h"
#include "StreamReaderUtils.h"
#include "Structure.h"
#include "StructureCreator.h"
#include "SymbolTable.h"
#include "TextBlockCreator.h"
#include "VersionInfo.h"

using namespace quorsdk;

namespace {

SharedPtr<__ISimpleIStream> textStream(const std::string &text)
{
    // The length is passed explicitly, so an empty text gives a stream of 0 bytes, which
    // BrokenEntities uses. A temporary string given here lives until the end of the full
    // expression, which covers the create call that reads the stream.
    return SharedPtr<__ISimpleIStream>(new __SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), true));
}

std::string textOf(const SharedUnicodeBuf &range)
{
    const unsigned char *p = range.data();
    // Building a std::string from a null pointer is undefined, so a range without data is answered
    // as empty text.
    return p ? std::string(reinterpret_cast<const char *>(p), range.getLength()) : std::string();
}

// Book content that reads structures by id from Ion texts with the structure creator, and
// answers text blocks.
class EntityContent : public quorsdk_test::ContentDouble {
public:
    explicit EntityContent(IDigitalBook *book) : m_book(book) {}
    // Answers 13 for an id that has no stored text; the creator that asked reports this as code 5
    // in the log and returns 4. Each reference found starts a new creator, so chains of ids nest
    // on the call stack.
    int getStructure(SharedPtr<IStructure> &out, SymbolID id) override
    {
        auto it = structures.find(id);
        if (it == structures.end()) return 13;
        // Counted before the parse, so loads that fail or that lead to further loads are included.
        // The cycle and depth tests bound the recursion by this number.
        ++loads;
        return StructureCreator(m_book).create(textStream(it->second), out);
    }
    int getTextBlock(SharedPtr<__TextBlock> &out, SymbolID name) override
    {
        auto it = blocks.find(name);
        if (it == blocks.end()) return 13;
        out = it->second;
        return 0;
    }
    std::map<SymbolID, std::string> structures;
    std::map<SymbolID, SharedPtr<__TextBlock>> blocks;
    int loads = 0;

private:
    IDigitalBook *m_book;
};

class CreatorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The table comes first because the book and the symbols made through it depend on it;
        // TearDown goes the opposite way.
        SymbolTable::initialize();
        m_book.reset(new quorsdk_test::BookDouble());
        m_content = new EntityContent(m_book.get());
        m_book->setContent(m_content);
    }
    void TearDown() override
    {
        m_book.reset();
        SymbolTable::terminate();
    }
    // Parses one text and checks the result code. A mismatch is reported but does not stop the
    // test, so the returned pointer can be null and callers that need it assert on it first.
    SharedPtr<IStructure> structure(const std::string &text, int expected = 0)
    {
        SharedPtr<IStructure> out;
        EXPECT_EQ(StructureCreator(m_book.get()).create(textStream(text), out), expected) << text;
        return out;
    }
    std::string kinds(const SharedPtr<IStructure> &s)
    {
        std::string out;
        // The kind is used as an index into the literal: 0 gives T for text, 1 gives B for a text
        // block reference, 2 gives E for an embedded structure. This holds only for kinds 0 to 2,
        // so a new kind needs a letter here.
        for (const auto &e : s->getParagraphElements()) out += "TBE"[e->getKind()];
        return out;
    }
    PropertyValue property(const SharedPtr<IStructure> &s, SymbolID id) { return s->getPropertyList()->getProperty(id); }
    // An object without an id object answers 0, the same value the tests expect for "no id".
    SymbolID objectId(IUlxObject *object)
    {
        SharedPtr<IUlxId> id;
        object->getId(id);
        SymbolID value = 0;
        if (id) id->getValue(value);
        return value;
    }

    std::unique_ptr<quorsdk_test::BookDouble> m_book;
    EntityContent *m_content = nullptr;
};

// The block holds three strings at indexes 0 to 2. Index 3 still gives a text block element, but
// its text is empty and the structure yields no paragraph.
TEST_F(CreatorTest, ContentAndTextBlocks)
{
    SharedPtr<__TextBlock> block(new __TextBlock());
    for (const char *text : {"a", "b", "c"}) {
        SharedUnicodeBuf range;
        range.assign(text, 1, SharedUnicodeBuf::kUtf8);
        block->strings.push_back(range);
    }
    m_content->blocks[m_book->symbol("tb1")] = block;

    SharedPtr<IStructure> beyond = structure("{type:text, content:{name:tb1, index:3}}");
    ASSERT_EQ(kinds(beyond), "B");
    SharedUnicodeBuf text;
    // The downcast is unchecked; the assertion on the kinds just before it is what makes it valid.
    static_cast<TextBlockElement *>(beyond->getParagraphElements()[0].get())->getText(text);
    EXPECT_EQ(textOf(text), "");
    EXPECT_TRUE(beyond->getParagraphs().empty());

    // A repeated content field adds to the elements instead of replacing the earlier one. The
    // index 1.9 is cut to 1, which picks "b", and the unknown member is ignored, so the paragraph
    // reads "xb".
    SharedPtr<IStructure> both = structure("{type:text, content:\"x\", content:{name:tb1, index:1.9, other:2}}");
    ASSERT_EQ(kinds(both), "TB");
    EXPECT_EQ(static_cast<TextBlockElement *>(both->getParagraphElements()[1].get())->getIndex(), 1);
    ParagraphVector paragraphs = both->getParagraphs();
    ASSERT_EQ(paragraphs.size(), 1u);
    EXPECT_EQ(textOf(*paragraphs[0]), "xb");
}

TEST_F(CreatorTest, MissingReferencedStructureFailsTheEntity)
{
    quorsdk_test::LogCapture log;
    SharedPtr<IStructure> out;
    // No text is stored for the second member, so one bad reference fails the whole structure
    // although "a" before it is good. The log carries the inner code 5, the caller gets 4.
    EXPECT_EQ(StructureCreator(m_book.get()).create(textStream("{type:text, content_list:[\"a\", nowhere]}"), out), 4);
    EXPECT_FALSE(out);
    EXPECT_TRUE(log.has("ERROR::Failed to parse the content list in StructureHandler, ErrorCode : 5\r"));
    EXPECT_TRUE(log.has("ERROR::Error parsing the Structure (Error Code: 5)\r"));
}

// Covers a cycle over two structures, x to y to x, and one that names itself. Both must end in an
// error after a few loads.
TEST_F(CreatorTest, StructuresThatContainThemselvesFail)
{
    SymbolID x = m_book->symbol("x"), y = m_book->symbol("y");
    m_content->structures[x] = "{ulx_id:x, content_list:[y]}";
    m_content->structures[y] = "{ulx_id:y, content_list:[x]}";
    SymbolID self = m_book->symbol("self");
    m_content->structures[self] = "{ulx_id:self, content_list:[self]}";

    quorsdk_test::LogCapture log;
    for (SymbolID id : {x, self}) {
        SharedPtr<IStructure> out;
        EXPECT_EQ(m_content->getStructure(out, id), 4);
        EXPECT_FALSE(out);
        EXPECT_LT(m_content->loads, 10);
        // The count runs on across calls, so it is cleared for the next id to be measured alone.
        m_content->loads = 0;
    }
    EXPECT_TRUE(log.has("ERROR::Failed to parse the content list in StructureHandler, ErrorCode : 5\r"));

    // A structure met twice side by side is no cycle.
    SymbolID leaf = m_book->symbol("leaf");
    m_content->structures[leaf] = "{ulx_id:leaf, type:text, content:\"l\"}";
    SharedPtr<IStructure> twice = structure("{content_list:[leaf, leaf]}");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->getChildren().size(), 2u);
    EXPECT_EQ(twice->getChildren()[0]->getId(), leaf);
}

// Stacks for the deep-nesting cases: a small worker thread's. Address-sanitised builds put
// red zones around every frame's objects and need several times as much stack per level.
#if defined(__SANITIZE_ADDRESS__)
const size_t kStackScale = 8;
#else
const size_t kStackScale = 1;
#endif

// Runs the call on a thread of the given stack size.
void onStackOf(size_t bytes, const std::function<void()> &call)
{
    pthread_attr_t attributes;
    // An assertion in a helper returns from the helper only. Callers therefore start with rc at
    // -1, which fails their own check if the call never ran.
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes;
    // the call itself travels through the void pointer.
    auto run = [](void *argument) -> void * {
        (*static_cast<const std::function<void()> *>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()> *>(&call)), 0);
    // The thread uses the caller's function object and the variables it captured by reference, so
    // it has to end before this returns. The join also makes its results visible to the caller.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Structures below the first child, following first children.
int depthBelow(SharedPtr<IStructure> s)
{
    // A loop, so measuring a very deep tree costs no stack. A structure holding a structure that
    // holds a leaf gives 2.
    int depth = 0;
    while (s && !s->getChildren().empty()) {
        s = s->getChildren()[0];
        ++depth;
    }
    return depth;
}

TEST_F(CreatorTest, StructuresNestTheirContentListsAtMostAsDeepAsOtherData)
{
    const int cap = StreamReaderUtils::kMaxGenericNesting;
    // Inline: the structure whose content list is one too many is left out, and the walk
    // goes on after it.
    m_book->symbol("leaf");
    const SymbolID after = m_book->symbol("after");
    // With 3 lists the text is an outer list, two inner ones and the leaf, which lies 3 below the
    // outermost structure. At cap + 1 lists the structure owning the last list lies cap below and
    // is dropped, so the deepest one left is at cap - 1; 100000 lists end the same way.
    struct Inline {
        int lists;  // content lists inside one another, the outermost one's included
        int depth;  // structures below the outermost one
    } inlineCases[] = {{cap, cap}, {cap + 1, cap - 1}, {100000, cap - 1}};
    for (const Inline &c : inlineCases) {
        std::string text;
        for (int i = 1; i < c.lists; ++i) text += "{content_list:[";
        text += "{ulx_id:leaf}";
        for (int i = 1; i < c.lists; ++i) text += "]}";
        text = "{content_list:[" + text + ", {ulx_id:after}]}";
        quorsdk_test::LogCapture log;
        SharedPtr<IStructure> out;
        int rc = -1;
        onStackOf(256 * 1024 * kStackScale,
                  [&] { rc = StructureCreator(m_book.get()).create(textStream(text), out); });
        ASSERT_EQ(rc, 0) << c.lists;
        ASSERT_TRUE(out);
        EXPECT_EQ(depthBelow(out), c.depth) << c.lists;
        ASSERT_EQ(out->getChildren().size(), 2u) << c.lists;
        // Finding the sibling after the cut part shows that the parser left every skipped level
        // and stood at the right place again.
        EXPECT_EQ(objectId(out->getChildren()[1].get()), after);
        // Code 4 marks a list refused for its depth, while a failed reference inside a list is
        // logged with 5.
        EXPECT_EQ(log.has("ERROR::Failed to parse the content list in StructureHandler, ErrorCode : 4\r"),
                  c.lists > cap)
            << c.lists;
    }

    // By id: a stored structure that names the next one; one level too many fails the
    // whole chain.
    for (int lists : {cap, cap + 1, 10000}) {
        m_content->structures.clear();
        std::vector<SymbolID> ids;
        // One more id than there are lists: for 2 lists s0 names s1, s1 names s2, and s2 is the
        // text that ends the chain, 2 below the start.
        for (int i = 0; i <= lists; ++i) ids.push_back(m_book->symbol(("s" + std::to_string(i)).c_str()));
        for (int i = 0; i < lists; ++i)
            m_content->structures[ids[i]] = "{content_list:[s" + std::to_string(i + 1) + "]}";
        m_content->structures[ids[lists]] = "{type:text, content:\"end\"}";
        quorsdk_test::LogCapture log;
        SharedPtr<IStructure> out;
        int rc = -1;
        // Each stored level also opens a parser of its own.
        onStackOf(512 * 1024 * kStackScale, [&] { rc = m_content->getStructure(out, ids[0]); });
        if (lists <= cap) {
            ASSERT_EQ(rc, 0) << lists;
            EXPECT_EQ(depthBelow(out), lists);
        } else {
            EXPECT_EQ(rc, 4) << lists;
            EXPECT_FALSE(out);
            // The loads are s0 up to the structure whose list is one too many, which makes cap +
            // 1. Even with 10000 stored levels nothing beyond that is read.
            EXPECT_LE(m_content->loads, cap + 1);
        }
        m_content->loads = 0;
    }
}

TEST_F(CreatorTest, ContentListMembers)
{
    // In a text structure, strings and structures become elements in list order. The number 12 and
    // the nested list [c] are passed over without an error.
    SharedPtr<IStructure> mixed = structure("{type:text, content_list:[\"a\", {type:image}, \"b\", 12, [c]]}");
    EXPECT_EQ(kinds(mixed), "TET");
    EXPECT_EQ(mixed->getChildren().size(), 1u);

    // Without a type the structure is a container: its members become children but give no
    // paragraph elements.
    SharedPtr<IStructure> container = structure("{content_list:[{render:inline}, {type:image}]}");
    EXPECT_EQ(kinds(container), "");
    EXPECT_EQ(container->getChildren().size(), 2u);

    // The leading inline child starts inline content, so the image after it is embedded too. With
    // a block child in front the same image is only a child.
    SharedPtr<IStructure> inlineFirst = structure("{type:text, content_list:[{render:inline}, {type:image}]}");
    EXPECT_EQ(kinds(inlineFirst), "EE");
    SharedPtr<IStructure> blockFirst = structure("{type:text, content_list:[{render:block}, {type:image}]}");
    EXPECT_EQ(kinds(blockFirst), "");  // neither follows inline content
    EXPECT_EQ(blockFirst->getChildren().size(), 2u);

    // An inline child gets the id stored in it.
    SymbolID c1 = m_book->symbol("c1");
    SharedPtr<IStructure> parent = structure("{content_list:[{ulx_id:c1}]}");
    ASSERT_EQ(parent->getChildren().size(), 1u);
    EXPECT_EQ(objectId(parent->getChildren()[0].get()), c1);
}

TEST_F(CreatorTest, PropertiesAndIds)
{
    // The expected numbers are the packed forms: center is 0x44, which is 68, and first 2 with
    // last 3 is 2 + 3 * 16 = 50. An unknown side or a negative count gives 0. The width inside
    // set_parameters lands on the enclosing structure.
    struct Case {
        const char *text;
        SymbolID field;
        int32_t expected;
    };
    const Case cases[] = {
        {"{float:center}", kSym_float, 68},
        {"{float:left}", kSym_float, 1},
        {"{float:sideways}", kSym_float, 0},
        {"{render:block}", kSym_render, 0},
        {"{render:inline}", kSym_render, 1},
        {"{keep_together:{first:2, last:3}}", kSym_keep_together, 50},
        {"{keep_together:{first:-3}}", kSym_keep_together, 0},
        {"{set_parameters:{width:7}}", kSym_width, 7},
    };
    for (const Case &c : cases) {
        SharedPtr<IStructure> s = structure(c.text);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(property(s, c.field).getInt(), c.expected) << c.text;
    }

    SymbolID s1 = m_book->symbol("s1");
    // The same id in its two spellings: a plain symbol, and a string annotated with ulx_id.
    for (const char *text : {"{ulx_id:s1}", "{ulx_id:ulx_id::\"s1\"}"}) {
        SharedPtr<IStructure> s = structure(text);
        EXPECT_EQ(s->getId(), s1) << text;
        EXPECT_EQ(objectId(s.get()), s1) << text;
    }
    // An id that is no symbol is left out.
    for (const char *text : {"{ulx_id:5, type:text}", "{ulx_id:\"s1\"}", "{ulx_id:{a:1}}"}) {
        SharedPtr<IStructure> s = structure(text);
        ASSERT_TRUE(s) << text;
        // The bad id costs only the id: the structure itself is still created.
        EXPECT_TRUE(property(s, kSym_ulx_id).isUnset()) << text;
        EXPECT_EQ(objectId(s.get()), 0) << text;
    }
    EXPECT_EQ(structure("{}")->getType(), SymbolID(kSym_container));
}

// Four events go in and two come out: the offset with only a left part and the bare 7 are dropped
// without failing the structure. Offsets and lengths are either one number or a pair.
TEST_F(CreatorTest, StyleEvents)
{
    quorsdk_test::LogCapture log;
    SharedPtr<IStructure> s =
        structure("{type:text, content:\"abcdef\", style_events:[{offset:1, length:2, font_weight:bold}, "
                  "{offset:{left:1}, length:1}, 7, {offset:{left:10, top:20}, length:{width:3, height:4}}]}");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->getStyleEvents()->size(), 2u);
    const EventsData &first = (*s->getStyleEvents())[0];
    EXPECT_EQ(first.offset.kind, int32_t(PositionValue::kOffset));
    EXPECT_EQ(first.offset.tagged.first, 1u);
    EXPECT_EQ(first.length.tagged.first, 2u);
    EXPECT_TRUE(first.style->getProperty(kSym_font_weight).isSymbol());
    const EventsData &pair = (*s->getStyleEvents())[1];
    EXPECT_EQ(pair.offset.kind, int32_t(PositionValue::kPair));
    EXPECT_EQ(pair.offset.tagged.first, 10u);
    EXPECT_EQ(pair.offset.tagged.second, 20u);
    EXPECT_TRUE(log.has("ERROR::Failed to parse a style event\r"));
    EXPECT_FALSE(first.structure);

    ParagraphVector paragraphs = s->getParagraphs();
    ASSERT_EQ(paragraphs.size(), 1u);
    // The pair has no plain length, so only the first event is placed.
    ASSERT_EQ(paragraphs[0]->styleEvents.size(), 1u);
}

TEST_F(CreatorTest, BrokenEntities)
{
    quorsdk_test::LogCapture log;
    // Four ways to be broken: no data, a list cut off, a field without its value, and a complete
    // value that is not a struct. Both creators must answer 4 and leave the output null.
    for (const char *text : {"", "{type:text, content_list:[", "{a:", "5"}) {
        SharedPtr<IStructure> out;
        SharedPtr<IStoryLine> line;
        EXPECT_EQ(StructureCreator(m_book.get()).create(textStream(text), out), 4) << text;
        EXPECT_EQ(StoryLineCreator(m_book.get()).create(textStream(text), line), 4) << text;
        EXPECT_FALSE(out);
        EXPECT_FALSE(line);
    }
    EXPECT_TRUE(log.has("ERROR::Error parsing the Structure (Error Code: 4)\r"));
    EXPECT_TRUE(log.has("ERROR::Error parsing the StoryLine (Error Code: 4)\r"));
}

TEST_F(CreatorTest, Storylines)
{
    SymbolID s1 = m_book->symbol("s1");
    SymbolID referenced = m_book->symbol("p2");
    SymbolID r1 = m_book->symbol("r1");
    // Stored rather than inline, so that this plug-in is reached by reference only.
    m_content->structures[referenced] = "{ulx_id:p2, type:plugin, resource_name:r2}";
    SharedPtr<IStoryLine> line;
    ASSERT_EQ(StoryLineCreator(m_book.get())
                  .create(textStream("{story_name:s1, content_list:[{type:plugin, resource_name:r1, left:5, "
                                     "set_parameters:{top:2}}, p2, {type:text, content_list:[\"t\", "
                                     "{type:plugin}]}]}"),
                          line),
              0);
    EXPECT_EQ(objectId(line.get()), s1);
    SymbolID name = 0;
    line->getStoryName(name);
    EXPECT_EQ(name, s1);
    EXPECT_EQ(line->getStructure()->getType(), SymbolID(kSym_storyline));
    EXPECT_EQ(line->getStructure()->getChildren().size(), 3u);
    PluginVector plugins;
    line->getPlugins(plugins);
    // The inline plug-ins, nested ones too; the referenced one gives none, and the
    // set_parameters end did not add a second.
    ASSERT_EQ(plugins.size(), 2u);
    SymbolID resource = 0;
    plugins[0]->getResourceName(resource);
    EXPECT_EQ(resource, r1);
    PropertyValue value;
    plugins[0]->getTop(value);
    // The top value stood in set_parameters, so it was merged into the plug-in's own properties.
    EXPECT_EQ(value.getInt(), 2);
    plugins[1]->getResourceName(resource);
    // The variable still held r1, so 0 shows that the getter overwrites it when there is no
    // resource name.
    EXPECT_EQ(resource, 0);

    // Without story_name the storyline's id is 0.
    SharedPtr<IStoryLine> unnamed;
    ASSERT_EQ(StoryLineCreator(m_book.get()).create(textStream("{content:\"t\"}"), unnamed), 0);
    EXPECT_EQ(objectId(unnamed.get()), 0);
}

}  // namespace

namespace {

// Strings are gathered in reading order from direct fields, lists and nested lists. The number,
// the string annotated as a symbol and the string inside a struct are left out, so the four are
// zero, one, two, three.
TEST_F(CreatorTest, TextBlocks)
{
    SymbolID b1 = m_book->symbol("b1");
    SharedPtr<__TextBlock> block;
    ASSERT_EQ(TextBlockCreator(m_book.get())
                  .create(textStream("{name:b1, first:\"zero\", content_list:[\"one\", [\"two\", 3, ulx_id::\"sym\"], "
                                     "{x:\"in a struct\"}], last:\"three\"}"),
                          block),
              0);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->name, b1);
    ASSERT_EQ(block->strings.size(), 4u);
    EXPECT_EQ(textOf(block->strings[0]), "zero");
    EXPECT_EQ(textOf(block->strings[2]), "two");
    EXPECT_EQ(textOf(block->strings[3]), "three");

    quorsdk_test::LogCapture log;
    SharedPtr<__TextBlock> broken;
    EXPECT_EQ(TextBlockCreator(m_book.get()).create(textStream("{name:b1, content_list:[\"a\""), broken), 4);
    EXPECT_FALSE(broken);
    // A text cut short is logged once, not again at each level it passes through.
    EXPECT_EQ(log.taken().size(), 1u);
}

}  // namespace

namespace {

// A client that reads text structures up to version 1.
class TextReader : public IClientVersionProvider {
public:
    int getVersionInfo(SymbolID type, SharedPtr<IVersionInfo> &out) override
    {
        // The client states a limit for text only. For other types the lookup fails with 13, and
        // the image case shows that this counts as no conflict.
        if (type != kSym_text) return 13;
        out.reset(new VersionInfo(SharedPtr<IVersion>(new Version(1, 0))));
        return 0;
    }
};

// Replaces only the version provider of the plain book double, so a structure's version is
// compared with TextReader's 1.0.
class VersionedBook : public quorsdk_test::BookDouble {
public:
    SharedPtr<IClientVersionProvider> getClientVersionProvider() override { return provider; }
    SharedPtr<IClientVersionProvider> provider{new TextReader()};
};

TEST(StructureVersions, VersionInfoIsCheckedForTheStructuresType)
{
    SymbolTable::initialize();
    {
        // The inner scope destroys the book before the symbol table is terminated below.
        VersionedBook book;
        struct Case {
            const char *ion;
            int32_t expected;
        } cases[] = {
            {"{type:text, version_info:{version:{major_version:2, minor_version:0}}, content:\"x\"}", 1},
            {"{type:text, version_info:{version:{major_version:1, minor_version:0}}, content:\"x\"}", 0},
            {"{type:image, version_info:{version:{major_version:2, minor_version:0}}, content:\"x\"}", 0},
            {"{type:text, version_info:{version:[1]}, content:\"x\"}", 0},
            {"{type:text, content:\"x\"}", 0},
        };
        for (const Case &c : cases) {
            SharedPtr<IStructure> out;
            ASSERT_EQ(StructureCreator(&book).create(textStream(c.ion), out), 0) << c.ion;
            EXPECT_EQ(out->getVersionInfoResult(), c.expected) << c.ion;
            // A version that is too new is only flagged: creation succeeds and the content is
            // kept, so reacting to the result is left to the caller.
            EXPECT_EQ(out->getParagraphElements().size(), 1u) << c.ion;
        }
    }
    SymbolTable::terminate();
}

}  // namespace
