// An output written under a temporary name and renamed over its path when complete.
#include "tools/common/replacefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{
#ifdef _WIN32
unsigned long ProcessId() { return (unsigned long)GetCurrentProcessId(); }
std::string LastErrorText()
{
  char text[256] = {0};
  const DWORD code = GetLastError();
  if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                      sizeof(text), nullptr))
    return "error " + std::to_string((unsigned long)code);
  std::string s = text;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return s;
}
#else
unsigned long ProcessId() { return (unsigned long)getpid(); }
#endif
} // namespace

ReplacementFile::ReplacementFile(std::string output) : output_(std::move(output)) {}

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Create(std::string& error)
{
  Discard();
  // A name no other file has: tried with the next number while one exists.
  for (unsigned n = 0; n < 1000; ++n)
  {
    const std::string name = output_ + ".part-" + std::to_string(ProcessId()) + "-" + std::to_string(n);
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
    error = "cannot write " + output_ + ": cannot create " + name + " (" + LastErrorText() + ")";
    return false;
#else
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
    {
      close(fd);
      temp_ = name;
      return true;
    }
    if (errno == EEXIST)
      continue;
    error = "cannot write " + output_ + ": cannot create " + name + " (" + std::strerror(errno) + ")";
    return false;
#endif
  }
  error = "cannot write " + output_ + ": no free temporary name beside it";
  return false;
}

bool ReplacementFile::Commit(std::string& error)
{
  if (temp_.empty())
  {
    error = "cannot write " + output_ + ": nothing was written";
    return false;
  }
#ifdef _WIN32
  const bool moved = MoveFileExA(temp_.c_str(), output_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  const std::string why = moved ? std::string() : LastErrorText();
#else
  const bool moved = std::rename(temp_.c_str(), output_.c_str()) == 0;
  const std::string why = moved ? std::string() : std::strerror(errno);
#endif
  if (!moved)
  {
    error = "cannot write " + output_ + ": the finished file cannot take its place (" + why + ")";
    Discard();
    return false;
  }
  temp_.clear();
  return true;
}

void ReplacementFile::Discard()
{
  if (temp_.empty())
    return;
#ifdef _WIN32
  DeleteFileA(temp_.c_str());
#else
  unlink(temp_.c_str());
#endif
  temp_.clear();
}
