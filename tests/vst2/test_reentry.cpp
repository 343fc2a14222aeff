// Hosts that answer the calls the plug-in makes during a block (the time query, the MIDI wish)
// by calling straight back into the plug-in on the same thread: a block-size change, a speaker
// arrangement, a block of their own. The running block finishes on the buffers and connections
// it started with, and what the host asked for holds from the block's end on.
#include "vst2fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace vst2test;

namespace {

constexpr int kFrames = 4096;

enum class Path
{
  kReplacing,
  kAdding,
  kDoubles,
};

const char* PathName(Path path)
{
  return path == Path::kReplacing ? "replacing" : (path == Path::kAdding ? "adding" : "doubles");
}

// The host's buffers of one stereo block, each exactly the block long, made for the block and
// freed after it.
struct HostBuffers
{
  explicit HostBuffers(int frames, int offset)
  {
    for (int c = 0; c < 2; ++c)
    {
      fin[c].resize(size_t(frames));
      fout[c].assign(size_t(frames), 0.0f);
      din[c].resize(size_t(frames));
      dout[c].assign(size_t(frames), 0.0);
      for (int s = 0; s < frames; ++s)
        din[c][size_t(s)] = fin[c][size_t(s)] = float(0.7 * std::sin(0.011 * (s + offset) + c));
      fins[c] = fin[c].data();
      fouts[c] = fout[c].data();
      dins[c] = din[c].data();
      douts[c] = dout[c].data();
    }
  }
  void Render(AEffect* effect, Path path, int frames)
  {
    if (path == Path::kReplacing)
      effect->processReplacing(effect, fins, fouts, frames);
    else if (path == Path::kAdding)
      effect->process(effect, fins, fouts, frames);
    else
      effect->processDoubleReplacing(effect, dins, douts, frames);
  }
  // The left and right outputs as doubles.
  std::vector<double> Output(Path path, int c) const
  {
    if (path == Path::kDoubles)
      return dout[c];
    return std::vector<double>(fout[c].begin(), fout[c].end());
  }
  std::vector<float> fin[2], fout[2];
  std::vector<double> din[2], dout[2];
  float* fins[2];
  float* fouts[2];
  double* dins[2];
  double* douts[2];
};

void StartInstance(Instance& inst, int announcedBlockSize = kFrames)
{
  inst.Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  inst.Dispatch(effSetBlockSize, 0, announcedBlockSize);
  inst.Dispatch(effMainsChanged, 0, 1);
  inst.host.time.tempo = 120;
  inst.host.time.ppqPos = 0.25;
  inst.host.time.sampleRate = 48000;
  inst.host.time.flags = kVstPpqPosValid | kVstTempoValid | kVstTransportPlaying;
}

// Two blocks: the first one plain, the second one with the host's answer. Returns the second
// block's output.
std::vector<double> RenderTwoBlocks(Instance& inst, Path path, const std::function<void()>& first,
                                    const std::function<void()>& second)
{
  {
    HostBuffers block(kFrames, 0);
    if (first)
      first();
    block.Render(inst.effect, path, kFrames);
  } // the host frees the first block's buffers
  HostBuffers block(kFrames, kFrames);
  if (second)
    second();
  block.Render(inst.effect, path, kFrames);
  std::vector<double> out = block.Output(path, 0);
  const std::vector<double> right = block.Output(path, 1);
  out.insert(out.end(), right.begin(), right.end());
  return out;
}

VstSpeakerArrangement Arrangement(int channels)
{
  VstSpeakerArrangement a{};
  a.numChannels = channels;
  a.type = channels == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
  return a;
}

struct Answer
{
  const char* name;
  // The set-up before the blocks (null: stereo), the same for the block left alone.
  std::function<void(Instance&)> start;
  VstInt32 during; // the plug-in's call the host answers
  std::function<void(Instance&)> act;
  // What holds once the block has ended.
  std::function<void(Instance&)> afterwards;
};

TEST(Vst2Reentry, ChangesMadeFromInsideABlockWaitForItsEnd)
{
  auto setBlockSize = [](Instance& inst) { inst.Dispatch(effSetBlockSize, 0, 64); };
  auto blockSizeIs64 = [](Instance& inst) { EXPECT_EQ(inst.Plug()->mMaxBlockFrames, 64); };
  auto monoThenStereo = [](Instance& inst) {
    VstSpeakerArrangement mono = Arrangement(1), stereo = Arrangement(2);
    EXPECT_EQ(inst.Dispatch(effSetSpeakerArrangement, 0, VstIntPtr(&mono), &mono), 1);
    EXPECT_EQ(inst.Dispatch(effSetSpeakerArrangement, 0, VstIntPtr(&stereo), &stereo), 1);
  };
  auto allConnected = [](Instance& inst) {
    for (int c = 0; c < 2; ++c)
    {
      EXPECT_TRUE(inst.Plug()->mInputChannelRecords.ItemAt(c)->mIsConnected) << c;
      EXPECT_TRUE(inst.Plug()->mOutputChannelRecords.ItemAt(c)->mIsConnected) << c;
    }
  };
  auto mono = [](Instance& inst) {
    VstSpeakerArrangement one = Arrangement(1);
    EXPECT_EQ(inst.Dispatch(effSetSpeakerArrangement, 0, VstIntPtr(&one), &one), 1);
  };
  auto stereo = [](Instance& inst) {
    VstSpeakerArrangement two = Arrangement(2);
    EXPECT_EQ(inst.Dispatch(effSetSpeakerArrangement, 0, VstIntPtr(&two), &two), 1);
  };
  auto secondChannelsLeft = [](Instance& inst) {
    EXPECT_TRUE(inst.Plug()->mInputChannelRecords.ItemAt(0)->mIsConnected);
    EXPECT_FALSE(inst.Plug()->mInputChannelRecords.ItemAt(1)->mIsConnected);
    EXPECT_FALSE(inst.Plug()->mOutputChannelRecords.ItemAt(1)->mIsConnected);
  };
  const Answer answers[] = {
      {"block size 64 from the time query", nullptr, audioMasterGetTime, setBlockSize, blockSizeIs64},
      {"block size 64 from the MIDI wish", nullptr, audioMasterWantMidi, setBlockSize, blockSizeIs64},
      {"mono, then stereo again, from the time query", nullptr, audioMasterGetTime, monoThenStereo, allConnected},
      {"mono, then stereo again, from the MIDI wish", nullptr, audioMasterWantMidi, monoThenStereo, allConnected},
      {"mono from the time query", nullptr, audioMasterGetTime, mono, secondChannelsLeft},
      {"stereo from the time query, after mono", mono, audioMasterGetTime, stereo, allConnected},
      {"mono, block size 64, then stereo, from the time query", nullptr, audioMasterGetTime,
       [&](Instance& inst) {
         mono(inst);
         setBlockSize(inst);
         monoThenStereo(inst);
       },
       [&](Instance& inst) {
         blockSizeIs64(inst);
         allConnected(inst);
       }},
  };

  // Blocks of the announced size, and blocks four times as long (worked through in pieces).
  for (int announced : {kFrames, kFrames / 4})
    for (Path path : {Path::kReplacing, Path::kAdding, Path::kDoubles})
      for (const Answer& answer : answers)
    {
      SCOPED_TRACE(std::string(PathName(path)) + ", announced " + std::to_string(announced) + ": " + answer.name);
      Instance reference;
      StartInstance(reference, announced);
      if (answer.start)
        answer.start(reference);
      const std::vector<double> expected = RenderTwoBlocks(reference, path, nullptr, nullptr);

      Instance inst;
      StartInstance(inst, announced);
      if (answer.start)
        answer.start(inst);
      bool answered = false;
      const std::vector<double> got = RenderTwoBlocks(inst, path, nullptr, [&] {
        inst.host.react = [&](VstInt32 opcode) {
          if (opcode != answer.during || answered)
            return;
          answered = true;
          answer.act(inst);
        };
      });
      inst.host.react = nullptr;
      ASSERT_TRUE(answered);
      // The block finished on what it started with: the very audio of a block left alone.
      ASSERT_EQ(got.size(), expected.size());
      for (size_t s = 0; s < got.size(); ++s)
        ASSERT_EQ(got[s], expected[s]) << "sample " << s % kFrames << " of channel " << s / kFrames;
      answer.afterwards(inst);

      // And the next block runs on the new set-up without touching anything past the host's
      // buffers.
      HostBuffers next(kFrames, 2 * kFrames);
      next.Render(inst.effect, path, kFrames);
    }
}

TEST(Vst2Reentry, ABlockStartedFromInsideABlockIsNotProcessed)
{
  for (Path path : {Path::kReplacing, Path::kAdding, Path::kDoubles})
  {
    SCOPED_TRACE(PathName(path));
    Instance reference;
    StartInstance(reference);
    const std::vector<double> expected = RenderTwoBlocks(reference, path, nullptr, nullptr);

    Instance inst;
    StartInstance(inst);
    bool answered = false;
    HostBuffers inner(kFrames, 99);
    for (int c = 0; c < 2; ++c)
    {
      std::fill(inner.fout[c].begin(), inner.fout[c].end(), 0.25f);
      std::fill(inner.dout[c].begin(), inner.dout[c].end(), 0.25);
    }
    const std::vector<double> got = RenderTwoBlocks(inst, path, nullptr, [&] {
      inst.host.react = [&](VstInt32 opcode) {
        if (opcode != audioMasterGetTime || answered)
          return;
        answered = true;
        inner.Render(inst.effect, path, kFrames);
      };
    });
    inst.host.react = nullptr;
    ASSERT_TRUE(answered);
    ASSERT_EQ(got, expected) << "the running block is untouched";
    // The inner block's outputs: silence on the replacing paths, left as they were when adding.
    const double innerOut = path == Path::kAdding ? 0.25 : 0.0;
    for (int c = 0; c < 2; ++c)
      for (double v : inner.Output(path, c))
        ASSERT_EQ(v, innerOut);
  }
}

} // namespace

