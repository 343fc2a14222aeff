// The Windows module entry and the two exports of the VST2 library (see tolvane_vst2.def).
#include <windows.h>

#include "adapters/vst2/vst2entry.h"
#include "framework/igraphicswin.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
  gPluginModule = module;
  return TRUE;
}

extern "C" AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback hostCallback)
{
  return CreateTolvaneEffect(hostCallback);
}

// The older entry name "main", which C++ keeps for programs: exported under that name by the
// module definition file.
extern "C" AEffect* VSTCALLBACK VSTPluginMainLegacy(audioMasterCallback hostCallback)
{
  return VSTPluginMain(hostCallback);
}
