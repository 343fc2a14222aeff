// The render mode of the test host.
#include "renderjob.h"
#include "hostplugin.h"
#include "renderloop.h"
#include "wavfile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace host;

// The calls go in this order: load the library, create and initialise one instance, set the bus
// arrangements, set up processing, activate, load the parameters as a state, render every block,
// then deactivate and destroy. Only then is the output written. Each refusal prints a message and
// answers 1.
int RunRenderCommand(int argc, char** argv)
{
  RenderOptions o;
  RenderPaths paths;
  WavData in;
  int rc = 0;
  // When BeginRender answers false, rc holds the exit code to answer.
  if (!BeginRender(argc, argv, "vst3host", o, paths, in, rc))
    return rc;

  Library lib;
  if (!lib.Load(ToWindowsPath(paths.plugin)))
  {
    std::fprintf(stderr, "render: %s\n", lib.error.c_str());
    return 1;
  }
  HostApplication app("vst3host");
  Instance inst;
  if (!inst.Create(lib, Face(&app)))
  {
    std::fprintf(stderr, "render: the plug-in could not be created\n");
    return 1;
  }
  // Both buses get the same arrangement: 0x80000 for a one-channel file, 0x3 otherwise. These are
  // the pairs the bus test accepts.
  uint64_t arr = in.channels == 1 ? 0x80000 : 0x3;
  if (inst.P()->setBusArrangements(inst.processor, &arr, 1, &arr, 1) != kOk)
  {
    std::fprintf(stderr, "render: bus arrangement refused\n");
    return 1;
  }
  // Sample size 1 matches the double buffers that RenderInBlocks<double> hands over and the
  // symbolicSampleSize set on every block.
  if (inst.Setup(1, o.block, (double)in.sampleRate) != kOk || inst.C()->setActive(inst.component, 1) != kOk)
  {
    std::fprintf(stderr, "render: processing set-up refused\n");
    return 1;
  }

  // The parameters go in as a saved state: the plain values (the percents already whole, as the
  // option table rounds them and the parameters step), then the bypass flag (off).
  double values[4] = {(double)RenderSyncIndex(o), o.length, o.smooth, o.punch};
  MemStream state;
  // The four doubles fill bytes 0 to 31. The zeroed bytes 32 to 35 are the bypass flag, left off.
  state.data.resize(36, 0);
  std::memcpy(state.data.data(), values, sizeof(values));
  if (inst.C()->setState(inst.component, Face(&state)) != kOk)
  {
    std::fprintf(stderr, "render: the plug-in refused the parameter state\n");
    return 1;
  }

  const int ch = in.channels;
  ProcessContext ctx;
  std::memset(&ctx, 0, sizeof(ctx));
  const double rate = (double)in.sampleRate;
  // The lambda is called once per block. done counts the frames already rendered, so the third
  // 512-frame block starts the transport at 1024.
  WavData out = RenderInBlocks<double>(in, o.block, [&](int done, int n, double** inputs, double** outputs) {
    AudioBusBuffers inBus{ch, 0, (void**)inputs}, outBus{ch, 0, (void**)outputs};
    // These are the same flags as the tests' PlayingContext plus bit 11, which is set together
    // with barPositionMusic below.
    ctx.state = (1u << 1) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 13);
    ctx.sampleRate = rate;
    ctx.tempo = o.bpm;
    ctx.projectTimeSamples = done;
    ctx.projectTimeMusic = RenderPpqAt(o, done, rate);
    // This is the start of the current 4/4 bar in quarter notes: a position of 9.5 gives
    // floor(2.375) * 4 = 8.
    ctx.barPositionMusic = std::floor(ctx.projectTimeMusic / 4.0) * 4.0;
    ctx.timeSigNumerator = 4;
    ctx.timeSigDenominator = 4;
    ProcessData d;
    std::memset(&d, 0, sizeof(d));
    d.symbolicSampleSize = 1;
    d.numSamples = n;
    d.numInputs = 1;
    d.numOutputs = 1;
    d.inputs = &inBus;
    d.outputs = &outBus;
    d.processContext = &ctx;
    inst.P()->process(inst.processor, &d);
  });
  // The instance is deactivated before Destroy terminates it and releases its faces.
  inst.C()->setActive(inst.component, 0);
  inst.Destroy();
  return EndRender(paths.output, out);
}
