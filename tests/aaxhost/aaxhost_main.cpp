// aaxhost: an AAX host of our own for Tolvane.aaxplugin.
//   aaxhost.exe [gtest options]                 runs the host tests against $TOLVANE_AAX_DLL
//   aaxhost.exe render DLL IN.wav OUT.wav opts  plays a WAV file through the plug-in
//   aaxhost.exe describe DLL                    prints what the plug-in registers
//   aaxhost.exe measure DLL                     times loading, registering, creating and
//                                               initialising, and opening the editor
#include "hostclock.h"
#include "hostplugin.h"
#include "renderjob.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace host;

namespace {

int Describe(const std::string& dll)
{
  Library lib;
  if (!lib.Load(ToWindowsPath(dll)))
  {
    std::fprintf(stderr, "describe: %s\n", lib.error.c_str());
    return 1;
  }
  Description d;
  std::string error;
  bool ok;
  {
    StdoutCapture capture;
    ok = host::Describe(lib, d, error, &capture);
  }
  std::printf("ACFRegisterPlugin answered %d; the calls it made, in order:\n", (int)d.result);
  for (const std::string& line : d.collection->transcript)
    std::printf("  %s\n", line.c_str());
  if (!ok)
  {
    std::fprintf(stderr, "describe: %s\n", error.c_str());
    return 1;
  }
  std::printf("effect %s:", kEffectId);
  for (const std::string& n : d.effect->names)
    std::printf(" \"%s\"", n.c_str());
  std::printf(", %u configuration(s)\n", (unsigned)d.effect->components.size());
  for (const RecordedComponent* c : d.effect->components)
  {
    const RecordedPropertyMap* p = c->properties;
    std::printf("  in 0x%08X (%d ch), out 0x%08X (%d ch), native type %s, AudioSuite type %s\n", c->InputStem(),
                AAX_StemFormatChannelCount(c->InputStem()), c->OutputStem(), AAX_StemFormatChannelCount(c->OutputStem()),
                p ? FourCCText(p->Get(kAAXProperty_NativeTypeId)).c_str() : "-",
                p && p->Has(kAAXProperty_AudioSuiteTypeId) ? FourCCText(p->Get(kAAXProperty_AudioSuiteTypeId)).c_str()
                                                           : "none");
  }
  return 0;
}

int Measure(const std::string& dll)
{
  HWND parent = MakeHostParentWindow();
  // A GUI host has the Windows system libraries loaded before it opens a plug-in; load the ones
  // the plug-in imports first, so the figure is the plug-in's own cost.
  double tSys0 = HostNowMs();
  for (const char* sys : {"comctl32.dll", "comdlg32.dll", "shell32.dll", "wininet.dll", "gdi32.dll", "user32.dll"})
    LoadLibraryA(sys);
  double tSys = HostNowMs() - tSys0;

  double t0 = HostNowMs();
  Library lib;
  if (!lib.Load(ToWindowsPath(dll)))
  {
    std::fprintf(stderr, "measure: %s\n", lib.error.c_str());
    return 1;
  }
  double t1 = HostNowMs();
  Description d;
  std::string error;
  if (!host::Describe(lib, d, error))
  {
    std::fprintf(stderr, "measure: %s\n", error.c_str());
    return 1;
  }
  double t2 = HostNowMs();
  Instance inst;
  if (!inst.Create(d))
  {
    std::fprintf(stderr, "measure: the create procedure answered null\n");
    return 1;
  }
  double t3 = HostNowMs();
  if (inst.Initialize() != 0)
  {
    std::fprintf(stderr, "measure: Initialize failed\n");
    return 1;
  }
  double t4 = HostNowMs();
  AAX_IEffectGUI* gui = d.createGui();
  ViewContainer container;
  container.nativeView = parent;
  bool opened = gui && gui->Initialize(inst.effect) == 0 && gui->SetViewContainer(&container) == 0 &&
                FindWindowExA(parent, nullptr, "TolvaneWndClass", nullptr) != nullptr;
  double t5 = HostNowMs();
  std::printf("system libraries:          %.2f ms (before the clock)\n", tSys);
  std::printf("load module + startup:     %.2f ms\n", t1 - t0);
  std::printf("registration:              %.2f ms\n", t2 - t1);
  std::printf("create instance:           %.2f ms\n", t3 - t2);
  std::printf("initialize:                %.2f ms\n", t4 - t3);
  std::printf("create GUI + open editor:  %.2f ms (%s)\n", t5 - t4, opened ? "opened" : "NOT opened");
  std::printf("total:                     %.2f ms\n", t5 - t0);
  if (gui)
  {
    gui->Uninitialize();
    gui->Release();
  }
  inst.Destroy();
  // A second instance in the same process (images already cached).
  double t6 = HostNowMs();
  Instance second;
  bool again = second.Create(d) && second.Initialize() == 0;
  double t7 = HostNowMs();
  std::printf("second instance:           %.2f ms (%s)\n", t7 - t6, again ? "created" : "NOT created");
  second.Destroy();
  // The host window goes with the process (destroying a shown window takes wine seconds).
  return opened ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc >= 2 && std::strcmp(argv[1], "render") == 0)
    return RunRenderCommand(argc - 2, argv + 2);
  if (argc >= 3 && std::strcmp(argv[1], "describe") == 0)
    return Describe(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "measure") == 0)
    return Measure(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
