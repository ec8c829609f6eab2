// A trie from sequences of 32-bit symbols to a 32-bit value. Sequences are added once,
// then the machine is only read, so any number of threads may match at a time; adding
// while another thread matches is not allowed.
#ifndef QUOR_CORE_STATEMACHINE_H
#define QUOR_CORE_STATEMACHINE_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace quor {

class StateMachine {
public:
    class Node {
    public:
        explicit Node(StateMachine *machine);
        Node(const Node &) = delete;
        Node &operator=(const Node &) = delete;

        // Adds the symbols [begin, end) below this node; the node that ends them, null for an
        // empty sequence (nothing changes).
        Node *add(const int32_t *begin, const int32_t *end, int32_t value);
        // Walks the input greedily from this node and answers the value of the deepest node
        // reached; position is left after the last element consumed. The key of an element
        // is its first 32-bit field.
        template <class T>
        int32_t match(const T *&position, const T *end) const
        {
            const Node *node = this;
            while (position < end) {
                int32_t key;
                std::memcpy(&key, position, sizeof key);
                auto child = node->m_transitions.find(key);
                if (child == node->m_transitions.end()) break;
                node = child->second.get();
                ++position;
            }
            return node->m_value;
        }
        int32_t getValue() const { return m_value; }

    private:
        std::unordered_map<int32_t, std::unique_ptr<Node>> m_transitions;
        StateMachine *m_machine;
        int32_t m_value;
    };

    // The value that means "no match".
    explicit StateMachine(int32_t defaultValue = 0);
    StateMachine(const StateMachine &) = delete;
    StateMachine &operator=(const StateMachine &) = delete;

    int32_t getDefaultValue() const { return m_defaultValue; }
    Node *add(const int32_t *begin, const int32_t *end, int32_t value) { return m_root.add(begin, end, value); }
    template <class T>
    int32_t match(const T *&position, const T *end) const
    {
        return m_root.match(position, end);
    }

private:
    int32_t m_defaultValue;
    Node m_root;
};

}  // namespace quor

#endif
