// Text drawing and measuring, the process-wide image and font caches, and a missing image.
#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "framework/igraphicscache.h"
#include "testeditor.h"

namespace
{
struct TextFixture : ::testing::Test
{
  TestPlug plug;
  TestEditor* editor = new TestEditor(&plug);
  TextFixture() { plug.AttachEditor(editor); }

  // Width and height of a text as the font measures it.
  void Measure(ITextStyle* style, const char* text, int* w, int* h)
  {
    IBounds r(0, 0, 0, 0);
    style->mJustify = kJustifyStart;
    ASSERT_TRUE(editor->MeasureTextBounds(style, text, &r));
    *w = r.mRight;
    *h = r.mBottom;
  }
};

// Counts failed consistency checks by expression.
struct AssertRecorder
{
  static std::string sLast;
  static int sCount;
  TolvaneAssertHandler mOld;
  AssertRecorder()
  {
    sLast.clear();
    sCount = 0;
    mOld = SetTolvaneAssertHandler([](const char*, int, const char* expr) {
      sLast = expr;
      ++sCount;
    });
  }
  ~AssertRecorder() { SetTolvaneAssertHandler(mOld); }
};
std::string AssertRecorder::sLast;
int AssertRecorder::sCount = 0;
}  // namespace

TEST_F(TextFixture, MeasuringRewritesTheAreaByJustification)
{
  ITextStyle style("Arial", 12, kOpaqueBlack, kEmphasisNone, kJustifyStart);
  int w = 0, h = 0;
  Measure(&style, "v1.1.0", &w, &h);
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);

  struct Case
  {
    int justify;
    IBounds in;
    IBounds out;
  } cases[] = {
      {kJustifyStart, IBounds(10, 0, 30, 20), IBounds(10, 0, 10 + w, h)},
      {kJustifyMiddle, IBounds(10, 0, 30, 20), IBounds(20 - w / 2, 0, 20 - w / 2 + w, h)},
      {kJustifyMiddle, IBounds(11, 5, 30, 20), IBounds(20 - w / 2, 5, 20 - w / 2 + w, 5 + h)},
      {kJustifyEnd, IBounds(10, 3, 30, 20), IBounds(30 - w, 3, 30, 3 + h)},
      {7, IBounds(10, 3, 30, 20), IBounds(30 - w, 3, 30, 3 + h)},
  };
  for (const Case& c : cases)
  {
    style.mJustify = c.justify;
    IBounds r = c.in;
    EXPECT_TRUE(editor->MeasureTextBounds(&style, "v1.1.0", &r));
    EXPECT_EQ(r, c.out) << "justify " << c.justify;
  }

  // An empty text is neither drawn nor measured.
  IBounds r(10, 0, 30, 20);
  EXPECT_TRUE(editor->MeasureTextBounds(&style, "", &r));
  EXPECT_TRUE(editor->MeasureTextBounds(&style, nullptr, &r));
  EXPECT_EQ(r, IBounds(10, 0, 30, 20));
}

TEST_F(TextFixture, TextIsDrawnInItsColourAndWeakerBelowFullAlpha)
{
  const LICE_pixel black = LICE_RGBA(0, 0, 0, 255);
  ITextStyle style("Arial", 12, IArgb(255, 255, 255, 255), kEmphasisNone, kJustifyStart);
  IBounds where(100, 100, 200, 130);
  // The brightest red value the text leaves on a black canvas.
  auto brightest = [&]() {
    int m = 0;
    for (int y = 95; y < 135; ++y)
      for (int x = 95; x < 205; ++x)
        if (LICE_GETR(editor->Pixel(x, y)) > m) m = LICE_GETR(editor->Pixel(x, y));
    return m;
  };

  LICE_Clear(editor->mCanvas, black);
  EXPECT_TRUE(editor->PaintText(&style, "XHX", &where, false));
  const int full = brightest();
  EXPECT_GE(full, 250);

  style.mTextColour = IArgb(128, 255, 255, 255);
  LICE_Clear(editor->mCanvas, black);
  EXPECT_TRUE(editor->PaintText(&style, "XHX", &where, false));
  const int half = brightest();
  EXPECT_GT(half, full * 35 / 100);
  EXPECT_LT(half, full * 65 / 100);

  // A text control with an empty text paints nothing and reports success.
  ITextControl empty(&plug, IBounds(0, 0, 50, 10), style, "");
  LICE_Clear(editor->mCanvas, black);
  editor->mPaintArea = IBounds(0, 0, 600, 400);
  EXPECT_TRUE(empty.PaintControl(editor));
  EXPECT_EQ(editor->Pixel(5, 5), black);
}

