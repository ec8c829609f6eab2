// Chained hash index; entries live in a collection, buckets in owner memory.
#include <climits>
#include <cstring>

#include "ion_alloc.h"
#include "ion_collection_impl.h"
#include "ion_errors_internal.h"

namespace {

int32_t bucket_of(const ION_INDEX *index, int32_t hash)
{
    // The unsigned casts keep the result in range for negative hashes: -1 is 4294967295, which
    // falls in bucket 15 of 16. The bucket count must be positive.
    return (int32_t)((uint32_t)hash % (uint32_t)index->_bucket_count);
}

ION_INDEX_NODE *find_node(ION_INDEX *index, void *key, int32_t hash)
{
    if (index->_bucket_count <= 0) return nullptr;
    for (ION_INDEX_NODE *n = index->_buckets[bucket_of(index, hash)]; n; n = n->_next) {
        // Comparing the stored hashes first spares the callback for entries that merely share the
        // bucket. The callback must return 0 for equal keys, and equal keys must have equal
        // hashes.
        if (n->_hash == hash && index->_compare_fn(n->_key, key, index->_fn_context) == 0)
            return n;
    }
    return nullptr;
}

}  // namespace

// Replaces *p_array only after the allocation has succeeded. The old array is not released here;
// it stays with its owner.
iERR ion_index_resize_array(void **p_array, int32_t old_count, int32_t new_count,
                            int32_t element_size, BOOL copy, hOWNER owner)
{
    if (!p_array || !owner || old_count < 0 || new_count < 0 || element_size <= 0)
        return ion_fail(IERR_INVALID_ARG);
    // Multiplying in 64 bits keeps the size from wrapping before it is tested.
    int64_t bytes = (int64_t)new_count * element_size;
    if (bytes > INT32_MAX - 64) return ion_fail(IERR_NO_MEMORY);
    BYTE *fresh = (BYTE *)ion_allocation_alloc_with_owner(owner, (SIZE)bytes);
    if (!fresh) return ion_fail(IERR_NO_MEMORY);
    if (copy && *p_array) {
        int32_t n = old_count < new_count ? old_count : new_count;
        std::memcpy(fresh, *p_array, (size_t)n * (size_t)element_size);
    }
    *p_array = fresh;
    return IERR_OK;
}

iERR ion_index_open(ION_INDEX *index, ION_INDEX_OPTIONS *options)
{
    if (!index) return ion_fail(IERR_INVALID_ARG);
    // Clearing comes before the option checks, so an index refused for bad options has no hash
    // function, and insert, find and remove turn it away.
    std::memset(index, 0, sizeof(*index));
    if (!options || !options->_memory_owner || !options->_compare_fn || !options->_hash_fn ||
        options->_initial_size < 0)
        return ion_fail(IERR_INVALID_ARG);
    index->_memory_owner = options->_memory_owner;
    index->_compare_fn = options->_compare_fn;
    index->_hash_fn = options->_hash_fn;
    index->_fn_context = options->_fn_context;
    index->_density = options->_density ? options->_density : ION_INDEX_DEFAULT_DENSITY;
    ION_CHECK(ion_collection_open(index->_memory_owner, &index->_nodes, sizeof(ION_INDEX_NODE)));
    if (options->_initial_size > 0) ION_CHECK(ion_index_grow(index, options->_initial_size));
    return IERR_OK;
}

// Makes room for additional more keys by building a larger bucket array and relinking the entries.
// Entries do not move, so node pointers handed out by ion_index_insert keep their meaning.
iERR ion_index_grow(ION_INDEX *index, int32_t additional)
{
    if (!index || additional < 0) return ion_fail(IERR_INVALID_ARG);
    int64_t needed = (int64_t)index->_key_count + additional;
    if (needed < index->_grow_threshold) return IERR_OK;
    // Density is counted in 128ths of a key per bucket: with density 64, 100 keys ask for 200
    // buckets, and doubling from 16 reaches 256.
    int64_t target = needed * 128 / index->_density;
    int64_t count = index->_bucket_count > 16 ? index->_bucket_count : 16;
    while (count < target) count *= 2;
    // This bound also keeps count * 2, the threshold set at the end, within int32_t.
    if (count > (INT32_MAX / 2) / (int64_t)sizeof(void *)) return ion_fail(IERR_NO_MEMORY);

    void *fresh = nullptr;
    ION_CHECK(ion_index_resize_array(&fresh, 0, (int32_t)count, (int32_t)sizeof(ION_INDEX_NODE *),
                                     FALSE, index->_memory_owner));
    index->_buckets = (ION_INDEX_NODE **)fresh;
    index->_bucket_count = (int32_t)count;
    index->_used_buckets = 0;
    // The walk follows the collection links, not _next, so the old chains can be overwritten on
    // the way. The stored hash saves a call to the hash function.
    ION_COLLECTION_FOR_EACH(&index->_nodes, cn) {
        auto *n = (ION_INDEX_NODE *)ION_COLLECTION_NODE_DATA(cn);
        ION_INDEX_NODE **slot = &index->_buckets[bucket_of(index, n->_hash)];
        if (!*slot) index->_used_buckets++;
        n->_next = *slot;
        *slot = n;
    }
    index->_grow_threshold = (int32_t)(count * 2);
    return IERR_OK;
}

