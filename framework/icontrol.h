#pragma once
// The editor's controls: IControl holds what every control shares (rectangles, bound
// parameter, normalised value, changed and repaint-again flags, text style, blend); the
// subclasses draw a bitmap, a knob from a film strip, or a line of text.
//
// Threads: ReceivePluginValue, ReceiveAuxPluginValue and MarkChanged(false) may run on the
// host's audio thread (or any thread that changes a parameter) while the user-interface thread
// paints. The value and the two flags are atomics, so every value is read whole; a writer
// stores the value before it raises mChanged, and the paint pass takes the flags (MarkPainted)
// before it reads the value, so a change that lands during a paint is painted by a later pass.
// Everything else (mouse handling, hiding, labels, MarkChanged(true)) runs on the
// user-interface thread.

#include <atomic>

#include "framework/igraphicstypes.h"
#include "framework/iplugutil.h"

class IGraphics;
class IPlugBase;
class ITextControl;

// The further parameters a control shows: IAuxBinding entries in a growable buffer.
class IAuxBindingList
{
public:
  int GetSize() const { return mStorage.GetSize() / int(sizeof(IAuxBinding)); }
  // The entry at index; the caller has checked the index.
  IAuxBinding* EntryAt(int index) { return mStorage.DataAs<IAuxBinding>() + index; }
  // Appends an entry; false when the buffer cannot grow.
  bool Append(const IAuxBinding& entry)
  {
    const int n = GetSize();
    const int bytes = (n + 1) * int(sizeof(IAuxBinding));
    mStorage.SetSize(bytes, false);
    if (mStorage.GetSize() != bytes) return false;
    EntryAt(n)[0] = entry;
    return true;
  }

private:
  GrowBuffer mStorage{4096};
};

class IControl
{
public:
  IControl(IPlugBase* plug, IBounds rect, int paramIndex = -1, IPaintBlend blend = IPaintBlend());
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // ---- Virtual operations, in slot order ----
  virtual ~IControl();
  // Base: with the right button down, starts value entry (when enabled).
  virtual void HandleMousePress(int x, int y, IMouseState* mods);
  virtual void HandleMouseRelease(int x, int y, IMouseState* mods) {}
  virtual void HandleMouseDrag(int x, int y, int dX, int dY, IMouseState* mods) {}
  // Base: restores the reset value (the first value received), when there is one.
  virtual void HandleDoubleClick(int x, int y, IMouseState* mods);
  virtual void HandleWheel(int x, int y, IMouseState* mods, int steps) {}
  virtual bool HandleKeyPress(int x, int y, int key) { return false; }
  virtual void HandleMouseHover(int x, int y, IMouseState* mods) {}
  virtual void HandleMouseLeave() {}
  virtual bool PaintControl(IGraphics* editor) = 0;
  // A value from the plug-in side (normalised). The first one becomes the reset value without a
  // mark; later different ones mark the control for two passes. NaN is ignored.
  virtual void ReceivePluginValue(double value);
  virtual void ApplyEnteredText(const char* text) {}
  virtual void SetHiddenState(bool hide);
  virtual void SetDimmed(bool dim);
  virtual bool IsPointInside(int x, int y);
  // Clamps the value into the clamp range and marks the control changed; with informPlugin (on
  // the user-interface thread only) also sets the bound parameter and updates the labels.
  virtual void MarkChanged(bool informPlugin);
  // Takes the changed mark: the control stays changed only when it had asked for one more
  // repaint. The paint pass calls it before PaintControl.
  virtual void MarkPainted();
  virtual bool NeedsRepaint();
  virtual void ReservedControlHook() {}
  virtual void ReceiveAuxPluginValue(int auxIndex, double value);
  virtual void PlaceAt(int x, int y);

  // ---- Value entry ----
  // Right-button value entry: a menu of the parameter's named values or a text box.
  void StartValueEntry();
  // A value chosen by the user (normalised); NaN is ignored.
  void ApplyUserValue(double normalizedValue);

  // ---- Helpers ----
  double GetValue() const { return mCurrentValue.load(); }
  // Adds a further parameter shown by this control; false when the list cannot grow.
  bool AddAuxParam(int paramIndex);
  int AuxParamCount() const { return mAuxParams.GetSize(); }
  // The aux entry at index, or null (the consistency check fails for a bad index).
  IAuxBinding* AuxParamAt(int index);

  // ---- Data (fields in order) ----
  int mEntryCharLimit = 7;
  ITextStyle mTextStyle;
  IPlugBase* mPluginObject;  // not owned; may be null
  IBounds mBounds;           // where the control paints
  IBounds mHitBounds;        // where it takes the mouse
  int mBoundParam;           // -1 for none
  IAuxBindingList mAuxParams;
  std::atomic<double> mCurrentValue{0.0};
  std::atomic<double> mResetValue{-1.0};  // negative: none recorded yet
  double mMinClamp = 0.0;
  double mMaxClamp = 1.0;
  std::atomic<bool> mChanged{true};
  bool mHidden = false;
  bool mDimmed = false;
  std::atomic<bool> mRepaintAgain{false};
  bool mNoValueEntry = true;
  bool mDoubleClickAsPress = false;
  bool mHoverWhenDimmed = false;
  IPaintBlend mPaintBlend;
  ITextControl* mValueLabel = nullptr;  // not owned
  ITextControl* mNameLabel = nullptr;   // not owned
  char* mHintText = nullptr;            // not owned

protected:
  // Stores a value and marks the control for this and the next paint pass.
  void StoreValueAndMark(double value);
};

// A bitmap (or one frame of a film strip) chosen by the value.
class IBitmapControl : public IControl
{
public:
  IBitmapControl(IPlugBase* plug, IBounds rect, int paramIndex, IFilmStrip strip, IPaintBlend blend);
  bool PaintControl(IGraphics* editor) override;

  IFilmStrip mStrip;
};

// Drag axis of a knob.
enum DragAxis : int
{
  kDragVertical = 0,
  kDragHorizontal = 1,
};

// A control turned by dragging and by the mouse wheel. It never stands alone.
class IKnobControl : public IControl
{
public:
  void HandleMouseDrag(int x, int y, int dX, int dY, IMouseState* mods) override;
  void HandleWheel(int x, int y, IMouseState* mods, int steps) override;

  int mDragAxis = kDragVertical;
  double mDragDivisor = 4.0;

protected:
  IKnobControl(IPlugBase* plug, IBounds rect, int paramIndex, IPaintBlend blend);
};

// A knob drawn as one frame of a film strip.
class IKnobMultiControl : public IKnobControl
{
public:
  // Bounds: one frame of the strip with its top-left corner at (x, y).
  IKnobMultiControl(IPlugBase* plug, int x, int y, int paramIndex, IFilmStrip strip);
  bool PaintControl(IGraphics* editor) override;

  IFilmStrip mStrip;
};

// A line of text.
class ITextControl : public IControl
{
public:
  ITextControl(IPlugBase* plug, IBounds rect, ITextStyle style, const char* text);
  bool PaintControl(IGraphics* editor) override;
  // Replaces the text (and marks the control) when it differs.
  void SetLabelText(const char* text);
  const char* GetLabelText() const { return mShownText.GetText(); }

  TextBuffer mShownText;
};

// The frame (1..N) a film strip of frameCount frames shows for a normalised value: the nearest
// of the N evenly spaced values. Values outside 0..1 (infinities included) are held to the ends;
// NaN shows the first frame.
int FrameForValue(double value, int frameCount);
