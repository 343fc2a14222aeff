// vst2host: a VST 2.4 host of our own for Tolvane.dll.
//   vst2host.exe [gtest options]                 runs the host tests against $TOLVANE_VST2_DLL
//   vst2host.exe render DLL IN.wav OUT.wav opts  plays a WAV file through the library
//   vst2host.exe info DLL                        identity, flags, parameters, programs, can-do
//   vst2host.exe measure DLL                     times loading, the entry point, effOpen and
//                                                effEditOpen
#include "hostclock.h"
#include "hostplugin.h"
#include "renderjob.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace host2;

namespace {

int Measure(const char* dll)
{
  HWND parent = MakeHostParentWindow();
  // A GUI host has the Windows system libraries loaded before it opens a plug-in; load the ones
  // the plug-in imports first, so the figures are the plug-in's own cost.
  double tSys0 = HostNowMs();
  for (const char* sys : {"comctl32.dll", "comdlg32.dll", "shell32.dll", "wininet.dll", "gdi32.dll", "user32.dll"})
    LoadLibraryA(sys);
  double tSys = HostNowMs() - tSys0;
  Host host;
  Library lib;
  double t0 = HostNowMs();
  if (!lib.Load(ToWindowsPath(dll)))
  {
    std::fprintf(stderr, "measure: %s\n", lib.error.c_str());
    return 1;
  }
  double t1 = HostNowMs();
  Plugin plug;
  if (!plug.Create(lib, &host))
  {
    std::fprintf(stderr, "measure: VSTPluginMain answered null\n");
    return 1;
  }
  double t2 = HostNowMs();
  plug.Dispatch(effOpen);
  double t3 = HostNowMs();
  VstIntPtr opened = parent ? plug.Dispatch(effEditOpen, 0, 0, parent) : 0;
  double t4 = HostNowMs();
  std::printf("system libraries: %8.2f ms (before the clock)\n", tSys);
  std::printf("load library:     %8.2f ms\n", t1 - t0);
  std::printf("VSTPluginMain:    %8.2f ms\n", t2 - t1);
  std::printf("effOpen:          %8.2f ms\n", t3 - t2);
  std::printf("effEditOpen:      %8.2f ms (%s)\n", t4 - t3, opened ? "opened" : "NOT opened");
  std::printf("total:            %8.2f ms\n", t4 - t0);
  if (opened)
    plug.Dispatch(effEditClose);
  plug.Close();
  // A second instance in the same process (images already cached).
  double t5 = HostNowMs();
  Plugin second;
  bool again = second.Create(lib, &host);
  double t6 = HostNowMs();
  if (again)
    second.Dispatch(effOpen);
  double t7 = HostNowMs();
  VstIntPtr reopened = again && parent ? second.Dispatch(effEditOpen, 0, 0, parent) : 0;
  double t8 = HostNowMs();
  std::printf("second instance:  %8.2f ms VSTPluginMain, %.2f ms effOpen, %.2f ms effEditOpen (%s)\n", t6 - t5,
              t7 - t6, t8 - t7, reopened ? "opened" : "NOT opened");
  if (reopened)
    second.Dispatch(effEditClose);
  second.Close();
  if (parent)
    DestroyWindow(parent);
  return opened ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc >= 2 && std::strcmp(argv[1], "render") == 0)
    return RunRenderCommand(argc - 2, argv + 2);
  if (argc >= 3 && std::strcmp(argv[1], "info") == 0)
    return RunInfoCommand(argv[2], stdout);
  if (argc >= 3 && std::strcmp(argv[1], "measure") == 0)
    return Measure(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
