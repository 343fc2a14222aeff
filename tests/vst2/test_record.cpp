// The VST2 effect record as the host sees it after creation, the creation path, and the
// adaptation to the host at open.
#include "vst2fixture.h"

#include <gtest/gtest.h>

#include <new>

using namespace vst2test;

namespace {

// The shipped effect's record should hold these exact values right after creation, with no further
// dispatcher call; each field is checked separately so a failure names the field that differs.
TEST(Vst2Record, ShippedEffectAfterCreation)
{
  Instance inst(nullptr, false);
  ASSERT_NE(inst.effect, nullptr);
  const AEffect& e = *inst.effect;
  EXPECT_EQ(e.magic, 0x56737450);
  EXPECT_EQ(e.numParams, 4);
  EXPECT_EQ(e.numInputs, 2);
  EXPECT_EQ(e.numOutputs, 2);
  EXPECT_EQ(e.numPrograms, 1);
  // Replacing, double replacing and mono; the editor flag wherever the build has an editor.
  const bool hasEditor = inst.Plug()->GetEditor() != nullptr;
  // The two expected values differ only in the lowest bit, so the editor flag is that bit and
  // every other flag is the same for builds with and without an editor.
  EXPECT_EQ(e.flags, hasEditor ? 0x1019 : 0x1018);
  EXPECT_EQ(e.uniqueID, 0x546C766E); // 'Tlvn'
  // 10100 is the decimal form of the version code 0x00010100, in the same way the VersionNumbers
  // cases map that code.
  EXPECT_EQ(e.version, 10100);
  EXPECT_EQ(e.initialDelay, 0);
  EXPECT_EQ(e.ioRatio, 1.0f);
  // object holds the plug-in itself, so the record's entry points can get from the AEffect back to
  // the IPlugVST.
  EXPECT_EQ(e.object, inst.Plug());
  EXPECT_NE(e.dispatcher, nullptr);
  EXPECT_NE(e.process, nullptr);
  EXPECT_NE(e.processReplacing, nullptr);
  EXPECT_NE(e.processDoubleReplacing, nullptr);
  EXPECT_NE(e.setParameter, nullptr);
  EXPECT_NE(e.getParameter, nullptr);
  EXPECT_EQ(e.resvd1, 0);
  EXPECT_EQ(e.resvd2, 0);
  EXPECT_EQ(e.realQualities, 0);
  EXPECT_EQ(e.offQualities, 0);
  for (char c : e.future)
    EXPECT_EQ(c, 0);

  IPlugVST* plug = inst.Plug();
  // Input and output both start out as the stereo arrangement with two channels, matching
  // numInputs and numOutputs above.
  for (const VstSpeakerArrangement* a : {&plug->mInputArrangement, &plug->mOutputArrangement})
  {
    EXPECT_EQ(a->type, kSpeakerArrStereo);
    EXPECT_EQ(a->numChannels, 2);
  }
  if (hasEditor)
  {
    const ERect& r = plug->mEditorExtent;
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 400);
    EXPECT_EQ(r.right, 600);
  }
  // Every preset slot is filled once the creation path returns.
  EXPECT_TRUE(plug->mPresetSlots.ItemAt(0)->mIsFilled);
  // The slot filled at creation carries the name "-".
  EXPECT_STREQ(plug->PresetNameAt(0), "-");
}

