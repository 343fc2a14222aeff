// The cost of the VST3 adapter's block path: one 512-frame stereo block of 32-bit floats with
// a parameter queue through IAudioProcessor::process, next to the same block handed to the core
// directly (the parameter set, the channels bound and the core's process step called under the
// lock, as the adapter does it). Both run the real Tolvane effect on the VST3 adapter.
#include "adapters/vst3/vst3factory.h"
#include "effect/tolvane.h"
#include "tests/vst3/vst3fakes.h"
#include "tools/benchratio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

const int kFrames = 512;

void Quiet(const char*, void*) {}

struct Rig
{
  Tolvane* plug;
  std::vector<float> in[2], out[2];
  float* ins[2];
  float* outs[2];
  ProcessContext ctx;
  fakes::Changes changes; // parameter 1: 0.2 at the block start, then 0.4 or 0.6 from frame 256
  long long framesBefore = 0;

  Rig()
  {
    SetTolvaneDiagSink(Quiet, nullptr);
    plug = new Tolvane(IPlugCreateArgs());
    plug->initialize(nullptr);
    ProcessSetup setup{kRealtime, kSample32, kFrames, 44100.0};
    plug->setupProcessing(setup);
    plug->setActive(1);
    for (int c = 0; c < 2; ++c)
    {
      in[c].resize(kFrames);
      out[c].resize(kFrames);
      for (int i = 0; i < kFrames; ++i)
        in[c][(size_t)i] = (float)(0.5 * std::sin(0.01 * i + c));
      ins[c] = in[c].data();
      outs[c] = out[c].data();
    }
    std::memset(&ctx, 0, sizeof(ctx));
    ctx.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
    ctx.tempo = 120;
    ctx.sampleRate = 44100;
    changes.Add(1, {0.2, 0.4});
    changes.queues[0].spacing = 256;
  }
  ~Rig()
  {
    plug->setActive(0);
    plug->terminate();
    plug->release();
    SetTolvaneDiagSink(nullptr, nullptr);
  }
  void Advance()
  {
    ctx.projectTimeSamples = framesBefore;
    ctx.projectTimeMusic = (double)framesBefore * 120.0 / (60.0 * 44100.0);
    framesBefore += kFrames;
    double& second = changes.queues[0].points[1];
    second = second == 0.4 ? 0.6 : 0.4;
  }
};

void BM_ThroughAdapterProcess(benchmark::State& state)
{
  Rig rig;
  AudioBusBuffers inBus{2, 0, {rig.ins}}, outBus{2, 0, {rig.outs}};
  ProcessData d;
  std::memset(&d, 0, sizeof(d));
  d.symbolicSampleSize = kSample32;
  d.numSamples = kFrames;
  d.numInputs = d.numOutputs = 1;
  d.inputs = &inBus;
  d.outputs = &outBus;
  d.inputParameterChanges = &rig.changes;
  d.processContext = &rig.ctx;
  IAudioProcessor* processor = static_cast<IAudioProcessor*>(rig.plug);
  for (auto _ : state)
  {
    rig.Advance();
    processor->process(d);
    benchmark::DoNotOptimize(rig.out[0][100]);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_ThroughCoreDirectly(benchmark::State& state)
{
  Rig rig;
  Tolvane* p = rig.plug;
  for (auto _ : state)
  {
    rig.Advance();
    PlugMutexLock lock(&p->mPlugMutex);
    std::memcpy(&p->mProcessContextCopy, &rig.ctx, sizeof(ProcessContext));
    int32 offset;
    double value;
    rig.changes.queues[0].getPoint(1, offset, value);
    p->ParameterAt(1)->SetFromNormalized(value);
    p->HandleParamChange(1, kChangeFromHost);
    p->ConnectInputChannels(0, 2, true);
    p->ConnectOutputChannels(0, 2, true);
    p->BindInputFloats(0, 2, rig.ins, kFrames);
    p->BindOutputFloats(0, 2, rig.outs);
    p->ProcessFloats(kFrames);
    benchmark::DoNotOptimize(rig.out[0][100]);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

} // namespace

int main(int argc, char** argv)
{
  return benchratio::Run(argc, argv, BM_ThroughCoreDirectly, BM_ThroughAdapterProcess, "process",
                         "512-frame stereo block");
}
