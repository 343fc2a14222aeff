// tolvane-render: runs a WAV file through the effect, block by block through the plug-in's
// 64-bit processing path, with a host transport that plays from a quarter-note position at a
// tempo, and writes the result as a 32-bit float WAV file at the input's sample rate.
#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "effect/tolvane.h"
#include "tools/common/renderargs.h"
#include "tools/common/replacefile.h"
#include "tools/common/samefile.h"
#include "tools/common/wavlayout.h"
#include "tools/common/wavsamples.h"

namespace
{
// Room left for the header libsndfile writes before the samples (RIFF, fmt, fact and PEAK
// chunks: 80 bytes for two channels), in the check that the result fits a WAV file.
constexpr unsigned kSndfileHeaderRoom = 1024;

void Usage(FILE* to)
{
  std::fprintf(to,
               "usage: tolvane-render [options] [--] input.wav output.wav\n%s"
               "The input has one or two channels; the output has as many. The output may not be the input\n"
               "(nor a link to it, nor a descriptor open on it), and neither may be \"-\". The output is\n"
               "written beside its path and put in its place when complete (a device or a FIFO is written\n"
               "into, never replaced; a symbolic link stays a link and its target gets the result;\n"
               "/dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are written through that\n"
               "descriptor of this program, at its position, whatever it is). A WAV input is read as every\n"
               "render program reads it: %s, each sample as a 32-bit float; other files are\n"
               "read by libsndfile.\n",
               RenderOptionsHelp().c_str(), kWavSampleFormatsRead);
}

void SetPlain(Tolvane& plug, int index, double plain)
{
  IPlugParameter* p = plug.ParameterAt(index);
  p->SetFromNormalized(p->NormalizeValue(plain));
}
} // namespace

