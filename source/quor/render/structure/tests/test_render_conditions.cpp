// The renderer's condition functions and variables, evaluated through the SDK's parsed
// condition expressions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AbstractParserHandler.h"
#include "BookDouble.h"
#include "BookFactory.h"
#include "Condition.h"
#include "StreamParser.h"
#include "StreamReaderUtils.h"
#include "interface/Settings.h"
#include "render/property/RenderPropertyList.h"
#include "render/structure/RenderConditions.h"
#include "services/testing/FakeServices.h"

using ::testing::_;
using ::testing::Return;
using quorsdk::PropertyValue;

namespace {

// Remembers the latest value the parser reports. For the one-field struct that parse() builds,
// that is the condition itself; with more fields a later one would replace it.
class Capture : public quorsdk::AbstractParserHandler {
public:
    explicit Capture(quorsdk::IDigitalBook *book) : AbstractParserHandler(book) {}
    // Returning 0 reports success, the same code parse() expects back from parseContainer.
    int handleValue(quorsdk::StreamParser *, quorsdk::SymbolID, PropertyValue value) override
    {
        last = value;
        return 0;
    }
    PropertyValue last;
};

// Fixture that parses condition text with the SDK and evaluates it against a property list, a
// layout state or neither. Layout answers come from the container service fake, so a test decides
// what the page number or the settings are without laying anything out.
class RenderConditionsTest : public ::testing::Test {
protected:
    // The factory is initialised before the conditions are registered and the book is made, and
    // TearDown ends with its termination.
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        quor::registerRenderConditions();
        book.reset(new quorsdk_test::BookDouble());
        node = quor::__RenderPropertyList::create(book.get());
        ASSERT_TRUE(node);
    }
    void TearDown() override
    {
        // The list was created from the book, so it is released first, and both go before the
        // factory is terminated.
        node.reset();
        book.reset();
        quorsdk::BookFactory::terminate();
    }

    // The value of "{condition:<text>}": a condition for an expression, a symbol for a name.
    PropertyValue parse(const std::string &text)
    {
        // Wraps the text as the value of a condition field, so "(== localPage 2)" is parsed as
        // "{condition:(== localPage 2)}".
        std::string ion = "{condition:" + text + "}";
        quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream(
            new quorsdk::__SimpleIStream_Buffer(ion.data(), static_cast<int>(ion.size()), true));
        // Uses the book's own symbol table, so a name in the text gets the same id as
        // book->symbol() returns for it. The hasContent test relies on this to match its fakes.
        quorsdk::StreamParser parser(stream, book->strings(), book->symbols(), nullptr);
        Capture capture(book.get());
        // next() moves to the struct, and parseContainer then reports its field to the capture.
        // The checks are EXPECT because the ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_EQ(parser.next(), 0);
        EXPECT_EQ(parser.parseContainer(&capture), 0);
        EXPECT_TRUE(capture.last.isCondition() || capture.last.isSymbol()) << text;
        return capture.last;
    }
    // A lone name is evaluated as the SDK evaluates a leaf of an expression.
    PropertyValue eval(const std::string &text, quorsdk::ICondition::IConditionContext *context)
    {
        PropertyValue value = parse(text);
        // An expression such as "(or isLandscape isPortrait)" arrives as a condition and is
        // evaluated directly. A lone "isPortrait" arrives as a symbol and is first wrapped in a
        // leaf condition.
        if (value.isCondition()) return value.getCondition()->evaluate(context);
        quorsdk::Condition leaf(value);
        return leaf.evaluate(context);
    }
    // Stores a double without a unit, so fractions, huge values and NaN reach the conditions
    // unchanged.
    void setNumber(quorsdk::SymbolID id, double value)
    {
        node->setProperty(id, PropertyValue::fromDouble(value, quorsdk::kUnitNone));
    }
    // Both helpers compare with an exact truth value, so an unset result is neither true nor
    // false. A failed isTrue alone does not show that a condition was false.
    static bool isTrue(const PropertyValue &v) { return v == PropertyValue::makeTrue(); }
    static bool isFalse(const PropertyValue &v) { return v == PropertyValue::makeFalse(); }

    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    std::unique_ptr<quorsdk_test::BookDouble> book;
    quor::RenderPropertyListPtr node;
    // Gives the state pointer a distinct non-null address. No layout state exists behind it; the
    // pointer serves as the argument the fakes match on.
    int stateStorage = 0;
    quor::__LayoutState *state = reinterpret_cast<quor::__LayoutState *>(&stateStorage);
};

