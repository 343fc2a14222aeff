// The one reading of a WAV file's samples (tools/common/wavsamples.h), which tolvane-render and
// the hosts' reader share: each format gives the floats its rule gives, bit for bit, whichever
// program reads it; the formats no program reads are refused by name.
#include "tools/common/wavsamples.h"

#include "scratch.h"
#include "wavchunks.h"
#include "wavfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

uint32_t Bits(float f)
{
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

std::string DoubleBytes(double d)
{
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return LittleEndian(b, 8);
}

std::string FloatBytes(float f) { return LittleEndian(Bits(f), 4); }

// A stereo file: fmt (tag, bits; or an extensible fmt chunk with that sub-format), the samples.
std::string Stereo(uint16_t tag, uint16_t bits, const std::string& samples, bool extensible = false)
{
  std::string fmt = FmtBody(44100, 2, extensible ? 0xFFFE : tag, bits);
  if (extensible)
    fmt += LittleEndian(22, 2) + LittleEndian(bits, 2) + LittleEndian(3, 4) + LittleEndian(tag, 2) +
           std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  return Riff({Chunk("fmt ", fmt), Chunk("data", samples)});
}

struct FormatCase
{
  const char* name;
  std::string bytes;
  std::vector<float> expected; // what each sample must read as, worked out by hand
};

std::vector<FormatCase> FormatCases()
{
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  return {
      {"8-bit PCM", Stereo(1, 8, std::string("\x00\xFF\x80\x81\x7F\x40", 6)),
       {-1.0f, 127.0f / 128, 0.0f, 1.0f / 128, -1.0f / 128, -0.5f}},
      {"16-bit PCM", Stereo(1, 16, LittleEndian(0x8000, 2) + LittleEndian(0x7FFF, 2) + LittleEndian(1, 2) +
                                       LittleEndian(0xFFFF, 2)),
       {-1.0f, 32767.0f / 32768, 1.0f / 32768, -1.0f / 32768}},
      {"24-bit PCM", Stereo(1, 24, LittleEndian(0x800000, 3) + LittleEndian(0x7FFFFF, 3) + LittleEndian(1, 3) +
                                       LittleEndian(0xC00000, 3)),
       {-1.0f, 8388607.0f / 8388608, 1.0f / 8388608, -0.5f}},
      // 2^31 - 1 is nearer 1 than any float below it; above 0.5 the floats are 2^-24 = 128 / 2^31
      // apart, so 0x4000003F / 2^31 = 0.5 + 63 / 2^31 is nearer 0.5 and 0x40000041 nearer
      // 0.5 + 2^-24.
      {"32-bit PCM",
       Stereo(1, 32, LittleEndian(0x80000000u, 4) + LittleEndian(0x7FFFFFFFu, 4) + LittleEndian(1, 4) +
                         LittleEndian(0x4000003Fu, 4) + LittleEndian(0x40000041u, 4) + LittleEndian(0xFFFFFFFFu, 4)),
       {-1.0f, 1.0f, std::ldexp(1.0f, -31), 0.5f, 0.5f + std::ldexp(1.0f, -24), -std::ldexp(1.0f, -31)}},
      {"32-bit float", Stereo(3, 32, FloatBytes(0.1f) + FloatBytes(-2.5f) + FloatBytes(inf) + FloatBytes(nan)),
       {0.1f, -2.5f, inf, nan}},
      // Rounded once to the nearest float: 0.1, a value just past halfway between two floats,
      // one too small for any float, one too large.
      {"64-bit float",
       Stereo(3, 64, DoubleBytes(0.1) + DoubleBytes(1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -40)) +
                         DoubleBytes(1e-300) + DoubleBytes(-1e300)),
       {0.1f, 1.0f + std::ldexp(1.0f, -23), 0.0f, -inf}},
      {"64-bit float, extensible fmt chunk", Stereo(3, 64, DoubleBytes(-0.75) + DoubleBytes(0.3), true),
       {-0.75f, 0.3f}},
      {"24-bit PCM, extensible fmt chunk", Stereo(1, 24, LittleEndian(0x400000, 3) + LittleEndian(0xFFFFFF, 3), true),
       {0.5f, -1.0f / 8388608}},
  };
}

