#pragma once
// The level-history control: a row of thin vertical bars, one per level received, each 3 pixels
// wide with a 1-pixel gap, growing up from the control's bottom edge (a level of 1.0 fills the
// height). While the history fills, each new bar stands right of the others; once the control's
// width is full, the newest bar enters at the left edge and the others move one place right.
//
// Threads: the audio thread is the one writer (ReceivePluginValue); the user-interface thread
// paints. The levels live in a ring of atomics behind a sequence counter, so the writer never
// waits and the painter takes a consistent copy (it tries again when a write overlapped it).

#include <atomic>
#include <cstdint>

#include "framework/icontrol.h"

class IGraphics;
class IPlugBase;

class IOscilloscopeControl : public IControl
{
public:
  // Room for this many levels: the full history of a control up to 4096 pixels wide. A wider
  // control paints only the first 1024 bars.
  static constexpr int kMaxBars = 1024;

  IOscilloscopeControl(IPlugBase* plug, IBounds rect, IArgb colour);
  ~IOscilloscopeControl() override;

  bool PaintControl(IGraphics* graphics) override;
  // Appends (or, once the history is full, scrolls in) one level and asks for two repaints.
  void ReceivePluginValue(double level) override;
  // Only stops or resumes painting; marks nothing.
  void SetDimmed(bool dim) override;

  // A consistent copy of the history: bar i (0 = left) in levels[i]; returns the bar count.
  int CopyLevels(double* levels, int capacity) const;
  int BarCount() const { return mBarCount.load(std::memory_order_acquire); }

  IArgb mBarColour;
  // The levels as a ring: bar i is at (mBarHead + i) % kMaxBars.
  std::atomic<double> mBarLevels[kMaxBars];
  std::atomic<int32_t> mBarCount{0};
  bool mSuppressed = false;

private:
  std::atomic<int32_t> mBarHead{0};
  // Odd while the writer changes the ring; the painter's copy is good when it saw the same even
  // value before and after copying.
  std::atomic<uint32_t> mHistorySeq{0};
};
