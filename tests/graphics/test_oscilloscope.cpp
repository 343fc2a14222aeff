// The level-history control, checked on the canvas's pixels in the plug-in's layout.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "effect/ioscilloscopecontrol.h"
#include "effect/tolvaneeditor.h"
#include "testeditor.h"

namespace
{
const LICE_pixel kBack = LICE_RGBA(0, 0, 0, 255);
const IArgb kWhite(255, 255, 255, 255);
const IArgb kPurple(255, 93, 71, 146);

struct HistoryFixture : ::testing::Test
{
  TestPlug plug;
  TestEditor* editor = new TestEditor(&plug);
  IOscilloscopeControl* input = nullptr;
  IOscilloscopeControl* output = nullptr;
  int inputIndex = -1, outputIndex = -1;

  HistoryFixture()
  {
    inputIndex = editor->AddControl(input = new IOscilloscopeControl(&plug, IBounds(0, 170, 600, 330), kWhite));
    outputIndex = editor->AddControl(output = new IOscilloscopeControl(&plug, IBounds(0, 170, 600, 330), kPurple));
    plug.AttachEditor(editor);
  }
  void Paint()
  {
    LICE_Clear(editor->mCanvas, kBack);
    IBounds all(0, 0, 600, 400);
    editor->PaintArea(&all);
  }
  // Height in pixels of the bar drawn at column x (counted up from the bottom edge 330).
  int BarHeight(int x)
  {
    int h = 0;
    while (h < 160 && editor->Pixel(x, 329 - h) != kBack) ++h;
    return h;
  }
};
}  // namespace

TEST_F(HistoryFixture, BarsFillLeftToRightThenEnterAtTheLeft)
{
  // Level i (1-based) has a height of i pixels, so each bar names the level it shows.
  auto level = [](int i) { return i / 160.0; };
  for (int i = 1; i <= 150; ++i) input->ReceivePluginValue(level(i));
  EXPECT_EQ(input->BarCount(), 150);
  Paint();
  for (int bar = 0; bar < 150; ++bar) ASSERT_EQ(BarHeight(4 * bar), bar + 1) << "bar " << bar;
  // 3 pixels wide with a 1-pixel gap.
  EXPECT_EQ(BarHeight(4 * 10 + 2), 11);
  EXPECT_EQ(BarHeight(4 * 10 + 3), 0);

  // The 151st enters at the left edge; the 1st moves to the second place and the 150th, which
  // stood at the right edge, is no longer painted.
  input->ReceivePluginValue(level(151));
  EXPECT_EQ(input->BarCount(), 150);
  Paint();
  EXPECT_EQ(BarHeight(0), 151);
  EXPECT_EQ(BarHeight(4), 1);
  EXPECT_EQ(BarHeight(4 * 149), 149);

  // The 152nd stands first, the 151st second and the 1st third.
  input->ReceivePluginValue(152 / 160.0);
  Paint();
  EXPECT_EQ(BarHeight(0), 152);
  EXPECT_EQ(BarHeight(4), 151);
  EXPECT_EQ(BarHeight(8), 1);
  EXPECT_EQ(BarHeight(4 * 149), 148);
}

TEST_F(HistoryFixture, HalfALevelIsHalfTheHeightAndOddLevelsStayInside)
{
  output->ReceivePluginValue(0.5);
  output->ReceivePluginValue(0.5);
  Paint();
  // The rectangles (0, 250)-(3, 330) and (4, 250)-(7, 330).
  for (int x : {0, 2, 4, 6})
  {
    EXPECT_EQ(editor->Pixel(x, 250), kPurple.ToPixel()) << x;
    EXPECT_EQ(editor->Pixel(x, 329), kPurple.ToPixel()) << x;
    EXPECT_EQ(editor->Pixel(x, 249), kBack) << x;
  }
  EXPECT_EQ(editor->Pixel(3, 300), kBack);
  EXPECT_EQ(editor->Pixel(7, 300), kBack);
  EXPECT_EQ(editor->Pixel(1, 330), kBack);

  const double inf = std::numeric_limits<double>::infinity();
  struct Case
  {
    double level;
    int height;
  } cases[] = {{1.0, 160},  {2.0, 160}, {inf, 160}, {0.0, 0},   {-0.5, 0},
               {-inf, 0},   {std::numeric_limits<double>::quiet_NaN(), 0}, {1e300, 160}, {0.25, 40}};
  for (const Case& c : cases) input->ReceivePluginValue(c.level);
  Paint();
  // The input's bars lie under the output's first two; compare from the third on.
  for (size_t i = 2; i < sizeof(cases) / sizeof(cases[0]); ++i)
    EXPECT_EQ(BarHeight(int(4 * i)), cases[i].height) << "level " << cases[i].level;
}

