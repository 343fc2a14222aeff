#include "framework/igraphicswin.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wininet.h>
#include <windowsx.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "framework/icontrol.h"
#include "framework/iplugbase.h"
#include "platform/lice/lice.h"

int gEditorWindowCount = 0;
double gTimerFrameRate = 25.0;

namespace
{
const char kWindowClassName[] = "TolvaneWndClass";
const char kWindowTitle[] = "Tolvane";
constexpr UINT_PTR kRefreshTimerId = 2;
constexpr int kEntryBoxId = 99;
constexpr LONG_PTR kEntryBoxMarker = LONG_PTR(0xdeadf00bu);
constexpr int kEntryTextSize = 32;   // the committed text: at most 31 characters
constexpr int kHintTextLimit = 79;   // hint texts are shorter than 80 characters
constexpr int kFileBufferSize = 256;
constexpr int kFilterPatternLimit = 126;
constexpr int kDefaultExtSize = 16;

// A class registration that could not be undone while the last window was still being
// destroyed; undone at the next chance (next registration, or when an editor goes).
bool gClassUnregisterPending = false;
HINSTANCE gClassModule = nullptr;
// A key being passed on to the host; a host that sends it back to us is not answered again.
bool gForwardingKey = false;

void RegisterEditorClass(HINSTANCE module)
{
  if (gClassUnregisterPending)
  {
    UnregisterClassA(kWindowClassName, gClassModule);
    gClassUnregisterPending = false;
  }
  WNDCLASSA wc = {};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = IGraphicsWin::EditorWindowProc;
  wc.hInstance = module;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kWindowClassName;
  RegisterClassA(&wc);
  gClassModule = module;
}

// Unregisters the class once no editor window is left. While the last window is still being
// destroyed the system may refuse; the class is then unregistered at the next chance.
void UnregisterEditorClassIfUnused(HINSTANCE module)
{
  if (gEditorWindowCount > 0) return;
  if (UnregisterClassA(kWindowClassName, module))
  {
    gClassUnregisterPending = false;
  }
  else if (GetLastError() != ERROR_CLASS_DOES_NOT_EXIST)
  {
    gClassUnregisterPending = true;
    gClassModule = module;
  }
}

IMouseState MouseStateFromKeys(WPARAM keys)
{
  IMouseState mouse;
  mouse.mLeftButton = (keys & MK_LBUTTON) != 0;
  mouse.mRightButton = (keys & MK_RBUTTON) != 0;
  mouse.mShift = (keys & MK_SHIFT) != 0;
  mouse.mCtrl = (keys & MK_CONTROL) != 0;
#if defined(TOLVANE_API_AAX)
  mouse.mAlt = (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
#else
  mouse.mAlt = (GetKeyState(VK_MENU) & 0x8000) != 0;
#endif
  return mouse;
}

RECT RectOf(const IBounds& b)
{
  RECT r = {b.mLeft, b.mTop, b.mRight, b.mBottom};
  return r;
}

COLORREF ColourRefOf(const IArgb& c)
{
  return RGB(c.mRed & 0xff, c.mGreen & 0xff, c.mBlue & 0xff);
}

// Copies text into a buffer of size bytes when it fits whole; otherwise leaves it empty.
void CopyWhole(char* buffer, int size, const char* text)
{
  buffer[0] = '\0';
  if (!text) return;
  size_t n = strlen(text);
  if (n < size_t(size)) memcpy(buffer, text, n + 1);
}

// The number of command ids a menu tree uses: one per entry, through every sub-menu.
void ReserveMenuIds(IChoiceMenu* menu, int* nextId, int depth)
{
  if (!menu || depth > 64) return;
  const int count = menu->GetItemCount();
  *nextId += count;
  for (int i = 0; i < count; ++i)
  {
    IChoiceItem* item = menu->ItemAt(i);
    if (item && item->mChildMenu) ReserveMenuIds(item->mChildMenu, nextId, depth + 1);
  }
}

HMENU BuildMenuLevel(IChoiceMenu* menu, int* nextId, int depth)
{
  if (!menu || depth > 64) return nullptr;
  HMENU handle = CreatePopupMenu();
  const int first = *nextId;
  const int count = menu->GetItemCount();
  *nextId += count;
  for (int i = 0; i < count; ++i)
  {
    IChoiceItem* item = menu->ItemAt(i);
    if (!item) continue;
    if (!handle)
    {
      // No menu to put it in: the ids of the sub-menus are used up all the same, so that the
      // numbering stays the one LocateMenuItem walks.
      if (item->mChildMenu) ReserveMenuIds(item->mChildMenu, nextId, depth + 1);
      continue;
    }
    if (item->mItemFlags & kItemDivider)
    {
      AppendMenuA(handle, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    char label[512];
    IGraphicsWin::FormatMenuLabel(menu->mNumbering, i + 1, item->mItemText.GetText(), label, int(sizeof(label)));
    if (item->mChildMenu)
    {
      HMENU child = BuildMenuLevel(item->mChildMenu, nextId, depth + 1);
      if (child) AppendMenuA(handle, MF_POPUP, UINT_PTR(child), label);
      continue;
    }
    UINT flags = MF_STRING;
    if (item->mItemFlags & kItemGreyed) flags |= MF_GRAYED;
    if (item->mItemFlags & kItemHeading) flags |= MF_DISABLED;
    if (item->mItemFlags & kItemTicked) flags |= MF_CHECKED;
    AppendMenuA(handle, flags, UINT_PTR(first + i), label);
  }
  return handle;
}

IChoiceMenu* LocateInLevel(int commandId, int* index, int* nextId, IChoiceMenu* menu, int depth)
{
  if (!menu || depth > 64) return nullptr;
  const int first = *nextId;
  const int count = menu->GetItemCount();
  *nextId += count;
  if (commandId >= first && commandId < *nextId)
  {
    *index = commandId - first;
    return menu;
  }
  for (int i = 0; i < count; ++i)
  {
    IChoiceItem* item = menu->ItemAt(i);
    if (!item || !item->mChildMenu) continue;
    if (IChoiceMenu* found = LocateInLevel(commandId, index, nextId, item->mChildMenu, depth + 1)) return found;
  }
  return nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction, window life

IGraphicsWin::IGraphicsWin(IPlugBase* plug, int width, int height, int frameRate)
    : IGraphics(plug, width, height, frameRate)
{
}

IGraphicsWin::~IGraphicsWin()
{
  DetachFromParentWindow();
  delete[] mDialogColours;
  mDialogColours = nullptr;
  if (gEditorWindowCount == 0 && gClassUnregisterPending)
  {
    if (UnregisterClassA(kWindowClassName, gClassModule)) gClassUnregisterPending = false;
  }
}

void* IGraphicsWin::AttachToParentWindow(void* parentWindow)
{
  HWND parent = static_cast<HWND>(parentWindow);
  mParentWindow = parent;
  int x = 0, y = 0, w = mEditorWidth, h = mEditorHeight;

  if (mEditorWindow)
  {
    // Moving to another parent: the same size, at the same offset from the new parent.
    RECT own, host;
    if (GetWindowRect(mEditorWindow, &own) && parent && GetWindowRect(parent, &host))
    {
      x = own.left - host.left;
      y = own.top - host.top;
      w = own.right - own.left;
      h = own.bottom - own.top;
    }
    const ReentryGeneration::Stamp stamp = MoveStamp();
    CloseWindowNow();
    // Closing the window ended a drag on it, and the host may have answered that end by opening
    // the editor itself (in this parent or another): the window it made is the editor's one.
    if (mEditorWindow) return mEditorWindow;
    // Or by closing the editor (after opening it, perhaps), or the window it opened for the
    // owner this move opens for: its last word stands, no window. A window another owner opened
    // and closed meanwhile leaves the move to go on.
    if (MoveStopped(stamp)) return nullptr;
  }

  if (gEditorWindowCount++ == 0) RegisterEditorClass(mModuleHandle);
  gTimerFrameRate = mFrameRate;

  HWND window = CreateWindowExA(0, kWindowClassName, kWindowTitle, WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                                nullptr, mModuleHandle, this);
  if (!window)
  {
    --gEditorWindowCount;
    UnregisterEditorClassIfUnused(mModuleHandle);
    return nullptr;
  }
  mEditorWindow = window;
  NoteWindowOpened();
  MarkAllControlsChanged();
  if (mHintsEnabled) CreateHintWindow();
  return mEditorWindow;
}

void IGraphicsWin::CreateHintWindow()
{
  INITCOMMONCONTROLSEX icc = {};
  icc.dwSize = sizeof(icc);
  icc.dwICC = ICC_BAR_CLASSES;
  if (!InitCommonControlsEx(&icc))
  {
    mHintsEnabled = false;
    return;
  }
  mHintWindow = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, mEditorWindow, nullptr,
                                mModuleHandle, nullptr);
  if (!mHintWindow)
  {
    mHintsEnabled = false;
    return;
  }
  SetWindowPos(mHintWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  TOOLINFOA tool = {};
  tool.cbSize = TTTOOLINFOA_V2_SIZE;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = mEditorWindow;
  tool.uId = UINT_PTR(mEditorWindow);
  SendMessageA(mHintWindow, TTM_ADDTOOLA, 0, LPARAM(&tool));
}

void IGraphicsWin::DetachFromParentWindow()
{
  NoteCloseAsked();
  CloseWindowNow();
}

void IGraphicsWin::CloseWindowNow()
{
  if (!mEditorWindow)
  {
    // No window to close (never opened, or gone already): a gesture still open ends all the same.
    EndOpenGesture();
    return;
  }
  HWND window = mEditorWindow;
  // The entry box goes unapplied: its text belongs to this window, never to the next one.
  CloseTextEntry(false);
  // Destroying the window runs ForgetWindow from WM_NCDESTROY, as when the host destroys its
  // own window first. The capture the window loses on the way does not end a drag there:
  // ForgetWindow ends it once the window is forgotten.
  HWND outerClosing = mClosingWindow;
  mClosingWindow = window;
  DestroyWindow(window);
  mClosingWindow = outerClosing;
  if (mEditorWindow == window)
  {
    // The window could not be destroyed (another thread's, say): it no longer reaches us.
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    ForgetWindow();
  }
  UnregisterEditorClassIfUnused(mModuleHandle);
}

void IGraphicsWin::ForgetWindow()
{
  if (!mEditorWindow) return;
  ReleaseControlCapture();
  CloseTextEntry(false);
  if (mHintWindow)
  {
    if (IsWindow(mHintWindow)) DestroyWindow(mHintWindow);
    mHintWindow = nullptr;
  }
  mHintShown = false;
  mHintIndex = -1;
  mEditorWindow = nullptr;
  NoteWindowClosed();
  if (gEditorWindowCount > 0) --gEditorWindowCount;
  // A drag the window closes on ends its host gesture, once the window is wholly forgotten: a
  // host that answers by opening the editor again gets a window of its own, which nothing here
  // touches afterwards.
  EndOpenGesture();
}

bool IGraphicsWin::HasOpenWindow()
{
  return mEditorWindow != nullptr;
}

void* IGraphicsWin::GetWindowHandle()
{
  return mEditorWindow;
}

const char* IGraphicsWin::GetDrawingApiName()
{
  return "Windows GDI";
}

bool IGraphicsWin::HasChildStyle(HWND window)
{
  if (!window || !IsWindow(window)) return false;
  LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
  LONG_PTR exStyle = GetWindowLongPtrA(window, GWL_EXSTYLE);
  return (style & WS_CHILD) && !(exStyle & WS_EX_MDICHILD);
}

// ---------------------------------------------------------------------------------------------
// Window procedure

LRESULT CALLBACK IGraphicsWin::EditorWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == WM_CREATE)
  {
    const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, LONG_PTR(create ? create->lpCreateParams : nullptr));
    double rate = gTimerFrameRate > 0.0 ? gTimerFrameRate : 25.0;
    SetTimer(window, kRefreshTimerId, UINT(int(1000.0 / rate)), nullptr);
    SetFocus(window);
    return 0;
  }
  IGraphicsWin* editor = reinterpret_cast<IGraphicsWin*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!editor || editor->mEditorWindow != window) return DefWindowProcA(window, msg, wParam, lParam);
  // A message may call out to the host, which may close the instance: the instance (and this
  // editor) stays whole until the message is handled, and nothing touches either afterwards.
  HostCallScope scope(editor->mPluginObject);
  return editor->HandleMessage(window, msg, wParam, lParam);
}

LRESULT IGraphicsWin::HandleMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == WM_NCDESTROY)
  {
    // The window goes, by our DestroyWindow or because the host destroyed its own window first.
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    ForgetWindow();
    UnregisterEditorClassIfUnused(mModuleHandle);
    return DefWindowProcA(window, msg, wParam, lParam);
  }
  if (msg == WM_CAPTURECHANGED)
  {
    // The mouse was taken away mid-drag (by another window, or the system): the drag is over.
    if (!mReleasingCapture && window != mClosingWindow && HWND(lParam) != window)
    {
      ReleaseControlCapture();
      EndOpenGesture();
    }
    return 0;
  }

  if (mEntryWindow && mEntryState == kEntryTyping)
  {
    // While the box is typed into, a press in the editor cancels the entry; everything else
    // is left to the system.
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN)
    {
      mEntryState = kEntryCancel;
      return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
  }

  switch (msg)
  {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return 0;
    case WM_PAINT:
      PaintWindow(window);
      return 0;
    case WM_CLOSE:
      DetachFromParentWindow();
      return 0;
    case WM_TIMER:
      if (wParam == kRefreshTimerId) RefreshTick(window);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      return HandleKeyMessage(window, msg, wParam, lParam);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHOVER:
    case WM_MOUSELEAVE:
      return HandleMouseMessage(window, msg, wParam, lParam);
    case WM_CTLCOLOREDIT:
      return HandleEntryMessage(window, msg, wParam, lParam);
    default:
      return DefWindowProcA(window, msg, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------------------------
// Refresh timer and painting

void IGraphicsWin::RefreshTick(HWND window)
{
  if (mEntryWindow && mEntryState != kEntryIdle)
  {
    ServeTextEntry();
    return;
  }
  IBounds area;
  if (!CollectChangedArea(&area)) return;
  RECT r = RectOf(area);
  InvalidateRect(window, &r, FALSE);
  if (mEntryWindow)
  {
    // The editor does not draw over the box.
    if (mEntryControl)
    {
      RECT box = RectOf(mEntryControl->mBounds);
      ValidateRect(window, &box);
    }
    UpdateWindow(window);
    mEntryState = kEntryRefresh;
  }
  else
  {
    UpdateWindow(window);
  }
}

void IGraphicsWin::PaintWindow(HWND window)
{
  RECT r;
  if (GetUpdateRect(window, &r, FALSE))
  {
    IBounds area(r.left, r.top, r.right, r.bottom);
    PaintArea(&area);
  }
  // The copy to the window validates what it drew; a pass that drew nothing (an editor
  // without controls) must still answer the request, or the system asks again and again.
  ValidateRect(window, nullptr);
}

bool IGraphicsWin::CopyToWindow(IBounds* area)
{
  HWND window = static_cast<HWND>(GetWindowHandle());
  if (!window) return true;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  HDC canvasDC = mCanvas ? mCanvas->GetDeviceContext() : nullptr;
  if (dc && canvasDC && area)
  {
    GdiFlush();
    BitBlt(dc, area->mLeft, area->mTop, area->mRight - area->mLeft, area->mBottom - area->mTop, canvasDC,
           area->mLeft, area->mTop, SRCCOPY);
  }
  EndPaint(window, &ps);
  return true;
}

void IGraphicsWin::ResizeEditor(int width, int height)
{
  if (width == mEditorWidth && height == mEditorHeight) return;
  const int dw = width - mEditorWidth;
  const int dh = height - mEditorHeight;
  // The controls are about to go: an entry or a hint that refers to one goes first.
  CloseTextEntry(false);
  ClearShownHint();
  mHintIndex = -1;
  IGraphics::ResizeEditor(width, height);
  if (!HasOpenWindow()) return;

  RECT own = {}, parentRect = {}, grandRect = {};
  GetWindowRect(mEditorWindow, &own);
  HWND parent = nullptr, grand = nullptr;
  if (HasChildStyle(mEditorWindow))
  {
    parent = GetParent(mEditorWindow);
    if (parent && GetWindowRect(parent, &parentRect))
    {
      if (HasChildStyle(parent))
      {
        grand = GetParent(parent);
        if (grand && !GetWindowRect(grand, &grandRect)) grand = nullptr;
      }
    }
    else
    {
      parent = nullptr;
    }
  }
  const UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(mEditorWindow, nullptr, 0, 0, own.right - own.left + dw, own.bottom - own.top + dh, flags);
  if (!mPluginObject || mPluginObject->GetPluginApiKind() != kApiVST3)
  {
    if (parent)
      SetWindowPos(parent, nullptr, 0, 0, parentRect.right - parentRect.left + dw,
                   parentRect.bottom - parentRect.top + dh, flags);
    if (grand)
      SetWindowPos(grand, nullptr, 0, 0, grandRect.right - grandRect.left + dw, grandRect.bottom - grandRect.top + dh,
                   flags);
  }
  RECT all = {0, 0, width, height};
  InvalidateRect(mEditorWindow, &all, FALSE);
}

// ---------------------------------------------------------------------------------------------
// Mouse and keyboard

int IGraphicsWin::WheelSteps(WPARAM wParam)
{
  return int(short(HIWORD(wParam))) / WHEEL_DELTA;
}

int IGraphicsWin::EditorKeyFromVirtualKey(int vk)
{
  switch (vk)
  {
    case VK_SPACE: return kKeySpace;
    case VK_UP: return kKeyArrowUp;
    case VK_DOWN: return kKeyArrowDown;
    case VK_LEFT: return kKeyArrowLeft;
    case VK_RIGHT: return kKeyArrowRight;
    default: break;
  }
  if (vk >= '0' && vk <= '9') return kKeyDigit0 + (vk - '0');
  if (vk >= 'A' && vk <= 'Z') return kKeyLetterA + (vk - 'A');
  return -1;
}

void IGraphicsWin::ClearShownHint()
{
  if (!mHintShown) return;
  SetHintText(nullptr);
  mHintShown = false;
}

LRESULT IGraphicsWin::HandleMouseMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  const int x = GET_X_LPARAM(lParam);
  const int y = GET_Y_LPARAM(lParam);
  switch (msg)
  {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    {
      ClearShownHint();
      if (mEntryWindow)
      {
        // A press outside the box commits the entry at the next tick and reaches no control.
        mEntryState = kEntryCommit;
        return 0;
      }
      SetFocus(window);
      SetCapture(window);
      IMouseState mouse = MouseStateFromKeys(wParam);
      RouteMousePress(x, y, &mouse);
      return 0;
    }
    case WM_MOUSEMOVE:
    {
      IMouseState mouse = MouseStateFromKeys(wParam);
      if (wParam & (MK_LBUTTON | MK_RBUTTON))
      {
        if (GetCapture() == window && !mEntryWindow) RouteMouseDrag(x, y, &mouse);
        return 0;
      }
      if (RouteMouseHover(x, y, &mouse))
      {
        TRACKMOUSEEVENT track = {};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = window;
        track.dwHoverTime = HOVER_DEFAULT;
        if (mHintsEnabled && mHoveredControl != mHintIndex)
        {
          mHintIndex = mHoveredControl;
          if (mHintIndex >= 0) track.dwFlags |= TME_HOVER;
          ClearShownHint();
        }
        TrackMouseEvent(&track);
      }
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    {
      mReleasingCapture = true;
      ReleaseCapture();
      mReleasingCapture = false;
      IMouseState mouse = MouseStateFromKeys(wParam);
      RouteMouseRelease(x, y, &mouse);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
    {
      IMouseState mouse = MouseStateFromKeys(wParam);
      if (RouteDoubleClick(x, y, &mouse)) SetCapture(window);
      return 0;
    }
    case WM_MOUSEWHEEL:
    {
      if (mEntryWindow)
      {
        mEntryState = kEntryCancel;
        return 0;
      }
      RECT r;
      if (!GetWindowRect(window, &r)) return 0;
      IMouseState mouse = MouseStateFromKeys(GET_KEYSTATE_WPARAM(wParam));
      RouteWheel(x - r.left, y - r.top, &mouse, WheelSteps(wParam));
      return 0;
    }
    case WM_MOUSEHOVER:
    {
      IControl* control = mControlList.ItemAt(mHintIndex);
      if (control && control->mHintText)
      {
        TOLVANE_ASSERT(strlen(control->mHintText) < 80);
        char text[kHintTextLimit + 1];
        snprintf(text, sizeof(text), "%s", control->mHintText);
        SetHintText(text);
        mHintShown = true;
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      ClearShownHint();
      RouteMouseLeave();
      return 0;
    default:
      return DefWindowProcA(window, msg, wParam, lParam);
  }
}

LRESULT IGraphicsWin::HandleKeyMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == WM_KEYDOWN)
  {
    const int key = EditorKeyFromVirtualKey(int(wParam));
    if (key >= 0)
    {
      POINT p = {0, 0};
      GetCursorPos(&p);
      ScreenToClient(window, &p);
      if (RouteKeyPress(p.x, p.y, key)) return 0;
    }
  }
  // Keys no control takes go on to the host's top-level window.
  HWND root = GetAncestor(window, GA_ROOT);
  if (root && root != window && !gForwardingKey)
  {
    gForwardingKey = true;
    SendMessageA(root, msg, wParam, lParam);
    gForwardingKey = false;
  }
  return DefWindowProcA(window, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Cursor and hints

void IGraphicsWin::ConcealCursor()
{
  if (mCursorConcealed) return;
  POINT p = {0, 0};
  GetCursorPos(&p);
  mConcealedCursorX = p.x;
  mConcealedCursorY = p.y;
  ShowCursor(FALSE);
  mCursorConcealed = true;
}

void IGraphicsWin::RevealCursor()
{
  if (!mCursorConcealed) return;
  SetCursorPos(mConcealedCursorX, mConcealedCursorY);
  ShowCursor(TRUE);
  mCursorConcealed = false;
}

void IGraphicsWin::SetHintText(const char* text)
{
  if (!mHintWindow) return;
  static char empty[] = "";
  TOOLINFOA tool = {};
  tool.cbSize = TTTOOLINFOA_V2_SIZE;
  tool.hwnd = mEditorWindow;
  tool.uId = UINT_PTR(mEditorWindow);
  tool.lpszText = text ? const_cast<char*>(text) : empty;
  SendMessageA(mHintWindow, TTM_UPDATETIPTEXTA, 0, LPARAM(&tool));
}

// ---------------------------------------------------------------------------------------------
// Images

bool IGraphicsWin::IsPngResourceName(const char* name)
{
  if (!name) return false;
  const char* dot = strrchr(name, '.');
  if (!dot) return false;
  const char* ext = dot + 1;
  return (ext[0] == 'p' || ext[0] == 'P') && (ext[1] == 'n' || ext[1] == 'N') && (ext[2] == 'g' || ext[2] == 'G') &&
         ext[3] == '\0';
}

LICE_IBitmap* IGraphicsWin::FetchPngResource(int resourceId, const char* name)
{
  if (!IsPngResourceName(name)) return nullptr;
  // Only 1..65535 are resource ids; anything else would be read as a name pointer.
  if (resourceId <= 0 || resourceId > 0xffff) return nullptr;
  HRSRC found = FindResourceA(mModuleHandle, MAKEINTRESOURCEA(resourceId), "PNG");
  if (!found) return nullptr;
  DWORD size = SizeofResource(mModuleHandle, found);
  if (size < 8) return nullptr;
  HGLOBAL loaded = LoadResource(mModuleHandle, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return nullptr;
  return LICE_LoadPNGFromMemory(bytes, size);
}

// ---------------------------------------------------------------------------------------------
// Text entry

bool IGraphicsWin::ValueFromEnteredText(const IPlugParameter* param, const char* text, double* plainValue)
{
  if (!param || !text || !plainValue) return false;
  if (param->mKind == kKindBool || param->mKind == kKindChoice)
  {
    int value = 0;
    if (param->ValueForDisplayText(text, &value))
    {
      *plainValue = double(value);
      return true;
    }
  }
  char* end = nullptr;
  double v = strtod(text, &end);
  if (end == text || !std::isfinite(v)) return false;  // no number in it
  if (param->mNegatedDisplay) v = -v;
  *plainValue = v;
  return true;
}

void IGraphicsWin::OpenTextEntry(IControl* control, ITextStyle* style, IBounds* area, const char* text,
                                 IPlugParameter* param)
{
  if (!control || mEntryWindow || !mEditorWindow || !area) return;
  const ITextStyle& s = style ? *style : control->mTextStyle;
  DWORD align = ES_CENTER;
  if (s.mJustify == kJustifyStart) align = ES_LEFT;
  else if (s.mJustify == kJustifyEnd) align = ES_RIGHT;

  HWND box = CreateWindowExA(0, "EDIT", text ? text : "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL | align,
                             area->mLeft, area->mTop, area->mRight - area->mLeft + 1, area->mBottom - area->mTop + 1,
                             mEditorWindow, reinterpret_cast<HMENU>(INT_PTR(kEntryBoxId)), mModuleHandle, nullptr);
  if (!box) return;
  mEntryFont = CreateFontA(s.mCharHeight, 0, 0, 0, s.mEmphasis == kEmphasisBold ? FW_BOLD : 0,
                           s.mEmphasis == kEmphasisItalic, FALSE, FALSE, 0, 0, 0, 0, 0, s.mFaceName);
  mEntryWindow = box;
  // A cancel or commit left from before belongs to no entry: every entry starts idle.
  mEntryState = kEntryIdle;
  SendMessageA(box, EM_LIMITTEXT, WPARAM(control->mEntryCharLimit > 0 ? control->mEntryCharLimit : 1), 0);
  if (mEntryFont) SendMessageA(box, WM_SETFONT, WPARAM(mEntryFont), 0);
  SendMessageA(box, EM_SETSEL, 0, -1);
  SetFocus(box);
  mEntryDefaultProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(box, GWLP_WNDPROC, LONG_PTR(TextEntryProc)));
  SetWindowLongPtrA(box, GWLP_USERDATA, kEntryBoxMarker);
  mEntryParam = param;
  mEntryControl = control;
}

void IGraphicsWin::CancelTextEntry()
{
  // Only an open entry can be cancelled; a cancel never waits for the next entry.
  if (mEntryWindow) mEntryState = kEntryCancel;
}

void IGraphicsWin::ServeTextEntry()
{
  switch (mEntryState)
  {
    case kEntryCommit: CloseTextEntry(true); break;
    case kEntryCancel: CloseTextEntry(false); break;
    default: mEntryState = kEntryIdle; break;
  }
}

void IGraphicsWin::CloseTextEntry(bool apply)
{
  HWND box = mEntryWindow;
  if (box && apply && mEntryControl && IsWindow(box))
  {
    char text[kEntryTextSize] = {};
    SendMessageA(box, WM_GETTEXT, WPARAM(sizeof(text)), LPARAM(text));
    text[sizeof(text) - 1] = '\0';
    if (mEntryParam)
    {
      double plain = 0.0;
      // Text that holds no number is a cancel, never a value of 0.
      if (ValueFromEnteredText(mEntryParam, text, &plain))
        mEntryControl->ApplyUserValue(mEntryParam->NormalizeValue(plain));
    }
    else
    {
      mEntryControl->ApplyEnteredText(text);
    }
  }
  if (box && IsWindow(box))
  {
    const bool hadFocus = GetFocus() == box;
    if (mEntryDefaultProc) SetWindowLongPtrA(box, GWLP_WNDPROC, LONG_PTR(mEntryDefaultProc));
    DestroyWindow(box);
    if (hadFocus && mEditorWindow && IsWindow(mEditorWindow)) SetFocus(mEditorWindow);
  }
  if (mEntryFont)
  {
    DeleteObject(mEntryFont);
    mEntryFont = nullptr;
  }
  mEntryWindow = nullptr;
  mEntryParam = nullptr;
  mEntryControl = nullptr;
  mEntryDefaultProc = nullptr;
  mEntryState = kEntryIdle;
}

LRESULT IGraphicsWin::HandleEntryMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  // WM_CTLCOLOREDIT: the box's colours are those of its control's text style.
  if (!mEntryControl) return 0;
  HDC dc = reinterpret_cast<HDC>(wParam);
  const ITextStyle& s = mEntryControl->mTextStyle;
  SetBkColor(dc, ColourRefOf(s.mEntryBackground));
  SetTextColor(dc, ColourRefOf(s.mEntryForeground));
  SetBkMode(dc, OPAQUE);
  SetDCBrushColor(dc, ColourRefOf(s.mEntryBackground));
  return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
}

LRESULT CALLBACK IGraphicsWin::TextEntryProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  HWND parent = GetParent(window);
  IGraphicsWin* editor = parent ? reinterpret_cast<IGraphicsWin*>(GetWindowLongPtrA(parent, GWLP_USERDATA)) : nullptr;
  if (!editor || editor->mEntryWindow != window || !editor->mEntryDefaultProc)
    return DefWindowProcA(window, msg, wParam, lParam);
  editor->ClearShownHint();
  WNDPROC base = editor->mEntryDefaultProc;
  switch (msg)
  {
    case WM_SETFOCUS:
      editor->mEntryState = kEntryTyping;
      break;
    case WM_KILLFOCUS:
      editor->mEntryState = kEntryCommit;
      break;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN)
      {
        editor->mEntryState = kEntryCommit;
        return 0;
      }
      if (wParam == VK_ESCAPE)
      {
        editor->mEntryState = kEntryCancel;
        return 0;
      }
      break;
    case WM_CHAR:
    {
      const IPlugParameter* param = editor->mEntryParam;
      if (param && wParam != 8 && param->mKind != kKindNone)
      {
        const bool sign = wParam == '+' || wParam == '-';
        const bool digit = wParam >= '0' && wParam <= '9';
        const bool point = wParam == '.' && param->mKind == kKindContinuous;
        if (!sign && !digit && !point) return 0;
      }
      break;
    }
    case WM_GETDLGCODE:
    {
      LRESULT code = CallWindowProcA(base, window, msg, wParam, lParam);
      const MSG* m = reinterpret_cast<const MSG*>(lParam);
      if (!editor->mEntryParam && wParam == VK_RETURN && m && m->message == WM_KEYDOWN) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == 1)
      {
        editor->mEntryState = kEntryCommit;
        return 0;
      }
      break;
    default:
      break;
  }
  return CallWindowProcA(base, window, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Pop-up menus

void IGraphicsWin::FormatMenuLabel(int numbering, int position, const char* text, char* label, int labelSize)
{
  if (!label || labelSize < 1) return;
  if (!text) text = "";
  switch (numbering)
  {
    case 1: snprintf(label, size_t(labelSize), "%1d: %s", position, text); break;
    case 2: snprintf(label, size_t(labelSize), "%02d: %s", position, text); break;
    case 3: snprintf(label, size_t(labelSize), "%03d: %s", position, text); break;
    default: snprintf(label, size_t(labelSize), "%s", text); break;
  }
}

HMENU IGraphicsWin::BuildNativeMenu(IChoiceMenu* menu, int* nextId)
{
  if (!nextId) return nullptr;
  return BuildMenuLevel(menu, nextId, 0);
}

IChoiceMenu* IGraphicsWin::LocateMenuItem(int commandId, int* index, int* nextId, IChoiceMenu* menu)
{
  if (!index || !nextId) return nullptr;
  return LocateInLevel(commandId, index, nextId, menu, 0);
}

IChoiceMenu* IGraphicsWin::RunChoiceMenu(IChoiceMenu* menu, IBounds* area)
{
  ReleaseControlCapture();
  if (!menu || !mEditorWindow) return nullptr;
  int next = 0;
  HMENU handle = BuildNativeMenu(menu, &next);
  if (!handle) return nullptr;
  POINT p = {area ? area->mLeft : 0, area ? area->mBottom : 0};
  ClientToScreen(mEditorWindow, &p);
  IChoiceMenu* picked = nullptr;
  // The menu's loop runs the thread's messages, so the editor may be closed (or closed and
  // opened again) before it returns. Only a command of the window the menu was shown for, still
  // open, is a pick: a null or dead handle would take any window's command from the queue.
  HWND owner = mEditorWindow;
  if (TrackPopupMenu(handle, 0, p.x, p.y, 0, owner, nullptr) && mEditorWindow == owner && IsWindow(owner))
  {
    MSG msg;
    if (PeekMessageA(&msg, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE) && HIWORD(msg.wParam) == 0)
    {
      int index = 0;
      next = 0;
      IChoiceMenu* owner = LocateMenuItem(int(LOWORD(msg.wParam)), &index, &next, menu);
      if (owner)
      {
        owner->mPickedIndex = index;
        picked = owner;
      }
    }
  }
  DestroyMenu(handle);
  if (mEditorWindow)
  {
    RECT all = {0, 0, mEditorWidth, mEditorHeight};
    InvalidateRect(mEditorWindow, &all, FALSE);
  }
  return picked;
}

// ---------------------------------------------------------------------------------------------
// Message boxes, folders, dialogs

int IGraphicsWin::PresentMessage(const char* text, const char* caption, int type)
{
  // The owner is the top of the attached window's parent chain, found once; should that
  // window be gone, it is looked for again rather than handing a dead handle to the system.
  if (mTopWindow && !IsWindow(mTopWindow)) mTopWindow = nullptr;
  if (!mTopWindow && mParentWindow && IsWindow(mParentWindow))
  {
    HWND top = mParentWindow;
    for (HWND up = GetParent(top); up; up = GetParent(up)) top = up;
    mTopWindow = top;
  }
  return MessageBoxA(mTopWindow, text, caption, UINT(type));
}

void IGraphicsWin::GetModuleDirectory(HINSTANCE module, TextBuffer* out)
{
  if (!out) return;
  out->AssignText("");
  char path[1024];
  DWORD n = GetModuleFileNameA(module, path, DWORD(sizeof(path)));
  // A name that filled the buffer may have been cut: that is no directory at all.
  if (n == 0 || n >= sizeof(path)) return;
  path[n] = '\0';
  char* slash = strrchr(path, '\\');
  if (!slash || slash[1] == '\0') return;
  out->AssignText(path, int(slash - path) + 1);
}

void IGraphicsWin::GetHostDirectory(TextBuffer* out)
{
  GetModuleDirectory(nullptr, out);
}

void IGraphicsWin::GetPluginDirectory(TextBuffer* out)
{
  GetModuleDirectory(mModuleHandle, out);
}

void IGraphicsWin::GetDesktopDirectory(TextBuffer* out)
{
  if (!out) return;
  char path[MAX_PATH + 1] = {};
  if (SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOP, FALSE))
    out->AssignText(path);
  else
    out->AssignText("");
}

void IGraphicsWin::GetAppDataDirectory(TextBuffer* out, bool allUsers)
{
  if (!out) return;
  char path[MAX_PATH + 1] = {};
  if (SUCCEEDED(SHGetFolderPathA(nullptr, allUsers ? CSIDL_COMMON_APPDATA : CSIDL_LOCAL_APPDATA, nullptr,
                                 SHGFP_TYPE_CURRENT, path)))
    out->AssignText(path);
  else
    out->AssignText("");
}

void IGraphicsWin::GetUserAppDataDirectory(TextBuffer* out)
{
  GetAppDataDirectory(out, false);
}

bool IGraphicsWin::BuildFileFilter(const char* extensions, char* filter, int filterSize, char* defaultExt,
                                   int defaultExtSize)
{
  if (filter && filterSize > 0) memset(filter, 0, size_t(filterSize));
  if (defaultExt && defaultExtSize > 0) defaultExt[0] = '\0';
  if (!extensions || !filter || filterSize < 2 * kFilterPatternLimit + 3) return false;

  char pattern[kFilterPatternLimit + 1];
  int length = 0;
  const char* first = nullptr;
  int firstLength = 0;
  for (const char* p = extensions; *p;)
  {
    while (*p == ' ') ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && *p != ' ') ++p;
    const int n = int(p - start);
    if (!first)
    {
      first = start;
      firstLength = n;
    }
    const int needed = (length > 0 ? 1 : 0) + 2 + n;
    if (length + needed > kFilterPatternLimit) return false;  // too long for the dialog's filter
    if (length > 0) pattern[length++] = ';';
    pattern[length++] = '*';
    pattern[length++] = '.';
    memcpy(pattern + length, start, size_t(n));
    length += n;
  }
  if (length == 0) return false;
  pattern[length] = '\0';

  // The pattern, as the filter's description and as its pattern, and two zero bytes.
  memcpy(filter, pattern, size_t(length) + 1);
  memcpy(filter + length + 1, pattern, size_t(length) + 1);
  filter[2 * length + 2] = '\0';
  if (defaultExt && first && firstLength < defaultExtSize && firstLength < kDefaultExtSize)
  {
    memcpy(defaultExt, first, size_t(firstLength));
    defaultExt[firstLength] = '\0';
  }
  return true;
}

void IGraphicsWin::AskForFile(TextBuffer* file, int action, TextBuffer* directory, const char* extensions)
{
  if (!file) return;
  if (!HasOpenWindow())
  {
    file->AssignText("");
    return;
  }
  // A starting name or folder longer than the dialog's buffers starts empty rather than cut.
  char fileName[kFileBufferSize];
  CopyWhole(fileName, kFileBufferSize, file->GetText());
  char initialDir[kFileBufferSize];
  initialDir[0] = '\0';
  if (directory)
  {
    if (directory->GetLength() == 0) GetDesktopDirectory(directory);
    CopyWhole(initialDir, kFileBufferSize, directory->GetText());
  }

  char filter[kFileBufferSize];
  char defaultExt[kDefaultExtSize];
  const bool hasFilter = BuildFileFilter(extensions, filter, kFileBufferSize, defaultExt, kDefaultExtSize);

  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof(OPENFILENAMEA);
  ofn.hwndOwner = mEditorWindow;
  ofn.lpstrFile = fileName;
  ofn.nMaxFile = kFileBufferSize - 1;
  ofn.lpstrInitialDir = initialDir[0] ? initialDir : nullptr;
  if (hasFilter)
  {
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    if (defaultExt[0]) ofn.lpstrDefExt = defaultExt;
  }
  BOOL chosen;
  if (action == 1)
  {
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    chosen = GetSaveFileNameA(&ofn);
  }
  else
  {
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    chosen = GetOpenFileNameA(&ofn);
  }
  if (!chosen)
  {
    file->AssignText("");
    return;
  }
  fileName[kFileBufferSize - 1] = '\0';
  char drive[_MAX_DRIVE], dir[_MAX_DIR];
  if (directory && _splitpath_s(fileName, drive, _MAX_DRIVE, dir, _MAX_DIR, nullptr, 0, nullptr, 0) == 0)
    directory->FormatText(kFileBufferSize, "%s%s", drive, dir);
  file->AssignText(fileName);
}

UINT_PTR CALLBACK IGraphicsWin::ColourDialogHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == WM_INITDIALOG && lParam)
  {
    const CHOOSECOLORA* record = reinterpret_cast<const CHOOSECOLORA*>(lParam);
    const char* title = reinterpret_cast<const char*>(record->lCustData);
    if (title) SetWindowTextA(dialog, title);
  }
  return 0;
}

