// Doubly linked record lists with a free-node list.
#include <climits>
#include <cstring>

#include "ion_alloc.h"
#include "ion_collection_impl.h"
#include "ion_errors_internal.h"

// Stores fixed-size records directly behind the header of doubly linked nodes. Opening sets the
// owner and node size and must come first; nodes are allocated only as records are pushed. Removed
// nodes go to a free list that later pushes use before asking the owner for memory, so a
// collection's memory does not shrink while its owner lives.
iERR ion_collection_open(hOWNER owner, ION_COLLECTION *collection, SIZE data_size)
{
    if (!owner || !collection || data_size <= 0 ||
        data_size > INT32_MAX - 2 * ION_COLLECTION_NODE_HEADER_SIZE)
        return ion_fail(IERR_INVALID_ARG);
    std::memset(collection, 0, sizeof(*collection));
    collection->allocation_owner = owner;
    collection->_node_size = data_size + ION_COLLECTION_NODE_HEADER_SIZE;
    return IERR_OK;
}

// A reused node still holds the bytes of its old record, so whoever takes it must fill in the
// data.
ION_COLLECTION_NODE *ion_collection_alloc_node(ION_COLLECTION *collection)
{
    if (!collection) return nullptr;
    ION_COLLECTION_NODE *node = collection->_freelist;
    if (node) {
        collection->_freelist = node->_next;
    } else {
        node = (ION_COLLECTION_NODE *)ion_allocation_alloc_with_owner(
            collection->allocation_owner, collection->_node_size);
        if (!node) return nullptr;
    }
    // A node from the free list still carries links: _next from that list and, after a reset, an
    // old _prev.
    node->_next = nullptr;
    node->_prev = nullptr;
    return node;
}

// Does not unlink the node. One still in the list has to go through ion_collection_remove_node, or
// its neighbours would lead into the free list.
void ion_collection_free_node(ION_COLLECTION *collection, ION_COLLECTION_NODE *node)
{
    if (!collection || !node) return;
    node->_prev = nullptr;
    node->_next = collection->_freelist;
    collection->_freelist = node;
}

// The node must belong to this collection, which is not checked. A node without a neighbour on one
// side is that end of the list, so the head or tail moves instead.
void ion_collection_remove_node(ION_COLLECTION *collection, ION_COLLECTION_NODE *node)
{
    if (!collection || !node) return;
    if (node->_prev) node->_prev->_next = node->_next;
    else collection->_head = node->_next;
    if (node->_next) node->_next->_prev = node->_prev;
    else collection->_tail = node->_prev;
    if (collection->_count > 0) collection->_count--;
    if (collection->_count == 0) collection->_head = collection->_tail = nullptr;
    // This overwrites the node's _next, so a loop that carries on after a removal must have read
    // it beforehand.
    ion_collection_free_node(collection, node);
}

ION_COLLECTION_NODE *ion_collection_push_tail_node(ION_COLLECTION *collection)
{
    ION_COLLECTION_NODE *node = ion_collection_alloc_node(collection);
    if (!node) return nullptr;
    node->_prev = collection->_tail;
    if (collection->_tail) collection->_tail->_next = node;
    else collection->_head = node;
    collection->_tail = node;
    collection->_count++;
    return node;
}

ION_COLLECTION_NODE *ion_collection_push_head_node(ION_COLLECTION *collection)
{
    ION_COLLECTION_NODE *node = ion_collection_alloc_node(collection);
    if (!node) return nullptr;
    node->_next = collection->_head;
    if (collection->_head) collection->_head->_prev = node;
    else collection->_tail = node;
    collection->_head = node;
    collection->_count++;
    return node;
}

// Returns the space for the record inside the new node, for the caller to fill, or null when no
// node could be allocated. The pointer holds until that record is removed or the collection is
// reset.
void *ion_collection_append(ION_COLLECTION *collection)
{
    ION_COLLECTION_NODE *node = ion_collection_push_tail_node(collection);
    return node ? ION_COLLECTION_NODE_DATA(node) : nullptr;
}

void *ion_collection_push_head(ION_COLLECTION *collection)
{
    ION_COLLECTION_NODE *node = ion_collection_push_head_node(collection);
    return node ? ION_COLLECTION_NODE_DATA(node) : nullptr;
}

void *ion_collection_head(ION_COLLECTION *collection)
{
    if (!collection || !collection->_head) return nullptr;
    return ION_COLLECTION_NODE_DATA(collection->_head);
}

void *ion_collection_tail(ION_COLLECTION *collection)
{
    if (!collection || !collection->_tail) return nullptr;
    return ION_COLLECTION_NODE_DATA(collection->_tail);
}

// The data must be the record's address inside its node, as append or head returns it; the node is
// worked out from it without a search.
void ion_collection_remove(ION_COLLECTION *collection, void *data)
{
    if (!collection || !data) return;
    ion_collection_remove_node(collection, ION_COLLECTION_DATA_TO_NODE(data));
}

void ion_collection_pop_head(ION_COLLECTION *collection)
{
    if (collection && collection->_head) ion_collection_remove_node(collection, collection->_head);
}

void ion_collection_pop_tail(ION_COLLECTION *collection)
{
    if (collection && collection->_tail) ion_collection_remove_node(collection, collection->_tail);
}

// Moves the whole chain to the front of the free list without walking it: records A, B, C and a
// free node X become the free list A, B, C, X.
void ion_collection_reset(ION_COLLECTION *collection)
{
    if (!collection || !collection->_head) return;
    collection->_tail->_next = collection->_freelist;
    collection->_freelist = collection->_head;
    collection->_head = collection->_tail = nullptr;
    collection->_count = 0;
}

// Replaces the contents of dst, keeping the order of src. On failure dst keeps what was appended
// so far.
iERR ion_collection_copy(ION_COLLECTION *dst, ION_COLLECTION *src, ION_COPY_FN copy_fn,
                         void *context)
{
    if (!dst || !src) return ion_fail(IERR_INVALID_ARG);
    if (dst->_node_size != src->_node_size) return ion_fail(IERR_INVALID_STATE);
    // Must come before the reset, which would otherwise empty the source too.
    if (dst == src) return IERR_OK;
    ion_collection_reset(dst);
    SIZE data_size = src->_node_size - ION_COLLECTION_NODE_HEADER_SIZE;
    for (ION_COLLECTION_NODE *s = src->_head; s; s = s->_next) {
        void *d = ion_collection_append(dst);
        if (!d) return ion_fail(IERR_NO_MEMORY);
        if (copy_fn) {
            // The new record is already linked in at this point, so a failing copy_fn leaves it in
            // dst.
            iERR err = copy_fn(context, d, ION_COLLECTION_NODE_DATA(s), data_size);
            if (err) return ion_fail(err);
        } else {
            // A plain byte copy: pointers inside the records end up shared by both collections.
            std::memcpy(d, ION_COLLECTION_NODE_DATA(s), (size_t)data_size);
        }
    }
    return IERR_OK;
}