iERR ion_index_insert(ION_INDEX *index, void *key, void *data, ION_INDEX_NODE **p_node)
{
    if (!index || !index->_hash_fn) return ion_fail(IERR_INVALID_ARG);
    // Growing comes before the bucket is chosen, because a new bucket count changes every
    // position. A new index has threshold 0, so its first insert always creates the buckets. A
    // duplicate key can trigger growth too.
    if (index->_key_count + 1 >= index->_grow_threshold)
        ION_CHECK(ion_index_grow(index, index->_bucket_count > 0 ? 1 : 16));
    int32_t hash = index->_hash_fn(key, index->_fn_context);
    ION_INDEX_NODE *n = find_node(index, key, hash);
    if (n) {
        // The existing entry is handed out along with the error and keeps its data;
        // ion_index_upsert depends on this.
        if (p_node) *p_node = n;
        return ion_fail(IERR_KEY_ALREADY_EXISTS);
    }
    n = (ION_INDEX_NODE *)ion_collection_append(&index->_nodes);
    if (!n) return ion_fail(IERR_NO_MEMORY);
    n->_hash = hash;
    // Only the pointers are stored, so the key must stay alive and unchanged while the entry
    // exists.
    n->_key = key;
    n->_data = data;
    ION_INDEX_NODE **slot = &index->_buckets[bucket_of(index, hash)];
    if (!*slot) index->_used_buckets++;
    n->_next = *slot;
    *slot = n;
    index->_key_count++;
    if (p_node) *p_node = n;
    return IERR_OK;
}

iERR ion_index_add(ION_INDEX *index, void *key, void *data)
{
    return ion_index_insert(index, key, data, nullptr);
}

iERR ion_index_upsert(ION_INDEX *index, void *key, void *data)
{
    ION_INDEX_NODE *n = nullptr;
    iERR err = ion_index_insert(index, key, data, &n);
    if (err == IERR_KEY_ALREADY_EXISTS) {
        // Replaces the data but keeps the first key pointer. The error hook has already run for
        // the duplicate, although the caller sees success.
        n->_data = data;
        return IERR_OK;
    }
    return err;
}

// A null result means either no entry or an entry with null data; ion_index_contains tells them
// apart.
void *ion_index_find(ION_INDEX *index, void *key)
{
    if (!index || !index->_hash_fn) return nullptr;
    ION_INDEX_NODE *n = find_node(index, key, index->_hash_fn(key, index->_fn_context));
    return n ? n->_data : nullptr;
}

BOOL ion_index_contains(ION_INDEX *index, void *key)
{
    if (!index || !index->_hash_fn) return FALSE;
    return find_node(index, key, index->_hash_fn(key, index->_fn_context)) ? TRUE : FALSE;
}

// Removing a key that is not there succeeds and leaves *p_data null.
iERR ion_index_remove(ION_INDEX *index, void *key, void **p_data)
{
    if (!index || !index->_hash_fn) return ion_fail(IERR_INVALID_ARG);
    if (p_data) *p_data = nullptr;
    if (index->_bucket_count <= 0) return IERR_OK;
    int32_t hash = index->_hash_fn(key, index->_fn_context);
    ION_INDEX_NODE **slot = &index->_buckets[bucket_of(index, hash)];
    // link addresses the pointer that leads to n, so one assignment unlinks both a first and a
    // later entry.
    ION_INDEX_NODE **link = slot;
    for (ION_INDEX_NODE *n = *link; n; link = &n->_next, n = n->_next) {
        if (n->_hash != hash || index->_compare_fn(n->_key, key, index->_fn_context) != 0)
            continue;
        *link = n->_next;
        if (!*slot) index->_used_buckets--;
        index->_key_count--;
        // The data must be read before the next call gives the entry back to the collection.
        if (p_data) *p_data = n->_data;
        ion_collection_remove(&index->_nodes, n);
        return IERR_OK;
    }
    return IERR_OK;
}

iERR ion_index_reset(ION_INDEX *index)
{
    if (!index) return ion_fail(IERR_INVALID_ARG);
    // Without keys the chains are already empty and the bucket array may not exist yet. Otherwise
    // the array and threshold are kept, so refilling needs no new growth up to the same size.
    if (index->_key_count > 0) {
        ion_collection_reset(&index->_nodes);
        std::memset(index->_buckets, 0, sizeof(ION_INDEX_NODE *) * (size_t)index->_bucket_count);
        index->_key_count = 0;
        index->_used_buckets = 0;
    }
    return IERR_OK;
}
