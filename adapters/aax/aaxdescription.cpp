// The effect description given at registration.
#include "adapters/aax/aaxdescription.h"

#include <climits>
#include <cstring>
#include <string>

#include "adapters/aax/iplugaax.h"
#include "framework/iplugdiag.h"

namespace
{
// Calls take(line) for every line of text up to the first empty one.
template <class F>
void ForEachLine(const char* text, F take)
{
  // A null text gives no lines. The loop stops at the terminating zero, at the first blank line,
  // or after a last line with no newline: "A\nB" gives "A" then "B", while "A\n\nB" gives only
  // "A".
  if (!text) return;
  while (*text)
  {
    const char* end = std::strchr(text, '\n');
    // The line is copied without its newline so take receives a zero-terminated string. The copy
    // dies after the call, so take must not keep the pointer.
    const std::string line(text, end ? size_t(end - text) : std::strlen(text));
    if (line.empty()) return;
    take(line.c_str());
    if (!end) return;
    text = end + 1;
  }
}
}  // namespace

AAX_EStemFormat StemFormatForChannelCount(int channels)
{
  static const AAX_EStemFormat kFormats[] = {0x00000001u, 0x00010002u, 0x00020003u, 0x00040004u,
                                             0x00050005u, 0x00060006u, 0x00080007u, 0x000C0008u};
  // The table is indexed by channels - 1, so 2 channels reads the second entry. 0, negative counts
  // and counts above 8 give kAAXStemFormat_None.
  return channels >= 1 && channels <= 8 ? kFormats[channels - 1] : kAAXStemFormat_None;
}

int32_t DescribeConfigComponent(AAX_IEffectDescriptor* descriptor, const IAaxConfigSetup& setup)
{
  // A missing descriptor or component returns at once, before anything is declared.
  if (!descriptor) return kAAXResult_NullObject;
  AAX_IComponentDescriptor* component = descriptor->NewComponentDescriptor();
  if (!component) return kAAXResult_NullObject;
  int32_t result = 0;

  // Each MIDI field is declared either as a node or as 4 bytes of private data, so its field index
  // exists whichever way the flag goes.
  if (setup.mGlobalMidiEnabled)
    result |= component->AddMIDINode(kAaxFieldGlobalMidi, kAAXMIDINode_Global, setup.mGlobalMidiNodeName,
                                     setup.mGlobalMidiChannelMask);
  else
    result |= component->AddPrivateData(kAaxFieldGlobalMidi, 4, 0);
  if (setup.mInputMidiEnabled)
    result |= component->AddMIDINode(kAaxFieldMidiInput, kAAXMIDINode_LocalInput, setup.mInputMidiNodeName,
                                     setup.mInputMidiChannelMask);
  else
    result |= component->AddPrivateData(kAaxFieldMidiInput, 4, 0);
  // The transport node always uses the name "Transport" and mask 0xFFFF; mTransportNodeName is not
  // read.
  if (setup.mTransportEnabled)
    result |= component->AddMIDINode(kAaxFieldTransport, kAAXMIDINode_Transport, "Transport", 0xFFFF);
  else
    result |= component->AddPrivateData(kAaxFieldTransport, 4, 0);

  result |= component->AddAudioIn(kAaxFieldAudioIn);
  result |= component->AddAudioOut(kAaxFieldAudioOut);
  result |= component->AddAudioBufferLength(kAaxFieldBufferLength);

  if (setup.mMeterCount > 0)
    result |= component->AddMeters(kAaxFieldMeters, setup.mMeterIds, uint32_t(setup.mMeterCount));
  else
    result |= component->AddPrivateData(kAaxFieldMeters, 4, 0);

  // The limit matches the 16-entry name and format arrays: a count of 20 declares 16 stems, and a
  // negative count declares none.
  const int auxCount = setup.mAuxOutputCount < 16 ? setup.mAuxOutputCount : 16;
  for (int i = 0; i < auxCount; ++i)
    result |= component->AddAuxOutputStem(0, AAX_EStemFormat(setup.mAuxOutputStemFormats[i]),
                                          setup.mAuxOutputNames[i]);

  // ResetFieldData copies the instance pointer into these 8 bytes, and RenderBatchProc copies it
  // back out to find the instance to render.
  result |= component->AddPrivateData(kAaxFieldInstance, 8, 0);

  AAX_IPropertyMap* properties = component->NewPropertyMap();
  if (properties)
  {
    if (setup.mAddProperty151) result |= properties->AddProperty(kAAXProperty_151, 1);
    result |= properties->AddProperty(kAAXProperty_56, AAX_CPropertyValue(setup.mProperty56Value));
    result |= properties->AddProperty(kAAXProperty_InputStemFormat, AAX_CPropertyValue(setup.mInputStemFormat));
    result |= properties->AddProperty(kAAXProperty_OutputStemFormat, AAX_CPropertyValue(setup.mOutputStemFormat));
    result |= properties->AddProperty(kAAXProperty_60, setup.mProperty60Value ? 1 : 0);
    result |= properties->AddProperty(kAAXProperty_ManufacturerId, setup.mManufacturerId);
    result |= properties->AddProperty(kAAXProperty_ProductId, setup.mProductId);
    result |= properties->AddProperty(kAAXProperty_NativeTypeId, setup.mNativeTypeId);
    // The AudioSuite type id is added only when one was set.
    if (setup.mAudioSuiteTypeId != kAAXTypeId_None)
      result |= properties->AddProperty(kAAXProperty_AudioSuiteTypeId, setup.mAudioSuiteTypeId);
  }
  else
  {
    // A missing property map is reported, but the process procedure is still added below with a
    // null map.
    result |= kAAXResult_NullObject;
  }

  // The component is added even after earlier failures; the ORed result carries them to the
  // caller.
  result |= component->AddProcessProc_Native(&RenderBatchProc, properties, nullptr, nullptr, nullptr);
  result |= descriptor->AddComponent(component);
  return result;
}

