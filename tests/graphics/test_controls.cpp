// Controls: values from the plug-in, marks, knob drag and wheel arithmetic, double click,
// labels, hit testing, and the frame a value selects.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "framework/icontrol.h"
#include "testeditor.h"

namespace
{
// Odd inputs for the value and frame tests: the cases expect NaN to be dropped, or held to the low
// end, and infinities held to the nearer end.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A bare control that paints nothing.
class PlainControl : public IControl
{
public:
  using IControl::IControl;
  // Paints nothing and reports success, so the tests see only the base class's value, mark and hit
  // handling.
  bool PaintControl(IGraphics*) override { return true; }
};

// A film strip with no image, only its size and frame count; that is enough for knob bounds and
// drag arithmetic, while painting needs a loaded image.
IFilmStrip Strip(int w, int h, int frames, bool horizontal = false)
{
  return IFilmStrip(nullptr, w, h, frames, horizontal);
}

// Counts the recorded host calls of one kind, for tests where other kinds may be mixed in.
int Count(const std::vector<IPlugTest::HostCall>& calls, IPlugTest::HostCall::Kind kind)
{
  int n = 0;
  for (auto& c : calls) n += c.mKind == kind;
  return n;
}
}  // namespace

TEST(FrameForValue, PicksTheNearestFrameAndHoldsOddValuesToTheEnds)
{
  // Frames are 1-based and the value is scaled by frames minus one and rounded: with 100 frames,
  // 0.5 gives 49.5, which rounds to 50 and so frame 51, and 0.5 / 99 is exactly the half-way point
  // to frame 2. Fewer than two frames always give frame 1, and with 2147483647 frames, 0.5 gives
  // 1073741823 plus one.
  struct Case
  {
    double value;
    int frames;
    int frame;
  } cases[] = {
      {0.0, 100, 1},
      {0.5 / 99 - 1e-9, 100, 1},
      {0.5 / 99, 100, 2},
      {0.5, 100, 51},
      {98.5 / 99 - 1e-9, 100, 99},
      {98.5 / 99, 100, 100},
      {1.0, 100, 100},
      {0.0, 6, 1},
      {0.2, 6, 2},
      {0.4, 6, 3},
      {0.6, 6, 4},
      {0.8, 6, 5},
      {1.0, 6, 6},
      {0.7, 1, 1},
      {0.7, 0, 1},
      {0.7, -3, 1},
      {kNaN, 100, 1},
      {kInf, 100, 100},
      {-kInf, 100, 1},
      {1e300, 100, 100},
      {-1e300, 100, 1},
      {0.5, 2147483647, 1073741824},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameForValue(c.value, c.frames), c.frame) << c.value << " of " << c.frames;
}

TEST(ControlValues, FirstValueBecomesTheResetValueWithoutAMark)
{
  // A new control starts marked, so it is painted once here to let the checks below see only what
  // the received values mark.
  PlainControl c(nullptr, IBounds(0, 0, 10, 10));
  EXPECT_TRUE(c.NeedsRepaint());  // changed from construction
  c.MarkPainted();
  ASSERT_FALSE(c.NeedsRepaint());

  c.ReceivePluginValue(0.3);
  EXPECT_DOUBLE_EQ(c.GetValue(), 0.3);
  EXPECT_DOUBLE_EQ(c.mResetValue.load(), 0.3);
  EXPECT_FALSE(c.NeedsRepaint());

  c.ReceivePluginValue(0.3);  // equal: nothing
  EXPECT_FALSE(c.NeedsRepaint());

  c.ReceivePluginValue(0.6);  // different: marked for this and one more pass
  EXPECT_DOUBLE_EQ(c.GetValue(), 0.6);
  EXPECT_DOUBLE_EQ(c.mResetValue.load(), 0.3);
  EXPECT_TRUE(c.NeedsRepaint());
  c.MarkPainted();
  EXPECT_TRUE(c.NeedsRepaint());
  c.MarkPainted();
  EXPECT_FALSE(c.NeedsRepaint());

  c.ReceivePluginValue(kNaN);  // ignored: never stored, never marked
  EXPECT_DOUBLE_EQ(c.GetValue(), 0.6);
  EXPECT_FALSE(c.NeedsRepaint());

  c.ReceivePluginValue(7.0);  // out of range: held by the mark's clamp
  EXPECT_DOUBLE_EQ(c.GetValue(), 1.0);
}

