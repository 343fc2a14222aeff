/*
 * Builds short MIDI messages by masking each field into its MIDI range, so out-of-range input
 * wraps rather than clamps (note 130 becomes 2). By default, incoming messages go straight back to
 * the host and no note has a name.
 */
#include "framework/iplugbase.h"

#include <cmath>

void IMidiMessage::FillNoteOn(int noteNumber, int velocity, int frameOffset, int channel)
{
  mFrameOffset = frameOffset;
  mStatusByte = static_cast<uint8_t>(0x90 | (channel & 0x0F));
  mDataByte1 = static_cast<uint8_t>(noteNumber & 0x7F);
  mDataByte2 = static_cast<uint8_t>(velocity & 0x7F);
}

void IMidiMessage::FillNoteOff(int noteNumber, int frameOffset, int channel)
{
  mFrameOffset = frameOffset;
  mStatusByte = static_cast<uint8_t>(0x80 | (channel & 0x0F));
  mDataByte1 = static_cast<uint8_t>(noteNumber & 0x7F);
  mDataByte2 = 0;
}

void IMidiMessage::FillControlChange(int controller, double normalizedValue, int channel)
{
  const double v = Clamp01(normalizedValue);  // NaN counts as 0
  mFrameOffset = 0;
  mStatusByte = static_cast<uint8_t>(0xB0 | (channel & 0x0F));
  mDataByte1 = static_cast<uint8_t>(controller & 0x7F);
  // Truncation means only exactly 1 gives 127; 0.5 gives 63.5, stored as 63.
  mDataByte2 = static_cast<uint8_t>(static_cast<int>(v * 127.0));
}

void IPlugBase::HandleMidiMessage(IMidiMessage* msg)
{
  if (msg) SendMidiToHost(msg);
}

bool IPlugBase::DescribeMidiNote(int noteNumber, char* name)
{
  if (name) name[0] = '\0';
  return false;
}
