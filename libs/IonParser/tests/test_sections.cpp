/*
 * Exercises document sections from Ion text to the choice of a page template. Sections come from
 * SectionCreator or are built by hand, and take their templates from their own list or from a
 * component layout that LayoutContent parses on request. Selection evaluates the templates'
 * conditions against Host and the screen width in g_width, which a test sets before it selects.
 * The remaining tests cover damaged input, the references a section reports and a round trip
 * through the Ion writer. The fixture has to register the condition functors and the width
 * variable before a text with a condition is read.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "BookDouble.h"
#include "Condition.h"
#include "IonWriter.h"
#include "SimpleOStream.h"
#include "DocSection.h"
#include "LogCapture.h"
#include "PageLayouts.h"
#include "PropertyList.h"
#include "SectionCreator.h"
#include "SimpleIStream.h"
#include "SymbolTable.h"

using namespace quorsdk;

namespace {

SharedPtr<__ISimpleIStream> textStream(const std::string &text)
{
    return SharedPtr<__ISimpleIStream>(new __SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), true));
}

// Read again at each evaluation, so a test can change the width between two selections without
// parsing the section anew. It is global and keeps its value from one test to the next, so a test
// that depends on it sets it first.
PropertyValue g_width;

class ScreenWidth : public ICondition::IVariable {
public:
    PropertyValue evaluate(ICondition::IConditionContext *) override { return g_width; }
};

class Host : public ICondition::IConditionContext {
public:
    // The conditions in these tests compare numbers with a registered variable, so a null string
    // table and an unset resolve() are enough.
    IStringTable *getStringTable() override { return nullptr; }
    PropertyValue resolve(PropertyValue) override { return PropertyValue(); }
};

// Book content that reads component layouts from Ion texts with the layouts creator.
class LayoutContent : public quorsdk_test::ContentDouble {
public:
    explicit LayoutContent(IDigitalBook *book) : m_book(book) {}
    int getComponentLayout(SharedPtr<IComponentLayout> &out, SymbolID id) override
    {
        // Counted before the lookup, so a request for an unknown layout counts as well; the test
        // for missing layouts relies on this.
        ++loads;
        auto it = layouts.find(id);
        if (it == layouts.end()) return 13;
        return LayoutsCreator(m_book).create(out, textStream(it->second));
    }
    std::map<SymbolID, std::string> layouts;
    int loads = 0;

private:
    IDigitalBook *m_book;
};

class SectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        SymbolTable::initialize();
        Condition::registerFunctors();
        Condition::registerVariable(kSym_screenPixelWidth, new ScreenWidth());
        m_book.reset(new quorsdk_test::BookDouble());
        // The raw pointer is kept to fill the layouts and read the load count. The fixture does
        // not delete it, and no test touches it after dropContent().
        m_content = new LayoutContent(m_book.get());
        m_book->setContent(m_content);
        // Names the texts use are book symbols before they are read.
        for (const char *n : {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "L1", "L2", "st1", "a", "b", "d", "nowhere"})
            m_book->symbol(n);
    }
    void TearDown() override
    {
        m_book.reset();
        Condition::unregisterFunctors();
        SymbolTable::terminate();
    }
    // Returns an empty pointer when creation fails, so tests that expect success assert on the
    // result before using it.
    SharedPtr<IDocSection> section(const std::string &text, int expected = 0)
    {
        SharedPtr<IDocSection> out;
        EXPECT_EQ(SectionCreator(m_book.get()).create(out, textStream(text)), expected) << text;
        return out;
    }
    SharedPtr<IConditionalLayout> layoutWith(const PropertyValue &condition)
    {
        SharedPtr<IConditionalLayout> layout(new LayoutImpl(m_book.get()));
        // An unset value means a template without a condition. The second check makes sure that a
        // condition value is still set even if it also reports itself as unset, as one with an
        // unset leaf might.
        if (!condition.isUnset() || condition.isCondition())
            layout->setCondition(condition);
        return layout;
    }
    PropertyValue conditionOf(const PropertyValue &leaf) { return PropertyValue::makeCondition(new Condition(leaf)); }
    std::string written(IDocSection &section)
    {
        // The stream and this function share the vector, so the bytes can be read here once the
        // writer is done with them.
        SharedPtr<ByteVector> bytes(new ByteVector());
        SharedPtr<IIonWriter> writer;
        ION_WRITER_OPTIONS options{};
        EXPECT_EQ(createIonWriter(writer, m_book->symbols()->getIonSymbolTable(), m_book->strings(),
                                  SharedPtr<__ISimpleOStream>(new __SimpleOStream_SharedBuffer(bytes)), options),
                  0);
        // The cast is to a reference, so a section that is no UlxObject throws instead of giving
        // null.
        EXPECT_EQ(dynamic_cast<UlxObject &>(section).serialize(writer, true), 0);
        // Closing comes before the bytes are copied, since a writer may hold back output until
        // then.
        EXPECT_EQ(writer->close(), 0);
        return std::string(bytes->begin(), bytes->end());
    }
    // An empty pointer gives 0, which lets a comparison fail cleanly instead of crashing the test.
    SymbolID typeOf(const SharedPtr<IConditionalLayout> &layout) { return layout ? layout->getStructure()->getType() : 0; }

    std::unique_ptr<quorsdk_test::BookDouble> m_book;
    LayoutContent *m_content = nullptr;
    Host m_host;
};

TEST_F(SectionTest, OwnTemplatesWinAndALayoutIsLoadedOnce)
{
    SymbolID name = m_book->symbol("L1");
    m_content->layouts[name] = "{layouts:[{type:text}, {type:image}], parameter_list:[a, b]}";

    // The section names L1 and also brings its own list; the own list is used and L1 is not
    // requested, hence zero loads below.
    SharedPtr<IDocSection> own = section("{section_name:s1, layout:L1, page_templates:[{type:container}]}");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->getPageTemplates().size(), 1u);
    EXPECT_EQ(m_content->loads, 0);
    EXPECT_EQ(own->getSectionName(), m_book->symbol("s1"));
    SharedPtr<IUlxId> id;
    own->getId(id);
    ASSERT_TRUE(id);

    SharedPtr<IDocSection> shared = section("{section_name:s2, layout:L1}");
    ASSERT_TRUE(shared);
    // References are kept, not copies, so that their addresses can show that both calls return the
    // same vector. The first call loads L1 and the second finds the list already there.
    ConditionalLayoutVector &first = shared->getPageTemplates();
    ConditionalLayoutVector &second = shared->getPageTemplates();
    EXPECT_EQ(m_content->loads, 1);
    EXPECT_EQ(&first, &second);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(typeOf(first[1]), kSym_image);
}

TEST_F(SectionTest, ALayoutThatCannotBeLoadedGivesTheEmptyOwnList)
{
    // The name is a known symbol but has no entry in the layouts map, so getComponentLayout
    // returns 13.
    SharedPtr<IDocSection> missing = section("{section_name:s3, layout:nowhere}");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->getPageTemplates().empty());
    EXPECT_TRUE(missing->getPageTemplates().empty());
    EXPECT_EQ(m_content->loads, 1) << "a failed load is not retried";
    // Starts out filled, so the check below proves that selecting from an empty list clears the
    // out value.
    SharedPtr<IConditionalLayout> out(new LayoutImpl(m_book.get()));
    EXPECT_EQ(missing->selectPageTemplate(out, &m_host), 13);
    EXPECT_FALSE(out);

    m_book->dropContent();
    // Built by hand with a layout property, because this case is about a book that has no content
    // to ask at all.
    SharedPtr<IDocSection> noContent(new DocSection(m_book.get(), m_book->symbol("s4")));
    noContent->getOrCreatePropertyList()->setProperty(kSym_layout, PropertyValue::initSymbol(m_book->symbol("L9")), false);
    EXPECT_TRUE(noContent->getPageTemplates().empty());
}

TEST_F(SectionTest, SelectionTakesTheFirstTrueTemplate)
{
    SharedPtr<IDocSection> s(new DocSection(m_book.get(), m_book->symbol("s5")));
    // Held in a variable because its identity is compared: when nothing matches, the out value is
    // the last template tried.
    SharedPtr<IConditionalLayout> third = layoutWith(conditionOf(PropertyValue::makeFalse()));
    s->addPageTemplate(layoutWith(conditionOf(PropertyValue::makeFalse())));
    // A condition whose value is unset does not count as true, so this template is passed over
    // like the false ones. Three templates without a match give 13.
    s->addPageTemplate(layoutWith(conditionOf(PropertyValue())));
    s->addPageTemplate(third);
    SharedPtr<IConditionalLayout> out;
    EXPECT_EQ(s->selectPageTemplate(out, &m_host), 13);
    EXPECT_EQ(out.get(), third.get());

    // A template without a condition evaluates to true, so adding it at the end turns the result
    // from 13 into 0.
    SharedPtr<IConditionalLayout> plain = layoutWith(PropertyValue());
    EXPECT_TRUE(plain->evaluate(&m_host).isTrue());
    s->addPageTemplate(plain);
    EXPECT_EQ(s->selectPageTemplate(out, &m_host), 0);
    EXPECT_EQ(out.get(), plain.get());
}

TEST_F(SectionTest, ConditionsFollowTheHost)
{
    SharedPtr<IDocSection> s = section(
        "{section_name:s6, page_templates:[{type:text, condition:(> screenPixelWidth 600)}, {type:image}]}");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->getPageTemplates().size(), 2u);
    // The expression is stored as a condition and not reduced to a result while parsing, which is
    // what lets one section answer differently for 800 and 500.
    EXPECT_TRUE(s->getPageTemplates()[0]->getPropertyList()->getProperty(kSym_condition).isCondition());
    SharedPtr<IConditionalLayout> out;
    g_width = PropertyValue::setInteger(800, kUnitNone);
    EXPECT_EQ(s->selectPageTemplate(out, &m_host), 0);
    EXPECT_EQ(typeOf(out), kSym_text);
    // 500 is not above 600, so the first template fails and the unconditional image template is
    // taken.
    g_width = PropertyValue::setInteger(500, kUnitNone);
    EXPECT_EQ(s->selectPageTemplate(out, &m_host), 0);
    EXPECT_EQ(typeOf(out), kSym_image);
}

TEST_F(SectionTest, NoMatchInAComponentLayoutGivesItsLastTemplate)
{
    SymbolID name = m_book->symbol("L2");
    m_content->layouts[name] =
        "{page_templates:[{type:text, condition:(> screenPixelWidth 600)}], layouts:[{type:image, condition:(< screenPixelWidth 100)}]}";
    SharedPtr<IDocSection> s = section("{section_name:s7, layout:L2}");
    ASSERT_TRUE(s);
    // 300 is neither above 600 nor below 100, so both conditions fail. The out value is then the
    // image template, the last in the text, together with code 13.
    g_width = PropertyValue::setInteger(300, kUnitNone);
    SharedPtr<IConditionalLayout> out;
    EXPECT_EQ(s->selectPageTemplate(out, &m_host), 13);
    EXPECT_EQ(typeOf(out), kSym_image);
}

TEST_F(SectionTest, CreatorReadsTemplateListsAndParameters)
{
    // The list is given twice. The second replaces the first, leaving two templates and not three,
    // with the image in front.
    SharedPtr<IDocSection> s = section(
        "{section_name:s8, page_templates:[{type:text}], set_parameters:{font_size:12}, page_templates:[{type:image}, {type:container}]}");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->getPageTemplates().size(), 2u);
    EXPECT_EQ(typeOf(s->getPageTemplates()[0]), kSym_image);
    // A value from set_parameters can be read as a property of the section itself.
    EXPECT_FALSE(s->getProperty(kSym_font_size).isUnset());
}

TEST_F(SectionTest, ABadConditionDropsOnlyItsTemplate)
{
    // Has to exist before the section is parsed, or the messages would be missed.
    quorsdk_test::LogCapture log;
    // The struct used as an operand makes the condition unreadable. Its template is dropped whole
    // instead of being kept without a condition, and the container moves up to index 1.
    SharedPtr<IDocSection> s = section("{section_name:s9, page_templates:[{type:text}, "
                                       "{type:image, condition:(== {keep_together:{middle:1}} 1)}, {type:container}]}");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->getPageTemplates().size(), 2u);
    EXPECT_EQ(typeOf(s->getPageTemplates()[1]), kSym_container);
    int condition = 0, templ = 0;
    for (const std::string &m : log.taken()) {
        condition += m.find("Failed to parse the condition for page template") != std::string::npos;
        templ += m.find("Failed to parse the page template (Error Code:") != std::string::npos;
    }
    // One bad condition is logged once by itself and once for the template it brings down.
    EXPECT_EQ(condition, 1);
    EXPECT_EQ(templ, 1);
}

TEST_F(SectionTest, BrokenSectionsGiveFour)
{
    quorsdk_test::LogCapture log;
    SharedPtr<IDocSection> none = section("", 4);
    EXPECT_FALSE(none);
    bool found = false;
    for (const std::string &m : log.taken())
        found |= m.find("Error parsing the Section (Error Code: 4)") != std::string::npos;
    EXPECT_TRUE(found);
    // The template is complete, but the list and the section around it are left open, which still
    // fails the section with 4.
    section("{section_name:s1, page_templates:[{type:text}", 4);
}

TEST_F(SectionTest, ComponentLayoutKeepsTheIdsBeforeABadOne)
{
    SharedPtr<IComponentLayout> layout;
    // The string "c" is not a symbol and ends the reading of the list: a and b stay, and d after
    // it is not taken. The layout still succeeds and its templates are read.
    ASSERT_EQ(LayoutsCreator(m_book.get()).create(layout, textStream("{parameter_list:[a, b, \"c\", d], page_templates:[{type:text}]}")), 0);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->getParameterList().size(), 2u);
    EXPECT_EQ(layout->getParameterList()[1], m_book->symbol("b"));
    EXPECT_EQ(layout->getLayoutCount(), 1u);
    // With one layout, index 1 is just past the end and gives null.
    EXPECT_EQ(layout->getLayout(1), nullptr);
}

TEST_F(SectionTest, TemplatesReferToTheirStorylines)
{
    SharedPtr<IDocSection> s = section("{section_name:s1, page_templates:[{type:text, story_name:st1}, {type:image}]}");
    ASSERT_TRUE(s);
    UlxObjectInfoList references;
    // The section passes on the references of its templates; story_name becomes one to a storyline
    // with the id st1.
    EXPECT_EQ(s->getReferences(references), 0);
    ASSERT_FALSE(references.empty());
    EXPECT_EQ(references[0]->id, m_book->symbol("st1"));
    EXPECT_EQ(references[0]->type, kSym_storyline);
}

TEST_F(SectionTest, WrittenSectionsReadBack)
{
    SharedPtr<IDocSection> s = section(
        "{section_name:s1, page_templates:[{type:text, condition:(> screenPixelWidth 600)}, {type:image}]}");
    ASSERT_TRUE(s);
    // The text helper passes the buffer with its explicit size, so written bytes can be read back
    // even if they contain zeros.
    SharedPtr<IDocSection> back = section(written(*s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getSectionName(), m_book->symbol("s1"));
    ASSERT_EQ(back->getPageTemplates().size(), 2u);
    EXPECT_EQ(typeOf(back->getPageTemplates()[1]), kSym_image);
    SharedPtr<IConditionalLayout> out;
    g_width = PropertyValue::setInteger(800, kUnitNone);
    // 800 is above 600, so the choice of the text template shows that the condition survived
    // writing as a working expression.
    EXPECT_EQ(back->selectPageTemplate(out, &m_host), 0);
    EXPECT_EQ(typeOf(out), kSym_text);

    // Templates of a component layout are not written; the layout that names them is.
    SharedPtr<IDocSection> shared = section("{section_name:s2, layout:L1}");
    ASSERT_TRUE(shared);
    std::string bytes = written(*shared);
    SharedPtr<IDocSection> sharedBack = section(bytes);
    ASSERT_TRUE(sharedBack);
    EXPECT_EQ(sharedBack->getProperty(kSym_layout).getPayload(), m_book->symbol("L1"));
    // L1 has no entry in this test's content. The zero shows that neither writing nor reading back
    // tried to load it.
    EXPECT_EQ(m_content->loads, 0);
}

}  // namespace
