// The paint pass and the drawing primitives, checked on the canvas's pixels.
#include <climits>
#include <memory>

#include <gtest/gtest.h>

#include "testeditor.h"

namespace
{
const LICE_pixel kGrey = LICE_RGBA(40, 40, 40, 255);

// A plug-in with an attached editor; the plug-in owns the editor.
struct EditorFixture : ::testing::Test
{
  TestPlug plug;
  TestEditor* editor = new TestEditor(&plug);

  // Registers a PNG under a fresh resource id and returns the id.
  template <class F>
  int AddImage(int w, int h, F pixel)
  {
    int id = FreshResourceId();
    editor->mResources[id] = MakePng(w, h, pixel);
    return id;
  }
  // A vertical strip of frames (frame k, 1-based, has the colour IndexColour(k)).
  int AddStrip(int w, int frameH, int frames)
  {
    return AddImage(w, frameH * frames, [=](int, int y) { return IndexColour(y / frameH + 1); });
  }
  void Attach() { plug.AttachEditor(editor); }
  void PaintAll()
  {
    IBounds all(0, 0, editor->Width(), editor->Height());
    editor->PaintArea(&all);
  }
};

// A control that records its paints and draws nothing.
class CountingControl : public IControl
{
public:
  CountingControl(IBounds r) : IControl(nullptr, r) {}
  bool PaintControl(IGraphics*) override
  {
    ++mPaints;
    return true;
  }
  int mPaints = 0;
};
}  // namespace

TEST_F(EditorFixture, KnobShowsTheFrameItsValueSelects)
{
  const int knob = AddStrip(100, 100, 100);
  const int sync = AddStrip(100, 100, 6);
  IFilmStrip knobStrip = editor->LoadFilmStrip(knob, "knob.png", 100);
  IFilmStrip syncStrip = editor->LoadFilmStrip(sync, "sync.png", 6);
  ASSERT_EQ(knobStrip.mPixelHeight, 10000);
  int k = editor->AddControl(new IKnobMultiControl(&plug, 29, 28, kTestShaped, knobStrip));
  int s = editor->AddControl(new IKnobMultiControl(&plug, 470, 28, kTestChoice, syncStrip));
  Attach();

  struct Case
  {
    double value;
    int frame;
  } knobCases[] = {{0.0, 1}, {0.5, 51}, {0.004, 1}, {0.006, 2}, {0.995, 100}, {1.0, 100}};
  for (const Case& c : knobCases)
  {
    editor->GetControl(k)->mCurrentValue = c.value;
    PaintAll();
    // The whole knob shows that one frame.
    EXPECT_EQ(editor->Pixel(29, 28), IndexColour(c.frame)) << c.value;
    EXPECT_EQ(editor->Pixel(128, 127), IndexColour(c.frame)) << c.value;
  }
  for (int choice = 0; choice < 6; ++choice)
  {
    editor->GetControl(s)->mCurrentValue = choice / 5.0;
    PaintAll();
    EXPECT_EQ(editor->Pixel(520, 78), IndexColour(choice + 1)) << choice;
  }
}

TEST_F(EditorFixture, FrameOffsetsAreRoundedAndOddFramesDrawSafely)
{
  // Each row of the image has its own colour, so a pixel names the row it came from.
  const int id = AddImage(4, 100, [](int, int y) { return IndexColour(y); });
  IFilmStrip strip = editor->LoadFilmStrip(id, "rows.png", 3);
  Attach();
  editor->mPaintArea = IBounds(0, 0, 600, 400);
  IBounds area(10, 10, 14, 11);
  struct Case
  {
    int frame;
    int row;  // -1: nothing drawn
  } cases[] = {{0, 0}, {1, 0}, {2, 33}, {3, 67}, {4, -1}, {INT_MAX, -1}, {INT_MIN, 0}};
  for (const Case& c : cases)
  {
    LICE_Clear(editor->mCanvas, kGrey);
    EXPECT_TRUE(editor->PaintFilmStripFrame(&strip, &area, c.frame, nullptr));
    EXPECT_EQ(editor->Pixel(10, 10), c.row < 0 ? kGrey : IndexColour(c.row)) << "frame " << c.frame;
  }

  // A one-frame image always draws from its top-left corner.
  IFilmStrip single = strip;
  single.mFrameCount = 1;
  LICE_Clear(editor->mCanvas, kGrey);
  editor->PaintFilmStripFrame(&single, &area, 3, nullptr);
  EXPECT_EQ(editor->Pixel(10, 10), IndexColour(0));

  // Frames side by side: the offset goes to x.
  const int wide = AddImage(60, 2, [](int x, int) { return IndexColour(1000 + x); });
  IFilmStrip across = editor->LoadFilmStrip(wide, "wide.png", 6, true);
  LICE_Clear(editor->mCanvas, kGrey);
  editor->PaintFilmStripFrame(&across, &area, 4, nullptr);
  EXPECT_EQ(editor->Pixel(10, 10), IndexColour(1030));
}

