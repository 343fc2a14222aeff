// Processing allocates nothing: every heap allocation of this program is counted (operator new
// in all its forms, replaced by tests/heap/replacedheap.cpp, and malloc, calloc and realloc where
// the linker can wrap them) while blocks are processed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "tests/effect/tolvanehost.h"
#include "tests/heap/replacedheap.h"

namespace
{
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void Count()
{
  if (gCounting.load(std::memory_order_relaxed))
    gAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Counts every operator new (tests/heap/replacedheap.cpp) and lets it through.
bool CountAllocation(std::size_t)
{
  Count();
  return true;
}

// Counts the allocations made by f.
template <class F>
long AllocationsDuring(F&& f)
{
  SetHeapAllocationHook(&CountAllocation);
  gAllocations = 0;
  gCounting = true;
  f();
  gCounting = false;
  return gAllocations.load();
}
} // namespace

#if defined(TOLVANE_WRAP_MALLOC)
extern "C" {
void* __real_malloc(std::size_t n);
void* __real_calloc(std::size_t n, std::size_t size);
void* __real_realloc(void* p, std::size_t n);
void* __wrap_malloc(std::size_t n)
{
  Count();
  return __real_malloc(n);
}
void* __wrap_calloc(std::size_t n, std::size_t size)
{
  Count();
  return __real_calloc(n, size);
}
void* __wrap_realloc(void* p, std::size_t n)
{
  Count();
  return __real_realloc(p, n);
}
}
#endif

// The counting itself works, so a zero below means something.
TEST(EffectAllocations, CountingSeesAllocations)
{
  // The pointers go through volatile storage so that the allocations cannot be left out.
  EXPECT_GE(AllocationsDuring([] {
              int* volatile p = new int(3);
              delete p;
            }),
            1);
  EXPECT_GE(AllocationsDuring([] {
              double* volatile p = new (std::nothrow) double[8];
              delete[] p;
            }),
            1);
#if defined(TOLVANE_WRAP_MALLOC)
  void* (*volatile allocate)(std::size_t) = std::malloc;
  EXPECT_GE(AllocationsDuring([&] { std::free(allocate(16)); }), 1);
#endif
}

// From the first block on, at every block size (also sizes longer than the work piece), with
// parameter changes between blocks, with separate buffers and with an output that starts inside
// its input: no allocation while processing.
TEST(EffectAllocations, ProcessingAllocatesNothing)
{
  for (int size : {1, 64, 512, 1024, 1025, 4096, 10000})
  {
    SCOPED_TRACE(size);
    TolvaneHost host;
    host.Setup(44100, size);
    std::vector<double> l(size, 0.25), r(size, -0.25), ol(size), orr(size);
    std::vector<double> shared(3 * size, 0.25);
    const long count = AllocationsDuring([&] {
      for (int block = 0; block < 4; ++block)
      {
        host.Play(l.data(), r.data(), ol.data(), orr.data(), size);
        host.Play(&shared[0], &shared[2 * size], &shared[size / 3], &shared[2 * size], size);
        host.SetParam(kParamSync, block);
        host.SetParam(kParamSmooth, 10 + block);
        host.SetParam(kParamPunch, 50 + block);
        host.SetParam(kParamLength, 30 + block);
      }
      host.plug.ResetProcessing();
      host.Play(l.data(), r.data(), ol.data(), orr.data(), size);
    });
    EXPECT_EQ(count, 0);
  }
}
