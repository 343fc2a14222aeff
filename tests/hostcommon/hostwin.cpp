// Windows pieces of the test hosts.
#include "hostwin.h"

#include <cstdlib>

std::string ToWindowsPath(const std::string& path)
{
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
  return p ? ToWindowsPath(p) : std::string();
}

namespace {
LRESULT CALLBACK ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
} // namespace

HWND MakeHostParentWindow(int x, int y)
{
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
