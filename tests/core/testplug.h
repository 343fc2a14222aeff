#pragma once
// Shared fixtures of the core tests: a plug-in object that records what reaches its hooks, a
// capture of the diagnostic lines and an allocator that can be told to fail.

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "framework/iplugtest.h"

class RecordingPlug : public IPlugTest
{
public:
  explicit RecordingPlug(int nParams = 4, const char* channelIO = "1-1 2-2", int nPresets = 1,
                         PluginApiKind kind = kApiVST3)
      : IPlugTest(IPlugCreateArgs(), nParams, channelIO, nPresets, "Test", "", "Maker", 0x10100, FourCharCode("Tlvn"), FourCharCode("Skvl"), 0,
                  true, false, false, kind)
  {
  }

  void HandleParamChange(int paramIdx, ParamChangeSource source) override
  {
    PlugMutexLock lock(&mPlugMutex);
    mChanges.push_back({paramIdx, source});
  }
  void HandlePresetsChanged() override { ++mPresetsChangedCount; }

  // The four parameters of the shipped effect: a choice of six and three percentages.
  void ConfigureEffectParams()
  {
    ParameterAt(0)->ConfigureChoice("Sync.", 2, 6);
    const char* texts[] = {"8th", "8th dot", "4th", "4th dot", "1/2 bar", "1 bar"};
    for (int i = 0; i < 6; ++i) ParameterAt(0)->AddDisplayText(i, texts[i]);
    ParameterAt(1)->ConfigureContinuous("Lenght", 50, 1, 100, 1, "%");
    ParameterAt(2)->ConfigureContinuous("Smooth", 50, 1, 100, 1, "%");
    ParameterAt(3)->ConfigureContinuous("Punch", 100, 1, 100, 1, "%");
  }

  // Every parameter on one range, for state tests that need arbitrary values.
  void ConfigureRange(double min, double max, double step = 0.001)
  {
    for (int i = 0; i < ParameterCount(); ++i) ParameterAt(i)->ConfigureContinuous("p", min, min, max, step);
  }

  std::vector<std::pair<int, int>> mChanges;
  int mPresetsChangedCount = 0;
};

// Collects the diagnostic lines while it lives.
class DiagCapture
{
public:
  DiagCapture() { mPrevious = SetTolvaneDiagSink(&Append, &mText, &mPreviousContext); }
  ~DiagCapture() { SetTolvaneDiagSink(mPrevious, mPreviousContext); }
  const std::string& Text() const { return mText; }

private:
  static void Append(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }
  std::string mText;
  TolvaneDiagSink mPrevious = nullptr;
  void* mPreviousContext = nullptr;
};

// While it lives, GrowBuffer allocations fail (resize and allocate alike) once mFailFrom bytes or
// more are asked for; it records the largest request.
class FailingAllocator
{
public:
  // With resizeOnly, only the in-place resize fails and a fresh allocation still succeeds.
  explicit FailingAllocator(size_t failFrom = 0, bool resizeOnly = false)
  {
    sFailFrom = failFrom;
    sResizeOnly = resizeOnly;
    sLargestRequest = 0;
    mPrevious = SetGrowBufferAllocator(&kAllocator);
  }
  ~FailingAllocator() { SetGrowBufferAllocator(mPrevious); }
  static size_t LargestRequest() { return sLargestRequest; }

private:
  static void* Resize(void* block, size_t bytes)
  {
    Note(bytes);
    return bytes >= sFailFrom ? nullptr : realloc(block, bytes);
  }
  static void* Allocate(size_t bytes)
  {
    Note(bytes);
    return (bytes >= sFailFrom && !sResizeOnly) ? nullptr : malloc(bytes);
  }
  static void Free(void* block) { free(block); }
  static void Note(size_t bytes)
  {
    if (bytes > sLargestRequest) sLargestRequest = bytes;
  }
  static inline size_t sFailFrom = 0;
  static inline size_t sLargestRequest = 0;
  static inline bool sResizeOnly = false;
  static constexpr GrowBufferAllocator kAllocator = {&Resize, &Allocate, &Free};
  const GrowBufferAllocator* mPrevious = nullptr;
};
