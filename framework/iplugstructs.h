#pragma once
// Small shared types that travel through the plug-in object's virtual operations.

#include <cstdint>

// A four-character code ('Tlvn') as a 32-bit number, first character in the high byte: the value
// a multi-character constant has, without the compiler's warning about one.
constexpr int32_t FourCharCode(const char (&code)[5])
{
  return static_cast<int32_t>((uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                              (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3])));
}

// The adapter that built an instance.
enum PluginApiKind : int32_t
{
  kApiVST2 = 0,
  kApiVST3 = 1,
  kApiAAX = 4,
};

// Why a parameter changed (second argument of HandleParamChange).
enum ParamChangeSource : int32_t
{
  kChangeFromOpen = 0,    // every parameter re-announced when the VST2 host opens the plug-in
  kChangeFromHost = 1,    // a value set by the host
  kChangeFromState = 2,   // a value loaded from saved state or a preset
  kChangeFromEditor = 3,  // a value set in the editor
  kChangeFromPlugin = 4,  // the plug-in re-applies a value itself
};

// The host, identified from its name (HostKindFromName). The values 6, 10, 11 and 19 are unused.
enum HostKind : int32_t
{
  kHostUninit = -1,
  kHostOther = 0,
  kHostReaper = 1,
  kHostProTools = 2,
  kHostCubase = 3,
  kHostNuendo = 4,
  kHostCakewalk = 5,
  kHostFruity = 7,
  kHostSamplitude = 8,
  kHostLive = 9,
  kHostMelodyne = 12,
  kHostVstManLib = 13,
  kHostAULab = 14,
  kHostForte = 15,
  kHostChainer = 16,
  kHostAudition = 17,
  kHostOrion = 18,
  kHostSawStudio = 20,
  kHostLogic = 21,
  kHostGarageBand = 22,
  kHostDigital = 23,
  kHostStandalone = 24,
  kHostAudioMulch = 25,
  kHostPreSonus = 26,
  kHostVst3TestHost = 27,
  kHostArdour = 28,
  kHostRenoise = 29,
  kHostOpenMPT = 30,
  kHostWaveLab = 31,
};

// Case-insensitive (ASCII) look-up of a host name in the fixed table of name fragments; the
// first fragment of the table found anywhere in the name wins. No match, or a null name, gives
// kHostOther.
HostKind HostKindFromName(const char* hostName);

// One legal pair of input and output channel counts.
struct IChannelConfig
{
  int32_t mInputCount = 0;
  int32_t mOutputCount = 0;
};

// The host's transport. An adapter overwrites the fields its host reports and leaves the others.
struct ITransportInfo
{
  double mBeatsPerMinute = 120.0;
  double mSamplePosition = -1.0;
  double mQuarterNotePosition = -1.0;
  double mBarStartPosition = -1.0;
  double mLoopStartPosition = -1.0;
  double mLoopEndPosition = -1.0;
  int32_t mMeterNumerator = 4;
  int32_t mMeterDenominator = 4;
  bool mTransportRunning = false;
  bool mLoopActive = false;
};

// One short MIDI message. Every fill operation overwrites all four fields; the channel is kept to
// 0..15 and the data bytes to 0..127.
struct IMidiMessage
{
  int32_t mFrameOffset = 0;
  uint8_t mStatusByte = 0;
  uint8_t mDataByte1 = 0;
  uint8_t mDataByte2 = 0;

  void FillNoteOn(int noteNumber, int velocity, int frameOffset, int channel);
  void FillNoteOff(int noteNumber, int frameOffset, int channel);
  // normalizedValue is limited to 0..1 (NaN counts as 0) and scaled to 0..127, truncated.
  void FillControlChange(int controller, double normalizedValue, int channel);
};

// One system-exclusive message; the bytes belong to the sender and are valid during the call only.
struct ISysExMessage
{
  int32_t mFrameOffset = 0;
  int32_t mByteCount = 0;
  const uint8_t* mBytes = nullptr;
};

// The creation argument the plug-in class receives and hands to its adapter. It carries the host
// callback in the VST2 build and nothing in the others.
#if defined(TOLVANE_API_VST2)
struct AEffect;
#if defined(_WIN32) && !defined(_WIN64)
typedef intptr_t(__cdecl* IPlugHostCallback)(AEffect*, int32_t, int32_t, intptr_t, void*, float);
#else
typedef intptr_t (*IPlugHostCallback)(AEffect*, int32_t, int32_t, intptr_t, void*, float);
#endif
struct IPlugCreateArgs
{
  IPlugHostCallback mHostCallback = nullptr;
};
#else
struct IPlugCreateArgs
{
};
#endif
