#include "Condition.h"

#include <new>

namespace quorsdk {

Condition::Condition() : m_operands(nullptr) {}

Condition::Condition(const PropertyValue &value) : m_operands(nullptr), m_value(value) {}

Condition::~Condition()
{
    clear();
}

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

Condition *Condition::addSubCondition()
{
    return append(new Condition());
}

int Condition::clear()
{
    if (m_operands) {
        for (ICondition *operand : *m_operands) delete operand;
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
