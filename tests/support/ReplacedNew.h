// The global allocation functions, replaced for a test program that counts
// or fails allocations. Replacing them is per program: include this in
// exactly one .cpp of it, which also defines the two functions below.
#pragma once

#include <cstddef>
#include <new>

namespace replaced_new {
// Throws std::bad_alloc when it fails.
void* Allocate(std::size_t n);
void Free(void* p) noexcept;
}  // namespace replaced_new

void* operator new(std::size_t n) { return replaced_new::Allocate(n); }
void* operator new[](std::size_t n) { return replaced_new::Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return replaced_new::Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return replaced_new::Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { replaced_new::Free(p); }
void operator delete[](void* p) noexcept { replaced_new::Free(p); }
void operator delete(void* p, std::size_t) noexcept { replaced_new::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { replaced_new::Free(p); }
