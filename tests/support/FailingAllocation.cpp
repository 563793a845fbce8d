#include "support/FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Replacing the aligned forms of `new` and `delete` here replaces them for the whole test program
// that links this file, as the language allows. They allocate as the standard library's own do.

namespace {

constexpr std::size_t PageSize = 4096;
std::atomic<bool> FailNext{false};

void* Allocate(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    if (align >= PageSize && FailNext.exchange(false)) throw std::bad_alloc();
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + align - 1) / align * align;
    void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

void FailNextPageAlignedAllocation() { FailNext = true; }

bool PageAlignedAllocationFailurePending() { return FailNext; }

void* operator new(std::size_t size, std::align_val_t alignment) {
    return Allocate(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return Allocate(size, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
