#pragma once

// Counts the heap allocations of a whole program, for tests and benchmarks that show a path allocates
// nothing. Replaces the global operator new and delete: include it in exactly one source file of a
// program, and only in a program that wants every allocation counted.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace lumagrid::testing {
inline std::atomic<std::uint64_t> gHeapAllocations{0};

// Allocations made by the program so far.
inline std::uint64_t HeapAllocations() {
    return gHeapAllocations.load(std::memory_order_relaxed);
}
} // namespace lumagrid::testing

// GCC cannot see that the replaced operator new and delete pair malloc with free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    lumagrid::testing::gHeapAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
