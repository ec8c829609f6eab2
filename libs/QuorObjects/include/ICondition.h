// A condition expression node: a literal leaf, or an expression whose operands start with
// the operator. A node owns its operand vector and every operand in it.
#ifndef QUORSDK_ICONDITION_H
#define QUORSDK_ICONDITION_H

#include "PropertyValue.h"
#include "SDKExport.h"
#include "SDKMemory.h"

namespace quorsdk {

class ICondition;
typedef Vector<ICondition *> ConditionVector;

class QUORSDK_API ICondition {
public:
    QUORSDK_DECLARE_ALLOCATION
    // Frees the node and its operands. Inline, as the other members: the property values
    // use this interface without linking its library.
    virtual ~ICondition() {}
    // Same shape and equal leaf values; false for null.
    virtual bool equals(const ICondition *other) const = 0;
    // Appends a leaf holding a copy of the value; 0.
    virtual int addOperand(const PropertyValue &value) = 0;
    // The operands in order (owned by the node), null for a leaf.
    virtual ConditionVector *getOperands() const = 0;
    // A copy of the node's own value (unset for an expression node).
    virtual PropertyValue getValue() const = 0;
    // Drops every operand and unsets the value; 0.
    virtual int clear() = 0;
};

}  // namespace quorsdk

#endif
