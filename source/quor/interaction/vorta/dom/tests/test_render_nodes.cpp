// Render nodes over the contents of a laid-out page: types, ids, bounds, properties, the
// typed views of text, image and vector contents, and their data streams.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "Resource.h"
#include "SimpleIStream.h"
#include "VortaFixture.h"
#include "interface/QuorException.h"
#include "interface/TextIterator.h"
#include "render/graphics/svg/QshNodes.h"

using quorsdk::PropertyValue;
using quorsdk::SharedPtr;

namespace vorta_test {
namespace {

// Words of fixed code points.
class WordsDouble : public quor::TextIterator {
public:
    // The double takes over the list and hands it out once from front to back; there is no way to
    // rewind it.
    explicit WordsDouble(std::vector<std::u32string> w) : words(std::move(w)) {}
    bool nextWord(quor::TextWord *word) override
    {
        if (!word || next >= words.size()) return false;
        // The offset is the word's index in the list and not a position in a text. getWordText
        // uses it to find the word again, so the two methods have to agree on it.
        word->offset = static_cast<int32_t>(next);
        word->length = static_cast<uint16_t>(words[next++].size());
        return true;
    }
    bool getWordText(const quor::TextWord *word, uint32_t *buffer, uint32_t maxChars) override
    {
        const std::u32string &text = words.at(static_cast<size_t>(word->offset));
        // The terminator comes on top of maxChars, so the buffer needs room for maxChars + 1
        // values. With maxChars 2 a word of three letters is cut to two, and the zero goes to
        // index 2.
        uint32_t n = 0;
        for (; n < maxChars && n < text.size(); ++n) buffer[n] = text[n];
        buffer[n] = 0;
        return true;
    }
    std::vector<std::u32string> words;
    size_t next = 0;
};

// A book whose content cannot be had.
class ContentlessBook : public quorsdk::IDigitalBook {
public:
    int getBookStorage(SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    // The code is distinct from the 1 above, so that a test can recognise it when it turns up
    // again in an exception.
    int getBookContent(SharedPtr<quorsdk::IBookContent> &) override { return 18; }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return nullptr; }
};

class RenderNodeTest : public VortaTest {
protected:
    // The page is laid out but its frame gets no content yet: each test adds the root it needs.
    void SetUp() override
    {
        VortaTest::SetUp();
        sectionId = addPage();
        layOut(sectionId);
    }
    // The root node over a root content of the kind.
    std::shared_ptr<quor::RenderNode> rootOver(uint32_t kind, const SharedPtr<quorsdk::IStructure> &structure = nullptr,
                                               std::initializer_list<TreeBuilder::Property> properties = {})
    {
        // Calling this twice in a test adds a second content beside the first instead of replacing
        // it, while root moves on to the newer one.
        root = add(frame, kind, structure, properties);
        pageObject = editablePage();
        return pageObject->getRootNode();
    }
    SharedPtr<quorsdk::IStructure> textStructure(std::initializer_list<const char *> texts)
    {
        SharedPtr<quorsdk::IStructure> s = addStructure(pageStructure(sectionId));
        // Each string becomes a text element of its own. An empty list leaves a structure without
        // text elements, which is a case of its own for getText.
        for (const char *t : texts) s->addText(static_cast<int32_t>(std::strlen(t)), t);
        return s;
    }
    static int32_t idOf(quorsdk::IStructure &s) { return static_cast<int32_t>(s.getId()); }

