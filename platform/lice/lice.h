#pragma once
// Tolvane's imaging layer: 32-bit ARGB bitmaps, blits with blend modes, rectangle fills,
// one-pixel lines, fonts with single-line text, and PNG decoding from memory.
//
// Pixels are 32-bit values A << 24 | R << 16 | G << 8 | B (not premultiplied), rows top to
// bottom. In little-endian memory that is the B, G, R, A byte order of a 32-bpp Windows DIB,
// so a LICE_SysBitmap in the Windows builds is a top-down DIB section that the editor window
// copies to the screen with BitBlt from GetDeviceContext().
//
// Every drawing operation clips to the bitmaps it touches: whatever the rectangles and
// coordinates (negative, huge or inverted), nothing outside either bitmap is read or written.
// Opacity is clamped in floating point before any conversion: NaN and values at or below 0
// draw nothing, values above 1 (infinity included) act as 1.
//
// This header does not include <windows.h>: the Win32 handle types are declared the way the
// mingw-w64 headers declare them (STRICT handles).

#include <cstddef>
#include <cstdint>
#include <vector>

#ifdef _WIN32
struct HDC__;
struct HBITMAP__;
struct HFONT__;
typedef struct HDC__* HDC;
typedef struct HBITMAP__* HBITMAP;
typedef struct HFONT__* HFONT;
typedef HFONT LICE_HFONT;
#else
// Natively a font is a small deterministic description (see LICE_MakeFont).
struct LICE_NativeFont;
typedef LICE_NativeFont* LICE_HFONT;
#endif

typedef uint32_t LICE_pixel;

// ---------------------------------------------------------------------------------------------
// Pixels

inline LICE_pixel LICE_RGBA(int r, int g, int b, int a)
{
  return (LICE_pixel)(((unsigned)a & 0xffu) << 24 | ((unsigned)r & 0xffu) << 16 |
                      ((unsigned)g & 0xffu) << 8 | ((unsigned)b & 0xffu));
}
inline int LICE_GETA(LICE_pixel p) { return (int)(p >> 24) & 0xff; }
inline int LICE_GETR(LICE_pixel p) { return (int)(p >> 16) & 0xff; }
inline int LICE_GETG(LICE_pixel p) { return (int)(p >> 8) & 0xff; }
inline int LICE_GETB(LICE_pixel p) { return (int)p & 0xff; }

// Blit and fill modes: the low byte chooses the operation, LICE_BLIT_USE_ALPHA weights it by
// the source's (or the fill colour's) alpha. Unknown operations act as copy.
constexpr int LICE_BLIT_MODE_COPY = 0;  // dst = src (all four channels when not weighted by alpha)
constexpr int LICE_BLIT_MODE_ADD = 1;   // dst = min(255, dst + src)
constexpr int LICE_BLIT_MODE_DODGE = 2; // dst = dst / (1 - src), saturating
constexpr int LICE_BLIT_MODE_MASK = 0xff;
constexpr int LICE_BLIT_USE_ALPHA = 0x10000;

// Largest width or height a bitmap may have, and largest pixel count of a decoded PNG.
constexpr int LICE_MAX_DIMENSION = 16384;
constexpr long long LICE_MAX_PNG_PIXELS = 1LL << 24;

// Integer rectangle, right and bottom exclusive (the layout of a Win32 RECT).
struct LICE_Rect
{
  int left;
  int top;
  int right;
  int bottom;
};

// ---------------------------------------------------------------------------------------------
// Bitmaps

class LICE_IBitmap
{
public:
  virtual ~LICE_IBitmap() {}

  int GetWidth() const { return mWidth; }
  int GetHeight() const { return mHeight; }
  // Pixels per row (at least the width).
  int GetRowSpan() const { return mRowSpan; }
  // First pixel of the top row; null while the bitmap is 0 by 0.
  LICE_pixel* GetBits() { return mBits; }
  const LICE_pixel* GetBits() const { return mBits; }

  // Makes the bitmap w by h; the pixel contents afterwards are unspecified (zero for a new
  // allocation). Negative or zero sizes give an empty bitmap. Returns false, leaving the
  // bitmap as it was, when the size exceeds LICE_MAX_DIMENSION or the memory cannot be had.
  virtual bool Resize(int w, int h) = 0;

#ifdef _WIN32
  // The device context that holds the bitmap selected, or null for a memory bitmap.
  virtual HDC GetDeviceContext() const { return nullptr; }
#endif

