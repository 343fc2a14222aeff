// What the writers that rename a finished file into place (tools/common/replacefile.h, here
// through the hosts' WAV writer) do with an output that is not a plain file: a symbolic link
// stays a link and its target gets the content; a FIFO or a pipe is written into, never renamed
// over, and nothing is left beside it or in the temporary folder; natively SIGINT, SIGTERM and
// SIGHUP remove the temporary file and end the program by the signal, and a signal the program
// ignores stays ignored. On Windows the NUL device is written into as well; natively a device
// such as /dev/null is tried in a private mount namespace by the scripts suite
// (tests/scripts/run.sh, render-into-devices), never here.
#include "tools/common/replacefile.h"

#include "scratch.h"
#include "wavfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#endif

namespace
{

WavData Tone(int frames)
{
  WavData w;
  w.channels = 2;
  w.sampleRate = 44100;
  for (int i = 0; i < 2 * frames; ++i)
    w.samples.push_back((float)((i * 7919) % 200 - 100) / 200.0f);
  return w;
}

// The bytes WriteWavFloat gives a plain new file.
std::string PlainBytes(const WavData& w)
{
  ScratchDir scratch;
  const std::string path = scratch.Path("plain.wav");
  std::string error;
  EXPECT_TRUE(WriteWavFloat(path, w, error)) << error;
  return ReadBytes(path);
}

bool MakeDir(const std::string& path)
{
#ifdef _WIN32
  return CreateDirectoryA(path.c_str(), nullptr) != 0;
#else
  return mkdir(path.c_str(), 0700) == 0;
#endif
}

#ifndef _WIN32
bool IsSymLink(const std::string& path)
{
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
#endif

TEST(ReplacementFile, ASymbolicLinkStaysALinkAndItsTargetGetsTheContent)
{
  // The link is a/out.wav; the target is target.wav in the folder a or b.
  const struct Case
  {
    const char* name;
    std::vector<const char*> to; // the chain of links: each a name relative to the folder a
    const char* targetIn;
    bool targetExists;
  } cases[] = {
      {"a link to a file beside it", {"target.wav"}, "a", true},
      {"a link to a file in another folder", {"../b/target.wav"}, "b", true},
      {"a link to a link to a file", {"hop.wav", "../b/target.wav"}, "b", true},
#ifndef _WIN32
      {"a link to a name that holds nothing yet", {"../b/target.wav"}, "b", false},
#endif
  };
  const WavData w = Tone(3000);
  const std::string expected = PlainBytes(w);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string a = scratch.Path("a"), b = scratch.Path("b"), sep = ScratchDir::kSep;
    ASSERT_TRUE(MakeDir(a));
    ASSERT_TRUE(MakeDir(b));
    const std::string target = scratch.Path(c.targetIn + sep + "target.wav");
    if (c.targetExists)
    {
      ASSERT_TRUE(WriteBytes(target, "the target's earlier content"));
    }
    // a/out.wav -> to[0]; a/to[i] (a link) -> to[i + 1].
    const std::string link = scratch.Path("a" + sep + "out.wav");
    std::string from = link;
    for (size_t i = 0; i < c.to.size(); ++i)
    {
      std::string to = c.to[i];
#ifdef _WIN32
      for (char& ch : to)
        if (ch == '/')
          ch = '\\';
#endif
      ASSERT_TRUE(MakeSymLink(to, from)) << from << " -> " << to;
      if (i + 1 < c.to.size())
        from = scratch.Path("a" + sep + c.to[i]);
    }
#ifdef _WIN32
    // Windows makes a link only with the privilege for it, and wine's call answers success but
    // makes none: the case needs a link that reads as its target.
    if (ReadBytes(link) != ReadBytes(target))
    {
      std::printf("[   NOTE   ] no symbolic link can be made here: \"%s\" is left out\n", c.name);
      continue;
    }
#endif
    std::vector<std::string> namesA = ListDir(a), namesB = ListDir(b);
    if (!c.targetExists)
      (std::string(c.targetIn) == "a" ? namesA : namesB).push_back("target.wav");
    std::string error;
    ASSERT_TRUE(WriteWavFloat(link, w, error)) << error;
    EXPECT_TRUE(ReadBytes(target) == expected) << "the link's target did not get the new content";
#ifndef _WIN32
    EXPECT_TRUE(IsSymLink(link)) << "the link was replaced";
#endif
    EXPECT_TRUE(ReadBytes(link) == expected);
    EXPECT_EQ(namesA, ListDir(a)) << "a file was left or removed";
    EXPECT_EQ(namesB, ListDir(b)) << "a file was left or removed";
  }
}

// The temporary folder is a scratch folder of the test while `this` lives.
class TempFolderIs
{
public:
  explicit TempFolderIs(const std::string& dir)
  {
    const char* old = std::getenv(kName);
    had_ = old != nullptr;
    if (had_)
      old_ = old;
#ifdef _WIN32
    _putenv_s(kName, (dir + "\\").c_str());
#else
    setenv(kName, dir.c_str(), 1);
#endif
  }
  ~TempFolderIs()
  {
#ifdef _WIN32
    _putenv_s(kName, had_ ? old_.c_str() : "");
#else
    if (had_)
      setenv(kName, old_.c_str(), 1);
    else
      unsetenv(kName);
#endif
  }

private:
#ifdef _WIN32
  static constexpr const char* kName = "TMP";
#else
  static constexpr const char* kName = "TMPDIR";
#endif
  bool had_ = false;
  std::string old_;
};

#ifdef _WIN32
// A named pipe, as a program may be handed one for its output: written into, with the bytes of
// a plain file, and never renamed over (the old writer failed to make "PIPE.part-..." there).
TEST(ReplacementFile, APipeIsWrittenIntoNotReplaced)
{
  ScratchDir scratch;
  const std::string tmp = scratch.Path("tmp");
  ASSERT_TRUE(MakeDir(tmp));
  TempFolderIs temp(tmp);
  const WavData w = Tone(3000);
  const std::string expected = PlainBytes(w);
  const std::string pipe = "\\\\.\\pipe\\tolvane-tools-" + std::to_string(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0,
                                   nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, server);
  std::string got;
  std::thread reader([&] {
    ConnectNamedPipe(server, nullptr);
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(server, buf, sizeof(buf), &n, nullptr) && n > 0)
      got.append(buf, n);
  });
  std::string error;
  const bool ok = WriteWavFloat(pipe, w, error);
  if (!ok)
  {
    // Let the reader end.
    HANDLE h = CreateFileA(pipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE)
      CloseHandle(h);
  }
  reader.join();
  CloseHandle(server);
  EXPECT_TRUE(ok) << error;
  EXPECT_TRUE(got == expected) << got.size() << " bytes came through the pipe, " << expected.size() << " expected";
  EXPECT_TRUE(ListDir(tmp).empty()) << "a temporary file was left";
}

