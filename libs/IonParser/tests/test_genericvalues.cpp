/*
 * Tests how generic Ion values turn into PropertyValue objects. Most tests pass text to read(),
 * which runs a StreamParser walk with a capturing handler and gives back the last field's value
 * and the walk's result code. The others call StreamReaderUtils, LoadingGuard and the condition
 * classes directly, to cover style merging, recursion cuts, evaluation and position decoding. The
 * fixture brings up the symbol table and the condition functors before the book double, and takes
 * them down in reverse order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AbstractParserHandler.h"
#include "BookDouble.h"
#include "Condition.h"
#include "ConditionHandler.h"
#include "LoadingGuard.h"
#include "LogCapture.h"
#include "Position.h"
#include "PropertyList.h"
#include "StreamParser.h"
#include "StreamReaderUtils.h"
#include "SymbolTable.h"

using namespace quorsdk;
using quorsdk_test::BookDouble;

namespace {

// The length is passed along with the pointer, so an empty string gives a stream of zero bytes.
SharedPtr<__ISimpleIStream> textStream(const std::string &text)
{
    return SharedPtr<__ISimpleIStream>(new __SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), true));
}

// Keeps what reaches handleValue; every container is read by the defaults.
class Capture : public AbstractParserHandler {
public:
    explicit Capture(IDigitalBook *book) : AbstractParserHandler(book) {}
    // Returning 0 lets the walk go on to the next field. Field and value are pushed together, so
    // one index fits both vectors.
    int handleValue(StreamParser *, SymbolID field, PropertyValue value) override
    {
        fields.push_back(field);
        values.push_back(value);
        return 0;
    }
    std::vector<SymbolID> fields;
    std::vector<PropertyValue> values;
};

class GenericValuesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // TearDown runs these steps backwards: the book goes first, while the symbol table and the
        // functors are still in place.
        SymbolTable::initialize();
        Condition::registerFunctors();
        m_book.reset(new BookDouble());
    }
    void TearDown() override
    {
        m_book.reset();
        Condition::unregisterFunctors();
        SymbolTable::terminate();
    }

    // Parses the struct in the text; rc is the walk's result. The value of its last field.
    PropertyValue read(const std::string &text, int *rc = nullptr)
    {
        // The last argument is the reader pool; with null the parser works without one.
        StreamParser parser(textStream(text), m_book->strings(), m_book->symbols(), nullptr);
        Capture capture(m_book.get());
        // next() has to step onto the struct before parseContainer can walk it. If it fails, the
        // walk is skipped and its code is the one reported.
        int result = parser.next();
        if (result == 0) result = parser.parseContainer(&capture);
        if (rc) *rc = result;
        // A walk that fails midway still returns the last value captured before the failure, so
        // tests that expect an error look at rc rather than at the value.
        return capture.values.empty() ? PropertyValue() : capture.values.back();
    }

    std::unique_ptr<BookDouble> m_book;
};

// One input and what it must become: the type tag with its unit, and the value as getFloat reports
// it.
struct Row {
    const char *text;
    uint32_t type;
    float number;
};

TEST_F(GenericValuesTest, StructsAndFloatListsAsNumbers)
{
    // keep_together packs two counts as first + 16 * last: 2 + 16 * 3 = 50. A first of 20 is held
    // at 15, a last of -4 counts as 0 and 1.9 is cut to 1. Physical units become points: 1 in is
    // 72, 2.54 cm is 72, and 10 mm is 28.3, kept as the integer 28. An integer literal gives an
    // integer type and a decimal or float literal a float type. The list [center] gives 68, the
    // same number StyleHelpers expects for the bare symbol.
    const Row rows[] = {
        {"{keep_together:{first:2,last:3}}", kInt, 50},
        {"{keep_together:{first:20}}", kInt, 15},
        {"{keep_together:{last:-4, first:1.9}}", kInt, 1},
        {"{x:{value:12,unit:px}}", kInt, 12},
        {"{x:{value:1.5,unit:em}}", kFloatEm, 1.5f},
        {"{x:{value:2}}", kIntPoint, 2},
        {"{x:{value:1,unit:in}}", kIntPoint, 72},
        {"{x:{value:2.54,unit:cm}}", kFloatPoint, 72},
        {"{x:{value:10,unit:mm}}", kIntPoint, 28},
        {"{x:{value:3,unit:vmax}}", kIntVMax, 3},
        {"{x:{value:3e0,unit:percent}}", kFloatPercent, 3},
        {"{x:{}}", kFloatPoint, 0},
        {"{float:[left,center]}", kInt, 65},
        {"{float:[center]}", kInt, 68},
        {"{float:[top]}", kInt, 16},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // Starts at a code no row expects, so the check below cannot pass on a leftover value.
        int rc = -1;
        PropertyValue value = read(row.text, &rc);
        // A failed walk ends the test at this row, because type and number would mean nothing; a
        // mismatch in those lets the remaining rows run.
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(value.getType(), row.type);
        EXPECT_FLOAT_EQ(value.getFloat(), row.number);
    }
}

TEST_F(GenericValuesTest, KeepTogetherRefusesOtherFields)
{
    int rc = 0;
    // width is neither first nor last. The handler's refusal ends the whole walk with 14, where an
    // unknown field in an ordinary struct would just be stored.
    read("{keep_together:{first:2,width:1}}", &rc);
    EXPECT_EQ(rc, 14);
}

TEST_F(GenericValuesTest, PropertyStructs)
{
    // The extra font_size turns the struct into a property list; value and unit alone would have
    // collapsed into a single number.
    PropertyValue value = read("{x:{value:0,unit:em,font_size:2}}");
    ASSERT_TRUE(value.isPropertyList());
    SharedPtr<__PropertyList> list = value.getPropertyList();
    EXPECT_EQ(list->getProperty(kSym_font_size).getInt(), 2);
    EXPECT_EQ(list->getProperty(kSym_unit).getPayload(), kSym_em);
    // A value of 0 is left out of the list although its unit is kept.
    EXPECT_FALSE(list->hasProperty(kSym_value, false));
    EXPECT_EQ(list->owner, m_book.get());

    list = read("{x:{value:3,font_size:2}}").getPropertyList();
    ASSERT_TRUE(list);
    // Inside a property list the integer literal 3 is stored as a unitless float, whereas
    // {value:2} on its own becomes integer points.
    PropertyValue three = list->getProperty(kSym_value);
    EXPECT_EQ(three.getType(), static_cast<uint32_t>(kFloat));
    EXPECT_EQ(three.getFloat(), 3.0f);
    EXPECT_FALSE(list->hasProperty(kSym_unit, false));

    // Shorthands expand; nested structs follow the same rules; a condition is parsed.
    list = read("{x:{margin:{value:4,unit:em}, condition:(> 2 1), inner:{a:1}}}").getPropertyList();
    ASSERT_TRUE(list);
    // margin is written once with 4 em, and the integer literal and its unit both reach the
    // expanded side.
    EXPECT_EQ(list->getProperty(kSym_margin_top).getType(), static_cast<uint32_t>(kIntEm));
    EXPECT_TRUE(list->getProperty(kSym_condition).isCondition());
    // inner has no kSym constant, so its id is looked up by name after the parse.
    SymbolID inner = m_book->symbols()->findSymbol("inner", -1);
    EXPECT_TRUE(list->getProperty(inner).isPropertyList());
}

// Wraps "1" in depth copies of open and close: ("{a:", "}", 2) gives {a:{a:1}}. An opener such as
// "{a:[" adds two containers per step.
std::string nestedValue(const std::string &open, const std::string &close, int depth)
{
    std::string ion;
    for (int i = 0; i < depth; ++i) ion += open;
    ion += "1";
    for (int i = 0; i < depth; ++i) ion += close;
    return ion;
}

TEST_F(GenericValuesTest, NestingIsCapped)
{
    const int cap = StreamReaderUtils::kMaxGenericNesting;
    // Pairs on both sides of the limit: cap levels pass and cap + 1 gives 4, for structs and for
    // lists. The last two mix structs and lists, 40000 containers deep, so alternating the kind
    // must not get round the count.
    struct Case {
        std::string value;
        int rc;
    } cases[] = {
        {nestedValue("{a:", "}", cap), 0},
        {nestedValue("{a:", "}", cap + 1), 4},
        {"[" + nestedValue("[", "]", cap) + "]", 0},  // the field's own list is not nested
        {"[" + nestedValue("[", "]", cap + 1) + "]", 4},
        {nestedValue("{a:[", "]}", 20000), 4},
        {"[" + nestedValue("[{a:", "}]", 20000) + "]", 4},
    };
    for (const Case &c : cases) {
        // Only the start and the size go into the trace, since the mixed struct case alone is
        // 20000 * 6 + 1 = 120001 characters long.
        SCOPED_TRACE(c.value.substr(0, 8) + " " + std::to_string(c.value.size()));
        int rc = -1;
        // y follows x, so the returned value is 2 only if the walk left the nested value at the
        // right place.
        PropertyValue value = read("{x:" + c.value + ", y:2}", &rc);
        EXPECT_EQ(rc, c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(value.getInt(), 2);  // the walk went on after the deep value
        }
    }

    // A condition nested too deeply is left out; the struct's other fields are still read.
    int rc = -1;
    SharedPtr<__PropertyList> list =
        read("{x:{condition:" + nestedValue("(and ", ")", 20000) + ", font_size:2}}", &rc).getPropertyList();
    // Unlike a struct or list that is too deep, which stops the walk with 4, a condition that is
    // too deep costs only its own field.
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->hasProperty(kSym_condition, false));
    EXPECT_EQ(list->getProperty(kSym_font_size).getInt(), 2);
    // One level below the cap the same shape is accepted inside its enclosing struct, so the
    // missing condition above is due to depth and not to the form of the expression.
    list = read("{x:{condition:" + nestedValue("(and ", ")", cap - 1) + "}}", &rc).getPropertyList();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->getProperty(kSym_condition).isCondition());
}

TEST_F(GenericValuesTest, ListsAndParameters)
{
    // w and t get their ids before the parse; the payload check further down looks w up again by
    // name.
    m_book->symbol("w");
    m_book->symbol("t");
    PropertyValue value = read("{x:[1, {value:2, unit:em}, [3, 4], (asNumber w)]}");
    PropertyVector items;
    ASSERT_TRUE(value.copyPropertyVector(items));
    // Fatal, because the lines below index items up to 3.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].getType(), static_cast<uint32_t>(kInt));
    // Elements follow the same rules as fields: the value/unit struct collapses to a number here
    // too.
    EXPECT_EQ(items[1].getType(), static_cast<uint32_t>(kIntEm));
    PropertyVector nested;
    ASSERT_TRUE(items[2].copyPropertyVector(nested));
    ASSERT_EQ(nested.size(), 2u);
    EXPECT_EQ(nested[1].getInt(), 4);
    // A parameter holds the id of its name as payload; nothing is substituted while parsing.
    EXPECT_EQ(items[3].getType(), static_cast<uint32_t>(kParamNumber));
    EXPECT_EQ(items[3].getPayload(), m_book->symbols()->findSymbol("w", -1));

    // Order matters: asString before the name makes a string parameter, while the name first makes
    // a symbol parameter. With two pairs the result follows the second, asStructure. An empty
    // expression is no error and reads as unset.
    const struct {
        const char *text;
        uint32_t type;
    } params[] = {
        {"{x:(asString t)}", kParamString},
        {"{x:(t asString)}", kParamSymbol},
        {"{x:(asList w asStructure t)}", kParamPropertyList},
        {"{x:()}", kUnset},
    };
    for (const auto &p : params) {
        SCOPED_TRACE(p.text);
        int rc = -1;
        EXPECT_EQ(read(p.text, &rc).getType(), p.type);
        EXPECT_EQ(rc, 0);
    }
    int rc = 0;
    // The type marker must be followed by a name; a number there ends the walk with 24.
    read("{x:(asNumber 5)}", &rc);
    EXPECT_EQ(rc, 24);
}

// The host's variables of the parsed condition.
PropertyValue g_width;
PropertyValue g_landscape;
// Reads through the pointer at each evaluation, so a test can change the global afterwards and see
// the new value without registering again. The pointed-to value has to outlive the registration.
class HostVariable : public ICondition::IVariable {
public:
    explicit HostVariable(PropertyValue *value) : m_value(value) {}
    PropertyValue evaluate(ICondition::IConditionContext *) override { return *m_value; }

private:
    PropertyValue *m_value;
};
// Has no string table and resolves nothing; that is enough here because the condition uses just
// integers and registered variables.
class HostContext : public ICondition::IConditionContext {
public:
    IStringTable *getStringTable() override { return nullptr; }
    PropertyValue resolve(PropertyValue) override { return PropertyValue(); }
};

TEST_F(GenericValuesTest, ConditionsAreParsedAndEvaluated)
{
    PropertyValue value = read("{condition:(and (> screenPixelWidth 600) isLandscape)}");
    ASSERT_TRUE(value.isCondition());
    ICondition *condition = value.getCondition();
    ASSERT_NE(condition->getOperands(), nullptr);
    // The operator counts as operand 0, so (and A B) has three: the symbol and, the nested
    // comparison and isLandscape.
    ASSERT_EQ(condition->getOperands()->size(), 3u);
    EXPECT_EQ((*condition->getOperands())[0]->getValue().getPayload(), kSym_and);
    EXPECT_NE((*condition->getOperands())[1]->getOperands(), nullptr);

    // Registered after the parse: the condition holds the variables as symbols, and their values
    // are needed only when it is evaluated.
    ASSERT_EQ(Condition::registerVariable(kSym_screenPixelWidth, new HostVariable(&g_width)), 0);
    ASSERT_EQ(Condition::registerVariable(kSym_isLandscape, new HostVariable(&g_landscape)), 0);
    HostContext context;
    const struct {
        int32_t width;
        bool landscape;
        bool expected;
    } rows[] = {{800, true, true}, {500, true, false}, {800, false, false}};
    // One condition object is evaluated for the three rows. 800 > 600 with landscape holds, 500
    // fails the comparison, and 800 without landscape fails the second operand.
    for (const auto &row : rows) {
        g_width = PropertyValue::setInteger(row.width, kUnitNone);
        g_landscape = PropertyValue(row.landscape);
        EXPECT_TRUE(condition->evaluate(&context) == PropertyValue(row.expected)) << row.width;
    }
    // Without a context the answer is unset, which a caller can tell apart from false.
    EXPECT_TRUE(condition->evaluate(nullptr).isUnset());

    // A literal head folds; two parses of one text are equal.
    PropertyValue folded = read("{condition:(3)}");
    ASSERT_TRUE(folded.isCondition());
    // (3) has no operator, so the expression becomes the plain value 3 and has no operand vector.
    EXPECT_EQ(folded.getCondition()->getOperands(), nullptr);
    EXPECT_EQ(folded.getCondition()->getValue().getInt(), 3);
    PropertyValue again = read("{condition:(and (> screenPixelWidth 600) isLandscape)}");
    // again comes from a separate parse, so equality has to compare contents and not addresses.
    EXPECT_TRUE(condition->equals(again.getCondition()));
    EXPECT_FALSE(condition->equals(folded.getCondition()));
}

// Looks for a part of a message, for cases where the error code at its end is left open.
bool logged(const quorsdk_test::LogCapture &log, const std::string &part)
{
    for (const std::string &message : log.taken())
        if (message.find(part) != std::string::npos) return true;
    return false;
}

TEST_F(GenericValuesTest, BrokenConditionsAreReported)
{
    // A list in a condition holding an S-expression that names no parameter: 24, reported
    // by the nested expression and by the condition.
    {
        // The capture is created before the read and lives only in this block, so messages from
        // one case cannot satisfy the checks of the next.
        quorsdk_test::LogCapture log;
        int rc = 0;
        // (1) has a number where a parameter name is needed, the same mistake as (asNumber 5),
        // hence the same code 24.
        read("{condition:(and (or [(1)]))}", &rc);
        EXPECT_EQ(rc, 24);
        EXPECT_TRUE(log.has("ERROR::Failed to parse the condition for page template (Error Code:24)\r"));
        EXPECT_TRUE(log.has("ERROR::Failed to parse the condition for handleGenericSExp (Error Code:24)\r"));
    }
    // Truncated text fails the same way, without a crash.
    {
        quorsdk_test::LogCapture log;
        int rc = 0;
        read("{condition:(and (> 1 ", &rc);
        // The text stops inside the comparison. Only failure is required here, not one particular
        // code.
        EXPECT_NE(rc, 0);
        EXPECT_TRUE(logged(log, "Failed to parse the condition for handleGenericSExp"));
    }
    // Inside a generic struct the struct is still read, without the condition.
    {
        quorsdk_test::LogCapture log;
        int rc = -1;
        SymbolID y = m_book->symbol("y");
        SharedPtr<__PropertyList> list = read("{x:{y:1, condition:(and [(1)]), font_size:3}}", &rc).getPropertyList();
        // As a field of a struct the broken condition does not stop the walk: y before it and
        // font_size after it are both read.
        EXPECT_EQ(rc, 0);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->getProperty(y).getInt(), 1);
        EXPECT_EQ(list->getProperty(kSym_font_size).getInt(), 3);
        EXPECT_FALSE(list->hasProperty(kSym_condition, false));
        // This path logs neither a code nor a place, unlike the two messages checked in the first
        // block.
        EXPECT_TRUE(log.has("ERROR::Failed to parse the condition\r"));
    }
}

TEST_F(GenericValuesTest, StyleHelpers)
{
    SharedPtr<__PropertyList> list = __PropertyList::create(m_book.get());
    // Symbols are translated to the integers the properties are stored as, while a number that is
    // already an integer, such as 65, goes in unchanged.
    const struct {
        SymbolID field;
        PropertyValue value;
        int32_t stored;
    } rows[] = {
        {kSym_float, PropertyValue::initSymbol(kSym_center), 68},
        {kSym_float, PropertyValue::initSymbol(kSym_right), 2},
        {kSym_float, PropertyValue::setInteger(65, kUnitNone), 65},
        {kSym_render, PropertyValue::initSymbol(kSym_inline), 1},
        {kSym_render, PropertyValue::initSymbol(kSym_block), 0},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(StreamReaderUtils::setStyleProperty(nullptr, row.field, row.value, list.get()), 0);
        EXPECT_EQ(list->getProperty(row.field).getType(), static_cast<uint32_t>(kInt));
        // The rows share one list, so float is set three times and must read 68, then 2, then 65:
        // this call replaces an earlier value, unlike the merge below.
        EXPECT_EQ(list->getProperty(row.field).getInt(), row.stored);
    }

    // style: [a, b] merges a, then b, never replacing what is set.
    SharedPtr<__PropertyList> a = m_book->addStyle("a");
    SharedPtr<__PropertyList> b = m_book->addStyle("b");
    a->setProperty(kSym_font_size, PropertyValue::setInteger(1, kUnitNone), true);
    b->setProperty(kSym_font_size, PropertyValue::setInteger(2, kUnitNone), true);
    b->setProperty(kSym_color, PropertyValue::setInteger(3, kUnitNone), true);
    SharedPtr<__PropertyList> target = __PropertyList::create(m_book.get());
    target->setProperty(kSym_color, PropertyValue::setInteger(9, kUnitNone), true);
    PropertyVector names;
    names.push_back(PropertyValue::initSymbol(m_book->symbol("a")));
    names.push_back(PropertyValue::initSymbol(m_book->symbol("b")));
    target->setProperty(kSym_style, PropertyValue::makeVector(names), true);
    // false goes with the style field used here; the cycle test passes true along with
    // parent_style.
    EXPECT_EQ(StreamReaderUtils::applyStyleReferences(target, false), 0);
    // font_size is 1 because a is merged before b, whose 2 then finds the field taken. color stays
    // at the target's own 9 and not b's 3.
    EXPECT_EQ(target->getProperty(kSym_font_size).getInt(), 1);
    EXPECT_EQ(target->getProperty(kSym_color).getInt(), 9);
    // A null list is answered with code 8 instead of being dereferenced.
    EXPECT_EQ(StreamReaderUtils::applyStyleReferences(SharedPtr<__PropertyList>(), false), 8);
}

// Book content whose styles merge their own parents when fetched, as loading a style does:
// a parent chain that comes back to a style being merged must end.
class LoadingContent : public quorsdk_test::ContentDouble {
public:
    int getStyle(SharedPtr<__PropertyList> &out, SymbolID styleId) override
    {
        int rc = ContentDouble::getStyle(out, styleId);
        // Merging from inside the fetch is what makes the recursion possible. The limit of 100
        // ends it even if no cycle is cut, so that case shows up as a failed check on loads and
        // not as an exhausted stack. The nested merge's result is dropped; the caller gets the
        // result of the fetch.
        if (rc == 0 && ++loads < 100) StreamReaderUtils::applyStyleReferences(out, true);
        return rc;
    }
    int loads = 0;
};

TEST_F(GenericValuesTest, StyleReferenceCyclesEnd)
{
    // The plain pointer stays at hand for filling the styles and reading loads after the book has
    // been given the content.
    LoadingContent *content = new LoadingContent();
    m_book->setContent(content);
    SymbolID a = m_book->symbol("a"), b = m_book->symbol("b"), self = m_book->symbol("self");
    for (SymbolID id : {a, b, self}) content->styles[id] = __PropertyList::create(m_book.get());
    // a and b are each other's parent and only b has a color, so the merge must go from the list
    // through a to b before the cycle is cut.
    content->styles[a]->setProperty(kSym_parent_style, PropertyValue::initSymbol(b), true);
    content->styles[b]->setProperty(kSym_parent_style, PropertyValue::initSymbol(a), true);
    content->styles[b]->setProperty(kSym_color, PropertyValue::setInteger(5, kUnitNone), true);
    content->styles[self]->setProperty(kSym_parent_style, PropertyValue::initSymbol(self), true);

    SharedPtr<__PropertyList> list = __PropertyList::create(m_book.get());
    list->setProperty(kSym_parent_style, PropertyValue::initSymbol(a), true);
    // Cutting a cycle is not an error: the merge still reports success.
    EXPECT_EQ(StreamReaderUtils::applyStyleReferences(list, true), 0);
    // The bound is loose on purpose: the exact number of fetches is free, as long as it stays far
    // from the stop at 100.
    EXPECT_LT(content->loads, 10);
    EXPECT_EQ(list->getProperty(kSym_color).getInt(), 5);

    // Reset so that the bound below counts only the fetches caused by self.
    content->loads = 0;
    SharedPtr<__PropertyList> other = __PropertyList::create(m_book.get());
    // The shortest cycle, a style that names itself as its parent.
    other->setProperty(kSym_parent_style, PropertyValue::initSymbol(self), true);
    EXPECT_EQ(StreamReaderUtils::applyStyleReferences(other, true), 0);
    EXPECT_LT(content->loads, 10);
}

TEST(LoadingGuard, NestedLoadsOfOneObjectAreCut)
{
    // outer holds the pair (kStyle, 700) until the end of the test; everything below is measured
    // against it.
    LoadingGuard outer(LoadingGuard::kStyle, 700);
    EXPECT_TRUE(outer.entered());
    {
        LoadingGuard again(LoadingGuard::kStyle, 700);
        EXPECT_FALSE(again.entered());
        // The kind is part of the key, so the same number under another kind is free, as is
        // another number under the same kind.
        LoadingGuard structure(LoadingGuard::kStructure, 700);
        EXPECT_TRUE(structure.entered());
        LoadingGuard other(LoadingGuard::kStyle, 701);
        EXPECT_TRUE(other.entered());
    }
    {
        // 701 was entered in the block above and released when its guard was destroyed there.
        LoadingGuard afterwards(LoadingGuard::kStyle, 701);
        EXPECT_TRUE(afterwards.entered());
    }
    // Another thread loads on its own.
    bool enteredThere = false;
    // outer still holds 700 at this point, so the other thread can enter only if the record is
    // kept per thread. join() comes before the flag is read, which keeps the two threads from
    // racing on it.
    std::thread([&enteredThere] { enteredThere = LoadingGuard(LoadingGuard::kStyle, 700).entered(); }).join();
    EXPECT_TRUE(enteredThere);
}

TEST_F(GenericValuesTest, PositionValues)
{
    // One object is reused for the reads below, so a successful read has to overwrite the kind and
    // tag left by the one before.
    PositionValue position;
    ASSERT_EQ(StreamReaderUtils::readPositionValue(PropertyValue::setInteger(120, kUnitNone), position, false), 0);
    EXPECT_EQ(position.kind, 1);
    EXPECT_EQ(position.tagged.tag, 0);
    EXPECT_EQ(position.tagged.first, 120u);
    ASSERT_EQ(StreamReaderUtils::readPositionValue(PropertyValue::setNumber(7.9f, kUnitNone), position, false), 0);
    // The fraction is cut off, not rounded: 7.9 gives 7.
    EXPECT_EQ(position.tagged.first, 7u);

    // A left/top struct gives a pair: tag 1 with left as first and top as second.
    PropertyValue pair = read("{offset:{left:10, top:20}}");
    ASSERT_EQ(StreamReaderUtils::readPositionValue(pair, position, false), 0);
    EXPECT_EQ(position.kind, 2);
    EXPECT_EQ(position.tagged.tag, 1);
    EXPECT_EQ(position.tagged.first, 10u);
    EXPECT_EQ(position.tagged.second, 20u);

    PropertyValue extent = read("{length:{width:5, height:6}}");
    // A width/height pair is refused with 22 unless the last argument allows it; then height lands
    // in second.
    EXPECT_EQ(StreamReaderUtils::readPositionValue(extent, position, false), 22);
    ASSERT_EQ(StreamReaderUtils::readPositionValue(extent, position, true), 0);
    EXPECT_EQ(position.tagged.second, 6u);

    // Read as two 32-bit numbers with the low byte first, these bytes are 1 and 2.
    const unsigned char eight[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    ASSERT_EQ(StreamReaderUtils::readPositionValue(PropertyValue::makeBlob(eight, 8), position, false), 0);
    EXPECT_EQ(position.kind, 0);
    EXPECT_EQ(position.tagged.tag, 1);
    EXPECT_EQ(position.tagged.second, 2u);
    // Five bytes do not make a pair, so they are kept as raw bytes under tag 2 with their own
    // length.
    ASSERT_EQ(StreamReaderUtils::readPositionValue(PropertyValue::makeBlob(eight, 5), position, false), 0);
    EXPECT_EQ(position.tagged.tag, 2);
    EXPECT_EQ(position.tagged.size(), 5u);
    PositionValue copy = position;
    // A copy must have its own buffer with the same contents; with a shared one, a new read into
    // either object could disturb the other.
    EXPECT_NE(copy.tagged.bytes, position.tagged.bytes);
    EXPECT_EQ(std::memcmp(copy.tagged.data(), eight, 5), 0);
}

}  // namespace
