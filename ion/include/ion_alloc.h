/* Memory owners: every region allocated with an owner is freed with it. */
#ifndef ION_ALLOC_H
#define ION_ALLOC_H

#include "ion_types.h"
#include "ion_string.h"

ION_BEGIN_DECLS

/* Sets the page size (at least 20) and the pool's page limit (-1: no limit);
   only the first call has effect. */
ION_API void ion_allocation_set_page_size(SIZE page_size, SIZE page_limit);
ION_API void *ion_allocation_alloc_owner(SIZE size);
ION_API void *ion_allocation_alloc_with_owner(hOWNER owner, SIZE size);
ION_API void ion_free_owner(hOWNER owner);
ION_API iERR ion_allocation_copy_string(hOWNER owner, ION_STRING *dst, ION_STRING *src);
/* Over the whole process, for tests and diagnostics: the blocks owners hold now, and the
   number and bytes of all blocks handed to owners so far. */
ION_API int64_t ion_allocation_live_blocks(void);
ION_API int64_t ion_allocation_blocks_made(void);
ION_API int64_t ion_allocation_block_bytes(void);
/* While a thread keeps its pages (calls with TRUE and FALSE nest), the standard pages it frees
   stay with it, outside the pool and its limit, for its next owners (a few dozen at most);
   they are freed when the outermost call with FALSE ends the keeping. */
ION_API void ion_allocation_keep_thread_pages(BOOL keep);
/* Frees every pooled page and unsets the page size; for the end of the process. */
ION_API void ion_allocation_release_pool(void);

ION_END_DECLS

#endif
