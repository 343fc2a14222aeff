// The editor's drawing primitives (into the canvas during a paint pass), its film strips and
// its use of the process-wide image and font caches.
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

#include "framework/igraphics.h"
#include "framework/igraphicscache.h"
#include "framework/iplugassert.h"
#include "platform/lice/lice.h"

namespace
{
// The imaging kit's mode and opacity for a blend; no blend is an alpha-weighted copy at full
// opacity.
void BlendToMode(const IPaintBlend* blend, int* mode, float* opacity)
{
  if (!blend)
  {
    *mode = LICE_BLIT_USE_ALPHA | LICE_BLIT_MODE_COPY;
    *opacity = 1.0f;
    return;
  }
  *opacity = blend->mOpacity;
  switch (blend->mBlendMode)
  {
    case kModeOpaqueCopy: *mode = LICE_BLIT_MODE_COPY; break;
    case kModeAdditive: *mode = LICE_BLIT_USE_ALPHA | LICE_BLIT_MODE_ADD; break;
    case kModeColourDodge: *mode = LICE_BLIT_USE_ALPHA | LICE_BLIT_MODE_DODGE; break;
    default: *mode = LICE_BLIT_USE_ALPHA | LICE_BLIT_MODE_COPY; break;
  }
}

// A 64-bit coordinate held to the int range.
int ToIntHeld(int64_t v)
{
  return int(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}

// The DrawText flags of a style.
unsigned TextFlags(const ITextStyle* style)
{
  unsigned flags = LICE_DT_NOCLIP | LICE_DT_SINGLELINE | LICE_DT_VCENTER;
  if ((style->mTextColour.mAlpha & 0xff) < 255) flags |= LICE_DT_USEFGALPHA;
  if (style->mJustify == kJustifyMiddle) flags |= LICE_DT_CENTER;
  else if (style->mJustify != kJustifyStart) flags |= LICE_DT_RIGHT;
  return flags;
}

// The Windows font quality for a smoothing choice.
int FontQuality(int smoothing)
{
  switch (smoothing)
  {
    case kSmoothDefault: return 0;      // DEFAULT_QUALITY
    case kSmoothNone: return 3;         // NONANTIALIASED_QUALITY
    case kSmoothAntialiased: return 4;  // ANTIALIASED_QUALITY
    case kSmoothClearType: return 5;    // CLEARTYPE_QUALITY
    default: return 3;
  }
}

// The escapement of a style's angle in tenths of a degree. An angle whose tenths do not fit in
// an int is taken within one turn first: the text runs in the same direction.
int FontEscapement(int angle)
{
  if (angle > INT_MAX / 10 || angle < INT_MIN / 10) angle %= 360;
  return angle * 10;
}
}  // namespace

// ---- Drawing primitives ----

bool IGraphics::PaintBitmapArea(IFilmStrip* strip, IBounds* area, int srcX, int srcY, const IPaintBlend* blend)
{
  if (!strip || !area || !strip->mImage || !mCanvas) return true;
  IBounds clip = area->IntersectionWith(mPaintArea);
  if (clip.IsEmpty()) return true;
  // The source corner moves with the clip; a corner outside the int range lies outside any
  // image, so nothing would be drawn.
  int64_t sx = int64_t(srcX) + (int64_t(clip.mLeft) - area->mLeft);
  int64_t sy = int64_t(srcY) + (int64_t(clip.mTop) - area->mTop);
  int64_t w = int64_t(clip.mRight) - clip.mLeft;
  int64_t h = int64_t(clip.mBottom) - clip.mTop;
  if (w <= 0 || h <= 0) return true;
  if (sx < INT_MIN || sx > INT_MAX || sy < INT_MIN || sy > INT_MAX) return true;
  int mode;
  float opacity;
  BlendToMode(blend, &mode, &opacity);
  LICE_Blit(mCanvas, strip->mImage, clip.mLeft, clip.mTop, int(sx), int(sy), ToIntHeld(sx + w), ToIntHeld(sy + h),
            opacity, mode);
  return true;
}

bool IGraphics::PaintFilmStripFrame(IFilmStrip* strip, IBounds* area, int frame, const IPaintBlend* blend)
{
  if (!strip) return true;
  const int n = strip->mFrameCount;
  int x = 0, y = 0;
  if (n >= 2 && frame >= 2)
  {
    const double dimension = strip->mFramesHorizontal ? strip->mPixelWidth : strip->mPixelHeight;
    const double offset = (dimension * (double(frame) - 1.0)) / double(n) + 0.5;
    // A frame past the end of the strip lies outside the image: there is nothing to draw.
    if (!(offset >= 0.0) || offset >= dimension) return true;
    (strip->mFramesHorizontal ? x : y) = int(offset);
  }
  return PaintBitmapArea(strip, area, x, y, blend);
}

bool IGraphics::FillBounds(IArgb* colour, IBounds* area, const IPaintBlend* blend)
{
  if (!colour || !area || !mCanvas) return true;
  int mode;
  float opacity;
  BlendToMode(blend, &mode, &opacity);
  // Only the part on the canvas can be filled; taking it first keeps every width and height
  // inside the int range, whatever the rectangle.
  const int64_t left = area->mLeft > 0 ? area->mLeft : 0;
  const int64_t top = area->mTop > 0 ? area->mTop : 0;
  const int64_t right = area->mRight < mCanvas->GetWidth() ? area->mRight : mCanvas->GetWidth();
  const int64_t bottom = area->mBottom < mCanvas->GetHeight() ? area->mBottom : mCanvas->GetHeight();
  if (right <= left || bottom <= top) return true;
  LICE_FillRect(mCanvas, int(left), int(top), int(right - left), int(bottom - top), colour->ToPixel(), opacity, mode);
  return true;
}

bool IGraphics::OutlineBounds(IBounds* area)
{
  if (!area || !mCanvas) return true;
  const LICE_pixel green = IArgb(255, 0, 255, 0).ToPixel();
  const IBounds& r = *area;
  LICE_Line(mCanvas, r.mLeft, r.mTop, r.mRight, r.mTop, green, 1.0f, LICE_BLIT_MODE_COPY, false);
  LICE_Line(mCanvas, r.mLeft, r.mBottom, r.mRight, r.mBottom, green, 1.0f, LICE_BLIT_MODE_COPY, false);
  LICE_Line(mCanvas, r.mLeft, r.mTop, r.mLeft, r.mBottom, green, 1.0f, LICE_BLIT_MODE_COPY, false);
  LICE_Line(mCanvas, r.mRight, r.mTop, r.mRight, r.mBottom, green, 1.0f, LICE_BLIT_MODE_COPY, false);
  return true;
}

bool IGraphics::PaintText(ITextStyle* style, const char* text, IBounds* area, bool measureOnly)
{
  if (!text || !text[0]) return true;
  if (!style || !area) return false;
  LICE_CachedFont* font = style->mFontHandle;
  if (!font) font = FindOrMakeFont(style);
  if (!font) return false;

  font->SetTextColour(style->mTextColour.ToPixel());
  const unsigned flags = TextFlags(style);

  if (!measureOnly)
  {
    if (!mCanvas) return true;
    LICE_Rect r = {area->mLeft, area->mTop, area->mRight, area->mBottom};
    font->DrawTextIn(mCanvas, text, -1, &r, flags);
    return true;
  }

  LICE_Rect r = {0, 0, 0, 0};
  font->DrawTextIn(nullptr, text, -1, &r, flags | LICE_DT_CALCRECT);
  const int w = r.right, h = r.bottom;
  area->mBottom = ToIntHeld(int64_t(area->mTop) + h);
  if (style->mJustify == kJustifyStart)
  {
    area->mRight = ToIntHeld(int64_t(area->mLeft) + w);
  }
  else if (style->mJustify == kJustifyMiddle)
  {
    const int centre = SinglePrecisionMidpoint(area->mLeft, area->mRight);
    area->mLeft = ToIntHeld(int64_t(centre) - w / 2);
    area->mRight = ToIntHeld(int64_t(area->mLeft) + w);
  }
  else
  {
    area->mLeft = ToIntHeld(int64_t(area->mRight) - w);
  }
  return true;
}

// ---- Film strips and the caches ----

IFilmStrip IGraphics::LoadFilmStrip(int resourceId, const char* name, int frameCount, bool framesHorizontal)
{
  LICE_IBitmap* image = gBitmapCache.Find(resourceId);
  if (!image)
  {
    image = FetchPngResource(resourceId, name);
    const bool imgResourceFound = image != nullptr;
    TOLVANE_ASSERT(imgResourceFound);
    // Without its image the strip draws nothing; the editor goes on without that picture.
    if (!image) return IFilmStrip(nullptr, 0, 0, frameCount, framesHorizontal);
    RememberBitmap(image, resourceId);
  }
  return IFilmStrip(image, image->GetWidth(), image->GetHeight(), frameCount, framesHorizontal);
}

void IGraphics::RememberBitmap(LICE_IBitmap* image, int resourceId)
{
  gBitmapCache.Add(resourceId, image);
}

LICE_CachedFont* IGraphics::FindOrMakeFont(ITextStyle* style)
{
  if (!style) return nullptr;
  if (LICE_CachedFont* cached = gFontCache.Find(*style))
  {
    style->mFontHandle = cached;
    return cached;
  }

  LICE_CachedFont* font = new (std::nothrow) LICE_CachedFont();
  if (!font) return nullptr;

  LICE_FontDesc desc;
  desc.height = style->mCharHeight;
  desc.width = 0;
  desc.escapement = FontEscapement(style->mAngle);
  desc.orientation = desc.escapement;
  desc.weight = style->mEmphasis == kEmphasisBold ? 700 : 400;
  desc.italic = style->mEmphasis == kEmphasisItalic;
  desc.underline = false;
  desc.strikeOut = false;
  desc.charSet = 0;  // ANSI_CHARSET
  desc.outPrecision = 0;
  desc.clipPrecision = 0;
  desc.quality = FontQuality(style->mSmoothing);
  desc.pitchAndFamily = 0;
  desc.face = style->mFaceName;
  LICE_HFONT handle = LICE_MakeFont(desc);
  if (!handle)
  {
    delete font;
    return nullptr;
  }
  font->SetFromHFont(handle, LICE_FONT_FLAG_OWNS_HFONT | LICE_FONT_FLAG_FORCE_NATIVE);

  // When the entry cannot be stored the cache frees the font: the style keeps none and the next
  // request tries again.
  if (!gFontCache.Add(*style, font)) return nullptr;
  style->mFontHandle = font;
  return font;
}
