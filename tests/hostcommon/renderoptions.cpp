// The start and the end of the test hosts' render modes.
#include "renderoptions.h"

#include "tools/common/samefile.h"
#include "tools/common/wavlayout.h"

#include <vector>

void PrintRenderUsage(const char* host, FILE* to)
{
  // The usage line comes first, then the shared help text for the options.
  std::fprintf(to, "usage: %s render DLL IN.wav OUT.wav [options]\n%s", host, RenderOptionsHelp().c_str());
}

bool BeginRender(int argc, char** argv, const char* host, RenderOptions& o, RenderPaths& paths, WavData& in,
                 int& exitCode)
{
  std::vector<std::string> args;
  std::string error;
  // Every failure before the input is read is a usage error, which gives exit code 2.
  exitCode = 2;
  switch (ParseRenderArgs(argc, argv, o, args, error))
  {
  case RenderArgs::Help:
    PrintRenderUsage(host, stdout);
    exitCode = 0;
    return false;
  case RenderArgs::Error:
    std::fprintf(stderr, "render: %s\n", error.c_str());
    return false;
  case RenderArgs::Ok:
    break;
  }
  // Exactly three positional arguments are expected: the plug-in, the input and the output.
  if (args.size() != 3)
  {
    PrintRenderUsage(host);
    return false;
  }
  paths = RenderPaths{args[0], args[1], args[2]};
  // Writing the output empties it: it must be neither the input nor the plug-in.
  const std::string overwrite = OutputOverwritesInput(paths.output, {paths.input, paths.plugin});
  if (!overwrite.empty())
  {
    std::fprintf(stderr, "render: %s\n", overwrite.c_str());
    return false;
  }
  // From here on, failures come from files or formats, not from usage, so the exit code is 1.
  exitCode = 1;
  if (!ReadWav(paths.input, in, error))
  {
    std::fprintf(stderr, "render: %s\n", error.c_str());
    return false;
  }
  // Checked before the layout, because the frame count is worked out by dividing by the channel
  // count.
  if (in.channels != 1 && in.channels != 2)
  {
    std::fprintf(stderr, "render: %s has %d channels; only mono and stereo files are supported\n",
                 paths.input.c_str(), in.channels);
    return false;
  }
  // The result has the input's channels, rate and length.
  if (!CheckFloatWavLayout(in.channels, in.sampleRate, in.samples.size() / (size_t)in.channels, kFloatWavHeaderBytes,
                           error))
  {
    // The layout is checked with the input's frame count: 96000 stereo samples give 48000 frames.
    std::fprintf(stderr, "render: cannot write %s: %s\n", paths.output.c_str(), error.c_str());
    return false;
  }
  exitCode = 0;
  return true;
}

int EndRender(const std::string& path, const WavData& out)
{
  std::string error;
  // The result is always written as floats, whatever the input's sample format was.
  if (!WriteWavFloat(path, out, error))
  {
    std::fprintf(stderr, "render: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
