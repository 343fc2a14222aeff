// The Windows module entry of the VST3 library and the InitDll/ExitDll exports.
#include <windows.h>

#include "adapters/vst3/vst3factory.h"

// The module handle the editor uses for its window class and its image resources.
HINSTANCE gPluginModule = nullptr;

namespace {
HINSTANCE gModuleAtLoad = nullptr;
}

void* Vst3ModuleHandleAtLoad() { return gModuleAtLoad; }

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
  if (reason == DLL_PROCESS_ATTACH)
  {
    gModuleAtLoad = module;
    // Hosts need not call InitDll, so the handle is made available as soon as the library is
    // loaded.
    gPluginModule = module;
  }
  return TRUE;
}

extern "C" bool InitDll()
{
  gPluginModule = gModuleAtLoad;
  return true;
}

extern "C" bool ExitDll() { return true; }