int32_t DescribeEffect(AAX_ICollection* collection, const IAaxEffectFacts& facts)
{
  if (!collection) return kAAXResult_NullObject;
  AAX_IEffectDescriptor* descriptor = collection->NewDescriptor();
  if (!descriptor) return kAAXResult_NullObject;
  int32_t result = 0;

  // Each product line becomes both an effect name and a package name; AddPackageName's result is
  // not ORed in.
  ForEachLine(facts.mProductText, [&](const char* line) {
    result |= descriptor->AddName(line);
    collection->AddPackageName(line);
  });
  result |= descriptor->AddCategory(kAAXCategory_Dynamics);

  // A null product name gives " Midi". The string must outlive every DescribeConfigComponent call,
  // since setup holds its c_str.
  const std::string midiNodeName = std::string(facts.mProductName ? facts.mProductName : "") + " Midi";
  int nextTypeRow = 0;
  // Tokens are split at single spaces. With "1-1 2-2" and 2 rows, row 0 serves 1-1 and row 1
  // serves 2-2. A token that fails to parse consumes no row.
  for (const char* token = facts.mChannelIOText; token;)
  {
    int inputs = 0, outputs = 0;
    // Only as many configurations as the type-id table has rows are declared.
    if (ParseChannelConfigToken(token, &inputs, &outputs) && facts.mTypeIds && nextTypeRow < facts.mTypeIdRows)
    {
      // A configuration with no inputs is declared with one input.
      if (inputs < 1) inputs = 1;
      TolvaneDiagPrintf("***** inputs %d *****\n", inputs);
      IAaxConfigSetup setup;
      setup.mInputMidiNodeName = midiNodeName.c_str();
      setup.mInputStemFormat = int32_t(StemFormatForChannelCount(inputs));
      setup.mOutputStemFormat = int32_t(StemFormatForChannelCount(outputs));
      setup.mManufacturerId = facts.mMakerCode;
      setup.mProductId = facts.mPluginCode;
      setup.mNativeTypeId = facts.mTypeIds[nextTypeRow];
      // AudioSuite ids follow the native ones: with 2 rows, row 1 reads index 1 and index 3.
      setup.mAudioSuiteTypeId = facts.mTypeIds[facts.mTypeIdRows + nextTypeRow];
      ++nextTypeRow;
      result |= DescribeConfigComponent(descriptor, setup);
    }
    const char* space = std::strchr(token, ' ');
    token = space ? space + 1 : nullptr;
  }

  result |= descriptor->AddProcPtr(reinterpret_cast<void*>(facts.mCreateEffectParameters),
                                   kAAXProcPtr_CreateEffectParameters);
  result |= descriptor->AddProcPtr(reinterpret_cast<void*>(facts.mCreateEffectGui), kAAXProcPtr_CreateEffectGUI);
  // The effect is added only if everything so far returned 0, and AddEffect's result then replaces
  // it.
  if (result == 0) result = collection->AddEffect(facts.mEffectId, descriptor);

  // The manufacturer and version are set even after a failure. Each line is set in turn, so the
  // last line's call comes last.
  ForEachLine(facts.mMakerText, [&](const char* line) { collection->SetManufacturerName(line); });
  collection->SetPackageVersion(facts.mPackageVersion);
  return result;
}
