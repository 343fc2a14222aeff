// The Windows module entry of the VST3 library.
#include <windows.h>

#include "adapters/vst3/vst3factory.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
  if (reason == DLL_PROCESS_ATTACH)
    RecordModuleAtLoad(module);
  return TRUE;
}
