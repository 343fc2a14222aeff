// What the writers that rename a finished file into place (tools/common/replacefile.h, here
// through the hosts' WAV writer) do with an output that is not a plain file: a symbolic link
// stays a link and its target gets the content; a FIFO or a pipe is written into, never renamed
// over, and nothing is left beside it or in the temporary folder; natively a path that names
// one of the program's descriptors (/dev/fd/N, /proc/self/fd/N...) is written through it, at its
// position, and a closed one is refused; SIGINT, SIGTERM and SIGHUP remove the temporary file
// and end the program by the signal, and a signal the program ignores stays ignored; a replaced
// file keeps its permission bits (and, written by root, its owner and group), and one the writer
// may not write is refused and left as it was; a write past the file-size limit fails as on a
// full disk, not ending the program. On Windows the NUL device is written into as well, and a
// read-only file is refused; natively a device such as /dev/null is tried in a private mount
// namespace by the scripts suite (tests/scripts/run.sh, render-into-devices), never here.
#include "tools/common/outputpath.h"
#include "tools/common/replacefile.h"

#include "scratch.h"
#include "wavfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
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

// A read-only file is refused before anything is made, as a shell refuses to write over it,
// and is left as it was with no file beside it.
TEST(ReplacementFile, AReadOnlyFileIsRefused)
{
  ScratchDir scratch;
  const std::string out = scratch.Path("out.wav"), earlier = "the earlier output";
  ASSERT_TRUE(WriteBytes(out, earlier));
  ASSERT_TRUE(SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::vector<std::string> names = ListDir(scratch.Dir());
  std::string error;
  EXPECT_FALSE(WriteWavFloat(out, Tone(3000), error));
  EXPECT_EQ("cannot write " + out + ": permission denied", error);
  SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_NORMAL);
  const std::string now = ReadBytes(out);
  EXPECT_TRUE(now == earlier) << "the refused output changed: " << now.size() << " bytes now";
  EXPECT_EQ(names, ListDir(scratch.Dir())) << "a file was left beside the output";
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

// The names of the program's own descriptors, spelled in every way the system lets a path name
// them, and names that look like them but name none (or another process's).
TEST(ReplacementFile, TheNamesOfTheProgramsOwnDescriptors)
{
  ScratchDir scratch;
  const std::string pid = std::to_string(getpid()), parent = std::to_string(getppid());
  const std::string toStdout = scratch.Path("to-stdout"), toLink = scratch.Path("to-link");
  const std::string toFd = scratch.Path("to-fd-9"), toFile = scratch.Path("to-file"), file = scratch.Path("file");
  ASSERT_TRUE(WriteBytes(file, "x"));
  ASSERT_TRUE(MakeSymLink("/dev/stdout", toStdout));
  ASSERT_TRUE(MakeSymLink("to-stdout", toLink)); // relative, to the link beside it
  ASSERT_TRUE(MakeSymLink("/proc/self/fd/9", toFd));
  ASSERT_TRUE(MakeSymLink("file", toFile));
  const struct Case
  {
    std::string path;
    int fd;
  } cases[] = {
      {"/dev/stdin", 0},
      {"/dev/stdout", 1},
      {"/dev/stderr", 2},
      {"/dev/fd/1", 1},
      {"/dev/fd/17", 17},
      {"/proc/self/fd/1", 1},
      {"/proc/thread-self/fd/5", 5},
      {"/proc/" + pid + "/fd/4", 4},
      {"/proc/" + pid + "/task/" + pid + "/fd/3", 3},
      {"//dev/./stdout", 1},
      {"/dev//fd/./2/", 2},
      {"/dev/../dev/fd/6", 6},
      {toStdout, 1},
      {toLink, 1},
      {toFd, 9},
      {"/dev/fd/01", -1},
      {"/dev/fd/1x", -1},
      {"/dev/fd/-1", -1},
      {"/dev/fd/99999999999", -1},
      {"/dev/fd", -1},
      {"/dev/stdout2", -1},
      {"/dev/null", -1},
      {"/proc/self/fdinfo/1", -1},
      {"/proc/" + parent + "/fd/1", -1},
      {"/tmp/fd/1", -1},
      {"fd/1", -1},
      {toFile, -1},
      {file, -1},
      {scratch.Dir() + "/missing.wav", -1},
      {"", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.fd, DescriptorNamedBy(c.path)) << "\"" << c.path << "\"";
}

// A descriptor of the program, named by /dev/fd/N or /proc/self/fd/N, gets the result at its
// position, as the program's own writes to it would (after what it holds before that position,
// over what follows, at the end when it is opened for appending, into a file with no name), and
// stays open there; nothing is left in the temporary folder. A closed descriptor or one open
// for reading only is refused before anything is made.
TEST(ReplacementFile, ADescriptorIsWrittenAtItsPositionAndStaysOpen)
{
  enum class Fd
  {
    AtPosition,
    Appending,
    Unlinked,
    Closed,
    ReadOnly,
  };
  const struct Case
  {
    const char* name;
    Fd fd;
    const char* message; // of a refusal
  } cases[] = {
      {"a file at a position within it", Fd::AtPosition, nullptr},
      {"a file opened for appending", Fd::Appending, nullptr},
      {"a file with no name", Fd::Unlinked, nullptr},
      {"a closed descriptor", Fd::Closed, "is closed"},
      {"a descriptor open for reading only", Fd::ReadOnly, "is open for reading only"},
  };
  const WavData w = Tone(3000);
  const std::string expected = PlainBytes(w);
  for (const char* names : {"/dev/fd/", "/proc/self/fd/"})
    for (const Case& c : cases)
    {
      SCOPED_TRACE(testing::Message() << names << "N, " << c.name);
      ScratchDir scratch;
      const std::string tmp = scratch.Path("tmp"), out = scratch.Path("out.wav");
      ASSERT_TRUE(MakeDir(tmp));
      TempFolderIs temp(tmp);
      const std::string earlier = "0123456789";
      ASSERT_TRUE(WriteBytes(out, earlier));
      int fd = -1;
      std::string want;
      switch (c.fd)
      {
      case Fd::AtPosition:
        fd = open(out.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(4, lseek(fd, 4, SEEK_SET));
        want = "0123" + expected + "+";
        break;
      case Fd::Appending:
        fd = open(out.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
        want = earlier + expected + "+";
        break;
      case Fd::Unlinked:
        fd = open(out.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(10, lseek(fd, 0, SEEK_END));
        ASSERT_EQ(0, unlink(out.c_str()));
        want = earlier + expected + "+";
        break;
      case Fd::Closed:
        fd = open(out.c_str(), O_RDWR | O_CLOEXEC);
        close(fd); // its number is free
        break;
      case Fd::ReadOnly:
        fd = open(out.c_str(), O_RDONLY | O_CLOEXEC);
        break;
      }
      ASSERT_GE(fd, 3);
      const std::vector<std::string> names0 = ListDir(scratch.Dir());
      const std::string path = names + std::to_string(fd);
      std::string error;
      const bool ok = WriteWavFloat(path, w, error);
      EXPECT_EQ(c.message == nullptr, ok) << error;
      if (c.message)
      {
        EXPECT_EQ("cannot write " + path + ": descriptor " + std::to_string(fd) + " " + c.message, error);
        EXPECT_EQ(earlier, ReadBytes(out));
      }
      if (c.fd != Fd::Closed)
      {
        // Still open, at the end of what was written.
        EXPECT_EQ(c.fd == Fd::ReadOnly ? -1 : 1, write(fd, "+", 1));
        std::string got(want.size() + 16, '\0');
        const ssize_t n = pread(fd, &got[0], got.size(), 0);
        got.resize(n > 0 ? (size_t)n : 0);
        if (!c.message)
        {
          EXPECT_TRUE(got == want) << got.size() << " bytes, " << want.size() << " expected";
        }
        close(fd);
      }
      EXPECT_EQ(names0, ListDir(scratch.Dir())) << "a file was left or removed beside the output";
      EXPECT_TRUE(ListDir(tmp).empty()) << "a temporary file was left";
    }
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
volatile sig_atomic_t gFileSizeSignals = 0;
extern "C" void CountFileSizeSignal(int) { gFileSizeSignals = gFileSizeSignals + 1; }

// The handler SIGXFSZ has now: SIG_DFL, SIG_IGN, or another.
void (*FileSizeAction())(int)
{
  struct sigaction now;
  sigaction(SIGXFSZ, nullptr, &now);
  return now.sa_handler;
}

// A write past the file-size limit into the temporary file fails (EFBIG) as on a full disk: with
// SIGXFSZ at its default action the program does not end by it (the signal is ignored while the
// file exists, and at its default again once it is gone); a handler of the program's own is left
// as it is and is called.
TEST(ReplacementFile, AWritePastTheFileSizeLimitFailsAndDoesNotEndTheProgram)
{
  for (bool ownHandler : {false, true})
  {
    SCOPED_TRACE(ownHandler ? "a handler of the program's own" : "SIGXFSZ at its default action");
    ScratchDir scratch;
    const std::string out = scratch.Path("out.wav");
    ASSERT_TRUE(WriteBytes(out, "an earlier output"));
    const std::vector<std::string> names = ListDir(scratch.Dir());
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0)
    {
      void (*const action)(int) = ownHandler ? CountFileSizeSignal : SIG_DFL;
      std::signal(SIGXFSZ, action);
      const struct rlimit limit = {4096, 4096};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(3);
      {
        ReplacementFile file(out);
        std::string error;
        if (!file.Create(error))
          _exit(4);
        const int fd = open(file.TempPath().c_str(), O_WRONLY | O_CLOEXEC);
        const std::string bytes(8192, 'x');
        const ssize_t put = write(fd, bytes.data(), bytes.size()); // up to the limit
        const ssize_t past = write(fd, bytes.data(), bytes.size());
        const int code = errno;
        close(fd);
        if (put != 4096 || past != -1 || code != EFBIG)
          _exit(6);
        if (gFileSizeSignals != (ownHandler ? 1 : 0))
          _exit(7);
        if (FileSizeAction() != (ownHandler ? action : SIG_IGN))
          _exit(5);
      } // the file is discarded
      _exit(FileSizeAction() == action ? 0 : 8);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << " (signal 25: ended by SIGXFSZ; 5, 8: SIGXFSZ's action; 6: the write; 7: the handler)";
    EXPECT_EQ(names, ListDir(scratch.Dir())) << "a file was left beside the output";
    EXPECT_EQ("an earlier output", ReadBytes(out));
  }
}

// Who writes in the cases of permissions: root, or a plain user (nobody) who is also in a second
// group.
constexpr uid_t kUser = 65534;
constexpr gid_t kUserGroup = 65534, kOtherGroup = 100;

// Writes `bytes` to `path` through a ReplacementFile in a child process with umask 022, as root
// or as the plain user; `between` runs in it between Create and Commit. Answers the child's exit
// status (0: written, 10: refused by Create, 11: refused by Commit, else a fault) and its
// message.
int WriteAs(bool plainUser, const std::string& path, const std::string& bytes, const std::function<void()>& between,
            std::string& message)
{
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    return -1;
  const pid_t child = fork();
  if (child == 0)
  {
    close(pipeEnds[0]);
    umask(022);
    const gid_t groups[] = {kUserGroup, kOtherGroup};
    if (plainUser && (setgroups(2, groups) != 0 || setgid(kUserGroup) != 0 || setuid(kUser) != 0))
      _exit(3);
    ReplacementFile file(path);
    std::string error;
    int code = 0;
    if (!file.Create(error))
      code = 10;
    else
    {
      if (!WriteBytes(file.TempPath(), bytes))
        _exit(4);
      between();
      if (!file.Commit(error))
        code = 11;
    }
    if (write(pipeEnds[1], error.data(), error.size()) != (ssize_t)error.size())
      _exit(5);
    _exit(code);
  }
  close(pipeEnds[1]);
  message.clear();
  char buf[512];
  ssize_t n;
  while ((n = read(pipeEnds[0], buf, sizeof(buf))) > 0)
    message.append(buf, (size_t)n);
  close(pipeEnds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

// A replaced file keeps its permission bits, and where the writer may set them (root) its owner
// and group; where it may not set the owner, the group is kept if the writer is in it. A file the
// writer may not write (the rule of opening it for writing: root may, as the shell lets it) is
// refused before anything is made, or at the end when it turned so meanwhile, and is left as
// it was with no file beside it. Through a symbolic link the target's are what count.
TEST(ReplacementFile, AReplacedFileKeepsItsPermissionsAndOneNotWritableIsRefused)
{
  if (geteuid() != 0)
  {
    std::printf("[   NOTE   ] not run as root: the cases of owners and of a plain user are left out\n");
    return;
  }
  enum Outcome
  {
    Replaced = 0,
    RefusedAtCreate = 10,
    RefusedAtCommit = 11,
  };
  const struct Case
  {
    const char* name;
    mode_t mode;
    uid_t uid;
    gid_t gid;
    bool plainUser; // the writer: the plain user, or root
    bool link;      // the output is a link to the file
    int laterMode;  // the file's mode set between Create and Commit (-1: none)
    Outcome outcome;
    uid_t uidAfter;
    gid_t gidAfter;
  } cases[] = {
      {"0600, written by its owner", 0600, kUser, kUserGroup, true, false, -1, Replaced, kUser, kUserGroup},
      {"0640, written by its owner", 0640, kUser, kUserGroup, true, false, -1, Replaced, kUser, kUserGroup},
      {"0755, written by its owner", 0755, kUser, kUserGroup, true, false, -1, Replaced, kUser, kUserGroup},
      {"0640 in the owner's other group", 0640, kUser, kOtherGroup, true, false, -1, Replaced, kUser, kOtherGroup},
      {"0664 of root's in the writer's other group", 0664, 0, kOtherGroup, true, false, -1, Replaced, kUser,
       kOtherGroup},
      {"0444, written by its owner", 0444, kUser, kUserGroup, true, false, -1, RefusedAtCreate, kUser, kUserGroup},
      {"0644 of root's, written by a plain user", 0644, 0, 0, true, false, -1, RefusedAtCreate, 0, 0},
      {"0644 made 0444 while written", 0644, kUser, kUserGroup, true, false, 0444, RefusedAtCommit, kUser,
       kUserGroup},
      {"a user's 0640, written by root", 0640, kUser, kUserGroup, false, false, -1, Replaced, kUser, kUserGroup},
      {"a user's 0444, written by root", 0444, kUser, kOtherGroup, false, false, -1, Replaced, kUser, kOtherGroup},
      {"a user's 0600 made 0400 while root writes it", 0600, kUser, kUserGroup, false, false, 0400, Replaced, kUser,
       kUserGroup},
      {"a link to a 0600 file", 0600, kUser, kUserGroup, true, true, -1, Replaced, kUser, kUserGroup},
      {"a link to a 0444 file", 0444, kUser, kUserGroup, true, true, -1, RefusedAtCreate, kUser, kUserGroup},
      {"a link to a user's 0640, written by root", 0640, kUser, kUserGroup, false, true, -1, Replaced, kUser,
       kUserGroup},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    // A folder the plain user may write, in one it may pass through.
    ASSERT_EQ(0, chmod(scratch.Dir().c_str(), 0711));
    const std::string dir = scratch.Path("w");
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    ASSERT_EQ(0, chown(dir.c_str(), kUser, kUserGroup));
    const std::string file = scratch.Path("w/file.wav"), link = scratch.Path("w/out.wav");
    const std::string earlier = "the earlier output";
    ASSERT_TRUE(WriteBytes(file, earlier));
    ASSERT_EQ(0, chown(file.c_str(), c.uid, c.gid));
    ASSERT_EQ(0, chmod(file.c_str(), c.mode));
    if (c.link)
    {
      ASSERT_TRUE(MakeSymLink("file.wav", link));
      ASSERT_EQ(0, lchown(link.c_str(), kUser, kUserGroup));
    }
    const std::string out = c.link ? link : file;
    const std::vector<std::string> names = ListDir(dir);
    const std::string bytes = "the new output";
    std::string message;
    const int code = WriteAs(c.plainUser, out, bytes, [&] {
      if (c.laterMode >= 0)
        chmod(file.c_str(), (mode_t)c.laterMode);
    }, message);
    EXPECT_EQ(c.outcome, code) << message;
    struct stat st;
    ASSERT_EQ(0, stat(file.c_str(), &st));
    const mode_t modeAfter = c.laterMode >= 0 ? (mode_t)c.laterMode : c.mode;
    EXPECT_EQ(modeAfter, st.st_mode & 07777) << std::oct << st.st_mode;
    EXPECT_EQ(c.uidAfter, st.st_uid);
    EXPECT_EQ(c.gidAfter, st.st_gid);
    if (c.outcome == Replaced)
    {
      EXPECT_EQ(bytes, ReadBytes(file));
    }
    else
    {
      EXPECT_EQ("cannot write " + out + ": permission denied", message);
      EXPECT_EQ(earlier, ReadBytes(file)) << "the refused output changed";
    }
    if (c.link)
    {
      EXPECT_TRUE(IsSymLink(link)) << "the link was replaced";
    }
    EXPECT_EQ(names, ListDir(dir)) << "a file was left or removed beside the output";
  }
}
#endif

} // namespace
