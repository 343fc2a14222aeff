#include "framework/igraphics.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "framework/iplugbase.h"
#include "platform/lice/lice.h"

#if defined(TOLVANE_API_AAX)
#include "platform/aax/aaxinterfaces.h"
#endif

// ---- Construction and destruction ----

IGraphics::IGraphics(IPlugBase* plug, int width, int height, int frameRate)
    : mPluginObject(plug), mEditorWidth(width), mEditorHeight(height), mFrameRate(frameRate > 0 ? frameRate : 25)
{
}

IGraphics::~IGraphics()
{
  // A gesture still open ends with the editor (the host hears it while the plug-in object is
  // whole; once it is going, DeleteEditor has taken the plug-in away and nothing is called).
  EndOpenGesture();
  delete mKeyFallback;
  mKeyFallback = nullptr;
  mControlList.ClearAndDelete();
  DeleteDrawBitmaps();
}

void IGraphics::DeleteDrawBitmaps()
{
  delete mCanvas;
  mCanvas = nullptr;
  delete mScratchImage;
  mScratchImage = nullptr;
}

void IGraphics::CreateDrawBitmaps()
{
  DeleteDrawBitmaps();
  mCanvas = new (std::nothrow) LICE_SysBitmap(mEditorWidth, mEditorHeight);
  // A canvas that did not get its size is of no use: painting then draws nothing.
  if (mCanvas && (mCanvas->GetWidth() != mEditorWidth || mCanvas->GetHeight() != mEditorHeight))
  {
    delete mCanvas;
    mCanvas = nullptr;
  }
  mScratchImage = new (std::nothrow) LICE_MemBitmap();
}

// ---- Base forms of virtual operations ----

bool IGraphics::MeasureTextBounds(ITextStyle* style, const char* text, IBounds* area)
{
  return PaintText(style, text, area, true);
}

bool IGraphics::HasOpenWindow()
{
  return GetWindowHandle() != nullptr;
}

const char* IGraphics::GetDrawingApiName()
{
  return "";
}

// ---- Window ownership ----

void IGraphics::NoteWindowOpened()
{
  mWindowToken = ++mTokensHandedOut;
  mWindowClaimed = false;
  mWindowOwner = nullptr;
  mGeneration.Advance();
}

void IGraphics::NoteWindowClosed()
{
  mWindowToken = 0;
  mWindowClaimed = false;
  mWindowOwner = nullptr;
  mGeneration.Advance();
}

void IGraphics::NoteCloseAsked()
{
  // Taken at once: a close the host asks for from inside this one is the editor's own close.
  const EditorWindowToken* const owner = std::exchange(mClosingOwner, nullptr);
  bool stops = owner == nullptr;
  for (const OpenUnderWay* open = mOpensUnderWay; open && !stops; open = open->outer) stops = open->owner == owner;
  if (stops) mMoveStops.Advance();
}

bool IGraphics::OpenWindowFor(void* parentWindow, EditorWindowToken* owner)
{
  if (!owner) return false;
  struct UnderWay
  {
    IGraphics* editor;
    OpenUnderWay open;
    ~UnderWay() { editor->mOpensUnderWay = open.outer; }
  } underWay{this, {owner, mOpensUnderWay}};
  mOpensUnderWay = &underWay.open;
  if (!AttachToParentWindow(parentWindow)) return false;
  // The window is claimed by the innermost open that saw it made: a host that opened the editor
  // for another view or GUI while this call closed the old window keeps that window theirs.
  if (mWindowToken != 0 && !mWindowClaimed)
  {
    mWindowClaimed = true;
    mWindowOwner = owner;
    *owner = mWindowToken;
  }
  return OwnsWindow(*owner);
}

bool IGraphics::CloseWindowOf(EditorWindowToken token)
{
  if (!OwnsWindow(token)) return false;
  mClosingOwner = mWindowOwner;
  DetachFromParentWindow();
  mClosingOwner = nullptr;  // an editor that notes no close
  return true;
}

