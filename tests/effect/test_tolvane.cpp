// The plug-in class: description and parameters, the cycle worked out from tempo and position,
// the parameter formulas, the block processing's edge cases, invalid tempos, and a long render
// compared with a plain model of the effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#if defined(__SSE2__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TOLVANE_TEST_MXCSR 1
#endif

#include "tests/effect/referencemodel.h"
#include "tests/effect/tolvanehost.h"

TEST(Tolvane, DescriptionParametersAndDefaultPreset)
{
  Tolvane plug{IPlugCreateArgs()};
  EXPECT_STREQ(plug.mPluginName, "Tolvane");
  EXPECT_STREQ(plug.mProductTitle, "");
  EXPECT_STREQ(plug.mMakerName, "Skarvel");
  EXPECT_EQ(plug.mVersionCode, 0x10100);
  EXPECT_EQ(plug.mPluginCode, 0x546C766E); // 'Tlvn'
  EXPECT_EQ(plug.mMakerCode, 0x536B766C);  // 'Skvl'
  EXPECT_EQ(plug.mReportedLatency, 0);
  EXPECT_TRUE(plug.mHandlesMidi);
  EXPECT_FALSE(plug.mSavesChunks);
  EXPECT_FALSE(plug.mActsAsInstrument);
  EXPECT_TRUE(plug.LegalIO(1, 1));
  EXPECT_TRUE(plug.LegalIO(2, 2));
  EXPECT_FALSE(plug.LegalIO(1, 2));
  ASSERT_EQ(plug.ParameterCount(), 4);

  const IPlugParameter* sync = plug.ParameterAt(kParamSync);
  EXPECT_STREQ(sync->GetParamName(), "Sync.");
  EXPECT_EQ(sync->mKind, kKindChoice);
  EXPECT_EQ(sync->mRangeMin, 0.0);
  EXPECT_EQ(sync->mRangeMax, 5.0);
  EXPECT_EQ(sync->mPlainValue, 2.0);
  const char* texts[] = {"8th", "8th dot", "4th", "4th dot", "1/2 bar", "1 bar"};
  ASSERT_EQ(sync->DisplayTextCount(), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_STREQ(sync->DisplayTextForValue(i), texts[i]);

  struct Continuous
  {
    int index;
    const char* name;
    double value;
  };
  for (const Continuous& c : {Continuous{kParamLength, "Lenght", 50}, Continuous{kParamSmooth, "Smooth", 50},
                              Continuous{kParamPunch, "Punch", 100}})
  {
    const IPlugParameter* p = plug.ParameterAt(c.index);
    EXPECT_STREQ(p->GetParamName(), c.name);
    EXPECT_EQ(p->mKind, kKindContinuous);
    EXPECT_EQ(p->mRangeMin, 1.0);
    EXPECT_EQ(p->mRangeMax, 100.0);
    EXPECT_EQ(p->mStepSize, 1.0);
    EXPECT_EQ(p->mCurveExponent, 1.0);
    EXPECT_EQ(p->mPlainValue, c.value);
    EXPECT_EQ(p->mInitialValue, c.value);
    EXPECT_STREQ(p->GetUnitLabel(), "%");
    EXPECT_STREQ(p->GetGroupName(), "");
  }

  ASSERT_EQ(plug.PresetCount(), 1);
  EXPECT_STREQ(plug.PresetNameAt(0), "-");
  IStateChunk* preset = &plug.mPresetSlots.ItemAt(0)->mStateData;
  ASSERT_EQ(preset->GetSize(), 32);
  double stored[4];
  std::memcpy(stored, preset->GetData(), 32);
  EXPECT_EQ(stored[0], 2.0);
  EXPECT_EQ(stored[1], 50.0);
  EXPECT_EQ(stored[2], 50.0);
  EXPECT_EQ(stored[3], 100.0);

  EXPECT_EQ(plug.mCachedTempo, 0.0);
  EXPECT_EQ(plug.mSamplesPerBar, 0);
  EXPECT_EQ(plug.mLastTransport.mBeatsPerMinute, 120.0);
  EXPECT_EQ(plug.mLastTransport.mQuarterNotePosition, -1.0);
  EXPECT_EQ(plug.mLastTransport.mMeterNumerator, 4);
  EXPECT_FALSE(plug.mLastTransport.mTransportRunning);
}

TEST(Tolvane, SyncDivisionLookup)
{
  const struct
  {
    double value;
    int sixteenths;
  } cases[] = {{0, 2}, {1, 3}, {2, 4}, {2.9, 4}, {3, 6}, {4, 8}, {5, 16}, {5.9, 16}, {-0.5, 2},
               {6, 0}, {-1, 0}, {NAN, 0}, {INFINITY, 0}, {1e300, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(SyncDivisionSixteenths(c.value), c.sixteenths) << c.value;
}

// The cycle as the worked figures give it. Each row: tempo, rate, "Sync." value, position.
TEST(Tolvane, CycleFromTempoAndPosition)
{
  struct Case
  {
    double bpm, rate, sync, ppq;
    int perBar;
    double beats, frequency;
    int period, position;
  };
  const Case cases[] = {
    {120, 44100, 2, 0.0, 1176, 1.0, 2.0, 22050, 0},
    {120, 44100, 2, 10.25, 1176, 1.0, 2.0, 22050, 5513}, // from 5512.5
    {120, 44100, 2.9, 10.25, 1176, 1.0, 2.0, 22050, 5513},
    {120, 44100, 5, 0.0, 1176, 4.0, 0.5, 88200, 0},      // "1 bar": two seconds
    {120, 44100, 5, 6.0, 1176, 4.0, 0.5, 88200, 44100},
    {90, 44100, 1, 0.0, 1568, 0.75, 2.0, 22050, 0},      // "8th dot"
    {120, 48000, 0, 3.3, 1280, 0.5, 4.0, 12000, 7200},   // "8th"
    {140, 44100, 4, 17.0, 1008, 2.0, 140.0 / 120.0, 37800, 18900}, // "1/2 bar"
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.bpm << " BPM, " << c.rate << " Hz, sync " << c.sync << ", ppq " << c.ppq);
    TolvaneHost host;
    host.Setup(c.rate, 512);
    host.plug.ParameterAt(kParamSync)->mPlainValue = c.sync;
    host.plug.mCachedTempo = c.bpm;
    host.plug.mDucker.mPulse.mSyncPpq = c.ppq;
    host.plug.HandleParamChange(kParamSync, kChangeFromHost);
    const PwmGenerator& g = host.plug.mDucker.mPulse;
    EXPECT_EQ(host.plug.mSamplesPerBar, c.perBar);
    EXPECT_EQ(g.mCycleBeats, c.beats);
    EXPECT_DOUBLE_EQ(g.mCycleFrequency, c.frequency);
    EXPECT_EQ(g.mCyclePeriod, c.period);
    EXPECT_EQ(g.mCyclePosition, c.position);
    EXPECT_EQ(g.mSyncTempo, c.bpm);
  }

  // The same through a block: the position is re-locked at its start, then runs on.
  TolvaneHost host;
  host.Setup(44100, 512);
  host.startPpq = 10.25;
  std::vector<double> in(100, 0.5), out(100);
  host.Play(in.data(), in.data(), out.data(), out.data(), 100);
  EXPECT_EQ(host.plug.mCachedTempo, 120.0);
  EXPECT_EQ(host.plug.mDucker.mPulse.mCyclePosition, 5513 + 100);
}

TEST(Tolvane, ParameterFormulas)
{
  TolvaneHost host;
  host.Setup(44100, 512);
  Tolvane& plug = host.plug;
  const struct
  {
    double length, duty;
  } duties[] = {{1, 0.108}, {50, 0.5}, {100, 0.9}, {25, 0.3}};
  for (const auto& d : duties)
  {
    host.SetParam(kParamLength, d.length);
    EXPECT_NEAR(plug.mDucker.mPulse.mDutyCycle, d.duty, 1e-15) << d.length;
  }

  // Release time constant from 2 ms at 1 % to 200 ms at 100 %.
  const struct
  {
    double smooth, seconds;
  } releases[] = {{1, 0.002}, {50, 0.1}, {100, 0.2}};
  for (const auto& r : releases)
  {
    host.SetParam(kParamSmooth, r.smooth);
    EXPECT_NEAR(plug.mDucker.mReleaseCoef, std::exp(-1.0 / (44100 * r.seconds)), 1e-15) << r.smooth;
  }

  const struct
  {
    double punch, depth;
  } depths[] = {{1, 0.0}, {100, 1.0}, {50, 49.0 / 99.0}};
  for (const auto& d : depths)
  {
    host.SetParam(kParamPunch, d.punch);
    EXPECT_NEAR(plug.mDucker.mDepth, d.depth, 1e-15) << d.punch;
  }

  // Indices outside the four parameters change nothing.
  const double duty = plug.mDucker.mPulse.mDutyCycle;
  plug.HandleParamChange(-1, kChangeFromHost);
  plug.HandleParamChange(4, kChangeFromHost);
  plug.HandleParamChange(1000, kChangeFromHost);
  EXPECT_EQ(plug.mDucker.mPulse.mDutyCycle, duty);
}

// "Punch" at 1 %: once the envelope has decayed the output is the input. At 100 % the dip pulls
// the level close to silence during the first part of each cycle.
TEST(Tolvane, DepthExtremes)
{
  const int n = 44100;
  const std::vector<double> l = Noise(n, 1), r = Noise(n, 2);
  std::vector<double> ol(n), orr(n);

  TolvaneHost deep;
  deep.Setup(44100, 1024);
  for (int at = 0; at < n; at += 1024)
    deep.Play(&l[at], &r[at], &ol[at], &orr[at], std::min(1024, n - at));
  // 120 BPM "4th" with "Lenght" 50: high for indices below 11025 of each 22051-frame cycle.
  const double gainLate = std::fabs(ol[10000] / l[10000]);
  EXPECT_LT(gainLate, 1e-6);
  // 10000 frames into the 100 ms release.
  EXPECT_NEAR(std::fabs(ol[21000] / l[21000]), 1.0 - std::exp(-10000.0 / 4410.0), 0.01);

  TolvaneHost flat;
  flat.Setup(44100, 1024);
  flat.SetParam(kParamPunch, 1);
  for (int at = 0; at < n; at += 1024)
    flat.Play(&l[at], &r[at], &ol[at], &orr[at], std::min(1024, n - at));
  for (int i = 0; i < n; ++i)
  {
    ASSERT_EQ(ol[i], l[i]) << i;
    ASSERT_EQ(orr[i], r[i]) << i;
  }
}

// A block of 0 frames changes nothing: outputs, cached tempo, transport copy, cycle.
TEST(Tolvane, ZeroFrameBlock)
{
  TolvaneHost host;
  host.Setup(44100, 512);
  host.plug.SetTempo(133.0);
  host.plug.SetQuarterNotePosition(7.0);
  double l = 0.25, r = -0.5, ol = 9.0, orr = 9.0;
  double* ins[2] = {&l, &r};
  double* outs[2] = {&ol, &orr};
  const int position = host.plug.mDucker.mPulse.mCyclePosition;
  host.plug.ProcessAudio(ins, outs, 0);
  host.plug.ProcessAudio(ins, outs, -5);
  EXPECT_EQ(ol, 9.0);
  EXPECT_EQ(orr, 9.0);
  EXPECT_EQ(host.plug.mCachedTempo, 0.0);
  EXPECT_EQ(host.plug.mLastTransport.mQuarterNotePosition, -1.0);
  EXPECT_EQ(host.plug.mDucker.mPulse.mCyclePosition, position);
  // Null channel pointers are refused the same way.
  double* none[2] = {nullptr, nullptr};
  host.plug.ProcessAudio(none, outs, 1);
  host.plug.ProcessAudio(ins, none, 1);
  host.plug.ProcessAudio(nullptr, nullptr, 1);
  EXPECT_EQ(host.plug.mCachedTempo, 0.0);
}

// A position of 0 or below, NaN, or none reported at all gives position 0 at every block
// start: each block starts a fresh cycle.
TEST(Tolvane, PositionClampedToZero)
{
  for (double ppq : {-3.7, 0.0, -0.0, double(NAN), -double(INFINITY)})
  {
    SCOPED_TRACE(ppq);
    TolvaneHost host;
    host.Setup(44100, 512);
    host.advance = false;
    host.startPpq = ppq;
    std::vector<double> in(256, 1.0), a(256), b(256);
    host.Play(in.data(), in.data(), a.data(), a.data(), 256);
    EXPECT_EQ(host.plug.mLastTransport.mQuarterNotePosition, 0.0);
    EXPECT_EQ(host.plug.mDucker.mPulse.mSyncPpq, 0.0);
    EXPECT_EQ(host.plug.mDucker.mPulse.mCyclePosition, 256); // 0, then 256 frames on
  }

  TolvaneHost silent;
  silent.Setup(44100, 512);
  silent.plug.mReportsTransport = false; // the record keeps its initial -1
  std::vector<double> in(64, 1.0), out(64);
  silent.Play(in.data(), in.data(), out.data(), out.data(), 64);
  EXPECT_EQ(silent.plug.mLastTransport.mQuarterNotePosition, 0.0);
  EXPECT_EQ(silent.plug.mDucker.mPulse.mCyclePosition, 64);
}

// A stopped transport that keeps reporting one position: every block starts at the same place
// in the cycle, so once the envelope has settled every block gets the same gain.
TEST(Tolvane, StoppedTransportRepeatsTheBlock)
{
  TolvaneHost host;
  host.Setup(44100, 512);
  host.advance = false;
  host.startPpq = 7.99; // near the end of a quarter-note cycle: the dip starts inside the block
  host.SetParam(kParamSmooth, 1);
  std::vector<double> in(512, 1.0), out(512), previous(512);
  int endPosition = -1;
  for (int block = 0; block < 20; ++block)
  {
    previous = out;
    host.Play(in.data(), in.data(), out.data(), out.data(), 512);
    if (block == 0)
      endPosition = host.plug.mDucker.mPulse.mCyclePosition;
    EXPECT_EQ(host.plug.mDucker.mPulse.mCyclePosition, endPosition);
  }
  EXPECT_LT(endPosition, 512); // the cycle wrapped inside the block
  for (int i = 0; i < 512; ++i)
    EXPECT_NEAR(out[i], previous[i], 1e-12) << i;
  double lowest = 1.0;
  for (double x : out)
    lowest = std::min(lowest, x);
  EXPECT_LT(lowest, 0.5); // the dip is there
}

// A tempo of 0, NaN, infinity (or below zero), before the first block or later, gives no dip
// and no undefined conversion; the next valid tempo brings every value back.
TEST(Tolvane, InvalidTempoGivesNoDip)
{
  for (double bad : {0.0, double(NAN), double(INFINITY), -double(INFINITY), -120.0, DBL_MIN / 4})
  {
    SCOPED_TRACE(bad);
    TolvaneHost host;
    host.Setup(44100, 1024);
    // The set-up's reset ran with no tempo yet: no cycle.
    EXPECT_EQ(host.plug.mDucker.mPulse.mCyclePeriod, 0);
    host.bpm = bad;
    host.startPpq = 5.0;
    std::vector<double> in(1024, 1.0), out(1024);
    for (int block = 0; block < 10; ++block)
    {
      host.Play(in.data(), in.data(), out.data(), out.data(), 1024);
      for (double x : out)
        ASSERT_EQ(x, 1.0);
    }

    // A valid tempo: every value as in an instance that only ever saw that tempo.
    host.bpm = 120.0;
    host.Play(in.data(), in.data(), out.data(), out.data(), 1024);
    TolvaneHost fresh;
    fresh.Setup(44100, 1024);
    fresh.startPpq = host.PpqAtBlockStart() - 1024 * 120.0 / (60.0 * 44100);
    std::vector<double> freshOut(1024);
    fresh.Play(in.data(), in.data(), freshOut.data(), freshOut.data(), 1024);
    EXPECT_EQ(host.plug.mSamplesPerBar, fresh.plug.mSamplesPerBar);
    EXPECT_EQ(host.plug.mDucker.mPulse.mCyclePeriod, fresh.plug.mDucker.mPulse.mCyclePeriod);
    EXPECT_EQ(host.plug.mDucker.mPulse.mCycleFrequency, fresh.plug.mDucker.mPulse.mCycleFrequency);
    EXPECT_EQ(host.plug.mDucker.mPulse.mCyclePosition, fresh.plug.mDucker.mPulse.mCyclePosition);
    EXPECT_EQ(out, freshOut);
  }

  // Turning invalid while ducking: the level only recovers from there.
  TolvaneHost host;
  host.Setup(44100, 1024);
  std::vector<double> in(1024, 1.0), out(1024);
  host.Play(in.data(), in.data(), out.data(), out.data(), 1024);
  ASSERT_LT(out[1023], 0.5);
  host.bpm = NAN;
  double last = out[1023];
  for (int block = 0; block < 5; ++block)
  {
    host.Play(in.data(), in.data(), out.data(), out.data(), 1024);
    for (double x : out)
    {
      ASSERT_GE(x, last);
      last = x;
    }
  }
}

// Reset clears the envelope, the peaks and the counters, and re-derives everything from the
// rate and the parameters.
TEST(Tolvane, ResetStartsAfresh)
{
  TolvaneHost host;
  host.Setup(44100, 512);
  std::vector<double> in = Noise(700, 5), out(700);
  host.Play(in.data(), in.data(), out.data(), out.data(), 500);
  ASSERT_GT(host.plug.mDucker.mEnvelope, 0.0);
  ASSERT_GT(host.plug.mInputBarCounter, 0);
  host.plug.ChangeSampleRate(48000.9);
  host.plug.ResetProcessing();
  EXPECT_EQ(host.plug.mIntegerRate, 48000);
  EXPECT_EQ(host.plug.mDucker.mEnvelope, 0.0);
  EXPECT_EQ(host.plug.mDucker.mEnvelopeRate, 48000);
  EXPECT_EQ(host.plug.mDucker.mPulse.mGeneratorRate, 48000);
  EXPECT_EQ(host.plug.mInputBarCounter, 0);
  EXPECT_EQ(host.plug.mOutputBarCounter, 0);
  EXPECT_EQ(host.plug.mInputPeak, 0.0);
  EXPECT_EQ(host.plug.mOutputPeak, 0.0);
  EXPECT_NEAR(host.plug.mDucker.mReleaseCoef, std::exp(-1.0 / (48000 * 0.1)), 1e-15);
  EXPECT_DOUBLE_EQ(host.plug.mDucker.mAttackCoef, std::exp(-1.0 / 48.0));
}

// Ten seconds through blocks of many sizes (some longer than the work piece, some of one
// frame), with parameter and tempo changes on the way, sample for sample against the model.
TEST(Tolvane, LongRenderMatchesTheModel)
{
  const int rate = 44100;
  const int total = 10 * rate;
  const std::vector<double> l = Noise(total, 11), r = Noise(total, 12, 0.5);
  std::vector<double> ol(total), orr(total), ml(total), mr(total);

  TolvaneHost host;
  host.Setup(rate, 4096);
  host.startPpq = 3.37;
  ReferenceModel model;
  model.rate = rate;

  const int sizes[] = {512, 1, 4096, 17, 1024, 1025, 333, 2048, 64, 3000};
  int block = 0;
  for (int at = 0; at < total; ++block)
  {
    switch (block)
    {
    case 40:
      host.SetParam(kParamSync, 1);
      host.SetParam(kParamLength, 20);
      break;
    case 80:
      host.SetParam(kParamSmooth, 1);
      host.SetParam(kParamPunch, 70);
      break;
    case 120:
      host.SetParam(kParamSync, 5);
      host.bpm = 97.3;
      break;
    case 160:
      host.SetParam(kParamSync, 3.7); // "4th dot", a value between choices
      host.SetParam(kParamLength, 100);
      host.SetParam(kParamSmooth, 100);
      break;
    }
    model.sync = host.plug.ParameterAt(kParamSync)->mPlainValue;
    model.length = host.plug.ParameterAt(kParamLength)->mPlainValue;
    model.smooth = host.plug.ParameterAt(kParamSmooth)->mPlainValue;
    model.punch = host.plug.ParameterAt(kParamPunch)->mPlainValue;

    const int n = std::min(sizes[block % 10], total - at);
    const double ppq = host.PpqAtBlockStart();
    model.Block(&l[at], &r[at], &ml[at], &mr[at], n, host.bpm, ppq);
    host.Play(&l[at], &r[at], &ol[at], &orr[at], n);
    at += n;
  }
  ASSERT_GT(block, 200);
  for (int i = 0; i < total; ++i)
  {
    ASSERT_EQ(ol[i], ml[i]) << "frame " << i;
    ASSERT_EQ(orr[i], mr[i]) << "frame " << i;
  }
  EXPECT_EQ(host.plug.mSamplesPerBar, model.perBar);
  EXPECT_EQ(host.plug.mInputBarCounter, model.inCount);
  EXPECT_EQ(host.plug.mOutputBarCounter, model.outCount);
  EXPECT_EQ(host.plug.mInputPeak, model.inPeak);
  EXPECT_EQ(host.plug.mOutputPeak, model.outPeak);
}

// A mono set-up processes the one channel as the left channel of the stereo path.
TEST(Tolvane, MonoMatchesStereoLeft)
{
  const int n = 5000;
  const std::vector<double> l = Noise(n, 21), r = Noise(n, 22);
  std::vector<double> stereoL(n), stereoR(n), mono(n);
  TolvaneHost a, b;
  a.Setup(44100, 1000);
  b.Setup(44100, 1000);
  for (int at = 0; at < n; at += 1000)
  {
    a.Play(&l[at], &r[at], &stereoL[at], &stereoR[at], 1000);
    double* ins[1] = {const_cast<double*>(&l[at])};
    double* outs[1] = {&mono[at]};
    b.plug.SetTempo(120);
    b.plug.SetQuarterNotePosition(at * 120.0 / (60.0 * 44100));
    b.plug.ProcessBlock(ins, 1, outs, 1, 1000);
  }
  EXPECT_EQ(mono, stereoL);
}

// Hosts may process in place, hand an output the other channel's input buffer, or hand buffers
// that overlap in part, in either direction: the result is the same as with separate buffers,
// sample for sample, at every block length up to the set-up maximum, on the plain, the
// oversampled and the mixed path.
TEST(Tolvane, SharedInputAndOutputBuffersGiveTheSameAudio)
{
  // Where each buffer starts in one block of host memory, as a * n + b * k frames after a start
  // n frames in, for a block of n frames and a shift k between 1 and n - 1.
  struct Place
  {
    int a, b;
    long At(int n, int k) const { return n + static_cast<long>(a) * n + static_cast<long>(b) * k; }
  };
  struct Layout
  {
    const char* name;
    Place inL, inR, outL, outR;
  };
  const Layout layouts[] = {
    {"in place", {0, 0}, {2, 0}, {0, 0}, {2, 0}},
    {"channels swapped", {0, 0}, {2, 0}, {2, 0}, {0, 0}},
    {"left output later inside its input", {0, 0}, {2, 0}, {0, 1}, {2, 0}},
    {"both outputs later", {0, 0}, {2, 0}, {0, 1}, {2, 1}},
    {"both outputs earlier", {0, 1}, {2, 1}, {0, 0}, {2, 0}},
    {"opposite directions", {0, 0}, {2, 1}, {0, 1}, {2, 0}},
    {"adjacent inputs, outputs straddling both", {0, 0}, {1, 0}, {0, 1}, {1, 1}},
    {"swapped and later", {0, 0}, {2, 0}, {2, 1}, {0, 1}},
    {"swapped and earlier", {0, 1}, {2, 1}, {2, 0}, {0, 0}},
    {"inputs overlapping each other", {1, 0}, {1, 1}, {1, -1}, {2, -1}},
    {"one input for both channels", {0, 0}, {0, 0}, {0, 1}, {1, 1}},
  };
  struct Mode
  {
    const char* name;
    int oversampling;
    double wetMix;
  };
  const Mode modes[] = {{"plain", 1, 1.0}, {"oversampled", 2, 1.0}, {"mixed", 1, 0.5}};
  const int maxBlock = 4096;
  const int lengths[] = {1, 2, 255, 256, 257, 1000, maxBlock};
  const int blocks = 3;

  for (const Mode& mode : modes)
    for (int n : lengths)
    {
      const std::vector<double> l = Noise(size_t(n) * blocks, 31 + n), r = Noise(size_t(n) * blocks, 32 + n);
      for (const Layout& layout : layouts)
        for (int k : {1, n * 3 / 10, n - 1})
        {
          if (k < 1)
            continue;
          SCOPED_TRACE(testing::Message() << mode.name << ", " << n << " frames, " << layout.name << ", shift " << k);
          TolvaneHost separate, shared;
          for (TolvaneHost* h : {&separate, &shared})
          {
            h->Setup(44100, maxBlock);
            h->SetParam(kParamSmooth, 30.0);
            h->plug.mDucker.SetOversampling(mode.oversampling);
            h->plug.mDucker.SetWetMix(mode.wetMix);
          }
          std::vector<double> memory(size_t(n) * 5, 7.0);
          double* inL = &memory[layout.inL.At(n, k)];
          double* inR = &memory[layout.inR.At(n, k)];
          double* outL = &memory[layout.outL.At(n, k)];
          double* outR = &memory[layout.outR.At(n, k)];
          for (int b = 0; b < blocks; ++b)
          {
            std::copy_n(&l[size_t(n) * b], n, inL);
            std::copy_n(&r[size_t(n) * b], n, inR);
            // What the shared inputs hold (where the inputs overlap, the right one wins).
            const std::vector<double> holdL(inL, inL + n), holdR(inR, inR + n);
            std::vector<double> wantL(n), wantR(n);
            separate.Play(holdL.data(), holdR.data(), wantL.data(), wantR.data(), n);
            shared.Play(inL, inR, outL, outR, n);
            int wrong = 0;
            for (int i = 0; i < n; ++i)
              wrong += (outL[i] != wantL[i]) + (outR[i] != wantR[i]);
            EXPECT_EQ(wrong, 0) << "samples differ in block " << b;
            if (wrong)
              break;
          }
        }
    }
}

// Below the normal range the envelope becomes zero instead of a subnormal number, and the
// caller's floating-point mode is back as it was after every block.
TEST(Tolvane, DecayedEnvelopeLeavesNoSubnormals)
{
  TolvaneHost host;
  host.Setup(44100, 512);
  host.SetParam(kParamSmooth, 1);
  std::vector<double> in(512, 0.5), out(512);
  host.Play(in.data(), in.data(), out.data(), out.data(), 512);
  host.SetParam(kParamPunch, 1);
#ifdef TOLVANE_TEST_MXCSR
  const unsigned mode = _mm_getcsr();
#endif
  for (int block = 0; block < 2000; ++block)
  {
    host.Play(in.data(), in.data(), out.data(), out.data(), 512);
    ASSERT_NE(std::fpclassify(host.plug.mDucker.mEnvelope), FP_SUBNORMAL) << block;
#ifdef TOLVANE_TEST_MXCSR
    ASSERT_EQ(_mm_getcsr(), mode);
#endif
  }
  EXPECT_EQ(host.plug.mDucker.mEnvelope, 0.0);
  for (double x : out)
    EXPECT_EQ(x, 0.5);
}