TEST_F(TextFixture, FontsAreSharedByKeyButNotBySmoothing)
{
  const int before = gFontCache.EntryCount();
  ITextStyle a("Arial", 13, kOpaqueBlack, kEmphasisNone, kJustifyMiddle, 0, kSmoothDefault);
  ITextStyle b("Arial", 13, kOpaqueBlack, kEmphasisNone, kJustifyMiddle, 0, kSmoothClearType);
  ITextStyle lower("arial", 13, kOpaqueBlack, kEmphasisNone, kJustifyMiddle);
  ITextStyle bold("Arial", 13, kOpaqueBlack, kEmphasisBold, kJustifyMiddle);

  LICE_CachedFont* fa = editor->FindOrMakeFont(&a);
  ASSERT_NE(fa, nullptr);
  EXPECT_EQ(a.mFontHandle, fa);
  EXPECT_EQ(editor->FindOrMakeFont(&b), fa);
  EXPECT_EQ(b.mFontHandle, fa);
  EXPECT_EQ(gFontCache.EntryCount(), before + 1);

  LICE_CachedFont* fl = editor->FindOrMakeFont(&lower);
  LICE_CachedFont* fb = editor->FindOrMakeFont(&bold);
  EXPECT_NE(fl, fa);
  EXPECT_NE(fb, fa);
  EXPECT_EQ(gFontCache.EntryCount(), before + 3);

  // Another editor of another instance finds the same font.
  TestPlug other;
  TestEditor* second = new TestEditor(&other);
  other.AttachEditor(second);
  ITextStyle again("Arial", 13, kOpaqueWhite, kEmphasisNone, kJustifyStart);
  EXPECT_EQ(second->FindOrMakeFont(&again), fa);
}

TEST_F(TextFixture, AFontThatCannotBeMadeIsNotCached)
{
  const int before = gFontCache.EntryCount();
  ITextStyle style("Arial", 17, kOpaqueBlack, kEmphasisItalic, kJustifyMiddle);
  LICE_SetFontCreationBlocked(true);
  IBounds r(0, 0, 100, 20);
  EXPECT_EQ(editor->FindOrMakeFont(&style), nullptr);
  EXPECT_FALSE(editor->PaintText(&style, "text", &r, false));
  LICE_SetFontCreationBlocked(false);
  EXPECT_EQ(style.mFontHandle, nullptr);
  EXPECT_EQ(gFontCache.EntryCount(), before);

  // The next request tries again.
  EXPECT_NE(editor->FindOrMakeFont(&style), nullptr);
  EXPECT_EQ(gFontCache.EntryCount(), before + 1);

  // A paint pass over a text control without a font still takes its mark.
  ITextStyle unmakeable("Arial", 18, kOpaqueBlack, kEmphasisNone, kJustifyMiddle);
  int index = editor->AddControl(new ITextControl(&plug, IBounds(0, 0, 100, 20), unmakeable, "label"));
  LICE_SetFontCreationBlocked(true);
  editor->PaintArea(&r);
  LICE_SetFontCreationBlocked(false);
  EXPECT_FALSE(editor->GetControl(index)->NeedsRepaint());
}

// A style may carry any angle: each gets a font of its own, made once. (The direction itself
// is checked against the system's fonts below.)
TEST_F(TextFixture, FontsAreMadeForAnyAngle)
{
  const int before = gFontCache.EntryCount();
  const int angles[] = {INT_MAX, INT_MIN, 214748365, -214748365};
  for (int angle : angles)
  {
    ITextStyle style("Arial", 19, kOpaqueBlack, kEmphasisNone, kJustifyMiddle, angle);
    LICE_CachedFont* font = editor->FindOrMakeFont(&style);
    ASSERT_NE(font, nullptr) << angle;
    ITextStyle again("Arial", 19, kOpaqueWhite, kEmphasisNone, kJustifyStart, angle);
    EXPECT_EQ(editor->FindOrMakeFont(&again), font) << angle;
  }
  EXPECT_EQ(gFontCache.EntryCount(), before + int(sizeof(angles) / sizeof(angles[0])));
}

