// Fixed-size-element memory pools over the tracked allocator, and the process-wide
// pool object that exists between SDK start and end.
#ifndef QUORSDK_MEMORYPOOL_H
#define QUORSDK_MEMORYPOOL_H

#include <cstddef>
#include <cstdint>

#include "Mutex.h"
#include "SDKExport.h"
#include "SDKMemory.h"

namespace quorsdk {

// Header of a pool page; the elements follow it contiguously. A free element's first
// pointer-sized word links to the next free element.
struct MemoryPage {
    MemoryPage *next;       // ring of the pool's pages
    MemoryPage *prev;
    void *freeHead;         // first free element, null when the page is full
    unsigned char *end;     // just past the last element
    uint32_t elementSize;   // bytes per element as requested
    uint32_t elementCount;  // elements per page
    uint32_t useCount;      // elements handed out (plus one on a pinned page)
};

// Elements start this far into a page and are spaced so that each is 16-byte aligned.
constexpr std::size_t kPageHeaderSize = (sizeof(MemoryPage) + 15) & ~std::size_t(15);
QUORSDK_API std::size_t memoryPageStride(uint32_t elementSize);
QUORSDK_API unsigned char *memoryPageFirstElement(MemoryPage *page);

// A new page of elementCount elements, linked just before neighbour in its ring (or a
// ring of its own without one). Null for 0 elements, an oversized page or a failed
// allocation.
QUORSDK_API MemoryPage *newMemoryPool_page(MemoryPage *neighbour, uint32_t elementSize,
                                           uint32_t elementCount);

// The page index of a pool, sorted ascending by page address.
class QUORSDK_API MemoryPoolBase {
public:
    QUORSDK_DECLARE_ALLOCATION
    explicit MemoryPoolBase(uint32_t capacity);
    ~MemoryPoolBase();
    MemoryPoolBase(const MemoryPoolBase &) = delete;
    MemoryPoolBase &operator=(const MemoryPoolBase &) = delete;

    // False when the index could not grow (the page is then not indexed).
    bool addAdditionalPage(MemoryPage *page);
    void removePage(MemoryPage *page);
    // The page whose elements contain the address, or null. Takes no lock.
    MemoryPage *findPage(const void *address) const;

    uint32_t pageCount() const { return m_pageCount; }
    uint32_t capacity() const { return m_capacity; }
    MemoryPage *pageAt(uint32_t index) const { return index < m_pageCount ? m_pages[index] : nullptr; }

protected:
    MemoryPage **m_pages;
    uint32_t m_pageCount;
    uint32_t m_capacity;
};

// A pool of elements of one size. The first page is pinned and lives as long as the pool.
class QUORSDK_API MemoryPoolSingle : public MemoryPoolBase {
public:
    MemoryPoolSingle(uint32_t elementSize, uint32_t elementsPerPage);
    ~MemoryPoolSingle();

    // Null when size is not the element size, or no element can be had.
    void *alloc(std::size_t size);
    // True when the address is an element of the pool.
    bool free(void *address);
    // The same address when size fits the element; else a block from sdkAlloc holding the
    // element's bytes, and the element goes back to the pool. Null (element kept) when
    // the address is not the pool's or the heap fails.
    void *realloc(void *address, std::size_t size);

    MemoryPage *currentPage() const { return m_current; }

private:
    // The page owning the element at address (element boundaries only), or null.
    MemoryPage *ownerOf(const void *address) const;
    void giveBack(MemoryPage *page, void *element);

    MemoryPage *m_current;
    Mutex m_mutex;
    MemoryPage *m_pinned;
};

// The process-wide pool object; nothing allocates from it.
struct QUORSDK_API GlobalMemoryPool {
    QUORSDK_DECLARE_ALLOCATION
    GlobalMemoryPool();
    ~GlobalMemoryPool();

    MemoryPoolBase index;
    unsigned char reserved[120];
    Mutex mutex;
};

// The object made by initAllocationTracking, or null.
QUORSDK_API GlobalMemoryPool *getGlobalMemoryPool();

}  // namespace quorsdk

#endif
