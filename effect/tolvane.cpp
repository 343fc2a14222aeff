#include "effect/tolvane.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "effect/effectmath.h"
#include "effect/flushdenormals.h"
#include "effect/leveltracker.h"
#include "effect/tolvaneeditor.h"

namespace
{
struct DivisionEntry
{
  const char* text;
  int sixteenths;
};

const DivisionEntry kDivisions[] = {
  {"8th", 2}, {"8th dot", 3}, {"4th", 4}, {"4th dot", 6}, {"1/2 bar", 8}, {"1 bar", 16},
};
constexpr int kDivisionCount = 6;

bool ValidTempo(double bpm)
{
  return std::isfinite(bpm) && bpm > 0.0;
}

bool FitsInt32(double v)
{
  return v >= -2147483648.0 && v <= 2147483647.0;
}

// Whether the n-sample arrays a and b are the very same or do not overlap at all.
bool SameOrApart(const double* a, const double* b, int n)
{
  const std::uintptr_t pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
  const std::uintptr_t bytes = static_cast<std::uintptr_t>(n) * sizeof(double);
  return pa == pb || pa + bytes <= pb || pb + bytes <= pa;
}

// Whether a block can be worked through frame by frame, reading both inputs of a frame before
// writing its outputs: every output is the same array as an input or overlaps none, and the two
// outputs do not overlap.
bool SeparateOrSame(const double* inL, const double* inR, const double* outL, const double* outR, int n)
{
  return SameOrApart(outL, inL, n) && SameOrApart(outL, inR, n) && SameOrApart(outR, inL, n) &&
         SameOrApart(outR, inR, n) && outL != outR && SameOrApart(outL, outR, n);
}
} // namespace

int SyncDivisionSixteenths(double plainValue)
{
  // Truncation: 2.9 is still "4th". Anything that does not truncate to 0..5 (NaN included)
  // names no division.
  if (!(plainValue > -1.0 && plainValue < kDivisionCount))
    return 0;
  return kDivisions[static_cast<int>(plainValue)].sixteenths;
}

Tolvane::Tolvane(IPlugCreateArgs args)
  : TolvaneBase(args, kParamCount, "1-1 2-2", 1, "Tolvane", "", "Skarvel", kVersionCode, kUniqueCode,
                kMakerCode, 0, true, false, false TOLVANE_BASE_EXTRA_ARGS)
{
  IPlugParameter* sync = ParameterAt(kParamSync);
  sync->ConfigureChoice("Sync.", kSyncQuarter, kDivisionCount, "", "");
  for (int i = 0; i < kDivisionCount; ++i)
    sync->AddDisplayText(i, kDivisions[i].text);
  ParameterAt(kParamLength)->ConfigureContinuous("Lenght", 50.0, 1.0, 100.0, 1.0, "%", "", 1.0);
  ParameterAt(kParamSmooth)->ConfigureContinuous("Smooth", 50.0, 1.0, 100.0, 1.0, "%", "", 1.0);
  ParameterAt(kParamPunch)->ConfigureContinuous("Punch", 100.0, 1.0, 100.0, 1.0, "%", "", 1.0);

  int inputScope = mInputScopeIndex;
  int outputScope = mOutputScopeIndex;
  IGraphics* editor = CreateTolvaneEditor(this, &inputScope, &outputScope);
  mInputScopeIndex = inputScope;
  mOutputScopeIndex = outputScope;
  AttachEditor(editor);
  StoreDefaultPresets("-", 1);

  mSamplesPerBar = 0;
  mCachedTempo = 0.0;

  // The per-block work memory, made here and on every reset (the adapters reset after every
  // change of the block size): processing never allocates. Should not even the least of it be
  // had, ProcessAudio works through the block with a small piece on the stack.
  PrepareWorkFrames();
  mDucker.PrepareBlocks(kWorkFrames);
}

void Tolvane::PrepareWorkFrames()
{
  const int64_t frames = std::max<int64_t>(kWorkFrames, mMaxBlockFrames);
  if (!mWorkFrames.Resize(frames))
    mWorkFrames.Resize(kWorkFrames);
}

Tolvane::~Tolvane()
{
}

void Tolvane::ResetProcessing()
{
  PlugMutexLock lock(&mPlugMutex);
  mIntegerRate = EffectMath::TruncToInt32(mSampleRateHz);
  PrepareWorkFrames();
  mDucker.SetProcessRate(mIntegerRate);
  mDucker.ResetFilters();
  mInputBarCounter = 0;
  mOutputBarCounter = 0;
  mInputPeak = 0.0;
  mOutputPeak = 0.0;
  for (int i = 0; i < kParamCount; ++i)
    HandleParamChange(i, kChangeFromPlugin);
}

