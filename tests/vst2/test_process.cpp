// The VST2 record's audio and parameter entries, and the calls the adapter makes to its host:
// time queries, host identification, gestures and automation, MIDI and system-exclusive out.
#include "vst2fixture.h"

#include "framework/icontrol.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace vst2test;

namespace {

// Stereo float buffers of one block, the outputs filled with a marker value.
struct FloatBlock
{
  // Builds two input channels of `frames` samples set to `input` and two output channels set to
  // `outputFill`. It then points `ins` and `outs` at their storage. The pointers stay valid only
  // while the vectors keep their buffers. Code that reassigns `in` or `out` afterwards must set
  // the pointers again.
  FloatBlock(int frames, float input, float outputFill)
      : in{std::vector<float>(size_t(frames), input), std::vector<float>(size_t(frames), input)},
        out{std::vector<float>(size_t(frames), outputFill), std::vector<float>(size_t(frames), outputFill)}
  {
    // The pointer arrays are filled only after the vectors exist, so each pointer names a finished
    // buffer.
    for (int c = 0; c < 2; ++c)
    {
      ins[c] = in[c].data();
      outs[c] = out[c].data();
    }
  }
  // These vectors own the samples. `ins` and `outs` are the raw per-channel views that the VST2
  // process entries take.
  std::vector<float> in[2], out[2];
  float* ins[2];
  float* outs[2];
};

TEST(Vst2Process, ReplacingOverwritesAndAddingAccumulates)
{
  Instance inst(MakeDefaultTestPlug);
  FloatBlock replacing(64, 1.0f, 0.25f), adding(64, 1.0f, 0.25f);
  // `processReplacing` writes into the outputs over their old contents.
  inst.effect->processReplacing(inst.effect, replacing.ins, replacing.outs, 64);
  // `process` is the accumulating entry: it adds its result to what the outputs already hold.
  inst.effect->process(inst.effect, adding.ins, adding.outs, 64);
  for (int c = 0; c < 2; ++c)
    for (int s = 0; s < 64; ++s)
    {
      EXPECT_EQ(replacing.out[c][size_t(s)], 0.5f);
      EXPECT_EQ(adding.out[c][size_t(s)], 0.75f);
    }
  // Each block asks for MIDI (the plug-in takes it).
  EXPECT_EQ(inst.host.Count(audioMasterWantMidi), 2);
}

// Once the output arrangement is mono, the accumulating path may write only channel 0. Channel 1
// must keep its exact contents.
TEST(Vst2Process, AddingLeavesAnOutputOutsideTheArrangementAlone)
{
  Instance inst(MakeDefaultTestPlug);
  VstSpeakerArrangement mono{};
  mono.numChannels = 1;
  // The value argument is 0 and the pointer carries the output arrangement. The dispatcher answers
  // 1 when it accepts the layout.
  ASSERT_EQ(inst.Dispatch(effSetSpeakerArrangement, 0, 0, &mono), 1);
  FloatBlock block(32, 1.0f, 0.0f);
  for (int s = 0; s < 32; ++s)
    block.out[0][size_t(s)] = block.out[1][size_t(s)] = std::sin(float(s)); // noise
  const std::vector<float> second = block.out[1];
  inst.effect->process(inst.effect, block.ins, block.outs, 32);
  EXPECT_EQ(block.out[1], second);
  for (int s = 0; s < 32; ++s)
    EXPECT_EQ(block.out[0][size_t(s)], std::sin(float(s)) + 0.5f);
}

// Frame counts of 0, -1 and INT_MIN must reach neither the plug-in nor the host, and must leave
// every buffer as it was.
TEST(Vst2Process, BlocksOfNoFramesTouchNothing)
{
  Instance inst(MakeDefaultTestPlug);
  // Clearing the calls here means that any host call counted later comes from the process entries,
  // including a MIDI request.
  inst.host.calls.clear();
  FloatBlock block(8, 1.0f, 0.25f);
  double din[8] = {}, dout[8] = {3, 3, 3, 3, 3, 3, 3, 3};
  // Both channels share one buffer. That is harmless here because nothing should be written.
  double* dins[2] = {din, din};
  double* douts[2] = {dout, dout};
  for (VstInt32 frames : {0, -1, INT_MIN})
  {
    inst.effect->processReplacing(inst.effect, block.ins, block.outs, frames);
    inst.effect->process(inst.effect, block.ins, block.outs, frames);
    inst.effect->processDoubleReplacing(inst.effect, dins, douts, frames);
  }
  EXPECT_TRUE(inst.As<TestPlug>()->blocks.empty());
  EXPECT_TRUE(inst.host.calls.empty());
  // The 0.25 and 3.0 markers surviving prove that no path wrote to its outputs.
  EXPECT_EQ(block.out[0][0], 0.25f);
  EXPECT_EQ(dout[0], 3.0);
}

// Each of the three process entries gets 1000 frames while the announced block size is 256. Each
// must split the block into pieces of at most 256 frames.
TEST(Vst2Process, BlockLongerThanAnnouncedIsProcessedInPieces)
{
  const struct
  {
    const char* path;
  } paths[] = {{"replacing"}, {"adding"}, {"doubles"}};
  for (const auto& p : paths)
  {
    const std::string path = p.path;
    Instance inst(MakeDefaultTestPlug);
    inst.Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    inst.Dispatch(effSetBlockSize, 0, 256);
    inst.host.time.samplePos = 1000;
    inst.host.time.ppqPos = 8;
    inst.host.time.tempo = 120;
    inst.host.time.flags = kVstPpqPosValid | kVstTempoValid | kVstTransportPlaying;
    const int frames = 1000;
    // The input frames carry the values s + 1. A piece placed at the wrong offset would therefore
    // show up as a wrong output value.
    std::vector<float> fin(frames), fout[2] = {std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    std::vector<double> din(frames), dout[2] = {std::vector<double>(frames, 0.0), std::vector<double>(frames, 0.0)};
    for (int s = 0; s < frames; ++s)
      fin[size_t(s)] = float(din[size_t(s)] = s + 1);
    float* fins[2] = {fin.data(), fin.data()};
    float* fouts[2] = {fout[0].data(), fout[1].data()};
    double* dins[2] = {din.data(), din.data()};
    double* douts[2] = {dout[0].data(), dout[1].data()};
    if (path == "replacing")
      inst.effect->processReplacing(inst.effect, fins, fouts, frames);
    else if (path == "adding")
      inst.effect->process(inst.effect, fins, fouts, frames);
    else
      inst.effect->processDoubleReplacing(inst.effect, dins, douts, frames);

    const std::vector<TestPlug::Block>& blocks = inst.As<TestPlug>()->blocks;
    ASSERT_EQ(blocks.size(), 4u) << path;
    // The pieces are 256, 256 and 256, then 1000 - 768 = 232 frames.
    const int pieces[] = {256, 256, 256, 232};
    for (size_t b = 0; b < 4; ++b)
    {
      EXPECT_EQ(blocks[b].frames, pieces[b]) << path;
      // Each piece sees the host's clock where the piece starts.
      EXPECT_EQ(blocks[b].samplePosition, 1000 + 256 * int(b)) << path;
      EXPECT_DOUBLE_EQ(blocks[b].transport.mSamplePosition, 1000.0 + 256 * b) << path;
      // At 120 BPM and 48000 Hz, 256 frames cover 256 * 120 / (60 * 48000) ≈ 0.0107 quarter notes.
      // Piece 1 therefore starts at ppq 8.0107.
      EXPECT_DOUBLE_EQ(blocks[b].transport.mQuarterNotePosition, 8.0 + 256.0 * b * 120.0 / (60.0 * 48000.0)) << path;
    }
    for (int c = 0; c < 2; ++c)
      for (int s = 0; s < frames; ++s)
      {
        const double got = path == "doubles" ? dout[c][size_t(s)] : fout[c][size_t(s)];
        // Every frame must be exactly half its input, for example 0.5 * 1000 = 500 at the last
        // frame. This holds across the piece boundaries on both channels.
        ASSERT_EQ(got, 0.5 * (s + 1)) << path << " channel " << c << " frame " << s;
      }
    // After the block the clock is the host's own again.
    EXPECT_EQ(inst.Plug()->GetHostSamplePosition(), 1000);
  }
}

TEST(Vst2Process, DisconnectedInputsReadSilenceAfterBlockSizeChanges)
{
  // The order hosts use: a layout change, then a new block size, then a block.
  Instance inst(MakeDefaultTestPlug);
  FloatBlock first(64, 1.0f, 0.0f);
  inst.effect->processReplacing(inst.effect, first.ins, first.outs, 64);
  // Before the layout change, channel 1 carries audio, so the later zeros come from the change
  // itself.
  ASSERT_EQ(first.out[1][63], 0.5f);

  VstSpeakerArrangement mono{}, stereo{};
  mono.numChannels = 1;
  stereo.numChannels = 2;
  ASSERT_EQ(inst.Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&mono), &stereo), 1);
  // The sizes grow from 64 to 4096 and then shrink to 128. Any input buffer kept for the missing
  // channel has to follow both growth and shrinkage.
  for (int size : {64, 4096, 128})
  {
    inst.Dispatch(effSetBlockSize, 0, size);
    // Outputs start at 9.0, so an output channel left unwritten would be caught.
    FloatBlock block(size, 1.0f, 9.0f);
    inst.effect->processReplacing(inst.effect, block.ins, block.outs, size);
    EXPECT_EQ(block.out[0][size_t(size - 1)], 0.5f) << size;
    for (float v : block.out[1])
      ASSERT_EQ(v, 0.0f) << size;
    std::vector<double> din(128, 1.0), dout[2] = {std::vector<double>(128, 9.0), std::vector<double>(128, 9.0)};
    double* dins[2] = {din.data(), din.data()};
    double* douts[2] = {dout[0].data(), dout[1].data()};
    // The double buffers hold only 128 frames, so the count is capped at 128 even when the block
    // size is 4096.
    inst.effect->processDoubleReplacing(inst.effect, dins, douts, size < 128 ? size : 128);
    EXPECT_EQ(dout[0][0], 0.5) << size;
    EXPECT_EQ(dout[1][0], 0.0) << size;
  }
}

