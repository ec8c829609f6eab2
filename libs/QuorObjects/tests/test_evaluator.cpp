/*
 * Checks how condition trees are evaluated, simplified and connected to the registries of
 * operators and variables. Tests write a tree as nested braces; build() turns it into Condition
 * nodes, and the fixture evaluates it with or without a context and deletes it. The first item of
 * an expression is its head, which selects the operator. SetUp has to start the registries before
 * it can add the test variables, and TearDown ends them. Global values feed the width variable and
 * count the evaluations of the string variable, which shows where an operator stopped.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "Condition.h"
#include "ConditionFunctions.h"
#include "StringTable.h"

using namespace quorsdk;

namespace {

// Symbols of the test's variables, above the vocabulary.
const SymbolID kX = 700;      // always unset
const SymbolID kS = 701;      // a string; counts its evaluations
const SymbolID kWidth = 702;  // set by the test
// Registered neither as a functor nor as a variable.
const SymbolID kUnknownOp = 703;

int g_stringEvaluations = 0;
// SetUp does not reset this, so a test that reads the width sets it first.
PropertyValue g_width;

class UnsetVariable : public ICondition::IVariable {
public:
    PropertyValue evaluate(ICondition::IConditionContext *) override { return PropertyValue(); }
};

class StringVariable : public ICondition::IVariable {
public:
    explicit StringVariable(IStringTable *strings) : m_strings(strings) {}
    PropertyValue evaluate(ICondition::IConditionContext *) override
    {
        // The count is the proof of early stopping: it stays 0 if an operator never reached this
        // argument.
        ++g_stringEvaluations;
        return PropertyValue::makeString(m_strings, "s", -1);
    }

private:
    IStringTable *m_strings;
};

class WidthVariable : public ICondition::IVariable {
public:
    PropertyValue evaluate(ICondition::IConditionContext *context) override
    {
        // Also guards the case without a context: there the result must be unset without this
        // variable being called at all.
        EXPECT_NE(context, nullptr);
        return g_width;
    }
};

class Context : public ICondition::IConditionContext {
public:
    IStringTable *getStringTable() override { return nullptr; }
    // Records the call and gives a fixed 42, which no operand in these tests has, so a result of
    // 42 can only come from here.
    PropertyValue resolve(PropertyValue value) override
    {
        ++resolved;
        seen = value;
        return PropertyValue::setInteger(42, kUnitNone);
    }
    int resolved = 0;
    PropertyValue seen;
};

// A condition tree written as nested lists: a leaf or an expression of items.
struct Item {
    // Not explicit, so that a plain value can stand as an item between the braces.
    Item(const PropertyValue &v) : value(v), expression(false) {}
    // Braces choose this constructor even for one value or none: {sym(kSym_or)} is the expression
    // (or), and Item{} the empty expression, while a bare value stays a leaf.
    Item(std::initializer_list<Item> items) : items(items), expression(true) {}
    PropertyValue value;
    std::vector<Item> items;
    bool expression;
};

// Keeps the order of the items, since the first one becomes the head. A nested expression gets its
// own node from addSubCondition and is filled by recursion; a leaf is added as an operand.
void fill(Condition *node, const Item &item)
{
    for (const Item &child : item.items) {
        if (child.expression)
            fill(node->addSubCondition(), child);
        else
            node->addOperand(child.value);
    }
}

// The caller owns the returned root and deletes it; nodes made by fill are not deleted separately.
Condition *build(const Item &item)
{
    if (!item.expression) return new Condition(item.value);
    Condition *root = new Condition();
    fill(root, item);
    return root;
}

PropertyValue sym(SymbolID id) { return PropertyValue::initSymbol(id); }
PropertyValue num(float f) { return PropertyValue::setNumber(f, kUnitNone); }
PropertyValue integer(int32_t i) { return PropertyValue::setInteger(i, kUnitNone); }
const PropertyValue T = PropertyValue::makeTrue();
const PropertyValue F = PropertyValue::makeFalse();
const PropertyValue U;

class EvaluatorTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_strings = StringTable::create();
        Condition::registerFunctors();
        // Accepted variables are left to the registry. The tests delete only those that
        // registration refused.
        ASSERT_EQ(Condition::registerVariable(kX, new UnsetVariable()), 0);
        ASSERT_EQ(Condition::registerVariable(kS, new StringVariable(m_strings)), 0);
        ASSERT_EQ(Condition::registerVariable(kWidth, new WidthVariable()), 0);
        g_stringEvaluations = 0;
    }
    void TearDown() override
    {
        // The registries are emptied first because the string variable holds a plain pointer to
        // the table released next.
        Condition::unregisterFunctors();
        m_strings->release();
    }

    PropertyValue eval(const Item &item, ICondition::IConditionContext *context)
    {
        // A new tree for each evaluation, so one Item can be evaluated repeatedly without results
        // carrying over.
        Condition *c = build(item);
        PropertyValue result = c->evaluate(context);
        delete c;
        return result;
    }

    StringTable *m_strings = nullptr;
    Context m_context;
};

struct Case {
    const char *text;
    Item tree;
    PropertyValue expected;
};

// In the logic rows a deciding argument wins over an unset one: (or x true) is true and (and false
// x) is false, while (or x false) and (and true x) stay unset. A string counts as true. With
// several arguments, not is true only if none of them is true: (not 0 false) is true, (not 0 5) is
// false.
TEST_F(EvaluatorTest, BuiltInOperators)
{
    // Equality and inequality compare with the first argument: (!= 1 2 2) is true although the two
    // 2s are equal. Ordering compares neighbours: (> 3 2 2) fails at 2 > 2, though 3 is greater
    // than both. Strings have no order, so even (> s) is unset, while (> 5) is true.
    const PropertyValue x = sym(kX), s = sym(kS);
    // A single argument is negated by minus and inverted by divide, so (/ 2) is 0.5, and a zero
    // divisor gives FLT_MAX. The sum of 0.1 and 0.2 is expected to be added in double and narrowed
    // once at the end. A literal head is its own result: (7 8) gives 7 and ignores the 8.
    const Case cases[] = {
        {"(or)", {sym(kSym_or)}, U},
        {"(or x true)", {sym(kSym_or), x, T}, T},
        {"(or x false)", {sym(kSym_or), x, F}, U},
        {"(or false 0)", {sym(kSym_or), F, integer(0)}, F},
        {"(and false x)", {sym(kSym_and), F, x}, F},
        {"(and true x)", {sym(kSym_and), T, x}, U},
        {"(and 1 s)", {sym(kSym_and), integer(1), s}, T},
        {"(not false)", {sym(kSym_not), F}, T},
        {"(not 0 false)", {sym(kSym_not), integer(0), F}, T},
        {"(not 0 5)", {sym(kSym_not), integer(0), integer(5)}, F},
        {"(not x)", {sym(kSym_not), x}, U},
        {"(== 1 1.0 true)", {sym(kSym_op_eq), integer(1), num(1.0f), T}, T},
        {"(== 1 2 1)", {sym(kSym_op_eq), integer(1), integer(2), integer(1)}, F},
        {"(!= 1 2 2)", {sym(kSym_op_ne), integer(1), integer(2), integer(2)}, T},
        {"(!= 1 2 1)", {sym(kSym_op_ne), integer(1), integer(2), integer(1)}, F},
        {"(== s)", {sym(kSym_op_eq), s}, T},
        {"(== x 1)", {sym(kSym_op_eq), x, integer(1)}, U},
        {"(> 3 2 1)", {sym(kSym_op_gt), integer(3), integer(2), integer(1)}, T},
        {"(> 3 2 2)", {sym(kSym_op_gt), integer(3), integer(2), integer(2)}, F},
        {"(>= 3 3 2)", {sym(kSym_op_ge), integer(3), integer(3), integer(2)}, T},
        {"(< 1 s)", {sym(kSym_op_lt), integer(1), s}, U},
        {"(<= 1 1.5)", {sym(kSym_op_le), integer(1), num(1.5f)}, T},
        {"(> 5)", {sym(kSym_op_gt), integer(5)}, T},
        {"(> s)", {sym(kSym_op_gt), s}, U},
        {"(- 5)", {sym(kSym_op_minus), integer(5)}, num(-5.0f)},
        {"(- 10 3 2)", {sym(kSym_op_minus), integer(10), integer(3), integer(2)}, num(5.0f)},
        {"(/ 2)", {sym(kSym_op_divide), integer(2)}, num(0.5f)},
        {"(/ 0)", {sym(kSym_op_divide), integer(0)}, num(FLT_MAX)},
        {"(* 2 3.5)", {sym(kSym_op_times), integer(2), num(3.5f)}, num(7.0f)},
        {"(+ 0.1 0.2)", {sym(kSym_op_plus), num(0.1f), num(0.2f)},
         num(static_cast<float>(static_cast<double>(0.1f) + static_cast<double>(0.2f)))},
        {"(+ 1 s)", {sym(kSym_op_plus), integer(1), s}, U},
        {"(7 8)", {integer(7), integer(8)}, integer(7)},
        {"((7 8) 9)", {Item{integer(7), integer(8)}, integer(9)}, integer(7)},
        {"()", Item{}, U},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        PropertyValue result = eval(c.tree, &m_context);
        // Checked apart from the value, so that an integer can't pass for an equal float, as in (1
        // == 1.0).
        EXPECT_EQ(result.getType(), c.expected.getType());
        EXPECT_TRUE(result == c.expected) << result.getFloat();
    }
}

TEST_F(EvaluatorTest, ArithmeticGivesNumbersAndStopsAtAZeroDivisor)
{
    PropertyValue sum = eval({sym(kSym_op_plus), integer(1), integer(2)}, &m_context);
    EXPECT_EQ(sum.getType(), static_cast<uint32_t>(kFloat));
    EXPECT_EQ(sum.getFloat(), 3.0f);

    // The zero comes before s, so the division must end with the largest float and never evaluate
    // s.
    PropertyValue quotient = eval({sym(kSym_op_divide), integer(5), integer(0), sym(kS)}, &m_context);
    EXPECT_EQ(quotient.getType(), static_cast<uint32_t>(kFloat));
    EXPECT_EQ(quotient.getFloat(), 3.4028235e38f);
    EXPECT_EQ(g_stringEvaluations, 0);

    // Logic stops at the deciding argument too.
    EXPECT_TRUE(eval({sym(kSym_or), T, sym(kS)}, &m_context) == T);
    EXPECT_TRUE(eval({sym(kSym_and), F, sym(kS)}, &m_context) == F);
    EXPECT_EQ(g_stringEvaluations, 0);
}

TEST_F(EvaluatorTest, LeavesVariablesAndContext)
{
    g_width = integer(800);
    // A registered variable gives its value, an unregistered symbol itself.
    EXPECT_EQ(eval(sym(kWidth), &m_context).getInt(), 800);
    // The id 800 equals the width on purpose: only the type tells the symbol from the variable's
    // value.
    PropertyValue self = eval(sym(800), &m_context);
    EXPECT_TRUE(self.isSymbol());
    EXPECT_EQ(self.getPayload(), 800);
    // Without a context every symbol, and so every operator expression, is unset.
    EXPECT_TRUE(eval(sym(kWidth), nullptr).isUnset());
    EXPECT_TRUE(eval({sym(kSym_op_plus), integer(1), integer(2)}, nullptr).isUnset());
    EXPECT_TRUE(eval({sym(kSym_or), T}, nullptr).isUnset());
    EXPECT_EQ(eval(integer(3), nullptr).getInt(), 3);

    // A head without functor is resolved by the context with the node's own (unset) value.
    PropertyValue resolved = eval({sym(kUnknownOp), integer(1)}, &m_context);
    EXPECT_EQ(resolved.getInt(), 42);
    EXPECT_EQ(m_context.resolved, 1);
    EXPECT_TRUE(m_context.seen.isUnset());
}

TEST_F(EvaluatorTest, HostConditionWithVariables)
{
    // (and (> width 600) isLandscape), both host variables.
    ASSERT_EQ(Condition::registerVariable(kSym_isLandscape, new WidthVariable()), 0);
    Item tree{sym(kSym_and), Item{sym(kSym_op_gt), sym(kWidth), integer(600)}, sym(kSym_isLandscape)};
    struct {
        // At 800 both parts hold. At 500 the comparison is false, which decides the and, although
        // the second variable is still nonzero.
        int32_t width;
        bool expected;
    } rows[] = {{800, true}, {500, false}};
    for (auto &row : rows) {
        g_width = integer(row.width);
        // isLandscape reads the same variable: a nonzero width counts as true.
        EXPECT_TRUE(eval(tree, &m_context) == PropertyValue(row.expected)) << row.width;
    }
}

TEST_F(EvaluatorTest, SimplifyFoldsOnlyLiteralHeads)
{
    // The head 7 is a literal, so the node becomes a leaf with value 7 and loses its operands.
    Condition *literal = build({integer(7), integer(8)});
    EXPECT_TRUE(literal->simplify());
    EXPECT_EQ(literal->getOperands(), nullptr);
    EXPECT_EQ(literal->getValue().getInt(), 7);
    EXPECT_FALSE(literal->simplify());  // a leaf stays as it is
    delete literal;

    // Both arguments are literals, but a symbol head prevents folding: all three items remain, the
    // head included.
    Condition *compare = build({sym(kSym_op_gt), integer(2), integer(1)});
    EXPECT_FALSE(compare->simplify());
    ASSERT_NE(compare->getOperands(), nullptr);
    EXPECT_EQ(compare->getOperands()->size(), 3u);
    delete compare;
}

TEST_F(EvaluatorTest, Registries)
{
    // A second registration of an id is refused and the first entry stays.
    ICondition::IFunctor *spare = new Function_Plus();
    // A taken id answers 3, and the refused object stays with the caller, who deletes it.
    EXPECT_EQ(Condition::registerFunctor(kSym_or, spare), 3);
    delete spare;
    EXPECT_TRUE(eval({sym(kSym_or), F, T}, &m_context) == T);
    ICondition::IVariable *again = new UnsetVariable();
    EXPECT_EQ(Condition::registerVariable(kX, again), 3);
    delete again;

    // A host operator.
    ASSERT_EQ(Condition::registerFunctor(kSym_hasContent, new Function_Times()), 0);
    // The operator is registered under an id of the test's choice and multiplies, 2 * 4 = 8.
    EXPECT_EQ(eval({sym(kSym_hasContent), integer(2), integer(4)}, &m_context).getFloat(), 8.0f);

    // Starting again keeps the registries; after the end nothing is registered.
    Condition::registerFunctors();
    EXPECT_EQ(eval({sym(kSym_hasContent), integer(2), integer(4)}, &m_context).getFloat(), 8.0f);
    Condition::unregisterFunctors();
    EXPECT_EQ(Condition::findFunctor(kSym_or), nullptr);
    EXPECT_EQ(Condition::findVariable(kX), nullptr);
    ICondition::IFunctor *late = new Function_Plus();
    // The code is 1 here, not 3: the id is free, but the registries are not running.
    EXPECT_EQ(Condition::registerFunctor(kSym_or, late), 1);
    delete late;
    // Starts the registries again, so that TearDown finds them in the state SetUp left.
    Condition::registerFunctors();
    EXPECT_NE(Condition::findFunctor(kSym_op_divide), nullptr);
}

}  // namespace