  LICE_IBitmap(const LICE_IBitmap&) = delete;
  LICE_IBitmap& operator=(const LICE_IBitmap&) = delete;

protected:
  LICE_IBitmap() {}
  // Resize for a bitmap whose pixels are a block of its own from new[] (freed by its
  // destructor with delete[]).
  bool ResizeOwnPixels(int w, int h);

  LICE_pixel* mBits = nullptr;
  int mWidth = 0;
  int mHeight = 0;
  int mRowSpan = 0;
};

// Plain heap-allocated bitmap.
class LICE_MemBitmap : public LICE_IBitmap
{
public:
  LICE_MemBitmap() {}                  // 0 by 0
  LICE_MemBitmap(int w, int h);        // w by h, all pixels 0; 0 by 0 when that fails
  ~LICE_MemBitmap() override;
  bool Resize(int w, int h) override;
};

// A bitmap the system can draw into and copy from. In the Windows builds it is a top-down
// 32-bpp DIB section selected into its own memory device context; natively plain memory.
class LICE_SysBitmap : public LICE_IBitmap
{
public:
  LICE_SysBitmap(int w = 0, int h = 0); // all pixels 0; 0 by 0 when the size cannot be had
  ~LICE_SysBitmap() override;
  bool Resize(int w, int h) override;

#ifdef _WIN32
  HDC GetDeviceContext() const override { return mDC; }
  HBITMAP GetBitmapHandle() const { return mBitmap; }

private:
  HDC mDC = nullptr;
  HBITMAP mBitmap = nullptr;
  void* mOldBitmap = nullptr;
#endif
};

// ---------------------------------------------------------------------------------------------
// Drawing. A null bitmap makes every call a no-op.

// Blends the source rectangle (left, top, right, bottom; right and bottom exclusive) of src
// onto dest with its top-left corner at (dstX, dstY). Parts outside either bitmap, and empty
// or inverted rectangles, are skipped. opacity 1.0 is full strength.
//   mode 0 at opacity 1: exact copy of all four channels.
//   LICE_BLIT_USE_ALPHA: source alpha 0 or opacity 0 leaves dest bit for bit; source alpha 255
//   at opacity 1 gives dest the source's colour exactly (and alpha 255).
void LICE_Blit(LICE_IBitmap* dest, const LICE_IBitmap* src, int dstX, int dstY,
               int srcLeft, int srcTop, int srcRight, int srcBottom, float opacity, int mode);
// Same with a source rectangle; null means the whole source.
void LICE_Blit(LICE_IBitmap* dest, const LICE_IBitmap* src, int dstX, int dstY,
               const LICE_Rect* srcRect, float opacity, int mode);

// Blends the colour over the rectangle at (x, y), w by h, clipped to dest. With
// LICE_BLIT_USE_ALPHA the colour's own alpha weights the blend.
void LICE_FillRect(LICE_IBitmap* dest, int x, int y, int w, int h, LICE_pixel colour,
                   float opacity, int mode);

// Fills the whole bitmap with one pixel value (exact copy).
void LICE_Clear(LICE_IBitmap* dest, LICE_pixel colour);

// One-pixel line from (x1, y1) to (x2, y2), both ends included, each pixel blended like a
// one-pixel fill and clipped to dest. Anti-aliasing is not offered; antiAlias is ignored.
void LICE_Line(LICE_IBitmap* dest, int x1, int y1, int x2, int y2, LICE_pixel colour,
               float opacity, int mode, bool antiAlias);

// Pixel access, for tests and tools: 0 / nothing outside the bitmap.
LICE_pixel LICE_GetPixel(const LICE_IBitmap* bm, int x, int y);
void LICE_PutPixel(LICE_IBitmap* bm, int x, int y, LICE_pixel colour);

// ---------------------------------------------------------------------------------------------
// PNG

// Decodes a PNG image held in memory into a new LICE_MemBitmap (non-premultiplied ARGB; grey,
// palette, 16-bit and interlaced images are converted). The caller owns the result. Returns
// null for fewer than 8 bytes, a missing PNG signature, an image wider or higher than
// LICE_MAX_DIMENSION or of more than LICE_MAX_PNG_PIXELS pixels, a chunk longer than the data
// that holds it, or any decoding failure.
LICE_MemBitmap* LICE_LoadPNGFromMemory(const void* data, size_t length);

// Encodes a bitmap as an 8-bit RGBA PNG (for tests and tools). False for an empty bitmap or
// an encoding failure; out is then left empty.
bool LICE_EncodePNG(const LICE_IBitmap* bm, std::vector<unsigned char>* out);

// ---------------------------------------------------------------------------------------------
// Fonts and text

