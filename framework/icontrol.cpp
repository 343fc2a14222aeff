#include "framework/icontrol.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/igraphics.h"
#include "framework/iplugbase.h"

// ---- Small value types ----

IBounds IBounds::IntersectionWith(const IBounds& other) const
{
  if (IsEmpty() || other.IsEmpty() || !Overlaps(other)) return IBounds();
  return IBounds(mLeft > other.mLeft ? mLeft : other.mLeft, mTop > other.mTop ? mTop : other.mTop,
                 mRight < other.mRight ? mRight : other.mRight, mBottom < other.mBottom ? mBottom : other.mBottom);
}

ITextStyle::ITextStyle(const char* face, int charHeight, const IArgb& colour, int emphasis, int justify, int angle,
                       int smoothing, const IArgb& entryBackground, const IArgb& entryForeground)
    : mCharHeight(charHeight), mTextColour(colour), mEntryBackground(entryBackground),
      mEntryForeground(entryForeground), mEmphasis(emphasis), mJustify(justify), mAngle(angle),
      mSmoothing(smoothing)
{
  SetFaceName(face);
}

IChoiceItem* IChoiceMenu::AddItem(const char* text, IChoiceMenu* child, int flags)
{
  IChoiceItem* item = new (std::nothrow) IChoiceItem(text, child, flags);
  if (!item) return nullptr;
  if (!mEntries.Append(item))
  {
    delete item;
    return nullptr;
  }
  return item;
}

int FrameForValue(double value, int frameCount)
{
  if (frameCount < 2 || !(value > 0.0)) return 1;  // also NaN
  if (value >= 1.0) return frameCount;
  // (N - 1) * value + 0.5 stays below N here, so the conversion is always in range.
  int frame = int((frameCount - 1) * value + 0.5) + 1;
  if (frame < 1) frame = 1;
  if (frame > frameCount) frame = frameCount;
  return frame;
}

// ---- IControl ----

IControl::IControl(IPlugBase* plug, IBounds rect, int paramIndex, IPaintBlend blend)
    : mPluginObject(plug), mBounds(rect), mHitBounds(rect), mBoundParam(paramIndex), mPaintBlend(blend)
{
}

IControl::~IControl() {}

void IControl::HandleMousePress(int x, int y, IMouseState* mods)
{
  if (mods && mods->mRightButton) StartValueEntry();
}

void IControl::HandleDoubleClick(int x, int y, IMouseState* mods)
{
  double reset = mResetValue.load();
  if (reset >= 0.0)
  {
    mCurrentValue.store(reset);
    MarkChanged(true);
  }
}

void IControl::StoreValueAndMark(double value)
{
  mCurrentValue.store(value);
  MarkChanged(false);
  mRepaintAgain.store(true);
}

void IControl::ReceivePluginValue(double value)
{
  if (std::isnan(value)) return;
  if (mResetValue.load() < 0.0)
  {
    // The first value (the one the plug-in hands over when the editor is attached) is what a
    // double click restores. The control is still marked from its construction.
    mCurrentValue.store(value);
    mResetValue.store(value);
    return;
  }
  if (value != mCurrentValue.load()) StoreValueAndMark(value);
}

void IControl::SetHiddenState(bool hide)
{
  mHidden = hide;
  mRepaintAgain.store(true);
  mPaintBlend.mOpacity = hide ? 0.0f : 1.0f;
  MarkChanged(false);
}

void IControl::SetDimmed(bool dim)
{
  mDimmed = dim;
  mPaintBlend.mOpacity = dim ? 0.25f : 1.0f;
  MarkChanged(false);
}

bool IControl::IsPointInside(int x, int y)
{
  return !mHitBounds.IsEmpty() && mHitBounds.ContainsPoint(x, y);
}

