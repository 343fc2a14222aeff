// The 32-bit float WAV files the render programs write: sizes past the 32-bit fields are
// refused before anything is written, and a write that fails leaves what the path held before
// and no other file; the hosts' reader names what is wrong with a file, by the chunk rule of
// every render program, and never reads more than the file declares; the hosts' render start
// refuses an output that is its input or its plug-in, leaving both intact.
#include "tools/common/wavlayout.h"

#include "renderoptions.h"
#include "scratch.h"
#include "wavchunks.h"
#include "wavfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

namespace
{

TEST(FloatWavLayout, SizesPastTheHeaderFieldsAreRefusedWithTheReason)
{
  // Data and header together may reach 4 GiB less one byte past the RIFF field (44-byte
  // header: 4294967259 bytes of samples).
  const uint64_t maxStereoFrames = (0xFFFFFFFFull - 36) / 8, maxMonoFrames = (0xFFFFFFFFull - 36) / 4;
  struct Case
  {
    int channels;
    long long rate;
    uint64_t frames;
    unsigned headerBytes;
    const char* error; // nullptr: fits
  } cases[] = {
      {2, 48000, 48000 * 8, 44, nullptr},
      {2, 48000, maxStereoFrames, 44, nullptr},
      {2, 48000, maxStereoFrames + 1, 44, "more than a WAV file holds"},
      {1, 44100, maxMonoFrames, 44, nullptr},
      {1, 44100, maxMonoFrames + 1, 44, "more than a WAV file holds"},
      // 4 GiB of samples exactly: the data size field would read 0.
      {2, 44100, 0x100000000ull / 8, 44, "4.00 GiB"},
      // A longer header leaves less room.
      {2, 44100, maxStereoFrames, 1024, "more than a WAV file holds"},
      {2, 44100, 0, 44, nullptr},
      // The byte rate (rate x channels x 4) is 32 bits.
      {2, 536870911, 10, 44, nullptr},
      {2, 536870912, 10, 44, "sample rate of 536870912 Hz"},
      {1, 2147483648LL, 10, 44, "sample rate of 2147483648 Hz"},
      {1, 0, 10, 44, "sample rate of 0 Hz"},
      {0, 44100, 10, 44, "0 channels"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.channels << " ch, " << c.rate << " Hz, " << c.frames << " frames, header "
                                    << c.headerBytes);
    std::string error;
    EXPECT_EQ(c.error == nullptr, CheckFloatWavLayout(c.channels, c.rate, c.frames, c.headerBytes, error)) << error;
    if (c.error)
    {
      EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
  }
}

uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

TEST(FloatWavLayout, TheHeaderOfTheLargestFileHasExactSizes)
{
  const uint64_t frames = (0xFFFFFFFFull - 36) / 8;
  unsigned char h[kFloatWavHeaderBytes];
  std::string error;
  ASSERT_TRUE(FloatWavHeader(2, 48000, frames, h, error)) << error;
  EXPECT_EQ(0, std::memcmp(h, "RIFF", 4));
  EXPECT_EQ(36 + frames * 8, Le32(h + 4));
  EXPECT_EQ(frames * 8, Le32(h + 40));
  EXPECT_EQ(48000u * 8, Le32(h + 28));
  EXPECT_FALSE(FloatWavHeader(2, 48000, frames + 1, h, error));
}

TEST(WavFile, AWriteThatCannotBeDescribedIsRefusedBeforeTheFileIsOpened)
{
  ScratchDir scratch;
  const std::string out = scratch.Path("out.wav");
  WavData d;
  d.channels = 2;
  d.sampleRate = 600000000; // its byte rate does not fit 32 bits
  d.samples.assign(16, 0.25f);
  std::string error;
  EXPECT_FALSE(WriteWavFloat(out, d, error));
  EXPECT_NE(std::string::npos, error.find("sample rate of 600000000 Hz")) << error;
  EXPECT_FALSE(FileExists(out)) << "nothing is written";

  d.sampleRate = 48000;
  ASSERT_TRUE(WriteWavFloat(out, d, error)) << error;
  WavData back;
  ASSERT_TRUE(ReadWav(out, back, error)) << error;
  EXPECT_EQ(2, back.channels);
  EXPECT_EQ(48000, back.sampleRate);
  EXPECT_EQ(d.samples, back.samples);
}

// A 32-bit float WAV file with the fmt fields given (its first fmtBytes bytes) and four samples.
std::string Wav(bool fmt, uint32_t rate, uint16_t channels, bool data, uint32_t fmtBytes = 16)
{
  auto le = [](uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
      s += (char)(v >> (8 * i));
    return s;
  };
  std::string body = "WAVE";
  if (fmt)
    body += "fmt " + le(fmtBytes, 4) +
            (le(3, 2) + le(channels, 2) + le(rate, 4) + le((uint64_t)rate * 4, 4) + le(4, 2) + le(32, 2)).substr(0, fmtBytes);
  if (data)
    body += "data" + le(16, 4) + std::string(16, '\0');
  return "RIFF" + le(body.size(), 4) + body;
}

TEST(WavFile, TheReaderNamesTheFileAndWhatIsWrongWithIt)
{
  struct Case
  {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"a sample rate of 2^31", Wav(true, 0x80000000u, 1, true), "sample rate of 2147483648 Hz is out of range"},
      {"a sample rate of 2^32 - 1", Wav(true, 0xFFFFFFFFu, 1, true), "sample rate of 4294967295 Hz is out of range"},
      {"a sample rate of 0", Wav(true, 0, 1, true), "sample rate of 0 Hz is out of range"},
      {"no channels", Wav(true, 44100, 0, true), "0 channels"},
      {"no fmt chunk", Wav(false, 44100, 1, true), "no fmt chunk"},
      {"no data chunk", Wav(true, 44100, 1, false), "no data chunk"},
      {"a short fmt chunk", Wav(true, 44100, 1, true, 12), "shorter than 16 bytes"},
      {"no RIFF header", "RIFX", "not a RIFF/WAVE file"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string path = scratch.Path("in.wav");
    ASSERT_TRUE(WriteBytes(path, c.bytes));
    WavData w;
    std::string error;
    EXPECT_FALSE(ReadWav(path, w, error));
    EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    EXPECT_NE(std::string::npos, error.find(path)) << error;
  }
  ScratchDir scratch;
  const std::string path = scratch.Path("in.wav");
  ASSERT_TRUE(WriteBytes(path, Wav(true, 2147483647u, 1, true)));
  WavData w;
  std::string error;
  EXPECT_TRUE(ReadWav(path, w, error)) << error;
  EXPECT_EQ(2147483647, w.sampleRate);
}

TEST(WavFile, EveryReaderRuleHolds)
{
  for (const WavCase& c : WavCases())
  {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string path = scratch.Path("in.wav");
    ASSERT_TRUE(WriteBytes(path, c.bytes));
    WavData w;
    std::string error;
    EXPECT_EQ(c.fault == nullptr, ReadWav(path, w, error)) << error;
    if (c.fault)
    {
      EXPECT_NE(std::string::npos, error.find(path + ": ")) << error;
      EXPECT_NE(std::string::npos, error.find(c.fault)) << error;
      EXPECT_EQ(0u, w.samples.size()) << "a refused file gives no samples";
    }
    else
    {
      EXPECT_EQ(c.frames, w.Frames());
    }
  }
}

#ifndef _WIN32
// An input without end is refused from its first bytes: the reader never takes more than the
// header and what the data chunk declares.
TEST(WavFile, AnEndlessInputIsRefusedAtOnce)
{
  const auto start = std::chrono::steady_clock::now();
  WavData w;
  std::string error;
  EXPECT_FALSE(ReadWav("/dev/zero", w, error));
  EXPECT_NE(std::string::npos, error.find("/dev/zero: not a RIFF/WAVE file")) << error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}
#endif

// A write that fails, at any point, leaves the path as it was (a good earlier output stays
// whole) and no other file beside it.
TEST(WavFile, AFailedWriteLeavesWhatThePathHeldAndNoOtherFile)
{
  enum class Fault
  {
    OutputIsAFolder, // the finished file cannot take the output's place
    DiskFull,        // the samples cannot all be written (a file size limit in a child process)
  };
  const struct Case
  {
    const char* name;
    Fault fault;
  } cases[] = {
      {"the output is a folder", Fault::OutputIsAFolder},
#ifndef _WIN32
      {"the disk is full", Fault::DiskFull},
#endif
  };
  WavData big;
  big.channels = 2;
  big.sampleRate = 48000;
  big.samples.assign(2 * 48000, 0.25f); // 384000 bytes of samples
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string out = scratch.Path("out.wav");
    const std::string earlier = "a good earlier output";
    std::vector<std::string> names;
    if (c.fault == Fault::OutputIsAFolder)
    {
#ifdef _WIN32
      ASSERT_TRUE(CreateDirectoryA(out.c_str(), nullptr));
#else
      ASSERT_EQ(0, mkdir(out.c_str(), 0700));
#endif
      names = ListDir(scratch.Dir());
      std::string error;
      EXPECT_FALSE(WriteWavFloat(out, big, error));
      EXPECT_NE(std::string::npos, error.find(out)) << error;
      EXPECT_TRUE(ListDir(out).empty()) << "the folder is left as it was";
    }
    else
    {
#ifndef _WIN32
      ASSERT_TRUE(WriteBytes(out, earlier));
      names = ListDir(scratch.Dir());
      const pid_t child = fork();
      ASSERT_NE(-1, child);
      if (child == 0)
      {
        // Writes past 64 KiB fail (EFBIG) instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        _exit(WriteWavFloat(out, big, error) ? 0 : error.find(out) != std::string::npos ? 1 : 2);
      }
      int status = 0;
      ASSERT_EQ(child, waitpid(child, &status, 0));
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(1, WEXITSTATUS(status)) << "0: the write did not fail; 2: its message does not name the file";
      const std::string now = ReadBytes(out);
      EXPECT_TRUE(now == earlier) << "the earlier output is damaged: " << now.size() << " bytes now";
#endif
    }
    EXPECT_EQ(names, ListDir(scratch.Dir())) << "a file was left beside the output";
    // Once the path can take it, the same write succeeds.
#ifdef _WIN32
    RemoveDirectoryA(out.c_str());
#else
    if (c.fault == Fault::OutputIsAFolder)
      rmdir(out.c_str());
#endif
    std::string error;
    ASSERT_TRUE(WriteWavFloat(out, big, error)) << error;
    WavData back;
    ASSERT_TRUE(ReadWav(out, back, error)) << error;
    EXPECT_EQ(big.samples, back.samples);
  }
}

// Calls BeginRender on a list of arguments (DLL IN OUT options), its messages caught.
bool Begin(std::vector<std::string> args, int& exitCode, std::string& message)
{
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(&a[0]);
  RenderOptions o;
  RenderPaths paths;
  WavData in;
  testing::internal::CaptureStderr();
  const bool go = BeginRender((int)argv.size(), argv.data(), "testhost", o, paths, in, exitCode);
  message = testing::internal::GetCapturedStderr();
  return go;
}

TEST(RenderStart, AnOutputThatIsTheInputOrThePluginIsRefusedAndLeftIntact)
{
  ScratchDir scratch;
  const std::string dll = scratch.Path("plugin.dll"), in = scratch.Path("in.wav"), link = scratch.Path("link.wav");
  const std::string dllBytes = "MZ not really a library";
  WavData tone;
  tone.channels = 2;
  tone.sampleRate = 44100;
  tone.samples.assign(2 * 300, 0.5f);
  std::string error;
  ASSERT_TRUE(WriteWavFloat(in, tone, error)) << error;
  ASSERT_TRUE(WriteBytes(dll, dllBytes));
  ASSERT_TRUE(MakeHardLink(in, link));
  const std::string inBytes = ReadBytes(in);
  struct Case
  {
    const char* name;
    std::vector<std::string> args;
    bool go;
    const char* message;
  } cases[] = {
      {"the output is the input", {dll, in, in}, false, "the same file as the input"},
      {"the output is a link to the input", {dll, in, link, "--sync", "8th"}, false, "the same file as the input"},
      {"the output is the plug-in", {dll, in, dll}, false, "the same file as the input"},
      {"another output", {dll, in, scratch.Dir() + ScratchDir::kSep + "out.wav"}, true, ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    int exitCode = -1;
    std::string message;
    EXPECT_EQ(c.go, Begin(c.args, exitCode, message)) << message;
    EXPECT_EQ(c.go ? 0 : 2, exitCode);
    EXPECT_NE(std::string::npos, message.find(c.message)) << message;
    EXPECT_TRUE(inBytes == ReadBytes(in)) << "the input changed";
    EXPECT_EQ(dllBytes, ReadBytes(dll));
  }
}

TEST(RenderStart, ABadOptionOrFileIsRefusedBeforeAnythingIsWritten)
{
  ScratchDir scratch;
  const std::string in = scratch.Path("in.wav"), out = scratch.Path("out.wav"), bad = scratch.Path("bad.wav");
  WavData tone;
  tone.channels = 1;
  tone.sampleRate = 44100;
  tone.samples.assign(100, 0.5f);
  std::string error;
  ASSERT_TRUE(WriteWavFloat(in, tone, error)) << error;
  ASSERT_TRUE(WriteBytes(bad, Wav(true, 0x80000000u, 1, true)));
  struct Case
  {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"dll", in, out, "--bpm", "abc"}, 2, "--bpm: \"abc\" is not a number from 1 to 999"},
      {{"dll", in, out, "--block", "65537"}, 2, "--block: \"65537\" is not a whole number from 1 to 65536"},
      {{"dll", in}, 2, "usage: testhost render DLL IN.wav OUT.wav"},
      {{"dll", bad, out}, 1, "sample rate of 2147483648 Hz"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.message);
    int exitCode = -1;
    std::string message;
    EXPECT_FALSE(Begin(c.args, exitCode, message));
    EXPECT_EQ(c.exitCode, exitCode);
    EXPECT_NE(std::string::npos, message.find(c.message)) << message;
    EXPECT_FALSE(FileExists(out));
  }
}