// Text flags: the Windows DrawText values, plus LICE_DT_USEFGALPHA.
constexpr unsigned LICE_DT_TOP = 0x0;
constexpr unsigned LICE_DT_LEFT = 0x0;
constexpr unsigned LICE_DT_CENTER = 0x1;
constexpr unsigned LICE_DT_RIGHT = 0x2;
constexpr unsigned LICE_DT_VCENTER = 0x4;
constexpr unsigned LICE_DT_BOTTOM = 0x8;
constexpr unsigned LICE_DT_SINGLELINE = 0x20;
constexpr unsigned LICE_DT_NOCLIP = 0x100;
constexpr unsigned LICE_DT_CALCRECT = 0x400;
constexpr unsigned LICE_DT_NOPREFIX = 0x800;
constexpr unsigned LICE_DT_USEFGALPHA = 0x40000000; // blend the text with the colour's alpha

// Flags of LICE_CachedFont::SetFromHFont.
constexpr int LICE_FONT_FLAG_OWNS_HFONT = 0x200;   // the cached font deletes the handle with itself
constexpr int LICE_FONT_FLAG_FORCE_NATIVE = 0x400; // draw with the system's own text renderer

class LICE_IFont
{
public:
  virtual ~LICE_IFont() {}
  virtual void SetTextColour(LICE_pixel colour) = 0;
  virtual LICE_pixel GetTextColour() const = 0;
  // Draws length characters of text (-1: up to the terminating zero) into rect of dest with
  // the given flags (single-line layout: DT_CENTER / DT_RIGHT horizontally, DT_VCENTER /
  // DT_BOTTOM vertically; without DT_NOCLIP the text is clipped to rect). With
  // LICE_DT_CALCRECT nothing is drawn (dest may be null) and rect's right and bottom become
  // left + text width and top + text height. Returns the text height, 0 when nothing could be
  // laid out (no font, null text or rect).
  virtual int DrawTextIn(LICE_IBitmap* dest, const char* text, int length, LICE_Rect* rect,
                         unsigned flags) = 0;
};

// A font made from a system font handle. New, it has no font and draws nothing.
class LICE_CachedFont : public LICE_IFont
{
public:
  LICE_CachedFont();
  ~LICE_CachedFont() override;

  // Takes the font handle (see LICE_FONT_FLAG_*). A handle owned from an earlier call is
  // deleted first.
  void SetFromHFont(LICE_HFONT font, int flags);
  LICE_HFONT GetHFont() const { return mFont; }

  void SetTextColour(LICE_pixel colour) override { mColour = colour; }
  LICE_pixel GetTextColour() const override { return mColour; }
  int DrawTextIn(LICE_IBitmap* dest, const char* text, int length, LICE_Rect* rect,
                 unsigned flags) override;

  LICE_CachedFont(const LICE_CachedFont&) = delete;
  LICE_CachedFont& operator=(const LICE_CachedFont&) = delete;

private:
  LICE_HFONT mFont = nullptr;
  int mFlags = 0;
  LICE_pixel mColour = 0xff000000u;
#ifdef _WIN32
  // Scratch DIB for text drawn by coverage (into a memory bitmap, or with the colour's alpha).
  HDC mScratchDC = nullptr;
  HBITMAP mScratchBitmap = nullptr;
  void* mScratchOld = nullptr;
  LICE_pixel* mScratchBits = nullptr;
  int mScratchWidth = 0;
  int mScratchHeight = 0;
#endif
};

// What a system font is made from: the arguments of the Win32 CreateFontA, in its order.
struct LICE_FontDesc
{
  int height = 12;         // > 0 cell height, < 0 character height, 0 default (12)
  int width = 0;
  int escapement = 0;      // tenths of a degree
  int orientation = 0;
  int weight = 400;        // 700 bold
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int charSet = 0;
  int outPrecision = 0;
  int clipPrecision = 0;
  int quality = 0;
  int pitchAndFamily = 0;
  const char* face = "Arial";
};

// Makes a system font (CreateFontA in the Windows builds); null on failure. Natively it makes
// a deterministic font for layout tests: every character is advance = max(1, (h + 1) / 2)
// pixels wide (one more when weight >= 700) and the text is h = |height| pixels high (12 for
// height 0); each character other than a space is drawn as a solid box advance - 1 wide and h
// high. Natively creation fails for a null or empty face.
LICE_HFONT LICE_MakeFont(const LICE_FontDesc& desc);
// Deletes a font handle that no LICE_CachedFont owns.
void LICE_DeleteFont(LICE_HFONT font);
// Test hook: while set, LICE_MakeFont fails in every build.
void LICE_SetFontCreationBlocked(bool blocked);