TEST_F(EditorFixture, BitmapAreasAreClippedToThePaintArea)
{
  const int id = AddImage(50, 50, [](int x, int y) { return IndexColour(x * 50 + y); });
  IFilmStrip strip = editor->LoadFilmStrip(id, "grid.png", 1);
  Attach();
  LICE_Clear(editor->mCanvas, kGrey);

  // An area straddling the paint area: only the overlap is drawn, from the matching pixels.
  editor->mPaintArea = IBounds(20, 20, 40, 40);
  IBounds area(10, 10, 60, 60);
  editor->PaintBitmapArea(&strip, &area, 0, 0, nullptr);
  EXPECT_EQ(editor->Pixel(19, 25), kGrey);
  EXPECT_EQ(editor->Pixel(20, 20), IndexColour(10 * 50 + 10));
  EXPECT_EQ(editor->Pixel(39, 39), IndexColour(29 * 50 + 29));
  EXPECT_EQ(editor->Pixel(40, 30), kGrey);
  EXPECT_EQ(editor->Pixel(30, 40), kGrey);

  // An area outside the paint area draws nothing.
  IBounds outside(100, 100, 150, 150);
  editor->PaintBitmapArea(&strip, &outside, 0, 0, nullptr);
  EXPECT_EQ(editor->Pixel(120, 120), kGrey);

  // Areas and source corners far outside the canvas and the image draw nothing and stay inside
  // both bitmaps (the sanitizers would see an overrun).
  editor->mPaintArea = IBounds(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  IBounds huge(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  editor->PaintBitmapArea(&strip, &huge, INT_MAX, INT_MAX, nullptr);
  editor->PaintBitmapArea(&strip, &huge, INT_MIN, -5, nullptr);
  EXPECT_EQ(editor->Pixel(0, 0), kGrey);
  IBounds edge(580, 380, 700, 500);
  editor->PaintBitmapArea(&strip, &edge, 0, 0, nullptr);
  EXPECT_EQ(editor->Pixel(599, 399), IndexColour(19 * 50 + 19));
  editor->PaintBitmapArea(&strip, &edge, -20, -20, nullptr);  // the image's corner lands outside
  EXPECT_EQ(editor->Pixel(599, 399), IndexColour(19 * 50 + 19));
}

TEST_F(EditorFixture, FillsBlendTheColourAndStayOnTheCanvas)
{
  Attach();
  LICE_Clear(editor->mCanvas, kGrey);
  editor->mPaintArea = IBounds(0, 0, 10, 10);

  // No blend: the colour's own alpha at full opacity. Fills are not held to the paint area.
  IArgb clear(0, 255, 0, 0);
  IBounds a(20, 20, 30, 30);
  editor->FillBounds(&clear, &a, nullptr);
  EXPECT_EQ(editor->Pixel(25, 25), kGrey);
  IArgb red(255, 255, 0, 0);
  editor->FillBounds(&red, &a, nullptr);
  EXPECT_EQ(editor->Pixel(20, 20), LICE_RGBA(255, 0, 0, 255));
  EXPECT_EQ(editor->Pixel(29, 29), LICE_RGBA(255, 0, 0, 255));
  EXPECT_EQ(editor->Pixel(30, 29), kGrey);

  // Opaque copy ignores the alpha.
  IArgb halfBlue(128, 0, 0, 255);
  IPaintBlend opaque(kModeOpaqueCopy, 1.0f);
  IBounds b(40, 40, 41, 41);
  editor->FillBounds(&halfBlue, &b, &opaque);
  EXPECT_EQ(editor->Pixel(40, 40), halfBlue.ToPixel());

  // Rectangles beyond the canvas, inverted or of extreme size.
  IArgb white(255, 255, 255, 255);
  IBounds over(590, 390, 1000, 1000), inverted(50, 50, 40, 40), huge(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  editor->FillBounds(&white, &over, nullptr);
  editor->FillBounds(&white, &inverted, nullptr);
  EXPECT_EQ(editor->Pixel(45, 45), kGrey);
  editor->FillBounds(&white, &huge, nullptr);
  EXPECT_EQ(editor->Pixel(0, 0), white.ToPixel());
  EXPECT_EQ(editor->Pixel(599, 399), white.ToPixel());

  IBounds outline(5, 5, 15, 15);
  editor->OutlineBounds(&outline);
  EXPECT_EQ(editor->Pixel(5, 5), LICE_RGBA(0, 255, 0, 255));
  EXPECT_EQ(editor->Pixel(15, 10), LICE_RGBA(0, 255, 0, 255));
}

TEST_F(EditorFixture, PaintPassPaintsWhatTheAreaTouchesAndCopiesIt)
{
  auto* left = new CountingControl(IBounds(0, 0, 100, 100));
  auto* right = new CountingControl(IBounds(100, 0, 200, 100));
  auto* hidden = new CountingControl(IBounds(0, 0, 200, 100));
  hidden->mHidden = true;
  editor->AddControl(left);
  editor->AddControl(right);
  editor->AddControl(hidden);
  Attach();

  // The area's right edge on the right control's left edge: both are painted; the hidden one
  // never is.
  IBounds area(0, 0, 100, 50);
  EXPECT_TRUE(editor->PaintArea(&area));
  EXPECT_EQ(left->mPaints, 1);
  EXPECT_EQ(right->mPaints, 1);
  EXPECT_EQ(hidden->mPaints, 0);
  ASSERT_EQ(editor->mCopies.size(), 1u);
  EXPECT_EQ(editor->mCopies[0], area);

  // The area starting at the left control's right edge misses it.
  IBounds second(100, 0, 200, 100);
  editor->PaintArea(&second);
  EXPECT_EQ(left->mPaints, 1);
  EXPECT_EQ(right->mPaints, 2);

  // An all-zero area paints nothing but is still copied.
  IBounds none;
  editor->PaintArea(&none);
  EXPECT_EQ(left->mPaints + right->mPaints, 3);
  EXPECT_EQ(editor->mCopies.size(), 3u);
}

TEST(PaintPass, AnEditorWithoutControlsCopiesNothing)
{
  TestPlug plug;
  TestEditor editor(&plug);
  editor.CreateDrawBitmaps();
  IBounds all(0, 0, 600, 400);
  EXPECT_TRUE(editor.PaintArea(&all));
  EXPECT_TRUE(editor.mCopies.empty());
  IBounds changed;
  EXPECT_FALSE(editor.CollectChangedArea(&changed));
}

TEST_F(EditorFixture, PassTakesTheMarksOfControlsItPaintedAndKeepsTheOthers)
{
  auto* a = new CountingControl(IBounds(0, 0, 100, 100));
  auto* b = new CountingControl(IBounds(300, 0, 400, 100));
  auto* hidden = new CountingControl(IBounds(0, 200, 50, 250));
  hidden->mHidden = true;
  auto* boundless = new CountingControl(IBounds());
  editor->AddControl(a);
  editor->AddControl(b);
  editor->AddControl(hidden);
  editor->AddControl(boundless);
  Attach();

  // Every control starts changed. A pass over a alone paints a and takes its mark; b was not
  // painted and keeps its mark, so its redraw is not lost. Hidden and boundless controls have
  // nothing to draw and give their marks up.
  IBounds overA(0, 0, 100, 100);
  editor->PaintArea(&overA);
  EXPECT_FALSE(a->NeedsRepaint());
  EXPECT_TRUE(b->NeedsRepaint());
  EXPECT_FALSE(hidden->NeedsRepaint());
  EXPECT_FALSE(boundless->NeedsRepaint());

  IBounds changed;
  ASSERT_TRUE(editor->CollectChangedArea(&changed));
  EXPECT_EQ(changed, b->mBounds);

  // A pass that covers b only in part paints that part and keeps the mark for the rest.
  IBounds half(300, 0, 350, 100);
  editor->PaintArea(&half);
  EXPECT_EQ(b->mPaints, 1);
  EXPECT_TRUE(b->NeedsRepaint());
  editor->PaintArea(&changed);
  EXPECT_EQ(b->mPaints, 2);
  EXPECT_FALSE(b->NeedsRepaint());
  EXPECT_FALSE(editor->CollectChangedArea(&changed));

  // A value from the plug-in side asks for exactly one extra pass.
  a->ReceivePluginValue(0.2);
  a->ReceivePluginValue(0.4);
  int passes = 0;
  while (editor->CollectChangedArea(&changed) && passes < 10)
  {
    editor->PaintArea(&changed);
    ++passes;
  }
  EXPECT_EQ(passes, 2);
}

TEST_F(EditorFixture, ChangedAreaIsTheUnionOfTheMarkedControls)
{
  auto* a = new CountingControl(IBounds(10, 20, 30, 40));
  auto* empty = new CountingControl(IBounds());
  auto* b = new CountingControl(IBounds(100, 5, 120, 25));
  editor->AddControl(a);
  editor->AddControl(empty);
  editor->AddControl(b);
  Attach();
  for (int i = 0; i < editor->GetControlCount(); ++i) editor->GetControl(i)->MarkPainted();

  IBounds area;
  EXPECT_FALSE(editor->CollectChangedArea(&area));
  empty->MarkChanged(false);
  ASSERT_TRUE(editor->CollectChangedArea(&area));
  EXPECT_TRUE(area.IsEmpty());  // only a control without bounds: an all-zero union
  b->MarkChanged(false);
  a->MarkChanged(false);
  ASSERT_TRUE(editor->CollectChangedArea(&area));
  EXPECT_EQ(area, IBounds(10, 5, 120, 40));
}

TEST_F(EditorFixture, BackgroundGoesBelowEverythingAndIsDrawnOpaque)
{
  int first = editor->AddControl(new CountingControl(IBounds(0, 0, 10, 10)));
  int second = editor->AddControl(new CountingControl(IBounds(0, 0, 10, 10)));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  // A half-transparent background image is still copied as it is.
  const int bkg = AddImage(600, 400, [](int x, int y) { return LICE_RGBA(x & 0xff, y & 0xff, 7, 100); });
  editor->AddBackground(bkg, "bkg.png");
  ASSERT_EQ(editor->GetControlCount(), 3);
  auto* background = dynamic_cast<IBitmapControl*>(editor->GetControl(0));
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->mBounds, IBounds(0, 0, 600, 400));
  EXPECT_EQ(background->mBoundParam, -1);
  EXPECT_EQ(background->mPaintBlend.mBlendMode, kModeOpaqueCopy);
  EXPECT_EQ(background->mStrip.mFrameCount, 1);
  Attach();
  PaintAll();
  EXPECT_EQ(editor->Pixel(300, 200), LICE_RGBA(300 & 0xff, 200, 7, 100));
}

TEST_F(EditorFixture, ParameterValuesReachTheirControlsNormalised)
{
  auto* shaped = new CountingControl(IBounds(0, 0, 10, 10));
  shaped->mBoundParam = kTestShaped;
  auto* both = new CountingControl(IBounds(0, 0, 10, 10));
  both->mBoundParam = kTestPercent;
  ASSERT_TRUE(both->AddAuxParam(kTestPercent));
  ASSERT_TRUE(both->AddAuxParam(kTestPercent));  // only the first matching entry is fed
  editor->AddControl(shaped);
  editor->AddControl(both);
  Attach();
  // Attaching handed over the normalised defaults: 25 of 0..100 with exponent 2 is 0.5.
  EXPECT_DOUBLE_EQ(shaped->GetValue(), 0.5);
  EXPECT_DOUBLE_EQ(shaped->mResetValue.load(), 0.5);

  struct Case
  {
    double plain;
    double normalised;
  } cases[] = {{64.0, 0.8}, {100.0, 1.0}, {250.0, 1.0}, {-5.0, 0.0}, {1.0, 0.1}};
  for (const Case& c : cases)
  {
    editor->PushParamToControls(kTestShaped, c.plain, false);
    EXPECT_NEAR(shaped->GetValue(), c.normalised, 1e-12) << c.plain;
  }
  editor->PushParamToControls(kTestShaped, std::numeric_limits<double>::quiet_NaN(), false);
  editor->PushParamToControls(kTestShaped, std::numeric_limits<double>::quiet_NaN(), true);
  EXPECT_NEAR(shaped->GetValue(), 0.1, 1e-12);

  // A control showing the parameter directly and through an aux entry receives both.
  editor->PushParamToControls(kTestPercent, 0.75, true);
  EXPECT_DOUBLE_EQ(both->GetValue(), 0.75);
  EXPECT_DOUBLE_EQ(both->AuxParamAt(0)->mAuxValue, 0.75);
  EXPECT_DOUBLE_EQ(both->AuxParamAt(1)->mAuxValue, 0.0);

  // A parameter no control shows, or that does not exist, changes nothing.
  editor->PushParamToControls(kTestFine, 0.9, true);
  editor->PushParamToControls(77, 3.0, false);
  EXPECT_NEAR(shaped->GetValue(), 0.1, 1e-12);
  EXPECT_DOUBLE_EQ(both->GetValue(), 0.75);
}

TEST_F(EditorFixture, ResizeLeavesAnEmptyEditorAndNoStaleReferences)
{
  editor->AddControl(new IKnobMultiControl(&plug, 0, 0, kTestPercent, IFilmStrip(nullptr, 100, 10000, 100, false)));
  editor->AddControl(new CountingControl(IBounds(200, 0, 300, 100)));
  Attach();
  IMouseState left;
  left.mLeftButton = true;
  editor->RouteMousePress(50, 50, &left);  // a drag under way on the knob
  ASSERT_EQ(editor->mCapturedControl, 0);
  plug.TakeHostCalls();

  editor->ResizeEditor(300, 200);
  EXPECT_EQ(editor->GetControlCount(), 0);
  EXPECT_EQ(editor->GetControl(0), nullptr);
  EXPECT_EQ(editor->mCapturedControl, -1);
  EXPECT_EQ(editor->mHoveredControl, -1);
  EXPECT_EQ(editor->mLastMouseX, -1);
  EXPECT_EQ(editor->mKeyFallback, nullptr);
  EXPECT_EQ(editor->OpenGestureParam(), -1);
  ASSERT_NE(editor->mCanvas, nullptr);
  EXPECT_EQ(editor->mCanvas->GetWidth(), 300);
  EXPECT_EQ(editor->mCanvas->GetHeight(), 200);

  auto calls = plug.TakeHostCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].mKind, IPlugTest::HostCall::kEndChange);  // the open gesture ends
  EXPECT_EQ(calls[1].mKind, IPlugTest::HostCall::kEditorResize);
  EXPECT_EQ(calls[1].mWidth, 300);
  EXPECT_EQ(calls[1].mHeight, 200);

  // Routing and pushing into the empty editor touch nothing.
  editor->RouteMouseDrag(60, 60, &left);
  editor->RouteMouseRelease(60, 60, &left);
  editor->PushParamToControls(kTestPercent, 0.5, true);
  EXPECT_EQ(plug.HostCallCount(), 0u);
}

