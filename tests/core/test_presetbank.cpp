// Preset banks: every slot with its name, filled flag and stored values (used by the VST2 build).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <string>

#include "tests/core/testplug.h"

namespace
{
void AppendRecord(IStateChunk& bank, const std::string& name, int declaredLength, bool filled,
                  std::initializer_list<double> values)
{
  bank.AppendValue<int32_t>(declaredLength);
  bank.AppendBytes(name.data(), static_cast<int>(name.size()));
  bank.AppendValue<uint8_t>(filled ? 1 : 0);
  for (double v : values) bank.AppendValue(v);
}

TEST(PresetBank, RoundTripsNamesFlagsAndValues)
{
  RecordingPlug plug(4, "1-1", 3);
  plug.ConfigureRange(0, 100);
  plug.StoreDefaultPresets("-", 1);
  plug.ParameterAt(0)->mPlainValue = 25;
  plug.RecallPreset(2);  // "user preset 1" with parameter 0 at 25
  plug.ModifyCurrentPreset("renamed");
  IStateChunk bank;
  ASSERT_TRUE(plug.SerializePresets(&bank));
  // "-": 4 + 1 + 1 + 32, slot 1 "empty" not filled: 4 + 5 + 1, "renamed": 4 + 7 + 1 + 32
  EXPECT_EQ(bank.GetSize(), 38 + 10 + 44);

  RecordingPlug other(4, "1-1", 3);
  other.ConfigureRange(0, 100);
  other.mActivePresetIndex = 2;
  EXPECT_EQ(other.UnserializePresets(&bank, 0), bank.GetSize());
  EXPECT_STREQ(other.PresetNameAt(0), "-");
  EXPECT_STREQ(other.PresetNameAt(1), "empty");
  EXPECT_FALSE(other.mPresetSlots.ItemAt(1)->mIsFilled);
  EXPECT_STREQ(other.PresetNameAt(2), "renamed");
  EXPECT_EQ(other.ParameterAt(0)->mPlainValue, 25.0);  // the current slot is recalled afterwards
}

TEST(PresetBank, ShortOrMalformedBanksStopSafely)
{
  RecordingPlug plug(4, "1-1", 2);
  plug.ConfigureRange(0, 100);
  plug.FillEmptyPresets();
  EXPECT_STREQ(plug.PresetNameAt(1), "Empty");

  const struct
  {
    const char* what;
    int declaredLength;
    std::string name;
    bool keepFlag;
  } cases[] = {
      {"name longer than the chunk", 1000, "abc", false},
      {"negative name length", -8, "", false},
      {"huge name length", INT_MAX, "", false},
  };
  for (const auto& c : cases)
  {
    IStateChunk bank;
    bank.AppendValue<int32_t>(c.declaredLength);
    bank.AppendBytes(c.name.data(), static_cast<int>(c.name.size()));
    EXPECT_EQ(plug.UnserializePresets(&bank, 0), -1) << c.what;
    EXPECT_STREQ(plug.PresetNameAt(0), "") << c.what;
    EXPECT_TRUE(plug.mPresetSlots.ItemAt(0)->mIsFilled) << c.what;
    EXPECT_STREQ(plug.PresetNameAt(1), "Empty") << c.what;  // later slots untouched
  }

  // A stored state cut short: that slot keeps its old state, the result is -1.
  IStateChunk cut;
  AppendRecord(cut, "ok", 2, true, {1, 2, 3, 4});
  AppendRecord(cut, "cut", 3, true, {9, 9});
  plug.mActivePresetIndex = 0;
  const int oldSize = plug.mPresetSlots.ItemAt(1)->mStateData.GetSize();
  EXPECT_EQ(plug.UnserializePresets(&cut, 0), -1);
  EXPECT_STREQ(plug.PresetNameAt(1), "cut");
  EXPECT_EQ(plug.mPresetSlots.ItemAt(1)->mStateData.GetSize(), oldSize);
  EXPECT_EQ(plug.ParameterAt(3)->mPlainValue, 4.0);  // slot 0 recalled

  // A name with a zero byte inside ends there; a name over 255 characters is cut.
  IStateChunk names;
  AppendRecord(names, std::string("ab\0cd", 5), 5, true, {1, 2, 3, 4});
  AppendRecord(names, std::string(300, 'n'), 300, false, {});
  EXPECT_EQ(plug.UnserializePresets(&names, 0), names.GetSize());
  EXPECT_STREQ(plug.PresetNameAt(0), "ab");
  EXPECT_EQ(std::string(plug.PresetNameAt(1)), std::string(255, 'n'));
  EXPECT_EQ(plug.UnserializePresets(nullptr, 0), -1);
}

TEST(PresetBank, FailedBankSaveIsReportedAndLeavesTheChunk)
{
  RecordingPlug plug(4, "1-1", 2);
  plug.FillEmptyPresets();
  IStateChunk bank;
  bank.Resize(3990);  // the first record still fits the block, the second needs a bigger one
  FailingAllocator failing(0);
  EXPECT_FALSE(plug.SerializePresets(&bank));
  EXPECT_EQ(bank.GetSize(), 3990);
}

TEST(PresetBank, ModifyCurrentPresetStoresValuesAndKeepsAnEmptyName)
{
  RecordingPlug plug(4, "1-1", 1);
  plug.ConfigureRange(0, 100);
  plug.StoreDefaultPresets("-", 1);
  plug.ParameterAt(3)->mPlainValue = 12;
  plug.ModifyCurrentPreset("");
  EXPECT_STREQ(plug.PresetNameAt(0), "-");
  double stored = 0;
  plug.mPresetSlots.ItemAt(0)->mStateData.ReadValueAt(&stored, 24);
  EXPECT_EQ(stored, 12.0);
  plug.mActivePresetIndex = 5;
  plug.ModifyCurrentPreset("nothing");  // outside the slots: nothing
  EXPECT_STREQ(plug.PresetNameAt(0), "-");
}
}  // namespace