// On kTestFine, a normalised 1.0 arrives at the parameter as the plain value 10.0.
TEST(ControlValues, MarkChangedClampsAndInformsOnlyWithAParameterAndAPlugin)
{
  TestPlug plug;
  PlainControl bound(&plug, IBounds(0, 0, 10, 10), kTestFine);
  bound.mCurrentValue = 1.7;
  bound.MarkChanged(true);
  EXPECT_DOUBLE_EQ(bound.GetValue(), 1.0);
  auto calls = plug.TakeHostCalls();
  ASSERT_EQ(Count(calls, IPlugTest::HostCall::kInformChange), 1);
  EXPECT_DOUBLE_EQ(calls[0].mValue, 1.0);
  EXPECT_DOUBLE_EQ(plug.ParameterAt(kTestFine)->mPlainValue, 10.0);

  bound.mCurrentValue = kNaN;  // never reaches the plug-in as NaN
  bound.MarkChanged(true);
  EXPECT_DOUBLE_EQ(bound.GetValue(), 0.0);
  calls = plug.TakeHostCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_DOUBLE_EQ(calls[0].mValue, 0.0);

  // One control lacks a parameter, one lacks a plug-in and one names a parameter the plug-in does
  // not have: none of them may reach the host.
  PlainControl unbound(&plug, IBounds(0, 0, 10, 10), -1);
  unbound.MarkChanged(true);
  PlainControl orphan(nullptr, IBounds(0, 0, 10, 10), kTestFine);
  orphan.MarkChanged(true);
  PlainControl unknown(&plug, IBounds(0, 0, 10, 10), 99);
  unknown.MarkChanged(true);
  EXPECT_EQ(plug.HostCallCount(), 0u);
}

TEST(ControlValues, DoubleClickRestoresTheFirstValueOnlyOnceOneArrived)
{
  TestPlug plug;
  PlainControl c(&plug, IBounds(0, 0, 10, 10), kTestPercent);
  // No value has arrived from the plug-in yet, so there is no reset value and the double click
  // leaves 0.9 alone.
  c.mCurrentValue = 0.9;
  c.HandleDoubleClick(1, 1, nullptr);
  EXPECT_DOUBLE_EQ(c.GetValue(), 0.9);
  EXPECT_EQ(plug.HostCallCount(), 0u);

  // Only the first value that arrives becomes the reset value; the second changes the current
  // value alone.
  c.ReceivePluginValue(0.25);
  c.ReceivePluginValue(0.75);
  c.HandleDoubleClick(1, 1, nullptr);
  EXPECT_DOUBLE_EQ(c.GetValue(), 0.25);
  auto calls = plug.TakeHostCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].mKind, IPlugTest::HostCall::kInformChange);
  EXPECT_DOUBLE_EQ(calls[0].mValue, 0.25);
}

TEST(Knob, DragAndWheelMoveTheValueByTheirSteps)
{
  TestPlug plug;
  // Knob bounds are one 100 by 100 frame and the drag divisor is 4, so a full move spans 400
  // pixels: 25 pixels up adds 0.0625 and 40 down takes 0.1. Shift or ctrl make the step ten times
  // finer. Each wheel notch moves 0.01, or 0.001 with shift. Results are clamped to 0..1.
  struct Case
  {
    const char* what;
    int dX, dY, wheel;
    bool shift, ctrl;
    int axis;
    double start, expected;
  } cases[] = {
      {"up 25 of 100 px", 0, -25, 0, false, false, kDragVertical, 0.5, 0.5625},
      {"down 40 px", 0, 40, 0, false, false, kDragVertical, 0.5, 0.4},
      {"up 25 with shift", 0, -25, 0, true, false, kDragVertical, 0.5, 0.50625},
      {"up 25 with ctrl", 0, -25, 0, false, true, kDragVertical, 0.5, 0.50625},
      {"horizontal ignores dY", 0, -25, 0, false, false, kDragHorizontal, 0.5, 0.5},
      {"right 20 of 100 px", 20, 0, 0, false, false, kDragHorizontal, 0.5, 0.55},
      {"past the top", 0, -1000, 0, false, false, kDragVertical, 0.5, 1.0},
      {"past the bottom", 0, 1000, 0, false, false, kDragVertical, 0.5, 0.0},
      {"wheel +1 shift", 0, 0, 1, true, false, kDragVertical, 0.5, 0.501},
      {"wheel -5", 0, 0, -5, false, false, kDragVertical, 0.5, 0.45},
      {"wheel 0", 0, 0, 0, false, false, kDragVertical, 0.5, 0.5},
      {"wheel past the end", 0, 0, 200, false, false, kDragVertical, 0.5, 1.0},
  };
  for (const Case& c : cases)
  {
    IKnobMultiControl knob(&plug, 0, 0, kTestFine, Strip(100, 10000, 100));
    knob.mDragAxis = c.axis;
    knob.mCurrentValue = c.start;
    IMouseState mods;
    mods.mShift = c.shift;
    mods.mCtrl = c.ctrl;
    // Wheel cases, and the case with neither drag nor wheel, go through the wheel handler; all
    // other cases drag.
    if (c.wheel || (!c.dX && !c.dY))
      knob.HandleWheel(5, 5, &mods, c.wheel);
    else
      knob.HandleMouseDrag(5, 5, c.dX, c.dY, &mods);
    EXPECT_NEAR(knob.GetValue(), c.expected, 1e-12) << c.what;
    // The clamped value is what the plug-in receives.
    auto calls = plug.TakeHostCalls();
    // A case may make no host call; only the calls that are made are checked against the clamped
    // value.
    if (!calls.empty())
    {
      EXPECT_NEAR(calls.back().mValue, c.expected, 1e-12) << c.what;
    }
  }
}

