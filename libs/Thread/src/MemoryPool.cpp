/*
 * Pools of equal-sized elements carved from pages, where each page is one tracked block whose free
 * slots are chained through their own bytes. A table of pages sorted by address lets a pointer be
 * matched to its page by binary search. MemoryPoolSingle also links its pages in a ring, which
 * alloc walks for a free slot; its table, ring and use counts change together under its mutex. The
 * process-wide pool is published through one atomic pointer.
 */
#include "MemoryPool.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace quorsdk {

namespace {

void unlinkPage(MemoryPage *page)
{
    page->prev->next = page->next;
    page->next->prev = page->prev;
    page->next = page->prev = page;
}

void sortPages(MemoryPage **pages, uint32_t count)
{
    // std::less orders pointers into unrelated blocks consistently, and findPage searches with the
    // same order.
    if (count > 1) std::sort(pages, pages + count, std::less<MemoryPage *>());
}

}  // namespace

std::size_t memoryPageStride(uint32_t elementSize)
{
    // A free slot stores the link to the next one, so it must hold at least a pointer. Rounding to
    // 16 keeps the slots evenly aligned: a 20-byte element takes (20 + 15) & ~15 = 32 bytes.
    std::size_t size = std::max<std::size_t>(elementSize, sizeof(void *));
    return (size + 15) & ~std::size_t(15);
}

unsigned char *memoryPageFirstElement(MemoryPage *page)
{
    return reinterpret_cast<unsigned char *>(page) + kPageHeaderSize;
}

// Builds a page with all slots free and links it just before the neighbour, or in a ring of its
// own when there is none. On null the ring is unchanged. Entering the page in a table is left to
// the caller.
MemoryPage *newMemoryPool_page(MemoryPage *neighbour, uint32_t elementSize, uint32_t elementCount)
{
    if (elementCount == 0) return nullptr;
    std::size_t stride = memoryPageStride(elementSize);
    uint64_t bytes = kPageHeaderSize + static_cast<uint64_t>(stride) * elementCount;
    if (bytes > kTrackedMaxSize) return nullptr;
    auto *page = static_cast<MemoryPage *>(
        trackedAlloc(static_cast<std::size_t>(bytes), "newMemoryPool_page", static_cast<int>(elementSize)));
    if (!page) return nullptr;
    unsigned char *first = memoryPageFirstElement(page);
    page->end = first + stride * elementCount;
    page->elementSize = elementSize;
    page->elementCount = elementCount;
    page->useCount = 0;
    page->freeHead = first;
    // Chains the slots in address order: three slots of 32 bytes get the links first + 32, first +
    // 64 and null.
    for (uint32_t i = 0; i < elementCount; ++i) {
        unsigned char *element = first + stride * i;
        void *link = (i + 1 < elementCount) ? element + stride : nullptr;
        std::memcpy(element, &link, sizeof link);
    }
    if (neighbour) {
        page->next = neighbour;
        page->prev = neighbour->prev;
        neighbour->prev = page;
        page->prev->next = page;
    } else {
        page->next = page->prev = page;
    }
    return page;
}

// ---- MemoryPoolBase

MemoryPoolBase::MemoryPoolBase(uint32_t capacity) : m_pages(nullptr), m_pageCount(0), m_capacity(0)
{
    // If this allocation fails the capacity stays 0, and addAdditionalPage starts again from one
    // entry.
    if (capacity > 0) {
        m_pages = static_cast<MemoryPage **>(
            trackedAlloc(sizeof(MemoryPage *) * std::size_t(capacity), "MemoryPoolBase", static_cast<int>(capacity)));
        if (m_pages) {
            m_capacity = capacity;
            std::memset(m_pages, 0, sizeof(MemoryPage *) * std::size_t(capacity));
        }
    }
}

MemoryPoolBase::~MemoryPoolBase()
{
    trackedFree(m_pages);
}

