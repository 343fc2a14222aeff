// The render mode of the test host.
#include "renderjob.h"
#include "hostplugin.h"
#include "wavfile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace host;

namespace {

const char* const kSyncTexts[] = {"8th", "8th dot", "4th", "4th dot", "1/2 bar", "1 bar"};

bool ParseNumber(const char* text, double lo, double hi, double& out)
{
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (!text[0] || *end || !std::isfinite(v) || v < lo || v > hi)
    return false;
  out = v;
  return true;
}

} // namespace

bool ParseRenderOptions(int argc, char** argv, RenderOptions& o, std::string& error)
{
  for (int i = 0; i < argc; ++i)
  {
    std::string key = argv[i];
    if (i + 1 >= argc)
    {
      error = "missing value after " + key;
      return false;
    }
    const char* val = argv[++i];
    double v = 0;
    if (key == "--bpm" && ParseNumber(val, 1.0, 999.0, v))
      o.bpm = v;
    else if (key == "--ppq" && ParseNumber(val, -1e9, 1e9, v))
      o.ppq = v;
    else if (key == "--block" && ParseNumber(val, 1, 1 << 20, v) && v == std::floor(v))
      o.block = (int)v;
    else if (key == "--sync")
    {
      bool known = false;
      for (const char* t : kSyncTexts)
        known = known || std::strcmp(t, val) == 0;
      if (!known)
      {
        error = std::string("unknown --sync value: ") + val;
        return false;
      }
      o.sync = val;
    }
    else if (key == "--length" && ParseNumber(val, 1, 100, v))
      o.length = v;
    else if (key == "--smooth" && ParseNumber(val, 1, 100, v))
      o.smooth = v;
    else if (key == "--punch" && ParseNumber(val, 1, 100, v))
      o.punch = v;
    else
    {
      error = "bad option or value: " + key + " " + val;
      return false;
    }
  }
  return true;
}

int RunRenderCommand(int argc, char** argv)
{
  if (argc < 3)
  {
    std::fprintf(stderr, "usage: vst3host render DLL IN.wav OUT.wav [--bpm B] [--ppq Q] [--block N] [--sync S] "
                         "[--length L] [--smooth S] [--punch P]\n");
    return 2;
  }
  RenderOptions o;
  std::string error;
  if (!ParseRenderOptions(argc - 3, argv + 3, o, error))
  {
    std::fprintf(stderr, "render: %s\n", error.c_str());
    return 2;
  }
  WavData in;
  if (!ReadWav(argv[1], in, error))
  {
    std::fprintf(stderr, "render: %s\n", error.c_str());
    return 1;
  }
  if (in.channels != 1 && in.channels != 2)
  {
    std::fprintf(stderr, "render: only mono and stereo files are supported\n");
    return 1;
  }

  Library lib;
  if (!lib.Load(ToWindowsPath(argv[0])))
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
  uint64_t arr = in.channels == 1 ? 0x80000 : 0x3;
  if (inst.P()->setBusArrangements(inst.processor, &arr, 1, &arr, 1) != kOk)
  {
    std::fprintf(stderr, "render: bus arrangement refused\n");
    return 1;
  }
  if (inst.Setup(1, o.block, (double)in.sampleRate) != kOk || inst.C()->setActive(inst.component, 1) != kOk)
  {
    std::fprintf(stderr, "render: processing set-up refused\n");
    return 1;
  }

  // The parameters go in as a saved state: the exact plain values, then the bypass flag (off).
  double syncIndex = 0;
  for (int i = 0; i < 6; ++i)
    if (o.sync == kSyncTexts[i])
      syncIndex = i;
  double values[4] = {syncIndex, o.length, o.smooth, o.punch};
  MemStream state;
  state.data.resize(36, 0);
  std::memcpy(state.data.data(), values, sizeof(values));
  if (inst.C()->setState(inst.component, Face(&state)) != kOk)
  {
    std::fprintf(stderr, "render: the plug-in refused the parameter state\n");
    return 1;
  }

  const int ch = in.channels, frames = in.Frames();
  WavData out;
  out.channels = ch;
  out.sampleRate = in.sampleRate;
  out.samples.assign(in.samples.size(), 0.0f);
  std::vector<std::vector<double>> inBuf((size_t)ch, std::vector<double>((size_t)o.block));
  std::vector<std::vector<double>> outBuf((size_t)ch, std::vector<double>((size_t)o.block));
  std::vector<void*> inPtrs((size_t)ch), outPtrs((size_t)ch);
  for (int c = 0; c < ch; ++c)
  {
    inPtrs[(size_t)c] = inBuf[(size_t)c].data();
    outPtrs[(size_t)c] = outBuf[(size_t)c].data();
  }
  AudioBusBuffers inBus{ch, 0, inPtrs.data()}, outBus{ch, 0, outPtrs.data()};
  ProcessContext ctx;
  std::memset(&ctx, 0, sizeof(ctx));
  const double rate = (double)in.sampleRate;

  for (int done = 0; done < frames; done += o.block)
  {
    int n = frames - done < o.block ? frames - done : o.block;
    for (int c = 0; c < ch; ++c)
      for (int i = 0; i < n; ++i)
        inBuf[(size_t)c][(size_t)i] = in.samples[(size_t)(done + i) * (size_t)ch + (size_t)c];
    ctx.state = (1u << 1) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 13);
    ctx.sampleRate = rate;
    ctx.tempo = o.bpm;
    ctx.projectTimeSamples = done;
    ctx.projectTimeMusic = o.ppq + (double)done * o.bpm / (60.0 * rate);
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
    for (int c = 0; c < ch; ++c)
      for (int i = 0; i < n; ++i)
        out.samples[(size_t)(done + i) * (size_t)ch + (size_t)c] = (float)outBuf[(size_t)c][(size_t)i];
  }
  inst.C()->setActive(inst.component, 0);
  inst.Destroy();
  if (!WriteWavFloat(argv[2], out, error))
  {
    std::fprintf(stderr, "render: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
