// Host identification from its name, and the MIDI message records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/core/testplug.h"

namespace
{
// The table checks HostKindFromName. A fragment matches anywhere in the name, even inside a word
// or in another case, as with "REAPER" and "Deliverer". When a name holds several fragments, the
// fragment met first in the lookup wins, not the earliest in the name: the Fruity name ends in
// "live" yet gives kHostFruity. Null, empty and unmatched names give kHostOther.
TEST(HostKind, FirstFragmentOfTheTableWins)
{
  const struct
  {
    const char* name;
    HostKind kind;
  } cases[] = {
      {"REAPER", kHostReaper},
      {"Steinberg Cubase Nuendo", kHostCubase},
      {"ProTools", kHostProTools},
      {"Ableton Live 11", kHostLive},
      {"Deliverer", kHostLive},  // "live" inside a word
      {"", kHostOther},
      {"Unknown DAW", kHostOther},
      {"VST3PluginTestHost", kHostVst3TestHost},
      {"FL Studio (Fruity Wrapper) live", kHostFruity},
      {"WaveLab Pro", kHostWaveLab},
      {"Ardour 8", kHostArdour},
      {"Bitwig ÄPreSonus", kHostPreSonus},  // bytes above ASCII left alone
      {"revie", kHostOther},
      {nullptr, kHostOther},
  };
  // The null row is printed as "null", because streaming a null char pointer is undefined.
  for (const auto& c : cases) EXPECT_EQ(HostKindFromName(c.name), c.kind) << (c.name ? c.name : "null");
}

TEST(HostKind, LongNamesAreSearchedWhole)
{
  // A thousand filler characters come before the fragment, so a search bounded to a prefix of the
  // name would miss "Renoise".
  std::string name(1000, 'x');
  name += "Renoise";
  EXPECT_EQ(HostKindFromName(name.c_str()), kHostRenoise);
}

TEST(HostKind, SetHostStoresKindAndVersion)
{
  RecordingPlug plug;
  EXPECT_EQ(plug.GetHostKind(), kHostUninit);
  // The version code is stored exactly as given.
  plug.SetHostName("Cakewalk by BandLab", 0x1A0203);
  EXPECT_EQ(plug.GetHostKind(), kHostCakewalk);
  EXPECT_EQ(plug.mHostVersionCode, 0x1A0203);
  // A null host resets the kind to kHostOther, not back to kHostUninit.
  plug.SetHost(nullptr, 0);
  EXPECT_EQ(plug.GetHostKind(), kHostOther);
}

TEST(MidiMessage, FillOperations)
{
  IMidiMessage m;
  // The arguments are note, velocity, frame offset, channel. Channel 0 gives 0x90.
  m.FillNoteOn(60, 100, 12, 0);
  EXPECT_EQ(m.mFrameOffset, 12);
  EXPECT_EQ(m.mStatusByte, 0x90);
  EXPECT_EQ(m.mDataByte1, 60);
  EXPECT_EQ(m.mDataByte2, 100);

  // The arguments are note, frame offset, channel. Status is 0x80 | 3 = 0x83, and velocity is
  // cleared to 0.
  m.FillNoteOff(60, 5, 3);
  EXPECT_EQ(m.mFrameOffset, 5);
  EXPECT_EQ(m.mStatusByte, 0x83);
  EXPECT_EQ(m.mDataByte2, 0);

  const struct
  {
    double value;
    int expected;
  } controls[] = {{0.5, 63}, {1.0, 127}, {0.0, 0}, {2.0, 127}, {-1.0, 0}, {std::nan(""), 0}};
  for (const auto& c : controls)
  {
    m.FillControlChange(7, c.value, 0);
    EXPECT_EQ(m.mFrameOffset, 0);
    EXPECT_EQ(m.mStatusByte, 0xB0);
    EXPECT_EQ(m.mDataByte1, 7);
    EXPECT_EQ(m.mDataByte2, c.expected) << c.value;
  }
}

TEST(MidiMessage, FieldsAreKeptToTheirRanges)
{
  IMidiMessage m;
  m.FillNoteOn(200, 300, 0, 17);
  EXPECT_EQ(m.mStatusByte, 0x91);  // channel 17 & 15, never another message type
  EXPECT_EQ(m.mDataByte1, 200 & 0x7F);
  EXPECT_EQ(m.mDataByte2, 300 & 0x7F);
  // -1 & 15 = 15, so the status is 0x8F.
  m.FillNoteOff(60, 0, -1);
  EXPECT_EQ(m.mStatusByte, 0x8F);
  // Channel 255 & 15 = 15 gives 0xBF, and controller 130 & 0x7F = 2.
  m.FillControlChange(130, 0.5, 255);
  EXPECT_EQ(m.mStatusByte, 0xBF);
  EXPECT_EQ(m.mDataByte1, 2);
}

TEST(MidiMessage, BaseHandlingPassesNotesThroughAndDropsSysEx)
{
  RecordingPlug plug;
  IMidiMessage note;
  note.FillNoteOn(64, 90, 17, 2);
  // The base handler forwards the note as one kMidiOut host call, keeping frame offset 17 and
  // status 0x90 | 2.
  plug.DeliverMidi(note);
  std::vector<IPlugTest::HostCall> calls = plug.TakeHostCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].mKind, IPlugTest::HostCall::kMidiOut);
  EXPECT_EQ(calls[0].mMidi.mFrameOffset, 17);
  EXPECT_EQ(calls[0].mMidi.mStatusByte, 0x92);

  const uint8_t bytes[] = {0xF0, 0x7E, 0xF7};
  ISysExMessage sysex{0, 3, bytes};
  // Neither the SysEx message nor a null MIDI message produces a host call.
  plug.HandleSysExMessage(&sysex);
  plug.HandleMidiMessage(nullptr);
  EXPECT_EQ(plug.HostCallCount(), 0u);
}
}  // namespace
