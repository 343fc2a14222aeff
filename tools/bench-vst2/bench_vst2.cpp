// The cost of the VST2 adapter's block path: one 512-frame stereo block of 32-bit floats through
// the record's processReplacing, next to the same block handed to the core directly (the
// channels bound and the core's process step called under the lock, as the adapter does it).
// Both run the real Tolvane effect on the VST2 adapter, with a host that answers its time
// queries. The run ends with the ratio of the two.
#include "adapters/vst2/vst2entry.h"
#include "effect/tolvane.h"
#include "tools/benchratio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kFrames = 512;

void Quiet(const char*, void*) {}

VstTimeInfo gTime;

VstIntPtr VSTCALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
  return opcode == audioMasterGetTime ? reinterpret_cast<VstIntPtr>(&gTime) : 0;
}

struct Rig
{
  AEffect* effect;
  Tolvane* plug;
  std::vector<float> in[2], out[2];
  float* ins[2];
  float* outs[2];
  long long framesBefore = 0;

  Rig()
  {
    SetTolvaneDiagSink(Quiet, nullptr);
    effect = CreateTolvaneEffect(Host);
    plug = static_cast<Tolvane*>(static_cast<IPlugVST*>(effect->object));
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, kFrames, nullptr, 0);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0);
    for (int c = 0; c < 2; ++c)
    {
      in[c].resize(kFrames);
      out[c].resize(kFrames);
      for (int i = 0; i < kFrames; ++i)
        in[c][size_t(i)] = float(0.5 * std::sin(0.01 * i + c));
      ins[c] = in[c].data();
      outs[c] = out[c].data();
    }
    std::memset(&gTime, 0, sizeof(gTime));
    gTime.tempo = 120;
    gTime.sampleRate = 44100;
    gTime.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid;
  }
  ~Rig()
  {
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
    SetTolvaneDiagSink(nullptr, nullptr);
  }
  void Advance()
  {
    gTime.samplePos = double(framesBefore);
    gTime.ppqPos = double(framesBefore) * 120.0 / (60.0 * 44100.0);
    framesBefore += kFrames;
  }
};

void BM_ThroughCoreDirectly(benchmark::State& state)
{
  Rig rig;
  Tolvane* p = rig.plug;
  for (auto _ : state)
  {
    rig.Advance();
    PlugMutexLock lock(&p->mPlugMutex);
    p->BindInputFloats(0, 2, rig.ins, kFrames);
    p->BindOutputFloats(0, 2, rig.outs);
    p->ProcessFloats(kFrames);
    benchmark::DoNotOptimize(rig.out[0][100]);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_ThroughProcessReplacing(benchmark::State& state)
{
  Rig rig;
  AEffect* e = rig.effect;
  for (auto _ : state)
  {
    rig.Advance();
    e->processReplacing(e, rig.ins, rig.outs, kFrames);
    benchmark::DoNotOptimize(rig.out[0][100]);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

} // namespace

int main(int argc, char** argv)
{
  return benchratio::Run(argc, argv, BM_ThroughCoreDirectly, BM_ThroughProcessReplacing, "processReplacing",
                         "512-frame stereo block");
}
