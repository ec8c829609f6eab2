/*
 * Evaluates expression trees whose nodes are either a single value or a list of operands headed by
 * an operator. Evaluation reduces the head to a symbol, looks it up in a process-wide functor
 * table and passes the remaining nodes on; symbols standing alone go through a matching variable
 * table. Both tables are created by registerFunctors, which has to run before functors or
 * variables can be registered, and are emptied by unregisterFunctors. A node owns its operands and
 * frees them in clear.
 */
#include "Condition.h"

#include <functional>
#include <new>
#include <unordered_map>

#include "ConditionFunctions.h"

namespace quorsdk {

namespace {

typedef std::unordered_map<SymbolID, ICondition::IFunctor *> FunctorRegistry;
typedef std::unordered_map<SymbolID, ICondition::IVariable *> VariableRegistry;

// Filled at start-up and by hosts before evaluation begins; read without a lock.
FunctorRegistry *g_functors = nullptr;
VariableRegistry *g_variables = nullptr;

// Returns 0 when stored, 1 without a registry, 3 when the id is taken and 17 when memory runs out.
// The registry owns the entry only after 0; otherwise it stays with the caller. An existing entry
// is never replaced.
template <class Registry, class Entry>
int registerEntry(Registry *registry, SymbolID id, Entry *entry)
{
    if (!registry) return 1;
    try {
        if (!registry->emplace(id, entry).second) return 3;
    } catch (const std::bad_alloc &) {
        return 17;
    }
    return 0;
}

// Takes the pointer by reference so that the global itself becomes null, which makes later lookups
// find nothing and lets registerFunctors build a new table.
template <class Registry>
void destroyRegistry(Registry *&registry)
{
    if (!registry) return;
    for (auto &entry : *registry) delete entry.second;
    delete registry;
    registry = nullptr;
}

}  // namespace

Condition::Condition() : m_operands(nullptr) {}

Condition::Condition(const PropertyValue &value) : m_operands(nullptr), m_value(value) {}

Condition::~Condition()
{
    clear();
}

// Creates the list on first use, or returns null if allocation fails. Once the list exists, even
// empty, the node counts as an expression and evaluate no longer returns m_value as a literal.
ConditionVector *Condition::operands()
{
    if (!m_operands) {
        void *where = sdkAlloc(sizeof(ConditionVector), __FILE__, __LINE__);
        if (where) m_operands = new (where) ConditionVector();
    }
    return m_operands;
}

bool Condition::equals(const ICondition *other) const
{
    if (!other) return false;
    ConditionVector *theirs = other->getOperands();
    // Without operands the values decide; a node with a list, even an empty one, never equals a
    // node without.
    if (!m_operands) return !theirs && m_value == other->getValue();
    if (!theirs || theirs->size() != m_operands->size()) return false;
    for (std::size_t i = 0; i < m_operands->size(); ++i) {
        ICondition *mine = (*m_operands)[i];
        ICondition *their = (*theirs)[i];
        if (mine == their && mine) continue;
        if (!mine || !mine->equals(their)) return false;
    }
    return true;
}

// Appends a new node (null: out of memory) to the operands; the node is freed when it
// cannot be appended.
Condition *Condition::append(Condition *node)
{
    ConditionVector *list = operands();
    if (!node || !list) {
        delete node;
        return nullptr;
    }
    try {
        list->push_back(node);
    } catch (const std::bad_alloc &) {
        delete node;
        return nullptr;
    }
    return node;
}

int Condition::addOperand(const PropertyValue &value)
{
    return append(new Condition(value)) ? 0 : 1;
}

// The returned node still belongs to this one, so the caller must not delete it, and it dangles
// after clear.
Condition *Condition::addSubCondition()
{
    return append(new Condition());
}

PropertyValue Condition::evaluate(IConditionContext *context) const
{
    if (!m_operands) {
        if (!m_value.isSymbol()) return m_value;
        // Without a context a symbol yields an unset value, which is how simplify recognises that
        // it cannot fold.
        if (!context) return PropertyValue();
        if (IVariable *variable = findVariable(m_value.getPayload())) return variable->evaluate(context);
        return m_value;
    }
    if (m_operands->empty()) return PropertyValue();
    ICondition *head = m_operands->front();
    PropertyValue op = head ? head->evaluate(context) : PropertyValue();
    // An expression that starts with a literal is that literal.
    if (!op.isSymbol()) return op;
    if (!context) return PropertyValue();
    // The functor gets the operand nodes after the head, not their values. For (op_plus 2 3) the
    // head gives the symbol op_plus, and the range holds the nodes 2 and 3.
    if (IFunctor *functor = findFunctor(op.getPayload()))
        return functor->evaluate(context, m_operands->begin() + 1, m_operands->end());
    return context->resolve(m_value);
}

// Folds only what needs no context: a list headed by the literal 5 becomes the plain value 5,
// while one headed by a symbol stays as it is. Returns true only if the node changed.
bool Condition::simplify()
{
    if (!m_operands) return false;
    PropertyValue folded = evaluate(nullptr);
    if (folded.isUnset()) return false;
    // The result has to be computed before this, since clear frees the operands and resets
    // m_value.
    clear();
    m_value = folded;
    return true;
}

void Condition::registerFunctors()
{
    if (!g_functors) {
        g_functors = new (std::nothrow) FunctorRegistry();
        if (g_functors) {
            struct Builtin {
                SymbolID id;
                IFunctor *(*make)();
            };
            static const Builtin kBuiltins[] = {
                {kSym_or, [] { return static_cast<IFunctor *>(new Function_Or()); }},
                {kSym_and, [] { return static_cast<IFunctor *>(new Function_And()); }},
                {kSym_not, [] { return static_cast<IFunctor *>(new Function_Not()); }},
                {kSym_op_eq, [] { return static_cast<IFunctor *>(new Function_Equal()); }},
                {kSym_op_ne, [] { return static_cast<IFunctor *>(new Function_NotEqual()); }},
                {kSym_op_gt, [] { return static_cast<IFunctor *>(new Function_NumCompare<std::greater<double>>()); }},
                {kSym_op_ge,
                 [] { return static_cast<IFunctor *>(new Function_NumCompare<std::greater_equal<double>>()); }},
                {kSym_op_lt, [] { return static_cast<IFunctor *>(new Function_NumCompare<std::less<double>>()); }},
                {kSym_op_le, [] { return static_cast<IFunctor *>(new Function_NumCompare<std::less_equal<double>>()); }},
                {kSym_op_plus, [] { return static_cast<IFunctor *>(new Function_Plus()); }},
                {kSym_op_minus, [] { return static_cast<IFunctor *>(new Function_Minus()); }},
                {kSym_op_times, [] { return static_cast<IFunctor *>(new Function_Times()); }},
                {kSym_op_divide, [] { return static_cast<IFunctor *>(new Function_Divide()); }},
            };
            // Built-ins go in as soon as the table exists, so a later registerFunctor with one of
            // their ids gets 3.
            for (const Builtin &builtin : kBuiltins) {
                IFunctor *functor = builtin.make();
                if (registerEntry(g_functors, builtin.id, functor) != 0) delete functor;
            }
        }
    }
    if (!g_variables) g_variables = new (std::nothrow) VariableRegistry();
}

int Condition::registerFunctor(SymbolID id, IFunctor *functor)
{
    return registerEntry(g_functors, id, functor);
}

int Condition::registerVariable(SymbolID id, IVariable *variable)
{
    return registerEntry(g_variables, id, variable);
}

// Deletes the registered functors and variables too, so pointers from findFunctor or findVariable
// must not be used afterwards.
void Condition::unregisterFunctors()
{
    destroyRegistry(g_functors);
    destroyRegistry(g_variables);
}

ICondition::IFunctor *Condition::findFunctor(SymbolID id)
{
    if (!g_functors) return nullptr;
    auto found = g_functors->find(id);
    return found == g_functors->end() ? nullptr : found->second;
}

ICondition::IVariable *Condition::findVariable(SymbolID id)
{
    if (!g_variables) return nullptr;
    auto found = g_variables->find(id);
    return found == g_variables->end() ? nullptr : found->second;
}

int Condition::clear()
{
    if (m_operands) {
        for (ICondition *operand : *m_operands) delete operand;
        // The list was built by placement new in sdkAlloc memory, so it needs an explicit
        // destructor call and sdkFree instead of delete.
        m_operands->~ConditionVector();
        sdkFree(m_operands);
        m_operands = nullptr;
    }
    m_value = PropertyValue();
    return 0;
}

// Declared with the property values; defined here, beside the condition it creates.
PropertyValue PropertyValue::makeNewCondition()
{
    return makeCondition(new Condition());
}

}  // namespace quorsdk
