// Windows pieces of the test hosts.
#include "hostwin.h"

#include <cstdlib>
#include <cstring>

std::string ToWindowsPath(const std::string& path)
{
  // Only absolute Unix paths are mapped, so "", relative paths and drive paths come back as they
  // are. For example, "/opt/p.dll" becomes "Z:\opt\p.dll": the drive is put in front, then every
  // slash is turned round.
  if (path.empty() || path[0] != '/')
    return path;
  std::string p = "Z:" + path;
  for (char& c : p)
    if (c == '/')
      c = '\\';
  return p;
}

std::string PluginPathFromVariable(const char* variable)
{
  const char* p = std::getenv(variable);
  // A variable that is not set gives "", which LoadedOnce reports as the variable missing.
  return p ? ToWindowsPath(p) : std::string();
}

namespace {
// Every message gets the default handling; the window only has to exist and hold an editor.
LRESULT CALLBACK ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
} // namespace

HWND MakeHostParentWindow(int x, int y)
{
  // If registration fails, it is tried again on the next call, and CreateWindowExA then finds no
  // class and answers null.
  static bool registered = false;
  HINSTANCE hi = GetModuleHandleA(nullptr);
  if (!registered)
  {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = hi;
    wc.lpszClassName = "TestHostParent";
    registered = RegisterClassA(&wc) != 0;
  }
  return CreateWindowExA(0, "TestHostParent", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, 700, 500, nullptr,
                         nullptr, hi, nullptr);
}

void PumpMessages()
{
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
  {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

namespace {
BOOL CALLBACK CountEditorWindow(HWND w, LPARAM count)
{
  char name[64];
  // A class name longer than the 63 characters that fit is cut short, so it never matches.
  if (GetClassNameA(w, name, sizeof(name)) > 0 && std::strcmp(name, kEditorWindowClass) == 0)
    ++*reinterpret_cast<int*>(count);
  return TRUE;
}

BOOL CALLBACK CountEditorWindowsIn(HWND top, LPARAM count)
{
  // The top-level window is counted too, and EnumChildWindows then visits every window nested
  // inside it. Both callbacks answer TRUE, so no enumeration stops early.
  CountEditorWindow(top, count);
  EnumChildWindows(top, CountEditorWindow, count);
  return TRUE;
}
} // namespace

int EditorWindowsOfThisThread()
{
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountEditorWindowsIn, reinterpret_cast<LPARAM>(&count));
  return count;
}

std::string CopyOfLibrary(const std::string& path, const char* copyName)
{
  char folder[MAX_PATH];
  const DWORD n = GetTempPathA(MAX_PATH, folder);
  // GetTempPathA answers 0 on failure, or the size it needs when the buffer is too small. Its path
  // ends in a backslash, so copyName is appended as it is.
  if (n == 0 || n >= MAX_PATH)
    return "";
  const std::string copy = std::string(folder) + copyName;
  // FALSE lets an earlier copy of the same name be overwritten.
  return CopyFileA(path.c_str(), copy.c_str(), FALSE) ? copy : "";
}

void PressAndDragTheLengthKnob(HWND editorWindow, int toY)
{
  // The press is at the knob's centre, and the moves start two pixels above it. With toY = 60,
  // moves go to 76, 72, 68, 64 and 60; with toY above 76, none is sent.
  SendMessageA(editorWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(79, 78));
  for (int y = 76; y >= toY; y -= 4)
    SendMessageA(editorWindow, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(79, y));
}

void LetGoOfTheLengthKnob(HWND editorWindow, int atY)
{
  SendMessageA(editorWindow, WM_LBUTTONUP, 0, MAKELPARAM(79, atY));
}

namespace {
void SendAlt(bool down)
{
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = VK_MENU;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof(input));
}

// The thread's own key state with Alt (both of them) up.
void AltUpForTheThread()
{
  BYTE keys[256];
  if (!GetKeyboardState(keys))
    return;
  // The high bit of each entry is the key's down state.
  keys[VK_MENU] &= 0x7F;
  keys[VK_LMENU] &= 0x7F;
  keys[VK_RMENU] &= 0x7F;
  SetKeyboardState(keys);
}
} // namespace

AltDownForTheSystemOnly::AltDownForTheSystemOnly()
{
  SendAlt(true);
  // The thread may take the system's state first (wine does so on a read while the thread has
  // no key message waiting); its own state is set afterwards, so no later read brings Alt back.
  (void)GetKeyState(VK_MENU);
  AltUpForTheThread();
}

AltDownForTheSystemOnly::~AltDownForTheSystemOnly()
{
  SendAlt(false);
  (void)GetKeyState(VK_MENU);
  AltUpForTheThread();
  PumpMessages();
}

bool AltDownForTheSystemOnly::Holds() const
{
  // The high bit of each result means down: the system must see Alt down while the thread sees it
  // up.
  return (GetAsyncKeyState(VK_MENU) & 0x8000) != 0 && (GetKeyState(VK_MENU) & 0x8000) == 0;
}
