#pragma once

// Counts every C++ heap allocation of the test program that includes this
// header, so that a test can read the count around the one call it looks at.
// It replaces the program's operator new and delete: include it in exactly
// one source file of a program.

#include <atomic>
#include <cstdlib>
#include <new>

namespace yqtest {
inline std::atomic<long> g_allocations{0};
} // namespace yqtest

void *operator new(std::size_t size) {
    yqtest::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// gcc takes the free() of a pointer from the (replaced) operator new for a
// mismatch once it inlines the pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace yqtest {

// Heap allocations made while fn runs.
template <class Fn> long AllocationsOf(Fn &&fn) {
    const long before = g_allocations.load();
    fn();
    return g_allocations.load() - before;
}

} // namespace yqtest
