#pragma once
// The creation path of the VST2 library: one Tolvane instance for a host.
#include "platform/vst2/vst2sdk.h"

// What the library's VSTPluginMain answers: the new instance's effect record, or null. Safe to
// call from several threads at once (instances are made one at a time).
AEffect* CreateTolvaneEffect(audioMasterCallback hostCallback);