// Four instances get the same settings and the same sine input. They differ only in the entry
// used, in-place buffers, or a smaller block size. All four must match the whole-block float
// result.
TEST(Vst2Process, ShippedEffectSameAudioOnEveryPath)
{
  // The float, double, in-place and over-long paths of the real effect give one result.
  const int frames = 1024;
  std::vector<float> input(frames);
  for (int s = 0; s < frames; ++s)
    input[size_t(s)] = float(0.6 * std::sin(0.03 * s));
  // Gives each instance the same sample rate, block size, resumed state, tempo, ppq position and
  // playing transport. Any difference in output can then come only from the path.
  auto setUp = [](Instance& inst, int block) {
    inst.Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    inst.Dispatch(effSetBlockSize, 0, block);
    inst.Dispatch(effMainsChanged, 0, 1);
    inst.host.time.tempo = 120;
    inst.host.time.ppqPos = 0.3;
    inst.host.time.flags = kVstPpqPosValid | kVstTempoValid | kVstTransportPlaying;
  };

  Instance reference;
  setUp(reference, frames);
  FloatBlock ref(frames, 0.0f, 0.0f);
  ref.in[0] = ref.in[1] = input;
  ref.ins[0] = ref.in[0].data();
  ref.ins[1] = ref.in[1].data();
  reference.effect->processReplacing(reference.effect, ref.ins, ref.outs, frames);
  // Output differing from input rules out a trivially equal comparison.
  EXPECT_NE(ref.out[0], input); // the effect worked on it

  Instance doubles;
  setUp(doubles, frames);
  std::vector<double> d[2] = {std::vector<double>(input.begin(), input.end()), std::vector<double>(input.begin(), input.end())};
  // The same pointers serve as input and output, so the effect must read each frame before it
  // overwrites it.
  double* dio[2] = {d[0].data(), d[1].data()}; // in place
  doubles.effect->processDoubleReplacing(doubles.effect, dio, dio, frames);

  Instance inPlace;
  setUp(inPlace, frames);
  std::vector<float> f[2] = {input, input};
  float* fio[2] = {f[0].data(), f[1].data()};
  inPlace.effect->processReplacing(inPlace.effect, fio, fio, frames);

  Instance pieces;
  // A block size of 256 forces the 1024 frames through four pieces.
  setUp(pieces, 256);
  FloatBlock cut(frames, 0.0f, 0.0f);
  cut.in[0] = cut.in[1] = input;
  cut.ins[0] = cut.in[0].data();
  cut.ins[1] = cut.in[1].data();
  pieces.effect->processReplacing(pieces.effect, cut.ins, cut.outs, frames);

  for (int c = 0; c < 2; ++c)
    for (int s = 0; s < frames; ++s)
    {
      const float r = ref.out[c][size_t(s)];
      // Doubles and pieces are compared within 1e-6, while in-place float must be bit-identical to
      // the reference.
      ASSERT_NEAR(d[c][size_t(s)], r, 1e-6) << "doubles " << s;
      ASSERT_EQ(f[c][size_t(s)], r) << "in place " << s;
      ASSERT_NEAR(cut.out[c][size_t(s)], r, 1e-6) << "pieces " << s;
    }
}

