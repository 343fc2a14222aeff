/*
 * Implements the helpers declared in iplugutil.h: bounded text copying, decimal and channel-token
 * parsing, the GrowBuffer heap buffer with its swappable allocator, the TextBuffer and IStateChunk
 * layers over it, and the platform lock. Every change of storage goes through GrowBuffer::SetSize,
 * which fetches the installed allocator at each call, as the destructor does for its free, so a
 * block is resized or freed by whichever allocator is current at that moment. TextBuffer and
 * IStateChunk record where a source pointer lies inside their own storage before growing and
 * rebase it afterwards, because growth can move the block.
 */
#include "framework/iplugutil.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#endif

void CopyText(char* dst, int fieldSize, const char* src)
{
  if (!dst || fieldSize < 1) return;
  int n = 0;
  if (src)
  {
    while (n < fieldSize - 1 && src[n]) ++n;
    // memmove rather than memcpy, so src may overlap dst.
    memmove(dst, src, static_cast<size_t>(n));
  }
  dst[n] = '\0';
}

bool ReadDecimal(const char*& text, int* value)
{
  const char* q = text;
  while (*q == ' ' || (*q >= '\t' && *q <= '\r')) ++q;
  bool negative = false;
  if (*q == '-' || *q == '+') negative = (*q++ == '-');
  if (*q < '0' || *q > '9') return false;
  long long v = 0;
  for (; *q >= '0' && *q <= '9'; ++q)
    if (v <= INT_MAX) v = v * 10 + (*q - '0');
  if (negative) v = -v;
  *value = v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
  text = q;
  return true;
}

bool ParseChannelConfigToken(const char* token, int* inputs, int* outputs)
{
  const char* p = token;
  // For "2-2" both counts are read; for "2x2" inputs is already 2 when the test of the separator
  // fails.
  return p && ReadDecimal(p, inputs) && *p++ == '-' && ReadDecimal(p, outputs);
}

// ---- GrowBuffer ----

namespace
{
const GrowBufferAllocator kHeapAllocator = {&realloc, &malloc, &free};
std::atomic<const GrowBufferAllocator*> gAllocator{&kHeapAllocator};
}  // namespace

const GrowBufferAllocator* SetGrowBufferAllocator(const GrowBufferAllocator* allocator)
{
  // A null argument puts the heap allocator back; the previous one is returned.
  return gAllocator.exchange(allocator ? allocator : &kHeapAllocator);
}

GrowBuffer::GrowBuffer(int granularity) : mGranularity(granularity > 0 ? granularity : 1) {}

GrowBuffer::~GrowBuffer()
{
  if (mData) gAllocator.load()->mFree(mData);
}

void* GrowBuffer::SetSize(int newSize, bool allowShrink)
{
  const int64_t n = newSize < 0 ? 0 : newSize;
  // An unchanged size never touches the allocator.
  if (n == mUsedBytes) return n ? mData : nullptr;

  // Shrink threshold: the storage is given back only below it.
  int64_t threshold = 0;
  if (allowShrink && n < mUsedBytes)
  {
    // With capacity 8192 and granularity 1024 the threshold is min(4096, 4096) = 4096; with
    // capacity 4096 and granularity 4096 it comes out negative and is raised to 1, so only a size
    // of 0 gives the storage back.
    threshold = std::min<int64_t>(mCapacity / 2, int64_t(mCapacity) - 4 * int64_t(mGranularity));
    if (threshold < 1) threshold = 1;
  }

  if (n > mCapacity || n < threshold)
  {
    int64_t c = 0;
    if (n == 0)
      c = 0;
    else if (mGranularity < 4096)
      c = n + std::max<int64_t>(n / 2, mGranularity);
    else
    {
      int64_t headroom = std::max<int64_t>(n / 2, mGranularity) / 4096 * 4096;
      if (headroom > 0x400000) headroom = 0x400000;
      // Page-sized granularity: n = 10000 gives headroom 4096 and c = 14192 / 4096 * 4096 - 96 =
      // 12192, i.e. 96 bytes short of a multiple of 4096.
      c = (n + 96 + headroom) / 4096 * 4096 - 96;
    }
    // The capacity is a 32-bit count: near the top of its range the headroom is cut short.
    if (c > INT_MAX) c = INT_MAX;

    // A size change that lands on the same capacity only moves mUsedBytes.
    if (c != mCapacity)
    {
      const GrowBufferAllocator* heap = gAllocator.load();
      if (c <= 0)
      {
        if (mData) heap->mFree(mData);
        mData = nullptr;
        mCapacity = 0;
        mUsedBytes = 0;
        return nullptr;
      }
      // Resize in place first; only when that fails is a fresh block allocated and the old
      // contents copied.
      void* block = heap->mResize(mData, static_cast<size_t>(c));
      if (!block)
      {
        block = heap->mAllocate(static_cast<size_t>(c));
        // Allocation failure returns before mUsedBytes is written, so the buffer keeps its old
        // size and contents.
        if (!block) return mUsedBytes ? mData : nullptr;
        if (mData)
        {
          // Only bytes both kept and previously used are copied.
          memcpy(block, mData, static_cast<size_t>(std::min<int64_t>(n, mUsedBytes)));
          heap->mFree(mData);
        }
      }
      mData = static_cast<unsigned char*>(block);
      mCapacity = static_cast<int>(c);
    }
  }
  mUsedBytes = static_cast<int>(n);
  return mUsedBytes ? mData : nullptr;
}