#ifdef _WIN32
// The system font behind a style, as the system itself describes it.
TEST_F(TextFixture, SystemFontsHaveTheStylesWeightSlantAngleAndSmoothing)
{
  // Every row has a key of its own (the cache is shared by the whole program).
  struct Case
  {
    const char* face;
    int height, angle, emphasis, smoothing;
    LONG escapement;  // tenths of a degree
    LONG weight;
    BYTE italic;
    BYTE quality;
  } cases[] = {
      {"Arial", 23, 0, kEmphasisNone, kSmoothDefault, 0, 400, 0, DEFAULT_QUALITY},
      {"Arial", 23, 0, kEmphasisBold, kSmoothNone, 0, 700, 0, NONANTIALIASED_QUALITY},
      {"Arial", 23, 45, kEmphasisItalic, kSmoothAntialiased, 450, 400, 1, ANTIALIASED_QUALITY},
      {"Courier New", -17, -90, kEmphasisNone, kSmoothClearType, -900, 400, 0, CLEARTYPE_QUALITY},
      {"Arial", 23, 270, 5, 9, 2700, 400, 0, NONANTIALIASED_QUALITY},
      {"Arial", 23, 1, kEmphasisItalic, -1, 10, 400, 1, NONANTIALIASED_QUALITY},
      // The largest angles whose tenths are an int are kept as they are; beyond them the angle
      // is taken within one turn, in the same direction.
      {"Arial", 23, 214748364, kEmphasisNone, kSmoothDefault, 2147483640, 400, 0, DEFAULT_QUALITY},
      {"Arial", 23, -214748364, kEmphasisNone, kSmoothDefault, -2147483640, 400, 0, DEFAULT_QUALITY},
      {"Arial", 23, 214748365, kEmphasisNone, kSmoothDefault, 850, 400, 0, DEFAULT_QUALITY},
      {"Arial", 23, -214748365, kEmphasisNone, kSmoothDefault, -850, 400, 0, DEFAULT_QUALITY},
      {"Arial", 23, INT_MAX, kEmphasisNone, kSmoothDefault, 1270, 400, 0, DEFAULT_QUALITY},
      {"Arial", 23, INT_MIN, kEmphasisNone, kSmoothDefault, -1280, 400, 0, DEFAULT_QUALITY},
  };
  for (const Case& c : cases)
  {
    ITextStyle style(c.face, c.height, kOpaqueBlack, c.emphasis, kJustifyMiddle, c.angle, c.smoothing);
    const std::string what = std::string(c.face) + " " + std::to_string(c.height) + " angle " +
                             std::to_string(c.angle) + " emphasis " + std::to_string(c.emphasis);
    LICE_CachedFont* font = editor->FindOrMakeFont(&style);
    ASSERT_NE(font, nullptr) << what;
    LOGFONTA lf = {};
    ASSERT_EQ(GetObjectA(font->GetHFont(), sizeof(lf), &lf), int(sizeof(lf))) << what;
    EXPECT_EQ(lf.lfHeight, c.height) << what;
    EXPECT_EQ(lf.lfWidth, 0) << what;
    EXPECT_EQ(lf.lfEscapement, c.escapement) << what;
    EXPECT_EQ(lf.lfOrientation, c.escapement) << what;
    EXPECT_EQ(lf.lfWeight, c.weight) << what;
    EXPECT_EQ(lf.lfItalic, c.italic) << what;
    EXPECT_EQ(lf.lfUnderline, 0) << what;
    EXPECT_EQ(lf.lfStrikeOut, 0) << what;
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET) << what;
    EXPECT_EQ(lf.lfOutPrecision, OUT_DEFAULT_PRECIS) << what;
    EXPECT_EQ(lf.lfClipPrecision, CLIP_DEFAULT_PRECIS) << what;
    EXPECT_EQ(lf.lfQuality, c.quality) << what;
    EXPECT_EQ(lf.lfPitchAndFamily, 0) << what;
    EXPECT_STREQ(lf.lfFaceName, c.face) << what;
  }

  // And the drawn text shows it: without smoothing every pixel is either the text's colour or
  // untouched; antialiased edges lie in between.
  for (int smoothing : {kSmoothNone, kSmoothAntialiased})
  {
    ITextStyle style("Arial", 31 + smoothing, kOpaqueWhite, kEmphasisNone, kJustifyStart, 0, smoothing);
    LICE_Clear(editor->mCanvas, LICE_RGBA(0, 0, 0, 255));
    IBounds where(100, 100, 300, 150);
    ASSERT_TRUE(editor->PaintText(&style, "WAVy", &where, false));
    int full = 0, between = 0;
    for (int y = 90; y < 160; ++y)
      for (int x = 90; x < 310; ++x)
      {
        const int r = LICE_GETR(editor->Pixel(x, y));
        if (r == 255) ++full;
        else if (r > 0) ++between;
      }
    EXPECT_GT(full, 100) << "smoothing " << smoothing;
    if (smoothing == kSmoothNone)
    {
      EXPECT_EQ(between, 0);
    }
    else
    {
      EXPECT_GT(between, 50);
    }
  }
}
#endif

