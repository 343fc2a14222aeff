// The parameter chunk (save, load, compare) and the preset slots.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "tests/core/testplug.h"

namespace
{
// Copies the chunk's bytes into a vector, so a chunk can be compared with another chunk or with an
// expected table in one EXPECT_EQ that prints a readable difference.
std::vector<unsigned char> Bytes(const IStateChunk& chunk)
{
  return std::vector<unsigned char>(chunk.GetData(), chunk.GetData() + chunk.GetSize());
}

// Each value adds one 8-byte double, so n values make an 8n-byte chunk.
void AppendDoubles(IStateChunk& chunk, std::initializer_list<double> values)
{
  for (double v : values) chunk.AppendValue(v);
}

// Values 1, 0.5, 100, 40 as four little-endian doubles.
const unsigned char kSavedState[] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // 1.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F,  // 0.5
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x59, 0x40,  // 100.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0x40,  // 40.0
};
// Computed values whose low mantissa bits are set, so a platform that computes or rounds
// differently gives different bytes.
const unsigned char kComputedState[] = {
    0x67, 0x66, 0x66, 0x66, 0x66, 0x66, 0x02, 0x40,  // 2.3000000000000003 (the choice at 0.46)
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xD5, 0x3F,  // 1/3
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x49, 0x40,  // 50.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x59, 0x40,  // 100.0
};

TEST(SavedState, SavesFourLittleEndianDoublesAndLoadsThemBack)
{
  RecordingPlug plug;
  plug.ConfigureRange(0, 100);
  const double values[] = {1, 0.5, 100, 40};
  for (int i = 0; i < 4; ++i) plug.ParameterAt(i)->mPlainValue = values[i];
  IStateChunk chunk;
  ASSERT_TRUE(plug.SaveState(&chunk));
  // Comparing with the fixed table checks the byte layout (one double per parameter, in index
  // order), not just the values.
  EXPECT_EQ(Bytes(chunk), std::vector<unsigned char>(kSavedState, kSavedState + 32));

  RecordingPlug other;
  other.ConfigureRange(0, 100);
  // LoadState returns the position after the last value it read: 0 + 4 × 8 = 32.
  EXPECT_EQ(other.LoadState(&chunk, 0), 32);
  IStateChunk again;
  ASSERT_TRUE(other.SaveState(&again));
  // Saving the loaded values again must give the same bytes, so a load followed by a save loses
  // nothing.
  EXPECT_EQ(Bytes(again), Bytes(chunk));
}

TEST(SavedState, RoundTripOfComputedValuesGivesTheSameBytesEverywhere)
{
  RecordingPlug plug;
  plug.ConfigureEffectParams();
  // On the six-entry choice the stored value is the unrounded product, which the first table entry
  // pins bit for bit.
  plug.ParameterAt(0)->SetFromNormalized(0.46);
  plug.ParameterAt(1)->ConfigureContinuous("third", 0, 0, 1, 0.001);
  // The 0.001 step does not snap this value: the table expects exactly 1/3.
  plug.ParameterAt(1)->SetFromNormalized(1.0 / 3.0);
  IStateChunk chunk;
  ASSERT_TRUE(plug.SaveState(&chunk));
  EXPECT_EQ(Bytes(chunk), std::vector<unsigned char>(kComputedState, kComputedState + 32));

  RecordingPlug other;
  other.ConfigureEffectParams();
  other.ParameterAt(1)->ConfigureContinuous("third", 0, 0, 1, 0.001);
  EXPECT_EQ(other.LoadState(&chunk, 0), 32);
  IStateChunk again;
  ASSERT_TRUE(other.SaveState(&again));
  // The result is compared with the table itself, so reloading has to reproduce the exact bits.
  EXPECT_EQ(Bytes(again), std::vector<unsigned char>(kComputedState, kComputedState + 32));
}

TEST(SavedState, LoadingAnnouncesEveryParameterFromState)
{
  RecordingPlug plug;
  plug.ConfigureRange(0, 100);
  IStateChunk chunk;
  AppendDoubles(chunk, {0, 11, 12, 13, 14});
  // Start 8 skips the leading 0, parameters 0 to 3 take 11 to 14, and the return is 8 + 32.
  EXPECT_EQ(plug.LoadState(&chunk, 8), 40);  // bytes 8 .. 39
  EXPECT_EQ(plug.ParameterAt(3)->mPlainValue, 14.0);
  ASSERT_EQ(plug.mChanges.size(), 4u);
  // Each parameter is announced once, in index order, with kChangeFromState as its source.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(plug.mChanges[i], std::make_pair(i, int(kChangeFromState)));
}