// A full table doubles, so 24 entries become 48 and 0 become 1. On false the old table is intact
// and the page still belongs to the caller.
bool MemoryPoolBase::addAdditionalPage(MemoryPage *page)
{
    if (!page) return false;
    if (m_pageCount == m_capacity) {
        uint64_t doubled = m_capacity ? uint64_t(m_capacity) * 2 : 1;
        if (doubled > 0xFFFFFFFFu || doubled * sizeof(MemoryPage *) > kTrackedMaxSize) return false;
        uint32_t newCapacity = static_cast<uint32_t>(doubled);
        auto *pages = static_cast<MemoryPage **>(trackedAlloc(sizeof(MemoryPage *) * std::size_t(newCapacity),
                                                              "MemoryPoolBase::addAdditionalPage",
                                                              static_cast<int>(newCapacity)));
        if (!pages) return false;
        std::memset(pages, 0, sizeof(MemoryPage *) * std::size_t(newCapacity));
        if (m_pageCount) std::memcpy(pages, m_pages, sizeof(MemoryPage *) * m_pageCount);
        trackedFree(m_pages);
        m_pages = pages;
        m_capacity = newCapacity;
    }
    m_pages[m_pageCount++] = page;
    sortPages(m_pages, m_pageCount);
    return true;
}

void MemoryPoolBase::removePage(MemoryPage *page)
{
    for (uint32_t i = 0; i < m_pageCount; ++i) {
        if (m_pages[i] != page) continue;
        uint32_t last = m_pageCount - 1;
        // Filling the gap with the last entry breaks the order, which the sort below restores for
        // findPage.
        m_pages[i] = m_pages[last];
        m_pages[last] = nullptr;
        m_pageCount = last;
        sortPages(m_pages, m_pageCount);
        return;
    }
}

// Needs the sorted table. With pages at 1000, 5000 and 9000, address 6000 stops the search at
// 9000, so 5000 is the candidate and its slot area decides. With one page the range is empty and
// that page is the candidate.
MemoryPage *MemoryPoolBase::findPage(const void *address) const
{
    if (m_pageCount == 0 || !address) return nullptr;
    auto *target = reinterpret_cast<MemoryPage *>(const_cast<void *>(address));
    // First page (from the second entry on) not below the address; the candidate is the
    // entry before it.
    MemoryPage **pos = std::lower_bound(m_pages + 1, m_pages + m_pageCount, target,
                                        std::less<MemoryPage *>());
    MemoryPage *candidate = *(pos - 1);
    auto *a = static_cast<const unsigned char *>(address);
    if (a >= memoryPageFirstElement(candidate) && a < candidate->end) return candidate;
    return nullptr;
}

// ---- MemoryPoolSingle

MemoryPoolSingle::MemoryPoolSingle(uint32_t elementSize, uint32_t elementsPerPage)
    : MemoryPoolBase(24), m_current(nullptr), m_pinned(nullptr)
{
    MemoryPage *page = newMemoryPool_page(nullptr, elementSize, elementsPerPage);
    if (!page) return;
    if (!addAdditionalPage(page)) {
        trackedFree(page);
        return;
    }
    // This extra use keeps the count above 0 when all elements are back, so giveBack does not
    // release the pinned page.
    page->useCount = 1;
    m_current = m_pinned = page;
}

MemoryPoolSingle::~MemoryPoolSingle()
{
    // Only pages without outstanding elements are released; the others stay allocated.
    for (uint32_t i = 0; i < m_pageCount; ++i) {
        MemoryPage *page = m_pages[i];
        uint32_t idle = (page == m_pinned) ? 1 : 0;
        if (page->useCount == idle) {
            trackedFree(page);
            m_pages[i] = nullptr;
        }
    }
}

// Accepts only the exact start of a slot: with a stride of 32, offset 64 passes and 70 gives null.
// Callers hold m_mutex because the table is read.
MemoryPage *MemoryPoolSingle::ownerOf(const void *address) const
{
    MemoryPage *page = findPage(address);
    if (!page) return nullptr;
    std::size_t offset = static_cast<std::size_t>(static_cast<const unsigned char *>(address) -
                                                  memoryPageFirstElement(page));
    return offset % memoryPageStride(page->elementSize) == 0 ? page : nullptr;
}

