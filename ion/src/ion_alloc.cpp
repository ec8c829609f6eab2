// Memory owners over blocks and a process-wide pool of standard pages.
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ion_alloc_internal.h"
#include "ion_errors_internal.h"

// Pooled pages lie unused: under AddressSanitizer their bytes may not be touched, and a
// page taken again counts as fresh memory for MemorySanitizer (unset until written).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ION_ALLOC_ASAN 1
#endif
#if __has_feature(memory_sanitizer)
#define ION_ALLOC_MSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ION_ALLOC_ASAN)
#define ION_ALLOC_ASAN 1
#endif
#ifdef ION_ALLOC_ASAN
#include <sanitizer/asan_interface.h>
#endif
#ifdef ION_ALLOC_MSAN
#include <sanitizer/msan_interface.h>
#endif

namespace {

struct PageList {
    SIZE page_size = -1;
    SIZE page_count = 0;  // pages of the shared list
    SIZE page_limit = 0;
    ION_ALLOCATION_CHAIN *head = nullptr;
};

// The shared pool and its settings; its list is taken with the lock. Each thread keeps a few
// pages of its own in front of it, so owners made and freed on one thread (a writer per
// fragment of a save) reuse the same pages without taking the lock.
std::mutex g_pool_mutex;
PageList g_ion_alloc_page_list;
// The pool's page size and limit, readable without the lock (-1 while unset); written under it.
std::atomic<SIZE> g_page_size{-1};
std::atomic<SIZE> g_page_limit{0};
// Pages pooled in the shared list and the threads' lists together; at most the limit.
std::atomic<SIZE> g_pooled{0};
// Raised when the pool is released: a thread's list of an earlier generation is freed.
std::atomic<uint64_t> g_generation{1};
std::atomic<int64_t> g_live_blocks{0};
std::atomic<int64_t> g_blocks_made{0};
std::atomic<int64_t> g_block_bytes{0};

// Pages a thread keeps at most before it gives them to the shared list.
constexpr int kThreadPageLimit = 8;
// Pages a thread keeps at most while it asked to keep its pages (outside the pool's limit).
constexpr int kKeptPageLimit = 32;

void hide_page(ION_ALLOCATION_CHAIN *page)
{
#ifdef ION_ALLOC_ASAN
    ASAN_POISON_MEMORY_REGION(ION_ALLOC_BLOCK_TO_USER(page), (size_t)(page->size - ION_ALLOC_HEADER_SIZE));
#else
    (void)page;
#endif
}

void show_page(ION_ALLOCATION_CHAIN *page)
{
#ifdef ION_ALLOC_ASAN
    ASAN_UNPOISON_MEMORY_REGION(ION_ALLOC_BLOCK_TO_USER(page), (size_t)(page->size - ION_ALLOC_HEADER_SIZE));
#endif
#ifdef ION_ALLOC_MSAN
    __msan_allocated_memory(ION_ALLOC_BLOCK_TO_USER(page), (size_t)(page->size - ION_ALLOC_HEADER_SIZE));
#endif
    (void)page;
}

void free_pooled(ION_ALLOCATION_CHAIN *page)
{
    show_page(page);
    std::free(page);
}

// Puts a pooled page on the shared list. Caller holds the lock.
void push_shared_locked(ION_ALLOCATION_CHAIN *page)
{
    page->next = g_ion_alloc_page_list.head;
    g_ion_alloc_page_list.head = page;
    g_ion_alloc_page_list.page_count++;
}

struct ThreadPages {
    ION_ALLOCATION_CHAIN *head = nullptr;
    int count = 0;
    uint64_t generation = 0;
    // Ended with its thread: owners freed later in the thread's exit use the shared list.
    bool closed = false;
    // Pages kept while the thread asked to keep them (depth of its asks): not pooled, not
    // counted against the limit, freed when the last ask ends.
    int keepDepth = 0;
    ION_ALLOCATION_CHAIN *kept = nullptr;
    int keptCount = 0;

    void freeKept()
    {
        while (kept) {
            ION_ALLOCATION_CHAIN *next = kept->next;
            free_pooled(kept);
            kept = next;
        }
        keptCount = 0;
    }