TEST(SavedState, ShortChunkLoadsWhatFitsAndInventsNothing)
{
  RecordingPlug plug;
  plug.ConfigureRange(10, 100);
  for (int i = 0; i < 4; ++i) plug.ParameterAt(i)->mPlainValue = 50;
  IStateChunk chunk;
  AppendDoubles(chunk, {20, 30});
  // This gives two doubles plus a 4-byte int; the third value would need bytes 16 to 23, but the
  // chunk has only 20.
  chunk.AppendValue<int32_t>(0);  // 20 bytes
  // The load returns -1, yet the two whole values read before the shortfall stay applied.
  EXPECT_EQ(plug.LoadState(&chunk, 0), -1);
  EXPECT_EQ(plug.ParameterAt(0)->mPlainValue, 20.0);
  EXPECT_EQ(plug.ParameterAt(1)->mPlainValue, 30.0);
  EXPECT_EQ(plug.ParameterAt(2)->mPlainValue, 50.0);  // missing: keeps its value
  EXPECT_EQ(plug.ParameterAt(3)->mPlainValue, 50.0);
  // All four parameters are announced even though only two were read.
  EXPECT_EQ(plug.mChanges.size(), 4u);

  IStateChunk empty;
  EXPECT_EQ(plug.LoadState(&empty, 0), -1);
  EXPECT_EQ(plug.LoadState(nullptr, 0), -1);
  // Adding 8 to INT_MAX - 4 would overflow an int; the read must still be judged out of range.
  EXPECT_EQ(plug.LoadState(&chunk, INT_MAX - 4), -1);  // no overflow in the position
  plug.mChanges.clear();
  // With a negative start nothing is read, the start comes back unchanged, and every parameter is
  // still announced.
  EXPECT_EQ(plug.LoadState(&chunk, -7), -7);  // a negative start reads nothing
  EXPECT_EQ(plug.mChanges.size(), 4u);
}

TEST(SavedState, ValuesOutsideTheRangeAreClamped)
{
  RecordingPlug plug;
  plug.ConfigureRange(1, 100);
  for (int i = 0; i < 4; ++i) plug.ParameterAt(i)->mPlainValue = 50;
  IStateChunk chunk;
  // On the range 1 to 100, 1000 clamps to 100 and -3 clamps to 1.
  AppendDoubles(chunk, {1000, -3, 100, 1});
  EXPECT_EQ(plug.LoadState(&chunk, 0), 32);
  EXPECT_EQ(plug.ParameterAt(0)->mPlainValue, 100.0);
  EXPECT_EQ(plug.ParameterAt(1)->mPlainValue, 1.0);
  EXPECT_EQ(plug.ParameterAt(2)->mPlainValue, 100.0);  // the ends themselves stay
  EXPECT_EQ(plug.ParameterAt(3)->mPlainValue, 1.0);
}

TEST(SavedState, FailedSaveIsReportedAndLeavesTheChunk)
{
  RecordingPlug plug;
  IStateChunk chunk;
  chunk.Resize(3990);  // not empty, and the values need a bigger block
  {
    // With failFrom 0, every GrowBuffer request fails, so the growth the save needs cannot happen.
    FailingAllocator failing(0);
    EXPECT_FALSE(plug.SaveState(&chunk));
  }
  // The failed save appends nothing: the chunk keeps its earlier size.
  EXPECT_EQ(chunk.GetSize(), 3990);
  EXPECT_FALSE(plug.SaveState(nullptr));

  RecordingPlug none(0);
  IStateChunk untouched;
  // With no parameters there is nothing to write, so the save succeeds and the chunk stays empty.
  EXPECT_TRUE(none.SaveState(&untouched));
  EXPECT_EQ(untouched.GetSize(), 0);
}

TEST(SavedState, MatchesStateComparesInSinglePrecisionWithinTheData)
{
  RecordingPlug plug;
  // The range reaches 1e12 so that 1e10 is stored as is, not clamped.
  plug.ConfigureRange(0, 1e12);
  const double current[] = {0.5, 0.5, 1e10, 7};
  for (int i = 0; i < 4; ++i) plug.ParameterAt(i)->mPlainValue = current[i];

  // Builds a chunk from the stored values and asks MatchesState about it; bytesLess reports a size
  // that many bytes short of the real one.
  auto matches = [&](std::initializer_list<double> stored, int startPos, int bytesLess = 0) {
    IStateChunk chunk;
    AppendDoubles(chunk, stored);
    return plug.MatchesState(chunk.GetData(), startPos, chunk.GetSize() - bytesLess);
  };
  EXPECT_TRUE(matches({0.5, 0.500001, 1e10 + 1, 7}, 0));  // same single-precision value
  EXPECT_FALSE(matches({0.5, 0.5001, 1e10, 7}, 0));
  // NaN never compares equal, so a stored NaN against 7 is a mismatch.
  EXPECT_FALSE(matches({0.5, 0.5, 1e10, std::nan("")}, 0));
  // Skipping one value takes 8 bytes, and the four compared values then fill bytes 8 to 39 of the
  // 40.
  EXPECT_TRUE(matches({99, 0.5, 0.5, 1e10, 7}, 1));  // start counted in values
  EXPECT_FALSE(matches({99, 0.5, 0.5, 1e10, 7}, 2));  // would need 48 bytes
  // With 31 bytes the last value does not fit, so the call answers false.
  EXPECT_FALSE(matches({0.5, 0.5, 1e10, 7}, 0, 1));   // one byte short
  EXPECT_FALSE(matches({0.5, 0.5, 1e10, 7}, -1));
  // INT_MAX values times 8 bytes is beyond int range; the call must still answer false.
  EXPECT_FALSE(matches({0.5, 0.5, 1e10, 7}, INT_MAX));
  EXPECT_FALSE(plug.MatchesState(nullptr, 0, 32));

  RecordingPlug none(0);
  // With no parameters there is nothing to compare, so even null data matches.
  EXPECT_TRUE(none.MatchesState(nullptr, 0, 0));
}