TEST(BitmapCache, ImagesAreDecodedOncePerProcess)
{
  const int id = FreshResourceId();
  const auto png = MakePng(100, 600, [](int, int y) { return IndexColour(y / 100); });
  const int before = gBitmapCache.EntryCount();

  TestPlug plugA, plugB;
  TestEditor* a = new TestEditor(&plugA);
  TestEditor* b = new TestEditor(&plugB);
  a->mResources[id] = png;
  b->mResources[id] = png;

  IFilmStrip first = a->LoadFilmStrip(id, "resources/img/sync.png", 6);
  ASSERT_NE(first.mImage, nullptr);
  EXPECT_EQ(first.mPixelWidth, 100);
  EXPECT_EQ(first.mPixelHeight, 600);
  EXPECT_EQ(first.mFrameCount, 6);

  // The second editor gets the same image, whatever name it passes, with its own frame count
  // and orientation.
  IFilmStrip second = b->LoadFilmStrip(id, "another/name.png", 3, true);
  EXPECT_EQ(second.mImage, first.mImage);
  EXPECT_EQ(second.mFrameCount, 3);
  EXPECT_TRUE(second.mFramesHorizontal);
  EXPECT_EQ(a->mFetchCount, 1);
  EXPECT_EQ(b->mFetchCount, 0);
  EXPECT_EQ(gBitmapCache.EntryCount(), before + 1);

  // The background of the second editor comes from the cache too.
  b->AddBackground(id, "bkg.png");
  EXPECT_EQ(b->mFetchCount, 0);
  plugA.AttachEditor(a);
  plugB.AttachEditor(b);
}

TEST(BitmapCache, AMissingImageFailsTheCheckAndDrawsNothing)
{
  AssertRecorder asserts;
  TestPlug plug;
  TestEditor* editor = new TestEditor(&plug);
  const int id = FreshResourceId();
  const int before = gBitmapCache.EntryCount();

  IFilmStrip strip = editor->LoadFilmStrip(id, "missing.png", 100);
  EXPECT_EQ(asserts.sCount, 1);
  EXPECT_EQ(asserts.sLast, "imgResourceFound");
  EXPECT_EQ(strip.mImage, nullptr);
  EXPECT_EQ(gBitmapCache.EntryCount(), before);

  // Undecodable bytes are missing too; nothing is cached, so the next load asks again.
  editor->mResources[id] = std::vector<unsigned char>(64, 0x42);
  editor->AddBackground(id, "broken.png");
  EXPECT_EQ(asserts.sCount, 2);
  EXPECT_EQ(editor->mFetchCount, 2);
  ASSERT_EQ(editor->GetControlCount(), 1);
  EXPECT_TRUE(editor->GetControl(0)->mBounds.IsEmpty());

  // A knob on a strip without an image paints nothing and the pass goes on.
  editor->AddControl(new IKnobMultiControl(&plug, 0, 0, kTestPercent, strip));
  plug.AttachEditor(editor);
  LICE_Clear(editor->mCanvas, LICE_RGBA(1, 2, 3, 255));
  IBounds all(0, 0, 600, 400);
  EXPECT_TRUE(editor->PaintArea(&all));
  EXPECT_EQ(editor->Pixel(0, 0), LICE_RGBA(1, 2, 3, 255));
}
