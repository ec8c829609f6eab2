/*
 * Builds small trees of Condition nodes and checks how they store operands, compare, clear and
 * free themselves; a last test checks that a NoteFragmentProperty keeps its own strings. Trees
 * grow through addOperand and addSubCondition and are read back through getOperands and getValue.
 * Nodes of the counting subclass report their destruction through the shared g_destroyed, so a
 * test that reads the counter must zero it first.
 */
#include <gtest/gtest.h>

#include "Condition.h"
#include "NoteFragmentProperty.h"
#include "SharedPtr.h"

using namespace quorsdk;

namespace {

// Counts the leaves destroyed, to see that a condition frees its whole tree.
int g_destroyed = 0;
class CountedCondition : public Condition {
public:
    explicit CountedCondition(const PropertyValue &value) : Condition(value) {}
    ~CountedCondition() override { ++g_destroyed; }
};

TEST(Condition, EmptyNodeAndLeaf)
{
    Condition empty;
    EXPECT_EQ(empty.getOperands(), nullptr);
    EXPECT_TRUE(empty.getValue().isUnset());
    Condition leaf(PropertyValue::setInteger(7, kUnitNone));
    EXPECT_EQ(leaf.getOperands(), nullptr);
    EXPECT_EQ(leaf.getValue().getInt(), 7);
}

TEST(Condition, OperandsInOrderAndClear)
{
    Condition node;
    EXPECT_EQ(node.addOperand(PropertyValue::initSymbol(kSym_render)), 0);
    Condition *sub = node.addSubCondition();
    ASSERT_NE(sub, nullptr);
    sub->addOperand(PropertyValue(true));
    EXPECT_EQ(node.addOperand(PropertyValue::setNumber(2.5f, kUnitNone)), 0);
    ConditionVector *operands = node.getOperands();
    ASSERT_NE(operands, nullptr);
    ASSERT_EQ(operands->size(), 3u);
    EXPECT_EQ((*operands)[0]->getValue().getPayload(), kSym_render);
    // The vector holds the very node that addSubCondition returned, not a copy, so operands added
    // through sub land inside the tree.
    EXPECT_EQ((*operands)[1], sub);
    EXPECT_EQ((*operands)[2]->getValue().getFloat(), 2.5f);
    EXPECT_EQ(node.clear(), 0);
    EXPECT_EQ(node.getOperands(), nullptr);
    EXPECT_TRUE(node.getValue().isUnset());
}

TEST(Condition, DestroyingANodeFreesItsTree)
{
    g_destroyed = 0;
    {
        Condition root;
        Condition *sub = root.addSubCondition();
        // The vector exists here only because addSubCondition ran first; an empty node returns
        // null. The node takes over the raw pointer pushed into it.
        root.getOperands()->push_back(new CountedCondition(PropertyValue(true)));
        sub->addOperand(PropertyValue(false));
        sub->getOperands()->push_back(new CountedCondition(PropertyValue(false)));
    }
    // One counted leaf hangs under root and one under sub, so 2 shows that destruction reaches the
    // nested level.
    EXPECT_EQ(g_destroyed, 2);
}

TEST(Condition, Equality)
{
    // The caller owns the returned tree and must delete it.
    auto expression = [](int32_t a) {
        Condition *c = new Condition();
        c->addOperand(PropertyValue::initSymbol(294));
        c->addOperand(PropertyValue::setInteger(a, kUnitNone));
        return c;
    };
    Condition *x = expression(3), *y = expression(3), *z = expression(4);
    Condition leaf(PropertyValue::setInteger(3, kUnitNone));
    Condition leafFloat(PropertyValue::setNumber(3.0f, kUnitNone));
    EXPECT_TRUE(x->equals(y));
    EXPECT_FALSE(x->equals(z));
    EXPECT_FALSE(x->equals(nullptr));
    EXPECT_FALSE(x->equals(&leaf));
    EXPECT_FALSE(leaf.equals(x));
    EXPECT_TRUE(leaf.equals(&leafFloat));  // values compare with the value equality
    // The first two operands still match, so only the extra third one can make the trees differ.
    y->addOperand(PropertyValue(true));
    EXPECT_FALSE(x->equals(y));
    delete x;
    delete y;
    delete z;
}

TEST(Condition, NewConditionValueOwnsAnEmptyCondition)
{
    PropertyValue value = PropertyValue::makeNewCondition();
    EXPECT_EQ(value.getType(), kCondition);
    ICondition *condition = value.getCondition();
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(condition->getOperands(), nullptr);
    EXPECT_TRUE(condition->getValue().isUnset());
}

TEST(NoteFragmentProperty, CopiesKeyAndValue)
{
    std::string key = "section_name", value = "c0";
    SharedPtr<IFragmentProperty> property(new NoteFragmentProperty(key, value));
    // Had the property kept references, it would now read "Xection_name" and "X0".
    key[0] = 'X';
    value[0] = 'X';
    EXPECT_EQ(property->getKey(), "section_name");
    EXPECT_EQ(property->getValue(), "c0");
}

}  // namespace
