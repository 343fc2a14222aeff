#pragma once
// A level history that also records every level it receives, in order, for tests that check
// what the plug-in's processing hands to its two histories.
#include <vector>

#include "effect/ioscilloscopecontrol.h"

class RecordingHistory : public IOscilloscopeControl
{
public:
  // Room for this many levels is made up front, so that recording allocates nothing while
  // blocks are processed (as long as no more arrive).
  static constexpr size_t kReservedLevels = 1 << 16;

  RecordingHistory(IPlugBase* plug, IBounds rect, IArgb colour) : IOscilloscopeControl(plug, rect, colour)
  {
    mReceived.reserve(kReservedLevels);
  }

  void ReceivePluginValue(double level) override
  {
    mReceived.push_back(level);
    IOscilloscopeControl::ReceivePluginValue(level);
  }

  std::vector<double> mReceived;
};
