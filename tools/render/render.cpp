// tolvane-render: runs a WAV file through the effect, block by block through the plug-in's
// 64-bit processing path, with a host transport that plays from a quarter-note position at a
// tempo, and writes the result as a 32-bit float WAV file at the input's sample rate.
#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effect/tolvane.h"

namespace
{
struct Options
{
  const char* input = nullptr;
  const char* output = nullptr;
  double bpm = 120.0;
  double ppq = 0.0;
  int block = 512;
  const char* sync = "4th";
  double length = 50.0;
  double smooth = 50.0;
  double punch = 100.0;
};

void Usage(FILE* to)
{
  std::fprintf(to,
               "usage: tolvane-render [options] input.wav output.wav\n"
               "  --bpm N       tempo in beats per minute (default 120)\n"
               "  --ppq N       quarter-note position at the start (default 0)\n"
               "  --block N     frames per block, 1..65536 (default 512)\n"
               "  --sync TEXT   \"8th\", \"8th dot\", \"4th\", \"4th dot\", \"1/2 bar\" or \"1 bar\" (default \"4th\")\n"
               "  --length N    \"Lenght\" in percent, 1..100 (default 50)\n"
               "  --smooth N    \"Smooth\" in percent, 1..100 (default 50)\n"
               "  --punch N     \"Punch\" in percent, 1..100 (default 100)\n"
               "The input has one or two channels; the output has as many.\n");
}

bool ParseNumber(const char* text, double* value)
{
  if (!text || !*text)
    return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v))
    return false;
  *value = v;
  return true;
}

bool ParseArgs(int argc, char** argv, Options* o)
{
  std::vector<const char*> positional;
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help")
    {
      Usage(stdout);
      std::exit(0);
    }
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0)
    {
      if (i + 1 >= argc)
      {
        std::fprintf(stderr, "tolvane-render: %s needs a value\n", arg.c_str());
        return false;
      }
      const char* value = argv[++i];
      double v = 0.0;
      bool ok = true;
      if (arg == "--sync")
        o->sync = value;
      else if (!ParseNumber(value, &v))
        ok = false;
      else if (arg == "--bpm")
      {
        o->bpm = v;
        ok = v > 0.0;
      }
      else if (arg == "--ppq")
        o->ppq = v;
      else if (arg == "--block")
      {
        ok = v >= 1 && v <= 65536 && v == std::floor(v);
        o->block = ok ? static_cast<int>(v) : 0;
      }
      else if (arg == "--length" || arg == "--smooth" || arg == "--punch")
      {
        ok = v >= 1.0 && v <= 100.0;
        (arg == "--length" ? o->length : arg == "--smooth" ? o->smooth : o->punch) = v;
      }
      else
      {
        std::fprintf(stderr, "tolvane-render: unknown option %s\n", arg.c_str());
        return false;
      }
      if (!ok)
      {
        std::fprintf(stderr, "tolvane-render: bad value for %s: %s\n", arg.c_str(), value);
        return false;
      }
      continue;
    }
    positional.push_back(argv[i]);
  }
  if (positional.size() != 2)
  {
    Usage(stderr);
    return false;
  }
  o->input = positional[0];
  o->output = positional[1];
  return true;
}

void SetPlain(Tolvane& plug, int index, double plain)
{
  IPlugParameter* p = plug.ParameterAt(index);
  p->SetFromNormalized(p->NormalizeValue(plain));
}
} // namespace

int main(int argc, char** argv)
{
  Options o;
  if (!ParseArgs(argc, argv, &o))
    return 2;

  Tolvane plug{IPlugCreateArgs()};
  int division = -1;
  if (!plug.ParameterAt(kParamSync)->ValueForDisplayText(o.sync, &division))
  {
    std::fprintf(stderr, "tolvane-render: unknown --sync \"%s\"\n", o.sync);
    return 2;
  }

  SF_INFO inInfo;
  std::memset(&inInfo, 0, sizeof(inInfo));
  SNDFILE* in = sf_open(o.input, SFM_READ, &inInfo);
  if (!in)
  {
    std::fprintf(stderr, "tolvane-render: cannot read %s: %s\n", o.input, sf_strerror(nullptr));
    return 1;
  }
  const int channels = inInfo.channels;
  if (channels < 1 || channels > 2 || inInfo.samplerate <= 0)
  {
    std::fprintf(stderr, "tolvane-render: %s has %d channels; one or two are needed\n", o.input, channels);
    sf_close(in);
    return 1;
  }
  const double rate = inInfo.samplerate;

  SF_INFO outInfo;
  std::memset(&outInfo, 0, sizeof(outInfo));
  outInfo.samplerate = inInfo.samplerate;
  outInfo.channels = channels;
  outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* out = sf_open(o.output, SFM_WRITE, &outInfo);
  if (!out)
  {
    std::fprintf(stderr, "tolvane-render: cannot write %s: %s\n", o.output, sf_strerror(nullptr));
    sf_close(in);
    return 1;
  }

  SetPlain(plug, kParamSync, division);
  SetPlain(plug, kParamLength, o.length);
  SetPlain(plug, kParamSmooth, o.smooth);
  SetPlain(plug, kParamPunch, o.punch);
  plug.SetupProcessing(rate, o.block);
  plug.SetTempo(o.bpm);
  plug.SetPlaying(true);

  std::vector<double> interleaved(static_cast<size_t>(o.block) * channels);
  std::vector<double> inL(o.block), inR(o.block), outL(o.block), outR(o.block);
  double* ins[2] = {inL.data(), inR.data()};
  double* outs[2] = {outL.data(), outR.data()};
  long long framesBefore = 0;
  int status = 0;
  for (;;)
  {
    const sf_count_t got = sf_readf_double(in, interleaved.data(), o.block);
    if (got <= 0)
      break;
    const int n = static_cast<int>(got);
    for (int i = 0; i < n; ++i)
    {
      inL[i] = interleaved[static_cast<size_t>(i) * channels];
      inR[i] = channels == 2 ? interleaved[static_cast<size_t>(i) * 2 + 1] : 0.0;
    }
    // The position at the start of the block, as a playing host reports it.
    plug.SetQuarterNotePosition(o.ppq + framesBefore * o.bpm / (60 * rate));
    plug.SetSamplePosition(static_cast<double>(framesBefore));
    plug.ProcessBlock(ins, channels, outs, channels, n);
    for (int i = 0; i < n; ++i)
    {
      interleaved[static_cast<size_t>(i) * channels] = outL[i];
      if (channels == 2)
        interleaved[static_cast<size_t>(i) * 2 + 1] = outR[i];
    }
    if (sf_writef_double(out, interleaved.data(), got) != got)
    {
      std::fprintf(stderr, "tolvane-render: writing %s failed: %s\n", o.output, sf_strerror(out));
      status = 1;
      break;
    }
    framesBefore += n;
  }
  if (sf_error(in) != SF_ERR_NO_ERROR)
  {
    std::fprintf(stderr, "tolvane-render: reading %s failed: %s\n", o.input, sf_strerror(in));
    status = 1;
  }
  sf_close(in);
  if (sf_close(out) != 0)
    status = 1;
  return status;
}
