#pragma once
// Small Win32 helpers shared by the editor window tests and the editor screenshot tool: a
// message pump and a capture of a window's client pixels from the screen.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace winscreen
{
// Runs the thread's messages for the given time.
inline void Pump(int milliseconds)
{
  const DWORD end = GetTickCount() + DWORD(milliseconds);
  for (;;)
  {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    const DWORD now = GetTickCount();
    if (LONG(end - now) <= 0) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
  }
}

// The pixels of the window's client area as the screen shows them, width by height, top row
// first, as 32-bit values (0x??RRGGBB: the top byte is whatever the screen copy left there).
// False, with pixels empty, when no capture could be made; false with pixels filled when the
// screen copy itself reported a failure.
inline bool CaptureClient(HWND window, int width, int height, std::vector<uint32_t>& pixels)
{
  pixels.clear();
  HDC windowDC = GetDC(window);
  if (!windowDC) return false;
  HDC memDC = CreateCompatibleDC(windowDC);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (memDC && dib && bits)
  {
    HGDIOBJ old = SelectObject(memDC, dib);
    ok = BitBlt(memDC, 0, 0, width, height, windowDC, 0, 0, SRCCOPY) != 0;
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    pixels.assign(p, p + size_t(width) * size_t(height));
    SelectObject(memDC, old);
  }
  if (dib) DeleteObject(dib);
  if (memDC) DeleteDC(memDC);
  ReleaseDC(window, windowDC);
  return ok;
}
}  // namespace winscreen