TEST(Vst2Record, DescriptionsOfOtherPlugins)
{
  // No preset slots still reports one program; an instrument has its flag; without an editor
  // the editor flag and extent stay clear.
  Instance noPresets(MakeTestPlug<4, 0>);
  // A plug-in with no preset slots still reports one program to the host, though PresetCount stays
  // 0.
  EXPECT_EQ(noPresets.effect->numPrograms, 1);
  EXPECT_EQ(noPresets.Plug()->PresetCount(), 0);

  Instance synth(MakeTestPlug<4, 1, true>);
  EXPECT_TRUE(synth.effect->flags & effFlagsIsSynth);
  // The category the dispatcher answers agrees with the synth flag in the record.
  EXPECT_EQ(synth.Dispatch(effGetPlugCategory), kPlugCategSynth);

  Instance bare(MakeTestPlug<2, 3, false, false>);
  EXPECT_EQ(bare.effect->flags & effFlagsHasEditor, 0);
  EXPECT_EQ(bare.effect->numPrograms, 3);
  EXPECT_EQ(bare.Plug()->mEditorExtent.bottom, 0);
  EXPECT_EQ(bare.Plug()->mEditorExtent.right, 0);
  // With no editor, the dispatcher answers effEditGetRect with 0.
  EXPECT_EQ(bare.Dispatch(effEditGetRect, 0, 0, nullptr), 0);

  // Without a configuration of one input, no mono flag.
  Instance quad(MakeQuadTestPlug);
  EXPECT_EQ(quad.effect->flags & effFlagsCanMono, 0);
  EXPECT_EQ(quad.effect->numInputs, 4);
  EXPECT_EQ(quad.Plug()->mInputArrangement.type, kSpeakerArrUserDefined);
}

TEST(Vst2Record, ArrangementTypeByChannelCount)
{
  const struct
  {
    int channels;
    VstInt32 type;
  } cases[] = {{0, -1}, {1, 0}, {2, 1}, {3, -2}, {8, -2}};
  for (const auto& c : cases)
    EXPECT_EQ(SpeakerArrangementTypeFor(c.channels), c.type) << c.channels;
}

TEST(Vst2Record, CreationFailureAnswersNull)
{
  // A null factory, a factory that returns null, and one that throws bad_alloc must each give
  // null; the exception must not reach the caller.
  EXPECT_EQ(IPlugVST::CreateEffect(nullptr, &RecordingHost::Callback), nullptr);
  EXPECT_EQ(IPlugVST::CreateEffect([](IPlugCreateArgs) -> IPlugVST* { return nullptr; }, nullptr), nullptr);
  EXPECT_EQ(IPlugVST::CreateEffect([](IPlugCreateArgs) -> IPlugVST* { throw std::bad_alloc(); }, nullptr), nullptr);
  // The lock was given back: creation goes on working.
  Instance inst(MakeDefaultTestPlug);
  EXPECT_NE(inst.effect, nullptr);
}

TEST(Vst2Record, WorksWithoutAHostCallback)
{
  // A null host callback: every host query below has to fall back to a default instead of calling
  // the host.
  AEffect* e = CreateTolvaneEffect(nullptr);
  ASSERT_NE(e, nullptr);
  IPlugVST* plug = static_cast<IPlugVST*>(e->object);
  e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
  EXPECT_EQ(plug->GetHostKind(), kHostOther);
  EXPECT_EQ(plug->mHostVersionCode, 0);
  EXPECT_EQ(plug->GetHostSamplePosition(), 0);
  EXPECT_EQ(plug->GetHostTempo(), 0.0);
  // Both start at 7, so reading 0 afterwards shows the call wrote them.
  int num = 7, den = 7;
  plug->GetHostTimeSignature(&num, &den);
  EXPECT_EQ(num, 0);
  EXPECT_EQ(den, 0);
  ITransportInfo info;
  plug->GetTransportInfo(&info);
  // The transport info still reports 120 BPM, even though GetHostTempo gives 0.
  EXPECT_EQ(info.mBeatsPerMinute, 120.0);
  IMidiMessage msg;
  EXPECT_FALSE(plug->SendMidiToHost(&msg));
  float in[64] = {}, out[64];
  float* ins[2] = {in, in};
  // Both output channels point into one 64-float array, one half each, which fits the 32 frames
  // rendered.
  float* outs[2] = {out, out + 32};
  e->processReplacing(e, ins, outs, 32);
  e->dispatcher(e, effClose, 0, 0, nullptr, 0);
}

