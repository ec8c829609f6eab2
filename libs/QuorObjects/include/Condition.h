// The condition node of the SDK.
#ifndef QUORSDK_CONDITION_H
#define QUORSDK_CONDITION_H

#include "ICondition.h"

namespace quorsdk {

class QUORSDK_API Condition : public ICondition {
public:
    // An empty node: no operand vector, value unset.
    Condition();
    // A leaf holding a copy of the value.
    explicit Condition(const PropertyValue &value);
    ~Condition() override;
    Condition(const Condition &) = delete;
    Condition &operator=(const Condition &) = delete;

    bool equals(const ICondition *other) const override;
    int addOperand(const PropertyValue &value) override;
    ConditionVector *getOperands() const override { return m_operands; }
    PropertyValue getValue() const override { return m_value; }
    int clear() override;

    // Appends a new empty node and returns it (still owned by this node); null when memory
    // is short.
    Condition *addSubCondition();

private:
    // The operand vector, created on first use; null when memory is short.
    ConditionVector *operands();
    Condition *append(Condition *node);

    ConditionVector *m_operands;
    PropertyValue m_value;
};

}  // namespace quorsdk

#endif
