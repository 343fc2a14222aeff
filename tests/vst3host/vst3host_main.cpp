// vst3host: a VST 3 host of our own for Tolvane.vst3.
//   vst3host.exe [gtest options]                 runs the host tests against $TOLVANE_VST3_DLL
//   vst3host.exe render DLL IN.wav OUT.wav opts  plays a WAV file through the library
//   vst3host.exe measure DLL                     times opening, creating, initialising and
//                                                attaching the editor
#include "hostplugin.h"
#include "renderjob.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

double Now()
{
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
}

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
  double tSys0 = Now();
  for (const char* sys : {"comctl32.dll", "comdlg32.dll", "shell32.dll", "wininet.dll", "gdi32.dll", "user32.dll"})
    LoadLibraryA(sys);
  double tSys = Now() - tSys0;
  double t0 = Now();
  HMODULE preload = LoadLibraryA(ToWindowsPath(dll).c_str());
  double tLoad = Now();
  Library lib;
  if (!lib.Load(ToWindowsPath(dll)))
  {
    std::fprintf(stderr, "measure: %s\n", lib.error.c_str());
    return 1;
  }
  double t1 = Now();
  HostApplication app("vst3host");
  Instance inst;
  if (!inst.Create(lib, nullptr))
  {
    std::fprintf(stderr, "measure: createInstance failed\n");
    return 1;
  }
  double t2 = Now();
  if (inst.C()->initialize(inst.component, Face(&app)) != kOk)
  {
    std::fprintf(stderr, "measure: initialize failed\n");
    return 1;
  }
  inst.initialized = true;
  double t3 = Now();
  Obj view = inst.E()->createView(inst.controller, "editor");
  tresult attached = view ? V<PlugViewVtbl>(view)->attached(view, parent, "HWND") : kFalse;
  double t4 = Now();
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
  double t5 = Now();
  Instance second;
  bool again = second.Create(lib, Face(&app));
  double t6 = Now();
  std::printf("second instance:        %.2f ms (%s)\n", t6 - t5, again ? "created" : "NOT created");
  second.Destroy();
  if (preload)
    FreeLibrary(preload);
  if (parent)
    DestroyWindow(parent);
  return attached == kOk ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc >= 2 && std::strcmp(argv[1], "render") == 0)
    return RunRenderCommand(argc - 2, argv + 2);
  if (argc >= 3 && std::strcmp(argv[1], "measure") == 0)
    return Measure(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
