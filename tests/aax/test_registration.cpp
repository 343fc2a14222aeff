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
#include "tests/hostcommon/aaxtolvanetranscript.h"

using namespace aaxfakes;

namespace
{
// Transcript lines compared in order as whole strings.
typedef std::vector<std::string> Lines;

// The kind of every field a component declared, by field index.
std::map<int, FieldDecl::Kind> FieldKinds(const RecordedComponent& component)
{
  std::map<int, FieldDecl::Kind> kinds;
  // Keyed by field index, so the map compares equal regardless of declaration order; a field index
  // declared twice keeps only the kind declared last.
  for (const FieldDecl& f : component.fields) kinds[f.field] = f.kind;
  return kinds;
}

bool Has(const Lines& lines, const std::string& line)
{
  // Exact whole-line match anywhere in the transcript, not a substring search.
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(AaxRegistration, TolvanesTranscriptIsTheWholeOrderedDescription)
{
  // The collection is given the capture here, so printed diagnostic lines are interleaved into its
  // transcript at the point they appear, which is what the comparison below checks.
  DiagCapture diag;
  RecordingCollection collection(&diag);
  ASSERT_EQ(ACFRegisterPlugin(&collection), 0);
  // Called before the comparison so that printed text the collection has not yet placed is in the
  // transcript when it is compared.
  collection.FlushPrinted();
  // The diagnostic lines stand where they were printed, and nothing else was printed.
  EXPECT_EQ(collection.transcript, TolvaneTranscript());

  // Every component renders through the process procedure, and the registered procedures
  // create working objects.
  ASSERT_EQ(collection.added.size(), 1u);
  // Each entry of added pairs something with the effect descriptor; the descriptor is the second
  // member.
  RecordedEffect* effect = collection.added[0].second;
  ASSERT_EQ(effect->components.size(), 2u);
  for (RecordedComponent* c : effect->components) EXPECT_EQ(c->process, &RenderBatchProc);
  // The create accessors hand back procedure pointers; each is checked non-null before it is
  // called below.
  ASSERT_NE(effect->CreateEffect(), nullptr);
  ASSERT_NE(effect->CreateGui(), nullptr);
  AAX_IEffectParameters* instance = effect->CreateEffect()();
  AAX_IEffectGUI* gui = effect->CreateGui()();
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(gui, nullptr);
  // The GUI is initialised on the instance, then torn down before the instance is released.
  EXPECT_EQ(gui->Initialize(instance), 0);
  gui->Uninitialize();
  gui->Release();
  instance->Release();
}

// Starts from Tolvane's own facts and replaces only the channel and product text; the default
// product text yields a single name.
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
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> components;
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
  // Traced from the cases: "x-1 2-2" skips the unreadable token and keeps 2-2; "1-1 2" drops the
  // token with no dash; "2-0" gives the output the same stem that 0 and 9 channels get in the stem
  // table; empty text declares no component and prints nothing.
  for (const Case& c : cases)
  {
    DiagCapture diag;
    // No capture is passed, so printed lines stay in diag and are read by Take instead of landing
    // in the transcript.
    RecordingCollection collection;
    EXPECT_EQ(DescribeEffect(&collection, Facts(c.channelIO)), 0) << c.channelIO;
    EXPECT_EQ(diag.Take(), c.printed) << c.channelIO;
    // One effect is made per DescribeEffect call even when the channel text declares no
    // configuration.
    ASSERT_EQ(collection.madeEffects.size(), 1u);
    const RecordedEffect& effect = *collection.madeEffects.front();
    // Asserted first so the per-component loop can index both vectors with the same i.
    ASSERT_EQ(effect.components.size(), c.components.size()) << c.channelIO;
    for (size_t i = 0; i < c.components.size(); ++i)
    {
      const RecordedComponent* component = effect.components[i];
      ASSERT_NE(component->properties, nullptr) << c.channelIO;
      const RecordedPropertyMap& properties = *component->properties;
      EXPECT_EQ(properties.Get(kAAXProperty_InputStemFormat), std::get<0>(c.components[i])) << c.channelIO;
      EXPECT_EQ(properties.Get(kAAXProperty_OutputStemFormat), std::get<1>(c.components[i])) << c.channelIO;
      EXPECT_EQ(properties.Get(kAAXProperty_NativeTypeId), std::get<2>(c.components[i])) << c.channelIO;
      // The same field indices in every configuration.
      EXPECT_EQ(FieldKinds(*component), (std::map<int, FieldDecl::Kind>{{0, FieldDecl::kAudioIn},
                                                                        {1, FieldDecl::kAudioOut},
                                                                        {3, FieldDecl::kBufferLength},
                                                                        {5, FieldDecl::kMidiNode},
                                                                        {6, FieldDecl::kPrivateData},
                                                                        {7, FieldDecl::kMidiNode},
                                                                        {8, FieldDecl::kPrivateData},
                                                                        {9, FieldDecl::kPrivateData}}));
    }
  }
}

TEST(AaxRegistration, StemFormatsByChannelCount)
{
  // Index is the channel count; 0 and 9 map to the same value, and 1 to 8 each get their own.
  const uint32_t expected[] = {0xFF9C0000u, 0x1, 0x10002, 0x20003, 0x40004, 0x50005, 0x60006, 0x80007, 0xC0008, 0xFF9C0000u};
  for (int channels = 0; channels <= 9; ++channels)
    EXPECT_EQ(StemFormatForChannelCount(channels), expected[channels]) << channels;
  // A negative count gives the None format, which itself counts zero channels.
  EXPECT_EQ(StemFormatForChannelCount(-1), kAAXStemFormat_None);
  EXPECT_EQ(AAX_StemFormatChannelCount(kAAXStemFormat_None), 0);
}

TEST(AaxRegistration, ProductLinesBecomeNamesUpToTheFirstEmptyLine)
{
  struct Case
  {
    const char* text;
    Lines names;
  } cases[] = {{"Tolvane\nTlvn\n",
                {"effect 1: AddName \"Tolvane\"", "collection: AddPackageName \"Tolvane\"", "effect 1: AddName \"Tlvn\"",
                 "collection: AddPackageName \"Tlvn\""}},
               {"Tolvane", {"effect 1: AddName \"Tolvane\"", "collection: AddPackageName \"Tolvane\""}},
               {"\nTolvane\n", {}},
               {"A\n\nB\n", {"effect 1: AddName \"A\"", "collection: AddPackageName \"A\""}}};
  // Each non-empty line, with or without a trailing newline, yields an AddName on the effect
  // followed by an AddPackageName on the collection; a leading empty line yields no names, and
  // "A\n\nB\n" stops at the empty line.
  for (const Case& c : cases)
  {
    DiagCapture diag;
    RecordingCollection collection;
    DescribeEffect(&collection, Facts("1-1", c.text));
    Lines names;
    // Only name lines are kept, so the rest of the description does not affect the comparison.
    for (const std::string& line : collection.transcript)
      if (line.find(": AddName ") != std::string::npos || line.find(": AddPackageName ") != std::string::npos)
        names.push_back(line);
    EXPECT_EQ(names, c.names) << c.text;
  }
}

TEST(AaxRegistration, APropertyOfNoneIsLeftOut)
{
  // Global MIDI on with input MIDI off moves the MIDI node to field 6, leaving 5 and 7 as private
  // data; two meters put the meter field at 9.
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
  RecordingCollection collection;
  // A descriptor made directly, without going through registration, so only this one component is
  // described.
  AAX_IEffectDescriptor* effect = collection.NewDescriptor();
  EXPECT_EQ(DescribeConfigComponent(effect, setup), 0);
  ASSERT_EQ(collection.madeEffects.front()->components.size(), 1u);
  const RecordedComponent* c = collection.madeEffects.front()->components[0];
  ASSERT_NE(c->properties, nullptr);
  // The AudioSuite type id set to None is not declared at all, while the enabled property 151 is
  // declared with 1.
  EXPECT_FALSE(c->properties->Has(kAAXProperty_AudioSuiteTypeId));
  EXPECT_EQ(c->properties->Get(kAAXProperty_151), 1u);
  EXPECT_EQ(c->properties->Get(kAAXProperty_NativeTypeId), 0u);
  const std::map<int, FieldDecl::Kind> fields = FieldKinds(*c);
  EXPECT_EQ(fields.at(6), FieldDecl::kMidiNode);
  EXPECT_EQ(fields.at(5), FieldDecl::kPrivateData);
  EXPECT_EQ(fields.at(7), FieldDecl::kPrivateData);
  EXPECT_EQ(fields.at(9), FieldDecl::kMeters);
  EXPECT_TRUE(Has(collection.transcript, "component 1: AddMIDINode field 6, type 2, \"GlobalMIDI\", mask 0xFFFF"));
  EXPECT_TRUE(Has(collection.transcript, "component 1: AddAuxOutputStem field 0, stem 0x00000001, \"Aux\""));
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
    RecordingCollection collection;
    // An empty failing name means no call is made to fail; the first character decides.
    if (*c.failing) collection.failures[c.failing] = kAAXResult_NullObject;
    collection.nullComponents = c.nullComponent;
    collection.nullPropertyMaps = c.nullPropertyMap;
    // Every case makes registration answer nonzero and leaves added empty, while the effect itself
    // was still made.
    EXPECT_NE(ACFRegisterPlugin(&collection), 0) << c.name;
    EXPECT_TRUE(collection.added.empty()) << c.name;
    ASSERT_FALSE(collection.madeEffects.empty()) << c.name;
    // A failing call does not stop the rest of the description: both components are still added.
    // Only a null component descriptor leaves zero.
    EXPECT_EQ(collection.madeEffects.front()->components.size(), size_t(c.components)) << c.name;
    const Lines& log = collection.transcript;
    ASSERT_GE(log.size(), 2u);
    // In every failing case the manufacturer name and package version are still the last two
    // calls.
    EXPECT_EQ(log[log.size() - 2], "collection: SetManufacturerName \"Skarvel\"") << c.name;
    EXPECT_EQ(log.back(), "collection: SetPackageVersion 0x00010100") << c.name;
  }

  // AddEffect's own failure is the answer; the manufacturer and version still follow.
  RecordingCollection refused;
  refused.failures["AddEffect"] = kAAXResult_InvalidArgument;
  DiagCapture diag;
  // AddEffect's own result is passed back unchanged rather than replaced by a generic failure.
  EXPECT_EQ(ACFRegisterPlugin(&refused), kAAXResult_InvalidArgument);
  EXPECT_EQ(refused.transcript.back(), "collection: SetPackageVersion 0x00010100");

  // No descriptor: nothing at all is declared.
  RecordingCollection empty;
  empty.nullDescriptors = true;
  EXPECT_EQ(ACFRegisterPlugin(&empty), kAAXResult_NullObject);
  // With no descriptor the only call is NewDescriptor; not even the manufacturer name or package
  // version follows.
  EXPECT_EQ(empty.transcript, Lines{"collection: NewDescriptor -> null"});
}
}  // namespace
