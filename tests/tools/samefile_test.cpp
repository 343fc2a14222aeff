// The check that a program's output is not one of its inputs: by the file's identity, so links
// and other spellings of a path are caught, and a different file with the same bytes is not.
#include "tools/common/samefile.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <cctype>

namespace
{
// How the second path of a case names (or does not name) the file "in.wav".
enum class Second
{
  SamePath,
  DotSegments,   // <dir>/./sub/../in.wav
  OtherCase,     // IN.WAV (Windows: the same file)
  HardLink,
  SymLink,
  CopyOfIt,      // another file with the same bytes
  Missing,       // a file that does not exist yet
  TheFolder,     // the folder that holds it
};

struct Case
{
  const char* name;
  Second second;
  bool same;
};

const Case kCases[] = {
    {"the same path", Second::SamePath, true},
    {"the path through . and ..", Second::DotSegments, true},
#ifdef _WIN32
    {"the path in upper case", Second::OtherCase, true},
#endif
    {"a hard link", Second::HardLink, true},
    {"a symbolic link", Second::SymLink, true},
    {"a copy with the same bytes", Second::CopyOfIt, false},
    {"a file not yet there", Second::Missing, false},
    {"the folder that holds it", Second::TheFolder, false},
};

std::string Upper(std::string s)
{
  for (char& c : s)
    c = (char)std::toupper((unsigned char)c);
  return s;
}

TEST(SameFile, TellsOneFileByItsIdentityNotByItsPath)
{
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    ASSERT_FALSE(scratch.Dir().empty());
    const std::string sep = ScratchDir::kSep;
    const std::string in = scratch.Path("in.wav");
    ASSERT_TRUE(WriteBytes(in, "RIFF input bytes"));
    std::string second;
    switch (c.second)
    {
    case Second::SamePath:
      second = in;
      break;
    case Second::DotSegments:
      scratch.Path("sub");
#ifdef _WIN32
      ASSERT_TRUE(CreateDirectoryA((scratch.Dir() + sep + "sub").c_str(), nullptr));
#else
      ASSERT_EQ(0, mkdir((scratch.Dir() + sep + "sub").c_str(), 0700));
#endif
      second = scratch.Dir() + sep + "." + sep + "sub" + sep + ".." + sep + "in.wav";
      break;
    case Second::OtherCase:
      second = scratch.Dir() + sep + Upper("in.wav");
      break;
    case Second::HardLink:
      second = scratch.Path("hard.wav");
      ASSERT_TRUE(MakeHardLink(in, second));
      break;
    case Second::SymLink:
      second = scratch.Path("soft.wav");
#ifdef _WIN32
      // Windows makes one only with the privilege for it, and wine's call answers success but
      // makes none: the case needs a link that reads as the file.
      if (!MakeSymLink(in, second) || ReadBytes(second) != ReadBytes(in))
      {
        std::printf("[   NOTE   ] no symbolic link can be made here: that case is left out\n");
        continue;
      }
#else
      ASSERT_TRUE(MakeSymLink(in, second));
#endif
      break;
    case Second::CopyOfIt:
      second = scratch.Path("copy.wav");
      ASSERT_TRUE(WriteBytes(second, ReadBytes(in)));
      break;
    case Second::Missing:
      second = scratch.Dir() + sep + "out.wav";
      break;
    case Second::TheFolder:
      second = scratch.Dir();
      break;
    }
    EXPECT_EQ(c.same, IsSameFile(second, in)) << second;
    EXPECT_EQ(c.same, IsSameFile(in, second)) << second;
    const std::string refusal = OutputOverwritesInput(second, {in});
    EXPECT_EQ(c.same, !refusal.empty()) << refusal;
  }
}

TEST(SameFile, TheRefusalNamesTheOutputAndTheInputItWouldDestroy)
{
  ScratchDir scratch;
  const std::string dll = scratch.Path("plugin.dll"), in = scratch.Path("in.wav"), link = scratch.Path("link.dll");
  ASSERT_TRUE(WriteBytes(dll, "MZ"));
  ASSERT_TRUE(WriteBytes(in, "RIFF"));
  ASSERT_TRUE(MakeHardLink(dll, link));
  // Every input is checked, not only the first.
  const std::string refusal = OutputOverwritesInput(link, {in, dll});
  EXPECT_NE(std::string::npos, refusal.find(link)) << refusal;
  EXPECT_NE(std::string::npos, refusal.find("the same file as the input " + dll)) << refusal;
  EXPECT_NE(std::string::npos, refusal.find("destroy")) << refusal;
  EXPECT_EQ("", OutputOverwritesInput(scratch.Dir() + ScratchDir::kSep + "new.wav", {in, dll}));
  // Nothing was written.
  EXPECT_EQ("MZ", ReadBytes(dll));
  EXPECT_EQ("RIFF", ReadBytes(in));
}

} // namespace