// Both programs' readings: the hosts' (ReadWav) and the block reader tolvane-render uses (here
// a frame at a time, so the blocks are cut everywhere).
TEST(WavSamples, EachFormatReadsAsItsRuleBitForBitInEveryReader)
{
  for (const FormatCase& c : FormatCases())
  {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string path = scratch.Path("in.wav");
    ASSERT_TRUE(WriteBytes(path, c.bytes));
    std::string error;
    WavData host;
    ASSERT_TRUE(ReadWav(path, host, error)) << error;
    WavSampleReader reader;
    ASSERT_EQ(WavOpen::Ok, reader.Open(path, error)) << error;
    ASSERT_EQ(2, reader.Channels());
    ASSERT_EQ(c.expected.size() / 2, reader.Frames());
    std::vector<float> blocks;
    for (;;)
    {
      float frame[2];
      size_t got = 0;
      ASSERT_TRUE(reader.Read(frame, 1, got, error)) << error;
      if (got == 0)
        break;
      blocks.insert(blocks.end(), frame, frame + 2);
    }
    ASSERT_EQ(c.expected.size(), host.samples.size());
    ASSERT_EQ(c.expected.size(), blocks.size());
    for (size_t i = 0; i < c.expected.size(); ++i)
    {
      SCOPED_TRACE(i);
      EXPECT_EQ(Bits(c.expected[i]), Bits(host.samples[i])) << c.expected[i] << " against " << host.samples[i];
      EXPECT_EQ(Bits(c.expected[i]), Bits(blocks[i])) << c.expected[i] << " against " << blocks[i];
    }
  }
}

TEST(WavSamples, FormatsNoProgramReadsAreRefusedByName)
{
  const struct Case
  {
    const char* name;
    uint16_t tag, bits;
    const char* fault;
  } cases[] = {
      {"A-law", 6, 8, "format tag 6, 8 bits"},
      {"16-bit float", 3, 16, "format tag 3, 16 bits"},
      {"20-bit PCM", 1, 20, "format tag 1, 20 bits"},
      {"ADPCM", 2, 4, "format tag 2, 4 bits"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string path = scratch.Path("in.wav");
    ASSERT_TRUE(WriteBytes(path, Stereo(c.tag, c.bits, std::string(16, '\x01'))));
    std::string error;
    WavData host;
    EXPECT_FALSE(ReadWav(path, host, error));
    EXPECT_NE(std::string::npos, error.find(path + ": unsupported sample format (" + c.fault)) << error;
    EXPECT_NE(std::string::npos, error.find(kWavSampleFormatsRead)) << error;
    WavSampleReader reader;
    EXPECT_EQ(WavOpen::Refused, reader.Open(path, error));
  }
}

// A folder or an empty file given as input is named as such by the reader of every render
// program (and so by tolvane-render and the hosts' render modes), not taken for a file of
// another format.
TEST(WavSamples, AFolderOrAnEmptyFileIsNamedAsSuch)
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
    const std::string path = scratch.Path("in.wav");
    if (c.folder)
    {
#ifdef _WIN32
      ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
#else
      ASSERT_EQ(0, mkdir(path.c_str(), 0700));
#endif
    }
    else
    {
      ASSERT_TRUE(WriteBytes(path, ""));
    }
    const std::string message = "cannot read " + path + ": " + c.says;
    std::string error;
    WavSampleReader reader;
    EXPECT_EQ(WavOpen::Refused, reader.Open(path, error));
    EXPECT_EQ(message, error);
    EXPECT_EQ(nullptr, reader.File());
    WavData host;
    error.clear();
    EXPECT_FALSE(ReadWav(path, host, error));
    EXPECT_EQ(message, error);
  }
}

} // namespace
