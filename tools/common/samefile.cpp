// Telling whether two paths name one file.
#include "tools/common/samefile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace
{
// The pair that tells files apart: two paths name one file exactly when both fields are equal,
// whatever each platform puts in them.
struct FileIdentity
{
  unsigned long long volume = 0, index = 0;
};

// False for an empty path, for a path that names nothing and for one that cannot be opened or
// stat'd; natively stat follows symbolic links, so a link is identified as its target.
bool Identify(const std::string& path, FileIdentity& id)
{
  if (path.empty())
    return false;
#ifdef _WIN32
  // No access asked for (attributes only) and every sharing allowed, so a file that another
  // program holds open is identified as well; FILE_FLAG_BACKUP_SEMANTICS opens folders too.
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok)
    return false;
  id.volume = info.dwVolumeSerialNumber;
  // The two 32-bit halves are joined into one number: a high half of 1 and a low half of 2 give
  // 0x100000002.
  id.index = (unsigned long long)info.nFileIndexHigh << 32 | info.nFileIndexLow;
#else
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return false;
  id.volume = (unsigned long long)st.st_dev;
  id.index = (unsigned long long)st.st_ino;
#endif
  return true;
}
} // namespace

bool IsSameFile(const std::string& a, const std::string& b)
{
  FileIdentity x, y;
  // Identity is only compared when both lookups succeed, so two paths that name nothing are never
  // the same file.
  return Identify(a, x) && Identify(b, y) && x.volume == y.volume && x.index == y.index;
}

std::string OverwriteRefusal(const std::string& output, const std::string& input)
{
  std::string message = output + " is the same file as the input " + input;
  // The note is added only when the two spellings differ.
  if (output != input)
    message += " (a link to it or another name of it)";
  return message + ": writing the output would destroy the input; name another output file";
}

std::string OutputOverwritesInput(const std::string& output, std::initializer_list<std::string> inputs)
{
  // The first input that matches names the message, so the order of `inputs` decides which one is
  // reported.
  for (const std::string& in : inputs)
    if (IsSameFile(output, in))
      return OverwriteRefusal(output, in);
  return std::string();
}