void IGraphics::ResizeEditor(int width, int height)
{
  // A gesture begun on a control that is about to go is ended first.
  EndOpenGesture();
  {
    // The audio thread reaches the controls only while it holds the instance lock (a block is
    // processed under it, and host parameter changes are applied under it), so holding it here
    // means no one is writing into a control while it is deleted.
    PlugMutexLock lock(mPluginObject ? &mPluginObject->mPlugMutex : nullptr);
    mEditorWidth = width;
    mEditorHeight = height;
    ReleaseControlCapture();
    mHoveredControl = -1;
    delete mKeyFallback;
    mKeyFallback = nullptr;
    mControlList.ClearAndDelete();
    CreateDrawBitmaps();
  }
  if (mPluginObject) mPluginObject->InformHostOfEditorResize(width, height);
}

// ---- Building ----

int IGraphics::AddControl(IControl* control)
{
  if (!control) return -1;
  if (!mControlList.Append(control))
  {
    delete control;
    return -1;
  }
  return mControlList.GetSize() - 1;
}

void IGraphics::AddBackground(int resourceId, const char* name)
{
  IFilmStrip strip = LoadFilmStrip(resourceId, name, 1, false);
  IBounds bounds(0, 0, strip.mPixelWidth, strip.mPixelHeight);
  IControl* background =
      new (std::nothrow) IBitmapControl(mPluginObject, bounds, -1, strip, IPaintBlend(kModeOpaqueCopy, 1.0f));
  if (!background) return;
  if (!mControlList.InsertAt(0, background)) delete background;
}

// ---- Values from the plug-in ----

void IGraphics::PushParamToControls(int paramIndex, double value, bool isNormalized)
{
  if (std::isnan(value)) return;
  if (!isNormalized)
  {
    IPlugParameter* param = mPluginObject ? mPluginObject->ParameterAt(paramIndex) : nullptr;
    if (!param) return;
    double lo = param->mRangeMin, hi = param->mRangeMax;
    double v = value;
    if (v < lo) v = lo;
    else if (v > hi) v = hi;
    double n = 0.0;
    if (hi > lo) n = std::pow((v - lo) / (hi - lo), 1.0 / param->mCurveExponent);
    if (!(n > 0.0)) n = 0.0;  // also NaN
    else if (n > 1.0) n = 1.0;
    value = n;
  }

  const int count = mControlList.GetSize();
  for (int i = 0; i < count; ++i)
  {
    IControl* control = mControlList.ItemAt(i);
    if (!control) continue;
    if (control->mBoundParam == paramIndex) control->ReceivePluginValue(value);
    const int auxCount = control->AuxParamCount();
    for (int a = 0; a < auxCount; ++a)
    {
      IAuxBinding* aux = control->AuxParamAt(a);
      if (aux && aux->mAuxParamIndex == paramIndex)
      {
        control->ReceiveAuxPluginValue(a, value);
        break;
      }
    }
  }
}

// ---- Changes and painting ----

void IGraphics::MarkAllControlsChanged()
{
  const int count = mControlList.GetSize();
  for (int i = 0; i < count; ++i)
    if (IControl* control = mControlList.ItemAt(i)) control->MarkChanged(false);
}

bool IGraphics::CollectChangedArea(IBounds* area)
{
  if (!area) return false;
  IBounds sum;
  bool any = false;
  const int count = mControlList.GetSize();
  for (int i = 0; i < count; ++i)
  {
    IControl* control = mControlList.ItemAt(i);
    if (!control || !control->NeedsRepaint()) continue;
    any = true;
    const IBounds& b = control->mBounds;
    if (sum.IsEmpty())
    {
      sum = b;
    }
    else if (!b.IsEmpty())
    {
      if (b.mLeft < sum.mLeft) sum.mLeft = b.mLeft;
      if (b.mTop < sum.mTop) sum.mTop = b.mTop;
      if (b.mRight > sum.mRight) sum.mRight = b.mRight;
      if (b.mBottom > sum.mBottom) sum.mBottom = b.mBottom;
    }
  }
  if (!any) return false;
  *area = sum;
  return true;
}

