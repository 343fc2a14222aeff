// Construction, channel configurations, names, editor-side parameter changes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <string>
#include <thread>

#include "tests/core/testplug.h"

namespace
{
TEST(IPlugBase, ConstructsFromItsDescription)
{
  // The arguments are parameter count, channel text, preset count and API. Unnamed presets read
  // "empty", the sample rate starts at 44100, and out-of-range parameter indices give null.
  RecordingPlug plug(4, "1-1 2-2", 1, kApiVST2);
  EXPECT_EQ(plug.ParameterCount(), 4);
  EXPECT_EQ(plug.PresetCount(), 1);
  EXPECT_STREQ(plug.PresetNameAt(0), "empty");
  EXPECT_STREQ(plug.mPluginName, "Test");
  EXPECT_STREQ(plug.mProductTitle, "");
  EXPECT_STREQ(plug.mMakerName, "Maker");
  EXPECT_EQ(plug.mPluginCode, FourCharCode("Tlvn"));
  EXPECT_EQ(plug.mMakerCode, FourCharCode("Skvl"));
  EXPECT_EQ(plug.mVersionCode, 0x10100);
  EXPECT_EQ(plug.GetHostKind(), kHostUninit);
  EXPECT_EQ(plug.GetPluginApiKind(), kApiVST2);
  EXPECT_EQ(plug.mSampleRateHz, 44100.0);
  EXPECT_EQ(plug.mMaxBlockFrames, 0);
  EXPECT_TRUE(plug.mHandlesMidi);
  EXPECT_EQ(plug.GetEditor(), nullptr);
  EXPECT_EQ(plug.ParameterAt(4), nullptr);
  EXPECT_EQ(plug.ParameterAt(-1), nullptr);

  RecordingPlug empty(0, "1-1", 0);
  EXPECT_EQ(empty.ParameterCount(), 0);
  EXPECT_EQ(empty.PresetCount(), 0);
}

TEST(IPlugBase, ChannelConfigurationsAndLegalIO)
{
  RecordingPlug stereo(1, "1-1 2-2");
  // The channel text is split on spaces into in-out pairs. The counts are the largest over all
  // pairs: 2 from "2-2", and 1 in and 2 out for "1-2".
  ASSERT_EQ(stereo.mChannelConfigs.GetSize(), 2);
  EXPECT_EQ(stereo.mChannelConfigs.ItemAt(1)->mInputCount, 2);
  EXPECT_EQ(stereo.InputChannelCount(), 2);
  EXPECT_EQ(stereo.OutputChannelCount(), 2);

  RecordingPlug split(1, "1-2");
  EXPECT_EQ(split.InputChannelCount(), 1);
  EXPECT_EQ(split.OutputChannelCount(), 2);

  // With null text there are no pairs, so both counts are 0.
  RecordingPlug none(1, nullptr);
  EXPECT_EQ(none.InputChannelCount(), 0);

  const struct
  {
    IPlugBase* plug;
    int nIn, nOut;
    bool legal;
  } cases[] = {
      {&stereo, 2, 2, true},  {&stereo, -1, 1, true}, {&stereo, 1, 2, false},
      {&stereo, -1, -1, true}, {&stereo, 2, -1, true}, {&stereo, 3, -1, false},
      {&none, -1, -1, false},  {&none, 0, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.plug->LegalIO(c.nIn, c.nOut), c.legal) << c.nIn << "-" << c.nOut;
}

// Records the file and expression of each failed check, so the test can tell which check fired and
// where.
struct AssertLog
{
  static void Handler(const char* file, int line, const char* expression)
  {
    sFailures.push_back(std::string(file) + "|" + expression);
  }
  static inline std::vector<std::string> sFailures;
};

TEST(IPlugBase, MalformedChannelTextFailsTheCheck)
{
  AssertLog::sFailures.clear();
  // The handler is swapped in only around construction and then restored, leaving later tests with
  // the previous handler.
  TolvaneAssertHandler previous = SetTolvaneAssertHandler(&AssertLog::Handler);
  RecordingPlug plug(1, "1-1 x-3");
  SetTolvaneAssertHandler(previous);
  ASSERT_EQ(AssertLog::sFailures.size(), 1u);
  EXPECT_NE(AssertLog::sFailures[0].find("framework/iplugbase"), std::string::npos);
  EXPECT_NE(AssertLog::sFailures[0].find("|channelIOStrValid"), std::string::npos);
  // The pair keeps what was read.
  ASSERT_EQ(plug.mChannelConfigs.GetSize(), 2);
  // Reading stops at "x", so the 3 is never taken and the pair stays 0-0. The input count is still
  // 1, from "1-1".
  EXPECT_EQ(plug.mChannelConfigs.ItemAt(1)->mInputCount, 0);
  EXPECT_EQ(plug.mChannelConfigs.ItemAt(1)->mOutputCount, 0);
  EXPECT_EQ(plug.InputChannelCount(), 1);
}

TEST(IPlugBase, NamesAreCutToTheirFields)
{
  const std::string longName(300, 'a');
  IPlugTest plug(IPlugCreateArgs(), 0, "1-1", 0, longName.c_str(), nullptr, longName.c_str(), 0, 0, 0, 0,
                 false, false, false);
  // Plugin and maker names are cut to 127 characters, and a null product title becomes empty.
  EXPECT_EQ(std::string(plug.mPluginName), std::string(127, 'a'));
  EXPECT_STREQ(plug.mProductTitle, "");
  EXPECT_EQ(strlen(plug.mMakerName), 127u);
}

TEST(IPlugBase, SetParameterFromGUITellsTheHostThenThePlugin)
{
  RecordingPlug plug;
  plug.ConfigureEffectParams();
  // 0.46 lands on 2.3, quantised to tenths. One kInformChange host call follows, and one change is
  // recorded with the editor as source.
  plug.SetParameterFromGUI(0, 0.46);
  EXPECT_NEAR(plug.ParameterAt(0)->mPlainValue, 2.3, 1e-9);
  std::vector<IPlugTest::HostCall> calls = plug.TakeHostCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].mKind, IPlugTest::HostCall::kInformChange);
  EXPECT_EQ(calls[0].mParamIdx, 0);
  EXPECT_EQ(calls[0].mValue, 0.46);  // the value as received, not the quantised one
  ASSERT_EQ(plug.mChanges.size(), 1u);
  EXPECT_EQ(plug.mChanges[0], std::make_pair(0, int(kChangeFromEditor)));
}

