// The VST2 dispatcher: constant answers, capability questions, parameter texts, programs, pins,
// speaker arrangements, vendor requests, the editor, incoming events and the bounds of every
// text written into a host's buffer.
#include "vst2fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace vst2test;

namespace {

TEST(Vst2Dispatcher, ConstantAnswers)
{
  Instance inst;
  const struct
  {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr answer;
  } cases[] = {
      {effGetVstVersion, 0, 2400},     {effIdentify, 0, 0x4E764566}, {effGetVendorVersion, 0, 10100},
      {effGetPlugCategory, 0, 1},      {effGetTailSize, 0, 0},       {effProcessVarIo, 0, 0},
      {effCanBeAutomated, 99, 1},      {effCanBeAutomated, -1, 1},   {effGetProgram, 0, 0},
      {effEditIdle, 0, 0},             {effIdle, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(inst.Dispatch(c.opcode, c.index), c.answer) << c.opcode;
}

TEST(Vst2Dispatcher, OpcodesOutsideTheTableChangeNothing)
{
  Instance inst(MakeDefaultTestPlug);
  TestPlug* plug = inst.As<TestPlug>();
  plug->changes.clear();
  inst.host.calls.clear();
  char buffer[64] = "untouched";
  // Index, value, pointer and opt are all nonzero, so a handler that used any of them would leave
  // a trace in the buffer, the change record, the host's calls or the reset count.
  for (VstInt32 opcode : {9, 16, 44, 70, 77, 1000, -1, INT_MIN})
  {
    EXPECT_EQ(inst.Dispatch(opcode, 1, 1, buffer, 1.0f), 0) << opcode;
    EXPECT_STREQ(buffer, "untouched") << opcode;
  }
  EXPECT_TRUE(plug->changes.empty());
  EXPECT_TRUE(inst.host.calls.empty());
  EXPECT_EQ(plug->resets, 0);
}

TEST(Vst2Dispatcher, RecordWithoutObjectAnswersZero)
{
  Instance inst(MakeDefaultTestPlug);
  void* object = inst.effect->object;
  // With the record's object set to null, every entry point must return without reaching the
  // plug-in. The getParameter answer is 0, and setParameter and processReplacing with null buffers
  // do nothing.
  inst.effect->object = nullptr;
  EXPECT_EQ(inst.Dispatch(effGetVstVersion), 0);
  EXPECT_EQ(inst.effect->getParameter(inst.effect, 0), 0.0f);
  inst.effect->setParameter(inst.effect, 0, 1.0f);
  float* none[2] = {nullptr, nullptr};
  inst.effect->processReplacing(inst.effect, none, none, 16);
  // Restored so the last check and the instance's teardown find the plug-in again.
  inst.effect->object = object;
  EXPECT_EQ(inst.Dispatch(effGetVstVersion), 2400);
}

TEST(Vst2Dispatcher, CapabilityQuestions)
{
  Instance inst;
  // Passing through uintptr_t keeps the value positive in a 64-bit VstIntPtr instead of
  // sign-extending it.
  const VstIntPtr extensions = static_cast<VstIntPtr>(static_cast<uintptr_t>(0xBEEF0000u));
  const struct
  {
    const char* question;
    VstIntPtr answer;
  } cases[] = {
      {"receiveVstTimeInfo", 1},    {"sendVstEvents", 1},         {"sendVstMidiEvent", 1},
      {"receiveVstEvents", 1},      {"receiveVstMidiEvent", 1},   {"receiveVstTimeinfo", 0},
      {"bypass", 0},                {"", 0},                      {"hasCockosExtensions", extensions},
      {"hasCockosViewAsConfig", extensions},
  };
  for (const auto& c : cases)
  {
    char question[64];
    // Copied into a writable array because the dispatcher takes a char pointer.
    std::strcpy(question, c.question);
    EXPECT_EQ(inst.Dispatch(effCanDo, 0, 0, question), c.answer) << c.question;
  }
  EXPECT_EQ(inst.Dispatch(effCanDo, 0, 0, nullptr), 0);
  // Pointer-sized and, where a pointer holds more than 32 bits, not sign-extended.
  if (sizeof(VstIntPtr) == 8)
  {
    EXPECT_GT(inst.Dispatch(effCanDo, 0, 0, const_cast<char*>("hasCockosExtensions")), 0);
  }

  // With MIDI turned off in the description the MIDI capabilities answer 0, while time info is
  // still asked for.
  Instance quiet([](IPlugCreateArgs a) -> IPlugVST* {
    Description d;
    d.midi = false;
    return new TestPlug(a, d);
  });
  EXPECT_EQ(quiet.Dispatch(effCanDo, 0, 0, const_cast<char*>("sendVstMidiEvent")), 0);
  EXPECT_EQ(quiet.Dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstTimeInfo")), 1);
}

TEST(Vst2Dispatcher, ParameterTextsOfTheShippedEffect)
{
  Instance inst;
  const struct
  {
    int index;
    const char* name;
    const char* display;
    const char* label;
  } cases[] = {
      {0, "Sync.", "4th", ""}, {1, "Lenght", "50", "%"}, {2, "Smooth", "50", "%"}, {3, "Punch", "100", "%"},
  };
  for (const auto& c : cases)
  {
    // Each buffer starts as "x", so a buffer that was never written would fail the string checks.
    char name[kVstParamTextSize] = "x", display[kVstParamTextSize] = "x", label[kVstParamTextSize] = "x";
    EXPECT_EQ(inst.Dispatch(effGetParamName, c.index, 0, name), 0);
    EXPECT_EQ(inst.Dispatch(effGetParamDisplay, c.index, 0, display), 0);
    EXPECT_EQ(inst.Dispatch(effGetParamLabel, c.index, 0, label), 0);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(display, c.display);
    EXPECT_STREQ(label, c.label);
  }
  // A bad index or a null buffer writes nothing.
  char untouched[16] = "keep";
  for (VstInt32 opcode : {effGetParamName, effGetParamDisplay, effGetParamLabel})
  {
    EXPECT_EQ(inst.Dispatch(opcode, 4, 0, untouched), 0);
    EXPECT_EQ(inst.Dispatch(opcode, -1, 0, untouched), 0);
    EXPECT_EQ(inst.Dispatch(opcode, 0, 0, nullptr), 0);
  }
  EXPECT_STREQ(untouched, "keep");
}

// A continuous parameter on 1..100 ("Lenght" of the test plug-in) and one on -10..10 shown negated.
IPlugVST* MakeNegatedPlug(IPlugCreateArgs args)
{
  TestPlug* plug = new TestPlug(args);
  // The third parameter becomes a continuous "Trim" on -10..10 in dB, and the display flag makes
  // texts for it read negated.
  plug->ParameterAt(2)->ConfigureContinuous("Trim", 0, -10, 10, 0.1, "dB");
  plug->ParameterAt(2)->mNegatedDisplay = true;
  return plug;
}

TEST(Vst2Dispatcher, TextToParameter)
{
  const struct
  {
    int index;
    const char* text; // nullptr: a null pointer
    VstIntPtr answer;
    double stored;      // NAN: unchanged
    double editorValue; // NAN: nothing pushed
  } cases[] = {
      {0, "4th dot", 1, 3, 3},      {0, "8th", 1, 0, 0},       {0, "4TH", 0, NAN, NAN},
      {0, "3", 0, NAN, NAN},        {0, nullptr, 1, NAN, NAN}, {1, "150", 1, 100, 150},
      {1, "-7", 1, 1, -7},          {1, " 42xyz", 1, 42, 42},  {1, "abc", 1, 1, 0},
      {1, "62.5", 1, 62.5, 62.5},   {1, "nan", 0, NAN, NAN},   {1, "-inf", 0, NAN, NAN},
      {1, "1e999", 0, NAN, NAN},    {2, "6", 1, -6, -6},       {2, "-20", 1, 10, 20},
      {4, "4th", 0, NAN, NAN},      {-1, "4th", 0, NAN, NAN},
  };
  // From the cases: texts for the first parameter must match a list entry exactly, case included,
  // and numbers are refused there. The continuous parameter parses a leading number, ignoring a
  // leading space and trailing text; "abc" reads as 0 and is clamped to 1. NaN, infinities and
  // overflowing numbers are refused. The editor gets the parsed value before clamping (150, -7,
  // 20), while the stored value is clamped (100, 1, 10). For the negated parameter "6" stores -6.
  for (const auto& c : cases)
  {
    Instance inst(MakeNegatedPlug);
    TestPlug* plug = inst.As<TestPlug>();
    plug->changes.clear();
    plug->mFakeEditor->pushes.clear();
    // Only an index within the four parameters can be read back.
    const double before = c.index >= 0 && c.index < 4 ? plug->ParameterAt(c.index)->mPlainValue : 0.0;
    const std::string what = c.text ? c.text : "(null)";
    EXPECT_EQ(inst.Dispatch(effString2Parameter, c.index, 0, const_cast<char*>(c.text)), c.answer) << what;
    if (c.index < 0 || c.index >= 4)
      continue;
    if (std::isnan(c.stored))
    {
      EXPECT_EQ(plug->ParameterAt(c.index)->mPlainValue, before) << what;
      EXPECT_TRUE(plug->changes.empty()) << what;
    }
    else
    {
      EXPECT_EQ(plug->ParameterAt(c.index)->mPlainValue, c.stored) << what;
      ASSERT_EQ(plug->changes.size(), 1u) << what;
      // Exactly one change, tagged as coming from the host.
      EXPECT_EQ(plug->changes[0], std::make_pair(c.index, kChangeFromHost)) << what;
    }
    if (std::isnan(c.editorValue))
    {
      EXPECT_TRUE(plug->mFakeEditor->pushes.empty()) << what;
    }
    else
    {
      ASSERT_EQ(plug->mFakeEditor->pushes.size(), 1u) << what;
      EXPECT_EQ(plug->mFakeEditor->pushes[0].value, c.editorValue) << what;
      EXPECT_FALSE(plug->mFakeEditor->pushes[0].normalized) << what;
    }
  }
}

TEST(Vst2Dispatcher, TextToParameterReadsAnUnterminatedTextBoundedly)
{
  Instance inst(MakeDefaultTestPlug);
  std::vector<char> text(300, '7'); // no terminator anywhere
  // The text has no terminator, so the read must stop by itself; the run of sevens reads as a
  // number far above the range and is clamped to the maximum, 100.
  EXPECT_EQ(inst.Dispatch(effString2Parameter, 1, 0, text.data()), 1);
  EXPECT_EQ(inst.Plug()->ParameterAt(1)->mPlainValue, 100.0);
}

TEST(Vst2Dispatcher, PinProperties)
{
  Instance inst(MakeDefaultTestPlug);
  const struct
  {
    VstInt32 opcode;
    int index;
    VstIntPtr answer;
    const char* label;
    VstInt32 flags;
  } cases[] = {
      {effGetInputProperties, 0, 1, "Input 1", 3},   {effGetInputProperties, 1, 1, "Input 2", 1},
      {effGetInputProperties, 2, 0, nullptr, 0},     {effGetInputProperties, -1, 0, nullptr, 0},
      {effGetOutputProperties, 0, 1, "Output 1", 3}, {effGetOutputProperties, 1, 1, "Output 2", 1},
      {effGetOutputProperties, 2, 0, nullptr, 0},
  };
  for (const auto& c : cases)
  {
    VstPinProperties pin;
    // The 0x55 fill shows which fields the plug-in writes; only the label and the flags may
    // change.
    std::memset(&pin, 0x55, sizeof(pin));
    EXPECT_EQ(inst.Dispatch(c.opcode, c.index, 0, &pin), c.answer) << c.opcode << " " << c.index;
    if (!c.label)
    {
      EXPECT_EQ(pin.flags, 0x55555555);
      continue;
    }
    EXPECT_STREQ(pin.label, c.label);
    EXPECT_EQ(pin.flags, c.flags);
    // Only the label and the flags are written.
    EXPECT_EQ(pin.arrangementType, 0x55555555);
    EXPECT_EQ(pin.shortLabel[0], 0x55);
  }
  EXPECT_EQ(inst.Dispatch(effGetInputProperties, 0, 0, nullptr), 0);

  // A channel label of its own is reported, cut to the field.
  inst.Plug()->mOutputChannelRecords.ItemAt(1)->mChannelLabel.AssignText(std::string(100, 'R').c_str());
  VstPinProperties pin;
  EXPECT_EQ(inst.Dispatch(effGetOutputProperties, 1, 0, &pin), 1);
  EXPECT_EQ(std::string(pin.label), std::string(63, 'R'));

  Instance quad(MakeQuadTestPlug);
  const VstInt32 quadFlags[] = {3, 1, 3, 1};
  // The four channels form two pairs, so the flags alternate.
  for (int i = 0; i < 4; ++i)
  {
    EXPECT_EQ(quad.Dispatch(effGetOutputProperties, i, 0, &pin), 1);
    EXPECT_EQ(pin.flags, quadFlags[i]) << i;
  }
}

TEST(Vst2Dispatcher, SpeakerArrangementConnectsTheFirstChannels)
{
  const struct
  {
    int inputs; // -99: no input arrangement
    int outputs;
    bool in[4];
    bool out[4];
  } cases[] = {
      {1, 2, {true, false, false, false}, {true, true, false, false}},
      {-5, 3, {false, false, false, false}, {true, true, true, false}},
      {9, 0, {true, true, true, true}, {false, false, false, false}},
      {-99, 1, {true, true, true, true}, {true, false, false, false}},
  };
  for (const auto& c : cases)
  {
    Instance inst(MakeQuadTestPlug);
    VstSpeakerArrangement in{}, out{};
    in.numChannels = c.inputs;
    out.numChannels = c.outputs;
    EXPECT_EQ(inst.Dispatch(effSetSpeakerArrangement, 0, c.inputs == -99 ? 0 : reinterpret_cast<VstIntPtr>(&in), &out), 1);
    IPlugVST* plug = inst.Plug();
    for (int i = 0; i < 4; ++i)
    {
      EXPECT_EQ(plug->mInputChannelRecords.ItemAt(i)->mIsConnected, c.in[i]) << c.inputs << " input " << i;
      EXPECT_EQ(plug->mOutputChannelRecords.ItemAt(i)->mIsConnected, c.out[i]) << c.outputs << " output " << i;
    }
    // What the record and the stored arrangements report does not change.
    EXPECT_EQ(inst.effect->numInputs, 4);
    VstSpeakerArrangement* gotIn = nullptr;
    VstSpeakerArrangement* gotOut = nullptr;
    // Both pointers point at the arrangements the plug-in keeps, not at the host's structures.
    EXPECT_EQ(inst.Dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&gotIn), &gotOut), 1);
    EXPECT_EQ(gotIn, &plug->mInputArrangement);
    EXPECT_EQ(gotOut, &plug->mOutputArrangement);
    EXPECT_EQ(gotIn->numChannels, 4);
  }
  Instance inst(MakeDefaultTestPlug);
  // With both pointers null the calls still answer 1.
  EXPECT_EQ(inst.Dispatch(effSetSpeakerArrangement, 0, 0, nullptr), 1);
  EXPECT_EQ(inst.Dispatch(effGetSpeakerArrangement, 0, 0, nullptr), 1);
}

TEST(Vst2Dispatcher, VendorRequests)
{
  Instance inst(MakeDefaultTestPlug);
  const struct
  {
    int index;
    VstIntPtr value;
    float opt;
    bool buffer;
    VstIntPtr answer;
    const char* text; // what the buffer holds afterwards
  } cases[] = {
      {7, 0, 1.0f, true, 0xBEEF, "1 bar"}, {7, 1, 0.5f, true, 0xBEEF, "50"},   {7, 1, NAN, true, 0xBEEF, "1"},
      {7, 1, 7.0f, true, 0xBEEF, "100"},   {7, 9, 0.5f, true, 0xBEEF, "keep"}, {7, -1, 0.5f, true, 0xBEEF, "keep"},
      {7, 0, 0.5f, false, 0, nullptr},     {8, 0, 0, false, 0xBEEF, nullptr},  {8, 1, 0, false, 0, nullptr},
      {8, 4, 0, false, 0, nullptr},        {9, 0, 0, true, 0, "keep"},
  };
  for (const auto& c : cases)
  {
    // GuardedText places guard bytes after the buffer, so a write past kVstParamTextSize shows.
    GuardedText text(kVstParamTextSize);
    std::strcpy(text.data(), "keep");
    EXPECT_EQ(inst.Dispatch(effVendorSpecific, c.index, c.value, c.buffer ? text.data() : nullptr, c.opt), c.answer)
        << c.index << " " << c.value;
    if (c.text)
    {
      EXPECT_EQ(text.text(), c.text) << c.index << " " << c.value;
    }
    EXPECT_TRUE(text.GuardIntact());
  }
}

TEST(Vst2Dispatcher, Programs)
{
  Instance inst(MakeTestPlug<4, 3>);
  TestPlug* plug = inst.As<TestPlug>();
  char name[kVstProgramNameSize];
  EXPECT_EQ(inst.Dispatch(effGetProgramNameIndexed, 0, 0, name), 1);
  EXPECT_STREQ(name, "-");
  EXPECT_EQ(inst.Dispatch(effGetProgramNameIndexed, 2, 0, name), 1);
  EXPECT_STREQ(name, "Empty");
  // Past the slots the answer is 0 and the buffer is left empty.
  EXPECT_EQ(inst.Dispatch(effGetProgramNameIndexed, 5, 0, name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(inst.Dispatch(effGetProgramNameIndexed, 0, 0, nullptr), 0);

  // Renaming stores the current values into the current slot and tells the plug-in.
  plug->ParameterAt(1)->mPlainValue = 77;
  plug->presetsChanged = 0;
  EXPECT_EQ(inst.Dispatch(effSetProgramName, 0, 0, const_cast<char*>("Mine")), 0);
  EXPECT_EQ(plug->presetsChanged, 1);
  EXPECT_EQ(inst.Dispatch(effGetProgramName, 0, 0, name), 0);
  EXPECT_STREQ(name, "Mine");
  // An empty name is refused without changing the name, and so is a null pointer.
  EXPECT_EQ(inst.Dispatch(effSetProgramName, 0, 0, const_cast<char*>("")), 0);
  EXPECT_EQ(inst.Dispatch(effGetProgramName, 0, 0, name), 0);
  EXPECT_STREQ(name, "Mine"); // an empty text keeps the name
  EXPECT_EQ(inst.Dispatch(effSetProgramName, 0, 0, nullptr), 0);

  // Switching: the current slot keeps what was set, the new one comes back.
  EXPECT_EQ(inst.Dispatch(effSetProgram, 0, 2), 0);
  EXPECT_EQ(inst.Dispatch(effGetProgram), 2);
  EXPECT_EQ(plug->ParameterAt(1)->mPlainValue, 50.0);
  plug->ParameterAt(1)->mPlainValue = 12;
  // Indices outside the three slots are refused. On 64-bit builds 2^32 would become 0 if cut to 32
  // bits, so it must be refused rather than select slot 0.
  std::vector<VstIntPtr> outside = {7, -1, INT_MAX};
  if (sizeof(VstIntPtr) == 8)
    outside.push_back(VstIntPtr(int64_t(1) << 32)); // not taken as slot 0
  for (VstIntPtr index : outside)
  {
    EXPECT_EQ(inst.Dispatch(effSetProgram, 0, index), 0);
    EXPECT_EQ(inst.Dispatch(effGetProgram), 2);
    EXPECT_EQ(plug->ParameterAt(1)->mPlainValue, 12.0);
  }
  // Slot 0 gives back the 77 the rename stored.
  EXPECT_EQ(inst.Dispatch(effSetProgram, 0, 0), 0);
  EXPECT_EQ(plug->ParameterAt(1)->mPlainValue, 77.0);
  EXPECT_EQ(inst.Dispatch(effSetProgram, 0, 2), 0);
  EXPECT_EQ(plug->ParameterAt(1)->mPlainValue, 12.0); // stored when the program was left
}

TEST(Vst2Dispatcher, TextsAreCutToTheHostsBuffers)
{
  // A plug-in whose texts are all longer than the host's buffers: names of 255 characters for
  // its program and plug-in, a parameter of 31-character name, label and display text.
  Instance inst([](IPlugCreateArgs args) -> IPlugVST* {
    Description d;
    TestPlug* plug = new TestPlug(args, d);
    const std::string longText(300, 'n');
    CopyText(plug->mPluginName, kPlugNameSize, longText.c_str());
    CopyText(plug->mMakerName, kPlugNameSize, longText.c_str());
    CopyText(plug->mProductTitle, kPlugNameSize, longText.c_str());
    // A name and label of 300 characters, and a value of 5e20 on a range up to 1e30, make every
    // text of the fourth parameter longer than the host's buffer.
    plug->ParameterAt(3)->ConfigureContinuous(longText.c_str(), 5e20, 0, 1e30, 1, longText.c_str());
    plug->ParameterAt(3)->mPlainValue = 5e20;
    plug->keyName = std::string(200, 'k');
    return plug;
  });
  std::string longName(300, 'p');
  // A program name of 300 characters is stored cut to 255.
  EXPECT_EQ(inst.Dispatch(effSetProgramName, 0, 0, &longName[0]), 0);
  EXPECT_EQ(std::string(inst.Plug()->PresetNameAt(0)), std::string(255, 'p'));

  const struct
  {
    VstInt32 opcode;
    int index;
    int size;
  } cases[] = {
      {effGetParamName, 3, kVstParamTextSize},        {effGetParamLabel, 3, kVstParamTextSize},
      {effGetParamDisplay, 3, kVstParamTextSize},     {effGetProgramName, 0, kVstProgramNameSize},
      {effGetProgramNameIndexed, 0, kVstProgramNameSize}, {effGetEffectName, 0, kVstEffectNameSize},
      {effGetVendorString, 0, kVstVendorTextSize},    {effGetProductString, 0, kVstVendorTextSize},
  };
  // Each text must fill its buffer to exactly one less than its size, end with a terminator and
  // leave the guard bytes untouched.
  for (const auto& c : cases)
  {
    GuardedText text(c.size);
    inst.Dispatch(c.opcode, c.index, 0, text.data());
    EXPECT_TRUE(text.GuardIntact()) << c.opcode;
    EXPECT_TRUE(text.Terminated()) << c.opcode;
    EXPECT_EQ(text.text().size(), size_t(c.size - 1)) << c.opcode;
  }
  GuardedText vendor(kVstParamTextSize);
  // The vendor request on the fourth parameter at 1.0 formats a huge value into a
  // kVstParamTextSize buffer, which must stay bounded.
  EXPECT_EQ(inst.Dispatch(effVendorSpecific, 7, 3, vendor.data(), 1.0f), 0xBEEF);
  EXPECT_TRUE(vendor.GuardIntact());
  EXPECT_TRUE(vendor.Terminated());

  MidiKeyName key{};
  key.thisKeyNumber = 60;
  EXPECT_EQ(inst.Dispatch(effGetMidiKeyName, 0, 0, &key), 1);
  // A key name of 200 characters is cut to the field, and the reserved field is left zero.
  EXPECT_EQ(std::string(key.keyName), std::string(kVstKeyNameSize - 1, 'k'));
  EXPECT_EQ(key.reserved, 0);
}

TEST(Vst2Dispatcher, MidiKeyNames)
{
  Instance inst(MakeDefaultTestPlug);
  MidiKeyName key;
  std::memset(&key, 'z', sizeof(key));
  key.thisKeyNumber = 61;
  // An unknown key answers 0 but still writes an empty name over the 'z' fill.
  EXPECT_EQ(inst.Dispatch(effGetMidiKeyName, 0, 0, &key), 0);
  EXPECT_STREQ(key.keyName, "");
  key.thisKeyNumber = 60;
  EXPECT_EQ(inst.Dispatch(effGetMidiKeyName, 0, 0, &key), 1);
  EXPECT_STREQ(key.keyName, "Middle C");
  EXPECT_EQ(inst.Dispatch(effGetMidiKeyName, 0, 0, nullptr), 0);
}

TEST(Vst2Dispatcher, RatesBlockSizesAndActivation)
{
  Instance inst(MakeDefaultTestPlug);
  TestPlug* plug = inst.As<TestPlug>();
  const struct
  {
    VstInt32 opcode;
    VstIntPtr value;
    float opt;
    double rate;
    int block;
    int resets;
  } cases[] = {
      {effSetSampleRate, 0, 48000.0f, 48000, 1024, 1},
      {effSetSampleRate, 0, 0.0f, 48000, 1024, 0},
      {effSetSampleRate, 0, -44100.0f, 48000, 1024, 0},
      {effSetSampleRate, 0, NAN, 48000, 1024, 0},
      {effSetSampleRate, 0, INFINITY, 48000, 1024, 0},
      {effSetBlockSize, 512, 0, 48000, 512, 1},
      {effSetBlockSize, 0, 0, 48000, 512, 0},
      {effSetBlockSize, -64, 0, 48000, 512, 0},
      {effSetBlockSize, sizeof(VstIntPtr) == 8 ? VstIntPtr(int64_t(1) << 40) : VstIntPtr(INT_MIN), 0, 48000, 512, 0},
      {effSetBlockSize, 4096, 0, 48000, 4096, 1},
      {effMainsChanged, 1, 0, 48000, 4096, 0},
      {effMainsChanged, 0, 0, 48000, 4096, 1},
  };
  for (const auto& c : cases)
  {
    // Reset counts are zeroed for each case, so each row states the resets of its own call.
    plug->resets = 0;
    EXPECT_EQ(inst.Dispatch(c.opcode, 0, c.value, nullptr, c.opt), 0);
    EXPECT_EQ(plug->mSampleRateHz, c.rate) << c.opcode << " " << c.value << " " << c.opt;
    EXPECT_EQ(plug->mMaxBlockFrames, c.block) << c.opcode << " " << c.value;
    EXPECT_EQ(plug->resets, c.resets) << c.opcode << " " << c.value << " " << c.opt;
  }
  // Only one switch-on and one switch-off were sent, in that order.
  EXPECT_EQ(plug->activations, (std::vector<bool>{true, false}));
}

TEST(Vst2Dispatcher, BlockSizeTheScratchBuffersCannotHoldKeepsThePreviousOne)
{
  Instance inst(MakeDefaultTestPlug);
  // Beyond what a chunk of storage may hold: no scratch buffer can be had.
  EXPECT_EQ(inst.Dispatch(effSetBlockSize, 0, INT_MAX), 0);
  // The block size stays at 1024, the one before the call.
  EXPECT_EQ(inst.Plug()->mMaxBlockFrames, 1024);
}

TEST(Vst2Dispatcher, Editor)
{
  Instance inst(MakeDefaultTestPlug);
  TestPlug* plug = inst.As<TestPlug>();
  ERect* rect = nullptr;
  // The rectangle is 600 wide and 400 high, at the origin.
  EXPECT_EQ(inst.Dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->bottom, 400);
  EXPECT_EQ(rect->right, 600);
  EXPECT_EQ(inst.Dispatch(effEditGetRect, 0, 0, nullptr), 0);

  int parent = 0;
  EXPECT_EQ(inst.Dispatch(effEditOpen, 0, 0, &parent), 1);
  EXPECT_EQ(inst.Dispatch(effEditOpen, 0, 0, nullptr), 0);
  plug->mFakeEditor->refuseWindow = true;
  // The refused window still counts an attach (two in all) but no open, so opened stays at 1.
  EXPECT_EQ(inst.Dispatch(effEditOpen, 0, 0, &parent), 0);
  EXPECT_EQ(plug->opened, 1);
  EXPECT_EQ(plug->mFakeEditor->attaches, 2);
  EXPECT_EQ(inst.Dispatch(effEditClose), 1);
  EXPECT_EQ(plug->closed, 1);
  EXPECT_EQ(plug->mFakeEditor->detaches, 1);

  // A plug-in without an editor answers 0 to every editor opcode.
  Instance bare(MakeTestPlug<4, 1, false, false>);
  EXPECT_EQ(bare.Dispatch(effEditOpen, 0, 0, &parent), 0);
  EXPECT_EQ(bare.Dispatch(effEditClose), 0);
  EXPECT_EQ(bare.Dispatch(effEditGetRect, 0, 0, &rect), 0);
}

TEST(Vst2Dispatcher, IncomingEventsPassMidiBackAndSysExOn)
{
  Instance inst(MakeDefaultTestPlug);
  TestPlug* plug = inst.As<TestPlug>();
  inst.host.calls.clear();

  VstMidiEvent note{};
  note.type = kVstMidiType;
  note.byteSize = sizeof(note);
  note.deltaFrames = 12;
  note.midiData[0] = char(0x90);
  note.midiData[1] = 60;
  note.midiData[2] = 100;
  char dump[] = {char(0xF0), 0x7D, 0x01, char(0xF7)};
  VstMidiSysexEvent sysex{};
  sysex.type = kVstSysExType;
  sysex.byteSize = sizeof(sysex);
  sysex.dumpBytes = 4;
  sysex.sysexDump = dump;
  // Its dump pointer is null though it claims 4 bytes, so it must not be passed on.
  VstMidiSysexEvent lying = sysex; // claims bytes it does not have
  lying.sysexDump = nullptr;
  VstEvent other{};
  other.type = 3;

  // Room for five event pointers, as hosts allocate them.
  struct
  {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[5];
  } list{5, 0, {reinterpret_cast<VstEvent*>(&note), nullptr, reinterpret_cast<VstEvent*>(&sysex), &other,
                reinterpret_cast<VstEvent*>(&lying)}};
  EXPECT_EQ(inst.Dispatch(effProcessEvents, 0, 0, &list), 1);

  // Only the MIDI note goes back to the host, in one call with one event. The event type 3 and the
  // sysex with no bytes are dropped, and the one valid sysex reaches the plug-in.
  ASSERT_EQ(inst.host.calls.size(), 1u);
  const RecordingHost::Call& sent = inst.host.calls[0];
  EXPECT_EQ(sent.opcode, audioMasterProcessEvents);
  EXPECT_EQ(sent.numEvents, 1);
  EXPECT_TRUE(sent.secondEventNull);
  EXPECT_EQ(sent.midi.type, kVstMidiType);
  // 32 is the size of a VstMidiEvent.
  EXPECT_EQ(sent.midi.byteSize, 32);
  EXPECT_EQ(sent.midi.deltaFrames, 12);
  EXPECT_EQ(std::memcmp(sent.midi.midiData, "\x90\x3c\x64\x00", 4), 0);
  EXPECT_EQ(plug->sysex, (std::vector<std::string>{std::string(dump, 4)}));

  // A count of zero or less is accepted with no host call; a null list answers 0.
  list.numEvents = 0;
  EXPECT_EQ(inst.Dispatch(effProcessEvents, 0, 0, &list), 1);
  list.numEvents = -3;
  EXPECT_EQ(inst.Dispatch(effProcessEvents, 0, 0, &list), 1);
  EXPECT_EQ(inst.Dispatch(effProcessEvents, 0, 0, nullptr), 0);
  EXPECT_EQ(inst.host.calls.size(), 1u);
}

} // namespace