    int32_t sectionId = 0;
    TestContainer *root = nullptr;
    // Kept as a member so that the page stays alive while a test uses its nodes: some lookups go
    // through the page and find nothing once it is gone.
    std::shared_ptr<quor::EditablePage> pageObject;
};

TEST_F(RenderNodeTest, TypesFollowTheContentKind)
{
    SharedPtr<quorsdk::IStructure> table = addStructure(pageStructure(sectionId));
    // The content below that uses this structure has kind 0 like a plain container. The table type
    // on the structure alone makes it count as other.
    table->setType(quorsdk::kSym_table);
    struct Case {
        uint32_t kind;
        SharedPtr<quorsdk::IStructure> structure;
        int32_t type;
    } cases[] = {
        {2, nullptr, quor::kRenderNodeImage}, {4, nullptr, quor::kRenderNodeVector},
        {9, nullptr, quor::kRenderNodeText},  {0, nullptr, quor::kRenderNodeContainer},
        {6, nullptr, quor::kRenderNodeOther}, {7, nullptr, quor::kRenderNodeOther},
        {5, nullptr, quor::kRenderNodeOther}, {0, table, quor::kRenderNodeOther},
        {3, nullptr, quor::kRenderNodeOther},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // The first case becomes the root under the frame and the other eight become its children.
        // That is why child i is compared with cases[i + 1] further down.
        add(root ? static_cast<quor::Container *>(root) : frame, c.kind, c.structure);
        if (!root) root = static_cast<TestContainer *>(frame->getChildren()[0]);
    }
    pageObject = editablePage();
    std::shared_ptr<quor::RenderNode> node = pageObject->getRootNode();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getType(), quor::kRenderNodeImage);
    ASSERT_EQ(node->getChildCount(), 8);
    for (int32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(node->getChild(i)->getType(), cases[i + 1].type);
    }
}

TEST_F(RenderNodeTest, AChildPastTheEndAnswersEmptyResults)
{
    SharedPtr<quorsdk::IStructure> s = addStructure(pageStructure(sectionId));
    std::shared_ptr<quor::RenderNode> node = rootOver(0, s);
    add(root, 9);
    ASSERT_EQ(node->getChildCount(), 1);
    // A negative index is an error and throws, whereas an index past the end gives a node that
    // exists but has no content.
    EXPECT_THROW(node->getChild(-1), std::out_of_range);
    std::shared_ptr<quor::RenderNode> past = node->getChild(1);
    ASSERT_TRUE(past);
    EXPECT_EQ(past->getType(), quor::kRenderNodeOther);
    EXPECT_EQ(past->getId(), 0);
    EXPECT_EQ(past->getChildCount(), 0);
    // Such a node does not hand out more of its kind: its own children are null, so a walk over it
    // comes to an end.
    EXPECT_FALSE(past->getChild(0));
    EXPECT_FALSE(past->getParent());
    EXPECT_TRUE(past->getProperty(quorsdk::kSym_layout).isUnset());
    past->setProperty(quorsdk::kSym_layout, symbol(quorsdk::kSym_vertical));
    EXPECT_FALSE(past->isExplicitlyPlaced());
    // There is no content to hold the flag, so setting it has no effect and must not fail either.
    past->setExplicitlyPlaced(true);
    EXPECT_FALSE(past->isExplicitlyPlaced());
    const quor::Rectangle bounds = past->getBounds();
    EXPECT_EQ(bounds.x, 0);
    EXPECT_EQ(bounds.width, 0);
    EXPECT_EQ(past->getTransform().classify(), quor::QuorTransform::kIdentity);
    EXPECT_FALSE(past->getSourceEvents());
    int32_t length = -1;
    EXPECT_EQ(past->asTextNode()->getText(length), nullptr);
    EXPECT_EQ(past->asImageNode()->getFormat(), quorsdk::kSym_null);
    EXPECT_EQ(past->asVectorNode()->getVectorImage(), nullptr);

    // Two child queries give two nodes over the same content.
    std::shared_ptr<quor::RenderNode> a = node->getChild(0), b = node->getChild(0);
    // Node pointers cannot be used to tell whether two nodes show the same content; ids or types
    // have to be compared instead.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getType(), b->getType());
    EXPECT_EQ(a->getParent()->getId(), idOf(*s));
    // The operations without effect.
    EXPECT_FALSE(node->insertChild(0, a));
    EXPECT_FALSE(node->replaceChild(0, a));
    EXPECT_FALSE(node->removeChild(0));
    EXPECT_FALSE(node->createTextNode());
    EXPECT_FALSE(node->createImageNode());
    EXPECT_FALSE(node->createVectorNode());
    EXPECT_FALSE(node->createNode(2));
    EXPECT_FALSE(node->setStyle(1, 2, 3, PropertyValue()));
    // The count is checked again because the calls above report failure and must also have left
    // the tree alone.
    EXPECT_EQ(node->getChildCount(), 1);
}

TEST_F(RenderNodeTest, IdsComeFromTheOwnUlxIdOrTheStructure)
{
    SharedPtr<quorsdk::IStructure> s = addStructure(pageStructure(sectionId));
    std::shared_ptr<quor::RenderNode> node = rootOver(0, s);
    EXPECT_EQ(node->getId(), idOf(*s));
    // setId leaves the id alone: the one from the structure still stands. Writing the ulx_id
    // property is what changes it, as the next step shows.
    node->setId(5);
    EXPECT_EQ(node->getId(), idOf(*s));
    node->setProperty(quorsdk::kSym_ulx_id, number(77.9f));
    // The fraction is cut off and not rounded, so 77.9 gives 77. The node's own ulx_id now takes
    // precedence over the structure's id.
    EXPECT_EQ(node->getId(), 77);
    EXPECT_EQ(root->getRenderProperties()->getProperty(quorsdk::kSym_ulx_id).getInt(), 77);
}

TEST_F(RenderNodeTest, BoundsTakeOnlyNumbersAndScaleFitIsAtTheOrigin)
{
    std::shared_ptr<quor::RenderNode> node = rootOver(0, nullptr,
                                                      {{quorsdk::kSym_left, number(10)},
                                                       {quorsdk::kSym_top, number(20)},
                                                       {quorsdk::kSym_width, number(-30)},
                                                       {quorsdk::kSym_height, PropertyValue::setInteger(40, 0)},
                                                       {quorsdk::kSym_fixed_width, number(300)},
                                                       {quorsdk::kSym_fixed_height, number(400)}});
    quor::Rectangle b = node->getBounds();
    EXPECT_EQ(b.x, 10);
    EXPECT_EQ(b.y, 20);
    EXPECT_EQ(b.width, -30);
    EXPECT_EQ(b.height, 0);  // an integer is not taken
    // With this layout the bounds come from another set of properties: left and top are ignored in
    // favour of 0, and the fixed sizes replace width and height. The integer height no longer
    // matters.
    node->setProperty(quorsdk::kSym_layout, symbol(quorsdk::kSym_scale_fit));
    b = node->getBounds();
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.y, 0);
    EXPECT_EQ(b.width, 300);
    EXPECT_EQ(b.height, 400);