TEST(Knob, WithoutExtentADragChangesNothing)
{
  TestPlug plug;
  // A strip with no frame height (zero-height image) and one with more frames than rows.
  IKnobMultiControl flat(&plug, 0, 0, kTestFine, Strip(100, 0, 100));
  // 50 rows in 100 frames gives a frame height of 0 by integer division, the same as an image of
  // height 0, so either knob has no height to divide the drag by.
  IKnobMultiControl thin(&plug, 0, 0, kTestFine, Strip(100, 50, 100));
  for (IKnobMultiControl* knob : {&flat, &thin})
  {
    EXPECT_EQ(knob->mBounds.Height(), 0);
    knob->mCurrentValue = 0.5;
    knob->HandleMouseDrag(0, 0, 0, 0, nullptr);
    knob->HandleMouseDrag(0, 0, 0, -30, nullptr);
    EXPECT_DOUBLE_EQ(knob->GetValue(), 0.5);
  }
  EXPECT_EQ(plug.HostCallCount(), 0u);
}

TEST(Knob, BoundsAreOneFrameOfTheStrip)
{
  // 10000 rows in 100 frames make one frame 100 high, placed with its top-left corner at (29, 28).
  IKnobMultiControl knob(nullptr, 29, 28, 0, Strip(100, 10000, 100));
  EXPECT_EQ(knob.mBounds, IBounds(29, 28, 129, 128));
  EXPECT_EQ(knob.mHitBounds, knob.mBounds);
  EXPECT_EQ(knob.mDragAxis, kDragVertical);
  EXPECT_DOUBLE_EQ(knob.mDragDivisor, 4.0);
  EXPECT_EQ(knob.mPaintBlend.mBlendMode, kModeAlphaOver);

  IKnobMultiControl sync(nullptr, 470, 28, 0, Strip(100, 600, 6));
  EXPECT_EQ(sync.mBounds, IBounds(470, 28, 570, 128));

  // A strip without frames counts as one frame (no division by zero).
  IKnobMultiControl none(nullptr, 0, 0, 0, Strip(100, 600, 0));
  EXPECT_EQ(none.mBounds, IBounds(0, 0, 100, 600));

  // Frames side by side: a frame is a part of the width.
  IKnobMultiControl wide(nullptr, 10, 0, 0, Strip(600, 100, 6, true));
  EXPECT_EQ(wide.mBounds, IBounds(10, 0, 110, 100));
}

TEST(ControlHits, EmptyHitBoundsAndTheRightAndBottomEdgesMiss)
{
  PlainControl c(nullptr, IBounds(10, 20, 30, 40));
  // The left and top edges are inside and the right and bottom edges are outside: for (10, 20, 30,
  // 40), the point (29, 39) hits while x 30 or y 40 misses.
  EXPECT_TRUE(c.IsPointInside(10, 20));
  EXPECT_TRUE(c.IsPointInside(29, 39));
  EXPECT_FALSE(c.IsPointInside(30, 25));
  EXPECT_FALSE(c.IsPointInside(15, 40));
  EXPECT_FALSE(c.IsPointInside(9, 25));

  // Empty hit bounds miss every point, even one inside mBounds.
  c.mHitBounds = IBounds();
  EXPECT_FALSE(c.IsPointInside(0, 0));
  EXPECT_FALSE(c.IsPointInside(15, 25));

  // Moving keeps the 20 by 20 size and sets the hit bounds back to the new bounds.
  c.PlaceAt(100, 200);
  EXPECT_EQ(c.mBounds, IBounds(100, 200, 120, 220));
  EXPECT_EQ(c.mHitBounds, c.mBounds);
}

