// Native builds have no module entry: there is no module handle to record.
#include "adapters/vst3/vst3factory.h"

void RecordModuleAtLoad(void*) {}
void* Vst3ModuleHandleAtLoad() { return nullptr; }

extern "C" bool InitDll() { return true; }
extern "C" bool ExitDll() { return true; }