    node->setExplicitlyPlaced(false);
    EXPECT_FALSE(node->isExplicitlyPlaced());
    // The node keeps no flag of its own but passes it on to the content, so nodes made later over
    // the same content see the change.
    EXPECT_FALSE(root->isUserFlagSet());
    node->setExplicitlyPlaced(true);
    EXPECT_TRUE(node->isExplicitlyPlaced());
    EXPECT_TRUE(root->isUserFlagSet());
}

TEST_F(RenderNodeTest, TextComesFromTheStructureByUlxIdOrThroughThePageIterator)
{
    SharedPtr<quorsdk::IStructure> byId = textStructure({"ab", "cde"});
    SharedPtr<quorsdk::IStructure> laidOut = textStructure({"xyz"});
    // The content is a plain container and not a text, which shows that the text view finds its
    // structure through the ulx_id alone.
    std::shared_ptr<quor::RenderNode> node =
        rootOver(0, nullptr, {{quorsdk::kSym_ulx_id, PropertyValue::setInteger(idOf(*byId), 0)}});
    int32_t length = 0;
    const char *text = node->asTextNode()->getText(length);
    ASSERT_NE(text, nullptr);
    // The length counts the terminating zero: the elements give 2 + 3 = 5 characters, and the
    // result is 6.
    EXPECT_EQ(length, 6);
    EXPECT_STREQ(text, "abcde");

    // Without a usable ulx_id the page's iterator finds the structure the content was laid
    // out from.
    TestContainer *other = add(frame, 9, laidOut);
    (void)other;
    // The node is built by hand over the new content and is given the page, since that is where
    // the iterator for the lookup comes from.
    std::shared_ptr<quor::RenderNode> viaIterator = std::make_shared<quor::RenderNodeImpl>(
        other->createContentNode(), std::dynamic_pointer_cast<quor::EditablePageImpl>(pageObject));
    length = 0;
    text = viaIterator->asTextNode()->getText(length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, 4);
    EXPECT_STREQ(text, "xyz");

    // A structure without text elements: null, the length untouched.
    SharedPtr<quorsdk::IStructure> empty = textStructure({});
    // The id is read again on each call, so the same node now leads to another structure.
    node->setProperty(quorsdk::kSym_ulx_id, PropertyValue::setInteger(idOf(*empty), 0));
    // A value that no real text could give, so that an untouched length can be told from one set
    // to 0.
    length = -1;
    EXPECT_EQ(node->asTextNode()->getText(length), nullptr);
    EXPECT_EQ(length, -1);
}