// The NUL device takes the output (under wine it is /dev/null: renaming over it would fail, or
// as root replace the machine's /dev/null), and nothing is left in the temporary folder.
TEST(ReplacementFile, TheNulDeviceIsWrittenIntoNotReplaced)
{
  ScratchDir scratch;
  const std::string tmp = scratch.Path("tmp");
  ASSERT_TRUE(MakeDir(tmp));
  TempFolderIs temp(tmp);
  for (const char* nul : {"NUL", "\\\\.\\NUL"})
  {
    SCOPED_TRACE(nul);
    std::string error;
    EXPECT_TRUE(WriteWavFloat(nul, Tone(3000), error)) << error;
    EXPECT_TRUE(ListDir(tmp).empty()) << "a temporary file was left";
  }
}
#else
TEST(ReplacementFile, AFifoIsWrittenIntoNotReplaced)
{
  ScratchDir scratch;
  const std::string tmp = scratch.Path("tmp"), keep = scratch.Path("keep"), fifo = scratch.Path("out.wav");
  const std::string kept = scratch.Path("keep/fifo");
  ASSERT_TRUE(MakeDir(tmp));
  ASSERT_TRUE(MakeDir(keep));
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // Another name of the FIFO, to let a reader end whatever the writer did to the first.
  ASSERT_EQ(0, link(fifo.c_str(), kept.c_str()));
  TempFolderIs temp(tmp);
  const WavData w = Tone(30000); // more than a pipe holds at once
  const std::string expected = PlainBytes(w);
  const std::vector<std::string> names = ListDir(scratch.Dir());
  std::string got;
  std::thread reader([&] { got = ReadBytes(fifo); });
  std::string error;
  const bool ok = WriteWavFloat(fifo, w, error);
  // A reader still waiting (the write did not go into the FIFO) ends.
  const int fd = open(kept.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0)
    close(fd);
  reader.join();
  EXPECT_TRUE(ok) << error;
  EXPECT_TRUE(got == expected) << got.size() << " bytes came through the FIFO, " << expected.size() << " expected";
  struct stat st;
  ASSERT_EQ(0, lstat(fifo.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
  EXPECT_EQ(names, ListDir(scratch.Dir())) << "a file was left beside the FIFO";
  EXPECT_TRUE(ListDir(tmp).empty()) << "a temporary file was left";
}

// A signal while the temporary file is there: the file goes, and the program ends by the signal
// (its parent sees the signal, as without the handler). One the program ignores stays ignored.
TEST(ReplacementFile, ASignalRemovesTheTemporaryFileAndEndsTheProgramByIt)
{
  const struct Case
  {
    const char* name;
    int sig;
    bool ignored;
  } cases[] = {
      {"SIGINT", SIGINT, false},
      {"SIGTERM", SIGTERM, false},
      {"SIGHUP", SIGHUP, false},
      {"SIGHUP ignored (nohup)", SIGHUP, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string out = scratch.Path("out.wav");
    ASSERT_TRUE(WriteBytes(out, "an earlier output"));
    const std::vector<std::string> names = ListDir(scratch.Dir());
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0)
    {
      close(ready[0]);
      for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, c.ignored && sig == c.sig ? SIG_IGN : SIG_DFL);
      ReplacementFile file(out);
      std::string error;
      if (!file.Create(error))
        _exit(3);
      if (c.ignored)
      {
        raise(c.sig);
        const bool kept = FileExists(file.TempPath());
        file.Discard();
        _exit(kept ? 0 : 4);
      }
      if (write(ready[1], "r", 1) != 1)
        _exit(5);
      for (;;)
        pause();
    }
    close(ready[1]);
    char r = 0;
    if (!c.ignored)
    {
      ASSERT_EQ(1, read(ready[0], &r, 1));
      EXPECT_EQ(names.size() + 1, ListDir(scratch.Dir()).size()) << "the temporary file is there";
      kill(child, c.sig);
    }
    close(ready[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    if (c.ignored)
    {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "status " << status << " (4: the ignored signal removed the file, or ended the program)";
    }
    else
    {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << "status " << status;
    }
    EXPECT_EQ(names, ListDir(scratch.Dir())) << "a file was left beside the output";
    EXPECT_EQ("an earlier output", ReadBytes(out));
  }
}
#endif

} // namespace
