#pragma once
// The editor of one plug-in instance. It owns the controls in paint order, the canvas they
// paint into, the mouse bookkeeping of the window and the paint pass. It knows nothing of the
// window system: the window-system operations are pure virtual and the Win32 editor window
// (IGraphicsWin) supplies them.
//
// The plug-in object reaches it through the virtual PushParamToControls, CreateDrawBitmaps and
// the destructor, so the core links without the editor library.
//
// Threads: the user-interface thread runs the window, the mouse routing and the paint pass.
// The audio thread (and a host thread that sets a parameter) only calls PushParamToControls,
// MarkAllControlsChanged and the controls' ReceivePluginValue, which store values and raise
// changed marks without waiting on anything. The control list itself changes only while the
// editor is built, and in ResizeEditor under the plug-in's instance lock.

#include <cstdint>

#include "platform/common/hostcall.h"
#include "framework/icontrol.h"
#include "framework/igraphicstypes.h"
#include "framework/iplugutil.h"

class IPlugBase;
class IPlugParameter;
class LICE_IBitmap;
class LICE_SysBitmap;
class LICE_MemBitmap;
class LICE_CachedFont;
#if defined(TOLVANE_API_AAX)
class AAX_IViewContainer;
#endif

class IGraphics
{
public:
  // A frame rate of 0 or below selects 25 frames per second.
  IGraphics(IPlugBase* plug, int width, int height, int frameRate = 0);
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // ---- Virtual operations, in slot order ----
  // Copies that area of mCanvas to the window.
  virtual bool CopyToWindow(IBounds* area) = 0;
  // Measures a line of text: area keeps its top and gets the text's size (see PaintText).
  virtual bool MeasureTextBounds(ITextStyle* style, const char* text, IBounds* area);
  virtual void CancelTextEntry() = 0;
  // Replaces the editor by an empty one of the new size: every control is deleted (under the
  // plug-in's instance lock, so no audio block is writing into them), the capture, hover and
  // key-fallback references are dropped, the bitmaps are made anew and the host is told.
  virtual void ResizeEditor(int width, int height);
  virtual bool HasOpenWindow();
  virtual const char* GetDrawingApiName();
  virtual int PresentMessage(const char* text, const char* caption, int type) = 0;
  // Shows the menu at the area's left and bottom edges; returns the (sub)menu whose entry was
  // picked, with its mPickedIndex set, or null when nothing was picked.
  virtual IChoiceMenu* RunChoiceMenu(IChoiceMenu* menu, IBounds* area) = 0;
  virtual void OpenTextEntry(IControl* control, ITextStyle* style, IBounds* area, const char* text,
                             IPlugParameter* param) = 0;
  virtual void GetHostDirectory(TextBuffer* out) = 0;
  virtual void GetPluginDirectory(TextBuffer* out) = 0;
  virtual void GetDesktopDirectory(TextBuffer* out) = 0;
  virtual void GetAppDataDirectory(TextBuffer* out, bool allUsers) = 0;
  virtual void GetUserAppDataDirectory(TextBuffer* out) = 0;
  virtual void AskForFile(TextBuffer* file, int action, TextBuffer* directory, const char* extensions) = 0;
  virtual bool AskForColour(IArgb* start, const char* title) = 0;
  virtual bool OpenWebAddress(const char* address, const char* title, const char* confirmText,
                              const char* errorText) = 0;
  virtual void* AttachVariant(void* a, void* b, void* c, void* d) { return nullptr; }
  // Opens the editor's window inside the host's window; returns the window or null. An editor
  // has one window at most.
  virtual void* AttachToParentWindow(void* parentWindow) = 0;
  virtual void ReservedHookA(void*) {}
  virtual void ReservedHookB() {}
  // Closes the editor's window. A host gesture still open ends as well, whether or not there is
  // a window to close (IPlugBase::CloseEditorWindow relies on it).
  virtual void DetachFromParentWindow() = 0;
  virtual void* GetWindowHandle() = 0;
  virtual bool ReadClipboardText(TextBuffer* out) = 0;
  virtual ~IGraphics();
  virtual void ConcealCursor() {}
  virtual void RevealCursor() {}
  virtual void ReservedHookC() = 0;
  // Decodes an image resource; the caller owns the result. Null on failure.
  virtual LICE_IBitmap* FetchPngResource(int resourceId, const char* name) = 0;
  // Hands one parameter value to the controls bound to it (directly or as an aux entry). Plain
  // values are normalised with the parameter's range and shape first. Non-finite values and
  // unknown parameters change nothing.
  virtual void PushParamToControls(int paramIndex, double value, bool isNormalized);
  // Makes the canvas (editor-sized) and the empty scratch bitmap, replacing any made before.
  virtual void CreateDrawBitmaps();