TEST_F(RenderNodeTest, TextColoursAreTheContentsOwn)
{
    // Set on the frame, the parent of the root, so that the text can inherit the colour without
    // having it itself.
    frame->getRenderProperties()->setProperty(quorsdk::kSym_text_color, PropertyValue::setInteger(0x112233, 0));
    std::shared_ptr<quor::RenderNode> node = rootOver(9);
    quor::RenderTextNode *text = node->asTextNode();
    // Inherited from the parent: no colour of its own.
    EXPECT_EQ(node->getProperty(quorsdk::kSym_text_color).getInt(), 0x112233);
    // getProperty follows the inheritance, but the text view looks at the content's own values, so
    // it answers with the constant for no colour.
    EXPECT_EQ(text->getTextColor(), quor::kNoTextColor);
    EXPECT_EQ(text->getBackgroundColor(), quor::kNoBackgroundColor);
    node->setProperty(quorsdk::kSym_text_color, number(255.7f));
    node->setProperty(quorsdk::kSym_text_background_color, PropertyValue::setInteger(0x7F00FF00, 0));
    // Both number forms are accepted here, and a fraction is cut off: 255.7 gives 255.
    EXPECT_EQ(text->getTextColor(), 255u);
    EXPECT_EQ(text->getBackgroundColor(), 0x7F00FF00u);
    ASSERT_TRUE(text->createTextIterator());
    // A text without words still gets an iterator; it just ends at once.
    EXPECT_EQ(text->createTextIterator()->next(), nullptr);

    // The same colours on a content that is not text.
    std::shared_ptr<quor::RenderNode> box = node->getParent();
    // The frame has a text colour of its own, set at the start, yet the view ignores it because
    // the content is not a text.
    EXPECT_EQ(box->asTextNode()->getTextColor(), quor::kNoTextColor);
    EXPECT_FALSE(box->asTextNode()->createTextIterator());
}

TEST_F(RenderNodeTest, TextIteratorsHandOutZeroTerminatedWords)
{
    // The second word is a single code point beyond 16 bits. It has to fill one value and be
    // followed directly by the zero, not be split in two.
    quor::RenderTextIterImpl words(std::make_shared<WordsDouble>(std::vector<std::u32string>{U"ab", U"\U0001F600"}));
    const uint32_t *word = words.next();
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t *>(word)), U"ab");
    word = words.next();
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word[0], 0x1F600u);
    EXPECT_EQ(word[1], 0u);
    EXPECT_EQ(words.next(), nullptr);
    // An iterator over nothing behaves like one at its end, so callers need no check for null.
    EXPECT_EQ(quor::RenderTextIterImpl(nullptr).next(), nullptr);
}

