#include "failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace failing {
namespace {

std::atomic<bool> s_armed{false};
std::atomic<uint64_t> s_seen{0};
std::atomic<bool> s_failed{false};
uint64_t s_first = 0;
uint64_t s_end = 0;  // 0: no end

// Whether this allocation is one to fail.
bool Fails() {
    if (!s_armed.load(std::memory_order_acquire)) return false;
    const uint64_t index = s_seen.fetch_add(1, std::memory_order_relaxed);
    if (index < s_first || (s_end != 0 && index >= s_end)) return false;
    s_failed.store(true, std::memory_order_relaxed);
    return true;
}

void* Allocate(std::size_t size) {
    if (Fails()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (Fails()) return nullptr;
    const std::size_t align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

}  // namespace

void FailAllocations(uint64_t first, uint64_t count) {
    s_armed.store(false, std::memory_order_release);
    s_seen.store(0, std::memory_order_relaxed);
    s_failed.store(false, std::memory_order_relaxed);
    s_first = first;
    s_end = count == 0 ? 0 : first + count;
    s_armed.store(true, std::memory_order_release);
}

bool StopFailing() {
    s_armed.store(false, std::memory_order_release);
    return s_failed.load(std::memory_order_relaxed);
}

}  // namespace failing

void* operator new(std::size_t size) {
    if (void* p = failing::Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return failing::Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return failing::Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = failing::AllocateAligned(size, alignment)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return failing::AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return failing::AllocateAligned(size, alignment);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