namespace
{
// The part of bounds that lies on the editor (width by height); false when none does.
bool VisiblePart(const IBounds& bounds, int width, int height, IBounds* part)
{
  part->mLeft = bounds.mLeft > 0 ? bounds.mLeft : 0;
  part->mTop = bounds.mTop > 0 ? bounds.mTop : 0;
  part->mRight = bounds.mRight < width ? bounds.mRight : width;
  part->mBottom = bounds.mBottom < height ? bounds.mBottom : height;
  return part->mRight > part->mLeft && part->mBottom > part->mTop;
}
}  // namespace

bool IGraphics::PaintArea(IBounds* area)
{
  const int count = mControlList.GetSize();
  if (count == 0) return true;
  IBounds paintArea = area ? *area : IBounds();
  mPaintArea = paintArea;

  for (int i = 0; i < count; ++i)
  {
    IControl* control = mControlList.ItemAt(i);
    if (!control) continue;
    const IBounds& bounds = control->mBounds;
    const bool paints = !control->mHidden && !paintArea.IsEmpty() && !bounds.IsEmpty() && paintArea.Overlaps(bounds);
    // The changed mark is taken before the control is drawn, so that a value stored while it is
    // being drawn marks it again for the next pass. A control that is hidden, has no bounds or
    // lies wholly off the editor has nothing to show and gives its mark up; one that this area
    // leaves out, wholly or in part, keeps it until a pass draws all of it.
    IBounds visible;
    const bool shown = !control->mHidden && !bounds.IsEmpty() && VisiblePart(bounds, mEditorWidth, mEditorHeight, &visible);
    if (!shown || (paints && paintArea.mLeft <= visible.mLeft && paintArea.mTop <= visible.mTop &&
                   paintArea.mRight >= visible.mRight && paintArea.mBottom >= visible.mBottom))
      control->MarkPainted();
    if (paints) control->PaintControl(this);
  }

  if (mOutlineControls)
  {
    for (int i = 1; i < count; ++i)
      if (IControl* control = mControlList.ItemAt(i)) OutlineBounds(&control->mBounds);
    char text[33];
    snprintf(text, sizeof(text), "x: %i, y: %i", mLastMouseX, mLastMouseY);
    ITextStyle style("Arial", 20, IArgb(255, 0, 255, 0), kEmphasisNone, kJustifyMiddle);
    IBounds where(mEditorWidth - 150, mEditorHeight - 20, mEditorWidth, mEditorHeight);
    PaintText(&style, text, &where, false);
  }

  return CopyToWindow(&paintArea);
}

// ---- Value entry ----

void IGraphics::AskUserForValue(IControl* control, IPlugParameter* param, IBounds* area)
{
  if (!control || !param || !area) return;

  const bool useMenu = param->mKind == kKindChoice || (param->mKind == kKindBool && param->DisplayTextCount() > 0);
  if (useMenu)
  {
    char current[kParamTextSize + 32];
    param->FormatDisplayText(param->mPlainValue, false, current, true, int(sizeof(current)));
    IChoiceMenu menu;
    const int n = param->DisplayTextCount();
    for (int i = 0; i < n; ++i)
    {
      const char* label = param->DisplayTextForValue(i);
      menu.AddItem(label, nullptr, strcmp(label, current) == 0 ? kItemTicked : 0);
    }
    IChoiceMenu* picked = RunChoiceMenu(&menu, area);
    if (picked && picked->mPickedIndex >= 0 && picked->mPickedIndex < n)
      control->ApplyUserValue(param->NormalizeValue(double(picked->mPickedIndex)));
    return;
  }

  double v = param->mPlainValue;
  if (param->mNegatedDisplay) v = -v;
  // The text box holds at most 31 characters: a number that does not fit is cut there.
  char text[32];
  if (!std::isfinite(v))
    snprintf(text, sizeof(text), "%s", "0");
  else if (param->mDecimals == 0)
    snprintf(text, sizeof(text), "%.0f", std::trunc(v) == 0.0 ? 0.0 : std::trunc(v));
  else
    snprintf(text, sizeof(text), "%.*f", int(param->mDecimals), v);
  OpenTextEntry(control, &control->mTextStyle, area, text, param);
}

// ---- Mouse and keyboard routing ----

