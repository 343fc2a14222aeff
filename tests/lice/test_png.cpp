// PNG decoding from memory: good files of every colour type, and truncated and corrupt data.
#include "platform/lice/lice.h"
#include "tests/lice/lice_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the AddressSanitizer runtime (g++ ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#define TOLVANE_WATCH_MALLOC 1
#endif

using namespace lice_test;

namespace
{
std::vector<unsigned char> ReadFile(const std::string& path)
{
  std::vector<unsigned char> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  unsigned char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return data;
}

std::vector<unsigned char> CorpusFile(const char* name)
{
  std::vector<unsigned char> data = ReadFile(std::string(TOLVANE_LICE_CORPUS_DIR) + "/" + name);
  EXPECT_FALSE(data.empty()) << "missing test file " << name;
  return data;
}

std::unique_ptr<LICE_MemBitmap> Decode(const std::vector<unsigned char>& data)
{
  return std::unique_ptr<LICE_MemBitmap>(LICE_LoadPNGFromMemory(data.data(), data.size()));
}

uint32_t Crc32(const unsigned char* p, size_t n)
{
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i)
  {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

void PutBE32(unsigned char* p, uint32_t v)
{
  p[0] = (unsigned char)(v >> 24);
  p[1] = (unsigned char)(v >> 16);
  p[2] = (unsigned char)(v >> 8);
  p[3] = (unsigned char)v;
}

// Rewrites the width and height in the IHDR chunk (bytes 16..23) and fixes its CRC.
std::vector<unsigned char> WithSize(std::vector<unsigned char> png, uint32_t w, uint32_t h)
{
  PutBE32(&png[16], w);
  PutBE32(&png[20], h);
  PutBE32(&png[29], Crc32(&png[12], 17));
  return png;
}

// The pixels the corpus generator gives the RGBA test image (see make_png_corpus.py).
LICE_pixel CorpusRgba(int x, int y)
{
  static const int alphas[4] = {255, 128, 0, 200};
  return LICE_RGBA(x * 40 % 256, y * 60 % 256, (x + y) * 25 % 256, alphas[(x + y) % 4]);
}
} // namespace

TEST(LicePng, DecodesEveryColourTypeToArgb)
{
  auto rgba = Decode(CorpusFile("rgba8_4x3.png"));
  ASSERT_TRUE(rgba);
  ASSERT_EQ(4, rgba->GetWidth());
  ASSERT_EQ(3, rgba->GetHeight());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(Hex(CorpusRgba(x, y)), Hex(LICE_GetPixel(rgba.get(), x, y))) << x << "," << y;

  auto rgb = Decode(CorpusFile("rgb8_3x2.png"));
  ASSERT_TRUE(rgb);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(Hex(CorpusRgba(x, y) | 0xff000000u), Hex(LICE_GetPixel(rgb.get(), x, y)));

  auto grey = Decode(CorpusFile("grey8_5x1.png"));
  ASSERT_TRUE(grey);
  ASSERT_EQ(5, grey->GetWidth());
  const int greys[5] = {0, 64, 128, 192, 255};
  for (int x = 0; x < 5; ++x)
    EXPECT_EQ(Hex(LICE_RGBA(greys[x], greys[x], greys[x], 255)), Hex(LICE_GetPixel(grey.get(), x, 0)));

  auto greyA = Decode(CorpusFile("greya8_2x2.png"));
  ASSERT_TRUE(greyA);
  EXPECT_EQ(Hex(LICE_RGBA(10, 10, 10, 255)), Hex(LICE_GetPixel(greyA.get(), 0, 0)));
  EXPECT_EQ(0, LICE_GETA(LICE_GetPixel(greyA.get(), 1, 0)));
  EXPECT_EQ(Hex(LICE_RGBA(30, 30, 30, 128)), Hex(LICE_GetPixel(greyA.get(), 0, 1)));

  // Palette of red, green (transparent), blue, white at two bits per pixel.
  auto pal = Decode(CorpusFile("pal2_4x2.png"));
  ASSERT_TRUE(pal);
  ASSERT_EQ(4, pal->GetWidth());
  EXPECT_EQ(Hex(0xffff0000u), Hex(LICE_GetPixel(pal.get(), 0, 0)));
  EXPECT_EQ(0, LICE_GETA(LICE_GetPixel(pal.get(), 1, 0)));
  EXPECT_EQ(Hex(0xff0000ffu), Hex(LICE_GetPixel(pal.get(), 2, 0)));
  EXPECT_EQ(Hex(0xffffffffu), Hex(LICE_GetPixel(pal.get(), 3, 0)));
  EXPECT_EQ(Hex(0xffffffffu), Hex(LICE_GetPixel(pal.get(), 0, 1)));
  EXPECT_EQ(Hex(0xffff0000u), Hex(LICE_GetPixel(pal.get(), 3, 1)));

  // 16 bits per channel: the extremes survive the conversion to 8 bits.
  auto deep = Decode(CorpusFile("rgba16_2x2.png"));
  ASSERT_TRUE(deep);
  EXPECT_EQ(Hex(0xffff0000u), Hex(LICE_GetPixel(deep.get(), 0, 0)));
  EXPECT_EQ(Hex(0xff00ff00u), Hex(LICE_GetPixel(deep.get(), 1, 0)));
  EXPECT_EQ(Hex(0xff0000ffu), Hex(LICE_GetPixel(deep.get(), 0, 1)));

  auto bit = Decode(CorpusFile("grey1_1x1.png"));
  ASSERT_TRUE(bit);
  EXPECT_EQ(Hex(0xffffffffu), Hex(LICE_GetPixel(bit.get(), 0, 0)));

  // Interlaced: the same pixels as the plain layout.
  auto adam7 = Decode(CorpusFile("rgba8_8x8_adam7.png"));
  ASSERT_TRUE(adam7);
  ASSERT_EQ(8, adam7->GetWidth());
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(Hex(CorpusRgba(x, y)), Hex(LICE_GetPixel(adam7.get(), x, y))) << x << "," << y;

  auto filtered = Decode(CorpusFile("rgb8_16x16_filters.png"));
  ASSERT_TRUE(filtered);
  EXPECT_EQ(16, filtered->GetWidth());
  EXPECT_EQ(16, filtered->GetHeight());
}

TEST(LicePng, EncodeDecodeRoundTripIsExact)
{
  LICE_MemBitmap bm(37, 23);
  FillNoise(&bm, 60);
  std::vector<unsigned char> png;
  ASSERT_TRUE(LICE_EncodePNG(&bm, &png));
  auto back = Decode(png);
  ASSERT_TRUE(back);
  EXPECT_EQ(Pixels(bm), Pixels(*back));

  LICE_MemBitmap empty;
  EXPECT_FALSE(LICE_EncodePNG(&empty, &png));
  EXPECT_TRUE(png.empty());
  EXPECT_FALSE(LICE_EncodePNG(nullptr, &png));
  EXPECT_FALSE(LICE_EncodePNG(&bm, nullptr));
}

TEST(LicePng, RejectsShortAndForeignData)
{
  std::vector<unsigned char> good = CorpusFile("rgba8_4x3.png");
  EXPECT_EQ(nullptr, LICE_LoadPNGFromMemory(nullptr, 100));
  EXPECT_EQ(nullptr, LICE_LoadPNGFromMemory(good.data(), 0));
  EXPECT_EQ(nullptr, LICE_LoadPNGFromMemory(good.data(), 7));
  EXPECT_EQ(nullptr, LICE_LoadPNGFromMemory(good.data(), 8)); // signature only
  const char* notPng = "GIF89a\x01\x00\x01\x00\x00\x00\x00";
  EXPECT_EQ(nullptr, LICE_LoadPNGFromMemory(notPng, 13));
  for (size_t i = 0; i < 8; ++i)
  {
    std::vector<unsigned char> bad = good;
    bad[i] ^= 0x20;
    EXPECT_EQ(nullptr, Decode(bad)) << "signature byte " << i;
  }
}

TEST(LicePng, TruncatedDataNeverDecodesAPartialImage)
{
  for (const char* name : {"rgba8_4x3.png", "rgba8_8x8_adam7.png", "pal2_4x2.png", "rgb8_16x16_filters.png"})
  {
    std::vector<unsigned char> good = CorpusFile(name);
    ASSERT_GT(good.size(), 12u);
    // Everything up to the end of the image data: no image.
    const size_t iendStart = good.size() - 12;
    for (size_t n = 0; n < iendStart; ++n)
    {
      std::vector<unsigned char> cut(good.begin(), good.begin() + (long)n);
      EXPECT_EQ(nullptr, Decode(cut)) << name << " cut to " << n << " bytes";
    }
    // Only the closing chunk missing or cut: the image is whole, so either answer is sound,
    // but a decoded image has the full size.
    for (size_t n = iendStart; n < good.size(); ++n)
    {
      std::vector<unsigned char> cut(good.begin(), good.begin() + (long)n);
      auto bm = Decode(cut);
      if (bm) { EXPECT_EQ(Decode(good)->GetWidth(), bm->GetWidth()); }
    }
  }
}

TEST(LicePng, CorruptDataFailsCleanly)
{
  std::vector<unsigned char> good = CorpusFile("rgba8_4x3.png");

  // Header CRC wrong.
  std::vector<unsigned char> badCrc = good;
  badCrc[29] ^= 0xff;
  EXPECT_EQ(nullptr, Decode(badCrc));

  // Sizes that would need huge allocations are refused before any pixel memory is taken:
  // above the per-side limit, above the pixel-count limit, and libpng's own limits.
  EXPECT_EQ(nullptr, Decode(WithSize(good, LICE_MAX_DIMENSION + 1, 1)));
  EXPECT_EQ(nullptr, Decode(WithSize(good, 1, LICE_MAX_DIMENSION + 1)));
  EXPECT_EQ(nullptr, Decode(WithSize(good, LICE_MAX_DIMENSION, LICE_MAX_DIMENSION)));
  EXPECT_EQ(nullptr, Decode(WithSize(good, 0x7fffffffu, 0x7fffffffu)));
  EXPECT_EQ(nullptr, Decode(WithSize(good, 0, 3)));
  // Image data too short for the size the header claims.
  EXPECT_EQ(nullptr, Decode(WithSize(good, 64, 64)));

  // Every single-byte corruption of a file: no crash, no overrun (sanitizers), and whatever
  // decodes keeps the header's small size.
  for (const char* name : {"rgba8_4x3.png", "pal2_4x2.png", "rgba8_8x8_adam7.png"})
  {
    std::vector<unsigned char> file = CorpusFile(name);
    for (size_t i = 8; i < file.size(); ++i)
      for (unsigned char flip : {0x01, 0x80, 0xff})
      {
        std::vector<unsigned char> bad = file;
        bad[i] ^= flip;
        auto bm = Decode(bad);
        if (bm)
        {
          EXPECT_LE(bm->GetWidth(), 16) << name << " byte " << i;
          EXPECT_LE(bm->GetHeight(), 16) << name << " byte " << i;
        }
      }
  }
}

namespace
{
// The largest single malloc made while a watch is running (the sanitizer builds only; elsewhere
// nothing is watched and the answer is 0).
std::atomic<bool> gWatching{false};
std::atomic<size_t> gLargestAllocation{0};

#ifdef TOLVANE_WATCH_MALLOC
void OnMalloc(const volatile void*, size_t size)
{
  if (!gWatching.load(std::memory_order_relaxed)) return;
  size_t seen = gLargestAllocation.load(std::memory_order_relaxed);
  while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size)) {}
}
void OnFree(const volatile void*) {}
#endif