  // ---- Window ownership (see platform/common/hostcall.h) ----
  // Opens the editor's window inside parentWindow for the owner whose token slot is *owner, as
  // AttachToParentWindow does, and writes the new window's token into *owner. True when *owner
  // names the open window afterwards. When the host, answering the calls made on the way (the
  // end of a drag on the window that moves), opened the window for someone else, that window
  // stays theirs: *owner is left as it was and the answer is false.
  bool OpenWindowFor(void* parentWindow, EditorWindowToken* owner);
  // Closes the editor's window only when token names it (the token stays with its owner, and
  // names no window from then on); true when it closed it. An owner's close of its own window
  // stops only the opens under way for that same owner (see MoveStopped), never another owner's.
  bool CloseWindowOf(EditorWindowToken token);
  // Whether token names the window open now.
  bool OwnsWindow(EditorWindowToken token) const { return token != 0 && token == mWindowToken; }
  EditorWindowToken OpenWindowToken() const { return mWindowToken; }
  // The editor's generation: it moves on whenever a gesture begins or ends, a window opens,
  // closes or moves, and a press is routed. A caller reads it before a call out to the host
  // and stops after the call when it moved.
  ReentryGeneration::Stamp Generation() const { return mGeneration.Now(); }
  bool GenerationMoved(ReentryGeneration::Stamp since) const { return mGeneration.Moved(since); }

  // ---- Building ----
  // Appends a control (the editor owns it from now on) and returns its index, or -1 (the
  // control deleted) when the list cannot grow or control is null.
  int AddControl(IControl* control);
  // Puts the image resource as a one-frame opaque bitmap control at index 0, below every other
  // control (the indices returned earlier move up by one).
  void AddBackground(int resourceId, const char* name);
  int GetControlCount() const { return mControlList.GetSize(); }
  // The control at index, or null for an index that names none.
  IControl* GetControl(int index) const { return mControlList.ItemAt(index); }
  IPlugBase* GetPlug() const { return mPluginObject; }
  int Width() const { return mEditorWidth; }
  int Height() const { return mEditorHeight; }

  // ---- Changes and painting ----
  // Marks every control changed (from any thread).
  void MarkAllControlsChanged();
  // The union of the bounds of the controls that need repainting; false when none does.
  bool CollectChangedArea(IBounds* area);
  // The paint pass: paints the controls that the area touches into mCanvas and copies the area
  // to the window. A control's changed mark is taken only when the pass paints all of it (or
  // it is hidden or has no bounds), so a control the area leaves out keeps its mark.
  bool PaintArea(IBounds* area);

  // ---- Drawing primitives (into mCanvas, during a paint pass) ----
  bool PaintBitmapArea(IFilmStrip* strip, IBounds* area, int srcX, int srcY, const IPaintBlend* blend);
  bool PaintFilmStripFrame(IFilmStrip* strip, IBounds* area, int frame, const IPaintBlend* blend);
  bool FillBounds(IArgb* colour, IBounds* area, const IPaintBlend* blend);
  bool OutlineBounds(IBounds* area);
  bool PaintText(ITextStyle* style, const char* text, IBounds* area, bool measureOnly);

  // ---- Film strips and the caches ----
  // The strip of an image resource, decoded once per process. When the image cannot be had,
  // the consistency check "imgResourceFound" fails and the strip has no image (it draws nothing).
  IFilmStrip LoadFilmStrip(int resourceId, const char* name, int frameCount, bool framesHorizontal = false);
  static void RememberBitmap(LICE_IBitmap* image, int resourceId);
  // The font of a style, made once per key and stored in the style; null when it cannot be made.
  LICE_CachedFont* FindOrMakeFont(ITextStyle* style);

  // ---- Value entry ----
  void AskUserForValue(IControl* control, IPlugParameter* param, IBounds* area);