// Each case starts a fresh instance, sets one parameter through the record and checks the stored
// plain value. For parameter 1, 0.0 maps to 1 and 1.0 to 100. Out-of-range values -3 and 2 clamp
// to 1 and 100, and infinity gives 100. NaN leaves the default 50 and reports no change. Indices 7
// and -1 lie outside the four parameters.
TEST(Vst2Parameters, GetAndSetThroughTheRecord)
{
  const struct
  {
    int index;
    float value;
    bool changes;
    double stored; // the parameter's plain value afterwards
  } cases[] = {
      {1, 0.0f, true, 1},    {1, 1.0f, true, 100},  {1, -3.0f, true, 1}, {1, 2.0f, true, 100},
      {1, NAN, false, 50},   {1, INFINITY, true, 100}, {0, 0.5f, true, 2.5}, {0, 0.4f, true, 2.0},
      {7, 0.5f, false, 0},   {-1, 0.5f, false, 0},
  };
  for (const auto& c : cases)
  {
    Instance inst(MakeDefaultTestPlug);
    TestPlug* plug = inst.As<TestPlug>();
    plug->changes.clear();
    plug->mFakeEditor->pushes.clear();
    inst.host.calls.clear();
    inst.effect->setParameter(inst.effect, c.index, c.value);
    // A value set by the host is never echoed back to the host as automation.
    EXPECT_TRUE(inst.host.calls.empty()); // nothing goes back to the host
    if (c.index < 0 || c.index >= 4)
    {
      EXPECT_TRUE(plug->changes.empty());
      // `getParameter` answers 0 for an index outside the parameters.
      EXPECT_EQ(inst.effect->getParameter(inst.effect, c.index), 0.0f);
      continue;
    }
    IPlugParameter* param = plug->ParameterAt(c.index);
    EXPECT_EQ(param->mPlainValue, c.stored) << c.index << " " << c.value;
    EXPECT_EQ(inst.effect->getParameter(inst.effect, c.index), float(param->GetValueNormalized()));
    if (!c.changes)
    {
      EXPECT_TRUE(plug->changes.empty());
      EXPECT_TRUE(plug->mFakeEditor->pushes.empty());
      continue;
    }
    ASSERT_EQ(plug->changes.size(), 1u);
    // A change made through `setParameter` is reported to the plug-in as coming from the host.
    EXPECT_EQ(plug->changes[0], std::make_pair(c.index, kChangeFromHost));
    // The editor receives the change as a normalised value within 0 to 1.
    const RecordingEditor::Push& push = plug->mFakeEditor->pushes.back();
    EXPECT_EQ(push.index, c.index);
    EXPECT_TRUE(push.normalized);
    EXPECT_GE(push.value, 0.0);
    EXPECT_LE(push.value, 1.0);
  }
  Instance inst(MakeDefaultTestPlug);
  // Parameter 1 defaults to 50 in a range of 1 to 100, so its normalised value is (50 - 1) / 99 =
  // 49 / 99.
  EXPECT_EQ(inst.effect->getParameter(inst.effect, 1), float(49.0 / 99.0));
  EXPECT_EQ(inst.effect->getParameter(inst.effect, 3), 1.0f);
  EXPECT_EQ(inst.effect->getParameter(inst.effect, 4), 0.0f);
}

