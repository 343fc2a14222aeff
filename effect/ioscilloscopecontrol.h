#pragma once
// The level-history control: a row of thin vertical bars, one per level received, each 3 pixels
// wide with a 1-pixel gap, growing up from the control's bottom edge (a level of 1.0 fills the
// height). While the history fills, each new bar stands right of the others; once the control's
// width is full, the newest bar enters at the left edge and the others move one place right.
//
// Threads: the audio thread is the one writer (ReceivePluginValue); the user-interface thread
// paints. The levels live in a ring of atomics twice the size of the largest history, behind a
// sequence counter that counts the writes. The writer never waits. A write only ever stores into
// a slot outside the bars shown, so the painter's copy stays consistent even when writes overlap
// it, as long as fewer of them land than the ring has spare slots; only a copy that many writes
// overran (its thread was held up) is taken again.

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
  // Slots of the ring of levels.
  static constexpr int kRingSlots = 2 * kMaxBars;

  // The levels as a ring: bar i is at (head + i) % kRingSlots, head being the low half of
  // mBarPlace.
  std::atomic<double> mBarLevels[kRingSlots];
  std::atomic<int32_t> mBarCount{0};
  bool mSuppressed = false;

private:
  // Where the bars are, in one word so that a reader gets both halves from the same write:
  // head slot in the low 16 bits, bar count in the high 16 bits.
  std::atomic<uint32_t> mBarPlace{0};
  // Twice the number of writes begun, plus one while a write is under way.
  std::atomic<uint32_t> mHistorySeq{0};
};
