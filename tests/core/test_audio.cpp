// Channel connection and binding, float conversion, processing, bypass and the delay line.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <vector>

#include "tests/core/testplug.h"

namespace
{
double** InputEntries(IPlugBase& plug)
{
  return plug.mInputPointers.DataAs<double*>();
}
double** OutputEntries(IPlugBase& plug)
{
  return plug.mOutputPointers.DataAs<double*>();
}
template <class Record>
double* Scratch(Record* record)
{
  return record->mScratch.template DataAs<double>();
}

// Connecting past the end connects only the channels that exist, so asking for five inputs on a
// two-input plug-in connects inputs 0 and 1; a negative first channel or an empty range changes
// nothing.
TEST(AudioConnection, ConnectRangesAreClipped)
{
  RecordingPlug plug(0, "2-2");
  plug.ChangeBlockSize(16);
  plug.ConnectInputChannels(0, 5, true);
  plug.ConnectInputChannels(-3, 2, false);  // negative first: nothing
  plug.ConnectInputChannels(1, 0, false);   // empty range: nothing
  EXPECT_TRUE(plug.mInputChannelRecords.ItemAt(0)->mIsConnected);
  EXPECT_TRUE(plug.mInputChannelRecords.ItemAt(1)->mIsConnected);
  // Output channel 1 is connected beyond the channel count and not to a host buffer, so its entry
  // is expected to point at its own scratch storage.
  plug.ConnectOutputChannels(1, 100, false);
  EXPECT_EQ(OutputEntries(plug)[1], plug.mOutputChannelRecords.ItemAt(1)->mScratch.GetData());
}

// With channel 1 left unconnected, the host array holds buffers only for connected channels, in
// order: a goes to channel 0, b to channel 2, and channel 1 reads its zeroed scratch.
TEST(AudioConnection, BindingSkipsChannelsThatAreNotConnected)
{
  RecordingPlug plug(0, "3-3");
  plug.ChangeBlockSize(8);
  plug.ConnectInputChannels(0, 3, true);
  plug.ConnectInputChannels(1, 1, false);
  double a[8] = {}, b[8] = {};
  double* host[] = {a, b};
  plug.BindInputDoubles(0, 3, host);
  EXPECT_EQ(InputEntries(plug)[0], a);
  EXPECT_EQ(InputEntries(plug)[1], Scratch(plug.mInputChannelRecords.ItemAt(1)));
  EXPECT_EQ(InputEntries(plug)[2], b);
  for (int s = 0; s < 8; ++s) EXPECT_EQ(InputEntries(plug)[1][s], 0.0);
}

// Binding floats converts each connected host buffer into the channel's scratch as doubles; the
// diagnostic text is printed for every channel of the range, connected or not.
TEST(AudioConnection, FloatBindingPrintsTwoTextsPerChannel)
{
  RecordingPlug plug(0, "2-2");
  plug.ChangeBlockSize(4);
  plug.ConnectInputChannels(0, 1, true);
  plug.ConnectInputChannels(1, 1, false);
  float in[4] = {0.5f, -0.25f, 1.0f, 0.0f};
  float* host[] = {in};
  DiagCapture capture;
  plug.BindInputFloats(0, 2, host, 4);
  EXPECT_EQ(capture.Text(), "attaching channel 0 ...done\nattaching channel 1 ...done\n");
  double* converted = InputEntries(plug)[0];
  EXPECT_EQ(converted, Scratch(plug.mInputChannelRecords.ItemAt(0)));
  EXPECT_EQ(converted[1], -0.25);
}

// Floats widened to double and narrowed back are exact, so the base processing must hand the input
// back unchanged.
TEST(AudioProcessing, FloatBlocksRoundTripThroughTheBaseProcessing)
{
  RecordingPlug plug(0, "1-1 2-2");
  plug.SetupProcessing(48000, 64);
  std::vector<float> l(64), r(64), outL(64, 9.f), outR(64, 9.f);
  for (int i = 0; i < 64; ++i)
  {
    l[i] = i / 64.f;
    r[i] = -i / 128.f;
  }
  float* in[] = {l.data(), r.data()};
  float* out[] = {outL.data(), outR.data()};
  DiagCapture quiet;
  plug.ProcessBlock(in, 2, out, 2, 64);
  EXPECT_EQ(outL, l);
  EXPECT_EQ(outR, r);

  // Mono: the second output has no input and is silent.
  std::fill(outL.begin(), outL.end(), 9.f);
  // Only 48 of the 64 frames are processed, which the check on outL[48] relies on.
  plug.ProcessBlock(in, 1, out, 1, 48);
  EXPECT_EQ(std::vector<float>(outL.begin(), outL.begin() + 48), std::vector<float>(l.begin(), l.begin() + 48));
  EXPECT_EQ(outL[48], 9.f);  // beyond the block: untouched
}

// Base processing with more inputs than outputs copies the first input; in the 1-2 case the first
// output gets the input and the second is zeroed.
TEST(AudioProcessing, BaseProcessingCopiesAndZeroes)
{
  RecordingPlug twoToOne(0, "2-1");
  double a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, out[3] = {9, 9, 9};
  double* ins[] = {a, b};
  double* outs[] = {out};
  twoToOne.ProcessAudio(ins, outs, 3);
  EXPECT_EQ(out[2], 3.0);

  RecordingPlug oneToTwo(0, "1-2");
  double o0[3] = {9, 9, 9}, o1[3] = {9, 9, 9};
  double* outs2[] = {o0, o1};
  oneToTwo.ProcessAudio(ins, outs2, 3);
  EXPECT_EQ(o0[1], 2.0);
  EXPECT_EQ(o1[1], 0.0);
  oneToTwo.ProcessAudio(ins, outs2, -1);  // nothing

  // In place: input and output the same buffer.
  double* same[] = {a};
  // Same buffer for input and output: the result must still be the input.
  oneToTwo.ProcessAudio(same, outs2, 3);
  EXPECT_EQ(o0[2], 3.0);
}

// Bypass with no latency copies the input to the first output and silences the second, which has
// no input.
TEST(AudioProcessing, BypassWithoutLatencyCopiesAndZeroes)
{
  RecordingPlug plug(0, "1-2");
  plug.SetupProcessing(44100, 8);
  double in[4] = {1, 2, 3, 4}, o0[4] = {}, o1[4] = {7, 7, 7, 7};
  double* ins[] = {in};
  double* outs[] = {o0, o1};
  plug.mBypassActive = true;
  plug.ProcessBlock(ins, 1, outs, 2, 4);
  EXPECT_EQ(o0[3], 4.0);
  EXPECT_EQ(o1[0], 0.0);
}

// Runs blocks of the given sizes through a bypassed plug-in with a delay line and checks that
// output frame k equals input frame k - latency, across block boundaries.
void CheckDelay(int latency, bool inPlace, const std::vector<int>& blocks)
{
  RecordingPlug plug(0, "1-1 2-2");
  plug.SetupProcessing(44100, 16);
  ASSERT_TRUE(plug.CreateLatencyDelay());
  plug.ChangeLatency(latency);
  plug.mBypassActive = true;
  int frame = 0;
  for (int n : blocks)
  {
    std::vector<double> l(n), r(n), outL(n, 99), outR(n, 99);
    for (int s = 0; s < n; ++s)
    {
      // Input samples count from 1, so no input sample is zero and the silence of the first
      // latency frames can be told apart from delayed input.
      l[s] = frame + s + 1;
      r[s] = -(frame + s + 1);
    }
    double* ins[] = {l.data(), r.data()};
    // In place, the output arrays are the input arrays themselves, so each block is overwritten
    // while it is read.
    double* outs[] = {inPlace ? l.data() : outL.data(), inPlace ? r.data() : outR.data()};
    plug.ProcessBlock(ins, 2, outs, 2, n);
    for (int s = 0; s < n; ++s)
    {
      const int k = frame + s;
      // For latency 3, frame 4 must carry input frame 1, whose value is 4 - 3 + 1 = 2; frames 0 to
      // 2 are still silent.
      const double expected = k < latency ? 0.0 : k - latency + 1;
      ASSERT_EQ(outs[0][s], expected) << "latency " << latency << " frame " << k;
      ASSERT_EQ(outs[1][s], -expected) << "latency " << latency << " frame " << k;
    }
    frame += n;
  }
}

// The block lists mix sizes from 1 to the full block size of 16, so the delayed frames cross block
// boundaries in both directions.
TEST(AudioProcessing, BypassDelayLineKeepsTheLatency)
{
  CheckDelay(3, false, {2, 5, 16, 1, 7});
  CheckDelay(5, false, {16, 16, 3});
  CheckDelay(3, true, {4, 9, 16});  // the host hands one buffer for input and output
  CheckDelay(0, false, {8, 8});
}

// With latency 2, the first output's frame 2 holds input frame 0 (value 1); the second output has
// no input and must be silent, not left at 5.
TEST(AudioProcessing, DelayLineSilencesOutputsWithoutAnInput)
{
  RecordingPlug plug(0, "1-2");
  plug.SetupProcessing(44100, 8);
  ASSERT_TRUE(plug.CreateLatencyDelay());
  plug.ChangeLatency(2);
  plug.mBypassActive = true;
  double in[4] = {1, 2, 3, 4}, o0[4], o1[4] = {5, 5, 5, 5};
  double* ins[] = {in};
  double* outs[] = {o0, o1};
  plug.ProcessBlock(ins, 1, outs, 2, 4);
  EXPECT_EQ(o0[2], 1.0);
  EXPECT_EQ(o1[3], 0.0);
}

// A plug-in with no inputs gets no delay line; a negative latency is reported and delayed as 0.
TEST(AudioProcessing, LatencyChangesAreHeldToSaneValues)
{
  RecordingPlug noInputs(0, "0-2");
  EXPECT_FALSE(noInputs.CreateLatencyDelay());

  RecordingPlug plug(0, "2-2");
  ASSERT_TRUE(plug.CreateLatencyDelay());
  plug.ChangeLatency(-4);
  EXPECT_EQ(plug.mReportedLatency, 0);
  EXPECT_EQ(plug.mLatencyDelay->mDelayFrames, 0);
  plug.ChangeLatency(INT_MAX);  // more history than a 32-bit count holds: plain copy instead
  EXPECT_EQ(plug.mLatencyDelay->mDelayFrames, 0);
  plug.ChangeLatency(7);
  EXPECT_EQ(plug.mLatencyDelay->mDelayFrames, 7);
  // The history size is 7 delay frames times 2 inputs times 8, for the two-input plug-in.
  EXPECT_EQ(plug.mLatencyDelay->mHistory.GetSize(), 7 * 2 * 8);
  EXPECT_EQ(plug.mLatencyDelay->mInputCount, 2);
}

// Setting the same block size keeps the scratch contents; a size that reallocates zeroes them and
// re-points the entries of channels reading scratch.
TEST(AudioProcessing, BlockSizeChangesKeepEntriesValid)
{
  RecordingPlug plug(0, "2-2");
  plug.ChangeBlockSize(32);
  plug.ConnectInputChannels(0, 1, true);
  plug.ConnectInputChannels(1, 1, false);
  IInputChannel* mono = plug.mInputChannelRecords.ItemAt(1);
  Scratch(mono)[5] = 3.0;
  plug.ChangeBlockSize(32);  // same size: contents stay
  EXPECT_EQ(Scratch(mono)[5], 3.0);

  plug.ChangeBlockSize(100000);  // reallocated: zeroed and re-pointed
  EXPECT_EQ(InputEntries(plug)[1], Scratch(mono));
  EXPECT_EQ(Scratch(mono)[5], 0.0);

  // A float-bound entry of a connected channel follows its scratch buffer too.
  float in[4] = {1, 2, 3, 4};
  float* host[] = {in};
  DiagCapture quiet;
  plug.BindInputFloats(0, 1, host, 4);
  plug.ChangeBlockSize(8);
  EXPECT_EQ(InputEntries(plug)[0], Scratch(plug.mInputChannelRecords.ItemAt(0)));

  // A negative size leaves no block size, and the entries of scratch-reading channels become null.
  plug.ChangeBlockSize(-1);
  EXPECT_EQ(plug.mMaxBlockFrames, 0);
  EXPECT_EQ(InputEntries(plug)[1], nullptr);
}

// Inside the failing-allocator scope the scratch for 1 << 18 frames cannot be had, so the block
// size falls to 0 instead of keeping a mismatched size.
TEST(AudioProcessing, BlockSizeFallsBackToNoneWhenScratchCannotBeHad)
{
  RecordingPlug plug(0, "2-2");
  plug.ChangeBlockSize(16);
  {
    FailingAllocator failing(1 << 20);
    plug.ChangeBlockSize(1 << 18);
  }
  EXPECT_EQ(plug.mMaxBlockFrames, 0);
  double out[4] = {5, 5, 5, 5};
  double in[4] = {1, 1, 1, 1};
  double* ins[] = {in, in};
  double* outs[] = {out, out};
  plug.ProcessBlock(ins, 2, outs, 2, 4);
  EXPECT_EQ(out[0], 0.0);  // no block size: silence, never the scratch buffers
}

// A 64-frame call against a block size of 16 writes silence over every output frame, both with and
// without bypass, rather than reading or writing past the scratch.
TEST(AudioProcessing, BlocksThatDoNotFitAreSilencedNotOverrun)
{
  RecordingPlug plug(0, "1-1 2-2");
  plug.SetupProcessing(44100, 16);
  std::vector<float> in(64, 0.5f), outL(64, 9.f), outR(64, 9.f);
  float* ins[] = {in.data(), in.data()};
  float* outs[] = {outL.data(), outR.data()};
  DiagCapture quiet;
  plug.ProcessBlock(ins, 1, outs, 2, 64);  // longer than the block size
  for (float v : outL) ASSERT_EQ(v, 0.f);
  for (float v : outR) ASSERT_EQ(v, 0.f);

  std::vector<double> din(64, 0.5), dout(64, 9.0);
  double* dins[] = {din.data()};
  double* douts[] = {dout.data(), dout.data()};
  plug.ProcessBlock(dins, 1, douts, 1, 64);
  for (double v : dout) ASSERT_EQ(v, 0.0);
  plug.mBypassActive = true;
  std::fill(dout.begin(), dout.end(), 9.0);
  plug.ProcessBlock(dins, 1, douts, 1, 64);
  EXPECT_EQ(dout[63], 0.0);

  // Zero and negative frame counts leave everything alone.
  plug.mBypassActive = false;
  std::fill(dout.begin(), dout.end(), 9.0);
  plug.ProcessBlock(dins, 1, douts, 1, 0);
  plug.ProcessBlock(dins, 1, douts, 1, -5);
  std::fill(outL.begin(), outL.end(), 9.f);
  plug.ProcessBlock(ins, 1, outs, 1, -5);
  EXPECT_EQ(dout[0], 9.0);
  EXPECT_EQ(outL[0], 9.f);
}

// A null host input reads as silence and a null host output is skipped; whole null arrays must be
// accepted too.
TEST(AudioProcessing, MissingHostBuffersReadAsSilenceAndAreNotWritten)
{
  RecordingPlug plug(0, "2-2");
  plug.SetupProcessing(44100, 8);
  double out[8];
  std::fill(out, out + 8, 9.0);
  double* ins[] = {nullptr, nullptr};
  double* outs[] = {out, nullptr};
  plug.ProcessBlock(ins, 2, outs, 2, 8);
  EXPECT_EQ(out[7], 0.0);
  plug.ProcessBlock(static_cast<double**>(nullptr), 2, static_cast<double**>(nullptr), 2, 8);

  float fout[8];
  std::fill(fout, fout + 8, 9.f);
  float* fouts[] = {nullptr, fout};
  DiagCapture quiet;
  plug.ProcessBlock(static_cast<float**>(nullptr), 2, fouts, 2, 8);
  EXPECT_EQ(fout[0], 0.f);

  // Channels connected but never bound (an adapter that skips binding) read their scratch.
  RecordingPlug unbound(0, "1-1");
  unbound.ChangeBlockSize(4);
  unbound.ConnectInputChannels(0, 1, true);
  unbound.ConnectOutputChannels(0, 1, true);
  unbound.ProcessDoubles(4);
  EXPECT_NE(InputEntries(unbound)[0], nullptr);
}

// SilenceScratchBuffers zeroes the scratch of every channel on both sides.
TEST(AudioProcessing, SilenceScratchBuffersAndCopyToFloats)
{
  RecordingPlug plug(0, "1-1");
  plug.ChangeBlockSize(4);
  Scratch(plug.mInputChannelRecords.ItemAt(0))[3] = 1.0;
  plug.SilenceScratchBuffers();
  EXPECT_EQ(Scratch(plug.mInputChannelRecords.ItemAt(0))[3], 0.0);

  // Every channel of both sides.
  RecordingPlug stereo(0, "2-2");
  stereo.ChangeBlockSize(4);
  for (int i = 0; i < 2; ++i)
  {
    Scratch(stereo.mInputChannelRecords.ItemAt(i))[3] = 1.0;
    Scratch(stereo.mOutputChannelRecords.ItemAt(i))[0] = 1.0;
  }
  stereo.SilenceScratchBuffers();
  for (int i = 0; i < 2; ++i)
  {
    EXPECT_EQ(Scratch(stereo.mInputChannelRecords.ItemAt(i))[3], 0.0) << i;
    EXPECT_EQ(Scratch(stereo.mOutputChannelRecords.ItemAt(i))[0], 0.0) << i;
  }

  double src[3] = {0.1, -2.0, 1e-50};
  float dest[3] = {9, 9, 9};
  // A count of 0 writes nothing.
  IPlugBase::CopyDoublesToFloats(dest, src, 0);
  EXPECT_EQ(dest[0], 9.f);
  IPlugBase::CopyDoublesToFloats(dest, src, 3);
  EXPECT_EQ(dest[0], 0.1f);
  EXPECT_EQ(dest[1], -2.f);
  // 1e-50 is below the smallest float, so it converts to 0.
  EXPECT_EQ(dest[2], 0.f);
}

TEST(AudioConnection, BusNames)
{
  RecordingPlug plug(0, "2-2");
  // Indices 2 and -1 are outside the two inputs and are ignored, leaving the name list empty.
  plug.NameInputBus(2, "ignored");
  plug.NameInputBus(-1, "ignored");
  EXPECT_EQ(plug.mInputBusNames.GetSize(), 0);
  plug.NameInputBus(1, "Side");
  ASSERT_EQ(plug.mInputBusNames.GetSize(), 1);
  EXPECT_STREQ(plug.mInputBusNames.ItemAt(0)->GetText(), "Side");
  plug.NameInputBus(0, "Main");
  plug.NameInputBus(0, "Input");  // replaces
  ASSERT_EQ(plug.mInputBusNames.GetSize(), 1);
  EXPECT_STREQ(plug.mInputBusNames.ItemAt(0)->GetText(), "Input");

  plug.NameOutputBus(0, "Out");
  plug.NameOutputBus(3, "Far");
  plug.NameOutputBus(-2, "ignored");
  ASSERT_EQ(plug.mOutputBusNames.GetSize(), 2);
  EXPECT_STREQ(plug.mOutputBusNames.ItemAt(1)->GetText(), "Far");
}
}  // namespace