TEST(Vst2Host, TimeQueries)
{
  // Only the query flags are set in `all`; the transport and cycle flags are added per case.
  const VstInt32 all = kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid;
  const struct
  {
    const char* what;
    bool answers;
    double samplePos, ppq, tempo, bar, cycleStart, cycleEnd;
    int num, den;
    VstInt32 flags;
    // Expected
    int position;
    double hostTempo;
    int sigNum, sigDen;
    // The expected transport starts from `ITransportInfo`'s defaults. A field the host did not
    // mark valid keeps its default, for example 120 BPM and 4/4.
    ITransportInfo info; // from a record that starts at the defaults
  } cases[] = {
      {"all valid", true, 1000.5, 4.25, 140, 4, 2, 10, 3, 4, all | kVstTransportPlaying | kVstTransportCycleActive,
       1001, 140, 3, 4, {140, 1000.5, 4.25, 4, 2, 10, 3, 4, true, true}},
      {"negative position", true, -3, 1, 120, 0, 0, 0, 4, 4, all, 0, 120, 4, 4, {120, -3, 1, 0, 0, 0, 4, 4, false, false}},
      {"tempo 0", true, 0, 1, 0, 0, 0, 0, 4, 4, all, 0, 0, 4, 4, {120, 0, 1, 0, 0, 0, 4, 4, false, false}},
      {"signature 0/4", true, 0, 1, 90, 0, 0, 0, 0, 4, all, 0, 90, 0, 4, {90, 0, 1, 0, 0, 0, 4, 4, false, false}},
      {"only playing", true, 5, 1, 90, 1, 1, 2, 3, 4, kVstTransportPlaying, 5, 0, 0, 0, ITransportInfo()},
      {"no answer", false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ITransportInfo()},
      {"not numbers", true, NAN, NAN, NAN, INFINITY, -1, 2, -3, 4, all, 0, 0, 0, 0,
       {120, -1, -1, -1, -1, -1, 4, 4, false, false}},
      {"infinite tempo", true, 1e12, 1, INFINITY, 0, 0, 0, 4, 4, all, INT_MAX, 0, 4, 4,
       {120, 1e12, 1, 0, 0, 0, 4, 4, false, false}},
  };
  for (const auto& c : cases)
  {
    Instance inst(MakeDefaultTestPlug);
    IPlugVST* plug = inst.Plug();
    RecordingHost& h = inst.host;
    h.answersTime = c.answers;
    h.time.samplePos = c.samplePos;
    h.time.ppqPos = c.ppq;
    h.time.tempo = c.tempo;
    h.time.barStartPos = c.bar;
    h.time.cycleStartPos = c.cycleStart;
    h.time.cycleEndPos = c.cycleEnd;
    h.time.timeSigNumerator = c.num;
    h.time.timeSigDenominator = c.den;
    h.time.flags = c.flags;
    h.calls.clear();
    // Worked cases from the table: 1000.5 comes back as 1001, a negative position as 0, and 1e12
    // saturates at INT_MAX.
    EXPECT_EQ(plug->GetHostSamplePosition(), c.position) << c.what;
    EXPECT_EQ(plug->GetHostTempo(), c.hostTempo) << c.what;
    // Starting at -1 shows that the query writes both fields even when the host gives no answer.
    // In that case both become 0.
    int num = -1, den = -1;
    plug->GetHostTimeSignature(&num, &den);
    EXPECT_EQ(num, c.sigNum) << c.what;
    EXPECT_EQ(den, c.sigDen) << c.what;
    ITransportInfo info;
    plug->GetTransportInfo(&info);
    EXPECT_EQ(info.mBeatsPerMinute, c.info.mBeatsPerMinute) << c.what;
    EXPECT_EQ(info.mSamplePosition, c.info.mSamplePosition) << c.what;
    EXPECT_EQ(info.mQuarterNotePosition, c.info.mQuarterNotePosition) << c.what;
    EXPECT_EQ(info.mBarStartPosition, c.info.mBarStartPosition) << c.what;
    EXPECT_EQ(info.mLoopStartPosition, c.info.mLoopStartPosition) << c.what;
    EXPECT_EQ(info.mLoopEndPosition, c.info.mLoopEndPosition) << c.what;
    EXPECT_EQ(info.mMeterNumerator, c.info.mMeterNumerator) << c.what;
    EXPECT_EQ(info.mMeterDenominator, c.info.mMeterDenominator) << c.what;
    EXPECT_EQ(info.mTransportRunning, c.info.mTransportRunning) << c.what;
    EXPECT_EQ(info.mLoopActive, c.info.mLoopActive) << c.what;
    // One host call per query, each with its own mask.
    ASSERT_EQ(h.calls.size(), 4u);
    // The masks follow the order of the four queries above: position, tempo, signature, transport.
    const VstIntPtr masks[] = {0, 0x400, 0x2000, 0x3E00};
    for (size_t i = 0; i < 4; ++i)
    {
      EXPECT_EQ(h.calls[i].opcode, audioMasterGetTime);
      EXPECT_EQ(h.calls[i].value, masks[i]);
    }
  }
}

