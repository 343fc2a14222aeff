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
  const int32_t count = mBarCount.load(std::memory_order_relaxed);
  const int32_t head = mBarHead.load(std::memory_order_relaxed);

  // The sequence counter is odd while the ring changes. Every store of the change is a release
  // store, so a painter that reads any of them (with an acquire load) also sees the odd count.
  const uint32_t seq = mHistorySeq.load(std::memory_order_relaxed);
  mHistorySeq.store(seq + 1, std::memory_order_relaxed);

  if (int64_t(count) * 4 < width && count < kMaxBars)
  {
    // Filling: the new bar goes right of the others.
    mBarLevels[(head + count) % kMaxBars].store(level, std::memory_order_release);
    mBarCount.store(count + 1, std::memory_order_release);
  }
  else
  {
    // Full: every bar moves one place right (the right-most leaves the picture) and the new one
    // enters at the left.
    const int32_t newHead = (head + kMaxBars - 1) % kMaxBars;
    mBarLevels[newHead].store(level, std::memory_order_release);
    mBarHead.store(newHead, std::memory_order_release);
  }

  mHistorySeq.store(seq + 2, std::memory_order_release);

  MarkChanged(false);
  mRepaintAgain.store(true);
}

int IOscilloscopeControl::CopyLevels(double* levels, int capacity) const
{
  int count = 0;
  // A copy that a write overlapped is taken again; after a few tries the last copy is used as it
  // is (every level in it is still a whole value).
  for (int attempt = 0; attempt < 8; ++attempt)
  {
    const uint32_t before = mHistorySeq.load(std::memory_order_acquire);
    if (before & 1u) continue;
    count = mBarCount.load(std::memory_order_acquire);
    const int32_t head = mBarHead.load(std::memory_order_acquire);
    if (count > capacity) count = capacity;
    if (count > kMaxBars) count = kMaxBars;
    if (count < 0) count = 0;
    for (int i = 0; i < count; ++i) levels[i] = mBarLevels[(head + i) % kMaxBars].load(std::memory_order_acquire);
    if (mHistorySeq.load(std::memory_order_relaxed) == before) break;
  }
  return count;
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