TEST(Vst2Record, OpenAdaptsToTheHostOnce)
{
  Instance inst(MakeDefaultTestPlug, false);
  inst.host.product = "Cubase";
  inst.host.vendorVersion = 10100;
  TestPlug* plug = inst.As<TestPlug>();
  inst.Dispatch(effOpen);
  // A second effOpen must not repeat the host queries or the identification, as the counts of 1
  // below show.
  inst.Dispatch(effOpen);
  EXPECT_EQ(inst.host.Count(audioMasterGetProductString), 1);
  EXPECT_EQ(inst.host.Count(audioMasterGetVendorVersion), 1);
  EXPECT_EQ(plug->identified, 1);
  EXPECT_TRUE(plug->mHostAdapted);
  EXPECT_EQ(plug->mHostKind, kHostCubase);
  // The host's vendor version 10100 is read back as the code 0x00010100: 1, 01 and 00 become one
  // byte each.
  EXPECT_EQ(plug->mHostVersionCode, 0x00010100);
  // Every open announces every parameter, in index order.
  ASSERT_EQ(plug->changes.size(), 8u);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(plug->changes[size_t(i)], std::make_pair(i % 4, kChangeFromOpen));
}

TEST(Vst2Record, StereoOnlyHostsKeepExtraChannelsOffTheHostsBuffers)
{
  const struct
  {
    const char* host;
    bool restricted;
  } cases[] = {{"Forte 4", true}, {"Adobe Audition", true}, {"Orion Platinum", true}, {"SAWStudio", true},
               {"REAPER", false}};
  for (const auto& c : cases)
  {
    Instance inst(MakeQuadTestPlug, false);
    inst.host.product = c.host;
    inst.Dispatch(effOpen);
    IPlugVST* plug = inst.Plug();
    for (int i = 0; i < 4; ++i)
    {
      // Channels 0 and 1 stay connected on every host; channels 2 and 3 stay connected only on
      // hosts outside the restricted list.
      const bool connected = i < 2 || !c.restricted;
      EXPECT_EQ(plug->mInputChannelRecords.ItemAt(i)->mIsConnected, connected) << c.host << " input " << i;
      EXPECT_EQ(plug->mOutputChannelRecords.ItemAt(i)->mIsConnected, connected) << c.host << " output " << i;
    }
    // The record still announces four channels each way; only the connection flags differ.
    EXPECT_EQ(inst.effect->numInputs, 4) << c.host;
    EXPECT_EQ(inst.effect->numOutputs, 4) << c.host;

    // A host that supplies only two buffers each way: nothing is read or written past them.
    if (c.restricted)
    {
      float a[16], b[16], x[16] = {}, y[16] = {};
      for (int s = 0; s < 16; ++s)
        a[s] = b[s] = 1.0f;
      float* ins[2] = {a, b};
      float* outs[2] = {x, y};
      inst.effect->processReplacing(inst.effect, ins, outs, 16);
      // Frame 15 is the last frame of both host buffers, so the block was written into both of
      // them.
      EXPECT_EQ(x[15], 0.5f);
      EXPECT_EQ(y[15], 0.5f);
    }
  }
}

TEST(Vst2Record, EditorResizeAndLatency)
{
  Instance inst(MakeDefaultTestPlug);
  IPlugVST* plug = inst.Plug();
  // The recorded calls are cleared, so the final check covers only the resize and latency calls.
  inst.host.calls.clear();
  plug->InformHostOfEditorResize(10, 10);
  // A resize request of 10 by 10 leaves the editor extent at 400 by 600.
  EXPECT_EQ(plug->mEditorExtent.bottom, 400);
  EXPECT_EQ(plug->mEditorExtent.right, 600);
  plug->ChangeLatency(256);
  EXPECT_EQ(inst.effect->initialDelay, 256);
  plug->ChangeLatency(-5);
  // A negative latency is stored as 0.
  EXPECT_EQ(inst.effect->initialDelay, 0);
  EXPECT_TRUE(inst.host.calls.empty());
}

TEST(Vst2Record, VersionNumbers)
{
  Instance inst(MakeDefaultTestPlug);
  IPlugVST* plug = inst.Plug();
  const struct
  {
    int32_t code;
    int decimal;
  } cases[] = {{0x00010100, 10100}, {0x00020304, 20304}, {0, 0}, {static_cast<int32_t>(0xFFFFFFFF), 655350000 + 25500 + 255}};
  for (const auto& c : cases)
  {
    plug->mVersionCode = c.code;
    // With false, the version code comes back unchanged.
    EXPECT_EQ(plug->VersionNumber(false), c.code);
    EXPECT_EQ(plug->VersionNumber(true), c.decimal) << std::hex << c.code;
  }
}

} // namespace
