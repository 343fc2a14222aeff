#include "framework/iplugtest.h"
IPlugTest::IPlugTest(IPlugCreateArgs, int nParams, const char* io, int nPresets, const char* a, const char* b, const char* c, int v, int pc, int mc, int lat, bool midi, bool chunks, bool inst, PluginApiKind k)
  : IPlugBase(nParams, io, nPresets, a, b, c, v, pc, mc, lat, midi, chunks, inst, k) {}
IPlugTest::~IPlugTest() {}
void IPlugTest::SetupProcessing(double, int) {}
void IPlugTest::ProcessBlock(double**, int, double**, int, int) {}
void IPlugTest::ProcessBlock(float**, int, float**, int, int) {}
void IPlugTest::DeliverMidi(IMidiMessage) {}
std::vector<IPlugTest::HostCall> IPlugTest::TakeHostCalls() { return {}; }
size_t IPlugTest::HostCallCount() { return 0; }
void IPlugTest::BeginInformHostOfParamChange(int) {}
void IPlugTest::InformHostOfParamChange(int, double) {}
void IPlugTest::EndInformHostOfParamChange(int) {}
void IPlugTest::RequestHostDisplayUpdate() {}
int IPlugTest::GetHostSamplePosition() { return 0; }
double IPlugTest::GetHostTempo() { return 120; }
void IPlugTest::GetHostTimeSignature(int*, int*) {}
void IPlugTest::GetTransportInfo(ITransportInfo*) {}
void IPlugTest::InformHostOfEditorResize(int, int) {}
bool IPlugTest::SendMidiToHost(IMidiMessage*) { return false; }
bool IPlugTest::SendSysExToHost(ISysExMessage*) { return false; }
void IPlugTest::Record(const HostCall&) {}
