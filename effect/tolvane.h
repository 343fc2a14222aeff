#pragma once
// Tolvane: the plug-in class. Ducks the audio once per beat division, locked to the host's
// tempo and quarter-note position, and feeds the input and output peaks to two level histories.

#include <cstdint>

#include "effect/alignedframes.h"
#include "effect/tolvanebase.h"
#include "effect/vennick.h"

enum TolvaneParam
{
  kParamSync = 0,   // "Sync.", the cycle length
  kParamLength = 1, // "Lenght", the part of the cycle during which the level is pulled down
  kParamSmooth = 2, // "Smooth", the release time
  kParamPunch = 3,  // "Punch", the depth of the dip
  kParamCount = 4
};

enum SyncDivision
{
  kSyncEighth = 0,
  kSyncDottedEighth = 1,
  kSyncQuarter = 2,
  kSyncDottedQuarter = 3,
  kSyncHalfBar = 4,
  kSyncOneBar = 5
};

// Cycle length of a plain "Sync." value in sixteenth notes (the value truncated); 0 for
// anything that is not one of the six divisions.
int SyncDivisionSixteenths(double plainValue);

class Tolvane : public TolvaneBase
{
public:
  static constexpr int32_t kVersionCode = 0x00010100; // 1.1.0
  static constexpr int32_t kUniqueCode = FourCharCode("Tlvn");
  static constexpr int32_t kMakerCode = FourCharCode("Skvl");
  // The least work memory, in frames. The work memory holds a whole block of the host's
  // maximum size; should that not be had, it holds this many frames and longer blocks are
  // worked through in pieces of this size, which gives the same result as one piece as long as
  // the host's input and output buffers do not overlap in part.
  static constexpr int kWorkFrames = 256;

  explicit Tolvane(IPlugCreateArgs args);
  ~Tolvane() override;

  void ResetProcessing() override;
  void HandleParamChange(int paramIdx, ParamChangeSource source) override;
  void ProcessAudio(double** inputs, double** outputs, int nFrames) override;

  Vennick mDucker;
  double mCachedTempo = 0.0;
  int32_t mIntegerRate = 0;
  int32_t mSamplesPerBar = 0;
  int32_t mInputScopeIndex = -1;
  int32_t mOutputScopeIndex = -1;
  double mInputPeak = 0.0;
  double mOutputPeak = 0.0;
  int32_t mInputBarCounter = 0;
  int32_t mOutputBarCounter = 0;
  ITransportInfo mLastTransport;

private:
  void ApplySync();
  // Sizes the work memory for the current maximum block size (outside the audio path).
  void PrepareWorkFrames();

  AlignedFrames mWorkFrames; // the interleaved copy of the block (or of a piece of it)
};