TEST(Presets, StoreDefaultPresetsFillsEmptySlotsOnce)
{
  RecordingPlug plug(4, "1-1 2-2", 1);
  plug.ConfigureEffectParams();
  plug.StoreDefaultPresets("-", 1);
  IPresetEntry* slot = plug.mPresetSlots.ItemAt(0);
  EXPECT_TRUE(slot->mIsFilled);
  EXPECT_STREQ(plug.PresetNameAt(0), "-");
  // The one empty slot takes the current values: 4 doubles, 32 bytes.
  EXPECT_EQ(slot->mStateData.GetSize(), 32);

  plug.ParameterAt(1)->mPlainValue = 77;
  plug.StoreDefaultPresets("again", 1);  // no empty slot left
  EXPECT_STREQ(plug.PresetNameAt(0), "-");
  double stored = 0;
  slot->mStateData.ReadValueAt(&stored, 8);
  // Parameter 1 is the second double, at byte 8; it still holds the default 50, not 77.
  EXPECT_EQ(stored, 50.0);

  RecordingPlug named(4, "1-1", 3);
  const std::string longName(400, 'p');
  named.StoreDefaultPresets(nullptr, 1);
  // Five presets are asked for, but only slots 1 and 2 are still empty; the 400-character name is
  // cut to 255.
  named.StoreDefaultPresets(longName.c_str(), 5);
  // The null name left slot 0 with the name "Empty".
  EXPECT_STREQ(named.PresetNameAt(0), "Empty");
  EXPECT_EQ(std::string(named.PresetNameAt(2)), std::string(255, 'p'));
}

TEST(Presets, RecallingAnEmptySlotCapturesAUserPreset)
{
  RecordingPlug plug(4, "1-1", 3);
  plug.ConfigureRange(0, 100);
  // Recalling empty slot 1 stores the current values there under a numbered user name, makes it
  // active and sends one presets-changed notice.
  EXPECT_TRUE(plug.RecallPreset(1));
  EXPECT_STREQ(plug.PresetNameAt(1), "user preset 1");
  EXPECT_EQ(plug.mActivePresetIndex, 1);
  EXPECT_EQ(plug.mPresetsChangedCount, 1);
  EXPECT_TRUE(plug.RecallPreset(2));
  EXPECT_STREQ(plug.PresetNameAt(2), "user preset 2");

  EXPECT_FALSE(plug.RecallPreset(-1));
  EXPECT_FALSE(plug.RecallPreset(3));
  EXPECT_STREQ(plug.PresetNameAt(3), "");
  // Indexes outside the slots fail to recall and read back an empty name.
  EXPECT_STREQ(plug.PresetNameAt(-1), "");
}

TEST(Presets, RecallingAFilledSlotLoadsItsValues)
{
  RecordingPlug plug(4, "1-1", 2);
  plug.ConfigureRange(0, 100);
  plug.ParameterAt(2)->mPlainValue = 33;
  plug.StoreDefaultPresets("a", 1);
  plug.ParameterAt(2)->mPlainValue = 66;
  plug.mChanges.clear();
  EXPECT_TRUE(plug.RecallPreset(0));
  EXPECT_EQ(plug.ParameterAt(2)->mPlainValue, 33.0);
  // Slot 0's stored 33 replaces the later 66, and all four parameters are announced.
  EXPECT_EQ(plug.mChanges.size(), 4u);

  // A slot whose stored state is cut short fails and leaves the active index.
  IPresetEntry* broken = plug.mPresetSlots.ItemAt(1);
  broken->mIsFilled = true;
  // Slot 1 is marked filled but holds only 8 bytes, one of the four values.
  broken->mStateData.AppendValue(12.0);
  const int changes = plug.mPresetsChangedCount;
  EXPECT_FALSE(plug.RecallPreset(1));
  EXPECT_EQ(plug.mActivePresetIndex, 0);
  EXPECT_EQ(plug.mPresetsChangedCount, changes);
  // The recall fails without changing the active index or sending a notice, yet the one value it
  // could read is applied.
  EXPECT_EQ(plug.ParameterAt(0)->mPlainValue, 12.0);  // what could be read was applied
}
}  // namespace
