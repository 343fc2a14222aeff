#pragma once
// Small value types shared by the editor, its controls and its window: rectangles, colours,
// blends, text styles, mouse states, key codes, film strips and pop-up menu descriptions.

#include <cstdint>

#include "framework/iplugutil.h"

class LICE_IBitmap;
class LICE_CachedFont;
class IControl;

// An integer rectangle in editor pixels. Left and top are inside, right and bottom outside.
// A rectangle is empty only when all four edges are 0: (5, 5, 5, 5) is not empty.
struct IBounds
{
  int mLeft = 0;
  int mTop = 0;
  int mRight = 0;
  int mBottom = 0;

  IBounds() = default;
  IBounds(int left, int top, int right, int bottom) : mLeft(left), mTop(top), mRight(right), mBottom(bottom) {}

  bool IsEmpty() const { return mLeft == 0 && mTop == 0 && mRight == 0 && mBottom == 0; }
  bool ContainsPoint(int x, int y) const { return mLeft <= x && x < mRight && mTop <= y && y < mBottom; }
  int Width() const { return mRight - mLeft; }
  int Height() const { return mBottom - mTop; }

  // Whether the two overlap: this right and bottom count as inside, those of other do not, so
  // rectangles that only touch overlap.
  bool Overlaps(const IBounds& other) const
  {
    return mRight >= other.mLeft && mLeft < other.mRight && mBottom >= other.mTop && mTop < other.mBottom;
  }
  // The common part; all zero when either is empty or they do not overlap. Rectangles that only
  // touch give a part of zero width (or height) that is not empty.
  IBounds IntersectionWith(const IBounds& other) const;

  bool operator==(const IBounds& o) const
  {
    return mLeft == o.mLeft && mTop == o.mTop && mRight == o.mRight && mBottom == o.mBottom;
  }
  bool operator!=(const IBounds& o) const { return !(*this == o); }
};

// A colour as alpha, red, green, blue, each 0..255.
struct IArgb
{
  int mAlpha = 255;
  int mRed = 0;
  int mGreen = 0;
  int mBlue = 0;

  IArgb() = default;
  IArgb(int a, int r, int g, int b) : mAlpha(a), mRed(r), mGreen(g), mBlue(b) {}

  // A << 24 | R << 16 | G << 8 | B, each component taken as its low 8 bits.
  uint32_t ToPixel() const
  {
    return (uint32_t(mAlpha) & 0xffu) << 24 | (uint32_t(mRed) & 0xffu) << 16 | (uint32_t(mGreen) & 0xffu) << 8 |
           (uint32_t(mBlue) & 0xffu);
  }
  bool operator==(const IArgb& o) const
  {
    return mAlpha == o.mAlpha && mRed == o.mRed && mGreen == o.mGreen && mBlue == o.mBlue;
  }
};

// The middle of two coordinates as the editor computes it: their sum times 0.5 in single
// precision, truncated toward zero (held to the int range).
inline int SinglePrecisionMidpoint(int a, int b)
{
  const float m = float(int64_t(a) + int64_t(b)) * 0.5f;
  if (m >= 2147483520.0f) return 2147483520;  // the largest float below 2^31
  if (m <= -2147483648.0f) return -2147483647 - 1;
  return int(m);
}

const IArgb kOpaqueBlack(255, 0, 0, 0);
const IArgb kOpaqueWhite(255, 255, 255, 255);

// How a bitmap or a fill is composited. Any other value acts as kModeAlphaOver.
enum PaintBlendMode : int
{
  kModeAlphaOver = 0,    // copy, using the source's alpha
  kModeOpaqueCopy = 1,   // copy, ignoring alpha
  kModeAdditive = 2,     // add, using the source's alpha
  kModeColourDodge = 3,  // colour dodge, using the source's alpha
};

struct IPaintBlend
{
  int mBlendMode = kModeAlphaOver;
  float mOpacity = 1.0f;

  IPaintBlend() = default;
  IPaintBlend(int mode, float opacity) : mBlendMode(mode), mOpacity(opacity) {}
};

enum FontEmphasis : int
{
  kEmphasisNone = 0,
  kEmphasisBold = 1,
  kEmphasisItalic = 2,
};

enum TextJustify : int
{
  kJustifyStart = 0,   // left
  kJustifyMiddle = 1,  // centred
  kJustifyEnd = 2,     // right
};

enum FontSmoothing : int
{
  kSmoothDefault = 0,
  kSmoothNone = 1,
  kSmoothAntialiased = 2,
  kSmoothClearType = 3,
};

// Size of a text style's face name field (31 characters and a terminator).
constexpr int kFaceNameSize = 32;

