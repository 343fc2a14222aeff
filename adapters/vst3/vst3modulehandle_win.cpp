// The module handle of the VST3 library and the InitDll/ExitDll exports (Windows builds).
#include <windows.h>

#include "adapters/vst3/vst3factory.h"

// The module handle the editor uses for its window class and its image resources.
HINSTANCE gPluginModule = nullptr;

namespace {
HINSTANCE gModuleAtLoad = nullptr;
}

void RecordModuleAtLoad(void* module)
{
  gModuleAtLoad = static_cast<HINSTANCE>(module);
  // Hosts need not call InitDll, so the handle is made available as soon as the library is
  // loaded.
  gPluginModule = gModuleAtLoad;
}

void* Vst3ModuleHandleAtLoad() { return gModuleAtLoad; }

extern "C" bool InitDll()
{
  gPluginModule = gModuleAtLoad;
  return true;
}

extern "C" bool ExitDll() { return true; }