TEST(IPlugBase, SetParameterFromGUIRefusesBadInput)
{
  RecordingPlug plug;
  plug.ConfigureEffectParams();
  // Out-of-range indices and NaN are dropped before any host call or change, so parameter 1 keeps
  // its 50.
  plug.SetParameterFromGUI(4, 0.5);
  plug.SetParameterFromGUI(-1, 0.5);
  plug.SetParameterFromGUI(1, std::nan(""));
  EXPECT_EQ(plug.HostCallCount(), 0u);
  EXPECT_TRUE(plug.mChanges.empty());
  EXPECT_EQ(plug.ParameterAt(1)->mPlainValue, 50.0);

  plug.SetParameterFromGUI(1, 3.0);  // held to 1: the host hears the value the parameter took
  EXPECT_EQ(plug.ParameterAt(1)->mPlainValue, 100.0);
  std::vector<IPlugTest::HostCall> calls = plug.TakeHostCalls();
  ASSERT_EQ(calls.size(), 1u);
  // An in-range value reaches the host as received, while an out-of-range one is sent clamped.
  EXPECT_EQ(calls[0].mValue, 1.0);
}

TEST(IPlugBase, BaseHooksTakeTheLockAndReturn)
{
  IPlugTest plug(IPlugCreateArgs(), 1, "1-1", 1, "p", "", "m", 0, 0, 0, 0, false, false, false);
  // The test thread already holds the plug mutex. Each base hook that locks it again gets through
  // only because it is recursive.
  PlugMutexLock held(&plug.mPlugMutex);  // recursive: the same thread gets through
  plug.ResetProcessing();
  plug.HandleParamChange(0, kChangeFromHost);
  plug.HandleActivation(true);
  // DescribeMidiNote clears the name and returns false.
  char name[8] = "x";
  EXPECT_FALSE(plug.DescribeMidiNote(60, name));
  EXPECT_STREQ(name, "");
  EXPECT_FALSE(plug.ReservedPlugQuery());
  EXPECT_FALSE(plug.HostRendersOffline());
}
}  // namespace

namespace
{
// A plug-in whose processing checks that no parameter changes while a block runs.
class SteadyPlug : public RecordingPlug
{
public:
  void ProcessAudio(double** inputs, double** outputs, int nFrames) override
  {
    // The value is read before and after a busy loop long enough for the editor thread's writes to
    // land inside the block. Any difference counts as a change mid-block.
    const double before = ParameterAt(1)->mPlainValue;
    for (int i = 0; i < 200; ++i) mSink = mSink + ParameterAt(1)->mPlainValue * 1e-9;
    if (ParameterAt(1)->mPlainValue != before) ++mChangedInsideBlock;
    IPlugBase::ProcessAudio(inputs, outputs, nFrames);
  }
  void HandleParamChange(int paramIdx, ParamChangeSource source) override { PlugMutexLock lock(&mPlugMutex); }
  double mSink = 0;
  int mChangedInsideBlock = 0;
};

TEST(IPlugBase, EditorChangesWaitForTheBlockInProgress)
{
  SteadyPlug plug;
  plug.ConfigureEffectParams();
  // Processing is set up for 64-frame blocks before any ProcessBlock call of that size.
  plug.SetupProcessing(44100, 64);
  std::thread editor([&] {
    // 300 changes race against 300 blocks. Each change yields one host call, hence 300 below.
    for (int i = 0; i < 300; ++i) plug.SetParameterFromGUI(1, (i % 100) / 100.0);
  });
  double in[64] = {}, out[64];
  // Both channels share one zeroed input buffer and one output buffer.
  double* ins[] = {in, in};
  double* outs[] = {out, out};
  for (int block = 0; block < 300; ++block) plug.ProcessBlock(ins, 2, outs, 2, 64);
  // The join comes before the checks, so all host calls are counted.
  editor.join();
  EXPECT_EQ(plug.mChangedInsideBlock, 0);
  EXPECT_EQ(plug.TakeHostCalls().size(), 300u);
}
}  // namespace
