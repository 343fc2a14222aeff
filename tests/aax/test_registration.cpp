// The effect description an AAX host receives at registration: the whole transcript for
// Tolvane, the channel-configuration tokens, stem formats, names and the failures the host can
// answer with.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "adapters/aax/aaxdescription.h"
#include "adapters/aax/aaxgui.h"
#include "tests/aax/aaxfakes.h"

using namespace aaxfakes;

namespace
{
typedef std::vector<std::string> Lines;

uint32_t Code(const char* text)
{
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
         uint32_t(uint8_t(text[3]));
}

// The calls that declare one configuration.
Lines ComponentCalls(uint32_t inStem, uint32_t outStem, const char* native, const char* audioSuite)
{
  Lines lines = {"NewComponentDescriptor",
                 "AddPrivateData 6 4 0",
                 "AddMIDINode 5 0 Tolvane Midi 0x1",
                 "AddMIDINode 7 3 Transport 0xFFFF",
                 "AddAudioIn 0",
                 "AddAudioOut 1",
                 "AddAudioBufferLength 3",
                 "AddPrivateData 9 4 0",
                 "AddPrivateData 8 8 0",
                 "NewPropertyMap",
                 "AddProperty 56 0x0",
                 "AddProperty 51 " + Hex(inStem),
                 "AddProperty 52 " + Hex(outStem),
                 "AddProperty 60 0x1",
                 "AddProperty 11 " + Hex(AAX_FourCC("Skvl")),
                 "AddProperty 12 " + Hex(AAX_FourCC("Tlvn")),
                 "AddProperty 13 " + Hex(Code(native))};
  if (audioSuite) lines.push_back("AddProperty 14 " + Hex(Code(audioSuite)));
  lines.push_back("AddProcessProc_Native proc map");
  lines.push_back("AddComponent");
  return lines;
}

Lines Join(std::initializer_list<Lines> parts)
{
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(AaxRegistration, TolvanesTranscriptIsTheWholeOrderedDescription)
{
  DiagCapture diag;
  Collection collection;
  ASSERT_EQ(ACFRegisterPlugin(&collection), 0);
  const Lines expected = Join({{"NewDescriptor", "AddName Tolvane", "AddPackageName Tolvane", "AddCategory 2"},
                               ComponentCalls(0x1, 0x1, "EFN1", "EFA1"),
                               ComponentCalls(0x10002, 0x10002, "EFN2", "EFA2"),
                               {"AddProcPtr 0", "AddProcPtr 1", "AddEffect com.Skarvel.aax.Tolvane",
                                "SetManufacturerName Skarvel", "SetPackageVersion 0x10100"}});
  EXPECT_EQ(collection.r.log, expected);
  EXPECT_EQ(diag.Take(), "***** inputs 1 *****\n***** inputs 2 *****\n");

  // Every component renders through the process procedure, and the registered procedures
  // create working objects.
  ASSERT_EQ(collection.added.size(), 1u);
  Effect* effect = collection.added[0].second;
  ASSERT_EQ(effect->components.size(), 2u);
  for (Component* c : effect->components) EXPECT_EQ(c->process, &RenderBatchProc);
  ASSERT_NE(effect->CreateEffect(), nullptr);
  ASSERT_NE(effect->CreateGui(), nullptr);
  AAX_IEffectParameters* instance = effect->CreateEffect()();
  AAX_IEffectGUI* gui = effect->CreateGui()();
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(gui->Initialize(instance), 0);
  gui->Uninitialize();
  gui->Release();
  instance->Release();
}

IAaxEffectFacts Facts(const char* channelIO, const char* productText = "Tolvane\n")
{
  IAaxEffectFacts facts = TolvaneEffectFacts();
  facts.mChannelIOText = channelIO;
  facts.mProductText = productText;
  return facts;
}

TEST(AaxRegistration, EachTokenGivesOneConfigurationWhileTypeIdsLast)
{
  struct Case
  {
    const char* channelIO;
    std::string printed;
    // Per declared component: input stem, output stem, native type id.
    std::vector<std::tuple<long long, long long, uint32_t>> components;
  } cases[] = {
      {"0-1", "***** inputs 1 *****\n", {{0x1, 0x1, AAX_FourCC("EFN1")}}},
      {"-3-2", "***** inputs 1 *****\n", {{0x1, 0x10002, AAX_FourCC("EFN1")}}},
      {"2-0", "***** inputs 2 *****\n", {{0x10002, 0xFF9C0000u, AAX_FourCC("EFN1")}}},
      {"9-9", "***** inputs 9 *****\n", {{0xFF9C0000u, 0xFF9C0000u, AAX_FourCC("EFN1")}}},
      {"x-1 2-2", "***** inputs 2 *****\n", {{0x10002, 0x10002, AAX_FourCC("EFN1")}}},
      {"1-1 2", "***** inputs 1 *****\n", {{0x1, 0x1, AAX_FourCC("EFN1")}}},
      // A third configuration has no type ids: it is not declared (nothing is read past the table).
      {"1-1 2-2 1-2", "***** inputs 1 *****\n***** inputs 2 *****\n",
       {{0x1, 0x1, AAX_FourCC("EFN1")}, {0x10002, 0x10002, AAX_FourCC("EFN2")}}},
      {"", "", {}},
  };
  for (const Case& c : cases)
  {
    DiagCapture diag;
    Collection collection;
    EXPECT_EQ(DescribeEffect(&collection, Facts(c.channelIO)), 0) << c.channelIO;
    EXPECT_EQ(diag.Take(), c.printed) << c.channelIO;
    ASSERT_EQ(collection.effects.size(), 1u);
    const Effect& effect = collection.effects.front();
    ASSERT_EQ(effect.components.size(), c.components.size()) << c.channelIO;
    for (size_t i = 0; i < c.components.size(); ++i)
    {
      const Component* component = effect.components[i];
      EXPECT_EQ(component->Property(kAAXProperty_InputStemFormat), std::get<0>(c.components[i])) << c.channelIO;
      EXPECT_EQ(component->Property(kAAXProperty_OutputStemFormat), std::get<1>(c.components[i])) << c.channelIO;
      EXPECT_EQ(component->Property(kAAXProperty_NativeTypeId), std::get<2>(c.components[i])) << c.channelIO;
      // The same field indices in every configuration.
      EXPECT_EQ(component->fields, (std::map<int, std::string>{{0, "AddAudioIn"},
                                                               {1, "AddAudioOut"},
                                                               {3, "AddAudioBufferLength"},
                                                               {5, "AddMIDINode"},
                                                               {6, "AddPrivateData"},
                                                               {7, "AddMIDINode"},
                                                               {8, "AddPrivateData"},
                                                               {9, "AddPrivateData"}}));
    }
  }
}

TEST(AaxRegistration, StemFormatsByChannelCount)
{
  const uint32_t expected[] = {0xFF9C0000u, 0x1, 0x10002, 0x20003, 0x40004, 0x50005, 0x60006, 0x80007, 0xC0008, 0xFF9C0000u};
  for (int channels = 0; channels <= 9; ++channels)
    EXPECT_EQ(StemFormatForChannelCount(channels), expected[channels]) << channels;
  EXPECT_EQ(StemFormatForChannelCount(-1), kAAXStemFormat_None);
  EXPECT_EQ(AAX_StemFormatChannelCount(kAAXStemFormat_None), 0);
}

TEST(AaxRegistration, ProductLinesBecomeNamesUpToTheFirstEmptyLine)
{
  struct Case
  {
    const char* text;
    Lines names;
  } cases[] = {{"Tolvane\nTlvn\n", {"AddName Tolvane", "AddPackageName Tolvane", "AddName Tlvn", "AddPackageName Tlvn"}},
               {"Tolvane", {"AddName Tolvane", "AddPackageName Tolvane"}},
               {"\nTolvane\n", {}},
               {"A\n\nB\n", {"AddName A", "AddPackageName A"}}};
  for (const Case& c : cases)
  {
    DiagCapture diag;
    Collection collection;
    DescribeEffect(&collection, Facts("1-1", c.text));
    Lines names;
    for (const std::string& line : collection.r.log)
      if (line.compare(0, 7, "AddName") == 0 || line.compare(0, 14, "AddPackageName") == 0) names.push_back(line);
    EXPECT_EQ(names, c.names) << c.text;
  }
}

TEST(AaxRegistration, APropertyOfNoneIsLeftOut)
{
  IAaxConfigSetup setup;
  setup.mInputMidiNodeName = "X Midi";
  setup.mAudioSuiteTypeId = kAAXTypeId_None;
  setup.mAddProperty151 = true;
  setup.mGlobalMidiEnabled = true;
  setup.mInputMidiEnabled = false;
  setup.mTransportEnabled = false;
  const uint32_t meters[2] = {1, 2};
  setup.mMeterCount = 2;
  setup.mMeterIds = meters;
  setup.mAuxOutputCount = 1;
  setup.mAuxOutputNames[0] = "Aux";
  Collection collection;
  Effect effect(&collection.r);
  EXPECT_EQ(DescribeConfigComponent(&effect, setup), 0);
  ASSERT_EQ(effect.components.size(), 1u);
  const Component* c = effect.components[0];
  EXPECT_EQ(c->Property(kAAXProperty_AudioSuiteTypeId), -1);
  EXPECT_EQ(c->Property(kAAXProperty_151), 1);
  EXPECT_EQ(c->Property(kAAXProperty_NativeTypeId), 0);
  EXPECT_EQ(c->fields.at(6), "AddMIDINode");
  EXPECT_EQ(c->fields.at(5), "AddPrivateData");
  EXPECT_EQ(c->fields.at(7), "AddPrivateData");
  EXPECT_EQ(c->fields.at(9), "AddMeters");
  const Lines& log = collection.r.log;
  EXPECT_NE(std::find(log.begin(), log.end(), "AddMIDINode 6 2 GlobalMIDI 0xFFFF"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "AddAuxOutputStem 0 0x1 Aux"), log.end());
}

TEST(AaxRegistration, FailuresAreCollectedAndOnlyAFlawlessDescriptionIsAdded)
{
  struct Case
  {
    const char* name;
    const char* failing;  // call that answers -20004 ("" for none)
    bool nullComponent, nullPropertyMap;
    int components;  // added to the descriptor
  } cases[] = {
      {"name", "AddName", false, false, 2},
      {"category", "AddCategory", false, false, 2},
      {"private data", "AddPrivateData", false, false, 2},
      {"property", "AddProperty", false, false, 2},
      {"procedure", "AddProcPtr", false, false, 2},
      {"component", "AddComponent", false, false, 2},
      {"no component descriptor", "", true, false, 0},
      {"no property map", "", false, true, 2},
  };
  for (const Case& c : cases)
  {
    DiagCapture diag;
    Collection collection;
    if (*c.failing) collection.r.failures[c.failing] = kAAXResult_NullObject;
    collection.r.nullComponent = c.nullComponent;
    collection.r.nullPropertyMap = c.nullPropertyMap;
    EXPECT_NE(ACFRegisterPlugin(&collection), 0) << c.name;
    EXPECT_TRUE(collection.added.empty()) << c.name;
    EXPECT_EQ(collection.effects.front().components.size(), size_t(c.components)) << c.name;
    const Lines& log = collection.r.log;
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "SetManufacturerName Skarvel") << c.name;
    EXPECT_EQ(log.back(), "SetPackageVersion 0x10100") << c.name;
  }

  // AddEffect's own failure is the answer; the manufacturer and version still follow.
  Collection refused;
  refused.r.failures["AddEffect"] = kAAXResult_InvalidArgument;
  DiagCapture diag;
  EXPECT_EQ(ACFRegisterPlugin(&refused), kAAXResult_InvalidArgument);
  EXPECT_EQ(refused.r.log.back(), "SetPackageVersion 0x10100");

  // No descriptor: nothing at all is declared.
  Collection empty;
  empty.r.nullDescriptor = true;
  EXPECT_EQ(ACFRegisterPlugin(&empty), kAAXResult_NullObject);
  EXPECT_EQ(empty.r.log, Lines{"NewDescriptor"});
}
}  // namespace
