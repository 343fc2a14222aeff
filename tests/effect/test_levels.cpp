// What the block processing hands to the editor's two level histories: per bar, twice the peak
// of the left input and of the left output, sent to the right history, whatever the way the
// host splits the audio into blocks and whichever processing path its buffers lead to.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/effect/recordingeditor.h"
#include "tests/effect/referencemodel.h"
#include "tests/effect/tolvanehost.h"

namespace
{
constexpr int kRate = 44100;
constexpr int kMaxBlock = 4096;

RecordingEditor* EditorOf(Tolvane& plug)
{
  return dynamic_cast<RecordingEditor*>(plug.GetEditor());
}

// How the host hands its buffers over.
enum class Buffers
{
  kSeparate,    // an input and an output buffer per channel
  kInPlace,     // each output is its channel's input
  kOutputLater, // each output starts three tenths of a block into its channel's input
};

// Plays one block of the signal through the plug-in with the host's buffers laid out as given.
void PlayBlock(TolvaneHost& host, Buffers buffers, const double* l, const double* r, int n, std::vector<double>& memory)
{
  double* inL = &memory[0];
  double* inR = &memory[2 * kMaxBlock];
  std::copy_n(l, n, inL);
  std::copy_n(r, n, inR);
  switch (buffers)
  {
  case Buffers::kSeparate:
    host.Play(inL, inR, &memory[4 * kMaxBlock], &memory[6 * kMaxBlock], n);
    break;
  case Buffers::kInPlace:
    host.Play(inL, inR, inL, inR, n);
    break;
  case Buffers::kOutputLater:
    host.Play(inL, inR, inL + n * 3 / 10, inR + n * 3 / 10, n);
    break;
  }
}
} // namespace

// Three seconds of audio with a tempo change and parameter changes on the way; the levels each
// history receives are compared with the model's, bar for bar.
TEST(TolvaneLevels, EachHistoryReceivesTwiceTheBarPeakOfItsSide)
{
  struct Path
  {
    const char* name;
    Buffers buffers;
  };
  const Path paths[] = {
    {"separate buffers", Buffers::kSeparate},
    {"in place", Buffers::kInPlace},
    {"outputs inside the inputs", Buffers::kOutputLater}, // the interleaved path
  };
  struct Split
  {
    const char* name;
    std::vector<int> sizes; // block sizes, used in turn
  };
  // At 120 beats per minute a bar takes 1177 frames.
  const Split splits[] = {
    {"512 each", {512}},
    {"one bar each", {1177}},
    {"mixed", {1, 1176, 1, 1177, 2, 4096, 17, 333, 2353, 64, 1178}},
    {"short", {1, 3, 7, 100}},
  };
  const int total = 3 * kRate;
  const std::vector<double> l = Noise(total, 41), r = Noise(total, 42, 0.5);

  for (const Path& path : paths)
    for (const Split& split : splits)
    {
      SCOPED_TRACE(testing::Message() << path.name << ", blocks " << split.name);
      TolvaneHost host;
      host.Setup(kRate, kMaxBlock);
      host.startPpq = 1.3;
      RecordingEditor* editor = EditorOf(host.plug);
      ASSERT_NE(editor, nullptr);
      ReferenceModel model;
      model.rate = kRate;
      std::vector<double> memory(8 * kMaxBlock), ml(kMaxBlock), mr(kMaxBlock);

      int block = 0;
      for (int at = 0; at < total; ++block)
      {
        const int n = std::min(split.sizes[block % split.sizes.size()], total - at);
        if (at >= total / 3 && host.bpm == 120.0)
        {
          host.bpm = 97.3; // a longer bar from the next block on
          host.SetParam(kParamSync, 0);
          host.SetParam(kParamPunch, 60);
        }
        if (at >= 2 * total / 3 && host.plug.ParameterAt(kParamLength)->mPlainValue == 50.0)
        {
          host.SetParam(kParamLength, 90);
          host.SetParam(kParamSmooth, 5);
        }
        model.sync = host.plug.ParameterAt(kParamSync)->mPlainValue;
        model.length = host.plug.ParameterAt(kParamLength)->mPlainValue;
        model.smooth = host.plug.ParameterAt(kParamSmooth)->mPlainValue;
        model.punch = host.plug.ParameterAt(kParamPunch)->mPlainValue;
        model.Block(&l[at], &r[at], ml.data(), mr.data(), n, host.bpm, host.PpqAtBlockStart());
        PlayBlock(host, path.buffers, &l[at], &r[at], n, memory);
        at += n;
      }

      ASSERT_GT(model.inLevels.size(), 90u);
      ASSERT_NE(model.inLevels, model.outLevels); // the dips make the two sides differ
      EXPECT_EQ(editor->mInputHistory->mReceived, model.inLevels);
      EXPECT_EQ(editor->mOutputHistory->mReceived, model.outLevels);
    }
}

// A block shorter than a bar hands no level on, but still marks every control for repainting;
// the count carries over, so the block that completes the bar hands on its level.
TEST(TolvaneLevels, ShortBlocksCarryTheBarOver)
{
  TolvaneHost host;
  host.Setup(kRate, kMaxBlock);
  RecordingEditor* editor = EditorOf(host.plug);
  ASSERT_NE(editor, nullptr);
  for (int i = 0; i < editor->GetControlCount(); ++i)
  {
    editor->GetControl(i)->MarkPainted();
    editor->GetControl(i)->MarkPainted();
    ASSERT_FALSE(editor->GetControl(i)->NeedsRepaint()) << i;
  }

  std::vector<double> l(1177, 0.0), r(1177, 0.0), ol(1177), orr(1177);
  l[700] = -0.375; // the loudest left input sample of the bar, in the first block
  r[900] = 0.9;    // the right channel is not looked at
  host.Play(&l[0], &r[0], &ol[0], &orr[0], 1000);
  EXPECT_TRUE(editor->mInputHistory->mReceived.empty());
  EXPECT_TRUE(editor->mOutputHistory->mReceived.empty());
  for (int i = 0; i < editor->GetControlCount(); ++i)
    EXPECT_TRUE(editor->GetControl(i)->NeedsRepaint()) << i;

  host.Play(&l[1000], &r[1000], &ol[1000], &orr[1000], 177);
  EXPECT_EQ(editor->mInputHistory->mReceived, std::vector<double>{0.75});
  ASSERT_EQ(editor->mOutputHistory->mReceived.size(), 1u);
  EXPECT_EQ(editor->mOutputHistory->mReceived[0], 2 * std::fabs(ol[700]));
}