// How a control draws text and how its text entry looks.
struct ITextStyle
{
  char mFaceName[kFaceNameSize] = "Arial";
  int mCharHeight = 12;  // pixels (the Windows font height)
  IArgb mTextColour = kOpaqueBlack;
  IArgb mEntryBackground = kOpaqueWhite;
  IArgb mEntryForeground = kOpaqueBlack;
  int mEmphasis = kEmphasisNone;
  int mJustify = kJustifyMiddle;
  int mAngle = 0;  // degrees
  int mSmoothing = kSmoothDefault;
  LICE_CachedFont* mFontHandle = nullptr;  // filled in on first use; owned by the font cache

  ITextStyle() = default;
  // A style of a given height and colour; the other fields keep their defaults.
  ITextStyle(int charHeight, const IArgb& colour) : mCharHeight(charHeight), mTextColour(colour) {}
  // Every drawing field; the face is cut to 31 characters.
  ITextStyle(const char* face, int charHeight, const IArgb& colour, int emphasis, int justify, int angle = 0,
             int smoothing = kSmoothDefault, const IArgb& entryBackground = kOpaqueWhite,
             const IArgb& entryForeground = kOpaqueBlack);

  void SetFaceName(const char* face) { CopyText(mFaceName, kFaceNameSize, face); }
};

// One further parameter shown by a control.
struct IAuxBinding
{
  double mAuxValue = 0.0;  // normalised
  int mAuxParamIndex = -1;
};

// The buttons and modifier keys of one mouse event.
struct IMouseState
{
  bool mLeftButton = false;
  bool mRightButton = false;
  bool mShift = false;
  bool mCtrl = false;
  bool mAlt = false;
};

// Key codes offered to controls.
enum EditorKey : int
{
  kKeySpace = 0,
  kKeyArrowUp = 1,
  kKeyArrowDown = 2,
  kKeyArrowLeft = 3,
  kKeyArrowRight = 4,
  kKeyDigit0 = 5,    // '0' .. '9' give 5 .. 14
  kKeyLetterA = 15,  // 'A' .. 'Z' give 15 .. 40
};

// A decoded image seen as a strip of equal frames, stacked top to bottom unless
// mFramesHorizontal. Frame 1 is the top (or left) one. The image belongs to the bitmap cache.
struct IFilmStrip
{
  LICE_IBitmap* mImage = nullptr;
  int mPixelWidth = 0;
  int mPixelHeight = 0;
  int mFrameCount = 1;
  bool mFramesHorizontal = false;

  IFilmStrip() = default;
  IFilmStrip(LICE_IBitmap* image, int width, int height, int frameCount, bool framesHorizontal)
      : mImage(image), mPixelWidth(width), mPixelHeight(height), mFrameCount(frameCount),
        mFramesHorizontal(framesHorizontal)
  {
  }

  // The size of one frame; a frame count below 1 counts as 1.
  int FrameWidth() const { return mFramesHorizontal ? mPixelWidth / SafeFrameCount() : mPixelWidth; }
  int FrameHeight() const { return mFramesHorizontal ? mPixelHeight : mPixelHeight / SafeFrameCount(); }
  int SafeFrameCount() const { return mFrameCount > 0 ? mFrameCount : 1; }
};

// ---- Pop-up menus (value entry) ----

enum ChoiceItemFlag : int
{
  kItemGreyed = 1,   // shown greyed
  kItemHeading = 2,  // shown disabled
  kItemTicked = 4,   // shown with a tick
  kItemDivider = 8,  // a separator line instead of a label
};

class IChoiceMenu;

// One entry of a pop-up menu.
struct IChoiceItem
{
  TextBuffer mItemText;
  IChoiceMenu* mChildMenu = nullptr;  // submenu, not owned by the entry
  int mItemFlags = 0;

  explicit IChoiceItem(const char* text = nullptr, IChoiceMenu* child = nullptr, int flags = 0)
      : mItemText(text), mChildMenu(child), mItemFlags(flags)
  {
  }
};

// A pop-up menu description. Destroying it destroys its entries (last first), not its submenus.
class IChoiceMenu
{
public:
  IChoiceMenu() = default;
  ~IChoiceMenu() { mEntries.ClearAndDelete(); }
  IChoiceMenu(const IChoiceMenu&) = delete;
  IChoiceMenu& operator=(const IChoiceMenu&) = delete;

  // Appends an entry; returns it, or null when it could not be added.
  IChoiceItem* AddItem(const char* text, IChoiceMenu* child = nullptr, int flags = 0);
  int GetItemCount() const { return mEntries.GetSize(); }
  IChoiceItem* ItemAt(int index) const { return mEntries.ItemAt(index); }

  int mNumbering = 0;     // 0 labels as they are, 1 "%1d: %s", 2 "%02d: %s", 3 "%03d: %s"
  int mPickedIndex = -1;  // set on the (sub)menu whose entry was picked
  PointerList<IChoiceItem> mEntries;
};
