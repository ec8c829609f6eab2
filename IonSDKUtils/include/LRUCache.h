// A fixed-capacity cache that evicts the least recently used entry. Safe for several
// threads: lookups share the map lock and serialise on the list lock; insertions hold both
// exclusively, always the map lock first.
#ifndef IONSDKUTILS_LRUCACHE_H
#define IONSDKUTILS_LRUCACHE_H

#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>

#include <boost/thread/shared_mutex.hpp>

#include "UtilSharedPtr.h"

namespace cache {

template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
class LRUCache {
public:
    explicit LRUCache(int capacity)
        : m_map(8), m_head(nullptr), m_tail(nullptr), m_count(0), m_capacity(capacity)
    {
        m_map.max_load_factor(1.0f);
    }
    LRUCache(const LRUCache &) = delete;
    LRUCache &operator=(const LRUCache &) = delete;

    // 0 with the value (the entry becomes the most recently used); 1 on a miss.
    int get(const Key &key, Value &out)
    {
        if (m_capacity <= 0) return 1;
        std::shared_lock<boost::shared_mutex> mapLock(m_mapMutex);
        auto found = m_map.find(key);
        if (found == m_map.end()) return 1;
        memoryutil::SharedPtr<Node> node = found->second;
        std::lock_guard<boost::shared_mutex> listLock(m_listMutex);
        if (node.get() != m_head) {
            unlink(node.get());
            linkAtHead(node.get());
        }
        out = node->value;
        return 0;
    }

    // Stores the value as the most recently used entry, replacing one under the same key
    // and evicting the least recently used when full.
    void put(const Key &key, const Value &value)
    {
        if (m_capacity <= 0) return;
        Node *raw = new (std::nothrow) Node(key, value);
        if (!raw) return;
        memoryutil::SharedPtr<Node> node;
        try {
            node = memoryutil::SharedPtr<Node>(raw);
        } catch (const std::bad_alloc &) {
            return;  // the pointer's constructor freed the node
        }
        std::lock_guard<boost::shared_mutex> mapLock(m_mapMutex);
        std::lock_guard<boost::shared_mutex> listLock(m_listMutex);
        auto found = m_map.find(key);
        if (found != m_map.end()) {
            unlink(found->second.get());
            m_map.erase(found);
        }
        if (m_count >= m_capacity && m_tail) {
            Node *last = m_tail;
            unlink(last);
            auto evicted = m_map.find(last->key);
            if (evicted != m_map.end()) m_map.erase(evicted);
        }
        try {
            m_map.emplace(key, node);
        } catch (const std::bad_alloc &) {
            return;
        }
        linkAtHead(node.get());
    }

    int count()
    {
        std::shared_lock<boost::shared_mutex> mapLock(m_mapMutex);
        std::lock_guard<boost::shared_mutex> listLock(m_listMutex);
        return m_count;
    }
    int capacity() const { return m_capacity; }

private:
    struct Node {
        Node(const Key &k, const Value &v) : key(k), value(v), towardTail(nullptr), towardHead(nullptr) {}
        Key key;
        Value value;
        Node *towardTail;
        Node *towardHead;
    };

    void unlink(Node *node)
    {
        if (node->towardHead) node->towardHead->towardTail = node->towardTail;
        else m_head = node->towardTail;
        if (node->towardTail) node->towardTail->towardHead = node->towardHead;
        else m_tail = node->towardHead;
        node->towardHead = node->towardTail = nullptr;
        --m_count;
    }

    void linkAtHead(Node *node)
    {
        node->towardHead = nullptr;
        node->towardTail = m_head;
        if (m_head) m_head->towardHead = node;
        m_head = node;
        if (!m_tail) m_tail = node;
        ++m_count;
    }

    // The map owns the nodes; the list only links them.
    std::unordered_map<Key, memoryutil::SharedPtr<Node>, Hash, Equal> m_map;
    Node *m_head;
    Node *m_tail;
    int m_count;
    const int m_capacity;
    boost::shared_mutex m_mapMutex;
    boost::shared_mutex m_listMutex;
};

}  // namespace cache

#endif