TEST(EditorObject, StartsWithTheDocumentedFields)
{
  TestPlug plug;
  TestEditor e(&plug, 600, 400, 0);
  EXPECT_EQ(e.mFrameRate, 25);
  TestEditor negative(&plug, 600, 400, -4);
  EXPECT_EQ(negative.mFrameRate, 25);
  TestEditor thirty(&plug, 600, 400, 30);
  EXPECT_EQ(thirty.mFrameRate, 30);
  EXPECT_EQ(e.mCanvas, nullptr);
  EXPECT_EQ(e.mCapturedControl, -1);
  EXPECT_TRUE(e.mStrictPaint);
  EXPECT_FALSE(e.mTrackHover);
  EXPECT_EQ(e.mPickedColour, kOpaqueBlack);
  EXPECT_STREQ(e.GetDrawingApiName(), "");
  EXPECT_FALSE(e.HasOpenWindow());
  e.CreateDrawBitmaps();
  ASSERT_NE(e.mCanvas, nullptr);
  EXPECT_EQ(e.mCanvas->GetWidth(), 600);
  ASSERT_NE(e.mScratchImage, nullptr);
  EXPECT_EQ(e.mScratchImage->GetWidth(), 0);
}

namespace
{
// A control whose painting is overtaken by a write from another thread: while it draws, a new
// value is stored and the control marked (as the audio thread's block end does).
class OvertakenControl : public IControl
{
public:
  OvertakenControl() : IControl(nullptr, IBounds(0, 0, 10, 10)) {}
  bool PaintControl(IGraphics*) override
  {
    mPainted = GetValue();
    if (mWriteWhilePainting)
    {
      mWriteWhilePainting = false;
      mCurrentValue.store(0.9);
      MarkChanged(false);
    }
    return true;
  }
  bool mWriteWhilePainting = false;
  double mPainted = -1.0;
};
}  // namespace