TEST_F(HistoryFixture, OutputCoversInputWhereBothHaveBars)
{
  input->ReceivePluginValue(1.0);
  output->ReceivePluginValue(0.25);
  Paint();
  EXPECT_EQ(editor->Pixel(1, 329), kPurple.ToPixel());
  EXPECT_EQ(editor->Pixel(1, 200), kWhite.ToPixel());
}

TEST_F(HistoryFixture, LevelsMarkTheControlForTwoPassesAndDimmingOnlySuppresses)
{
  IBounds area;
  Paint();
  Paint();
  EXPECT_FALSE(editor->CollectChangedArea(&area));

  SendLevelToHistory(editor, inputIndex, 0.5);
  int passes = 0;
  while (editor->CollectChangedArea(&area) && passes < 10)
  {
    editor->PaintArea(&area);
    ++passes;
  }
  EXPECT_EQ(passes, 2);

  input->SetDimmed(true);
  EXPECT_FALSE(input->NeedsRepaint());
  input->MarkChanged(false);
  Paint();
  EXPECT_EQ(editor->Pixel(1, 329), kBack);
  input->SetDimmed(false);
  input->MarkChanged(false);
  Paint();
  EXPECT_EQ(editor->Pixel(1, 329), kWhite.ToPixel());
}

TEST_F(HistoryFixture, HistoriesNeverTakeTheMouseAndOnlyHistoriesTakeLevels)
{
  EXPECT_TRUE(input->mHitBounds.IsEmpty());
  EXPECT_EQ(input->mBoundParam, -1);
  EXPECT_EQ(editor->FindControlAt(100, 200), -1);

  // Levels sent to an index that names no history (another control, or none) go nowhere.
  int knob = editor->AddControl(new IKnobMultiControl(&plug, 0, 0, kTestPercent, IFilmStrip(nullptr, 10, 100, 10, false)));
  editor->GetControl(knob)->mCurrentValue = 0.3;
  SendLevelToHistory(editor, knob, 0.9);
  SendLevelToHistory(editor, 999, 0.9);
  SendLevelToHistory(editor, -1, 0.9);
  SendLevelToHistory(nullptr, inputIndex, 0.9);
  EXPECT_DOUBLE_EQ(editor->GetControl(knob)->GetValue(), 0.3);
  EXPECT_EQ(input->BarCount(), 0);
  MarkEditorControlsChanged(nullptr);
  MarkEditorControlsChanged(editor);
  EXPECT_TRUE(input->NeedsRepaint());
}

TEST(LevelHistory, WideAndInvertedControlsStayInsideTheirStore)
{
  TestPlug plug;
  // 5000 pixels would want 1250 bars: the store holds 1024, and scrolling keeps working.
  IOscilloscopeControl wide(&plug, IBounds(0, 0, 5000, 100), kOpaqueWhite);
  for (int i = 0; i < 3000; ++i) wide.ReceivePluginValue(i);
  EXPECT_EQ(wide.BarCount(), IOscilloscopeControl::kMaxBars);
  std::vector<double> levels(IOscilloscopeControl::kMaxBars);
  ASSERT_EQ(wide.CopyLevels(levels.data(), int(levels.size())), IOscilloscopeControl::kMaxBars);
  // 1976 levels scrolled in after the first 1024: the newest at the left, newest first.
  EXPECT_DOUBLE_EQ(levels[0], 2999);
  EXPECT_DOUBLE_EQ(levels[1023], 1976);

  // A control narrower than one bar, or with its edges the wrong way round, paints nothing.
  IOscilloscopeControl inverted(&plug, IBounds(50, 0, 10, 100), kOpaqueWhite);
  for (int i = 0; i < 10; ++i) inverted.ReceivePluginValue(0.5);
  EXPECT_EQ(inverted.BarCount(), 0);
  IOscilloscopeControl narrow(&plug, IBounds(0, 0, 1, 100), kOpaqueWhite);
  for (int i = 0; i < 10; ++i) narrow.ReceivePluginValue(i);
  ASSERT_EQ(narrow.BarCount(), 1);
  narrow.CopyLevels(levels.data(), 1);
  EXPECT_DOUBLE_EQ(levels[0], 9);
}