// ---- TextBuffer ----

TextBuffer::TextBuffer(const char* text, int maxLength)
{
  if (!text) return;
  int length = 0;
  while ((maxLength <= 0 || length < maxLength) && text[length] && length < INT_MAX - 1) ++length;
  WriteAt(0, text, length);
}

void TextBuffer::WriteAt(int offset, const char* text, int length)
{
  if (length == 0)
  {
    // An empty write at offset 0 still makes a one-byte buffer holding the terminator.
    if (offset == 0)
    {
      char* data = static_cast<char*>(mStorage.SetSize(1, false));
      if (data) data[0] = '\0';
    }
    return;
  }
  if (length < 0 || offset < 0) return;
  const int64_t needed = int64_t(offset) + length + 1;
  if (needed > INT_MAX) return;

  const int oldUsed = mStorage.GetSize();
  if (oldUsed < needed)
  {
    const char* oldData = static_cast<const char*>(mStorage.GetData());
    const int oldCapacity = mStorage.GetCapacity();
    // The source is checked against the whole capacity, not just the used bytes, so it is still
    // found and rebased after SetSize moves the block.
    const bool fromSelf = oldData && text >= oldData && text < oldData + oldCapacity;
    const ptrdiff_t textOffset = fromSelf ? text - oldData : 0;
    mStorage.SetSize(static_cast<int>(needed), false);
    // A failed growth leaves the old text untouched.
    if (mStorage.GetSize() < needed) return;
    char* data = static_cast<char*>(mStorage.GetData());
    if (fromSelf) text = data + textOffset;
    // Bytes the text never held read as zero rather than as whatever the heap left there.
    memset(data + oldUsed, 0, static_cast<size_t>(needed - oldUsed));
  }
  char* data = static_cast<char*>(mStorage.GetData());
  if (text) memmove(data + offset, text, static_cast<size_t>(length));
  data[offset + length] = '\0';
  // Writing "ab" at 0 over "hello" trims the used size to 3, so the text reads "ab".
  if (needed < oldUsed) mStorage.SetSize(static_cast<int>(needed), false);
}

char* TextBuffer::FormatText(int maxLength, const char* format, ...)
{
  if (maxLength < 0) maxLength = 0;
  // maxLength + 1 would overflow int here.
  if (maxLength >= INT_MAX) return static_cast<char*>(mStorage.GetData());
  mStorage.SetSize(maxLength + 1, false);
  if (mStorage.GetSize() < maxLength + 1) return static_cast<char*>(mStorage.GetData());
  char* data = static_cast<char*>(mStorage.GetData());

  int n = -1;
  if (format)
  {
    va_list args;
    va_start(args, format);
    // vsnprintf writes at most maxLength characters plus the terminator into the buffer just
    // sized.
    n = vsnprintf(data, static_cast<size_t>(maxLength) + 1, format, args);
    va_end(args);
  }
  int length;
  if (n < 0 || n >= maxLength)
  {
    data[maxLength] = '\0';
    // On truncation or an encoding error the length is measured from what was actually written.
    length = (n < 0 && data[0] == '\0') ? 0 : static_cast<int>(strlen(data));
  }
  else
    length = n;
  // Shrinking without allowShrink keeps the block, so the returned pointer stays valid.
  mStorage.SetSize(length + 1, false);
  return data;
}