// Looks the names up by id. The casts also fail on a null pointer, so they check registration and
// the concrete type together.
TEST_F(RenderConditionsTest, EveryNameIsRegistered)
{
    EXPECT_NE(dynamic_cast<quor::Function_HasContent *>(quorsdk::Condition::findFunctor(289)), nullptr);
    for (quorsdk::SymbolID id : {288, 527, 290, 525, 526, 302, 303, 304, 305})
        EXPECT_NE(quorsdk::Condition::findVariable(id), nullptr) << id;
    EXPECT_NE(dynamic_cast<quor::Value_FirstLocalPage *>(quorsdk::Condition::findVariable(527)), nullptr);
    EXPECT_NE(dynamic_cast<quor::Value_Orientation *>(quorsdk::Condition::findVariable(526)), nullptr);
    EXPECT_NE(dynamic_cast<quor::Value_ScreenSize *>(quorsdk::Condition::findVariable(305)), nullptr);
}

// SetUp has registered once already, so this is the second call. An unchanged pointer means that
// variables looked up earlier stay valid.
TEST_F(RenderConditionsTest, RegisteringAgainKeepsTheFirstObjects)
{
    quorsdk::ICondition::IVariable *first = quorsdk::Condition::findVariable(288);
    quor::registerRenderConditions();
    EXPECT_EQ(quorsdk::Condition::findVariable(288), first);
}

// A square view is neither landscape nor portrait, which is why both expectations are listed for
// each row instead of deriving one from the other.
TEST_F(RenderConditionsTest, OrientationComparesTruncatedViewSizes)
{
    const struct {
        double width, height;
        bool landscape, portrait;
    } rows[] = {{600, 800, false, true},
                {800, 600, true, false},
                {700, 700, false, false},
                {700.7, 700.2, false, true},
                // Sizes beyond the int32_t range are held to it; NaN counts as 0.
                {1e12, 800, true, false},
                {800, 1e12, false, true},
                {-1e12, -800, false, true},
                {1e12, 2e12, false, true},
                {NAN, -1e12, true, false},
                {NAN, 800, false, true},
                {800, NAN, true, false}};
    for (const auto &row : rows) {
        setNumber(quorsdk::kSym_PRIVATE_view_width, row.width);
        setNumber(quorsdk::kSym_PRIVATE_view_height, row.height);
        quor::RenderConditionContext context(node.get(), nullptr, nullptr);
        EXPECT_EQ(isTrue(eval("isLandscape", &context)), row.landscape) << row.width << "x" << row.height;
        // The row 700.7 by 700.2 expects portrait although 700 by 700 is neither. That fits a
        // width cut to 700 and compared with a height that still has its fraction, 700 < 700.2.
        EXPECT_EQ(isTrue(eval("isPortrait", &context)), row.portrait) << row.width << "x" << row.height;
        EXPECT_EQ(isTrue(eval("(or isLandscape isPortrait)", &context)), row.landscape || row.portrait);
    }
    // A height that is a symbol and not a number makes the answer unset instead of false.
    node->setProperty(quorsdk::kSym_PRIVATE_view_height, PropertyValue::initSymbol(quorsdk::kSym_auto));
    quor::RenderConditionContext context(node.get(), nullptr, nullptr);
    EXPECT_TRUE(eval("isPortrait", &context).isUnset());
}