int main(int argc, char** argv)
{
  RenderOptions o;
  std::vector<std::string> paths;
  std::string error;
  switch (ParseRenderArgs(argc - 1, argv + 1, o, paths, error))
  {
  case RenderArgs::Help:
    Usage(stdout);
    return 0;
  case RenderArgs::Error:
    std::fprintf(stderr, "tolvane-render: %s\n", error.c_str());
    return 2;
  case RenderArgs::Ok:
    break;
  }
  if (paths.size() != 2)
  {
    Usage(stderr);
    return 2;
  }
  const char* input = paths[0].c_str();
  const char* output = paths[1].c_str();
  // libsndfile takes the path "-" for standard input or output, which no same-file check can
  // see through (standard output may be the input file itself): only named files are taken.
  for (int i = 0; i < 2; ++i)
    if (paths[(size_t)i] == "-")
    {
      std::fprintf(stderr,
                   "tolvane-render: \"-\" (standard %s) cannot be the %s: name a file (\"./-\" for a file "
                   "called \"-\")\n",
                   i == 0 ? "input" : "output", i == 0 ? "input" : "output");
      return 2;
    }
  // Made before any file is opened: whether the output names one of the descriptors this
  // program inherited (/dev/stdout), and whether that one is open, is told now; a file opened
  // later (the input, when standard output is closed) may take the number of a closed one.
  ReplacementFile file(output);

  Tolvane plug{IPlugCreateArgs()};
  int division = -1;
  if (!plug.ParameterAt(kParamSync)->ValueForDisplayText(o.sync.c_str(), &division))
  {
    std::fprintf(stderr, "tolvane-render: the plug-in does not know --sync \"%s\"\n", o.sync.c_str());
    return 2;
  }

  // A WAV input is read by the one reading of every render program (tools/common/wavsamples.h:
  // its chunk rule, its sample formats and each sample as a 32-bit float): a damaged one, or one
  // of another sample format, is refused naming what is wrong. Other files (AIFF, FLAC, ...)
  // are left to libsndfile, read as 32-bit floats as well.
  WavSampleReader wav;
  SNDFILE* in = nullptr;
  int inFd = -1; // a file that is no WAV file, read by libsndfile
  SF_INFO inInfo;
  std::memset(&inInfo, 0, sizeof(inInfo));
  switch (wav.Open(input, error))
  {
  case WavOpen::Refused:
    std::fprintf(stderr, "tolvane-render: %s\n", error.c_str());
    return 1;
  case WavOpen::Ok:
    inInfo.channels = wav.Channels();
    inInfo.samplerate = wav.SampleRate() > 0x7FFFFFFFu ? 0 : (int)wav.SampleRate();
    inInfo.frames = (sf_count_t)wav.Frames();
    break;
  case WavOpen::NotWave:
    // Opened here, so that the file compared with the output below is the one libsndfile reads.
    inFd = open(input, O_RDONLY | O_CLOEXEC);
    if (inFd < 0)
    {
      std::fprintf(stderr, "tolvane-render: cannot read %s: %s\n", input, std::strerror(errno));
      return 1;
    }
    break;
  }
  auto closeInput = [&] {
    if (in)
      sf_close(in);
    in = nullptr;
    if (inFd >= 0)
      close(inFd);
    inFd = -1;
  };
  // The output must not be the input: compared as files (device and inode) now that the input
  // is open, so no name, link or descriptor of the input passes for another file.
  if (file.Overwrites(wav.File() ? fileno(wav.File()) : inFd))
  {
    std::fprintf(stderr, "tolvane-render: %s\n", OverwriteRefusal(output, input).c_str());
    closeInput();
    return 2;
  }
  if (!wav.File())
  {
    in = sf_open_fd(inFd, SFM_READ, &inInfo, SF_FALSE);
    if (!in)
    {
      std::fprintf(stderr, "tolvane-render: cannot read %s: %s\n", input, sf_strerror(nullptr));
      closeInput();
      return 1;
    }
  }
  const int channels = inInfo.channels;
  if (channels < 1 || channels > 2)
  {
    std::fprintf(stderr, "tolvane-render: %s has %d channels; one or two are needed\n", input, channels);
    closeInput();
    return 1;
  }
  if (inInfo.samplerate <= 0)
  {
    std::fprintf(stderr, "tolvane-render: %s has a sample rate of %d Hz\n", input, inInfo.samplerate);
    closeInput();
    return 1;
  }
  // The result has the input's length: refused before anything is written when it does not fit
  // a WAV file (a length the input does not tell is checked block by block below).
  const bool lengthKnown = inInfo.frames >= 0 && inInfo.frames != SF_COUNT_MAX;
  if (!CheckFloatWavLayout(channels, inInfo.samplerate, lengthKnown ? (uint64_t)inInfo.frames : 0, kSndfileHeaderRoom,
                           error))
  {
    std::fprintf(stderr, "tolvane-render: cannot write %s: %s\n", output, error.c_str());
    closeInput();
    return 1;
  }
  const double rate = inInfo.samplerate;

  // The result is written beside the output and renamed over it once complete: a failed write
  // (a full disk) leaves neither a file that looks complete nor a damaged earlier output.
  if (!file.Create(error))
  {
    std::fprintf(stderr, "tolvane-render: %s\n", error.c_str());
    closeInput();
    return 1;
  }
  SF_INFO outInfo;
  std::memset(&outInfo, 0, sizeof(outInfo));
  outInfo.samplerate = inInfo.samplerate;
  outInfo.channels = channels;
  outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* out = sf_open(file.TempPath().c_str(), SFM_WRITE, &outInfo);
  if (!out)
  {
    std::fprintf(stderr, "tolvane-render: cannot write %s: %s\n", file.TempPath().c_str(), sf_strerror(nullptr));
    closeInput();
    return 1;
  }

  SetPlain(plug, kParamSync, division);
  SetPlain(plug, kParamLength, o.length);
  SetPlain(plug, kParamSmooth, o.smooth);
  SetPlain(plug, kParamPunch, o.punch);
  plug.SetupProcessing(rate, o.block);
  plug.SetTempo(o.bpm);
  plug.SetPlaying(true);

  std::vector<float> read(static_cast<size_t>(o.block) * channels);
  std::vector<double> interleaved(static_cast<size_t>(o.block) * channels);
  std::vector<double> inL(o.block), inR(o.block), outL(o.block), outR(o.block);
  double* ins[2] = {inL.data(), inR.data()};
  double* outs[2] = {outL.data(), outR.data()};
  long long framesBefore = 0;
  int status = 0;
  for (;;)
  {
    sf_count_t got = 0;
    if (in)
      got = sf_readf_float(in, read.data(), o.block);
    else
    {
      size_t n = 0;
      if (!wav.Read(read.data(), (size_t)o.block, n, error))
      {
        std::fprintf(stderr, "tolvane-render: %s\n", error.c_str());
        status = 1;
        break;
      }
      got = (sf_count_t)n;
    }
    if (got <= 0)
      break;
    if (!CheckFloatWavLayout(channels, inInfo.samplerate, (uint64_t)(framesBefore + got), kSndfileHeaderRoom, error))
    {
      std::fprintf(stderr, "tolvane-render: writing %s stopped: %s\n", output, error.c_str());
      status = 1;
      break;
    }
    const int n = static_cast<int>(got);
    for (int i = 0; i < n; ++i)
    {
      inL[i] = read[static_cast<size_t>(i) * channels];
      inR[i] = channels == 2 ? read[static_cast<size_t>(i) * 2 + 1] : 0.0;
    }
    // The position at the start of the block, as a playing host reports it.
    plug.SetQuarterNotePosition(RenderPpqAt(o, framesBefore, rate));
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
      std::fprintf(stderr, "tolvane-render: writing %s failed: %s\n", output, sf_strerror(out));
      status = 1;
      break;
    }
    framesBefore += n;
  }
  if (in && sf_error(in) != SF_ERR_NO_ERROR)
  {
    std::fprintf(stderr, "tolvane-render: reading %s failed: %s\n", input, sf_strerror(in));
    status = 1;
  }
  closeInput();
  // libsndfile writes the header's sizes on closing: an error there is a failed write too.
  const int writeError = sf_error(out);
  if (sf_close(out) != 0 || (status == 0 && writeError != SF_ERR_NO_ERROR))
  {
    std::fprintf(stderr, "tolvane-render: writing %s failed while closing it\n", output);
    status = 1;
  }
  if (status != 0)
  {
    std::fprintf(stderr, "tolvane-render: %s was not written (left as it was)\n", output);
    return status;
  }
  if (!file.Commit(error))
  {
    std::fprintf(stderr, "tolvane-render: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