  // ---- Mouse and keyboard routing (user-interface thread) ----
  // Index of the front-most control under the point that is neither hidden nor dimmed, or -1.
  int FindControlAt(int x, int y);
  void ReleaseControlCapture();
  // A press ends a gesture still open first. When anything moves the editor's generation on
  // while the host answers a call made for the press (the end of that gesture, the offer of the
  // press to the host, the begin of its own gesture): another press routed, a gesture begun or
  // ended, the window closed, opened or moved, the press goes no further: no control sees it,
  // and a gesture it began is ended, so every begin the host hears has its end.
  void RouteMousePress(int x, int y, IMouseState* mouse);
  void RouteMouseDrag(int x, int y, IMouseState* mouse);
  void RouteMouseRelease(int x, int y, IMouseState* mouse);
  // True when the control took the double click as a press (the caller then takes the capture).
  bool RouteDoubleClick(int x, int y, IMouseState* mouse);
  void RouteWheel(int x, int y, IMouseState* mouse, int steps);
  bool RouteKeyPress(int x, int y, int key);
  void RouteMouseLeave();
  bool RouteMouseHover(int x, int y, IMouseState* mouse);
  // Ends the host gesture that a press began and that no release has ended yet (the window
  // calls it when the mouse capture is lost or the window closes mid-drag, and the editor's
  // destructor calls it); nothing otherwise. Answers the editor's generation as it stood just
  // before the host heard the end (or now, when no gesture was open): the caller compares it
  // after the call to learn whether the host's answer moved anything.
  ReentryGeneration::Stamp EndOpenGesture();
  // The parameter whose host gesture is open, or -1.
  int OpenGestureParam() const { return mGestureParam; }

  // ---- Data (fields in order) ----
  PlugMutex mEditorLock;  // no operation takes it
  IArgb mPickedColour = kOpaqueBlack;
  PointerList<IControl> mControlList;
  IPlugBase* mPluginObject;
  IBounds mPaintArea;
  bool mCursorConcealed = false;
  int mConcealedCursorX = -1;
  int mConcealedCursorY = -1;
  LICE_SysBitmap* mCanvas = nullptr;
#if defined(TOLVANE_API_AAX)
  AAX_IViewContainer* mHostViewContainer = nullptr;  // not owned
#endif
  LICE_MemBitmap* mScratchImage = nullptr;
  int mEditorWidth;
  int mEditorHeight;
  int mFrameRate;
  int mCapturedControl = -1;
  int mHoveredControl = -1;
  int mLastMouseX = 0;
  int mLastMouseY = 0;
  bool mTrackHover = false;
  bool mStrictPaint = true;
  bool mHintsEnabled = false;
  bool mOutlineControls = false;
  IControl* mKeyFallback = nullptr;  // owned

protected:
  // Deletes the canvas and the scratch bitmap.
  void DeleteDrawBitmaps();
  // The window system's form calls these when a window of the editor is made and when it is
  // gone: the window gets its token, and the generation moves on.
  void NoteWindowOpened();
  void NoteWindowClosed();
  // A move of the open window to another parent closes the old window first, which ends a drag
  // on it; the host answers that end as it likes. The move reads MoveStamp() before the close
  // and goes no further when MoveStopped(stamp) afterwards: the editor was closed meanwhile
  // (a close the host asked of the editor itself), or the owner the move opens for (by its token
  // slot, OpenWindowFor) closed a window of its own. Another owner's close of the window it
  // opened meanwhile stops nothing: the move's own window never changed hands. Every
  // DetachFromParentWindow calls NoteCloseAsked first; the move's own close does not.
  void NoteCloseAsked();
  ReentryGeneration::Stamp MoveStamp() const { return mMoveStops.Now(); }
  bool MoveStopped(ReentryGeneration::Stamp since) const { return mMoveStops.Moved(since); }

private:
#if defined(TOLVANE_API_AAX)
  // Offers a press on the control of parameter paramIdx to the host's view container with the
  // modifier bits of the press; true when the press goes no further: the host took it, or its
  // answer to the question for the modifiers moved the editor on or took the container away.
  bool OfferPressToHost(int paramIdx, IMouseState* mouse);
#endif

  int mGestureParam = -1;  // parameter of the host gesture begun at a press, -1 for none
  ReentryGeneration mGeneration;
  ReentryGeneration::Stamp mGestureStamp = 0;  // the generation the open gesture began at
  EditorWindowToken mWindowToken = 0;      // token of the open window, 0 for none
  EditorWindowToken mTokensHandedOut = 0;  // the last token given
  bool mWindowClaimed = false;             // an owner's slot holds mWindowToken
  // The owners' token slots serve as their names here; they are compared, never read.
  struct OpenUnderWay
  {
    const EditorWindowToken* owner;
    const OpenUnderWay* outer;
  };
  const OpenUnderWay* mOpensUnderWay = nullptr;     // the innermost OpenWindowFor under way
  const EditorWindowToken* mWindowOwner = nullptr;   // the slot that claimed the open window
  const EditorWindowToken* mClosingOwner = nullptr;  // CloseWindowOf's owner, until its close is noted
  ReentryGeneration mMoveStops;                     // moves on with every close that stops a move
};
