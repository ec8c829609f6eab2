/* Chained hash index of (key, data) pairs living in an owner. */
#ifndef ION_INDEX_H
#define ION_INDEX_H

#include "ion_types.h"

/* 0 when the keys are equal. */
typedef int (*ION_INDEX_COMPARE_FN)(void *key1, void *key2, void *context);
typedef int (*ION_INDEX_HASH_FN)(void *key, void *context);

/* Target keys per bucket, in 128ths. */
#define ION_INDEX_DEFAULT_DENSITY 104

ION_BEGIN_DECLS

ION_API iERR ion_index_open(ION_INDEX *index, ION_INDEX_OPTIONS *options);
ION_API iERR ion_index_insert(ION_INDEX *index, void *key, void *data, ION_INDEX_NODE **p_node);
ION_API iERR ion_index_add(ION_INDEX *index, void *key, void *data);
ION_API iERR ion_index_upsert(ION_INDEX *index, void *key, void *data);
ION_API void *ion_index_find(ION_INDEX *index, void *key);
ION_API BOOL ion_index_contains(ION_INDEX *index, void *key);
ION_API iERR ion_index_remove(ION_INDEX *index, void *key, void **p_data);
ION_API iERR ion_index_reset(ION_INDEX *index);
ION_API iERR ion_index_grow(ION_INDEX *index, int32_t additional);
/* Replaces *p_array by a new zeroed array of new_count elements in owner memory,
   copying the old elements when copy is set. */
ION_API iERR ion_index_resize_array(void **p_array, int32_t old_count, int32_t new_count,
                                    int32_t element_size, BOOL copy, hOWNER owner);

ION_END_DECLS

#endif
