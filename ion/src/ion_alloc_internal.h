// Blocks, pages and the page pool behind memory owners.
#ifndef ION_ALLOC_INTERNAL_H
#define ION_ALLOC_INTERNAL_H

#include "ion_alloc.h"

// Allocations are rounded to this so pointers and 64-bit values stay aligned.
#define ION_ALLOC_ALIGNMENT 16
#define ION_ALLOC_ROUND(n) (((n) + (ION_ALLOC_ALIGNMENT - 1)) & ~(size_t)(ION_ALLOC_ALIGNMENT - 1))

// Header of every block; usable space follows it.
typedef struct _ion_allocation_chain ION_ALLOCATION_CHAIN;
struct alignas(ION_ALLOC_ALIGNMENT) _ion_allocation_chain {
    intptr_t size;                 // bytes of the whole block, header included
    ION_ALLOCATION_CHAIN *next;    // following block of the owner, or next pooled page
    ION_ALLOCATION_CHAIN *chain;   // owner's first block only: most recent further block
    BYTE *position;                // first free byte
    BYTE *limit;                   // end of the block
};

#define ION_ALLOC_HEADER_SIZE ((SIZE)sizeof(ION_ALLOCATION_CHAIN))
#define ION_ALLOC_BLOCK_TO_USER(b) ((void *)((BYTE *)(b) + ION_ALLOC_HEADER_SIZE))
#define ION_ALLOC_USER_TO_BLOCK(p) ((ION_ALLOCATION_CHAIN *)((BYTE *)(p) - ION_ALLOC_HEADER_SIZE))

// Defaults taken when an owner is made before the page size was set.
#define ION_ALLOC_DEFAULT_PAGE_SIZE  32768
#define ION_ALLOC_DEFAULT_PAGE_LIMIT 16
#define ION_ALLOC_MIN_PAGE_SIZE      20

// Sets up the header of a block of size bytes (heap or static memory) with all its space free.
void ion_allocation_init_block(ION_ALLOCATION_CHAIN *block, size_t size);
ION_ALLOCATION_CHAIN *ion_allocation_new_block(SIZE min_needed);
ION_ALLOCATION_CHAIN *ion_allocation_get_page(void);
void ion_allocation_return_page(ION_ALLOCATION_CHAIN *page);
void ion_allocation_free_block(ION_ALLOCATION_CHAIN *block);
void *ion_allocation_alloc_from_block(ION_ALLOCATION_CHAIN *block, SIZE size);
// As ion_allocation_alloc_with_owner, without clearing the bytes: for buffers that are
// written before they are read.
void *ion_allocation_alloc_unzeroed_with_owner(void *owner, SIZE size);
// Forgets everything allocated after an owner's own head of head_size bytes, when the owner
// still has only its first block; false (nothing changed) once it has grown more blocks.
bool ion_allocation_rewind_owner(void *owner, SIZE head_size);

// Snapshot of the process-wide page pool (for tests and diagnostics).
typedef struct _ion_alloc_pool_state {
    SIZE page_size;    // -1 while unset
    SIZE page_count;   // pages now pooled
    SIZE page_limit;   // -1: no limit
} ION_ALLOC_POOL_STATE;
ION_ALLOC_POOL_STATE ion_allocation_pool_state(void);

#endif