// Actual sizes are points and pixel sizes are not converted. At 144 dpi a point is two pixels, so
// 1440 gives 1440 * 72 / 144 = 720 and 900 gives 450.
TEST_F(RenderConditionsTest, ScreenSizesInPixelsAndPoints)
{
    quor::Settings settings;
    ASSERT_TRUE(settings.setDpi(144));
    ON_CALL(fakes.containers, getLayoutSettings(state)).WillByDefault(Return(&settings));
    // The list's own width of 1440 takes precedence over the view width of 1000 set below. No
    // height of its own is set, so the height comes from the view.
    node->setProperty(quorsdk::kSym_width, PropertyValue::setInteger(1440, quorsdk::kUnitNone));
    setNumber(quorsdk::kSym_PRIVATE_view_width, 1000);
    setNumber(quorsdk::kSym_PRIVATE_view_height, 900);

    quor::RenderConditionContext withState(node.get(), state, nullptr);
    PropertyValue actual = eval("screenActualWidth", &withState);
    EXPECT_EQ(actual.getType(), 256u);
    EXPECT_FLOAT_EQ(actual.getFloat(), 720.0f);
    EXPECT_FLOAT_EQ(eval("screenPixelWidth", &withState).getFloat(), 1440.0f);
    EXPECT_FLOAT_EQ(eval("screenActualHeight", &withState).getFloat(), 450.0f);
    EXPECT_TRUE(isTrue(eval("(> screenPixelWidth screenActualWidth)", &withState)));

    // Without a layout state there are no settings to take a dpi from, and the actual width stays
    // at the pixel value.
    quor::RenderConditionContext withoutState(node.get(), nullptr, nullptr);
    EXPECT_FLOAT_EQ(eval("screenActualWidth", &withoutState).getFloat(), 1440.0f);

    // A container without a width of its own takes the view's.
    node->removeProperty(quorsdk::kSym_width);
    EXPECT_FLOAT_EQ(eval("screenPixelWidth", &withoutState).getFloat(), 1000.0f);
    EXPECT_FLOAT_EQ(eval("screenPixelHeight", &withoutState).getFloat(), 900.0f);
}

// A null context must be tolerated by the variables, by the function and by a parsed name, and
// gives unset instead of false.
TEST_F(RenderConditionsTest, WithoutAContextEveryNameIsUnset)
{
    for (quorsdk::SymbolID id : {288, 527, 290, 525, 526, 302, 303, 304, 305}) {
        quorsdk::ICondition::IVariable *variable = quorsdk::Condition::findVariable(id);
        ASSERT_NE(variable, nullptr);
        EXPECT_TRUE(variable->evaluate(nullptr).isUnset()) << id;
    }
    // An empty vector supplies a valid begin and end pair, so the function gets an empty argument
    // range.
    quorsdk::ConditionVector none;
    EXPECT_TRUE(quorsdk::Condition::findFunctor(289)->evaluate(nullptr, none.begin(), none.end()).isUnset());
    EXPECT_TRUE(eval("isFirstPage", nullptr).isUnset());
}

// The first page has local number 1, so 2 makes isFirstPage false and 1 makes it true.
TEST_F(RenderConditionsTest, PagesAndParagraphMarksComeFromTheLayoutState)
{
    ON_CALL(fakes.containers, getLocalPageNumber(state)).WillByDefault(Return(2));
    ON_CALL(fakes.containers, getLastParagraphMark(state)).WillByDefault(Return(7));
    quor::RenderConditionContext context(node.get(), state, nullptr);
    EXPECT_TRUE(isFalse(eval("isFirstPage", &context)));
    EXPECT_EQ(eval("localPage", &context).getInt(), 2);
    EXPECT_EQ(eval("paragraphMark", &context).getInt(), 7);
    EXPECT_TRUE(isTrue(eval("(== localPage 2)", &context)));

    // Replaces the fake's earlier answer. The same context then gives the new result, so the
    // number is asked for at evaluation and not kept in the context.
    ON_CALL(fakes.containers, getLocalPageNumber(state)).WillByDefault(Return(1));
    EXPECT_TRUE(isTrue(eval("isFirstPage", &context)));

    // Without a state the numbers fall back to -1, which is not page 1, so isFirstPage is false
    // here and not unset as with a null context.
    quor::RenderConditionContext stateless(node.get(), nullptr, nullptr);
    EXPECT_TRUE(isFalse(eval("isFirstPage", &stateless)));
    EXPECT_EQ(eval("localPage", &stateless).getInt(), -1);
    EXPECT_EQ(eval("paragraphMark", &stateless).getInt(), -1);
}