bool IGraphicsWin::AskForColour(IArgb* start, const char* title)
{
  if (!HasOpenWindow()) return false;
  if (!mDialogColours)
  {
    mDialogColours = new (std::nothrow) COLORREF[16]();
    if (!mDialogColours) return false;
  }
  CHOOSECOLORA record = {};
  record.lStructSize = sizeof(CHOOSECOLORA);
  record.hwndOwner = mEditorWindow;
  record.rgbResult = start ? ColourRefOf(*start) : RGB(0, 0, 0);
  record.lpCustColors = mDialogColours;
  record.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK | CC_SOLIDCOLOR | CC_ANYCOLOR;
  record.lCustData = LPARAM(title);
  record.lpfnHook = ColourDialogHook;
  if (!ChooseColorA(&record)) return false;
  mPickedColour.mRed = GetRValue(record.rgbResult);
  mPickedColour.mGreen = GetGValue(record.rgbResult);
  mPickedColour.mBlue = GetBValue(record.rgbResult);
  return true;
}

bool IGraphicsWin::OpenWebAddress(const char* address, const char* title, const char* confirmText,
                                  const char* errorText)
{
  if (confirmText && MessageBoxA(mEditorWindow, confirmText, title, MB_YESNO) != IDYES) return false;
  DWORD state = 0;
  if (address && InternetGetConnectedState(&state, 0))
  {
    HINSTANCE result = ShellExecuteA(mEditorWindow, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
    if (INT_PTR(result) > 32) return true;
  }
  if (errorText) MessageBoxA(mEditorWindow, errorText, title, MB_OK);
  return false;
}

bool IGraphicsWin::ReadClipboardText(TextBuffer* out)
{
  if (!out) return false;
  out->AssignText("");
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr)) return false;
  bool ok = false;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const wchar_t* wide = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
  if (wide)
  {
    // Another program wrote this: its length is bounded by the block's real size, whether or
    // not a terminating zero is there.
    const size_t capacity = GlobalSize(data) / sizeof(wchar_t);
    const size_t length = wcsnlen(wide, capacity);
    if (length < size_t(0x7fffffff / 4))
    {
      const int needed = length ? WideCharToMultiByte(CP_UTF8, 0, wide, int(length), nullptr, 0, nullptr, nullptr) : 0;
      if (length == 0)
      {
        ok = true;
      }
      else if (needed > 0)
      {
        char* text = static_cast<char*>(malloc(size_t(needed) + 1));
        if (text)
        {
          if (WideCharToMultiByte(CP_UTF8, 0, wide, int(length), text, needed, nullptr, nullptr) == needed)
          {
            text[needed] = '\0';
            out->AssignText(text);
            ok = out->GetLength() == needed;
          }
          free(text);
        }
      }
    }
    GlobalUnlock(data);
  }
  CloseClipboard();
  if (!ok) out->AssignText("");
  return ok;
}
