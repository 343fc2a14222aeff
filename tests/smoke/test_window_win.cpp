// A real child window under wine (on the X display the test command provides): the editor's
// window relies on class registration, child windows, timers and painting.
#include <gtest/gtest.h>

#include <windows.h>

namespace {

int gPaints = 0;
int gTimers = 0;

// Window procedure of the registered class: paints a 10x10 black square and counts each paint and
// timer tick in gPaints and gTimers; every other message goes to DefWindowProcW.
LRESULT CALLBACK SmokeProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint validate the update region; without them WM_PAINT would keep
      // arriving.
      HDC dc = BeginPaint(wnd, &ps);
      RECT r = {0, 0, 10, 10};
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      EndPaint(wnd, &ps);
      ++gPaints;
      return 0;
    }
    case WM_TIMER:
      ++gTimers;
      return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

}  // namespace

TEST(Win32Window, ChildWindowPaintsAndReceivesTimerMessages)
{
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = SmokeProc;
  wc.hInstance = inst;
  wc.lpszClassName = L"TolvaneSmokeClass";
  ATOM cls = RegisterClassW(&wc);
  ASSERT_NE(cls, 0);

  HWND parent = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640,
                                480, nullptr, nullptr, inst, nullptr);
  ASSERT_NE(parent, nullptr);
  HWND child = CreateWindowExW(0, L"TolvaneSmokeClass", L"", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400,
                               parent, nullptr, inst, nullptr);
  ASSERT_NE(child, nullptr);
  // Timer id 1 fires every 10 ms; with no callback given, it arrives as WM_TIMER in SmokeProc.
  ASSERT_NE(SetTimer(child, 1, 10, nullptr), 0u);

  // Marks the whole client area for repainting, so a WM_PAINT gets queued.
  InvalidateRect(child, nullptr, FALSE);
  const DWORD start = GetTickCount();
  MSG msg;
  // Pumps messages until one paint and two ticks arrive, or 10000 ms pass; unsigned tick
  // subtraction stays right across a GetTickCount wrap.
  while ((gPaints == 0 || gTimers < 2) && GetTickCount() - start < 10000) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  }
  EXPECT_GT(gPaints, 0);
  EXPECT_GE(gTimers, 2);

  RECT rc;
  ASSERT_TRUE(GetClientRect(child, &rc));
  EXPECT_EQ(rc.right - rc.left, 600);
  EXPECT_EQ(rc.bottom - rc.top, 400);

  // The timer and windows go first, because UnregisterClassW fails while a window of the class
  // still exists.
  KillTimer(child, 1);
  EXPECT_TRUE(DestroyWindow(child));
  EXPECT_TRUE(DestroyWindow(parent));
  EXPECT_TRUE(UnregisterClassW(L"TolvaneSmokeClass", inst));
}