// Serves only the exact element size. It tries the current page, then the other pages backwards
// round the ring, then a new page; whichever serves becomes the current one.
void *MemoryPoolSingle::alloc(std::size_t size)
{
    // The pinned page never changes, so its element size is read without the lock.
    if (!m_pinned || size != m_pinned->elementSize) return nullptr;
    ScopedMutexLock lock(&m_mutex);
    MemoryPage *page = m_current;
    if (!page) return nullptr;
    MemoryPage *made = nullptr;
    if (!page->freeHead) {
        MemoryPage *visited = page;
        MemoryPage *walk = page->prev;
        page = nullptr;
        // When the walk finds nothing, visited is the page following m_current in the ring, so a
        // new page is linked between those two.
        while (walk != m_current) {
            if (walk->freeHead) {
                page = walk;
                break;
            }
            visited = walk;
            walk = walk->prev;
        }
        if (!page) {
            made = newMemoryPool_page(visited, visited->elementSize, visited->elementCount);
            if (!made) return nullptr;
            if (!addAdditionalPage(made)) {
                unlinkPage(made);
                trackedFree(made);
                return nullptr;
            }
            page = made;
        }
    }
    void *element = page->freeHead;
    void *link;
    std::memcpy(&link, element, sizeof link);
    page->freeHead = link;
    page->useCount += 1;
    m_current = page;
    return element;
}

void MemoryPoolSingle::giveBack(MemoryPage *page, void *element)
{
    page->useCount -= 1;
    if (page->useCount == 0) {
        // m_current has to move before unlinkPage, which resets the page's links to itself.
        if (page == m_current) m_current = (page->prev != page) ? page->prev : nullptr;
        unlinkPage(page);
        removePage(page);
        trackedFree(page);
        return;
    }
    void *link = page->freeHead;
    std::memcpy(element, &link, sizeof link);
    page->freeHead = element;
}

bool MemoryPoolSingle::free(void *address)
{
    ScopedMutexLock lock(&m_mutex);
    MemoryPage *page = ownerOf(address);
    if (!page) return false;
    giveBack(page, address);
    return true;
}

// A size that fits the slot keeps the address. A larger one moves the content to an sdkAlloc block
// outside the pool, which is released with sdkFree, as free() here answers false for it. If that
// allocation fails, the element stays valid.
void *MemoryPoolSingle::realloc(void *address, std::size_t size)
{
    uint32_t elementSize;
    {
        ScopedMutexLock lock(&m_mutex);
        MemoryPage *page = ownerOf(address);
        if (!page) return nullptr;
        elementSize = page->elementSize;
    }
    if (size <= elementSize) return address;
    void *block = sdkAlloc(size, "MemoryPoolSingle::realloc", 1);
    if (!block) return nullptr;
    std::memcpy(block, address, elementSize);
    // The lock was not held during the allocation and copy, so the owner is looked up afresh.
    ScopedMutexLock lock(&m_mutex);
    MemoryPage *page = ownerOf(address);
    if (page) giveBack(page, address);
    return block;
}

// ---- GlobalMemoryPool

namespace {
std::atomic<GlobalMemoryPool *> g_globalPool{nullptr};
}

GlobalMemoryPool::GlobalMemoryPool() : index(120)
{
    std::memset(reserved, 0, sizeof reserved);
}

GlobalMemoryPool::~GlobalMemoryPool()
{
    for (uint32_t i = 0; i < index.pageCount(); ++i) {
        MemoryPage *page = index.pageAt(i);
        if (page && page->useCount == 0) trackedFree(page);
    }
}

GlobalMemoryPool *getGlobalMemoryPool()
{
    return g_globalPool.load(std::memory_order_acquire);
}

void initAllocationTracking()
{
    if (g_globalPool.load(std::memory_order_acquire)) return;
    GlobalMemoryPool *pool = new GlobalMemoryPool();
    GlobalMemoryPool *expected = nullptr;
    // Another thread may have published a pool since the check above; the one that loses the
    // exchange deletes its own.
    if (pool && !g_globalPool.compare_exchange_strong(expected, pool)) delete pool;
}

void releaseAllocationTracking()
{
    delete g_globalPool.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace quorsdk
