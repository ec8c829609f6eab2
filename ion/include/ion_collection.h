/* Doubly linked list of fixed-size records living in an owner. */
#ifndef ION_COLLECTION_H
#define ION_COLLECTION_H

#include "ion_types.h"

/* Fills dst from src; a non-zero result stops a copy. */
typedef iERR (*ION_COPY_FN)(void *context, void *dst, void *src, int32_t data_size);

ION_BEGIN_DECLS

ION_API iERR ion_collection_open(hOWNER owner, ION_COLLECTION *collection, SIZE data_size);
ION_API void *ion_collection_append(ION_COLLECTION *collection);
ION_API void *ion_collection_push_head(ION_COLLECTION *collection);
ION_API ION_COLLECTION_NODE *ion_collection_push_tail_node(ION_COLLECTION *collection);
ION_API ION_COLLECTION_NODE *ion_collection_push_head_node(ION_COLLECTION *collection);
ION_API void *ion_collection_head(ION_COLLECTION *collection);
ION_API void *ion_collection_tail(ION_COLLECTION *collection);
ION_API void ion_collection_remove(ION_COLLECTION *collection, void *data);
ION_API void ion_collection_pop_head(ION_COLLECTION *collection);
ION_API void ion_collection_pop_tail(ION_COLLECTION *collection);
ION_API void ion_collection_reset(ION_COLLECTION *collection);
ION_API iERR ion_collection_copy(ION_COLLECTION *dst, ION_COLLECTION *src,
                                 ION_COPY_FN copy_fn, void *context);

/* Node level: a node from the free list or the owner (links cleared, not linked). */
ION_API ION_COLLECTION_NODE *ion_collection_alloc_node(ION_COLLECTION *collection);
/* Unlinks a node and puts it on the free list. */
ION_API void ion_collection_remove_node(ION_COLLECTION *collection, ION_COLLECTION_NODE *node);
/* Puts an unlinked node on the free list. */
ION_API void ion_collection_free_node(ION_COLLECTION *collection, ION_COLLECTION_NODE *node);

ION_END_DECLS

#endif