    // Frees the pages of a released pool (not counted any more) and joins the current one.
    void renew(uint64_t now)
    {
        while (head) {
            ION_ALLOCATION_CHAIN *next = head->next;
            free_pooled(head);
            head = next;
        }
        count = 0;
        freeKept();
        generation = now;
    }

    // At the thread's end its pages go to the shared list, still counted.
    ~ThreadPages()
    {
        closed = true;
        freeKept();
        if (!head) return;
        if (generation != g_generation.load(std::memory_order_acquire)) {
            renew(0);
            return;
        }
        std::lock_guard<std::mutex> lock(g_pool_mutex);
        while (head) {
            ION_ALLOCATION_CHAIN *next = head->next;
            push_shared_locked(head);
            head = next;
        }
        count = 0;
    }
};

thread_local ThreadPages t_pages;

// The calling thread's list, emptied first when the pool was released since it was used.
ThreadPages &thread_pages()
{
    ThreadPages &tp = t_pages;
    uint64_t now = g_generation.load(std::memory_order_acquire);
    if (tp.generation != now) tp.renew(now);
    return tp;
}

void count_block(size_t size)
{
    g_live_blocks.fetch_add(1, std::memory_order_relaxed);
    g_blocks_made.fetch_add(1, std::memory_order_relaxed);
    g_block_bytes.fetch_add((int64_t)size, std::memory_order_relaxed);
}

void set_defaults_locked()
{
    if (g_ion_alloc_page_list.page_size == -1) {
        g_ion_alloc_page_list.page_size = ION_ALLOC_DEFAULT_PAGE_SIZE;
        g_ion_alloc_page_list.page_limit = ION_ALLOC_DEFAULT_PAGE_LIMIT;
        g_page_limit.store(ION_ALLOC_DEFAULT_PAGE_LIMIT, std::memory_order_relaxed);
        g_page_size.store(ION_ALLOC_DEFAULT_PAGE_SIZE, std::memory_order_release);
    }
}

// The page size, set to the defaults first when unset; one lock only the first time.
SIZE page_size_now()
{
    SIZE size = g_page_size.load(std::memory_order_acquire);
    if (size != -1) return size;
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    set_defaults_locked();
    return g_ion_alloc_page_list.page_size;
}

// Counts one more pooled page when the limit leaves room.
bool take_pool_slot()
{
    SIZE limit = g_page_limit.load(std::memory_order_relaxed);
    SIZE n = g_pooled.load(std::memory_order_relaxed);
    do {
        if (limit != -1 && n >= limit) return false;
    } while (!g_pooled.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
    return true;
}

// Pools a standard page while there is room, else frees it; a page made before the page
// size changed is not a standard page any more. Takes the lock only when the calling
// thread's list is full.
void release_block(ION_ALLOCATION_CHAIN *block)
{
    g_live_blocks.fetch_sub(1, std::memory_order_relaxed);
    if (block->size == g_page_size.load(std::memory_order_acquire)) {
        ThreadPages &tp = thread_pages();
        if (tp.keepDepth > 0 && !tp.closed && tp.keptCount < kKeptPageLimit) {
            hide_page(block);
            block->next = tp.kept;
            tp.kept = block;
            tp.keptCount++;
            return;
        }
    }
    if (block->size != g_page_size.load(std::memory_order_acquire) || !take_pool_slot()) {
        std::free(block);
        return;
    }
    hide_page(block);
    ThreadPages &tp = thread_pages();
    if (!tp.closed && tp.count < kThreadPageLimit) {
        block->next = tp.head;
        tp.head = block;
        tp.count++;
        return;
    }
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    push_shared_locked(block);
}

// A pooled page of the current size, from the thread's list or else the shared one; null
// when there is none.
ION_ALLOCATION_CHAIN *pooled_page(SIZE size)
{
    ThreadPages &tp = thread_pages();
    while (tp.kept) {
        ION_ALLOCATION_CHAIN *page = tp.kept;
        tp.kept = page->next;
        tp.keptCount--;
        if (page->size == size) return page;
        free_pooled(page);
    }
    while (tp.head) {
        ION_ALLOCATION_CHAIN *page = tp.head;
        tp.head = page->next;
        tp.count--;
        g_pooled.fetch_sub(1, std::memory_order_relaxed);
        if (page->size == size) return page;
        free_pooled(page);
    }
    if (g_pooled.load(std::memory_order_relaxed) <= 0) return nullptr;
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    ION_ALLOCATION_CHAIN *page = g_ion_alloc_page_list.head;
    if (!page) return nullptr;
    g_ion_alloc_page_list.head = page->next;
    g_ion_alloc_page_list.page_count--;
    g_pooled.fetch_sub(1, std::memory_order_relaxed);
    return page;
}

// Rounds a request up to the alignment; -1 when negative or overflowing.
int64_t round_request(SIZE size)
{
    if (size < 0) return -1;
    int64_t n = (int64_t)ION_ALLOC_ROUND((size_t)size);
    if (n > INT32_MAX - ION_ALLOC_HEADER_SIZE) return -1;
    return n;
}

}  // namespace

ION_ALLOC_POOL_STATE ion_allocation_pool_state(void)
{
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    return {g_ion_alloc_page_list.page_size, g_pooled.load(std::memory_order_relaxed),
            g_ion_alloc_page_list.page_limit};
}

int64_t ion_allocation_live_blocks(void)
{
    return g_live_blocks.load(std::memory_order_relaxed);
}

int64_t ion_allocation_blocks_made(void)
{
    return g_blocks_made.load(std::memory_order_relaxed);
}

int64_t ion_allocation_block_bytes(void)
{
    return g_block_bytes.load(std::memory_order_relaxed);
}

void ion_allocation_set_page_size(SIZE page_size, SIZE page_limit)
{
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    if (g_ion_alloc_page_list.page_size != -1) return;
    if (page_size < ION_ALLOC_MIN_PAGE_SIZE) page_size = ION_ALLOC_MIN_PAGE_SIZE;
    g_ion_alloc_page_list.page_size = page_size;
    g_ion_alloc_page_list.page_limit = page_limit;
    g_page_limit.store(page_limit, std::memory_order_relaxed);
    g_page_size.store(page_size, std::memory_order_release);
}

void ion_allocation_init_block(ION_ALLOCATION_CHAIN *block, size_t size)
{
    block->size = (intptr_t)size;
    block->next = nullptr;
    block->chain = nullptr;
    block->position = (BYTE *)ION_ALLOC_BLOCK_TO_USER(block);
    block->limit = (BYTE *)block + size;
}

ION_ALLOCATION_CHAIN *ion_allocation_get_page(void)
{
    const size_t size = (size_t)page_size_now();
    ION_ALLOCATION_CHAIN *page = pooled_page((SIZE)size);
    if (page) {
        show_page(page);
    } else {
        page = (ION_ALLOCATION_CHAIN *)std::malloc(size);
        if (!page) return nullptr;
    }
    count_block(size);
    ion_allocation_init_block(page, size);
    return page;
}

ION_ALLOCATION_CHAIN *ion_allocation_new_block(SIZE min_needed)
{
    if (min_needed < 0 || min_needed > INT32_MAX - ION_ALLOC_HEADER_SIZE) return nullptr;
    size_t block_size = (size_t)min_needed + (size_t)ION_ALLOC_HEADER_SIZE;
    if (block_size > (size_t)page_size_now()) {
        auto *block = (ION_ALLOCATION_CHAIN *)std::malloc(block_size);
        if (!block) return nullptr;
        count_block(block_size);
        ion_allocation_init_block(block, block_size);
        return block;
    }
    return ion_allocation_get_page();
}

void ion_allocation_return_page(ION_ALLOCATION_CHAIN *page)
{
    if (!page) return;
    release_block(page);
}

void ion_allocation_free_block(ION_ALLOCATION_CHAIN *block)
{
    ion_allocation_return_page(block);
}

namespace {

BYTE *take_from_block(ION_ALLOCATION_CHAIN *block, SIZE size)
{
    if (!block || size < 0 || block->limit - block->position < size) return nullptr;
    BYTE *p = block->position;
    block->position += size;
    return p;
}

}  // namespace

void *ion_allocation_alloc_from_block(ION_ALLOCATION_CHAIN *block, SIZE size)
{
    BYTE *p = take_from_block(block, size);
    if (p) std::memset(p, 0, (size_t)size);
    return p;
}

void *ion_allocation_alloc_owner(SIZE size)
{
    int64_t n = round_request(size);
    if (n < 0) return nullptr;
    ION_ALLOCATION_CHAIN *block = ion_allocation_new_block((SIZE)n);
    if (!block) return nullptr;
    return ion_allocation_alloc_from_block(block, (SIZE)n);
}

bool ion_allocation_rewind_owner(void *owner, SIZE head_size)
{
    ION_ALLOCATION_CHAIN *first = ION_ALLOC_USER_TO_BLOCK(owner);
    if (first->chain) return false;
    first->position = (BYTE *)owner + ION_ALLOC_ROUND((size_t)head_size);
    return true;
}

namespace {

BYTE *owner_bytes(hOWNER owner, SIZE size)
{
    if (!owner) return nullptr;
    int64_t n64 = round_request(size);
    if (n64 < 0) return nullptr;
    SIZE n = (SIZE)n64;
    ION_ALLOCATION_CHAIN *first = ION_ALLOC_USER_TO_BLOCK(owner);
    if (first->limit - first->position >= n) return take_from_block(first, n);
    ION_ALLOCATION_CHAIN *head = first->chain;
    if (head && head->limit - head->position >= n) return take_from_block(head, n);

    ION_ALLOCATION_CHAIN *block = ion_allocation_new_block(n);
    if (!block) return nullptr;
    bool oversize = block->size > page_size_now();
    if (oversize && head) {
        // keep the partly used chain head first so it goes on serving small requests
        block->next = head->next;
        head->next = block;
    } else {
        block->next = head;
        first->chain = block;
    }
    return take_from_block(block, n);
}

}  // namespace

void *ion_allocation_alloc_with_owner(hOWNER owner, SIZE size)
{
    BYTE *p = owner_bytes(owner, size);
    if (p) std::memset(p, 0, (size_t)ION_ALLOC_ROUND((size_t)size));
    return p;
}

void *ion_allocation_alloc_unzeroed_with_owner(void *owner, SIZE size)
{
    return owner_bytes(owner, size);
}

void ion_free_owner(hOWNER owner)
{
    if (!owner) return;
    ION_ALLOCATION_CHAIN *first = ION_ALLOC_USER_TO_BLOCK(owner);
    ION_ALLOCATION_CHAIN *block = first->chain;
    while (block) {
        ION_ALLOCATION_CHAIN *next = block->next;
        release_block(block);
        block = next;
    }
    release_block(first);
}

iERR ion_allocation_copy_string(hOWNER owner, ION_STRING *dst, ION_STRING *src)
{
    if (!owner || !dst || !src) return ion_fail(IERR_INVALID_ARG);
    if (!src->value) {
        dst->value = nullptr;
        dst->length = 0;
        return IERR_OK;
    }
    if (src->length < 0) return ion_fail(IERR_INVALID_ARG);
    if (dst->value && dst->length >= src->length) {
        std::memmove(dst->value, src->value, (size_t)src->length);
    } else {
        BYTE *buf = (BYTE *)ion_allocation_alloc_with_owner(owner, src->length);
        if (!buf) return ion_fail(IERR_NO_MEMORY);
        std::memcpy(buf, src->value, (size_t)src->length);
        dst->value = buf;
    }
    dst->length = src->length;
    return IERR_OK;
}

void ion_allocation_keep_thread_pages(BOOL keep)
{
    ThreadPages &tp = thread_pages();
    if (keep) {
        tp.keepDepth++;
        return;
    }
    if (tp.keepDepth > 0 && --tp.keepDepth == 0) tp.freeKept();
}

void ion_allocation_release_pool(void)
{
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    ION_ALLOCATION_CHAIN *page = g_ion_alloc_page_list.head;
    while (page) {
        ION_ALLOCATION_CHAIN *next = page->next;
        free_pooled(page);
        page = next;
    }
    g_ion_alloc_page_list.head = nullptr;
    g_ion_alloc_page_list.page_count = 0;
    g_ion_alloc_page_list.page_size = -1;
    // The threads' lists are of the pool released: each thread frees its own at its next use.
    const uint64_t now = g_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
    t_pages.renew(now);
    g_pooled.store(0, std::memory_order_relaxed);
    g_page_size.store(-1, std::memory_order_release);
}
