#pragma once
// A folder of its own for a test's files, removed with everything in it at the end, and the
// small file operations the tests need, natively and on Windows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

class ScratchDir
{
public:
  ScratchDir()
  {
#ifdef _WIN32
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    for (unsigned n = GetCurrentProcessId() * 1000u;; ++n)
    {
      dir_ = std::string(temp) + "tolvane-tools-" + std::to_string(n);
      if (CreateDirectoryA(dir_.c_str(), nullptr))
        break;
    }
#else
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvane-tools-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    dir_ = mkdtemp(buf.data()) ? buf.data() : "";
#endif
  }
  ~ScratchDir()
  {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
    {
#ifdef _WIN32
      if (!DeleteFileA(it->c_str()))
        RemoveDirectoryA(it->c_str());
#else
      if (unlink(it->c_str()) != 0)
        rmdir(it->c_str());
#endif
    }
#ifdef _WIN32
    RemoveDirectoryA(dir_.c_str());
#else
    rmdir(dir_.c_str());
#endif
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Dir() const { return dir_; }
  // The path of `name` in the folder, remembered for removal.
  std::string Path(const std::string& name)
  {
    std::string p = dir_ + kSep + name;
    made_.push_back(p);
    return p;
  }

#ifdef _WIN32
  static constexpr const char* kSep = "\\";
#else
  static constexpr const char* kSep = "/";
#endif

private:
  std::string dir_;
  std::vector<std::string> made_;
};

inline bool WriteBytes(const std::string& path, const std::string& bytes)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The whole file, or "<missing>" when it cannot be opened.
inline std::string ReadBytes(const std::string& path)
{
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
    return "<missing>";
  std::string bytes;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
    bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

inline bool FileExists(const std::string& path)
{
#ifdef _WIN32
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat st;
  return stat(path.c_str(), &st) == 0;
#endif
}

// A hard link `link` to `target`.
inline bool MakeHardLink(const std::string& target, const std::string& link)
{
#ifdef _WIN32
  return CreateHardLinkA(link.c_str(), target.c_str(), nullptr) != 0;
#else
  return ::link(target.c_str(), link.c_str()) == 0;
#endif
}

// A symbolic link `link` to `target` (on Windows a file symbolic link; wine makes a Unix one).
inline bool MakeSymLink(const std::string& target, const std::string& link)
{
#ifdef _WIN32
  return CreateSymbolicLinkA(link.c_str(), target.c_str(), 0) != 0;
#else
  return ::symlink(target.c_str(), link.c_str()) == 0;
#endif
}

// The names in a folder (without "." and ".."), sorted.
inline std::vector<std::string> ListDir(const std::string& dir)
{
  std::vector<std::string> names;
#ifdef _WIN32
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE)
  {
    do
      names.push_back(found.cFileName);
    while (FindNextFileA(h, &found));
    FindClose(h);
  }
#else
  if (DIR* d = opendir(dir.c_str()))
  {
    while (dirent* e = readdir(d))
      names.push_back(e->d_name);
    closedir(d);
  }
#endif
  std::vector<std::string> result;
  for (const std::string& n : names)
    if (n != "." && n != "..")
      result.push_back(n);
  std::sort(result.begin(), result.end());
  return result;
}
