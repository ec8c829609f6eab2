// Per-thread stocks of freed nodes and memory blocks, for the small objects that layout makes
// and drops by the thousand (style nodes, their property lists, containers).
#ifndef QUOR_RENDER_PROPERTY_BLOCKCACHE_H
#define QUOR_RENDER_PROPERTY_BLOCKCACHE_H

#include <array>
#include <cstddef>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QUOR_BLOCK_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QUOR_BLOCK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QUOR_BLOCK_POISON(p, n) ((void)(p), (void)(n))
#define QUOR_BLOCK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace quor {

// A per-thread stack of spare nodes (each with a `next` link), at most Max of them. Spare
// nodes are poisoned under the address sanitizer (the first PoisonSize bytes), so that a use
// after free is still reported. When the thread ends, Free takes the nodes left, and from then
// on the stock takes none: the caller frees what give refuses.
template <class Node, std::size_t Max, std::size_t PoisonSize, void (*Free)(Node *) noexcept>
class ThreadStock {
public:
    // A spare node, or null.
    static Node *take() noexcept
    {
        State &state = s_state;
        Node *node = state.head;
        if (node) {
            QUOR_BLOCK_UNPOISON(node, PoisonSize);
            state.head = node->next;
            --state.count;
        }
        return node;
    }

    // Keeps the node as a spare; false when the stock is full or its thread is ending.
    static bool give(Node *node) noexcept
    {
        State &state = s_state;
        if (state.phase == kUnused) {
            thread_local Drain drain;
            (void)drain;
            state.phase = kRunning;
        }
        if (state.phase != kRunning || state.count >= Max) return false;
        node->next = state.head;
        state.head = node;
        ++state.count;
        QUOR_BLOCK_POISON(node, PoisonSize);
        return true;
    }

private:
    enum Phase : unsigned char { kUnused, kRunning, kEnded };
    // Plain data, so that it is there before and after the thread's destructors run.
    struct State {
        Node *head;
        std::size_t count;
        Phase phase;
    };
    struct Drain {
        ~Drain()
        {
            State &state = s_state;
            state.phase = kEnded;
            while (Node *node = take()) Free(node);
        }
    };

    static thread_local State s_state;
};

template <class Node, std::size_t Max, std::size_t PoisonSize, void (*Free)(Node *) noexcept>
thread_local typename ThreadStock<Node, Max, PoisonSize, Free>::State ThreadStock<Node, Max, PoisonSize, Free>::s_state = {
    nullptr, 0, ThreadStock<Node, Max, PoisonSize, Free>::kUnused};

namespace blockcache {

struct Link {
    Link *next;
};

inline void freeBlock(Link *block) noexcept { ::operator delete(block); }

}  // namespace blockcache

// Freed memory blocks of one size, for the small objects that layout makes and drops by the
// thousand: a block comes from the global operator new and goes back to it when the thread's
// stock is full or its thread has ended; a stock keeps at most about 2 MB.
template <std::size_t Size>
class BlockCache {
    static_assert(Size >= sizeof(void *), "a block holds the link to the next one");
    static constexpr std::size_t kMaxBlocks = Size < (std::size_t(2) << 20) / 64 ? (std::size_t(2) << 20) / Size : 64;
    typedef ThreadStock<blockcache::Link, kMaxBlocks, Size, &blockcache::freeBlock> Stock;

public:
    static void *allocate()
    {
        if (blockcache::Link *block = Stock::take()) return block;
        return ::operator new(Size);
    }

    static void deallocate(void *block) noexcept
    {
        if (!Stock::give(static_cast<blockcache::Link *>(block))) ::operator delete(block);
    }
};

namespace blockcache {

const std::size_t kStep = 16;
const std::size_t kMaxSize = 1024;
const std::size_t kClasses = kMaxSize / kStep;
typedef void *(*Allocate)();
typedef void (*Deallocate)(void *) noexcept;

template <std::size_t... I>
constexpr std::array<Allocate, sizeof...(I)> allocators(std::index_sequence<I...>)
{
    return {{&BlockCache<(I + 1) * kStep>::allocate...}};
}
template <std::size_t... I>
constexpr std::array<Deallocate, sizeof...(I)> deallocators(std::index_sequence<I...>)
{
    return {{&BlockCache<(I + 1) * kStep>::deallocate...}};
}

inline constexpr std::array<Allocate, kClasses> kAllocate = allocators(std::make_index_sequence<kClasses>());
inline constexpr std::array<Deallocate, kClasses> kDeallocate = deallocators(std::make_index_sequence<kClasses>());

}  // namespace blockcache

// Blocks of any size up to 1024 bytes, from the cache of the size rounded up to a multiple
// of 16; larger ones from the global operator new. The size given back must be the one
// asked for.
class SizedBlockCache {
public:
    static void *allocate(std::size_t size)
    {
        if (size == 0 || size > blockcache::kMaxSize) return ::operator new(size);
        return blockcache::kAllocate[(size - 1) / blockcache::kStep]();
    }
    static void deallocate(void *block, std::size_t size) noexcept
    {
        if (size == 0 || size > blockcache::kMaxSize) {
            ::operator delete(block);
            return;
        }
        blockcache::kDeallocate[(size - 1) / blockcache::kStep](block);
    }
};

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
