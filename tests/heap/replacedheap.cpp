// The global operator new and delete of a test program, on malloc and free, asking the hook of
// replacedheap.h about every allocation.
#include "tests/heap/replacedheap.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{
// The hook in force; null lets every allocation through.
std::atomic<HeapAllocationHook> gHook{nullptr};

bool Allowed(std::size_t n)
{
  // A hook that returns false makes the allocation fail as if memory ran out.
  const HeapAllocationHook hook = gHook.load(std::memory_order_relaxed);
  return !hook || hook(n);
}

void* Allocate(std::size_t n)
{
  if (!Allowed(n))
    return nullptr;
  // A request for zero bytes asks malloc for one, so the result is not null and the throwing forms
  // do not throw.
  return std::malloc(n ? n : 1);
}

void* AllocateAligned(std::size_t n, std::size_t alignment)
{
  if (!Allowed(n))
    return nullptr;
  // With at least pointer alignment, the slot just before the aligned block is itself aligned for
  // a pointer.
  if (alignment < sizeof(void*))
    alignment = sizeof(void*);
  // Over-allocate and keep the original pointer just before the aligned block.
  void* raw = std::malloc(n + alignment + sizeof(void*));
  if (!raw)
    return nullptr;
  uintptr_t p = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
  // Rounds up to the next multiple of the power-of-two alignment. For example, with raw at 0x1008,
  // 8-byte pointers and alignment 32, p goes 0x1010 then 0x1020, and the slot at 0x1018 stays
  // inside the block. The extra alignment bytes cover the rounding.
  p = (p + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
  reinterpret_cast<void**>(p)[-1] = raw;
  return reinterpret_cast<void*>(p);
}

// Takes only pointers from AllocateAligned, and frees the malloc pointer stored before them.
void FreeAligned(void* p)
{
  if (p)
    std::free(reinterpret_cast<void**>(p)[-1]);
}

void* OrThrow(void* p)
{
  // The throwing forms turn a refused or failed allocation into bad_alloc; the nothrow forms
  // return null instead.
  if (!p)
    throw std::bad_alloc();
  return p;
}
} // namespace

HeapAllocationHook SetHeapAllocationHook(HeapAllocationHook hook)
{
  // Returns the previous hook, so a caller can put it back.
  return gHook.exchange(hook);
}

// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) { return OrThrow(Allocate(n)); }
void* operator new[](std::size_t n) { return OrThrow(Allocate(n)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return OrThrow(AllocateAligned(n, static_cast<std::size_t>(a))); }
void* operator new[](std::size_t n, std::align_val_t a) { return OrThrow(AllocateAligned(n, static_cast<std::size_t>(a))); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
  return AllocateAligned(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
  return AllocateAligned(n, static_cast<std::size_t>(a));
}
// Unaligned blocks come straight from malloc, so they go straight to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// Aligned blocks must go through FreeAligned, never plain free.
void operator delete(void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }

#pragma GCC diagnostic pop
