// An output written under a temporary name and renamed over its path when complete (or, for an
// output that is no regular file or that names one of the program's descriptors, written into it
// when complete).
#include "tools/common/replacefile.h"

#include "tools/common/cleanupsignals.h"
#include "tools/common/outputpath.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
#ifdef _WIN32
unsigned long ProcessId() { return (unsigned long)GetCurrentProcessId(); }
std::string LastErrorText(DWORD code = GetLastError())
{
  char text[256] = {0};
  if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                      sizeof(text), nullptr))
    return "error " + std::to_string((unsigned long)code);
  std::string s = text;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return s;
}

enum class Kind
{
  Missing,
  File,
  Folder,
  Other, // a device (NUL, a console), a pipe
  Unknown
};

// What `path` names, following links; `final` gets the path of the file it reaches (its
// symbolic links resolved) when that can be told.
Kind Look(const std::string& path, std::string* final, std::string& why)
{
  // A named pipe is not opened to be looked at: that would take the connection its server
  // waits for.
  if (path.size() > 9 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
      (path[2] == '.' || path[2] == '?') && (path[3] == '\\' || path[3] == '/') && _strnicmp(path.c_str() + 4, "pipe", 4) == 0 &&
      (path[8] == '\\' || path[8] == '/'))
    return Kind::Other;
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
  {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
      return Kind::Missing;
    why = LastErrorText(code);
    return Kind::Unknown;
  }
  Kind kind = Kind::Other;
  if (GetFileType(h) == FILE_TYPE_DISK)
  {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
    {
      why = LastErrorText();
      kind = Kind::Unknown;
    }
    else
      kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
  }
  if (kind == Kind::File && final)
  {
    char buf[4 * MAX_PATH];
    const DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof(buf), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n > 0 && n < sizeof(buf))
    {
      std::string p(buf, n);
      if (p.compare(0, 8, "\\\\?\\UNC\\") == 0)
        p = "\\\\" + p.substr(8);
      else if (p.compare(0, 4, "\\\\?\\") == 0 && p.size() > 6 && p[5] == ':')
        p = p.substr(4);
      *final = p;
    }
  }
  CloseHandle(h);
  return kind;
}

std::string TempFolder()
{
  char buf[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof(buf), buf);
  std::string dir = n > 0 && n < sizeof(buf) ? std::string(buf, n) : std::string(".\\");
  if (dir.back() != '\\' && dir.back() != '/')
    dir += '\\';
  return dir;
}

std::string BaseName(const std::string& path)
{
  const size_t cut = path.find_last_of("\\/:");
  const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
  return base.empty() ? "output" : base;
}

// Whether the file at `path` is read-only (a shell refuses to write over it).
bool ReadOnly(const std::string& path)
{
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}
#else
unsigned long ProcessId() { return (unsigned long)getpid(); }

std::string TempFolder()
{
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  if (dir.back() != '/')
    dir += '/';
  return dir;
}

std::string BaseName(const std::string& path)
{
  const size_t cut = path.find_last_of('/');
  const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
  return base.empty() ? "output" : base;
}

// Whether the regular file at `path` (its links followed), if there is one, may not be opened for
// writing by the program: the kernel's rule for that, with the effective ids (root may write a
// file whatever its mode, as the shell lets it), not the mode bits alone.
bool WriteDenied(const std::string& path)
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// Gives the finished file at `temp` what the file `old` it replaces has: its owner and group where
// the program may set them (both, or else the group alone, as sed -i does), then its permission
// bits (after the owner: a change of owner clears the set-id bits). A set-id bit whose owner or
// group could not be kept is not given. False with a message when the bits cannot be set.
bool KeepOwnerAndMode(const std::string& temp, const struct stat& old, std::string& why)
{
  const int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  struct stat now;
  if (fd < 0 || fstat(fd, &now) != 0)
  {
    why = std::strerror(errno);
    if (fd >= 0)
      close(fd);
    return false;
  }
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0 &&
      now.st_gid != old.st_gid)
    (void)!fchown(fd, (uid_t)-1, old.st_gid);
  mode_t mode = old.st_mode & 07777;
  if (fstat(fd, &now) == 0)
  {
    if (now.st_uid != old.st_uid)
      mode &= ~(mode_t)S_ISUID;
    if (now.st_gid != old.st_gid)
      mode &= ~(mode_t)S_ISGID;
  }
  const bool ok = fchmod(fd, mode) == 0;
  if (!ok)
    why = std::strerror(errno);
  close(fd);
  return ok;
}
#endif

std::string Describe(const std::string& output, const std::string& target)
{
  return target == output ? output : output + " (a link to " + target + ")";
}
} // namespace