TEST_F(RenderNodeTest, AContentIteratorThatCannotBeMadeThrows)
{
    // A section the book does not hold: the iterator over it cannot load it.
    SharedPtr<quorsdk::IDocSection> stranger(
        new quorsdk::DocSection(book.get(), book->getSymbolTable()->addSymbol("stranger-section", -1)));
    // The fixture's chain is built anew over the unknown section, each object from the one before:
    // section, page, frame, document. rootOver and editablePage then work on these members.
    renderSection = std::make_shared<quor::__RenderDocSection>(&document, settings, stranger, 2);
    page = std::make_shared<quor::RenderDocPage>(TreeBuilder::list());
    page->setSection(renderSection);
    frame = TreeBuilder::add(page.get());
    editable = std::make_shared<quor::EditableDocImpl>(page);
    std::shared_ptr<quor::RenderNode> node = rootOver(9, addStructure(pageStructure(sectionId)));
    // getContentIterator is called on the implementation class here, hence the cast.
    auto *impl = dynamic_cast<quor::EditablePageImpl *>(pageObject.get());
    try {
        impl->getContentIterator();
        // Reached only if the call above returns normally, so that a missing exception does not
        // pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const QuorException &e) {
        EXPECT_STREQ(e.what(), "interaction\\vorta\\dom\\EditablePageImpl:55");
        EXPECT_EQ(e.getCode(), 17);
    }
    int32_t length = 0;
    // The node has no ulx_id, so reading its text needs the iterator, and the exception passes
    // through to the caller.
    EXPECT_THROW(node->asTextNode()->getText(length), QuorException);

    ContentlessBook contentless;
    // From here on the document answers with the book without content. Its result 18 must come out
    // as the code of the exception, which is thrown at an earlier point than before.
    ON_CALL(document, getBook()).WillByDefault(::testing::Return(&contentless));
    try {
        impl->getContentIterator();
        ADD_FAILURE() << "no exception";
    } catch (const QuorException &e) {
        EXPECT_STREQ(e.what(), "interaction\\vorta\\dom\\EditablePageImpl:50");
        EXPECT_EQ(e.getCode(), 18);
    }
    // contentless is a local object and ends with this test body, while the document lives longer,
    // so the real book is put back first.
    ON_CALL(document, getBook()).WillByDefault(::testing::Return(book.get()));
}

TEST_F(RenderNodeTest, ANewTypedViewReplacesTheLastOne)
{
    std::shared_ptr<quor::RenderNode> node = rootOver(9);
    quor::RenderTextNode *text = node->asTextNode();
    EXPECT_NE(dynamic_cast<quor::RenderTextNodeImpl *>(text), nullptr);
    EXPECT_EQ(text->getType(), quor::kRenderNodeText);
    // This call replaces the text view, and the pointer in text must not be used after it. The
    // views belong to the node and are not to be deleted by the caller.
    quor::RenderImageNode *image = node->asImageNode();
    EXPECT_NE(dynamic_cast<quor::RenderImageNodeImpl *>(image), nullptr);
    // An image view of a text content answers empty results.
    EXPECT_EQ(image->getFormat(), quorsdk::kSym_null);
    EXPECT_EQ(image->getLocation(), nullptr);
    int32_t w = 0, h = 0;
    EXPECT_FALSE(image->getSize(w, h));
    EXPECT_FALSE(image->openDataStream());
    quor::RenderVectorNode *vector = node->asVectorNode();
    EXPECT_EQ(vector->getVectorImage(), nullptr);
    // A view makes views of its own; both go with their owners.
    EXPECT_NE(vector->asTextNode(), nullptr);
}

