// The Windows module entry of the AAX library: records the module handle at load.
#include <windows.h>

extern HINSTANCE gPluginModule;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
  if (reason == DLL_PROCESS_ATTACH) gPluginModule = module;
  return TRUE;
}
