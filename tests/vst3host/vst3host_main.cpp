// vst3host: a VST 3 host of our own for Tolvane.vst3.
//   vst3host.exe [gtest options]                 runs the host tests against $TOLVANE_VST3_DLL
//   vst3host.exe render DLL IN.wav OUT.wav opts  plays a WAV file through the library
//   vst3host.exe measure DLL                     times opening, creating, initialising and
//                                                attaching the editor
#include "hostplugin.h"
#include "hostclock.h"
#include "renderjob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <cstring>
#include <string>

namespace {

LRESULT CALLBACK ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

int Measure(const std::string& dll)
{
  using namespace host;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = ParentProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "Vst3HostMeasureParent";
  RegisterClassA(&wc);
  HWND parent = CreateWindowExA(0, wc.lpszClassName, "measure", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                wc.hInstance, nullptr);

  // A GUI host has the Windows system libraries loaded before it opens a plug-in; load the
  // ones the plug-in imports first, so the figure is the plug-in's own cost.
  double tSys0 = HostNowMs();
  for (const char* sys : {"comctl32.dll", "comdlg32.dll", "shell32.dll", "wininet.dll", "gdi32.dll", "user32.dll"})
    LoadLibraryA(sys);
  double tSys = HostNowMs() - tSys0;
  double t0 = HostNowMs();
  HMODULE preload = LoadLibraryA(ToWindowsPath(dll).c_str());
  double tLoad = HostNowMs();
  Library lib;
  if (!lib.Load(ToWindowsPath(dll)))
  {
    std::fprintf(stderr, "measure: %s\n", lib.error.c_str());
    return 1;
  }
  double t1 = HostNowMs();
  HostApplication app("vst3host");
  Instance inst;
  if (!inst.Create(lib, nullptr))
  {
    std::fprintf(stderr, "measure: createInstance failed\n");
    return 1;
  }
  double t2 = HostNowMs();
  if (inst.C()->initialize(inst.component, Face(&app)) != kOk)
  {
    std::fprintf(stderr, "measure: initialize failed\n");
    return 1;
  }
  inst.initialized = true;
  double t3 = HostNowMs();
  Obj view = inst.E()->createView(inst.controller, "editor");
  tresult attached = view ? V<PlugViewVtbl>(view)->attached(view, parent, "HWND") : kFalse;
  double t4 = HostNowMs();
  std::printf("system libraries:       %.2f ms (before the clock)\n", tSys);
  std::printf("load library:           %.2f ms\n", tLoad - t0);
  std::printf("open library + factory: %.2f ms\n", t1 - t0);
  std::printf("create instance:        %.2f ms\n", t2 - t1);
  std::printf("initialize:             %.2f ms\n", t3 - t2);
  std::printf("create view + attach:   %.2f ms (%s)\n", t4 - t3, attached == kOk ? "attached" : "NOT attached");
  std::printf("total:                  %.2f ms\n", t4 - t0);
  if (view)
  {
    if (attached == kOk)
      V<PlugViewVtbl>(view)->removed(view);
    Release(view);
  }
  inst.Destroy();
  // A second instance in the same process (images already cached).
  double t5 = HostNowMs();
  Instance second;
  bool again = second.Create(lib, Face(&app));
  double t6 = HostNowMs();
  std::printf("second instance:        %.2f ms (%s)\n", t6 - t5, again ? "created" : "NOT created");
  second.Destroy();
  if (preload)
    FreeLibrary(preload);
  if (parent)
    DestroyWindow(parent);
  return attached == kOk ? 0 : 2;
}

// Opens the editor in a window and prints a checksum of its pixels and the number of distinct
// colours sampled, loading the library with or without calling InitDll first.
int Snapshot(const std::string& dll, bool callInitDll)
{
  using namespace host;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = ParentProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "Vst3HostSnapshotParent";
  RegisterClassA(&wc);
  // Kept on top, in a corner of the display that other window tests of the run leave free.
  HWND parent = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "snapshot", WS_POPUP | WS_VISIBLE, 660, 600, 600,
                                400, nullptr, nullptr, wc.hInstance, nullptr);
  Library lib;
  if (!parent || !lib.Load(ToWindowsPath(dll), callInitDll))
    return 1;
  HostApplication app("vst3host");
  Instance inst;
  if (!inst.Create(lib, Face(&app)))
    return 1;
  Obj view = inst.E()->createView(inst.controller, "editor");
  if (!view || V<PlugViewVtbl>(view)->attached(view, parent, "HWND") != kOk)
    return 1;
  HWND child = FindWindowExA(parent, nullptr, "TolvaneWndClass", nullptr);
  if (!child)
    return 1;
  RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  for (int i = 0; i < 10; ++i)
  {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageA(&msg);
    Sleep(20);
  }
  HDC dc = GetDC(child);
  unsigned long long hash = 1469598103934665603ull;
  std::vector<COLORREF> seen;
  for (int y = 0; y < 400; y += 7)
    for (int x = 0; x < 600; x += 7)
    {
      COLORREF c = GetPixel(dc, x, y);
      hash = (hash ^ c) * 1099511628211ull;
      if (seen.size() < 64 && std::find(seen.begin(), seen.end(), c) == seen.end())
        seen.push_back(c);
    }
  ReleaseDC(child, dc);
  std::printf("snapshot %016llx colours %u\n", hash, (unsigned)seen.size());
  V<PlugViewVtbl>(view)->removed(view);
  Release(view);
  inst.Destroy();
  DestroyWindow(parent);
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc >= 4 && std::strcmp(argv[1], "snapshot") == 0)
    return Snapshot(argv[2], std::strcmp(argv[3], "noinit") != 0);
  if (argc >= 2 && std::strcmp(argv[1], "render") == 0)
    return RunRenderCommand(argc - 2, argv + 2);
  if (argc >= 3 && std::strcmp(argv[1], "measure") == 0)
    return Measure(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