// The vendor version is split into decimal groups of 10000 and 100. For example, 90512 gives 9,
// 05, 12, which is 0x0009050C. 0x7FFFFFFF = 2147483647 gives 214748, 36, 47. An empty product
// yields code 0 without asking for the version. A negative version yields code 0.
TEST(Vst2Host, Identification)
{
  const struct
  {
    const char* product; // nullptr: 256 bytes without a terminator
    VstIntPtr version;
    HostKind kind;
    int code;
    int versionAsked;
  } cases[] = {
      {"REAPER", 10100, kHostReaper, 0x00010100, 1},
      {"Cubase VST", 90512, kHostCubase, 0x0009050C, 1},
      {"Some Host", 3, kHostOther, 3, 1},
      {"", 10100, kHostOther, 0, 0},
      {"Forte", -10100, kHostForte, 0, 1},
      {"Renoise", VstIntPtr(0x7FFFFFFF), kHostRenoise, int((214748u << 16) + (36u << 8) + 47u), 1},
      {nullptr, 10100, kHostOther, 0x00010100, 1},
  };
  for (const auto& c : cases)
  {
    Instance inst(MakeDefaultTestPlug, false);
    inst.host.product = c.product ? c.product : "";
    // With `productFillsBuffer` set, the host fills the whole product buffer with no terminator.
    // The kind must then fall back to other while the version is still read.
    inst.host.productFillsBuffer = c.product == nullptr;
    inst.host.vendorVersion = c.version;
    IPlugVST* plug = inst.Plug();
    EXPECT_EQ(plug->GetHostKind(), c.kind) << (c.product ? c.product : "(unterminated)");
    EXPECT_EQ(plug->mHostVersionCode, c.code) << (c.product ? c.product : "(unterminated)");
    EXPECT_EQ(inst.host.Count(audioMasterGetVendorVersion), c.versionAsked);
    // Asked once per instance, whatever it answered.
    plug->GetHostKind();
    inst.Dispatch(effOpen);
    EXPECT_EQ(inst.host.Count(audioMasterGetProductString), 1);
  }
}