int IGraphics::FindControlAt(int x, int y)
{
  for (int i = mControlList.GetSize() - 1; i >= 0; --i)
  {
    IControl* control = mControlList.ItemAt(i);
    if (control && !control->mHidden && !control->mDimmed && control->IsPointInside(x, y)) return i;
  }
  return -1;
}

void IGraphics::ReleaseControlCapture()
{
  mCapturedControl = -1;
  mLastMouseX = mLastMouseY = -1;
}

ReentryGeneration::Stamp IGraphics::EndOpenGesture()
{
  if (mGestureParam < 0) return mGeneration.Now();
  int param = mGestureParam;
  mGestureParam = -1;
  // The gesture is over before the host hears of it: whatever the host does in answer finds no
  // gesture open, and a caller sees anything that moved after the stamp.
  const ReentryGeneration::Stamp stamp = mGeneration.Advance();
  if (mPluginObject) mPluginObject->EndInformHostOfParamChange(param);
  return stamp;
}

void IGraphics::RouteMousePress(int x, int y, IMouseState* mouse)
{
  // The instance stays whole until the press is done, whatever the host closes meanwhile.
  HostCallScope scope(mPluginObject);
  // Routing a press moves the generation on, so a press that the host delivers while it answers
  // a call made for an outer one stops the outer one.
  mGeneration.Advance();
  // A press while a gesture is still open (its release never came) ends that gesture first.
  ReleaseControlCapture();
  ReentryGeneration::Stamp stamp = EndOpenGesture();
  if (mGeneration.Moved(stamp)) return;
  int i = FindControlAt(x, y);
  if (i < 0) return;
  IControl* control = mControlList.ItemAt(i);
  mCapturedControl = i;
  mLastMouseX = x;
  mLastMouseY = y;
  int p = control->mBoundParam;

  if (mPluginObject && mPluginObject->GetPluginApiKind() == kApiVST3 && mouse && mouse->mRightButton && p >= 0)
  {
    ReleaseControlCapture();
    mPluginObject->ShowHostParamMenu(p, x, y);
    return;
  }
#if defined(TOLVANE_API_AAX)
  // The host sees a press on a parameter's control first. When it takes the press, the control
  // sees nothing of it and no gesture begins; the control stays captured, so a drag still
  // reaches it. When its answer moved the editor on, the capture is left to whoever holds it now.
  if (mHostViewContainer && p >= 0)
  {
    if (OfferPressToHost(p, mouse)) return;
    if (mGeneration.Moved(stamp)) return;
  }
#endif
  if (p >= 0 && mPluginObject)
  {
    // The gesture is known before the host hears of it, so that anything the host does in
    // answer (closing the editor, say) ends it.
    mGestureParam = p;
    stamp = mGestureStamp = mGeneration.Advance();
    mPluginObject->BeginInformHostOfParamChange(p);
    if (mGeneration.Moved(stamp))
    {
      // The host's answer moved the editor on (it ended the gesture, closed or moved the window,
      // or delivered another press): the press is over before it began. A gesture of this press
      // still open ends here; one that another press began is that press's.
      if (mGestureParam >= 0 && mGestureStamp == stamp)
      {
        ReleaseControlCapture();
        EndOpenGesture();
      }
      return;
    }
  }
  control->HandleMousePress(x, y, mouse);
}

#if defined(TOLVANE_API_AAX)
bool IGraphics::OfferPressToHost(int paramIdx, IMouseState* mouse)
{
  uint32_t modifiers = 0;
  // Asking for the modifiers is a call out: a host that hides, moves or shows a GUI from inside
  // leaves no container to offer the press to, or another one; the press goes no further.
  const ReentryGeneration::Stamp stamp = mGeneration.Now();
  mHostViewContainer->GetModifiers(&modifiers);
  if (mGeneration.Moved(stamp) || !mHostViewContainer) return true;
  // The keys held with the press are added to the bits the host reports itself (each bit once).
  if (mouse)
  {
    if (mouse->mShift) modifiers |= kAAXModifier_Shift;
    if (mouse->mAlt) modifiers |= kAAXModifier_Alt;
    if (mouse->mCtrl) modifiers |= kAAXModifier_Control;
    if (mouse->mRightButton) modifiers |= kAAXModifier_SecondaryButton;
  }
  char id[32];
  if (snprintf(id, sizeof(id), "%i", paramIdx + 1) < 0) id[0] = '\0';
  return mHostViewContainer->HandleParameterMouseDown(id, modifiers) == 0;
}
#endif