void IControl::MarkChanged(bool informPlugin)
{
  // Clamp. A value that is already inside the range is not written again, so a mark from the
  // audio thread never overwrites a newer value with an older one. NaN goes to the low end.
  double v = mCurrentValue.load();
  double clamped = v;
  if (std::isnan(v) || mMinClamp > v) clamped = mMinClamp;
  else if (v > mMaxClamp) clamped = mMaxClamp;
  if (clamped != v || std::isnan(v)) mCurrentValue.compare_exchange_strong(v, clamped);

  mChanged.store(true);

  if (!informPlugin || !mPluginObject || mBoundParam < 0) return;
  IPlugParameter* param = mPluginObject->ParameterAt(mBoundParam);
  if (!param) return;
  double value = mCurrentValue.load();
  if (!std::isfinite(value)) value = mMinClamp;
  mPluginObject->SetParameterFromGUI(mBoundParam, value);

  if (mValueLabel)
  {
    char text[64];
    {
      // The parameter may be set meanwhile by the host under the instance lock.
      PlugMutexLock lock(&mPluginObject->mPlugMutex);
      param->FormatDisplayText(param->mPlainValue, false, text, true, int(sizeof(text)));
    }
    if (strcmp(text, mValueLabel->GetLabelText()) != 0)
    {
      mValueLabel->MarkChanged(false);
      mValueLabel->mShownText.AssignText(text);
    }
  }
  if (mNameLabel) mNameLabel->SetLabelText(param->GetParamName());
}

void IControl::MarkPainted()
{
  bool again = mRepaintAgain.exchange(false);
  mChanged.store(again);
}

bool IControl::NeedsRepaint()
{
  return mChanged.load();
}

bool IControl::AddAuxParam(int paramIndex)
{
  IAuxBinding entry;
  entry.mAuxParamIndex = paramIndex;
  return mAuxParams.Append(entry);
}

IAuxBinding* IControl::AuxParamAt(int idx)
{
  TOLVANE_ASSERT(idx > -1 && idx < mAuxParams.GetSize());
  if (idx < 0 || idx >= mAuxParams.GetSize()) return nullptr;
  return mAuxParams.EntryAt(idx);
}

void IControl::ReceiveAuxPluginValue(int auxIndex, double value)
{
  IAuxBinding* entry = AuxParamAt(auxIndex);
  if (!entry || std::isnan(value)) return;
  if (value != entry->mAuxValue)
  {
    entry->mAuxValue = value;
    MarkChanged(false);
    mRepaintAgain.store(true);
  }
}

void IControl::PlaceAt(int x, int y)
{
  int w = mBounds.Width();
  int h = mBounds.Height();
  mBounds = IBounds(x, y, x + w, y + h);
  mHitBounds = mBounds;
}

// ---- Value entry ----

void IControl::StartValueEntry()
{
  if (mBoundParam < 0 || mNoValueEntry || !mPluginObject) return;
  IPlugParameter* param = mPluginObject->ParameterAt(mBoundParam);
  IGraphics* editor = mPluginObject->GetEditor();
  if (!param || !editor) return;

  IBounds area = mBounds;
  if (param->DisplayTextCount() < 1)
  {
    // A small box centred on the control.
    const int cx = SinglePrecisionMidpoint(mBounds.mLeft, mBounds.mRight);
    const int cy = SinglePrecisionMidpoint(mBounds.mTop, mBounds.mBottom);
    // Held so that the box's edges stay inside the int range.
    const int x = cx < INT_MIN + 20 ? INT_MIN + 20 : cx > INT_MAX - 20 ? INT_MAX - 20 : cx;
    const int y = cy < INT_MIN + 8 ? INT_MIN + 8 : cy > INT_MAX - 8 ? INT_MAX - 8 : cy;
    area = IBounds(x - 20, y - 8, x + 20, y + 8);
  }
  editor->AskUserForValue(this, param, &area);
  mRepaintAgain.store(true);
}