TEST_F(EditorFixture, AChangeThatLandsDuringThePaintIsPaintedNextTime)
{
  auto* c = new OvertakenControl;
  editor->AddControl(c);
  Attach();
  PaintAll();
  ASSERT_FALSE(c->NeedsRepaint());

  c->mCurrentValue.store(0.2);
  c->MarkChanged(false);
  c->mWriteWhilePainting = true;
  PaintAll();
  EXPECT_DOUBLE_EQ(c->mPainted, 0.2);
  EXPECT_TRUE(c->NeedsRepaint());
  IBounds area;
  ASSERT_TRUE(editor->CollectChangedArea(&area));
  editor->PaintArea(&area);
  EXPECT_DOUBLE_EQ(c->mPainted, 0.9);
  EXPECT_FALSE(c->NeedsRepaint());
}

TEST_F(EditorFixture, ControlsOffTheEditorGiveTheirMarksUpAndTheOverlayDraws)
{
  // Wholly off the editor: nothing of it can be shown, so its mark does not keep the refresh
  // tick busy. Partly off: the pass that covers its visible part takes the mark.
  auto* off = new CountingControl(IBounds(700, 0, 800, 100));
  auto* partly = new CountingControl(IBounds(550, 350, 650, 450));
  editor->AddControl(new CountingControl(IBounds(0, 0, 600, 400)));
  editor->AddControl(off);
  editor->AddControl(partly);
  editor->mOutlineControls = true;  // the debug overlay of outlines and mouse position
  Attach();
  LICE_Clear(editor->mCanvas, kGrey);
  IBounds screen(0, 0, 600, 400);
  editor->PaintArea(&screen);
  EXPECT_FALSE(off->NeedsRepaint());
  EXPECT_FALSE(partly->NeedsRepaint());
  EXPECT_EQ(off->mPaints, 0);
  EXPECT_EQ(partly->mPaints, 1);
  EXPECT_EQ(editor->Pixel(550, 350), LICE_RGBA(0, 255, 0, 255));  // the outline of the third control
  EXPECT_EQ(editor->Pixel(0, 0), kGrey);                           // the first control gets none

  // Measuring in an area at the ends of the int range stays inside it.
  ITextStyle style;
  IBounds extreme(INT_MAX - 10, 0, INT_MAX, 20);
  EXPECT_TRUE(editor->MeasureTextBounds(&style, "text", &extreme));
  EXPECT_LE(extreme.mLeft, extreme.mRight);
}
