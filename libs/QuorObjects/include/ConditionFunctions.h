// The built-in condition operators: logic, equality, numeric comparison and arithmetic.
// Each is stateless; one instance per operator lives in the operator registry.
#ifndef QUORSDK_CONDITIONFUNCTIONS_H
#define QUORSDK_CONDITIONFUNCTIONS_H

#include <functional>

#include "ICondition.h"

namespace quorsdk {

typedef ConditionVector::const_iterator ConditionArg;

// True as soon as an argument is true; else unset if one was unset; else false.
class QUORSDK_API Function_Or : public ICondition::IFunctor {
public:
    PropertyValue evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end) override;
};

// False as soon as an argument is false; else unset if one was unset; else true.
class QUORSDK_API Function_And : public ICondition::IFunctor {
public:
    PropertyValue evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end) override;
};

// False as soon as an argument is true; else unset if one was unset; else true.
class QUORSDK_API Function_Not : public ICondition::IFunctor {
public:
    PropertyValue evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end) override;
};

// Every further argument equals the first.
class QUORSDK_API Function_Equal : public ICondition::IFunctor {
public:
    PropertyValue evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end) override;
};

// No further argument equals the first.
class QUORSDK_API Function_NotEqual : public ICondition::IFunctor {
public:
    PropertyValue evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end) override;
};

// Each argument stands in the comparison to the next; unset for a non-numeric one.
template <class Compare>
class Function_NumCompare : public ICondition::IFunctor {
public:
    PropertyValue evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end) override
    {
        if (first == end) return PropertyValue();
        PropertyValue previous = (*first)->evaluate(context);
        if (previous.isUnset() || !previous.isNumeric()) return PropertyValue();
        Compare compare;
        for (++first; first != end; ++first) {
            PropertyValue current = (*first)->evaluate(context);
            if (current.isUnset() || !current.isNumeric()) return PropertyValue();
            if (!compare(static_cast<double>(previous.getFloat()), static_cast<double>(current.getFloat())))
                return PropertyValue::makeFalse();
            previous = current;
        }
        return PropertyValue::makeTrue();
    }
};

// Sum, as a number without unit.
class QUORSDK_API Function_Plus : public ICondition::IFunctor {
public:
    PropertyValue evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end) override;
};

// Negation of one argument, or the first minus all others.
class QUORSDK_API Function_Minus : public ICondition::IFunctor {
public:
    PropertyValue evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end) override;
};

// Product, as a number without unit.
class QUORSDK_API Function_Times : public ICondition::IFunctor {
public:
    PropertyValue evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end) override;
};

// Reciprocal of one argument, or the first divided by all others; a zero divisor gives the
// largest finite float at once.
class QUORSDK_API Function_Divide : public ICondition::IFunctor {
public:
    PropertyValue evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end) override;
};

}  // namespace quorsdk

#endif
