#pragma once
// The tempo-locked pulse: 1.0 in the first part of every cycle (the duty), 0.0 for the rest.

#include <cstdint>

#include "effect/effectmath.h"

// A generator running at a rate with a cycle counted in frames.
class Oscillator
{
public:
  int32_t mGeneratorRate = 44100;   // sample rate in Hz
  double mCycleFrequency = 1000.0;  // cycles per second
  int32_t mCyclePeriod = 0;         // frames per cycle
  int32_t mCyclePosition = 0;       // stored frame position inside the cycle
  double mSyncPpq = 0.0;            // host position in quarter notes at the start of the block
  double mSyncTempo = 0.0;          // tempo in quarter notes per minute
  double mCycleBeats = 0.0;         // cycle length in quarter notes

  // Moves the stored position on by one frame and returns the index of that frame in the cycle.
  // From a stored position of 0 the indices run 0, 2, 3, ..., mCyclePeriod, then 0 twice
  // (the wrap frame, then the new cycle's first frame): a cycle takes mCyclePeriod + 1 frames
  // and index 1 never occurs.
  static int32_t Advance(int32_t& position, int32_t period)
  {
    if (position == 0)
    {
      position = 1;
      return 0;
    }
    // position + 1 > period, written so that it cannot overflow
    if (position >= period)
    {
      position = 0;
      return 0;
    }
    return ++position;
  }
};

class PwmGenerator : public Oscillator
{
public:
  double mDutyCycle = 0.0; // fraction of the cycle during which the pulse is 1.0

  // Number of leading indices of the cycle at which the pulse is high.
  int32_t HighFrames() const
  {
    return EffectMath::RoundToInt32(static_cast<double>(mCyclePeriod) * mDutyCycle);
  }

  static double LevelFor(int32_t index, int32_t highFrames) { return index < highFrames ? 1.0 : 0.0; }

  virtual double LevelAt(int index) { return LevelFor(index, HighFrames()); }
};
