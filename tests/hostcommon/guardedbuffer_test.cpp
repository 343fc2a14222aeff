// Guarded host memory: reads and writes past the end are caught and named, the buffer itself is
// fully usable, and a caught overrun does not end the program.
#include "guardedbuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <emmintrin.h>
#include <thread>

namespace {

// Kept out of line so the compiler cannot see through the accesses.
__attribute__((noinline)) void WriteAt(volatile char* p, size_t i, char v) { p[i] = v; }
__attribute__((noinline)) char ReadAt(const volatile char* p, size_t i) { return p[i]; }

TEST(GuardedBuffer, TheWholeBufferIsUsableAndZeroed)
{
  for (size_t size : {1u, 8u, 24u, 4095u, 4096u, 4097u, 10000u})
  {
    GuardedBuffer b(size, "b");
    ASSERT_NE(nullptr, b.Data());
    EXPECT_EQ(size, b.Size());
    char* p = b.As<char>();
    for (size_t i = 0; i < size; ++i)
      EXPECT_EQ(0, p[i]) << size;
    b.Fill(0x5A);
    for (size_t i = 0; i < size; ++i)
      WriteAt(p, i, ReadAt(p, i) + 1);
    EXPECT_EQ(0x5B, p[size - 1]);
    EXPECT_FALSE(b.Overrun()) << size;
    EXPECT_EQ("", b.OverrunText());
  }
}

TEST(GuardedBuffer, TouchesPastTheEndAreCaughtAndNamed)
{
  struct Case
  {
    size_t size, at;
    bool write;
    const char* text;
  } cases[] = {
      {8, 8, true, "wrote byte 0 past the end of s (8 bytes)"},
      {24, 27, false, "read byte 3 past the end of s (24 bytes)"},
      {0, 0, true, "wrote byte 0 past the end of s (0 bytes)"},
      {4096, 4096 + 100, false, "read byte 100 past the end of s (4096 bytes)"},
  };
  for (const Case& c : cases)
  {
    GuardedBuffer b(c.size, "s");
    volatile char* p = b.As<char>();
    if (c.write)
      WriteAt(p, c.at, 7);
    else
      (void)ReadAt(p, c.at);
    EXPECT_TRUE(b.Overrun()) << c.text;
    EXPECT_EQ(c.text, b.OverrunText());
    // The first touch is the one reported; the opened page takes the rest.
    WriteAt(p, c.at + 1, 1);
    EXPECT_EQ(c.text, b.OverrunText());
    b.Rearm();
    EXPECT_FALSE(b.Overrun());
    (void)ReadAt(p, c.size);
    EXPECT_TRUE(b.Overrun()) << "caught again after Rearm";
  }
}

// What a plug-in's code does with host memory: samples read by index, vector loads and stores
// that run into the guard page, a read-modify-write, and the runtime's copy and fill. Each
// first touch is caught with its kind, and the program goes on.
__attribute__((noinline)) double ReadSample(const volatile double* p, size_t i) { return p[i]; }
__attribute__((noinline)) void AddTo(volatile int* p, size_t i) { p[i] += 5; }
volatile int gSink;
__attribute__((noinline)) void LoadVector(const char* p) { gSink = _mm_movemask_epi8(_mm_loadu_si128((const __m128i*)p)); }
__attribute__((noinline)) void StoreVector(char* p) { _mm_storeu_si128((__m128i*)p, _mm_set1_epi8(3)); }

TEST(GuardedBuffer, EveryKindOfAccessIsCaughtWithItsKind)
{
  struct Case
  {
    const char* what;
    size_t size;
    void (*touch)(char* data, size_t size);
    const char* text; // the whole text, or its start where the runtime decides the first byte
    bool whole;
  } cases[] = {
      {"sample read by index", 64, [](char* d, size_t n) { (void)ReadSample((double*)d, n / 8); },
       "read byte 0 past the end of s (64 bytes)", true},
      {"sample one further", 64, [](char* d, size_t n) { (void)ReadSample((double*)d, n / 8 + 1); },
       "read byte 8 past the end of s (64 bytes)", true},
      {"vector load into the page", 40, [](char* d, size_t n) { LoadVector(d + n - 8); },
       "read byte 0 past the end of s (40 bytes)", true},
      {"vector store into the page", 40, [](char* d, size_t n) { StoreVector(d + n - 8); },
       "wrote byte 0 past the end of s (40 bytes)", true},
      {"read-modify-write", 12, [](char* d, size_t n) { AddTo((int*)d, n / 4); },
       "read byte 0 past the end of s (12 bytes)", true},
      {"copy out of the buffer", 100,
       [](char* d, size_t n) {
         char out[64];
         std::memcpy(out, d + n - 16, sizeof(out));
         gSink = out[63];
       },
       "read byte ", false},
      {"fill into the buffer", 100, [](char* d, size_t n) { std::memset(d + n - 16, 1, 64); }, "wrote byte ", false},
  };
  for (const Case& c : cases)
  {
    GuardedBuffer b(c.size, "s");
    c.touch(b.As<char>(), c.size);
    ASSERT_TRUE(b.Overrun()) << c.what;
    if (c.whole)
      EXPECT_EQ(c.text, b.OverrunText()) << c.what;
    else
      EXPECT_EQ(0u, b.OverrunText().rfind(c.text, 0)) << c.what << ": " << b.OverrunText();
  }
}

TEST(GuardedBuffer, ArraysEndExactlyAtTheirLastElementOnEveryThread)
{
  GuardedArray<double> a(5, "samples");
  a.FillWith(0.25);
  EXPECT_EQ(0.25, a[4]);
  EXPECT_EQ(reinterpret_cast<char*>(a.data()) + 40, reinterpret_cast<char*>(a.data() + 5));
  std::thread t([&] { (void)ReadAt(reinterpret_cast<char*>(a.data()), 40); });
  t.join();
  EXPECT_EQ("read byte 0 past the end of samples (40 bytes)", a.Buffer().OverrunText());

  GuardedBuffer moved;
  {
    GuardedBuffer b(16, "m");
    moved = std::move(b);
  }
  WriteAt(moved.As<char>(), 16, 1);
  EXPECT_TRUE(moved.Overrun()) << "the region moves with the buffer";
}

} // namespace
