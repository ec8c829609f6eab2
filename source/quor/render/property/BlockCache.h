// Per-thread caches of freed memory blocks of one size, for the small objects that layout
// makes and drops by the thousand (style nodes, their property lists, table cells). A
// block comes from the global operator new and goes back to it when the cache is full or
// its thread has ended; a cache keeps at most about 2 MB. Under the address sanitizer the
// cached blocks are poisoned, so that a use after free is still reported.
#ifndef QUOR_RENDER_PROPERTY_BLOCKCACHE_H
#define QUOR_RENDER_PROPERTY_BLOCKCACHE_H

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QUOR_BLOCK_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QUOR_BLOCK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QUOR_BLOCK_POISON(p, n) ((void)(p), (void)(n))
#define QUOR_BLOCK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace quor {

template <std::size_t Size>
class BlockCache {
    static_assert(Size >= sizeof(void *), "a block holds the link to the next one");

public:
    static void *allocate()
    {
        State &state = s_state;
        if (Link *block = state.head) {
            QUOR_BLOCK_UNPOISON(block, Size);
            state.head = block->next;
            --state.count;
            return block;
        }
        return ::operator new(Size);
    }

    static void deallocate(void *block) noexcept
    {
        State &state = s_state;
        if (state.phase == kUnused) start(state);
        if (state.phase != kRunning || state.count >= kMaxBlocks) {
            ::operator delete(block);
            return;
        }
        Link *link = static_cast<Link *>(block);
        link->next = state.head;
        state.head = link;
        ++state.count;
        QUOR_BLOCK_POISON(block, Size);
    }

private:
    static constexpr std::size_t kMaxBlocks = Size < (std::size_t(2) << 20) / 64 ? (std::size_t(2) << 20) / Size : 64;
    enum Phase : unsigned char { kUnused, kRunning, kEnded };
    struct Link {
        Link *next;
    };
    // Plain data, so that it is there before and after the thread's destructors run.
    struct State {
        Link *head;
        std::size_t count;
        Phase phase;
    };
    // Gives the cached blocks back when the thread ends; from then on blocks are freed at once.
    struct Drain {
        ~Drain()
        {
            State &state = s_state;
            state.phase = kEnded;
            while (Link *block = state.head) {
                QUOR_BLOCK_UNPOISON(block, Size);
                state.head = block->next;
                ::operator delete(block);
            }
            state.count = 0;
        }
    };

    static void start(State &state)
    {
        thread_local Drain drain;
        (void)drain;
        state.phase = kRunning;
    }

    static thread_local State s_state;
};

template <std::size_t Size>
thread_local typename BlockCache<Size>::State BlockCache<Size>::s_state = {nullptr, 0, BlockCache<Size>::kUnused};

// An allocator over the caches: single objects of a type come from the cache of its size,
// arrays from the global operator new.
template <class T>
class CachedAllocator {
public:
    typedef T value_type;

    CachedAllocator() noexcept {}
    template <class U>
    CachedAllocator(const CachedAllocator<U> &) noexcept
    {
    }

    T *allocate(std::size_t n)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the global operator new aligns the blocks");
        if (n == 1) return static_cast<T *>(BlockCache<sizeof(T)>::allocate());
        return static_cast<T *>(::operator new(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t n) noexcept
    {
        if (n == 1)
            BlockCache<sizeof(T)>::deallocate(p);
        else
            ::operator delete(p);
    }

    template <class U>
    struct rebind {
        typedef CachedAllocator<U> other;
    };
    template <class U>
    bool operator==(const CachedAllocator<U> &) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const CachedAllocator<U> &) const noexcept
    {
        return false;
    }
};

}  // namespace quor

#endif
