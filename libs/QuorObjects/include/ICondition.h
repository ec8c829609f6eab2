// A condition expression node: a literal leaf, or an expression whose operands start with
// the operator. A node owns its operand vector and every operand in it. Conditions are
// evaluated against a context that the host supplies.
#ifndef QUORSDK_ICONDITION_H
#define QUORSDK_ICONDITION_H

#include "PropertyValue.h"
#include "SDKExport.h"
#include "SDKMemory.h"

namespace quorsdk {

class ICondition;
class IStringTable;
typedef Vector<ICondition *> ConditionVector;

class QUORSDK_API ICondition {
public:
    QUORSDK_DECLARE_ALLOCATION

    // The host's side of an evaluation.
    class IConditionContext {
    public:
        virtual ~IConditionContext() {}
        // The table against which the host's own functors and variables read strings.
        virtual IStringTable *getStringTable() = 0;
        // The result of an expression whose head symbol has no registered functor.
        virtual PropertyValue resolve(PropertyValue value) = 0;
    };

    // A named value of the host; unset when it has none in the context (never null).
    class IVariable {
    public:
        virtual ~IVariable() {}
        virtual PropertyValue evaluate(IConditionContext *context) = 0;
    };

    // An operator: evaluates the arguments in [first, end) itself, as many as it needs.
    class IFunctor {
    public:
        virtual ~IFunctor() {}
        virtual PropertyValue evaluate(IConditionContext *context, ConditionVector::const_iterator first,
                                       ConditionVector::const_iterator end) = 0;
    };

    // Frees the node and its operands. Inline, as the other members: the property values
    // use this interface without linking its library.
    virtual ~ICondition() {}
    // Same shape and equal leaf values; false for null.
    virtual bool equals(const ICondition *other) const = 0;
    // The node's value in the context (may be null: symbols then give unset). The tree is
    // not changed.
    virtual PropertyValue evaluate(IConditionContext *context) const = 0;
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
