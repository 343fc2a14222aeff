// Render options of the test hosts.
#include "renderoptions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const kRenderSyncTexts[6] = {"8th", "8th dot", "4th", "4th dot", "1/2 bar", "1 bar"};

namespace {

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
      for (const char* t : kRenderSyncTexts)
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

int RenderSyncIndex(const RenderOptions& o)
{
  for (int i = 0; i < 6; ++i)
    if (o.sync == kRenderSyncTexts[i])
      return i;
  return 0;
}

void PrintRenderUsage(const char* host)
{
  std::fprintf(stderr,
               "usage: %s render DLL IN.wav OUT.wav [--bpm B] [--ppq Q] [--block N] [--sync S] "
               "[--length L] [--smooth S] [--punch P]\n",
               host);
}

double RenderPpqAt(const RenderOptions& o, long long frame, double sampleRate)
{
  return o.ppq + (double)frame * o.bpm / (60.0 * sampleRate);
}

int BeginRender(int argc, char** argv, const char* host, RenderOptions& o, WavData& in)
{
  if (argc < 3)
  {
    PrintRenderUsage(host);
    return 2;
  }
  std::string error;
  if (!ParseRenderOptions(argc - 3, argv + 3, o, error))
  {
    std::fprintf(stderr, "render: %s\n", error.c_str());
    return 2;
  }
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
  return 0;
}

int EndRender(const char* path, const WavData& out)
{
  std::string error;
  if (!WriteWavFloat(path, out, error))
  {
    std::fprintf(stderr, "render: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
