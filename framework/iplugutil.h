#pragma once
// Small containers of the framework and the per-instance lock.
//
// GrowBuffer is the one heap buffer everything else rests on; TextBuffer, PointerList and
// IStateChunk are thin layers over it. None of them throws: a failed allocation leaves the
// container as it was, and callers see it in the size. PlugMutex is the recursive instance lock.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "framework/iplugdiag.h"

#if !defined(_WIN32)
#include <mutex>
#endif

// Copies src into a field of fieldSize bytes: cut to fieldSize - 1 characters and always
// terminated. A null src gives the empty text. Nothing happens when dst is null or fieldSize < 1.
void CopyText(char* dst, int fieldSize, const char* src);

// Reads a decimal number as "%d" does: optional blanks, an optional sign, then the digits up to
// the first non-digit, the value held to the int range. On success text is left after the
// digits; without a digit the answer is false and text and value are left alone.
bool ReadDecimal(const char*& text, int* value);
// One token of a channel-configuration text, "inputs-outputs" ("2-2"): true when it gives both
// counts. A count read before the token fails is stored all the same.
bool ParseChannelConfigToken(const char* token, int* inputs, int* outputs);

// v limited to 0..1; NaN gives 0.
inline double Clamp01(double v)
{
  return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

// The heap functions behind GrowBuffer. Tests replace them to make allocations fail.
struct GrowBufferAllocator
{
  void* (*mResize)(void* block, size_t bytes);
  void* (*mAllocate)(size_t bytes);
  void (*mFree)(void* block);
};
// Installs an allocator (null restores malloc/realloc/free); returns the one it replaced.
const GrowBufferAllocator* SetGrowBufferAllocator(const GrowBufferAllocator* allocator);

class GrowBuffer
{
public:
  explicit GrowBuffer(int granularity = 4096);
  ~GrowBuffer();
  GrowBuffer(const GrowBuffer&) = delete;
  GrowBuffer& operator=(const GrowBuffer&) = delete;

  // Makes the used size newSize (negative counts as 0). Grows with headroom; gives storage back
  // only when allowShrink is set and the size falls below the shrink threshold. Returns the
  // storage, or null when the used size is 0. When the storage cannot be had, nothing changes.
  void* SetSize(int newSize, bool allowShrink = false);
  int GetSize() const { return mUsedBytes; }
  void* GetData() const { return mUsedBytes > 0 ? mData : nullptr; }
  int GetCapacity() const { return mCapacity; }
  int GetGranularity() const { return mGranularity; }

  template <class T> T* DataAs() const { return static_cast<T*>(GetData()); }

private:
  unsigned char* mData = nullptr;
  int mCapacity = 0;
  int mUsedBytes = 0;
  int mGranularity = 4096;
};

class TextBuffer
{
public:
  // Without a text the buffer is never written and reads as "". A maxLength above 0 limits the
  // number of characters taken from text.
  explicit TextBuffer(const char* text = nullptr, int maxLength = 0);
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // Puts length characters of text at offset and ends the text right after them. text may point
  // into this buffer's own storage.
  void WriteAt(int offset, const char* text, int length);
  // Replaces the text by the formatted output, cut to maxLength characters.
  char* FormatText(int maxLength, const char* format, ...) TOLVANE_PRINTF_LIKE(3, 4);
  // The text becomes text up to maxLength bytes (0 or less: all of it), ending earlier at a
  // zero byte; a null text gives the empty text.
  void AssignText(const char* text, int maxLength = 0);
  const char* GetText() const;
  int GetLength() const;

private:
  GrowBuffer mStorage{128};
};

// An ordered list of pointers. An owning list (the default) deletes its elements when they are
// removed; a borrowing list (Owns = false) only forgets them.
template <class T, bool Owns = true>
class PointerList
{
public:
  PointerList() = default;
  ~PointerList()
  {
    ClearAndDelete();
  }
  PointerList(const PointerList&) = delete;
  PointerList& operator=(const PointerList&) = delete;

  int GetSize() const { return mStorage.GetSize() / static_cast<int>(sizeof(T*)); }

  T* ItemAt(int index) const
  {
    T** items = mStorage.DataAs<T*>();
    if (!items || index < 0 || index >= GetSize()) return nullptr;
    return items[index];
  }

  // Adds item at the end; returns false (item not added) when the list cannot grow.
  bool Append(T* item)
  {
    int n = GetSize();
    if (!Grow(n + 1)) return false;
    mStorage.DataAs<T*>()[n] = item;
    return true;
  }

  // Inserts item at index (an index above the count is taken as the count, a negative one as 0);
  // returns item, or null when the list cannot grow.
  T* InsertAt(int index, T* item)
  {
    int n = GetSize();
    if (index < 0) index = 0;
    if (index > n) index = n;
    if (!Grow(n + 1)) return nullptr;
    T** items = mStorage.DataAs<T*>();
    memmove(items + index + 1, items + index, sizeof(T*) * static_cast<size_t>(n - index));
    items[index] = item;
    return item;
  }

  // Removes (and, for an owning list, deletes) the element at index; nothing for a bad index.
  void RemoveAndDeleteAt(int index)
  {
    int n = GetSize();
    if (index < 0 || index >= n) return;
    T** items = mStorage.DataAs<T*>();
    T* item = items[index];
    memmove(items + index, items + index + 1, sizeof(T*) * static_cast<size_t>(n - index - 1));
    mStorage.SetSize((n - 1) * static_cast<int>(sizeof(T*)), false);
    Dispose(item);
  }

  // Removes every element, last first; the storage stays allocated.
  void ClearAndDelete()
  {
    for (int n = GetSize(); n > 0; --n)
    {
      T* item = mStorage.DataAs<T*>()[n - 1];
      mStorage.SetSize((n - 1) * static_cast<int>(sizeof(T*)), false);
      Dispose(item);
    }
  }

private:
  bool Grow(int count)
  {
    int bytes = count * static_cast<int>(sizeof(T*));
    mStorage.SetSize(bytes, false);
    return mStorage.GetSize() == bytes;
  }
  static void Dispose(T* item)
  {
    if constexpr (Owns) delete item;
  }

  GrowBuffer mStorage{4096};
};

// A growable block of bytes that is appended to and read at positions: saved state, preset
// contents, host chunks. Values are stored in the processor's byte order (little-endian on every
// target), unaligned, with no framing of their own.
class IStateChunk
{
public:
  IStateChunk() = default;
  IStateChunk(const IStateChunk&) = delete;
  IStateChunk& operator=(const IStateChunk&) = delete;

  // Appends count bytes; returns the size afterwards. A failed append (no memory, a negative
  // count, null bytes with a positive count, a size beyond 2^31 - 1) leaves the chunk unchanged.
  int AppendBytes(const void* bytes, int count);
  template <class T> int AppendValue(const T& value)
  {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    return AppendBytes(&value, static_cast<int>(sizeof(T)));
  }
  int AppendChunk(const IStateChunk* other);

  // Copies count bytes at position into dest and returns position + count; returns -1 and leaves
  // dest untouched when the range is not inside the chunk (or count is negative or dest null).
  int ReadBytesAt(void* dest, int count, int position) const;
  template <class T> int ReadValueAt(T* value, int position) const
  {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    return ReadBytesAt(value, static_cast<int>(sizeof(T)), position);
  }

  // Sets the size to bytes (negative counts as 0, shrinking allowed); returns the size afterwards.
  // Bytes gained are zero.
  int Resize(int bytes);
  void ClearBytes() { mStorage.SetSize(0, true); }
  int GetSize() const { return mStorage.GetSize(); }
  unsigned char* GetData() const { return mStorage.DataAs<unsigned char>(); }

private:
  GrowBuffer mStorage{4096};
};

// The recursive per-instance lock: a critical section in the Windows builds, a recursive mutex
// natively. The thread that holds it may lock it again and must unlock it as often.
class PlugMutex
{
public:
  PlugMutex();
  ~PlugMutex();
  PlugMutex(const PlugMutex&) = delete;
  PlugMutex& operator=(const PlugMutex&) = delete;

  void Lock();
  void Unlock();

private:
#if defined(_WIN32)
  // Storage of a CRITICAL_SECTION, kept opaque so that this header needs no <windows.h>.
  alignas(void*) unsigned char mCriticalSection[48];
#else
  std::recursive_mutex mCriticalSection;
#endif
};

// Scope guard: locks the mutex (when not null) and unlocks it on every way out of the scope.
class PlugMutexLock
{
public:
  explicit PlugMutexLock(PlugMutex* mutex) : mHeldSection(mutex)
  {
    if (mHeldSection) mHeldSection->Lock();
  }
  ~PlugMutexLock()
  {
    if (mHeldSection) mHeldSection->Unlock();
  }
  PlugMutexLock(const PlugMutexLock&) = delete;
  PlugMutexLock& operator=(const PlugMutexLock&) = delete;

private:
  PlugMutex* mHeldSection;
};
