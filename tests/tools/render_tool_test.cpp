// The native render tools as programs: tolvane-render never writes over its input, whatever path
// names it ("-" included), takes the shared option ranges and reads a WAV input by the chunk rule
// and the sample reading of every reader (a folder or an empty file is named as such); a write of
// either tool that fails (a full disk, a file-size limit) leaves what the output held and no other
// file, a replaced output keeps its permissions and one the tool may not write is refused, a FIFO
// output is written into and a symbolic link's target gets the output, /dev/stdout and /dev/fd/1
// are written through the tool's standard output whatever it is (and refused when it is closed or
// is the input), and a signal during the write leaves no temporary file; tolvane-testsignal
// refuses values that are not numbers and a length of no frame; both print their usage for -h and
// --help, refuse any other argument that starts with "-" as an unknown option and take every
// argument after "--" as a path; scripts/same-audio.py names the files, the division and what
// differs, and never calls empty, non-finite or damaged audio the same.

#include "scratch.h"
#include "wavchunks.h"
#include "wavfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include <cerrno>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace
{

// Where a program's standard streams go besides the log: standard input from a file, standard
// output into an existing file opened for reading and writing (as "1<>FILE" does), or closed
// (">&-").
struct Streams
{
  std::string in, outReadWrite;
  bool outClosed = false;
};

// Runs a program; answers its exit status (-1 if it could not be run or did not exit) with
// what it wrote to standard output and standard error (standard error only when its standard
// output goes elsewhere).
int RunProgram(const std::vector<std::string>& args, const std::string& scratchFile, std::string& output,
               const Streams& streams = Streams())
{
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!streams.in.empty())
    posix_spawn_file_actions_addopen(&actions, 0, streams.in.c_str(), O_RDONLY, 0);
  if (streams.outClosed)
  {
    posix_spawn_file_actions_addclose(&actions, 1);
    posix_spawn_file_actions_addopen(&actions, 2, scratchFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  else if (streams.outReadWrite.empty())
  {
    posix_spawn_file_actions_addopen(&actions, 1, scratchFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  else
  {
    posix_spawn_file_actions_addopen(&actions, 1, streams.outReadWrite.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_addopen(&actions, 2, scratchFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  // SIGXFSZ at its default action, whatever the test's own is.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0)
    return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  output = ReadBytes(scratchFile);
  return WEXITSTATUS(status);
}

// The arguments that run `args` with every file it writes limited to 128 blocks (64 KiB, or
// 128 KiB for a shell that counts KiB), with SIGXFSZ ignored (a write past the limit fails,
// EFBIG, as on a full disk) or at its default action (the signal ends a program that does not
// see to it).
std::vector<std::string> WithFileSizeLimit(const std::vector<std::string>& args, bool signalIgnored)
{
  std::vector<std::string> wrapped{"/bin/sh", "-c",
                                   std::string(signalIgnored ? "trap '' XFSZ; " : "") +
                                       "ulimit -f 128 && exec \"$0\" \"$@\""};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  return wrapped;
}

WavData Tone(int channels, int frames, float scale = 0.5f)
{
  WavData w;
  w.channels = channels;
  w.sampleRate = 48000;
  for (int i = 0; i < frames * channels; ++i)
    w.samples.push_back(scale * (float)((i * 7919) % 200 - 100) / 100.0f);
  return w;
}

// An AIFF file (which tolvane-render leaves to libsndfile) of `frames` stereo 16-bit frames at
// 48000 Hz.
std::string Aiff(int frames)
{
  auto be = [](uint64_t v, int n) {
    std::string b;
    for (int i = n - 1; i >= 0; --i)
      b += (char)(v >> (8 * i));
    return b;
  };
  // 48000 as an 80-bit extended float: 1.46484375 x 2^15.
  const std::string comm = "COMM" + be(18, 4) + be(2, 2) + be((uint64_t)frames, 4) + be(16, 2) + be(0x400E, 2) +
                           be(0xBB80000000000000ull, 8);
  std::string data;
  for (int i = 0; i < 2 * frames; ++i)
    data += be((uint16_t)(int16_t)((i * 7919) % 20000 - 10000), 2);
  const std::string ssnd = "SSND" + be(8 + data.size(), 4) + be(0, 4) + be(0, 4) + data;
  return "FORM" + be(4 + comm.size() + ssnd.size(), 4) + "AIFF" + comm + ssnd;
}

TEST(RenderTool, NeverWritesOverItsInputWhateverPathNamesIt)
{
  enum class Out
  {
    SamePath,
    DotSegments,
    HardLink,
    SymLink,
    OtherFile,
    StdinIsTheInput,  // tolvane-render - in.wav < in.wav
    StdoutIsTheInput, // tolvane-render in.wav - 1<>in.wav
    DevStdoutIsTheInput, // tolvane-render in.wav /dev/stdout 1<>in.wav
    DevFdIsTheInput,     // tolvane-render in.wav /dev/fd/1 1<>in.wav
    StdoutClosed,        // tolvane-render in.wav /dev/stdout >&- (the input is opened on 1)
  };
  const struct Case
  {
    const char* name;
    Out out;
    int exitCode;
    const char* message;
  } cases[] = {
      {"the same path", Out::SamePath, 2, "is the same file as the input"},
      {"the path through .", Out::DotSegments, 2, "is the same file as the input"},
      {"a hard link", Out::HardLink, 2, "is the same file as the input"},
      {"a symbolic link", Out::SymLink, 2, "is the same file as the input"},
      {"another file", Out::OtherFile, 0, ""},
      {"\"-\" for the input, read from the output", Out::StdinIsTheInput, 2,
       "\"-\" (standard input) cannot be the input"},
      {"\"-\" for the output, written to the input", Out::StdoutIsTheInput, 2,
       "\"-\" (standard output) cannot be the output"},
      {"/dev/stdout, standard output open on the input", Out::DevStdoutIsTheInput, 2,
       "/dev/stdout is the same file as the input"},
      {"/dev/fd/1, standard output open on the input", Out::DevFdIsTheInput, 2,
       "/dev/fd/1 is the same file as the input"},
      {"/dev/stdout, standard output closed", Out::StdoutClosed, 1,
       "cannot write /dev/stdout: standard output is closed"},
  };
  // Either kind of input: a WAV file, read by the reader of every render program, and an AIFF
  // file, read by libsndfile.
  for (const char* kind : {"wav", "aiff"})
    for (const Case& c : cases)
    {
      SCOPED_TRACE(testing::Message() << kind << " input, " << c.name);
      ScratchDir scratch;
      const std::string in = scratch.Path(std::string("in.") + kind), log = scratch.Path("log.txt");
      std::string error;
      if (std::strcmp(kind, "wav") == 0)
      {
        ASSERT_TRUE(WriteWavFloat(in, Tone(2, 48000), error)) << error;
      }
      else
      {
        ASSERT_TRUE(WriteBytes(in, Aiff(48000)));
      }
      const std::string before = ReadBytes(in);
      std::string out;
      Streams streams;
      switch (c.out)
      {
      case Out::SamePath:
        out = in;
        break;
      case Out::DotSegments:
        out = scratch.Dir() + "/./in." + kind;
        break;
      case Out::HardLink:
        out = scratch.Path("hard.wav");
        ASSERT_TRUE(MakeHardLink(in, out));
        break;
      case Out::SymLink:
        out = scratch.Path("soft.wav");
        ASSERT_TRUE(MakeSymLink(in, out));
        break;
      case Out::OtherFile:
        out = scratch.Path("out.wav");
        break;
      case Out::StdinIsTheInput:
        out = in;
        streams.in = in;
        break;
      case Out::StdoutIsTheInput:
        out = "-";
        streams.outReadWrite = in;
        break;
      case Out::DevStdoutIsTheInput:
        out = "/dev/stdout";
        streams.outReadWrite = in;
        break;
      case Out::DevFdIsTheInput:
        out = "/dev/fd/1";
        streams.outReadWrite = in;
        break;
      case Out::StdoutClosed:
        out = "/dev/stdout";
        streams.outClosed = true;
        break;
      }
      ASSERT_TRUE(WriteBytes(log, ""));
      const std::vector<std::string> names = ListDir(scratch.Dir());
      const std::string input = c.out == Out::StdinIsTheInput ? "-" : in;
      std::string output;
      EXPECT_EQ(c.exitCode, RunProgram({TOLVANE_RENDER_TOOL, "--sync", "8th", input, out}, log, output, streams))
          << output;
      EXPECT_NE(std::string::npos, output.find(c.message)) << output;
      const std::string after = ReadBytes(in);
      EXPECT_TRUE(before == after) << "the input is not byte for byte what it was: " << before.size()
                                   << " bytes before, " << after.size() << " after";
      if (c.out == Out::OtherFile)
      {
        WavData res;
        ASSERT_TRUE(ReadWav(out, res, error)) << error;
        EXPECT_EQ(48000u * 2, res.samples.size());
      }
      else
      {
        EXPECT_EQ(names, ListDir(scratch.Dir())) << "a file was left beside the input";
      }
    }
}

TEST(RenderTool, RefusesOptionValuesOutsideTheSharedRanges)
{
  ScratchDir scratch;
  const std::string in = scratch.Path("in.wav"), out = scratch.Path("out.wav"), log = scratch.Path("log.txt");
  std::string error;
  ASSERT_TRUE(WriteWavFloat(in, Tone(1, 1000), error)) << error;
  const struct Case
  {
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {{"--bpm", "abc"}, "--bpm: \"abc\" is not a number from 1 to 999"},
      {{"--bpm", "1000"}, "--bpm: \"1000\" is not a number from 1 to 999"},
      {{"--block", "65537"}, "--block: \"65537\" is not a whole number from 1 to 65536"},
      {{"--ppq", "2e9"}, "--ppq: \"2e9\" is not a number from -1000000000 to 1000000000"},
      {{"--sync", "3rd"}, "--sync: \"3rd\" is not one of"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args{TOLVANE_RENDER_TOOL};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(in);
    args.push_back(out);
    std::string output;
    EXPECT_EQ(2, RunProgram(args, log, output)) << output;
    EXPECT_NE(std::string::npos, output.find(c.message)) << output;
    EXPECT_FALSE(FileExists(out));
  }
}

// Every WAV input is read by the rule of every render program: a damaged one is refused naming
// what is wrong, and nothing is written.
TEST(RenderTool, ReadsEveryWavInputByTheRuleOfEveryReader)
{
  for (const WavCase& c : WavCases())
  {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string in = scratch.Path("in.wav"), out = scratch.Path("out.wav"), log = scratch.Path("log.txt");
    ASSERT_TRUE(WriteBytes(in, c.bytes));
    std::string output;
    EXPECT_EQ(c.fault ? 1 : 0, RunProgram({TOLVANE_RENDER_TOOL, in, out}, log, output)) << output;
    if (c.fault)
    {
      EXPECT_NE(std::string::npos, output.find("tolvane-render: " + in + ": ")) << output;
      EXPECT_NE(std::string::npos, output.find(c.fault)) << output;
      EXPECT_FALSE(FileExists(out));
    }
    else
    {
      WavData res;
      std::string error;
      ASSERT_TRUE(ReadWav(out, res, error)) << error;
      EXPECT_EQ(c.frames, res.Frames());
    }
  }
}

// A write that fails (a full disk, a file-size limit) leaves the output as it was, a good
// earlier result whole, and no other file beside it: in both native tools. A write past the
// file-size limit fails so with SIGXFSZ at its default action too (the tool does not end by it).
TEST(RenderTools, AFailedWriteLeavesTheEarlierOutputAndNoOtherFile)
{
  for (const char* tool : {"render", "testsignal"})
    for (bool signalIgnored : {true, false})
    {
      SCOPED_TRACE(testing::Message() << tool << (signalIgnored ? ", SIGXFSZ ignored" : ", SIGXFSZ at its default"));
      ScratchDir scratch;
      const std::string in = scratch.Path("in.wav"), out = scratch.Path("out.wav"), log = scratch.Path("log.txt");
      std::string error;
      ASSERT_TRUE(WriteWavFloat(in, Tone(2, 48000), error)) << error; // 384 KB of samples
      const std::string earlier = "a good earlier output";
      ASSERT_TRUE(WriteBytes(out, earlier));
      ASSERT_TRUE(WriteBytes(log, ""));
      const std::vector<std::string> names = ListDir(scratch.Dir());
      const std::vector<std::string> args = std::strcmp(tool, "render") == 0
                                                ? std::vector<std::string>{TOLVANE_RENDER_TOOL, in, out}
                                                : std::vector<std::string>{TOLVANE_TESTSIGNAL_TOOL, out, "4", "48000"};
      std::string output;
      EXPECT_EQ(1, RunProgram(WithFileSizeLimit(args, signalIgnored), log, output)) << output;
      EXPECT_NE(std::string::npos, output.find(out)) << output;
      const std::string now = ReadBytes(out);
      EXPECT_TRUE(now == earlier) << "the earlier output is damaged: " << now.size() << " bytes now";
      EXPECT_EQ(names, ListDir(scratch.Dir())) << "a file was left beside the output";
    }
}

// Starts a program with its standard output and error going to `log` and SIGINT, SIGTERM and
// SIGHUP at their default action (whatever the test's own are); answers its process id (-1 if
// it could not be started).
pid_t StartProgram(const std::vector<std::string>& args, const std::string& log)
{
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return spawned == 0 ? pid : -1;
}

// TMPDIR is `dir` while this lives (the tools' temporary folder for an output that is no file).
class TmpDirIs
{
public:
  explicit TmpDirIs(const std::string& dir)
  {
    const char* old = std::getenv("TMPDIR");
    had_ = old != nullptr;
    if (had_)
      old_ = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpDirIs()
  {
    if (had_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

private:
  bool had_ = false;
  std::string old_;
};

// The arguments that make each native tool write `out` (the render tool reading `in`).
std::vector<std::string> ToolArgs(const char* tool, const std::string& in, const std::string& out)
{
  return std::strcmp(tool, "render") == 0 ? std::vector<std::string>{TOLVANE_RENDER_TOOL, in, out}
                                          : std::vector<std::string>{TOLVANE_TESTSIGNAL_TOOL, out, "1", "48000"};
}

// An output that is a FIFO is written into (what a reader gets is what a file would hold) and
// stays a FIFO; one that is a symbolic link stays a link and its target gets the output. Nothing
// is left beside either, nor in the temporary folder.
TEST(RenderTools, AFifoIsWrittenIntoAndASymbolicLinkStaysALink)
{
  for (const char* tool : {"render", "testsignal"})
  {
    SCOPED_TRACE(tool);
    ScratchDir scratch;
    const std::string in = scratch.Path("in.wav"), plain = scratch.Path("plain.wav"), log = scratch.Path("log.txt");
    const std::string tmp = scratch.Path("tmp"), fifo = scratch.Path("fifo.wav"), link = scratch.Path("link.wav");
    const std::string target = scratch.Path("target.wav");
    ASSERT_EQ(0, mkdir(tmp.c_str(), 0700));
    TmpDirIs tmpDir(tmp);
    std::string error, output;
    ASSERT_TRUE(WriteWavFloat(in, Tone(2, 48000), error)) << error;
    ASSERT_EQ(0, RunProgram(ToolArgs(tool, in, plain), log, output)) << output;
    // The samples (libsndfile's PEAK chunk holds the time of writing).
    auto samplesOf = [&](const std::string& path) {
      WavData w;
      std::string e;
      EXPECT_TRUE(ReadWav(path, w, e)) << e;
      return w.samples;
    };
    const std::vector<float> expected = samplesOf(plain);
    ASSERT_FALSE(expected.empty());

    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // Another name of the FIFO, to let the reader end whatever the tool did to the first.
    const std::string keep = scratch.Path("keep"), kept = scratch.Path("keep/fifo");
    ASSERT_EQ(0, mkdir(keep.c_str(), 0700));
    ASSERT_EQ(0, ::link(fifo.c_str(), kept.c_str()));
    ASSERT_TRUE(WriteBytes(target, "the target's earlier content"));
    ASSERT_TRUE(MakeSymLink("target.wav", link));
    const std::vector<std::string> names = ListDir(scratch.Dir());
    const pid_t pid = StartProgram(ToolArgs(tool, in, fifo), log);
    ASSERT_NE(-1, pid);
    std::string got;
    std::thread reader([&] { got = ReadBytes(fifo); }); // until the tool closes it
    int status = 0;
    const bool waited = waitpid(pid, &status, 0) == pid;
    const int fd = open(kept.c_str(), O_WRONLY | O_NONBLOCK); // a reader still waiting ends
    if (fd >= 0)
      close(fd);
    reader.join();
    ASSERT_TRUE(waited);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ": " << ReadBytes(log);
    const std::string copy = scratch.Path("through-fifo.wav");
    ASSERT_TRUE(WriteBytes(copy, got));
    EXPECT_TRUE(samplesOf(copy) == expected) << got.size() << " bytes came through the FIFO";
    struct stat st;
    ASSERT_EQ(0, lstat(fifo.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";

    EXPECT_EQ(0, RunProgram(ToolArgs(tool, in, link), log, output)) << output;
    ASSERT_EQ(0, lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    EXPECT_TRUE(samplesOf(target) == expected) << "the link's target did not get the output";
    std::vector<std::string> withCopy = names;
    withCopy.push_back("through-fifo.wav");
    std::sort(withCopy.begin(), withCopy.end());
    EXPECT_EQ(withCopy, ListDir(scratch.Dir())) << "a file was left";
    EXPECT_TRUE(ListDir(tmp).empty()) << "a temporary file was left";
  }
}

// `bytes` with the time of writing that libsndfile puts in the PEAK chunk of the WAV file at
// `at` set to zero, so that two results of one tool compare byte for byte (a file that is not
// whole there is left as it is).
std::string WithoutPeakTime(std::string bytes, size_t at)
{
  auto le32 = [&](size_t i) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
      v = v << 8 | (unsigned char)bytes[i + (size_t)k];
    return v;
  };
  if (at + 12 > bytes.size() || bytes.compare(at, 4, "RIFF") != 0 || bytes.compare(at + 8, 4, "WAVE") != 0)
    return bytes;
  const size_t end = std::min(bytes.size(), at + 8 + (size_t)le32(at + 4));
  for (size_t c = at + 12; c + 8 <= end; c += 8 + ((size_t)le32(c + 4) + 1) / 2 * 2)
    if (bytes.compare(c, 4, "PEAK") == 0 && c + 16 <= end)
      bytes.replace(c + 12, 4, 4, '\0'); // after the size and the version
  return bytes;
}

// An output named by one of the tool's own descriptors (/dev/stdout, /dev/fd/1) is written
// through that descriptor, at its position, whatever standard output is: an unlinked file (a
// test runner's capture), a file the shell wrote into before and after, one file for two results,
// a pipe, /dev/null, a file opened for appending. The caller sees exactly the bytes a plain file
// gets, and nothing is left in the folder (no "X (deleted)", no temporary file). A closed
// standard output is refused, naming it (the input, opened on its number, is never taken for
// the output; a standard output open on the input is refused: NeverWritesOverItsInput...).
TEST(RenderTools, ADescriptorNameIsWrittenThroughTheInheritedDescriptor)
{
  enum class Stdout
  {
    UnlinkedFile,   // exec 3>cap.wav; rm cap.wav; TOOL ... >&3
    BeforeAndAfter, // exec >cap.txt; echo before; TOOL ...; echo after
    TwoResults,     // { TOOL ...; TOOL ...; } >cap.wav
    Closed,         // TOOL ... >&-
    Pipe,           // TOOL ... | cat
    DevNull,        // TOOL ... >/dev/null
    Appending,      // TOOL ... >>cap.wav
  };
  const struct Case
  {
    const char* name;
    Stdout out;
    int exitCode;
    const char* message; // in what the tool writes to standard error
  } cases[] = {
      {"an unlinked file", Stdout::UnlinkedFile, 0, ""},
      {"a file with output before and after", Stdout::BeforeAndAfter, 0, ""},
      {"two results into one file", Stdout::TwoResults, 0, ""},
      {"a closed descriptor", Stdout::Closed, 1, ": standard output is closed"},
      {"a pipe", Stdout::Pipe, 0, ""},
      {"/dev/null", Stdout::DevNull, 0, ""},
      {"a file opened for appending", Stdout::Appending, 0, ""},
  };
  for (const char* tool : {"render", "testsignal"})
  {
    ScratchDir refScratch;
    const std::string refIn = refScratch.Path("in.wav"), ref = refScratch.Path("ref.wav");
    const std::string refLog = refScratch.Path("log.txt");
    std::string error, output;
    ASSERT_TRUE(WriteWavFloat(refIn, Tone(2, 24000), error)) << error;
    ASSERT_EQ(0, RunProgram(ToolArgs(tool, refIn, ref), refLog, output)) << output;
    const std::string result = ReadBytes(ref); // what a plain file gets
    ASSERT_GT(result.size(), 65536u) << "more than a pipe holds at once";
    for (const char* name : {"/dev/stdout", "/dev/fd/1"})
      for (const Case& c : cases)
      {
        SCOPED_TRACE(testing::Message() << tool << " " << name << ", standard output " << c.name);
        ScratchDir scratch;
        const std::string in = scratch.Path("in.wav"), log = scratch.Path("log.txt"), tmp = scratch.Path("tmp");
        const std::string cap = scratch.Path("cap.wav");
        ASSERT_EQ(0, mkdir(tmp.c_str(), 0700));
        TmpDirIs tmpDir(tmp);
        ASSERT_TRUE(WriteWavFloat(in, Tone(2, 24000), error)) << error;
        const std::string inBefore = ReadBytes(in);

        std::vector<std::string> args = ToolArgs(tool, in, name);
        std::string expected; // what the caller sees
        std::vector<size_t> results; // where a result starts in it
        int fd = -1;              // the test's own descriptor the tool's standard output is
        int readEnd = -1;         // of a pipe
        switch (c.out)
        {
        case Stdout::UnlinkedFile:
          fd = open(cap.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
          ASSERT_EQ(0, unlink(cap.c_str()));
          expected = result;
          results = {0};
          break;
        case Stdout::BeforeAndAfter:
          fd = open(cap.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
          args.insert(args.begin(), {"/bin/sh", "-c", "echo before; \"$@\"; s=$?; echo after; exit $s", "sh"});
          expected = "before\n" + result + "after\n";
          results = {7};
          break;
        case Stdout::TwoResults:
          fd = open(cap.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
          args.insert(args.begin(), {"/bin/sh", "-c", "\"$@\" || exit $?; \"$@\"", "sh"});
          expected = result + result;
          results = {0, result.size()};
          break;
        case Stdout::Closed:
          break;
        case Stdout::Pipe:
        {
          int ends[2];
          ASSERT_EQ(0, pipe2(ends, O_CLOEXEC));
          readEnd = ends[0];
          fd = ends[1];
          expected = result;
          results = {0};
          break;
        }
        case Stdout::DevNull:
          fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
          break;
        case Stdout::Appending:
          ASSERT_TRUE(WriteBytes(cap, "earlier\n"));
          fd = open(cap.c_str(), O_RDWR | O_APPEND | O_CLOEXEC); // at position 0: appends all the same
          expected = "earlier\n" + result;
          results = {8};
          break;
        }
        ASSERT_TRUE(c.out == Stdout::Closed || fd >= 0);
        ASSERT_TRUE(WriteBytes(log, ""));
        const std::vector<std::string> names = ListDir(scratch.Dir());

        std::vector<char*> argv;
        for (const std::string& a : args)
          argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (c.out == Stdout::Closed)
          posix_spawn_file_actions_addclose(&actions, 1);
        else
          posix_spawn_file_actions_adddup2(&actions, fd, 1);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        std::string seen;
        std::thread reader;
        if (readEnd >= 0)
        {
          close(fd); // the tool holds the only writing end
          fd = -1;
          reader = std::thread([&] {
            char buf[65536];
            ssize_t n;
            while ((n = read(readEnd, buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR))
              if (n > 0)
                seen.append(buf, (size_t)n);
          });
        }
        int status = -1;
        if (spawned == 0)
        {
          EXPECT_EQ(pid, waitpid(pid, &status, 0));
        }
        if (reader.joinable())
          reader.join();
        if (readEnd >= 0)
          close(readEnd);
        if (fd >= 0)
        {
          // The file the test holds, from its start, whatever its name (or none) is now.
          struct stat st;
          if (c.out != Stdout::DevNull && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
          {
            seen.resize((size_t)st.st_size);
            EXPECT_EQ((ssize_t)st.st_size, pread(fd, &seen[0], seen.size(), 0));
          }
          close(fd);
        }
        ASSERT_EQ(0, spawned);
        const std::string logged = ReadBytes(log);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << "status " << status << ": " << logged;
        EXPECT_NE(std::string::npos, logged.find(c.message)) << logged;
        if (c.exitCode == 0 && c.out != Stdout::DevNull)
        {
          std::string want = expected, got = seen;
          for (size_t at : results)
          {
            want = WithoutPeakTime(want, at);
            got = WithoutPeakTime(got, at);
          }
          EXPECT_TRUE(got == want) << "the caller sees " << seen.size() << " bytes, " << expected.size()
                                   << " expected (\"" << seen.substr(0, 8) << "...\")";
        }
        const std::string inAfter = ReadBytes(in);
        EXPECT_TRUE(inAfter == inBefore) << "the input changed: " << inBefore.size() << " bytes before, "
                                         << inAfter.size() << " after";
        EXPECT_EQ(names, ListDir(scratch.Dir())) << "a file was left or removed in the folder";
        EXPECT_TRUE(ListDir(tmp).empty()) << "a temporary file was left";
      }
  }
}

// SIGINT, SIGTERM or SIGHUP while the output is being written (here: while the tool waits for a
// reader of its FIFO output, its finished file in the temporary folder) removes the temporary
// file and ends the tool by the signal.
TEST(RenderTools, ASignalDuringTheWriteRemovesTheTemporaryFile)
{
  for (const char* tool : {"render", "testsignal"})
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
    {
      SCOPED_TRACE(testing::Message() << tool << ", signal " << sig);
      ScratchDir scratch;
      const std::string in = scratch.Path("in.wav"), log = scratch.Path("log.txt"), tmp = scratch.Path("tmp");
      const std::string fifo = scratch.Path("fifo.wav");
      ASSERT_EQ(0, mkdir(tmp.c_str(), 0700));
      TmpDirIs tmpDir(tmp);
      std::string error;
      ASSERT_TRUE(WriteWavFloat(in, Tone(2, 4800), error)) << error;
      ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
      ASSERT_TRUE(WriteBytes(log, ""));
      const std::vector<std::string> names = ListDir(scratch.Dir());
      const pid_t pid = StartProgram(ToolArgs(tool, in, fifo), log);
      ASSERT_NE(-1, pid);
      // The finished file waits in the temporary folder while the FIFO has no reader.
      const auto start = std::chrono::steady_clock::now();
      int status = 0;
      bool ended = false;
      while (ListDir(tmp).empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
      {
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
          ended = true;
          break;
        }
        usleep(2000);
      }
      EXPECT_EQ(1u, ListDir(tmp).size()) << ReadBytes(log);
      if (!ended)
      {
        kill(pid, sig);
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
      }
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status << ": " << ReadBytes(log);
      EXPECT_TRUE(ListDir(tmp).empty()) << "the temporary file was left";
      EXPECT_EQ(names, ListDir(scratch.Dir()));
    }
}

// How RunChild runs a program: as root or as a plain user (nobody), with every file it writes
// limited to `fileSizeLimit` bytes (0: no limit), and its standard output appended to
// `stdoutAppend` (empty: into the log, with standard error).
struct Child
{
  bool plainUser = false;
  rlim_t fileSizeLimit = 0;
  std::string stdoutAppend;
};

constexpr uid_t kUser = 65534;
constexpr gid_t kUserGroup = 65534;

// Runs a program as `how` says, with umask 022 and SIGXFSZ at its default action; answers its
// wait status (-1 if it could not be run) with what it wrote to `log`.
int RunChild(const std::vector<std::string>& args, const std::string& log, std::string& logged, const Child& how)
{
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0)
  {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
      _exit(120);
    if (!how.stdoutAppend.empty())
    {
      const int out = open(how.stdoutAppend.c_str(), O_WRONLY | O_APPEND);
      if (out < 0 || dup2(out, 1) < 0)
        _exit(121);
    }
    umask(022);
    signal(SIGXFSZ, SIG_DFL);
    if (how.fileSizeLimit)
    {
      const struct rlimit limit = {how.fileSizeLimit, how.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(122);
    }
    if (how.plainUser && (setgroups(0, nullptr) != 0 || setgid(kUserGroup) != 0 || setuid(kUser) != 0))
      _exit(123);
    execv(argv[0], argv.data());
    _exit(124);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid)
    return -1;
  logged = ReadBytes(log);
  return status;
}

// A replaced output keeps its permission bits, and written by root its owner and group; one the
// tool may not write is refused before anything is rendered ("cannot write OUT: permission
// denied", exit status 1) and left as it was, with no file beside it.
TEST(RenderTools, AReplacedOutputKeepsItsPermissionsAndOneNotWritableIsRefused)
{
  if (geteuid() != 0)
  {
    std::printf("[   NOTE   ] not run as root: the cases of owners and of a plain user are left out\n");
    return;
  }
  const struct Case
  {
    const char* name;
    mode_t mode;
    bool plainUser; // the tool runs as the plain user who owns the output, or as root
    int exitCode;
  } cases[] = {
      {"0600, written by its owner", 0600, true, 0},
      {"0444, written by its owner", 0444, true, 1},
      {"a user's 0640, written by root", 0640, false, 0},
  };
  for (const char* tool : {"render", "testsignal"})
    for (const Case& c : cases)
    {
      SCOPED_TRACE(testing::Message() << tool << ", " << c.name);
      ScratchDir scratch;
      // A folder the plain user may write, in one it may pass through.
      ASSERT_EQ(0, chmod(scratch.Dir().c_str(), 0711));
      const std::string dir = scratch.Path("w");
      ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
      ASSERT_EQ(0, chown(dir.c_str(), kUser, kUserGroup));
      const std::string in = scratch.Path("w/in.wav"), out = scratch.Path("w/out.wav"), log = scratch.Path("log.txt");
      std::string error, logged;
      ASSERT_TRUE(WriteWavFloat(in, Tone(2, 4800), error)) << error;
      ASSERT_EQ(0, chmod(in.c_str(), 0644));
      const std::string earlier = "an earlier output";
      ASSERT_TRUE(WriteBytes(out, earlier));
      ASSERT_EQ(0, chown(out.c_str(), kUser, kUserGroup));
      ASSERT_EQ(0, chmod(out.c_str(), c.mode));
      const std::vector<std::string> names = ListDir(dir);
      Child how;
      how.plainUser = c.plainUser;
      const int status = RunChild(ToolArgs(tool, in, out), log, logged, how);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << "status " << status << ": " << logged;
      struct stat st;
      ASSERT_EQ(0, stat(out.c_str(), &st));
      EXPECT_EQ(c.mode, st.st_mode & 07777) << std::oct << st.st_mode;
      EXPECT_EQ(kUser, st.st_uid);
      EXPECT_EQ(kUserGroup, st.st_gid);
      if (c.exitCode == 0)
      {
        WavData w;
        EXPECT_TRUE(ReadWav(out, w, error)) << error;
      }
      else
      {
        EXPECT_NE(std::string::npos, logged.find("cannot write " + out + ": permission denied")) << logged;
        const std::string now = ReadBytes(out);
        EXPECT_TRUE(now == earlier) << "the refused output changed: " << now.size() << " bytes now";
      }
      EXPECT_EQ(names, ListDir(dir)) << "a file was left or removed beside the output";
    }
}

// A result copied into a descriptor (/dev/stdout appended to a file) that passes the file-size
// limit part way, with SIGXFSZ at its default action, is a failed write: a message, exit status 1,
// nothing left in the temporary folder.
TEST(RenderTools, ACopyIntoADescriptorPastTheFileSizeLimitFailsCleanly)
{
  for (const char* tool : {"render", "testsignal"})
  {
    SCOPED_TRACE(tool);
    ScratchDir scratch;
    const std::string in = scratch.Path("in.wav"), log = scratch.Path("log.txt"), tmp = scratch.Path("tmp");
    const std::string cap = scratch.Path("cap.wav");
    ASSERT_EQ(0, mkdir(tmp.c_str(), 0700));
    TmpDirIs tmpDir(tmp);
    std::string error, logged;
    ASSERT_TRUE(WriteWavFloat(in, Tone(2, 4800), error)) << error;
    // The result (about 38 KB) fits under the limit in the temporary folder, but not after what
    // the file already holds.
    ASSERT_TRUE(WriteBytes(cap, std::string(40000, 'x')));
    std::vector<std::string> args = ToolArgs(tool, in, "/dev/stdout");
    if (std::strcmp(tool, "testsignal") == 0)
      args[2] = "0.1"; // seconds
    Child how;
    how.fileSizeLimit = 65536;
    how.stdoutAppend = cap;
    const int status = RunChild(args, log, logged, how);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << ": " << logged;
    EXPECT_NE(std::string::npos, logged.find("cannot write /dev/stdout: writing into it failed")) << logged;
    EXPECT_TRUE(ListDir(tmp).empty()) << "a temporary file was left";
  }
}

// A file in a sample format that holds more than a float (32-bit integers, 64-bit floats) is read
// as the hosts read it: each sample rounded once to a float, so it renders exactly as its 32-bit
// float rendition (the hosts' reading, written out) does. So do the other formats.
TEST(RenderTool, ReadsEachSampleFormatAsTheHostsReadIt)
{
  const int frames = 9600;
  auto sample = [](int i) { return 0.8 * std::sin(i * 0.0137) + 1e-7 * ((i * 7919) % 13); };
  const struct Case
  {
    const char* name;
    uint16_t tag, bits;
  } cases[] = {{"8-bit PCM", 1, 8},     {"16-bit PCM", 1, 16},   {"24-bit PCM", 1, 24},
               {"32-bit PCM", 1, 32},   {"32-bit float", 3, 32}, {"64-bit float", 3, 64}};
  // Each case on its own (a refused format stops that case only).
  auto renderBothWays = [&](const Case& c) {
    std::string data;
    for (int i = 0; i < 2 * frames; ++i)
    {
      const double v = sample(i);
      if (c.tag == 3 && c.bits == 64)
      {
        uint64_t b;
        std::memcpy(&b, &v, 8);
        data += LittleEndian(b, 8);
      }
      else if (c.tag == 3)
      {
        const float f = (float)v;
        uint32_t b;
        std::memcpy(&b, &f, 4);
        data += LittleEndian(b, 4);
      }
      else if (c.bits == 8)
        data += LittleEndian((uint64_t)(std::lround(v * 127) + 128), 1);
      else
        data += LittleEndian((uint64_t)(int64_t)std::llround(v * std::ldexp(1.0, c.bits - 1)), c.bits / 8);
    }
    ScratchDir scratch;
    const std::string in = scratch.Path("in.wav"), rendition = scratch.Path("float.wav"), log = scratch.Path("log.txt");
    const std::string out = scratch.Path("out.wav"), outFloat = scratch.Path("out-float.wav");
    ASSERT_TRUE(WriteBytes(in, Riff({Chunk("fmt ", FmtBody(48000, 2, c.tag, c.bits)), Chunk("data", data)})));
    WavData read;
    std::string error, output;
    ASSERT_TRUE(ReadWav(in, read, error)) << error;
    ASSERT_EQ(frames, read.Frames());
    ASSERT_TRUE(WriteWavFloat(rendition, read, error)) << error;
    ASSERT_EQ(0, RunProgram({TOLVANE_RENDER_TOOL, in, out}, log, output)) << output;
    ASSERT_EQ(0, RunProgram({TOLVANE_RENDER_TOOL, rendition, outFloat}, log, output)) << output;
    EXPECT_EQ(0, RunProgram({"/usr/bin/env", "python3", TOLVANE_SAME_AUDIO, outFloat, out}, log, output)) << output;
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    renderBothWays(c);
  }
}

TEST(TestSignalTool, RefusesSecondsAndRatesThatAreNotNumbersInRange)
{
  ScratchDir scratch;
  const std::string out = scratch.Path("signal.wav"), log = scratch.Path("log.txt");
  const struct Case
  {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"abc"}, 2, "seconds: \"abc\" is not a number"},
      {{"0"}, 2, "seconds: \"0\""},
      {{"2", "44100x"}, 2, "rate: \"44100x\" is not a whole number from 8000 to 384000"},
      {{"2", "48000.5"}, 2, "rate: \"48000.5\""},
      {{"0.0001", "8000"}, 2, "seconds: \"0.0001\" at 8000 Hz gives no frame"},
      {{"0.5", "8000"}, 0, ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args{TOLVANE_TESTSIGNAL_TOOL, out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string output;
    EXPECT_EQ(c.exitCode, RunProgram(args, log, output)) << output;
    EXPECT_NE(std::string::npos, output.find(c.message)) << output;
    EXPECT_EQ(c.exitCode == 0, FileExists(out));
  }
  WavData w;
  std::string error;
  ASSERT_TRUE(ReadWav(out, w, error)) << error;
  EXPECT_EQ(8000, w.sampleRate);
  EXPECT_EQ(2 * 4000u, w.samples.size());
}

// The arguments that run `args` with `dir` as the working folder.
std::vector<std::string> InFolder(const std::string& dir, const std::vector<std::string>& args)
{
  std::vector<std::string> wrapped{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  return wrapped;
}

// Both native tools: -h and --help print the usage on standard output and write nothing; any
// other argument that starts with "-" is an unknown option (exit 2, nothing written), a lone
// "-" keeps its own refusal, and after "--" every argument is a path, "--help" and "-x.wav"
// included. Run in a folder of their own, which afterwards holds the input and what the row
// names, nothing else.
TEST(RenderTools, HelpUnknownOptionsAndPathsThatStartWithADash)
{
  const struct Case
  {
    const char* tool;
    std::vector<std::string> args;
    int exitCode;
    std::vector<const char*> says; // parts of standard output (exit 0) or standard error
    const char* written;           // the file written, or nullptr
  } cases[] = {
      {"render", {"--help"}, 0, {"usage: tolvane-render", "--bpm"}, nullptr},
      {"render", {"in.wav", "-h", "out.wav"}, 0, {"usage: tolvane-render"}, nullptr},
      {"render", {"--version"}, 2, {"unknown option --version"}, nullptr},
      {"render", {"-v"}, 2, {"unknown option -v"}, nullptr},
      {"render", {"in.wav", "-x.wav"}, 2, {"unknown option -x.wav"}, nullptr},
      {"render", {"in.wav", "--", "-"}, 2, {"\"-\" (standard output) cannot be the output"}, nullptr},
      {"render", {"--", "in.wav", "-x.wav"}, 0, {}, "-x.wav"},
      {"render", {"in.wav", "--", "--help"}, 0, {}, "--help"},
      {"render", {"--ppq", "-4", "in.wav", "out.wav"}, 0, {}, "out.wav"},
      {"testsignal",
       {"--help"},
       0,
       {"usage: tolvane-testsignal", "output.wav", "seconds", "(default 8)", "600", "rate", "(default 44100)",
        "8000 to 384000"},
       nullptr},
      {"testsignal", {"-h"}, 0, {"usage: tolvane-testsignal"}, nullptr},
      {"testsignal", {"--version"}, 2, {"unknown option --version"}, nullptr},
      {"testsignal", {"-v"}, 2, {"unknown option -v"}, nullptr},
      {"testsignal", {"-x.wav"}, 2, {"unknown option -x.wav"}, nullptr},
      {"testsignal", {"out.wav", "0.1", "-x"}, 2, {"unknown option -x"}, nullptr},
      {"testsignal", {"-"}, 2, {"\"-\" (standard output) cannot be the output"}, nullptr},
      {"testsignal", {"--", "-"}, 2, {"\"-\" (standard output) cannot be the output"}, nullptr},
      {"testsignal", {"--", "-x.wav", "0.1"}, 0, {}, "-x.wav"},
      {"testsignal", {"--", "--help", "0.1"}, 0, {}, "--help"},
      {"testsignal", {"out.wav", "--", "0.1"}, 0, {}, "out.wav"},
  };
  ScratchDir logs;
  const std::string out = logs.Path("stdout.txt"), err = logs.Path("stderr.txt");
  for (const Case& c : cases)
  {
    const bool render = std::strcmp(c.tool, "render") == 0;
    std::string line = c.tool;
    for (const std::string& a : c.args)
      line += " " + a;
    SCOPED_TRACE(line);
    ScratchDir scratch;
    std::vector<std::string> expected;
    std::string error;
    if (render)
    {
      ASSERT_TRUE(WriteWavFloat(scratch.Path("in.wav"), Tone(2, 4800), error)) << error;
      expected.push_back("in.wav");
    }
    if (c.written)
      expected.push_back(c.written);
    std::sort(expected.begin(), expected.end());
    ASSERT_TRUE(WriteBytes(out, ""));
    std::vector<std::string> args{render ? TOLVANE_RENDER_TOOL : TOLVANE_TESTSIGNAL_TOOL};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Streams streams;
    streams.outReadWrite = out;
    std::string errors;
    EXPECT_EQ(c.exitCode, RunProgram(InFolder(scratch.Dir(), args), err, errors, streams)) << errors;
    const std::string output = ReadBytes(out);
    for (const char* part : c.says)
    {
      EXPECT_NE(std::string::npos, (c.exitCode == 0 ? output : errors).find(part))
          << "standard output:\n" << output << "standard error:\n" << errors;
    }
    if (c.exitCode == 0 && !c.says.empty())
    {
      EXPECT_EQ("", errors);
    }
    EXPECT_EQ(expected, ListDir(scratch.Dir()));
    if (c.written)
    {
      WavData w;
      EXPECT_TRUE(ReadWav(scratch.Dir() + "/" + c.written, w, error)) << error;
      EXPECT_LT(0, w.Frames());
    }
    for (const std::string& name : ListDir(scratch.Dir()))
      unlink((scratch.Dir() + "/" + name).c_str());
  }
}

// An input that is a folder or an empty file is named as such (not as a file of an unknown
// format), exit status 1 and nothing written.
TEST(RenderTool, AFolderOrAnEmptyFileAsInputIsNamedAsSuch)
{
  const struct Case
  {
    const char* name;
    bool folder;
    const char* says;
  } cases[] = {
      {"a folder", true, "it is a folder"},
      {"an empty file", false, "it is empty"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string in = scratch.Path("in.wav"), out = scratch.Path("out.wav"), log = scratch.Path("log.txt");
    if (c.folder)
    {
      ASSERT_EQ(0, mkdir(in.c_str(), 0700));
    }
    else
    {
      ASSERT_TRUE(WriteBytes(in, ""));
    }
    ASSERT_TRUE(WriteBytes(log, ""));
    const std::vector<std::string> names = ListDir(scratch.Dir());
    std::string output;
    EXPECT_EQ(1, RunProgram({TOLVANE_RENDER_TOOL, in, out}, log, output)) << output;
    EXPECT_EQ("tolvane-render: cannot read " + in + ": " + c.says + "\n", output);
    EXPECT_EQ(names, ListDir(scratch.Dir())) << "a file was written";
    if (c.folder)
    {
      EXPECT_TRUE(ListDir(in).empty()) << "a file was written into the folder";
    }
  }
}

TEST(SameAudioScript, AFailureNamesTheFilesTheDivisionAndWhatDiffers)
{
  ScratchDir scratch;
  const std::string log = scratch.Path("log.txt");
  scratch.Path("native");
  ASSERT_EQ(0, mkdir((scratch.Dir() + "/native").c_str(), 0700));
  const std::string a = scratch.Path("native/tolvane-8th-dot.wav"), b = scratch.Path("tolvane-8th-dot.wav");
  std::string error;
  ASSERT_TRUE(WriteWavFloat(a, Tone(2, 1000), error)) << error;
  WavData other = Tone(2, 1000);
  other.samples[2 * 700 + 1] += 0.25f; // frame 700, right channel
  WavData shorter = Tone(2, 999), mono = Tone(1, 2000);
  std::string noData = ReadBytes(a).substr(0, 36);
  noData.replace(4, 4, std::string("\x1c\0\0\0", 4));
  const struct Case
  {
    const char* name;
    const WavData* wav; // B is this, written as 32-bit float, or else
    std::string bytes;  // these bytes ("<missing>": no file)
    int exitCode;
    std::vector<std::string> message; // parts of it
  } cases[] = {
      {"the same audio", nullptr, ReadBytes(a), 0, {"same audio"}},
      {"one sample differs", &other, "", 1, {a, b, "division \"8th dot\"", "from frame 700, channel 1"}},
      {"one frame less", &shorter, "", 1, {a, b, "division \"8th dot\"", "lengths differ: 1000 frames against 999"}},
      {"another format", &mono, "", 1, {"formats differ: 2 channel(s), 48000 Hz, 32-bit float against 1 channel(s)"}},
      {"no data chunk", nullptr, noData, 1, {b + ": no data chunk", "division \"8th dot\""}},
      {"a truncated data chunk", nullptr, ReadBytes(a).substr(0, 1000), 1, {b + ": its data chunk claims 8000 bytes"}},
      {"not there", nullptr, "<missing>", 1, {b + ": cannot be read"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::remove(b.c_str());
    if (c.wav)
    {
      ASSERT_TRUE(WriteWavFloat(b, *c.wav, error)) << error;
    }
    else if (c.bytes != "<missing>")
    {
      ASSERT_TRUE(WriteBytes(b, c.bytes));
    }
    std::string output;
    EXPECT_EQ(c.exitCode, RunProgram({"/usr/bin/env", "python3", TOLVANE_SAME_AUDIO, a, b}, log, output)) << output;
    for (const std::string& part : c.message)
      EXPECT_NE(std::string::npos, output.find(part)) << output;
  }
}

// Audio with no frame, or with a NaN or an infinity, is never "the same audio", not even
// compared with itself; a file damaged in its chunk layout is refused as every reader refuses
// it.
TEST(SameAudioScript, SilenceOfNoFramesNonFiniteAudioAndDamagedFilesAreNeverTheSame)
{
  ScratchDir scratch;
  const std::string log = scratch.Path("log.txt"), a = scratch.Path("a.wav");
  const std::string fmt = Chunk("fmt ", FmtBody(48000, 2));
  auto floats = [](std::vector<float> v) { return std::string((const char*)v.data(), v.size() * sizeof(float)); };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case
  {
    std::string name, bytes, fault;
  };
  std::vector<Case> cases = {
      {"no frames", Riff({fmt, Chunk("data", "")}), "no frames"},
      {"all NaN", Riff({fmt, Chunk("data", floats({nan, nan, nan, nan}))}), "is nan, not a finite number"},
      {"an infinity", Riff({fmt, Chunk("data", floats({0.5f, 0.25f, -inf, 0}))}),
       "sample 2 (frame 1, channel 0) is -inf, not a finite number"},
  };
  for (const WavCase& c : WavCases())
    if (c.fault && c.layout)
      cases.push_back({c.name, c.bytes, c.fault});
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteBytes(a, c.bytes));
    std::string output;
    EXPECT_EQ(1, RunProgram({"/usr/bin/env", "python3", TOLVANE_SAME_AUDIO, a, a}, log, output)) << output;
    EXPECT_NE(std::string::npos, output.find(a + ": " + a + ": ")) << output;
    EXPECT_NE(std::string::npos, output.find(c.fault)) << output;
  }
}

} // namespace
