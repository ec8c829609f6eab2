/*
 * Builds the trie by following or creating one child per symbol; nodes along the way hold the
 * default value until a sequence ends there.
 */
#include "core/StateMachine.h"

namespace quor {

StateMachine::Node::Node(StateMachine *machine) : m_transitions(8), m_machine(machine), m_value(machine->m_defaultValue)
{
}

StateMachine::Node *StateMachine::Node::add(const int32_t *begin, const int32_t *end, int32_t value)
{
    if (!begin || begin >= end) return nullptr;
    Node *node = this;
    for (const int32_t *symbol = begin; symbol < end; ++symbol) {
        std::unique_ptr<Node> &child = node->m_transitions[*symbol];
        if (!child) child.reset(new Node(node->m_machine));
        node = child.get();
    }
    node->m_value = value;
    return node;
}

// m_defaultValue is declared before m_root, so it is already set when the root node reads it.
StateMachine::StateMachine(int32_t defaultValue) : m_defaultValue(defaultValue), m_root(this) {}

}  // namespace quor
