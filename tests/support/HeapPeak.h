// Test support: the most heap memory a stretch of code held beyond what was held when it
// began, counted at every allocation and release of the process: through the sanitizers'
// allocation hooks in the sanitizer builds, over glibc's own allocator otherwise. It
// defines the hooks, so it is included by one source file of a test program.
#ifndef FOLIMOR_TESTS_HEAPPEAK_H
#define FOLIMOR_TESTS_HEAPPEAK_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FOLIMOR_HEAP_PEAK_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FOLIMOR_HEAP_PEAK_HOOKS 1
#endif
#endif

#ifdef FOLIMOR_HEAP_PEAK_HOOKS
// The sanitizer runtimes' allocator interface.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *);
#else
#include <malloc.h>
#endif

namespace folimor_test {
namespace heap_peak {

std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_held{0};
std::atomic<int64_t> g_most{0};

void added(size_t bytes)
{
    int64_t held = g_held.fetch_add(int64_t(bytes), std::memory_order_relaxed) + int64_t(bytes);
    int64_t most = g_most.load(std::memory_order_relaxed);
    while (held > most && !g_most.compare_exchange_weak(most, held, std::memory_order_relaxed)) {
    }
}

void removed(size_t bytes) { g_held.fetch_sub(int64_t(bytes), std::memory_order_relaxed); }

#ifdef FOLIMOR_HEAP_PEAK_HOOKS
void onMalloc(const volatile void *, size_t size)
{
    if (g_counting.load(std::memory_order_relaxed)) added(size);
}

void onFree(const volatile void *pointer)
{
    if (pointer && g_counting.load(std::memory_order_relaxed))
        removed(__sanitizer_get_allocated_size(pointer));
}

void install()
{
    static bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    (void)installed;
}
#else
void install() {}
#endif

}  // namespace heap_peak

// Counts from its making to its end; one at a time.
class HeapPeak {
public:
    HeapPeak()
    {
        heap_peak::install();
        heap_peak::g_held = 0;
        heap_peak::g_most = 0;
        heap_peak::g_counting = true;
    }
    ~HeapPeak() { heap_peak::g_counting = false; }
    HeapPeak(const HeapPeak &) = delete;
    HeapPeak &operator=(const HeapPeak &) = delete;

    // The most bytes held at once beyond the start, so far.
    int64_t most() const { return heap_peak::g_most.load(); }
};

}  // namespace folimor_test

#ifndef FOLIMOR_HEAP_PEAK_HOOKS
// Over glibc's allocator, sizes as it rounds them.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);

void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    if (p && folimor_test::heap_peak::g_counting.load(std::memory_order_relaxed))
        folimor_test::heap_peak::added(malloc_usable_size(p));
    return p;
}

void *calloc(size_t count, size_t size)
{
    void *p = __libc_calloc(count, size);
    if (p && folimor_test::heap_peak::g_counting.load(std::memory_order_relaxed))
        folimor_test::heap_peak::added(malloc_usable_size(p));
    return p;
}

void *realloc(void *old, size_t size)
{
    bool counting = folimor_test::heap_peak::g_counting.load(std::memory_order_relaxed);
    size_t before = old && counting ? malloc_usable_size(old) : 0;
    void *p = __libc_realloc(old, size);
    if (counting && (p || size == 0)) {
        folimor_test::heap_peak::removed(before);
        if (p) folimor_test::heap_peak::added(malloc_usable_size(p));
    }
    return p;
}

void free(void *p)
{
    if (p && folimor_test::heap_peak::g_counting.load(std::memory_order_relaxed))
        folimor_test::heap_peak::removed(malloc_usable_size(p));
    __libc_free(p);
}
}
#endif

#endif
