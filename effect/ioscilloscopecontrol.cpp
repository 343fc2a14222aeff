#include "effect/ioscilloscopecontrol.h"

#include <cstdint>

#include "effect/tolvaneeditor.h"
#include "framework/igraphics.h"

IOscilloscopeControl::IOscilloscopeControl(IPlugBase* plug, IBounds rect, IArgb colour)
    : IControl(plug, rect, -1, IPaintBlend(kModeAlphaOver, 1.0f)), mBarColour(colour)
{
  // An empty hit rectangle: the control never takes the mouse.
  mHitBounds = IBounds();
  for (auto& level : mBarLevels) level.store(0.0, std::memory_order_relaxed);
}

IOscilloscopeControl::~IOscilloscopeControl() {}

void IOscilloscopeControl::ReceivePluginValue(double level)
{
  const int64_t width = int64_t(mBounds.mRight) - mBounds.mLeft;
  const uint32_t place = mBarPlace.load(std::memory_order_relaxed);
  const int32_t head = int32_t(place & 0xffffu);
  const int32_t count = int32_t(place >> 16);

  // The sequence counter is odd while the ring changes. Every store of the change is a release
  // store, so a painter that reads any of them (with an acquire load) also sees that this write
  // has begun.
  const uint32_t seq = mHistorySeq.load(std::memory_order_relaxed);
  mHistorySeq.store(seq + 1, std::memory_order_release);

  if (int64_t(count) * 4 < width && count < kMaxBars)
  {
    // Filling: the new bar goes right of the others.
    mBarLevels[(head + count) % kRingSlots].store(level, std::memory_order_release);
    mBarCount.store(count + 1, std::memory_order_release);
    mBarPlace.store(uint32_t(head) | (uint32_t(count + 1) << 16), std::memory_order_release);
  }
  else
  {
    // Full: every bar moves one place right (the right-most leaves the picture) and the new one
    // enters at the left, in the free slot just before the others.
    const int32_t newHead = (head + kRingSlots - 1) % kRingSlots;
    mBarLevels[newHead].store(level, std::memory_order_release);
    mBarPlace.store(uint32_t(newHead) | (uint32_t(count) << 16), std::memory_order_release);
  }

  mHistorySeq.store(seq + 2, std::memory_order_release);

  MarkChanged(false);
  mRepaintAgain.store(true);
}

int IOscilloscopeControl::CopyLevels(double* levels, int capacity) const
{
  if (!levels || capacity <= 0) return 0;
  for (;;)
  {
    // Writes finished before the copy began: the place read below is no older than that.
    const uint32_t before = mHistorySeq.load(std::memory_order_acquire);
    const uint32_t place = mBarPlace.load(std::memory_order_acquire);
    const int32_t head = int32_t(place & 0xffffu);
    int count = int(place >> 16);
    if (count > capacity) count = capacity;
    for (int i = 0; i < count; ++i) levels[i] = mBarLevels[(head + i) % kRingSlots].load(std::memory_order_acquire);
    const uint32_t after = mHistorySeq.load(std::memory_order_acquire);

    // Writes that may have stored into the ring since that place was current (the one under way
    // when the copy began included). They store into the slots after the bars (while the history
    // fills) and then into the slots before them, one by one, so none of them reaches a bar
    // copied here until more writes than there are slots outside those bars have landed.
    const uint64_t laterWrites = (uint64_t(after - before) + (before & 1u) + 1u) >> 1;
    if (laterWrites <= uint64_t(kRingSlots - count)) return count;
    // Overrun while this thread was held up: a fresh copy is whole unless it is held up as long
    // again, so this ends as soon as one copy runs through.
  }
}

bool IOscilloscopeControl::PaintControl(IGraphics* graphics)
{
  if (mSuppressed || !graphics) return true;

  double levels[kMaxBars];
  const int count = CopyLevels(levels, kMaxBars);

  const double bottom = mBounds.mBottom;
  const double fullHeight = double(mBounds.mBottom) - double(mBounds.mTop);
  double x = mBounds.mLeft;
  for (int i = 0; i < count; ++i)
  {
    double h = fullHeight * levels[i];
    if (h > fullHeight) h = fullHeight;
    if (!(h > 0.0)) h = 0.0;  // also NaN
    IBounds bar(int(x), int(bottom - h), int(x + 3.0), mBounds.mBottom);
    graphics->FillBounds(&mBarColour, &bar, nullptr);
    x += 4.0;
  }
  return true;
}

void IOscilloscopeControl::SetDimmed(bool dim)
{
  mSuppressed = dim;
}

// ---- Feeding the level histories from the plug-in's processing ----

void SendLevelToHistory(IGraphics* editor, int controlIndex, double level)
{
  if (!editor) return;
  // Only a level history takes levels: any other index is ignored.
  if (auto* history = dynamic_cast<IOscilloscopeControl*>(editor->GetControl(controlIndex)))
    history->ReceivePluginValue(level);
}

void MarkEditorControlsChanged(IGraphics* editor)
{
  if (editor) editor->MarkAllControlsChanged();
}
