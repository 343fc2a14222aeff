// The render mode of the AAX host: one instance, the component of the file's channel count, the
// parameters set through the host's update call before the first block, and one render call
// per block with a playing transport.
#include "renderjob.h"
#include "hostplugin.h"
#include "renderloop.h"
#include "wavfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace host;

static_assert(kRenderTicksPerQuarter == kAAXTicksPerQuarter, "the render transport counts the AAX host's ticks");

int RunRenderCommand(int argc, char** argv)
{
  RenderOptions o;
  RenderPaths paths;
  WavData in;
  int rc = 0;
  if (!BeginRender(argc, argv, "aaxhost", o, paths, in, rc))
    return rc;
  std::string error;
  Library lib;
  Description d;
  if (!lib.Load(ToWindowsPath(paths.plugin)) || !Describe(lib, d, error))
  {
    std::fprintf(stderr, "render: %s\n", lib.error.empty() ? error.c_str() : lib.error.c_str());
    return 1;
  }
  const RecordedComponent* component = d.ComponentFor(in.channels);
  if (!component)
  {
    std::fprintf(stderr, "render: the plug-in declares no %s configuration\n", in.channels == 1 ? "mono" : "stereo");
    return 1;
  }
  Instance inst;
  inst.controller.sampleRate = (float)in.sampleRate;
  inst.controller.inputStem = component->InputStem();
  inst.controller.outputStem = component->OutputStem();
  if (!inst.Create(d) || inst.Initialize() != 0)
  {
    std::fprintf(stderr, "render: the plug-in could not be created and initialised\n");
    return 1;
  }
  RenderSlots slots;
  if (!slots.Build(*component, inst.effect, error))
  {
    std::fprintf(stderr, "render: %s\n", error.c_str());
    return 1;
  }

  // The parameters, as a host's automation would set them before playback.
  const struct
  {
    const char* id;
    double value;
  } values[] = {{"1", (double)RenderSyncIndex(o)}, {"2", o.length}, {"3", o.smooth}, {"4", o.punch}};
  for (const auto& v : values)
    if (!inst.SetReal(v.id, v.value))
    {
      std::fprintf(stderr, "render: the plug-in has no parameter \"%s\"\n", v.id);
      return 1;
    }
  inst.automation.Deliver(inst.effect);

  const int ch = in.channels;
  const double rate = (double)in.sampleRate;
  FakeTransport& t = slots.transport;
  t.tempo = o.bpm;
  t.playing = true;
  t.numerator = t.denominator = 4;
  std::vector<IAaxRenderContext*> batch{slots.Context()};
  WavData out = RenderInBlocks<float>(in, o.block, [&](int done, int n, float** inputs, float** outputs) {
    // The shared transport's ticks: the plug-in computes from them the quarter-note position
    // that the other render programs report (RenderPpqAt), at every block start.
    t.ticks = RenderTicksAt(o, done, rate);
    t.sampleLocation = done;
    // Like a host's audio engine, every call has the same frame count: the last, shorter block
    // is filled up with silence (another count would reset the plug-in).
    for (int c = 0; c < ch; ++c)
      std::fill(inputs[c] + n, inputs[c] + o.block, 0.0f);
    slots.Set(inputs, ch, outputs, ch, o.block);
    RenderBatch(component->process, batch);
  });
  inst.Destroy();
  return EndRender(paths.output, out);
}
