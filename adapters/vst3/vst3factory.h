#pragma once
// The library's plug-in factory: one class, the Tolvane effect, created through
// CreatePlugInstance.
#include "platform/vst3/vst3sdk.h"

// The 16-byte class identifier from the words 0xF2AEE70D, 0x00DE4F4E, the maker code and the
// unique code, in the COM-compatible byte order.
Steinberg::FUID TolvaneClassId();

// Creates one plug-in instance and answers its IAudioProcessor face (one reference, held by the
// caller), or null. The context is not looked at.
Steinberg::FUnknown* CreatePlugInstance(void* context);

extern "C" {
// Hands the process-wide factory to the host (one more reference on every call).
Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
bool InitDll();
bool ExitDll();
}

// The module handle recorded when the library was loaded (null natively). The Windows module
// entry records it, which also makes it the editor's module handle (gPluginModule).
void RecordModuleAtLoad(void* module);
void* Vst3ModuleHandleAtLoad();
