#pragma once
// Host memory that ends right before an inaccessible page (Windows only): a plug-in that reads or
// writes past the end of a buffer the host handed it touches that page.
//
// The first touch of a buffer's guard page is caught and recorded on the buffer (Overrun(),
// OverrunText()); the page is then opened so that the faulting instruction completes, and the
// program goes on, so a test fails with the buffer's name instead of the whole program ending.
// Further touches of an opened guard page go unnoticed until Rearm(). A touch more than one page
// past the end, or of a freed buffer, still ends the program.
#include <cstddef>
#include <string>

struct GuardRegion;

class GuardedBuffer
{
public:
  GuardedBuffer() = default;
  // Exactly `bytes` bytes (0 is allowed: Data() is then the guard page itself), filled with 0.
  explicit GuardedBuffer(size_t bytes, const char* name = "buffer") { Allocate(bytes, name); }
  ~GuardedBuffer() { Free(); }
  GuardedBuffer(GuardedBuffer&& other) noexcept : mRegion(other.mRegion) { other.mRegion = nullptr; }
  GuardedBuffer& operator=(GuardedBuffer&& other) noexcept;
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  // Frees what was held, then allocates; false (and nothing held) when the memory is refused.
  bool Allocate(size_t bytes, const char* name);
  void Free();

  void* Data() const;
  size_t Size() const;
  template <class T> T* As() const { return static_cast<T*>(Data()); }
  void Fill(unsigned char byte);

  // Something read or wrote past the end since the allocation or the last Rearm().
  bool Overrun() const;
  // "wrote 1 byte past the end of param name (8 bytes)"-like text, or "" without an overrun.
  std::string OverrunText() const;
  // Closes the guard page again and forgets the overrun.
  void Rearm();

private:
  GuardRegion* mRegion = nullptr;
};

// An array of exactly `count` elements of T against a guard page (T trivially copyable).
template <class T> class GuardedArray
{
public:
  GuardedArray() = default;
  explicit GuardedArray(size_t count, const char* name = "array") : mBuffer(count * sizeof(T), name), mCount(count) {}
  T* data() const { return mBuffer.As<T>(); }
  size_t size() const { return mCount; }
  T& operator[](size_t i) const { return data()[i]; }
  void FillWith(const T& v)
  {
    for (size_t i = 0; i < mCount; ++i)
      data()[i] = v;
  }
  GuardedBuffer& Buffer() { return mBuffer; }
  const GuardedBuffer& Buffer() const { return mBuffer; }

private:
  GuardedBuffer mBuffer;
  size_t mCount = 0;
};
