// GrowBuffer sizing, TextBuffer editing, PointerList ownership, IStateChunk bounds, PlugMutex.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "framework/iplugutil.h"
#include "tests/core/testplug.h"

namespace
{
// One row of the sizing table: the granularity the buffer is built with, the size and shrink flag
// asked for, and the capacity and used size expected after the call.
struct SizeStep
{
  int granularity;
  int size;
  bool allowShrink;
  int expectedCapacity;
  int expectedUsed;
};

// For granularity 4096 every capacity is whole pages less 96; for example, 14192544 + 96 is 3465
// pages. For granularity 128 the capacities are 129 and then 450, one and a half times 300.
TEST(GrowBuffer, CapacityFollowsTheGrowthAndShrinkRule)
{
  // Each row continues on the buffer left by the row before it (same granularity).
  const SizeStep steps[] = {
      {4096, 1, false, 4000, 1},          // one page less 96 bytes
      {4096, 10000, false, 12192, 10000}, // three pages less 96
      {4096, 100, false, 12192, 100},     // no shrink without allowShrink
      {4096, 100, true, 12192, 100},      // threshold 1: the block stays
      {4096, 0, true, 0, 0},              // emptied with shrink: storage freed
      {4096, 10000000, false, 14192544, 10000000},  // headroom capped at 4 MiB
      {128, 1, false, 129, 1},
      {128, 300, false, 450, 300},
      {128, 10, true, 450, 10},  // a text shrinks only below half its capacity and capacity - 512
  };
  GrowBuffer* buffer = nullptr;
  int granularity = 0;
  for (const SizeStep& step : steps)
  {
    // The buffer is rebuilt only when the granularity changes, so each row tests the state the
    // previous row left.
    if (step.granularity != granularity)
    {
      delete buffer;
      buffer = new GrowBuffer(step.granularity);
      granularity = step.granularity;
    }
    void* data = buffer->SetSize(step.size, step.allowShrink);
    EXPECT_EQ(buffer->GetCapacity(), step.expectedCapacity) << "size " << step.size;
    EXPECT_EQ(buffer->GetSize(), step.expectedUsed) << "size " << step.size;
    EXPECT_EQ(data, buffer->GetData());
    // An empty buffer must answer null, not a dangling or kept block.
    if (step.expectedUsed == 0)
    {
      EXPECT_EQ(data, nullptr);
    }
  }
  delete buffer;
}

// A negative size is used as 0: without shrink the 4000-byte block stays allocated, and with
// shrink it is freed.
TEST(GrowBuffer, NegativeSizeWithShrinkFreesTheStorage)
{
  GrowBuffer buffer;
  buffer.SetSize(10);
  EXPECT_EQ(buffer.SetSize(-5, false), nullptr);  // used size 0, block kept
  EXPECT_EQ(buffer.GetCapacity(), 4000);
  buffer.SetSize(10);
  EXPECT_EQ(buffer.SetSize(-5, true), nullptr);
  EXPECT_EQ(buffer.GetSize(), 0);
  EXPECT_EQ(buffer.GetCapacity(), 0);
}

TEST(GrowBuffer, KeepsContentsWhenItGrows)
{
  GrowBuffer buffer;
  // The i * 7 pattern wraps in unsigned char, so every byte of the first 3000 has a known value to
  // compare after growth.
  unsigned char* data = static_cast<unsigned char*>(buffer.SetSize(3000));
  for (int i = 0; i < 3000; ++i) data[i] = static_cast<unsigned char>(i * 7);
  data = static_cast<unsigned char*>(buffer.SetSize(50000));
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(data[i], static_cast<unsigned char>(i * 7));
}

// A refused allocation returns the old pointer with the old size and capacity, and the bytes stay;
// an empty buffer whose first allocation fails answers null.
TEST(GrowBuffer, FailedAllocationChangesNothing)
{
  GrowBuffer buffer;
  unsigned char* data = static_cast<unsigned char*>(buffer.SetSize(100));
  data[99] = 42;
  {
    FailingAllocator failing(8000);
    EXPECT_EQ(buffer.SetSize(20000), data);
    EXPECT_EQ(buffer.GetSize(), 100);
    EXPECT_EQ(buffer.GetCapacity(), 4000);
  }
  EXPECT_EQ(data[99], 42);

  GrowBuffer empty;
  FailingAllocator failing(0);
  EXPECT_EQ(empty.SetSize(10), nullptr);
  EXPECT_EQ(empty.GetSize(), 0);
}

TEST(GrowBuffer, FallsBackToAFreshBlockWhenResizeFails)
{
  GrowBuffer buffer;
  unsigned char* data = static_cast<unsigned char*>(buffer.SetSize(100));
  for (int i = 0; i < 100; ++i) data[i] = static_cast<unsigned char>(i);
  // The second argument makes only resizing fail; the buffer must then take a fresh 12192-byte
  // block and copy the 100 bytes into it.
  FailingAllocator resizeFails(0, true);
  data = static_cast<unsigned char*>(buffer.SetSize(9000));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(buffer.GetCapacity(), 12192);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(data[i], i);
}

// The allocator refuses everything, so the buffer keeps 16 bytes in 4000; the largest request it
// made must cover the size without the added headroom wrapping past INT_MAX.
TEST(GrowBuffer, SizesNearTheTopOfTheRangeNeverOverflow)
{
  for (int size : {INT_MAX, INT_MAX - 1, INT_MAX / 2 + 1})
  {
    GrowBuffer buffer;
    buffer.SetSize(16);
    FailingAllocator failing(0);
    buffer.SetSize(size);
    EXPECT_EQ(buffer.GetSize(), 16);
    EXPECT_EQ(buffer.GetCapacity(), 4000);
    // The block asked for covers the size and is a valid 32-bit count.
    EXPECT_GE(FailingAllocator::LargestRequest(), static_cast<size_t>(size));
    EXPECT_LE(FailingAllocator::LargestRequest(), static_cast<size_t>(INT_MAX));
  }
}

// A write replaces from the offset on and ends the text after the written characters; at most
// length characters are taken from the text, and writing at the end appends.
TEST(TextBuffer, WriteAtEditsTheText)
{
  struct Case
  {
    const char* start;
    int offset;
    const char* text;
    int length;
    const char* expected;
  } cases[] = {
      {"abcdef", 3, "xyz", 3, "abcxyz"},
      {"abcdef", 0, "xy", 2, "xy"},
      {"abcdef", 5, "q", 0, "abcdef"},  // length 0 elsewhere than at 0: nothing
      {"abcdef", 0, "q", 0, ""},        // length 0 at 0: empties
      {"abcdef", -1, "q", 1, "abcdef"},
      {"abcdef", 1, "q", -1, "abcdef"},
      {"abc", 3, "defghij", 4, "abcdefg"},
      {"abcdef", 2, nullptr, 1, "abc"},  // no text: the character stays, the text ends after it
  };
  for (const Case& c : cases)
  {
    TextBuffer text(c.start);
    text.WriteAt(c.offset, c.text, c.length);
    EXPECT_STREQ(text.GetText(), c.expected)
        << c.start << " @" << c.offset << " len " << c.length;
  }
}

TEST(TextBuffer, WritesFromItsOwnStorageWhileGrowing)
{
  TextBuffer text("0123456789");
  // Each round appends the whole text to itself, its own storage as the source while it grows: 10
  // doubled six times is 640.
  for (int i = 0; i < 6; ++i) text.WriteAt(text.GetLength(), text.GetText(), text.GetLength());
  EXPECT_EQ(text.GetLength(), 640);
  EXPECT_EQ(std::string(text.GetText()).substr(630), "0123456789");
}

// A length of 0 in the constructor takes the whole text; AssignText stops at an embedded
// terminator; FormatText cuts its result to the length given, so 4 gives "1234".
TEST(TextBuffer, ConstructionAssignmentAndFormatting)
{
  EXPECT_STREQ(TextBuffer().GetText(), "");
  EXPECT_STREQ(TextBuffer(nullptr, 5).GetText(), "");
  EXPECT_STREQ(TextBuffer("abcdef", 4).GetText(), "abcd");
  EXPECT_STREQ(TextBuffer("abcdef", 0).GetText(), "abcdef");

  TextBuffer text("old text");
  text.AssignText("abc\0def", 7);
  EXPECT_STREQ(text.GetText(), "abc");
  text.AssignText("abcdef", 3);
  EXPECT_STREQ(text.GetText(), "abc");
  text.AssignText(nullptr);
  EXPECT_STREQ(text.GetText(), "");

  EXPECT_STREQ(text.FormatText(4, "%d", 123456), "1234");
  EXPECT_EQ(text.GetLength(), 4);
  EXPECT_STREQ(text.FormatText(10, "%d-%s", 42, "x"), "42-x");
  EXPECT_STREQ(text.FormatText(0, "%d", 7), "");
  EXPECT_STREQ(text.FormatText(8, "%.3f", 2.5), "2.500");
}

// CopyText keeps at most the field size minus one characters and always terminates; a one-byte
// field holds only the terminator.
TEST(CopyText, CutsAndTerminates)
{
  char field[8];
  memset(field, 'x', sizeof(field));
  CopyText(field, sizeof(field), "a longer text than the field");
  EXPECT_STREQ(field, "a longe");
  CopyText(field, sizeof(field), nullptr);
  EXPECT_STREQ(field, "");
  CopyText(field, 1, "abc");
  EXPECT_STREQ(field, "");
}

// Logs its id when destroyed, so the tests can see which items a list deleted and in what order.
struct Tracked
{
  Tracked(int id, std::vector<int>* log) : mId(id), mLog(log) {}
  ~Tracked() { mLog->push_back(mId); }
  int mId;
  std::vector<int>* mLog;
};

// Numbers in texts the host or the plug-in's description gives: read as "%d" reads them, held to
// the int range, never past the text.
TEST(ReadDecimal, ReadsLikePercentDAndSaturates)
{
  struct Case
  {
    const char* text;
    bool ok;
    int value;     // when ok
    int consumed;  // characters read when ok
  } cases[] = {
      {"12x", true, 12, 2},          {"  -7", true, -7, 4},          {"+3-", true, 3, 2},
      {"\t\n5", true, 5, 3},        {"007", true, 7, 3},            {"99999999999", true, INT_MAX, 11},
      {"-99999999999", true, INT_MIN, 12}, {"abc", false, 0, 0},      {"", false, 0, 0},
      {"-", false, 0, 0},            {" +x", false, 0, 0},
  };
  for (const Case& c : cases)
  {
    const char* text = c.text;
    int value = 1234;
    EXPECT_EQ(ReadDecimal(text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 1234) << c.text;
    // On success the text pointer moves past the characters read; on failure neither the pointer
    // nor the value changes, so " +x" consumes nothing.
    EXPECT_EQ(text, c.text + (c.ok ? c.consumed : 0)) << c.text;
  }
}

// Only the first token is read: "1-1 2-2" gives 1 and 1. A failing token may still have stored the
// input count, as "1-" stores 1.
TEST(ReadDecimal, ChannelConfigTokensGiveBothCounts)
{
  struct Case
  {
    const char* token;
    bool ok;
    int inputs, outputs;  // what is stored, starting from -1 each
  } cases[] = {
      {"2-2", true, 2, 2},      {"1-1 2-2", true, 1, 1}, {"0-2", true, 0, 2}, {" 1-2", true, 1, 2},
      {"1-", false, 1, -1},     {"1 - 2", false, 1, -1}, {"x-2", false, -1, -1}, {"", false, -1, -1},
      {nullptr, false, -1, -1},
  };
  for (const Case& c : cases)
  {
    int inputs = -1, outputs = -1;
    EXPECT_EQ(ParseChannelConfigToken(c.token, &inputs, &outputs), c.ok) << (c.token ? c.token : "null");
    EXPECT_EQ(inputs, c.inputs) << (c.token ? c.token : "null");
    EXPECT_EQ(outputs, c.outputs) << (c.token ? c.token : "null");
  }
}

// After the inserts the order is 3, 0, 1, 2; removing index 1 deletes id 0, and clearing deletes
// from the last item to the first, giving 2, 1, 3.
TEST(PointerList, InsertRemoveAndDeleteOrder)
{
  std::vector<int> destroyed;
  PointerList<Tracked> list;
  list.Append(new Tracked(0, &destroyed));
  list.Append(new Tracked(1, &destroyed));
  list.InsertAt(7, new Tracked(2, &destroyed));  // beyond the end: appended
  list.InsertAt(0, new Tracked(3, &destroyed));
  ASSERT_EQ(list.GetSize(), 4);
  EXPECT_EQ(list.ItemAt(0)->mId, 3);
  EXPECT_EQ(list.ItemAt(3)->mId, 2);
  EXPECT_EQ(list.ItemAt(4), nullptr);
  EXPECT_EQ(list.ItemAt(-1), nullptr);

  list.RemoveAndDeleteAt(4);
  list.RemoveAndDeleteAt(-1);
  EXPECT_TRUE(destroyed.empty());
  list.RemoveAndDeleteAt(1);  // id 0
  EXPECT_EQ(destroyed, std::vector<int>({0}));
  EXPECT_EQ(list.ItemAt(1)->mId, 1);

  list.ClearAndDelete();
  EXPECT_EQ(destroyed, std::vector<int>({0, 2, 1, 3}));  // last to first
  EXPECT_EQ(list.GetSize(), 0);
}

// The second template argument false makes the list borrow its items, so RemoveAndDeleteAt only
// removes and nothing is destroyed.
TEST(PointerList, BorrowingListDeletesNothing)
{
  std::vector<int> destroyed;
  Tracked a(1, &destroyed), b(2, &destroyed);
  {
    PointerList<Tracked, false> borrowed;
    borrowed.Append(&a);
    borrowed.Append(&b);
    borrowed.RemoveAndDeleteAt(0);
    EXPECT_EQ(borrowed.ItemAt(0), &b);
  }
  EXPECT_TRUE(destroyed.empty());
}

// When growth fails the list does not take the item, so the caller still owns it and deletes it.
TEST(PointerList, FailedGrowthLeavesTheItemOut)
{
  PointerList<int> list;
  FailingAllocator failing(0);
  int* item = new int(5);
  EXPECT_FALSE(list.Append(item));
  EXPECT_EQ(list.InsertAt(0, item), nullptr);
  EXPECT_EQ(list.GetSize(), 0);
  delete item;
}

// ReadBytesAt answers the position after the bytes read, or -1 without touching the destination
// when the range leaves the chunk; the INT_MAX rows check that the position plus the count cannot
// wrap.
TEST(IStateChunk, ReadsOnlyInsideTheChunk)
{
  IStateChunk chunk;
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i + 1);
  ASSERT_EQ(chunk.AppendBytes(bytes, 16), 16);

  struct Case
  {
    int count, position, expected;
  } cases[] = {
      {8, 8, 16}, {8, 9, -1}, {8, -1, -1}, {-1, 0, -1}, {0, 16, 16}, {0, 17, -1},
      {8, INT_MAX, -1}, {INT_MAX, 8, -1}, {INT_MAX, INT_MAX, -1}, {16, 0, 16},
  };
  for (const Case& c : cases)
  {
    unsigned char dest[16];
    memset(dest, 0xEE, sizeof(dest));
    // The count is held to 16 only for the check below; the call gets the raw count.
    int count = c.count > 16 ? 16 : c.count;
    EXPECT_EQ(chunk.ReadBytesAt(dest, c.count, c.position), c.expected) << c.count << " @" << c.position;
    if (c.expected < 0)
    {
      for (unsigned char b : dest) ASSERT_EQ(b, 0xEE);
    }
    else if (count > 0)
    {
      // Byte i holds i + 1, so the first byte read reveals the position it came from.
      EXPECT_EQ(dest[0], c.position + 1);
    }
  }
  double value = 0;
  // A double needs 8 bytes: read at 8 it ends at 16, and at 9 it would run past the 16-byte chunk.
  EXPECT_EQ(chunk.ReadValueAt(&value, 8), 16);
  EXPECT_EQ(chunk.ReadValueAt(&value, 9), -1);
}

TEST(IStateChunk, AppendsRefuseBadCountsAndFailedGrowth)
{
  IStateChunk chunk;
  chunk.AppendValue<int32_t>(7);
  // A negative count, a null source and a refused growth all leave the chunk at its 4 bytes.
  EXPECT_EQ(chunk.AppendBytes("abc", -3), 4);
  EXPECT_EQ(chunk.AppendBytes(nullptr, 3), 4);
  {
    FailingAllocator failing(0);
    char big[5000] = {};
    EXPECT_EQ(chunk.AppendBytes(big, sizeof(big)), 4);
  }
  EXPECT_EQ(chunk.GetSize(), 4);
  int32_t v = 0;
  chunk.ReadValueAt(&v, 0);
  EXPECT_EQ(v, 7);

  // Appending a chunk to itself copies the bytes even when the storage moves.
  for (int i = 0; i < 12; ++i) chunk.AppendChunk(&chunk);
  EXPECT_EQ(chunk.GetSize(), 4 << 12);
  chunk.ReadValueAt(&v, chunk.GetSize() - 4);
  EXPECT_EQ(v, 7);

  // Resize answers the new size, and bytes it adds are zero.
  EXPECT_EQ(chunk.Resize(2), 2);
  EXPECT_EQ(chunk.Resize(6), 6);
  EXPECT_EQ(chunk.GetData()[5], 0);  // bytes gained are zero
  chunk.ClearBytes();
  EXPECT_EQ(chunk.GetSize(), 0);
  EXPECT_EQ(chunk.GetData(), nullptr);
}

// The lock must be recursive for its holder while a second thread stays blocked until both guards
// are gone.
TEST(PlugMutex, IsRecursiveAndExcludesOtherThreads)
{
  PlugMutex mutex;
  std::atomic<bool> attempting{false}, acquired{false};
  std::thread other;
  {
    PlugMutexLock outer(&mutex);
    PlugMutexLock inner(&mutex);  // the holder may lock again
    other = std::thread([&] {
      attempting = true;
      PlugMutexLock lock(&mutex);
      acquired = true;
    });
    while (!attempting) std::this_thread::yield();
    // The pause gives the other thread time to reach the lock, so acquired still being false shows
    // it is blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired);
    // Both guards release here; the other thread then gets the lock.
  }
  other.join();
  EXPECT_TRUE(acquired);
  PlugMutexLock again(&mutex);
  // A guard is also built over null, which the test expects to be accepted.
  PlugMutexLock none(nullptr);
}
}  // namespace