// The hosts' render start parses as tolvane-render does: an argument that starts with "-" is an
// option until "--", after which every argument is a path.
TEST(RenderStart, DashArgumentsAreOptionsUntilTheEndOfOptions)
{
  ScratchDir scratch;
  const std::string in = scratch.Path("in.wav"), out = scratch.Path("out.wav");
  WavData tone;
  tone.channels = 1;
  tone.sampleRate = 44100;
  tone.samples.assign(100, 0.5f);
  std::string error;
  ASSERT_TRUE(WriteWavFloat(in, tone, error)) << error;
  struct Case
  {
    std::vector<std::string> args;
    bool go;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"dll", in, out, "-v"}, false, 2, "render: unknown option -v"},
      {{"dll", in, "-x.wav"}, false, 2, "render: unknown option -x.wav"},
      {{"dll", in, out, "--ppq", "-4"}, true, 0, ""},
      {{"--bpm", "90", "--", "dll", in, out}, true, 0, ""},
  };
  for (const Case& c : cases)
  {
    std::string line;
    for (const std::string& a : c.args)
      line += a + " ";
    SCOPED_TRACE(line);
    int exitCode = -1;
    std::string message;
    EXPECT_EQ(c.go, Begin(c.args, exitCode, message)) << message;
    EXPECT_EQ(c.exitCode, exitCode);
    EXPECT_NE(std::string::npos, message.find(c.message)) << message;
    EXPECT_FALSE(FileExists(out));
  }
}

// An input that is a folder or an empty file is named as such, with exit status 1.
TEST(RenderStart, AFolderOrAnEmptyInputIsNamedAsSuch)
{
  ScratchDir scratch;
  const std::string out = scratch.Path("out.wav");
  const std::string folder = scratch.Path("folder.wav"), empty = scratch.Path("empty.wav");
#ifdef _WIN32
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
#else
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
#endif
  ASSERT_TRUE(WriteBytes(empty, ""));
  const struct Case
  {
    std::string in, message;
  } cases[] = {
      {folder, "render: cannot read " + folder + ": it is a folder\n"},
      {empty, "render: cannot read " + empty + ": it is empty\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.in);
    int exitCode = -1;
    std::string message;
    EXPECT_FALSE(Begin({"dll", c.in, out}, exitCode, message));
    EXPECT_EQ(1, exitCode);
    EXPECT_EQ(c.message, message);
    EXPECT_FALSE(FileExists(out));
  }
}

} // namespace
