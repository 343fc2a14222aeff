// tolvane-testsignal: writes the demo's test signal, a steady stereo chord with a little noise,
// as a 32-bit float WAV file.
//   tolvane-testsignal [--] output.wav [seconds] [rate]
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/numberarg.h"
#include "tools/common/replacefile.h"

namespace
{
void Usage(FILE* to)
{
  std::fprintf(to,
               "usage: tolvane-testsignal [--] output.wav [seconds (8)] [rate (44100)]\n"
               "Writes the demo's test signal, a steady stereo chord with a little noise, as a 32-bit float\n"
               "WAV file.\n"
               "  output.wav  the file written (\"--\" before it when its name starts with \"-\")\n"
               "  seconds     its length in seconds, above 0 and up to 600 (default 8)\n"
               "  rate        its sample rate in Hz, a whole number from 8000 to 384000 (default 44100)\n");
}
} // namespace

int main(int argc, char** argv)
{
  // -h and --help anywhere before "--" print the usage; any other argument that starts with "-"
  // there is an unknown option (a lone "-" is taken as the output, refused below); after "--"
  // every argument is one of output, seconds and rate.
  std::vector<const char*> args; // output.wav [seconds] [rate]
  bool options = true;
  for (int i = 1; i < argc; ++i)
  {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0)
      options = false;
    else if (!options || arg[0] != '-' || arg[1] == '\0')
      args.push_back(arg);
    else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0)
    {
      Usage(stdout);
      return 0;
    }
    else
    {
      std::fprintf(stderr,
                   "tolvane-testsignal: unknown option %s (an output that starts with \"-\" goes after \"--\")\n", arg);
      return 2;
    }
  }
  if (args.empty() || args.size() > 3)
  {
    Usage(stderr);
    return 2;
  }
  const char* output = args[0];
  const char* secondsText = args.size() > 1 ? args[1] : nullptr;
  const char* rateText = args.size() > 2 ? args[2] : nullptr;
  double seconds = 8.0, rateValue = 44100.0;
  if (secondsText && !(ParseNumberArg(secondsText, 0.0, 600.0, false, seconds) && seconds > 0.0))
  {
    std::fprintf(stderr, "tolvane-testsignal: %s (and above 0)\n",
                 NumberArgError("seconds", secondsText, 0.0, 600.0, false).c_str());
    return 2;
  }
  if (rateText && !ParseNumberArg(rateText, 8000.0, 384000.0, true, rateValue))
  {
    std::fprintf(stderr, "tolvane-testsignal: %s\n", NumberArgError("rate", rateText, 8000.0, 384000.0, true).c_str());
    return 2;
  }
  const int rate = static_cast<int>(rateValue);
  const long long frames = static_cast<long long>(seconds * rate);
  // A signal of no frame would render to files of no sample, all "the same audio".
  if (frames < 1)
  {
    std::fprintf(stderr, "tolvane-testsignal: seconds: \"%s\" at %d Hz gives no frame (at least 1/%d s)\n",
                 secondsText ? secondsText : "",
                 rate, rate);
    return 2;
  }
  // libsndfile takes the path "-" for standard output.
  if (std::strcmp(output, "-") == 0)
  {
    std::fprintf(stderr, "tolvane-testsignal: \"-\" (standard output) cannot be the output: name a file\n");
    return 2;
  }

  // Written beside the output and renamed over it once complete (or through the descriptor
  // /dev/stdout or /dev/fd/N names). Made before any file is opened: a file opened earlier could
  // take the number of a closed descriptor.
  ReplacementFile file(output);
  std::string error;
  if (!file.Create(error))
  {
    std::fprintf(stderr, "tolvane-testsignal: %s\n", error.c_str());
    return 1;
  }
  SF_INFO info;
  std::memset(&info, 0, sizeof(info));
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* out = sf_open(file.TempPath().c_str(), SFM_WRITE, &info);
  if (!out)
  {
    std::fprintf(stderr, "tolvane-testsignal: cannot write %s: %s\n", file.TempPath().c_str(), sf_strerror(nullptr));
    return 1;
  }

  const double kPi = 3.14159265358979323846;
  const double notes[] = {110.0, 164.81, 220.0, 277.18, 329.63}; // A major, spread
  std::vector<double> block(2 * 4096);
  unsigned noise = 12345;
  int status = 0;
  for (long long at = 0; at < frames && status == 0; at += 4096)
  {
    const int n = static_cast<int>(frames - at < 4096 ? frames - at : 4096);
    for (int i = 0; i < n; ++i)
    {
      const double t = static_cast<double>(at + i) / rate;
      double l = 0.0, r = 0.0;
      for (int k = 0; k < 5; ++k)
      {
        // A few harmonics per note, each note panned a little differently.
        double v = 0.0;
        for (int h = 1; h <= 4; ++h)
          v += std::sin(2 * kPi * notes[k] * h * t + k) / h;
        l += v * (0.6 + 0.08 * k);
        r += v * (0.92 - 0.08 * k);
      }
      noise = noise * 1664525u + 1013904223u;
      const double white = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
      block[2 * i] = 0.09 * l + white;
      block[2 * i + 1] = 0.09 * r + white;
    }
    if (sf_writef_double(out, block.data(), n) != n)
      status = 1;
  }
  if (sf_error(out) != SF_ERR_NO_ERROR)
    status = 1;
  if (sf_close(out) != 0)
    status = 1;
  if (status)
  {
    std::fprintf(stderr, "tolvane-testsignal: writing %s failed (left as it was)\n", output);
    return status;
  }
  if (!file.Commit(error))
  {
    std::fprintf(stderr, "tolvane-testsignal: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