ReplacementFile::ReplacementFile(std::string output) : output_(std::move(output))
{
#ifndef _WIN32
  // Told now, before the program opens anything that could take the number of a closed one.
  fd_ = DescriptorNamedBy(output_);
  if (fd_ >= 0)
  {
    const char* const standard[] = {"standard input", "standard output", "standard error"};
    const std::string which = fd_ <= 2 ? standard[fd_] : "descriptor " + std::to_string(fd_);
    const int flags = fcntl(fd_, F_GETFL);
    if (flags == -1)
      refusal_ = "cannot write " + output_ + ": " + which + " is closed";
    else if ((flags & O_ACCMODE) == O_RDONLY)
      refusal_ = "cannot write " + output_ + ": " + which + " is open for reading only";
  }
#endif
}

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Create(std::string& error)
{
  Discard();
  into_ = false;
  target_ = output_;
  std::string why;
#ifdef _WIN32
  std::string final;
  switch (Look(output_, &final, why))
  {
  case Kind::Missing:
    break;
  case Kind::File:
    if (!final.empty())
      target_ = final;
    if (ReadOnly(target_))
    {
      error = "cannot write " + output_ + ": permission denied";
      return false;
    }
    break;
  case Kind::Folder:
    error = "cannot write " + output_ + ": it is a folder";
    return false;
  case Kind::Other:
    into_ = true;
    break;
  case Kind::Unknown:
    error = "cannot write " + output_ + ": it cannot be looked at (" + why + ")";
    return false;
  }
#else
  struct stat st;
  if (fd_ >= 0)
  {
    // One of the program's own descriptors: written through, never looked up by its path.
    if (!refusal_.empty())
    {
      error = refusal_;
      return false;
    }
    into_ = true;
  }
  else if (stat(output_.c_str(), &st) == 0)
  {
    if (S_ISDIR(st.st_mode))
    {
      error = "cannot write " + output_ + ": it is a folder";
      return false;
    }
    into_ = !S_ISREG(st.st_mode);
  }
  else if (errno != ENOENT)
  {
    error = "cannot write " + output_ + ": " + std::strerror(errno);
    return false;
  }
  if (!into_ && !FollowLinks(output_, target_, why))
  {
    error = "cannot write " + output_ + ": " + why;
    return false;
  }
  // An existing file the program may not write is refused before anything is made, as the
  // shell refuses "> OUT".
  if (!into_ && WriteDenied(target_))
  {
    error = "cannot write " + output_ + ": permission denied";
    return false;
  }
  // A file that replaces another is the program's alone until it takes the other's owner and
  // mode (Commit); a new one gets what the umask leaves of 0666.
  const bool replacing = !into_ && stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  InstallCleanupHandlers();
#endif
  // Into a descriptor, a device or a FIFO: the file is made in the temporary folder, never beside
  // the output (in /dev), under a name that is no Windows device name ("NUL.part-..." would be
  // NUL).
  const std::string stem = into_ ? TempFolder() + "tolvane-" + BaseName(output_) : target_;
  // A name no other file has: tried with the next number while one exists.
  for (unsigned n = 0; n < 1000; ++n)
  {
    const std::string name = stem + ".part-" + std::to_string(ProcessId()) + "-" + std::to_string(n);
#ifdef _WIN32
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE)
    {
      CloseHandle(h);
      temp_ = name;
      return true;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
      continue;
    error = "cannot write " + Describe(output_, target_) + ": cannot create " + name + " (" + LastErrorText(code) + ")";
    return false;
#else
    // Entered in the signal handler's table before it exists, armed once it is ours: the
    // signals wait meanwhile.
    HoldCleanupSignals hold;
    slot_ = EnterTemporaryFile(slot_, name);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
    if (fd >= 0)
    {
      ArmTemporaryFile(slot_);
      TemporaryFileMade();
      close(fd);
      temp_ = name;
      return true;
    }
    const int code = errno;
    if (code == EEXIST)
      continue;
    error = "cannot write " + Describe(output_, target_) + ": cannot create " + name + " (" + std::strerror(code) + ")";
    return false;
#endif
  }
  error = "cannot write " + output_ + ": no free temporary name beside it";
  return false;
}

