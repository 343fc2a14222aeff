#pragma once
// A heap block of interleaved stereo frames (two doubles each) whose start is 16-byte
// aligned, so a frame is one aligned pair. Sized outside the audio path; never grows by itself.

#include <cstddef>
#include <cstdint>
#include <new>

class AlignedFrames
{
public:
  AlignedFrames() = default;
  ~AlignedFrames() { delete[] mRaw; }
  AlignedFrames(const AlignedFrames&) = delete;
  AlignedFrames& operator=(const AlignedFrames&) = delete;

  // Makes room for nFrames frames; the contents are not kept. Returns false (and holds no
  // frames) when the memory cannot be had.
  bool Resize(int64_t nFrames)
  {
    if (nFrames == mFrames && mData)
      return true;
    delete[] mRaw;
    mRaw = nullptr;
    mData = nullptr;
    mFrames = 0;
    if (nFrames <= 0)
      return nFrames == 0;
    if (static_cast<uint64_t>(nFrames) > (SIZE_MAX / sizeof(double) - 2) / 2)
      return false;
    const size_t doubles = static_cast<size_t>(nFrames) * 2 + 2; // one spare pair for the alignment
    mRaw = new (std::nothrow) double[doubles];
    if (!mRaw)
      return false;
    uintptr_t p = reinterpret_cast<uintptr_t>(mRaw);
    mData = reinterpret_cast<double*>((p + 15) & ~static_cast<uintptr_t>(15));
    mFrames = nFrames;
    return true;
  }

  double* Data() const { return mData; }
  int64_t Frames() const { return mFrames; }

private:
  double* mRaw = nullptr;
  double* mData = nullptr;
  int64_t mFrames = 0;
};