void IGraphics::RouteMouseDrag(int x, int y, IMouseState* mouse)
{
  HostCallScope scope(mPluginObject);  // the instance stays whole until this returns
  IControl* control = mControlList.ItemAt(mCapturedControl);
  if (!control) return;
  int dX = x - mLastMouseX;
  int dY = y - mLastMouseY;
  if (dX == 0 && dY == 0) return;
  mLastMouseX = x;
  mLastMouseY = y;
  control->HandleMouseDrag(x, y, dX, dY, mouse);
}

void IGraphics::RouteMouseRelease(int x, int y, IMouseState* mouse)
{
  HostCallScope scope(mPluginObject);  // the instance stays whole until this returns
  int i = mCapturedControl >= 0 ? mCapturedControl : FindControlAt(x, y);
  ReleaseControlCapture();
  IControl* control = mControlList.ItemAt(i);
  if (control) control->HandleMouseRelease(x, y, mouse);
  // The host hears the end of exactly the gesture that the press began: a release after a
  // press elsewhere, after the host's own menu, or the second release of a double click ends
  // nothing.
  EndOpenGesture();
}

bool IGraphics::RouteDoubleClick(int x, int y, IMouseState* mouse)
{
  HostCallScope scope(mPluginObject);  // the instance stays whole until this returns
  ReleaseControlCapture();
  int i = FindControlAt(x, y);
  if (i < 0) return false;
  IControl* control = mControlList.ItemAt(i);
  if (control->mDoubleClickAsPress)
  {
    mCapturedControl = i;
    mLastMouseX = x;
    mLastMouseY = y;
    control->HandleMousePress(x, y, mouse);
    return true;
  }
  control->HandleDoubleClick(x, y, mouse);
  return false;
}

void IGraphics::RouteWheel(int x, int y, IMouseState* mouse, int steps)
{
  HostCallScope scope(mPluginObject);  // the instance stays whole until this returns
  int i = mCapturedControl >= 0 ? mCapturedControl : FindControlAt(x, y);
  if (IControl* control = mControlList.ItemAt(i)) control->HandleWheel(x, y, mouse, steps);
}

bool IGraphics::RouteKeyPress(int x, int y, int key)
{
  HostCallScope scope(mPluginObject);  // the instance stays whole until this returns
  int i = mCapturedControl >= 0 ? mCapturedControl : FindControlAt(x, y);
  if (i > 0)
  {
    IControl* control = mControlList.ItemAt(i);
    return control && control->HandleKeyPress(x, y, key);
  }
  return mKeyFallback && mKeyFallback->HandleKeyPress(x, y, key);
}

void IGraphics::RouteMouseLeave()
{
  const int count = mControlList.GetSize();
  for (int i = 0; i < count; ++i)
    if (IControl* control = mControlList.ItemAt(i)) control->HandleMouseLeave();
  mHoveredControl = -1;
}

bool IGraphics::RouteMouseHover(int x, int y, IMouseState* mouse)
{
  if (!mTrackHover) return false;
  int target = -1;
  if (mCapturedControl >= 0)
  {
    target = mCapturedControl;
  }
  else
  {
    for (int i = mControlList.GetSize() - 1; i >= 0; --i)
    {
      IControl* c = mControlList.ItemAt(i);
      if (c && !c->mHidden && (!c->mDimmed || c->mHoverWhenDimmed) && c->IsPointInside(x, y))
      {
        target = i;
        break;
      }
    }
  }
  IControl* control = mControlList.ItemAt(target);
  if (!control) return mTrackHover;
  mLastMouseX = x;
  mLastMouseY = y;
  control->HandleMouseHover(x, y, mouse);
  if (mHoveredControl >= 0 && mHoveredControl != target)
    if (IControl* previous = mControlList.ItemAt(mHoveredControl)) previous->HandleMouseLeave();
  mHoveredControl = target;
  return mTrackHover;
}
