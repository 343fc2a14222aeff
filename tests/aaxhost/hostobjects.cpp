// The capture of the plug-in's standard output.
#include "hostobjects.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace host {

StdoutCapture::StdoutCapture()
{
  char dir[MAX_PATH], path[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, dir) || !GetTempFileNameA(dir, "aax", 0, path))
    return;
  mPath = path;
  int fd = _open(path, _O_WRONLY | _O_BINARY | _O_TRUNC);
  if (fd < 0)
    return;
  std::fflush(stdout);
  mSaved = _dup(1);
  if (mSaved < 0 || _dup2(fd, 1) != 0)
  {
    if (mSaved >= 0)
      _close(mSaved);
    mSaved = -1;
    _close(fd);
    return;
  }
  _close(fd);
  mReader = std::fopen(path, "rb");
}

StdoutCapture::~StdoutCapture()
{
  if (mSaved >= 0)
  {
    std::fflush(stdout);
    _dup2(mSaved, 1);
    _close(mSaved);
  }
  if (mReader)
    std::fclose((FILE*)mReader);
  if (!mPath.empty())
    DeleteFileA(mPath.c_str());
}

std::string StdoutCapture::Take()
{
  std::string out;
  if (!mReader)
    return out;
  std::fflush(stdout);
  FILE* f = (FILE*)mReader;
  // A seek forgets the end of file the last read met (the C library keeps it per descriptor).
  std::fseek(f, 0, SEEK_CUR);
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof(buf), f)) > 0)
    out.append(buf, got);
  std::clearerr(f);
  return out;
}

} // namespace host
