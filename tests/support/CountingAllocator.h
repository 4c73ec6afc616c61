// Counts the allocations made while a test asks for it. Replacing the global
// allocation functions is per program: include this in exactly one .cpp of a
// test program.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

#include "ReplacedNew.h"

namespace counting_allocator {
inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};

inline void* Allocate(std::size_t n) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

// The allocations that f made.
template <class F>
long Count(F&& f) {
    allocations = 0;
    counting = true;
    f();
    counting = false;
    return allocations.load();
}
}  // namespace counting_allocator

namespace replaced_new {
void* Allocate(std::size_t n) { return counting_allocator::Allocate(n); }
void Free(void* p) noexcept { std::free(p); }
}  // namespace replaced_new
