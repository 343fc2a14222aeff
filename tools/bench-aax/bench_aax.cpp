// The cost of the AAX adapter's block path: one 512-frame stereo block of 32-bit floats rendered
// through the registered process procedure (instance lock, bypass, stem formats, MIDI node,
// transport, connection, binding, the core's process step), next to the same block handed to
// the core directly (lock, connection, binding, process step). Both run the real Tolvane effect
// on the AAX adapter, with the diagnostic lines going to standard output as in the shipped
// build: run it with standard output sent elsewhere (bench_aax >/dev/null). The report and the
// ratio of the two go to standard error.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "adapters/aax/iplugaax.h"
#include "effect/tolvane.h"
#include "tests/aax/aaxfakes.h"
#include "tools/benchratio.h"

using namespace aaxfakes;

namespace
{
const int kFrames = 512;

struct Rig
{
  FakeController controller;
  AAX_IEffectParameters* face = CreateEffectParametersProc();
  Tolvane* plug = dynamic_cast<Tolvane*>(face);
  Block block{2, 2, kFrames};
  int64_t framesBefore = 0;

  Rig()
  {
    controller.sampleRate = 44100.0f;
    face->Initialize(&controller, nullptr);
    block.Bind(face);
    block.transport.tempo = 120.0;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kFrames; ++i) block.in[size_t(c)][size_t(i)] = float(0.5 * std::sin(0.01 * i + c));
  }
  ~Rig()
  {
    face->Uninitialize();
    face->Release();
  }
  void Advance()
  {
    block.transport.calls.clear();  // the fake's call record would grow without end
    block.transport.sampleLocation = framesBefore;
    block.transport.ticks = framesBefore * 120 * kAAXTicksPerQuarter / (60 * 44100);
    framesBefore += kFrames;
  }
};

void BM_ThroughProcessProcedure(benchmark::State& state)
{
  Rig rig;
  IAaxRenderContext* batch[1] = {&rig.block.ctx};
  for (auto _ : state)
  {
    rig.Advance();
    RenderBatchProc(batch, batch + 1);
    benchmark::DoNotOptimize(rig.block.out[0][100]);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_ThroughCoreDirectly(benchmark::State& state)
{
  Rig rig;
  Tolvane* p = rig.plug;
  p->mHostTransport = &rig.block.transport;
  float** ins = rig.block.inPtrs.data();
  float** outs = rig.block.outPtrs.data();
  for (auto _ : state)
  {
    rig.Advance();
    PlugMutexLock lock(&p->mPlugMutex);
    p->ConnectInputChannels(0, 2, true);
    p->ConnectOutputChannels(0, 2, true);
    p->BindInputFloats(0, 2, ins, kFrames);
    p->BindOutputFloats(0, 2, outs);
    p->ProcessFloats(kFrames);
    benchmark::DoNotOptimize(rig.block.out[0][100]);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

}  // namespace

int main(int argc, char** argv)
{
  return benchratio::Run(argc, argv, BM_ThroughCoreDirectly, BM_ThroughProcessProcedure, "process procedure",
                         "512-frame stereo block");
}