bool ReplacementFile::CopyIntoOutput(std::string& error)
{
  std::string why;
#ifdef _WIN32
  HANDLE out = CreateFileA(output_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE)
  {
    error = "cannot write " + output_ + ": it cannot be opened (" + LastErrorText() + ")";
    return false;
  }
  if (GetFileType(out) == FILE_TYPE_DISK)
  {
    CloseHandle(out);
    error = "cannot write " + output_ + ": it changed into a file or folder while the output was made";
    return false;
  }
  HANDLE in = CreateFileA(temp_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  bool ok = in != INVALID_HANDLE_VALUE;
  if (!ok)
    why = LastErrorText();
  static char buf[65536];
  while (ok)
  {
    DWORD got = 0;
    if (!ReadFile(in, buf, sizeof(buf), &got, nullptr))
    {
      why = LastErrorText();
      ok = false;
      break;
    }
    if (got == 0)
      break;
    for (DWORD at = 0; ok && at < got;)
    {
      DWORD put = 0;
      if (!WriteFile(out, buf + at, got - at, &put, nullptr) || put == 0)
      {
        why = LastErrorText();
        ok = false;
      }
      at += put;
    }
  }
  if (in != INVALID_HANDLE_VALUE)
    CloseHandle(in);
  if (!CloseHandle(out) && ok)
  {
    why = LastErrorText();
    ok = false;
  }
#else
  // The program's own descriptor is written as it is (its position, its flags) and stays open;
  // anything else is opened by its path and must still be no file or folder.
  const bool own = fd_ >= 0;
  const int out = own ? fd_ : open(output_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (out < 0)
  {
    error = "cannot write " + output_ + ": it cannot be opened (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat st;
  if (!own && (fstat(out, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
  {
    close(out);
    error = "cannot write " + output_ + ": it changed into a file or folder while the output was made";
    return false;
  }
  // What the program printed there before comes first.
  if (out == 1)
    std::fflush(stdout);
  if (out == 2)
    std::fflush(stderr);
  // A reader that went away is a failed write, not the end of the program.
  struct sigaction ignore, oldPipe;
  std::memset(&ignore, 0, sizeof(ignore));
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  const bool pipeIgnored = sigaction(SIGPIPE, &ignore, &oldPipe) == 0;
  const int in = open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = in >= 0;
  if (!ok)
    why = std::strerror(errno);
  static char buf[65536];
  while (ok)
  {
    const ssize_t got = read(in, buf, sizeof(buf));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
    {
      why = std::strerror(errno);
      ok = false;
      break;
    }
    if (got == 0)
      break;
    for (ssize_t at = 0; ok && at < got;)
    {
      const ssize_t put = write(out, buf + at, (size_t)(got - at));
      if (put < 0 && errno == EINTR)
        continue;
      if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      {
        // A descriptor set not to block: waited on until it takes more.
        struct pollfd ready = {out, POLLOUT, 0};
        if (poll(&ready, 1, -1) >= 0 || errno == EINTR)
          continue;
      }
      if (put <= 0)
      {
        why = put < 0 ? std::strerror(errno) : "nothing written";
        ok = false;
        break;
      }
      at += put;
    }
  }
  if (in >= 0)
    close(in);
  if (!own && close(out) != 0 && ok && errno != EINTR)
  {
    why = std::strerror(errno);
    ok = false;
  }
  if (pipeIgnored)
    sigaction(SIGPIPE, &oldPipe, nullptr);
#endif
  if (!ok)
  {
    error = "cannot write " + output_ + ": writing into it failed (" + why + ")";
    return false;
  }
  return true;
}

bool ReplacementFile::Commit(std::string& error)
{
  if (temp_.empty())
  {
    error = "cannot write " + output_ + ": nothing was written";
    return false;
  }
  if (into_)
  {
    const bool ok = CopyIntoOutput(error);
    Discard();
    return ok;
  }
  // What the output became meanwhile is looked at again: never renamed over a device.
  std::string why;
  bool plain = true;
  // Nor over a file that may no longer be written.
  bool denied = false;
#ifdef _WIN32
  switch (Look(target_, nullptr, why))
  {
  case Kind::Missing:
    break;
  case Kind::File:
    denied = ReadOnly(target_);
    break;
  default:
    plain = false;
  }
#else
  struct stat st;
  const bool exists = lstat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode))
    plain = false;
  else if (exists)
    denied = WriteDenied(target_);
#endif
  if (!plain)
  {
    error = "cannot write " + Describe(output_, target_) +
            ": it is no longer a regular file (it changed while the output was made); left as it is";
    Discard();
    return false;
  }
  if (denied)
  {
    error = "cannot write " + output_ + ": permission denied";
    Discard();
    return false;
  }
#ifndef _WIN32
  // The replaced file's owner, group and permission bits (its links followed: the target's).
  if (exists && !KeepOwnerAndMode(temp_, st, why))
  {
    error = "cannot write " + Describe(output_, target_) + ": its permissions cannot be given to the finished file (" +
            why + "); left as it is";
    Discard();
    return false;
  }
#endif
#ifdef _WIN32
  const bool moved = MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  why = moved ? std::string() : LastErrorText();
#else
  const bool moved = std::rename(temp_.c_str(), target_.c_str()) == 0;
  why = moved ? std::string() : std::strerror(errno);
#endif
  if (!moved)
  {
    error = "cannot write " + Describe(output_, target_) + ": the finished file cannot take its place (" + why + ")";
    Discard();
    return false;
  }
  temp_.clear();
#ifndef _WIN32
  DisarmTemporaryFile(slot_);
  TemporaryFileGone();
#endif
  return true;
}

#ifndef _WIN32
bool ReplacementFile::Overwrites(int fd) const
{
  struct stat in, out;
  if (fstat(fd, &in) != 0)
    return false;
  if (fd_ >= 0)
  {
    // A descriptor that was closed at the start is no output (Create refuses it), whatever the
    // program has opened on its number since.
    if (!refusal_.empty() || fstat(fd_, &out) != 0)
      return false;
  }
  else if (stat(output_.c_str(), &out) != 0)
    return false;
  return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}
#endif

void ReplacementFile::Discard()
{
  if (!temp_.empty())
  {
#ifdef _WIN32
    DeleteFileA(temp_.c_str());
#else
    unlink(temp_.c_str());
    TemporaryFileGone();
#endif
    temp_.clear();
  }
#ifndef _WIN32
  ReleaseTemporaryFile(slot_);
  slot_ = -1;
#endif
}