TEST_F(RenderNodeTest, ImageViewsReadTheirResource)
{
    // The escape ends before the P, which is not a hex digit, so the first byte is 0x89 and the
    // letters PNG are bytes 1 to 3.
    const std::string bytes = "\x89PNG-bytes";
    std::string location;
    SharedPtr<quorsdk::__ISimpleIStream> stream(
        new quorsdk::__SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
    // Adding the data fills in location, which the resource has to carry for the view to find the
    // bytes.
    ASSERT_EQ(factory->addResourceData(stream, location), 0);
    SharedPtr<quorsdk::IResource> resource;
    ASSERT_EQ(factory->createResource(resource), 0);
    resource->setProperty(quorsdk::kSym_location,
                          PropertyValue::makeString(book->getStringTable(), location.c_str(), -1));
    resource->setProperty(quorsdk::kSym_format, symbol(quorsdk::kSym_png));
    resource->setProperty(quorsdk::kSym_resource_width, number(64.8f));
    resource->registerObject();
    quorsdk::SymbolID name = 0;
    resource->getResourceName(name);

    std::shared_ptr<quor::RenderNode> node = rootOver(2, nullptr, {{quorsdk::kSym_resource_name, symbol(name)}});
    quor::RenderImageNode *image = node->asImageNode();
    EXPECT_EQ(image->getFormat(), quorsdk::kSym_png);
    ASSERT_NE(image->getLocation(), nullptr);
    EXPECT_EQ(std::string(image->getLocation()), location);
    int32_t w = 0, h = 0;
    EXPECT_FALSE(image->getSize(w, h));  // only one of the two
    // The resource is already registered and the view already made, so the size is read afresh on
    // each call. A width of 64.8 is cut to 64, and the integer height is taken as well.
    resource->setProperty(quorsdk::kSym_resource_height, PropertyValue::setInteger(32, 0));
    ASSERT_TRUE(image->getSize(w, h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);

    std::shared_ptr<quor::RenderDataStream> data = image->openDataStream();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->isOpen());
    EXPECT_EQ(data->getSize(), static_cast<int32_t>(bytes.size()));
    char buffer[4] = {};
    EXPECT_EQ(data->read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), bytes.substr(0, 4));
    EXPECT_EQ(data->tell(), 4);
    // The position counts from the start of the data: from 4 it goes back to 1, and the next three
    // bytes are the letters.
    EXPECT_TRUE(data->seek(1));
    EXPECT_EQ(data->read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "PNG");

    quor::RenderDataStreamImpl closed(nullptr);
    EXPECT_FALSE(closed.isOpen());
    EXPECT_EQ(closed.getSize(), 0);
    // A stream that is not open reports -1 for a read, which sets it apart from one that delivers
    // no bytes, while size and position are simply 0.
    EXPECT_EQ(closed.read(buffer, 4), -1);
    EXPECT_FALSE(closed.seek(0));
    EXPECT_EQ(closed.tell(), 0);

    // No resource of that name.
    std::shared_ptr<quor::RenderNode> missing = rootOver(2, nullptr, {{quorsdk::kSym_resource_name, symbol(12345)}});
    (void)missing;
    // The second content sits beside the first under the frame, so it is reached as child 1 of the
    // parent that both share.
    std::shared_ptr<quor::RenderNode> second = node->getParent()->getChild(1);
    EXPECT_EQ(second->asImageNode()->getFormat(), quorsdk::kSym_null);
    EXPECT_EQ(second->asImageNode()->getLocation(), nullptr);
}

TEST_F(RenderNodeTest, VectorViewsHandOutTheContentsShapes)
{
    // rootOver adds plain test containers, so the vector content is placed by hand and the page
    // object made afterwards.
    TestContainer *made = TreeBuilder::add<VectorDouble>(frame);
    pageObject = editablePage();
    std::shared_ptr<quor::RenderNode> node = pageObject->getRootNode();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getType(), quor::kRenderNodeVector);
    // The view hands out the content object itself and not a copy, so the pointers are equal and
    // the shapes stay owned by the content.
    EXPECT_EQ(node->asVectorNode()->getVectorImage(), dynamic_cast<quor::QshObject *>(made));
}

TEST_F(RenderNodeTest, SourceEventsAndSymbolsOfTexts)
{
    SharedPtr<quorsdk::IStructure> s = addStructure(pageStructure(sectionId));
    std::shared_ptr<quor::RenderNode> node = rootOver(0, s);
    // Before any event is added, either no list or an empty one is accepted.
    EXPECT_FALSE(node->getSourceEvents() && !node->getSourceEvents()->empty());
    s->insertStyleEvent(quorsdk::EventsData(book.get()), 0);
    ASSERT_TRUE(node->getSourceEvents());
    // The node passes on the structure's own list, so an event added to the structure after the
    // node was made can be seen through it.
    EXPECT_EQ(node->getSourceEvents(), s->getStyleEvents());

    EXPECT_EQ(quor::symbolIdOfText(*node, "text"), quorsdk::kSym_text);
    EXPECT_EQ(quor::symbolIdOfText(*node, "no such symbol here"), 0);
    EXPECT_EQ(quor::symbolIdOfText(*node, nullptr), 0);
    // The node outlives its page here. The lookup needs the page, so a text that was found a
    // moment ago now gives 0, the same answer as for an unknown one.
    pageObject.reset();
    EXPECT_EQ(quor::symbolIdOfText(*node, "text"), 0);
}

}  // namespace
}  // namespace vorta_test
