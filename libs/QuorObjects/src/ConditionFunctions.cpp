/*
 * Evaluates the logical, equality and arithmetic operators of conditions. Each operator gets its
 * arguments as an unevaluated range and evaluates them from left to right against the context, so
 * an early result leaves the later arguments unevaluated. The logical operators share one walk and
 * the two equality operators another, told apart by their parameters, while the arithmetic ones
 * read each argument as a number. An unset result means there is no answer, as for an empty range.
 */
#include "ConditionFunctions.h"

#include <cfloat>

namespace quorsdk {

namespace {

// Zero numbers and false are false; every other set value counts as true.
bool isTrueValue(const PropertyValue &value)
{
    // Has no third answer for unset values, so logic filters them out before it asks.
    return !(value == PropertyValue::makeFalse());
}

PropertyValue numberResult(double value)
{
    return PropertyValue::fromDouble(value, kUnitNone);
}

// Evaluates the argument; false when it is not numeric (unset included).
bool numericArg(ICondition::IConditionContext *context, ConditionArg arg, double &out)
{
    PropertyValue value = (*arg)->evaluate(context);
    // out stays unwritten on this path, so callers must leave on false before they read their
    // uninitialized variable.
    if (!value.isNumeric()) return false;
    out = static_cast<double>(value.getFloat());
    return true;
}

enum LogicRule { kStopOnTrue, kStopOnFalse };

// The walk of or, and, not: the running result starts as `start`; an unset argument makes
// it unset; the deciding argument ends the walk with `decided`.
PropertyValue logic(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end, LogicRule rule,
                    const PropertyValue &start, const PropertyValue &decided)
{
    if (first == end) return PropertyValue();
    PropertyValue result = start;
    for (; first != end; ++first) {
        PropertyValue value = (*first)->evaluate(context);
        if (value.isUnset()) {
            // Unset sticks, because nothing sets the result back to start, but the walk goes on: a
            // later deciding argument still wins. For or, (unset, true) gives true and (unset,
            // false) gives unset.
            result = PropertyValue();
            continue;
        }
        // Under kStopOnTrue the right side is true, so a true value decides; under kStopOnFalse it
        // is false, so a false value decides.
        if (isTrueValue(value) == (rule == kStopOnTrue)) return decided;
    }
    return result;
}

// The walk of == and !=: stop at the first argument whose equality with the first one is
// `stopWhenEqual`.
PropertyValue equality(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end,
                       bool stopWhenEqual)
{
    if (first == end) return PropertyValue();
    PropertyValue head = (*first)->evaluate(context);
    if (head.isUnset()) return PropertyValue();
    for (++first; first != end; ++first) {
        PropertyValue value = (*first)->evaluate(context);
        if (value.isUnset()) return PropertyValue();
        // Compares with the first argument only, not with neighbours. For !=, (3, 4, 4) is true
        // and (3, 4, 3) is false. For ==, (3, 4, unset) is already false at the 4, while (3, 3,
        // unset) is unset.
        if ((value == head) == stopWhenEqual) return PropertyValue::makeFalse();
    }
    return PropertyValue::makeTrue();
}

}  // namespace

PropertyValue Function_Or::evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end)
{
    return logic(context, first, end, kStopOnTrue, PropertyValue::makeFalse(), PropertyValue::makeTrue());
}

PropertyValue Function_And::evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end)
{
    return logic(context, first, end, kStopOnFalse, PropertyValue::makeTrue(), PropertyValue::makeFalse());
}

PropertyValue Function_Not::evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end)
{
    // With several arguments this is true only when none of them is true: (false, false) gives
    // true, (false, true) gives false.
    return logic(context, first, end, kStopOnTrue, PropertyValue::makeTrue(), PropertyValue::makeFalse());
}

PropertyValue Function_Equal::evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end)
{
    return equality(context, first, end, false);
}

PropertyValue Function_NotEqual::evaluate(ICondition::IConditionContext *context, ConditionArg first,
                                          ConditionArg end)
{
    return equality(context, first, end, true);
}

PropertyValue Function_Plus::evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end)
{
    if (first == end) return PropertyValue();
    double sum = 0.0;
    for (; first != end; ++first) {
        double value;
        // One argument that is not numeric makes the whole sum unset; it is not skipped or counted
        // as zero.
        if (!numericArg(context, first, value)) return PropertyValue();
        sum += value;
    }
    return numberResult(sum);
}

PropertyValue Function_Times::evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end)
{
    if (first == end) return PropertyValue();
    double product = 1.0;
    for (; first != end; ++first) {
        double value;
        if (!numericArg(context, first, value)) return PropertyValue();
        product *= value;
    }
    return numberResult(product);
}

PropertyValue Function_Minus::evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end)
{
    if (first == end) return PropertyValue();
    double result;
    if (!numericArg(context, first, result)) return PropertyValue();
    // A single argument is negated. Subtracting from 0.0 also keeps zero positive, where a unary
    // minus would give -0.0.
    if (++first == end) return numberResult(0.0 - result);
    for (; first != end; ++first) {
        double value;
        if (!numericArg(context, first, value)) return PropertyValue();
        result -= value;
    }
    return numberResult(result);
}

PropertyValue Function_Divide::evaluate(ICondition::IConditionContext *context, ConditionArg first, ConditionArg end)
{
    if (first == end) return PropertyValue();
    double result;
    if (!numericArg(context, first, result)) return PropertyValue();
    // A single argument yields its reciprocal, so 4 gives 0.25.
    if (++first == end) return numberResult(result == 0.0 ? FLT_MAX : 1.0 / result);
    for (; first != end; ++first) {
        double value;
        if (!numericArg(context, first, value)) return PropertyValue();
        // A zero divisor ends the walk with FLT_MAX whatever the sign of the dividend, so (-6, 0)
        // gives FLT_MAX too. Without a zero, (12, 3, 2) gives 12 / 3 / 2 = 2.
        if (value == 0.0) return numberResult(FLT_MAX);
        result /= value;
    }
    return numberResult(result);
}

}  // namespace quorsdk