template <typename F> size_t LargestAllocationDuring(F&& f)
{
#ifdef TOLVANE_WATCH_MALLOC
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  EXPECT_TRUE(installed);
#endif
  gLargestAllocation = 0;
  gWatching = true;
  f();
  gWatching = false;
  return gLargestAllocation;
}

// The file with a chunk inserted right after the header chunk: its length field says
// claimedLength, but only the bytes given follow it, and the data ends with them.
std::vector<unsigned char> WithOversizedChunk(const std::vector<unsigned char>& png, const char* type,
                                              uint32_t claimedLength, size_t bytesPresent)
{
  const size_t afterHeader = 8 + 12 + 13;
  std::vector<unsigned char> out(png.begin(), png.begin() + (long)afterHeader);
  unsigned char head[8];
  PutBE32(head, claimedLength);
  std::memcpy(head + 4, type, 4);
  out.insert(out.end(), head, head + 8);
  for (size_t i = 0; i < bytesPresent; ++i) out.push_back((unsigned char)(i * 7));
  return out;
}
} // namespace

// A few bytes announcing a chunk of up to 2 GB: refused without libpng reserving (and clearing)
// memory for the length the file only claims.
TEST(LicePng, AChunkLongerThanTheDataIsRefusedBeforeAnyMemoryIsTakenForIt)
{
  const std::vector<unsigned char> good = CorpusFile("pal2_4x2.png");
  struct Case
  {
    const char* type;
    uint32_t length;
    size_t present;
  } cases[] = {
    {"sPLT", 0x6700000cu, 30}, // the case a fuzzer found: ~1.7 GB taken and cleared
    {"sPLT", 0x7fffffffu, 0},  {"tEXt", 0x40000000u, 12}, {"zTXt", 0x40000000u, 12},
    {"iCCP", 0x40000000u, 12}, {"eXIf", 0x40000000u, 12}, {"prVt", 0x40000000u, 12},
    {"IDAT", 0x40000000u, 12}, {"IDAT", 100, 99},         {"tEXt", 16, 16},
  };
  for (const Case& c : cases)
  {
    const std::vector<unsigned char> bad = WithOversizedChunk(good, c.type, c.length, c.present);
    std::unique_ptr<LICE_MemBitmap> bm;
    const size_t largest = LargestAllocationDuring([&] { bm = Decode(bad); });
    EXPECT_EQ(nullptr, bm) << c.type << " claiming " << c.length << " bytes";
    EXPECT_LT(largest, (size_t)1 << 20) << c.type << " claiming " << c.length << " bytes";
  }
  // The same file with its chunks whole still decodes.
  EXPECT_TRUE(Decode(good));
}

TEST(LicePng, EditorImagesDecode)
{
  // The three images the editor ships with.
  struct Image
  {
    const char* file;
    int w, h;
  } images[] = {{"bkg.png", 600, 400}, {"knob.png", 100, 10000}, {"sync.png", 100, 600}};
  for (const Image& image : images)
  {
    std::vector<unsigned char> data = ReadFile(std::string(TOLVANE_IMG_DIR) + "/" + image.file);
    if (data.empty()) GTEST_SKIP() << "no " << image.file;
    auto bm = Decode(data);
    ASSERT_TRUE(bm) << image.file;
    EXPECT_EQ(image.w, bm->GetWidth()) << image.file;
    EXPECT_EQ(image.h, bm->GetHeight()) << image.file;
  }
}