TEST(ControlState, HidingAndDimmingMarkAndSetTheOpacity)
{
  PlainControl c(nullptr, IBounds(0, 0, 10, 10));
  c.MarkPainted();
  // Hiding makes the control fully transparent and marks it for two passes, which shows in
  // mRepaintAgain.
  c.SetHiddenState(true);
  EXPECT_TRUE(c.mHidden);
  EXPECT_FLOAT_EQ(c.mPaintBlend.mOpacity, 0.0f);
  EXPECT_TRUE(c.NeedsRepaint());
  EXPECT_TRUE(c.mRepaintAgain.load());
  c.SetHiddenState(false);
  EXPECT_FLOAT_EQ(c.mPaintBlend.mOpacity, 1.0f);

  // Dimming paints at a quarter of full opacity, and undimming gives full opacity back.
  c.SetDimmed(true);
  EXPECT_TRUE(c.mDimmed);
  EXPECT_FLOAT_EQ(c.mPaintBlend.mOpacity, 0.25f);
  c.SetDimmed(false);
  EXPECT_FLOAT_EQ(c.mPaintBlend.mOpacity, 1.0f);
}

TEST(ControlLabels, AnEditorChangeUpdatesTheValueAndNameLabels)
{
  TestPlug plug;
  ITextControl value(&plug, IBounds(0, 0, 50, 10), ITextStyle(), "");
  ITextControl name(&plug, IBounds(0, 10, 50, 20), ITextStyle(), "old");
  IKnobMultiControl knob(&plug, 0, 0, kTestChoice, Strip(100, 600, 6));
  knob.mValueLabel = &value;
  knob.mNameLabel = &name;
  value.MarkPainted();
  name.MarkPainted();

  // The choice parameter has six values, so 0.6 scales to 3 of 0..5, the fourth choice; the name
  // label takes the parameter's name in place of "old".
  knob.mCurrentValue = 0.6;  // choice 3
  knob.MarkChanged(true);
  EXPECT_STREQ(value.GetLabelText(), "4th dot");
  EXPECT_STREQ(name.GetLabelText(), "Sync.");
  EXPECT_TRUE(value.NeedsRepaint());
  EXPECT_TRUE(name.NeedsRepaint());

  value.MarkPainted();
  name.MarkPainted();
  // A mark with unchanged texts must not mark the labels again, or each knob mark would keep
  // repainting them.
  knob.MarkChanged(true);  // same texts: labels stay unmarked
  EXPECT_FALSE(value.NeedsRepaint());
  EXPECT_FALSE(name.NeedsRepaint());

  name.SetLabelText(nullptr);  // an unset text counts as empty
  EXPECT_STREQ(name.GetLabelText(), "");
}

TEST(ControlAux, AuxValuesMarkOnlyWhenTheyChange)
{
  int failures = 0;
  // The handler is a capture-free lambda, so a static pointer carries the local counter into it.
  static int* sFailures = nullptr;
  sFailures = &failures;
  TolvaneAssertHandler old = SetTolvaneAssertHandler([](const char*, int, const char* expr) {
    EXPECT_STREQ(expr, "idx > -1 && idx < mAuxParams.GetSize()");
    ++*sFailures;
  });

  PlainControl c(nullptr, IBounds(0, 0, 10, 10));
  ASSERT_TRUE(c.AddAuxParam(3));
  c.MarkPainted();
  // The entry already holds 0.0, so receiving 0.0 leaves the control unmarked.
  c.ReceiveAuxPluginValue(0, 0.0);
  EXPECT_FALSE(c.NeedsRepaint());
  c.ReceiveAuxPluginValue(0, 0.4);
  EXPECT_DOUBLE_EQ(c.AuxParamAt(0)->mAuxValue, 0.4);
  EXPECT_TRUE(c.NeedsRepaint());
  EXPECT_EQ(failures, 0);

  c.ReceiveAuxPluginValue(1, 0.4);  // no such entry: the check fails, nothing is written
  c.ReceiveAuxPluginValue(-1, 0.4);
  EXPECT_EQ(failures, 2);
  // The earlier handler is put back so that later tests do not count against a finished test's
  // local.
  SetTolvaneAssertHandler(old);
}