void IControl::ApplyUserValue(double normalizedValue)
{
  if (std::isnan(normalizedValue)) return;
  if (normalizedValue != mCurrentValue.load())
  {
    mCurrentValue.store(normalizedValue);
    MarkChanged(true);
    mRepaintAgain.store(true);
  }
}

// ---- IBitmapControl ----

IBitmapControl::IBitmapControl(IPlugBase* plug, IBounds rect, int paramIndex, IFilmStrip strip, IPaintBlend blend)
    : IControl(plug, rect, paramIndex, blend), mStrip(strip)
{
}

bool IBitmapControl::PaintControl(IGraphics* editor)
{
  int frame = FrameForValue(mCurrentValue.load(), mStrip.mFrameCount);
  return editor->PaintFilmStripFrame(&mStrip, &mBounds, frame, &mPaintBlend);
}

// ---- IKnobControl ----

IKnobControl::IKnobControl(IPlugBase* plug, IBounds rect, int paramIndex, IPaintBlend blend)
    : IControl(plug, rect, paramIndex, blend)
{
}

void IKnobControl::HandleMouseDrag(int x, int y, int dX, int dY, IMouseState* mods)
{
  double divisor = mDragDivisor;
  if (mods && (mods->mCtrl || mods->mShift)) divisor *= 10.0;
  double extent = mDragAxis == kDragHorizontal ? double(mBounds.mRight - mBounds.mLeft)
                                               : double(mBounds.mTop - mBounds.mBottom);
  double delta = mDragAxis == kDragHorizontal ? double(dX) : double(dY);
  // A knob without extent (or a zero divisor) cannot be dragged: the step would not be a number.
  if (extent == 0.0 || !(divisor != 0.0) || !std::isfinite(divisor)) return;
  double step = delta / extent / divisor;
  if (!std::isfinite(step)) return;
  mCurrentValue.store(mCurrentValue.load() + step);
  MarkChanged(true);
}

void IKnobControl::HandleWheel(int x, int y, IMouseState* mods, int steps)
{
  double unit = (mods && (mods->mCtrl || mods->mShift)) ? 0.001 : 0.01;
  mCurrentValue.store(mCurrentValue.load() + steps * unit);
  MarkChanged(true);
}

// ---- IKnobMultiControl ----

namespace
{
// One frame of the strip at (x, y). Frames of a horizontal strip lie side by side, so a frame
// is the strip's width divided by the frame count; a count below 1 counts as one frame.
IBounds KnobBounds(int x, int y, const IFilmStrip& strip)
{
  return IBounds(x, y, x + strip.FrameWidth(), y + strip.FrameHeight());
}
}  // namespace

IKnobMultiControl::IKnobMultiControl(IPlugBase* plug, int x, int y, int paramIndex, IFilmStrip strip)
    : IKnobControl(plug, KnobBounds(x, y, strip), paramIndex, IPaintBlend(kModeAlphaOver, 1.0f)), mStrip(strip)
{
  mDragAxis = kDragVertical;
  mDragDivisor = 4.0;
}

bool IKnobMultiControl::PaintControl(IGraphics* editor)
{
  int frame = FrameForValue(mCurrentValue.load(), mStrip.mFrameCount);
  return editor->PaintFilmStripFrame(&mStrip, &mBounds, frame, &mPaintBlend);
}

// ---- ITextControl ----

ITextControl::ITextControl(IPlugBase* plug, IBounds rect, ITextStyle style, const char* text)
    : IControl(plug, rect, -1, IPaintBlend(kModeAlphaOver, 1.0f)), mShownText(text)
{
  mTextStyle = style;
}

bool ITextControl::PaintControl(IGraphics* editor)
{
  const char* text = mShownText.GetText();
  if (!text[0]) return true;
  return editor->PaintText(&mTextStyle, text, &mBounds, false);
}

void ITextControl::SetLabelText(const char* text)
{
  const char* shown = mShownText.GetText();
  if (strcmp(text ? text : "", shown) == 0) return;
  MarkChanged(false);
  mShownText.AssignText(text);
}
