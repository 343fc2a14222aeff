// What an output path names natively: the end of its symbolic links, and which of the program's
// own descriptors it names, by its spelling and by where its folders and links lead.
#include "tools/common/outputpath.h"

#ifndef _WIN32
#include <climits>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

bool FollowLinks(const std::string& path, std::string& end, std::string& why)
{
  std::string p = path;
  for (int hop = 0; hop < 40; ++hop)
  {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    {
      end = p;
      return true;
    }
    char buf[4096];
    const ssize_t n = readlink(p.c_str(), buf, sizeof(buf));
    if (n <= 0 || n >= (ssize_t)sizeof(buf))
    {
      why = "its symbolic link " + p + " cannot be read";
      return false;
    }
    std::string to(buf, (size_t)n);
    if (to[0] != '/')
    {
      const size_t slash = p.rfind('/');
      to = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + to;
    }
    p = to;
  }
  why = "too many levels of symbolic links";
  return false;
}

namespace
{
// `path` without its empty and "." parts ("//dev/./fd/1" is "/dev/fd/1"); ".." is left as it is.
std::string Tidy(const std::string& path)
{
  std::string tidy;
  size_t at = 0;
  while (at <= path.size())
  {
    size_t end = path.find('/', at);
    if (end == std::string::npos)
      end = path.size();
    const std::string part = path.substr(at, end - at);
    if (!part.empty() && part != ".")
      tidy += (tidy.empty() && path[0] != '/' ? "" : "/") + part;
    at = end + 1;
  }
  return tidy.empty() && !path.empty() && path[0] == '/' ? "/" : tidy;
}

// The number a part of a path spells as /proc writes numbers (digits, no sign, no leading zero),
// -1 when it spells none.
long Number(const std::string& part)
{
  if (part.empty() || part.size() > 9 || (part[0] == '0' && part.size() > 1))
    return -1;
  long n = 0;
  for (char c : part)
  {
    if (c < '0' || c > '9')
      return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Whether a part of a path under /proc names this process (or, under task/, this thread).
bool IsOwnProcess(const std::string& part) { return part == "self" || Number(part) == (long)getpid(); }
bool IsOwnThread(const std::string& part)
{
  const long n = Number(part);
#ifdef __linux__
  if (n >= 0 && n == (long)syscall(SYS_gettid))
    return true;
#endif
  return n >= 0 && n == (long)getpid();
}

// The descriptor a tidy absolute path names by its spelling alone, -1 when none.
int DescriptorBySpelling(const std::string& path)
{
  if (path == "/dev/stdin")
    return 0;
  if (path == "/dev/stdout")
    return 1;
  if (path == "/dev/stderr")
    return 2;
  std::vector<std::string> parts;
  for (size_t at = 1; at < path.size();)
  {
    size_t end = path.find('/', at);
    if (end == std::string::npos)
      end = path.size();
    parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  if (path.empty() || path[0] != '/' || parts.size() < 3 || parts[parts.size() - 2] != "fd")
    return -1;
  const long fd = Number(parts.back());
  if (fd < 0 || fd > INT_MAX)
    return -1;
  bool named = false;
  if (parts.size() == 3) // /dev/fd/N
    named = parts[0] == "dev";
  else if (parts.size() == 4) // /proc/self/fd/N, /proc/thread-self/fd/N, /proc/PID/fd/N
    named = parts[0] == "proc" && (IsOwnProcess(parts[1]) || parts[1] == "thread-self");
  else if (parts.size() == 6) // /proc/PID/task/TID/fd/N (what /proc/thread-self leads to)
    named = parts[0] == "proc" && IsOwnProcess(parts[1]) && parts[2] == "task" && IsOwnThread(parts[3]);
  return named ? (int)fd : -1;
}
} // namespace

int DescriptorNamedBy(const std::string& path)
{
  std::string p = path;
  for (int hop = 0; hop < 40; ++hop)
  {
    const std::string tidy = Tidy(p);
    int fd = DescriptorBySpelling(tidy);
    if (fd >= 0)
      return fd;
    // The same path with its folder's links resolved: /dev/fd is a link to /proc/self/fd, which
    // leads to /proc/PID/fd.
    const size_t slash = tidy.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : tidy.substr(0, slash);
    const std::string base = slash == std::string::npos ? tidy : tidy.substr(slash + 1);
    if (base.empty() || base == "..")
      return -1;
    char real[PATH_MAX];
    if (!realpath(folder.c_str(), real))
      return -1;
    const std::string dir = std::string(real) == "/" ? std::string() : std::string(real);
    const std::string full = dir + "/" + base;
    fd = DescriptorBySpelling(full);
    if (fd >= 0)
      return fd;
    // A symbolic link is followed (a relative one from its folder).
    struct stat st;
    if (lstat(full.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return -1;
    char buf[4096];
    const ssize_t n = readlink(full.c_str(), buf, sizeof(buf));
    if (n <= 0 || n >= (ssize_t)sizeof(buf))
      return -1;
    p.assign(buf, (size_t)n);
    if (p[0] != '/')
      p = dir + "/" + p;
  }
  return -1;
}
#endif
