#include "framework/iplugbase.h"
void IPlugBase::ProcessAudio(double**, double**, int) {}
void IPlugBase::ChangeLatency(int) {}
void IPlugBase::ChangeBlockSize(int) {}
void IPlugBase::ConnectInputChannels(int, int, bool) {}
void IPlugBase::ConnectOutputChannels(int, int, bool) {}
void IPlugBase::BindInputDoubles(int, int, double**) {}
void IPlugBase::BindInputFloats(int, int, float**, int) {}
void IPlugBase::BindOutputDoubles(int, int, double**) {}
void IPlugBase::BindOutputFloats(int, int, float**) {}
void IPlugBase::ProcessDoubles(int) {}
void IPlugBase::ProcessFloats(int) {}
void IPlugBase::BypassDoubles(int) {}
void IPlugBase::BypassFloats(int) {}
void IPlugBase::SilenceScratchBuffers() {}
void IPlugBase::CopyDoublesToFloats(float*, const double*, int) {}
bool IPlugBase::CreateLatencyDelay() { return false; }
void IPlugBase::NameInputBus(int, const char*) {}
void IPlugBase::NameOutputBus(int, const char*) {}