void TextBuffer::AssignText(const char* text, int maxLength)
{
  if (!text)
  {
    WriteAt(0, "", 0);
    return;
  }
  int length = 0;
  while ((maxLength <= 0 || length < maxLength) && text[length] && length < INT_MAX - 1) ++length;
  WriteAt(0, text, length);
}

const char* TextBuffer::GetText() const
{
  const char* data = static_cast<const char*>(mStorage.GetData());
  // A buffer never written reads as the empty literal.
  return data ? data : "";
}

int TextBuffer::GetLength() const
{
  return static_cast<int>(strlen(GetText()));
}

// ---- IStateChunk ----

int IStateChunk::AppendBytes(const void* bytes, int count)
{
  const int oldSize = mStorage.GetSize();
  if (count <= 0 || !bytes) return oldSize;
  const int64_t newSize = int64_t(oldSize) + count;
  if (newSize > INT_MAX) return oldSize;

  // The bytes may come from this chunk itself, whose storage can move while it grows.
  const unsigned char* src = static_cast<const unsigned char*>(bytes);
  const unsigned char* oldData = static_cast<const unsigned char*>(mStorage.GetData());
  // Unlike TextBuffer, overlap is checked only against the used bytes.
  const bool fromSelf = oldData && src >= oldData && src < oldData + oldSize;
  const ptrdiff_t srcOffset = fromSelf ? src - oldData : 0;

  mStorage.SetSize(static_cast<int>(newSize), true);
  // On failure the size is unchanged and is what the caller gets back.
  if (mStorage.GetSize() != newSize) return mStorage.GetSize();
  unsigned char* data = static_cast<unsigned char*>(mStorage.GetData());
  if (fromSelf) src = data + srcOffset;
  memmove(data + oldSize, src, static_cast<size_t>(count));
  return static_cast<int>(newSize);
}

int IStateChunk::AppendChunk(const IStateChunk* other)
{
  if (!other) return GetSize();
  return AppendBytes(other->GetData(), other->GetSize());
}

int IStateChunk::ReadBytesAt(void* dest, int count, int position) const
{
  if (position < 0 || count < 0) return -1;
  // The sum is taken in 64 bits so position + count cannot wrap.
  if (int64_t(position) + count > mStorage.GetSize()) return -1;
  // A zero-length read at a position up to the size succeeds even with a null dest.
  if (count == 0) return position;
  if (!dest) return -1;
  memcpy(dest, static_cast<const unsigned char*>(mStorage.GetData()) + position, static_cast<size_t>(count));
  return position + count;
}

int IStateChunk::Resize(int bytes)
{
  const int oldSize = mStorage.GetSize();
  if (bytes < 0) bytes = 0;
  mStorage.SetSize(bytes, true);
  const int newSize = mStorage.GetSize();
  // Only the bytes gained are cleared; a failed growth leaves newSize equal to oldSize and clears
  // nothing.
  if (newSize > oldSize) memset(static_cast<unsigned char*>(mStorage.GetData()) + oldSize, 0, static_cast<size_t>(newSize - oldSize));
  return newSize;
}

// ---- PlugMutex ----

#if defined(_WIN32)
namespace
{
template <class Storage> CRITICAL_SECTION* AsCriticalSection(Storage& storage)
{
  // The 48 opaque bytes in the header must be enough to hold a CRITICAL_SECTION; the build fails
  // otherwise.
  static_assert(sizeof(CRITICAL_SECTION) <= sizeof(Storage), "critical section storage too small");
  static_assert(alignof(CRITICAL_SECTION) <= alignof(void*), "critical section alignment");
  return reinterpret_cast<CRITICAL_SECTION*>(&storage);
}
}  // namespace

PlugMutex::PlugMutex()
{
  InitializeCriticalSection(AsCriticalSection(mCriticalSection));
}
PlugMutex::~PlugMutex()
{
  DeleteCriticalSection(AsCriticalSection(mCriticalSection));
}
void PlugMutex::Lock()
{
  EnterCriticalSection(AsCriticalSection(mCriticalSection));
}
void PlugMutex::Unlock()
{
  LeaveCriticalSection(AsCriticalSection(mCriticalSection));
}
#else
PlugMutex::PlugMutex() = default;
PlugMutex::~PlugMutex() = default;
void PlugMutex::Lock()
{
  mCriticalSection.lock();
}
void PlugMutex::Unlock()
{
  mCriticalSection.unlock();
}
#endif