TEST(Vst2Host, GesturesAutomationAndDisplay)
{
  Instance inst(MakeDefaultTestPlug);
  IPlugVST* plug = inst.Plug();
  inst.host.calls.clear();
  // A gesture from the GUI must reach the host as begin, automate, end, in that order, followed by
  // the display update.
  plug->BeginInformHostOfParamChange(2);
  plug->SetParameterFromGUI(2, 0.25);
  plug->EndInformHostOfParamChange(2);
  plug->RequestHostDisplayUpdate();
  const std::vector<RecordingHost::Call> calls = inst.host.calls;
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].opcode, audioMasterBeginEdit);
  EXPECT_EQ(calls[0].index, 2);
  EXPECT_EQ(calls[1].opcode, audioMasterAutomate);
  EXPECT_EQ(calls[1].index, 2);
  // The automation carries the value exactly as the GUI set it.
  EXPECT_EQ(calls[1].opt, 0.25f);
  EXPECT_EQ(calls[2].opcode, audioMasterEndEdit);
  EXPECT_EQ(calls[2].index, 2);
  EXPECT_EQ(calls[3].opcode, audioMasterUpdateDisplay);
  EXPECT_EQ(inst.As<TestPlug>()->changes.back(), std::make_pair(2, kChangeFromEditor));

  EXPECT_FALSE(plug->HostRendersOffline());
  // `HostRendersOffline` follows the host's process level at each call.
  inst.host.processLevel = kVstProcessLevelOffline;
  EXPECT_TRUE(plug->HostRendersOffline());
}

// A knob without a picture, bound to a parameter.
class PlainKnob : public IKnobControl
{
public:
  // The 100 by 100 bounds put the clicks at (50, 50) inside the knob.
  PlainKnob(IPlugBase* plug, int param) : IKnobControl(plug, IBounds(0, 0, 100, 100), param, IPaintBlend()) {}
  // Reports painting done without drawing anything.
  bool PaintControl(IGraphics*) override { return true; }
};

