#pragma once
// The effect description an AAX host receives at registration, before any instance exists:
// names, category, one algorithm configuration per channel-configuration token, the create
// procedures, the effect id, the manufacturer and the package version.
#include "platform/aax/aaxsdk.h"

// One channel configuration as DescribeConfigComponent declares it.
struct IAaxConfigSetup
{
  bool mGlobalMidiEnabled = false;
  const char* mGlobalMidiNodeName = "GlobalMIDI";
  uint32_t mGlobalMidiChannelMask = 0xFFFF;
  bool mInputMidiEnabled = true;
  const char* mInputMidiNodeName = nullptr;
  uint32_t mInputMidiChannelMask = 1;
  bool mTransportEnabled = true;
  const char* mTransportNodeName = "Transport";
  int32_t mMeterCount = 0;
  const uint32_t* mMeterIds = nullptr;
  int32_t mAuxOutputCount = 0;  // at most 16
  const char* mAuxOutputNames[16] = {};
  int32_t mAuxOutputStemFormats[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  int32_t mInputStemFormat = int32_t(kAAXStemFormat_None);
  int32_t mOutputStemFormat = int32_t(kAAXStemFormat_None);
  bool mAddProperty151 = false;
  bool mProperty60Value = true;
  uint32_t mManufacturerId = 0;
  uint32_t mProductId = 0;
  uint32_t mNativeTypeId = 0;
  uint32_t mAudioSuiteTypeId = kAAXTypeId_None;
  int32_t mProperty56Value = 0;
};

// What registration needs of the plug-in's fixed description.
struct IAaxEffectFacts
{
  const char* mProductText;      // names, one per line ("Tolvane\n")
  const char* mProductName;      // the MIDI input node is named after it ("<name> Midi")
  const char* mChannelIOText;    // "1-1 2-2"
  const char* mMakerText;        // manufacturer names, one per line ("Skarvel\n")
  const char* mEffectId;         // "com.Skarvel.aax.Tolvane"
  AAX_CTypeID mMakerCode;
  AAX_CTypeID mPluginCode;
  uint32_t mPackageVersion;      // 0xMMMMmmbb
  // The type-id table: mTypeIdRows native ids, then as many AudioSuite ids; row r serves the
  // r-th configuration. Configurations beyond the last row are not declared.
  const AAX_CTypeID* mTypeIds;
  int mTypeIdRows;
  AAX_CCreateEffectParametersProc mCreateEffectParameters;
  AAX_CCreateEffectGUIProc mCreateEffectGui;
};

// The stem format of a channel count: 1 to 8 have one, anything else is kAAXStemFormat_None.
AAX_EStemFormat StemFormatForChannelCount(int channels);

// Declares one algorithm component of setup on the descriptor, rendered by RenderBatchProc,
// and adds it. Returns the OR of the results (0 when all succeeded); a failure does not stop the
// later declarations.
int32_t DescribeConfigComponent(AAX_IEffectDescriptor* descriptor, const IAaxConfigSetup& setup);

// The whole description into the collection; 0, or the OR of the failures (-20004 at once for a
// collection that gives no descriptor). The effect is added only when everything before it
// succeeded; the manufacturer and the version are given in any case.
int32_t DescribeEffect(AAX_ICollection* collection, const IAaxEffectFacts& facts);

// Tolvane's facts (its AAX build).
const IAaxEffectFacts& TolvaneEffectFacts();