void Tolvane::ApplySync()
{
  using EffectMath::RoundToInt32;
  PwmGenerator& pulse = mDucker.mPulse;
  const double v = ParameterAt(kParamSync)->mPlainValue;

  pulse.mSyncTempo = mCachedTempo;
  const int sixteenths = SyncDivisionSixteenths(v);
  const double beats = sixteenths * 0.25;
  pulse.mCycleBeats = beats;
  pulse.mCycleFrequency = 1.0 / ((60.0 / pulse.mSyncTempo) * beats);

  // The frame counts that the tempo gives, before they become integers.
  const double sixteenthLength = mIntegerRate * (60.0 / (mCachedTempo * 4.0));
  const double cycleLength = pulse.mGeneratorRate * (1.0 / pulse.mCycleFrequency);
  if (!ValidTempo(mCachedTempo) || !FitsInt32(std::round(sixteenthLength)) || !FitsInt32(std::round(cycleLength)))
  {
    // No usable tempo (none reported yet, 0, negative, NaN, infinite, or so slow that a cycle
    // does not fit in a frame count): no cycle, hence no dip, and the level histories keep their
    // pace. The next usable tempo recomputes all of it.
    pulse.mCyclePeriod = 0;
    pulse.mCyclePosition = 0;
    return;
  }

  const int32_t sixteenthFrames = RoundToInt32(sixteenthLength);
  // The level history spans 600 pixels at 4 pixels a bar: 32 sixteenth notes.
  mSamplesPerBar = RoundToInt32(static_cast<double>(sixteenthFrames) * 128.0 / 600.0);
  pulse.mCyclePeriod = RoundToInt32(cycleLength);
  // Lock the phase to the host: the place inside the current cycle, counting cycles that start
  // on multiples of the cycle length from the song start.
  const double q = pulse.mSyncPpq / pulse.mCycleBeats;
  const double inCycle = q - std::trunc(q);
  pulse.mCyclePosition = RoundToInt32(pulse.mCyclePeriod * inCycle);
}

void Tolvane::HandleParamChange(int paramIdx, ParamChangeSource source)
{
  PlugMutexLock lock(&mPlugMutex);
  IPlugParameter* param = ParameterAt(paramIdx);
  if (!param || paramIdx < 0 || paramIdx >= kParamCount)
    return;
  const double v = param->mPlainValue;
  switch (paramIdx)
  {
  case kParamSync:
    ApplySync();
    break;
  case kParamLength:
    mDucker.mPulse.mDutyCycle = ((v / 100.0 * 0.8) * 100.0 + 10.0) / 100.0;
    break;
  case kParamSmooth:
    mDucker.mReleaseCoef = std::exp(-1.0 / (mDucker.mEnvelopeRate * ((v / 100.0) * 200.0 / 1000.0)));
    break;
  case kParamPunch:
    mDucker.mDepth = param->GetValueNormalized();
    break;
  default:
    break;
  }
}

void Tolvane::ProcessAudio(double** inputs, double** outputs, int nFrames)
{
  if (nFrames < 1)
    return;
  if (!inputs || !outputs || !inputs[0] || !inputs[1] || !outputs[0] || !outputs[1])
    return;

  FlushDenormalsScope flushDenormals;

  const double tempo = GetHostTempo();
  if (!(tempo == mCachedTempo))
  {
    mCachedTempo = tempo;
    mDucker.mPulse.mSyncTempo = tempo;
  }
  GetTransportInfo(&mLastTransport);
  if (!(mLastTransport.mQuarterNotePosition > 0.0)) // 0, negative or NaN
    mLastTransport.mQuarterNotePosition = 0.0;
  mDucker.mPulse.mSyncPpq = mLastTransport.mQuarterNotePosition;
  HandleParamChange(kParamSync, kChangeFromPlugin);

  // The level histories are fed while the editor object exists, whether or not its window is open.
  IGraphics* editor = mEditor;
  auto pushInput = [editor, this](double level) {
    if (editor)
      SendLevelToHistory(editor, mInputScopeIndex, level);
  };
  auto pushOutput = [editor, this](double level) {
    if (editor)
      SendLevelToHistory(editor, mOutputScopeIndex, level);
  };

  const double* inL = inputs[0];
  const double* inR = inputs[1];
  double* outL = outputs[0];
  double* outR = outputs[1];
  // The input history looks at the left input, the output history at the left output, each in
  // frame order.
  if (mDucker.mOversampling <= 1 && mDucker.mWetMix == 1.0 && SeparateOrSame(inL, inR, outL, outR, nFrames))
  {
    // The plain gain stage straight from the input channels to the output channels: one pass
    // that also tracks both levels.
    LevelTracker::TrackRunsPaired(
        nFrames, mSamplesPerBar, mInputPeak, mInputBarCounter, mOutputPeak, mOutputBarCounter,
        [&](int at, int count, double& inPeak, double& outPeak) {
          mDucker.ProcessChannels(inL + at, inR + at, outL + at, outR + at, count, inPeak, outPeak);
        },
        pushInput, pushOutput);
  }
  else
  {
    // The whole block is interleaved before any output is written, so outputs that overlap the
    // inputs in part read nothing that this block has already overwritten. Only when the work
    // memory is short of the block (the host's maximum could not be had) is the block worked
    // through in pieces.
    alignas(16) double fallback[2 * 64];
    double* work = mWorkFrames.Data();
    int workFrames = static_cast<int>(mWorkFrames.Frames());
    if (!work)
    {
      work = fallback;
      workFrames = 64;
    }
    for (int done = 0; done < nFrames;)
    {
      const int n = std::min(nFrames - done, workFrames);
      // The input is read before the output of the same frames is written.
      LevelTracker::InterleaveAndTrack(inL + done, inR + done, work, n, mSamplesPerBar, mInputPeak,
                                       mInputBarCounter, pushInput);
      mDucker.ProcessBlock(work, n);
      LevelTracker::DeinterleaveAndTrack(work, outL + done, outR + done, n, mSamplesPerBar, mOutputPeak,
                                         mOutputBarCounter, pushOutput);
      done += n;
    }
  }

  if (editor)
    MarkEditorControlsChanged(editor);
}