namespace {

bool gClosedPlugDeleted = false;

// A test plug-in that says when it is deleted.
class WatchedPlug : public TestPlug
{
public:
  using TestPlug::TestPlug;
  ~WatchedPlug() override { gClosedPlugDeleted = true; }
};

IPlugVST* MakeWatchedPlug(IPlugCreateArgs args) { return new WatchedPlug(args); }

// A knob that hands a dragged value to the plug-in object and goes on counting afterwards, as
// controls do.
class CountingKnob : public IControl
{
public:
  CountingKnob(IPlugBase* plug, IBounds bounds, int param) : IControl(plug, bounds, param), mOwner(plug) {}
  bool PaintControl(IGraphics*) override { return true; }
  void HandleMouseDrag(int, int, int, int, IMouseState*) override
  {
    mOwner->SetParameterFromGUI(mBoundParam, 0.25);
    ++mDrags;
  }
  IPlugBase* mOwner;
  int mDrags = 0;
};

} // namespace

// A host may close the instance (effClose) from inside a call the plug-in makes to it: the
// gesture's begin, the value, the end. The instance stays whole until the outermost call in
// progress returns, and then goes.
TEST(Vst2Reentry, AnInstanceClosedFromInsideACallOutGoesWhenTheCallReturns)
{
  for (VstInt32 closeAt : {audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit})
  {
    SCOPED_TRACE(closeAt);
    gClosedPlugDeleted = false;
    Instance inst(MakeWatchedPlug);
    TestPlug* plug = inst.As<TestPlug>();
    IGraphics* editor = plug->GetEditor();
    editor->AddControl(new CountingKnob(plug, IBounds(10, 10, 50, 50), 1));
    int parent = 0;
    ASSERT_EQ(inst.Dispatch(effEditOpen, 0, 0, &parent), 1);
    bool closed = false;
    inst.host.react = [&](VstInt32 opcode) {
      if (opcode != closeAt || closed)
        return;
      closed = true;
      inst.Dispatch(effClose);
      EXPECT_FALSE(gClosedPlugDeleted) << "deleted while its call to the host is in progress";
    };
    IMouseState left;
    left.mLeftButton = true;
    editor->RouteMousePress(20, 20, &left);
    if (!closed)
      editor->RouteMouseDrag(20, 30, &left);
    if (!closed)
      editor->RouteMouseRelease(20, 30, &left);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(gClosedPlugDeleted);
    inst.host.react = nullptr;
    inst.effect = nullptr;  // closed already
  }
}

