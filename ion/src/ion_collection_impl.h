// Collection and hash index records, embedded by other units.
#ifndef ION_COLLECTION_IMPL_H
#define ION_COLLECTION_IMPL_H

#include "ion_collection.h"
#include "ion_index.h"

struct _ion_collection_node {
    ION_COLLECTION_NODE *_next;
    ION_COLLECTION_NODE *_prev;
    // the record follows, 16-byte aligned
};

#define ION_COLLECTION_NODE_HEADER_SIZE ((SIZE)sizeof(ION_COLLECTION_NODE))
#define ION_COLLECTION_NODE_DATA(node) \
    ((void *)((BYTE *)(node) + ION_COLLECTION_NODE_HEADER_SIZE))
#define ION_COLLECTION_DATA_TO_NODE(data) \
    ((ION_COLLECTION_NODE *)((BYTE *)(data) - ION_COLLECTION_NODE_HEADER_SIZE))

struct _ion_collection {
    hOWNER allocation_owner;
    SIZE _node_size;   // record size plus the two links
    SIZE _count;
    ION_COLLECTION_NODE *_head;
    ION_COLLECTION_NODE *_tail;
    ION_COLLECTION_NODE *_freelist;
};

// for (node = c->_head; node; node = node->_next) with its record
#define ION_COLLECTION_FOR_EACH(c, node) \
    for (ION_COLLECTION_NODE *node = (c)->_head; node; node = node->_next)

struct _ion_index_node {
    int32_t _hash;
    void *_key;
    void *_data;
    ION_INDEX_NODE *_next;   // next entry of the same bucket
};

struct _ion_index_options {
    hOWNER _memory_owner;
    ION_INDEX_COMPARE_FN _compare_fn;
    ION_INDEX_HASH_FN _hash_fn;
    void *_fn_context;
    int32_t _initial_size;
    uint8_t _density;   // 0: the default
};

struct _ion_index {
    hOWNER _memory_owner;
    ION_INDEX_COMPARE_FN _compare_fn;
    ION_INDEX_HASH_FN _hash_fn;
    void *_fn_context;
    uint8_t _density;
    int32_t _key_count;
    int32_t _bucket_count;
    int32_t _used_buckets;
    int32_t _grow_threshold;
    ION_INDEX_NODE **_buckets;
    ION_COLLECTION _nodes;   // the entries
};

#endif