// A name counts only when content is registered for it and that content has not reached its end.
// With several names, one that qualifies is enough.
TEST_F(RenderConditionsTest, HasContentAsksForUnfinishedRegisteredContent)
{
    quorsdk::SymbolID sidebar = book->symbol("sidebar");
    quorsdk::SymbolID notes = book->symbol("notes");
    // The general expectation has to come first: gMock tries the newest matching expectation
    // first, so those for sidebar and notes below override it.
    EXPECT_CALL(fakes.containers, hasRegisteredContent(state, _, _)).WillRepeatedly(Return(false));
    EXPECT_CALL(fakes.containers, hasRegisteredContent(state, sidebar, _))
        .WillRepeatedly([](const quor::__LayoutState *, quorsdk::SymbolID, bool *atEnd) {
            *atEnd = false;
            return true;
        });
    EXPECT_CALL(fakes.containers, hasRegisteredContent(state, notes, _))
        .WillRepeatedly([](const quor::__LayoutState *, quorsdk::SymbolID, bool *atEnd) {
            *atEnd = true;
            return true;
        });
    quor::RenderConditionContext context(node.get(), state, nullptr);
    EXPECT_TRUE(isFalse(eval("(hasContent unknownName)", &context)));
    EXPECT_TRUE(isFalse(eval("(hasContent notes)", &context)));
    // The first name is not registered and the second is finished, so the result depends on the
    // search going on to sidebar.
    EXPECT_TRUE(isTrue(eval("(hasContent unknownName notes sidebar)", &context)));
    EXPECT_TRUE(eval("(hasContent)", &context).isUnset());
}

// Resolving replaces a symbol by the property of that id, gives unset when the list lacks it, and
// passes a non-symbol through.
TEST_F(RenderConditionsTest, ContextResolvesSymbolsThroughThePropertyList)
{
    node->setProperty(quorsdk::kSym_width, PropertyValue::setInteger(300, quorsdk::kUnitNone));
    quor::RenderConditionContext context(node.get(), nullptr, nullptr);
    EXPECT_EQ(context.resolve(PropertyValue::initSymbol(quorsdk::kSym_width)).getInt(), 300);
    EXPECT_TRUE(context.resolve(PropertyValue::initSymbol(quorsdk::kSym_height)).isUnset());
    EXPECT_EQ(context.resolve(PropertyValue::setInteger(5, quorsdk::kUnitNone)).getInt(), 5);
    EXPECT_EQ(context.getStringTable(), node->getStringTable());

    quor::RenderConditionContext bare(nullptr, nullptr, nullptr);
    PropertyValue symbol = PropertyValue::initSymbol(quorsdk::kSym_width);
    // With no list to look in, the symbol itself comes back, not unset.
    EXPECT_TRUE(bare.resolve(symbol) == symbol);
    EXPECT_EQ(bare.getStringTable(), nullptr);

    quorsdk::IStringTable *viewStrings = book->getStringTable();
    ON_CALL(fakes.containers, getLayoutStringTable(state)).WillByDefault(Return(viewStrings));
    // With no property list, the string table is taken from the layout state.
    quor::RenderConditionContext stateOnly(nullptr, state, nullptr);
    EXPECT_EQ(stateOnly.getStringTable(), viewStrings);
}

}  // namespace