namespace {

int gWatchedDestructions = 0;

// A test plug-in that counts how often its destructor runs.
class CountedPlug : public TestPlug
{
public:
  using TestPlug::TestPlug;
  ~CountedPlug() override { ++gWatchedDestructions; }
};

IPlugVST* MakeCountedPlug(IPlugCreateArgs args) { return new CountedPlug(args); }

} // namespace

// effClose with a knob held ends the drag, and the host answers that end by opening the editor
// again, where a press on the knob begins another gesture. The instance is deleted once, when
// effClose returns, and its destructor ends that second gesture: every begin has its end. What
// the host then does in answer to the destructor's end of the gesture (nothing, the editor opened
// again, a parameter set, another effClose) is refused: it deletes nothing again, opens no
// window and begins no gesture.
TEST(Vst2Reentry, AGestureBegunInAnswerToEffCloseEndsOnceWithTheInstance)
{
  enum class Answer { kNothing, kReopen, kSetParameter, kCloseAgain };
  const struct
  {
    const char* name;
    Answer inDestructor;
  } rows[] = {
      {"nothing", Answer::kNothing},
      {"the editor opened again", Answer::kReopen},
      {"a parameter set", Answer::kSetParameter},
      {"another effClose", Answer::kCloseAgain},
  };
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.name);
    gWatchedDestructions = 0;
    Instance inst(MakeCountedPlug);
    TestPlug* plug = inst.As<TestPlug>();
    RecordingEditor* editor = plug->mFakeEditor;
    editor->AddControl(new CountingKnob(plug, IBounds(10, 10, 50, 50), 1));
    int parent = 0;
    ASSERT_EQ(inst.Dispatch(effEditOpen, 0, 0, &parent), 1);
    IMouseState left;
    left.mLeftButton = true;
    editor->RouteMousePress(20, 20, &left);
    editor->RouteMouseDrag(20, 30, &left);
    ASSERT_EQ(inst.host.Count(audioMasterBeginEdit), 1);

    AEffect* effect = inst.effect;
    bool closing = false;
    int endsHeard = 0;
    inst.host.react = [&](VstInt32 opcode) {
      if (opcode != audioMasterEndEdit || !closing)
        return;
      ++endsHeard;
      if (endsHeard == 1)
      {
        // The end of the drag that effClose ended: the editor again, and a press on the knob.
        EXPECT_EQ(gWatchedDestructions, 0);
        EXPECT_EQ(inst.Dispatch(effEditOpen, 0, 0, &parent), 1);
        editor->RouteMousePress(20, 20, &left);
        return;
      }
      if (endsHeard != 2)
        return;
      // The end the destructor sends for the gesture begun above.
      const int attaches = editor->attaches;
      switch (row.inDestructor)
      {
      case Answer::kNothing:
        break;
      case Answer::kReopen:
        EXPECT_EQ(inst.Dispatch(effEditOpen, 0, 0, &parent), 0);
        break;
      case Answer::kSetParameter:
        effect->setParameter(effect, 1, 0.75f);
        EXPECT_EQ(effect->getParameter(effect, 1), 0.0f);
        break;
      case Answer::kCloseAgain:
        inst.Dispatch(effClose);
        break;
      }
      EXPECT_EQ(editor->attaches, attaches) << "a window was opened on an instance on its way out";
    };
    closing = true;
    inst.Dispatch(effClose);
    inst.host.react = nullptr;
    inst.effect = nullptr; // closed already

    EXPECT_EQ(gWatchedDestructions, 1);
    EXPECT_EQ(endsHeard, 2) << "the gesture begun in answer to effClose was not ended once";
    EXPECT_EQ(inst.host.Count(audioMasterBeginEdit), 2);
    EXPECT_EQ(inst.host.Count(audioMasterBeginEdit), inst.host.Count(audioMasterEndEdit))
        << "a gesture was left open";
  }
}
