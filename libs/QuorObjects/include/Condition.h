// The condition node of the SDK, and the process-wide registries of operators and
// variables by symbol id.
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
    PropertyValue evaluate(IConditionContext *context) const override;
    int addOperand(const PropertyValue &value) override;
    ConditionVector *getOperands() const override { return m_operands; }
    PropertyValue getValue() const override { return m_value; }
    int clear() override;

    // Appends a new empty node and returns it (still owned by this node); null when memory
    // is short.
    Condition *addSubCondition();
    // Folds an expression that evaluates to a value without a context into a leaf holding
    // it; true when it did.
    bool simplify();

    // Creates the registries when missing, the operators with the built-in ones (an existing
    // operator registry is left as it is).
    static void registerFunctors();
    // Takes ownership and answers 0; 3 when the id is registered already, 1 when the SDK is
    // not started (no registry). On 1 and 3 nothing is stored and the caller keeps it.
    static int registerFunctor(SymbolID id, IFunctor *functor);
    static int registerVariable(SymbolID id, IVariable *variable);
    // Destroys both registries and everything in them.
    static void unregisterFunctors();
    // The registered entries (null when none); the registries are read without a lock.
    static IFunctor *findFunctor(SymbolID id);
    static IVariable *findVariable(SymbolID id);

private:
    // The operand vector, created on first use; null when memory is short.
    ConditionVector *operands();
    Condition *append(Condition *node);

    ConditionVector *m_operands;
    PropertyValue m_value;
};

}  // namespace quorsdk

#endif