TEST(Vst2Host, EditorDragIsOneBalancedGesture)
{
  Instance inst(MakeDefaultTestPlug);
  TestPlug* plug = inst.As<TestPlug>();
  PlainKnob* knob = new PlainKnob(plug, 3);
  plug->mFakeEditor->AddControl(knob);
  IMouseState left;
  left.mLeftButton = true;
  inst.host.calls.clear();
  // The press and two drags upward, then the release, must give one begin, one automation per drag
  // and one end.
  plug->mFakeEditor->RouteMousePress(50, 50, &left);
  plug->mFakeEditor->RouteMouseDrag(50, 40, &left);
  plug->mFakeEditor->RouteMouseDrag(50, 30, &left);
  plug->mFakeEditor->RouteMouseRelease(50, 30, &left);
  // A click without a drag, and a release that no press began.
  plug->mFakeEditor->RouteMousePress(50, 50, &left);
  // The second release follows no press and must produce no host call.
  plug->mFakeEditor->RouteMouseRelease(50, 50, &left);
  plug->mFakeEditor->RouteMouseRelease(50, 50, &left);

  std::vector<VstInt32> opcodes;
  for (const RecordingHost::Call& c : inst.host.calls)
  {
    opcodes.push_back(c.opcode);
    EXPECT_EQ(c.index, 3);
  }
  EXPECT_EQ(opcodes, (std::vector<VstInt32>{audioMasterBeginEdit, audioMasterAutomate, audioMasterAutomate,
                                            audioMasterEndEdit, audioMasterBeginEdit, audioMasterEndEdit}));
  // The automation carries the knob's normalised value.
  EXPECT_FLOAT_EQ(inst.host.calls[2].opt, float(knob->mCurrentValue.load()));
  // The two drags moved the mouse by different amounts, so the second automation carries a new
  // value.
  EXPECT_NE(inst.host.calls[1].opt, inst.host.calls[2].opt);
  EXPECT_EQ(plug->changes.back(), std::make_pair(3, kChangeFromEditor));
}

// `SendMidiToHost` returns whether the host accepted the events: true with the default answer,
// false when `eventsAnswer` is 0, and false for null. Three calls are recorded because the null
// message sends nothing.
TEST(Vst2Host, MidiAndSysExOut)
{
  Instance inst(MakeDefaultTestPlug);
  IPlugVST* plug = inst.Plug();
  inst.host.calls.clear();
  IMidiMessage msg;
  msg.mFrameOffset = 12;
  msg.mStatusByte = 0x90;
  msg.mDataByte1 = 60;
  msg.mDataByte2 = 100;
  EXPECT_TRUE(plug->SendMidiToHost(&msg));
  inst.host.eventsAnswer = 0;
  EXPECT_FALSE(plug->SendMidiToHost(&msg));
  EXPECT_FALSE(plug->SendMidiToHost(nullptr));

  const uint8_t bytes[] = {0xF0, 0x01, 0xF7};
  ISysExMessage sysex;
  sysex.mFrameOffset = 7;
  sysex.mByteCount = 3;
  sysex.mBytes = bytes;
  inst.host.eventsAnswer = 1;
  EXPECT_TRUE(plug->SendSysExToHost(&sysex));

  ASSERT_EQ(inst.host.calls.size(), 3u);
  const RecordingHost::Call& note = inst.host.calls[0];
  EXPECT_EQ(note.numEvents, 1);
  EXPECT_TRUE(note.secondEventNull);
  // The note arrives as a 32-byte event with the status 0x90 and data bytes 60 (0x3c) and 100
  // (0x64), padded by a zero.
  EXPECT_EQ(note.midi.byteSize, 32);
  EXPECT_EQ(note.midi.deltaFrames, 12);
  EXPECT_EQ(note.midi.flags, 0);
  EXPECT_EQ(std::memcmp(note.midi.midiData, "\x90\x3c\x64\x00", 4), 0);
  const RecordingHost::Call& dump = inst.host.calls[2];
  EXPECT_EQ(dump.sysex.type, kVstSysExType);
  EXPECT_EQ(dump.sysex.byteSize, int(sizeof(VstMidiSysexEvent)));
  EXPECT_EQ(dump.sysex.deltaFrames, 7);
  EXPECT_EQ(dump.sysex.dumpBytes, 3);
  // The sysex event points at the caller's own bytes; the pointer comparison checks that address.
  EXPECT_EQ(dump.sysex.sysexDump, reinterpret_cast<const char*>(bytes));
}

} // namespace
