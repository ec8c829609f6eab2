/*
 * Tests how components are created from Ion text, and what their parameters, properties and
 * content look like afterwards. The fixture sets up the symbol table, a book double and book
 * content that knows a single storyline; the component helper runs the creator and checks its
 * return code. Log messages are captured where the outcome shows only there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BookDouble.h"
#include "Component.h"
#include "ComponentCreator.h"
#include "LogCapture.h"
#include "PropertyList.h"
#include "SimpleIStream.h"
#include "StoryLine.h"
#include "Structure.h"
#include "SymbolTable.h"

using namespace quorsdk;

namespace {

SharedPtr<__ISimpleIStream> textStream(const std::string &text)
{
    return SharedPtr<__ISimpleIStream>(new __SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), true));
}

// Book content that answers one storyline entity.
class StoryContent : public quorsdk_test::ContentDouble {
public:
    int getStoryLine(SharedPtr<IStoryLine> &out, SymbolID id) override
    {
        // Counted before the id is examined, so failed lookups are included.
        ++asked;
        if (id == 0) return 2;
        if (id != name) return 13;
        out = story;
        return 0;
    }
    SymbolID name = 0;
    SharedPtr<IStoryLine> story;
    int asked = 0;
};

class ComponentTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The symbol table has to exist before the book, whose symbols are registered below;
        // TearDown undoes the two in reverse order.
        SymbolTable::initialize();
        m_book.reset(new quorsdk_test::BookDouble());
        m_content = new StoryContent();
        m_book->setContent(m_content);
        // Names the texts use are book symbols before they are read.
        for (const char *n : {"caption", "main", "other", "story1", "body", "a", "nothing", "r1"})
            m_book->symbol(n);
    }
    void TearDown() override
    {
        m_book.reset();
        SymbolTable::terminate();
    }
    // A wrong code does not stop the test, so callers check the returned pointer themselves before
    // using it.
    SharedPtr<IComponent> component(const std::string &text, int expected = 0)
    {
        SharedPtr<IComponent> out;
        EXPECT_EQ(ComponentCreator(m_book.get()).create(out, textStream(text)), expected) << text;
        return out;
    }
    // Counts messages that contain the text, not how often it occurs within one message.
    static int count(const quorsdk_test::LogCapture &log, const std::string &text)
    {
        int n = 0;
        for (const std::string &m : log.taken())
            n += m.find(text) != std::string::npos;
        return n;
    }

    std::unique_ptr<quorsdk_test::BookDouble> m_book;
    // A plain pointer to the object handed to the book; the fixture itself does not delete it.
    StoryContent *m_content = nullptr;
};

// A struct parameter such as image becomes a storyline with its fields on the root structure,
// while the string caption remains a property and has no content.
TEST_F(ComponentTest, ParametersAndProperties)
{
    SharedPtr<IComponent> c = component(
        "{parameter_list:[image, caption], set_parameters:{image:{type:image, resource_name:r1}, caption:\"x\"}, "
        "version_info:{version:{major_version:1}}}");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->getParameterList().size(), 2u);
    EXPECT_EQ(c->getParameterList()[0], kSym_image);

    SharedPtr<IStoryLine> image = c->getContent(kSym_image);
    ASSERT_TRUE(image);
    EXPECT_EQ(image.get(), c->getContent(kSym_image).get()) << "the same storyline on every call";
    SharedPtr<IStructure> root = image->getStructure();
    ASSERT_NE(root->getProperties(), nullptr);
    PropertyValue resource = root->getProperties()->getProperty(kSym_resource_name);
    EXPECT_TRUE(resource.isSymbol());
    EXPECT_EQ(resource.getPayload(), m_book->symbol("r1"));
    EXPECT_TRUE(c->getContentIterator(kSym_image));

    SymbolID caption = m_book->symbol("caption");
    EXPECT_FALSE(c->getContent(caption));
    EXPECT_TRUE(c->getPropertyList()->getProperty(caption).isString());
    EXPECT_FALSE(c->getContentIterator(m_book->symbol("nothing")));
}

// Both values spell story1, but only the symbol is looked up as a storyline; the string is not
// treated as a name.
TEST_F(ComponentTest, PropertiesNamingStorylines)
{
    m_content->name = m_book->symbol("story1");
    m_content->story.reset(new StoryLine(m_book.get(), m_content->name));
    SharedPtr<IComponent> c = component("{main:story1, other:\"story1\"}");
    ASSERT_TRUE(c);
    SymbolID main = m_book->symbol("main");
    EXPECT_EQ(c->getContent(main).get(), m_content->story.get());
    c->getContent(main);
    // Two getContent calls lead to two lookups; a component that kept the storyline would have
    // asked once.
    EXPECT_EQ(m_content->asked, 2) << "not kept by the component";
    EXPECT_FALSE(c->getContent(m_book->symbol("other")));
}

TEST_F(ComponentTest, DuplicateKeysFillOneRoot)
{
    // Created before the component so that it is in place while the text is parsed.
    quorsdk_test::LogCapture log;
    SharedPtr<IComponent> c =
        component("{set_parameters:{body:{type:text, content_list:[{type:text}]}}, set_parameters:{body:{content_list:[{type:image}]}}}");
    ASSERT_TRUE(c);
    SharedPtr<IStoryLine> body = c->getContent(m_book->symbol("body"));
    ASSERT_TRUE(body);
    // Each of the two body entries brings one child, text and then image, and both end up under
    // the same root.
    EXPECT_EQ(body->getStructure()->getChildren().size(), 2u);
    EXPECT_EQ(count(log, "duplicate content keys"), 1);
}

// The creator returns 4 whatever the inner cause, so code 24 can be checked only through the log.
// The match is on literal text, and rewording either message breaks the test.
TEST_F(ComponentTest, AStringInTheParameterListFailsTheComponent)
{
    quorsdk_test::LogCapture log;
    SharedPtr<IComponent> c = component("{parameter_list:[a, \"b\"]}", 4);
    EXPECT_FALSE(c);
    EXPECT_EQ(count(log, "ComponentParserHandler::handleList 509 parse failed err= 24"), 1);
    EXPECT_EQ(count(log, "Error parsing the Component (Error Code: 24)"), 1);
    // Empty input also ends in 4.
    component("", 4);
}

}  // namespace
