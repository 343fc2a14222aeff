// Guarded host memory: reads and writes past the end are caught and named, the buffer itself is
// fully usable, and a caught overrun does not end the program.
#include "guardedbuffer.h"

#include <gtest/gtest.h>

#include <cstring>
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
