/*
 * Declares, for a test host on x86-64, the VST 2.4 records, the function-pointer types stored in
 * the effect record, and the opcode, flag and size numbers that the host and plug-in exchange. The
 * off namespace fixes every byte offset and record size. A block of static_asserts checks each
 * declared field against that table, so a field that is added, dropped or retyped fails the build
 * instead of silently shifting the fields after it. Padding is never declared: the compiler's
 * natural alignment must place each field at the table's offset. Everything here is a declaration
 * or a compile-time check, with no run-time state.
 */
#pragma once
// The host's own declarations of the VST 2.4 binary interface, x86-64. They are written from the
// offset table below, apart from the plug-in's declarations, so that a wrong offset on either side
// shows in the scenarios instead of cancelling out.
#include <cstddef>
#include <cstdint>

namespace host2 {

typedef int32_t VstInt32;
// Pointer-sized, so the value argument and any dispatcher or callback answer can carry an address,
// as Host::Answer does when it returns the time record.
typedef intptr_t VstIntPtr;

struct AEffect;
// The function the host passes to the entry point; the plug-in calls it for every request to the
// host, and Host::Callback is the implementation used here.
typedef VstIntPtr (*AudioMasterProc)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                     float opt);
typedef VstIntPtr (*DispatcherProc)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                    float opt);
typedef void (*ProcessProc)(AEffect* effect, float** inputs, float** outputs, VstInt32 frames);
typedef void (*ProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs, VstInt32 frames);
typedef void (*SetParameterProc)(AEffect* effect, VstInt32 index, float value);
typedef float (*GetParameterProc)(AEffect* effect, VstInt32 index);
// The entry point takes the host callback and returns the plug-in's effect record; Plugin::Create
// treats a null return as failure.
typedef AEffect* (*PluginMainProc)(AudioMasterProc hostCallback);

// ---------------------------------------------------------------------------------------------
// The offset table: byte offsets and sizes on x86-64.
namespace off {
// the effect record
constexpr size_t kMagic = 0, kDispatcher = 8, kProcess = 16, kSetParameter = 24, kGetParameter = 32;
// numPrograms comes after four pointers that span 8 to 40; the 4-byte fields then run up to flags
// at 56, and bytes 60 to 63 are padding so that resvd1 starts on an 8-byte boundary.
constexpr size_t kNumPrograms = 40, kNumParams = 44, kNumInputs = 48, kNumOutputs = 52, kFlags = 56;
constexpr size_t kResvd1 = 64, kResvd2 = 72, kInitialDelay = 80, kRealQualities = 84, kOffQualities = 88;
// ioRatio at 92 is the last 4-byte field before object, so object is 8-byte aligned at 96 with no
// padding.
constexpr size_t kIoRatio = 92, kObject = 96, kUser = 104, kUniqueId = 112, kVersion = 116;
// future is 56 bytes long starting at 136, which gives 136 + 56 = 192.
constexpr size_t kProcessReplacing = 120, kProcessDoubleReplacing = 128, kFuture = 136, kEffectSize = 192;
// the time record
constexpr size_t kSamplePos = 0, kSampleRate = 8, kNanoSeconds = 16, kPpqPos = 24, kTempo = 32, kBarStartPos = 40;
constexpr size_t kCycleStartPos = 48, kCycleEndPos = 56, kTimeSigNumerator = 64, kTimeSigDenominator = 68;
// Eight doubles fill bytes 0 to 64, and six 4-byte fields then end the record at 64 + 24 = 88.
constexpr size_t kSmpteOffset = 72, kSmpteFrameRate = 76, kSamplesToNextClock = 80, kTimeFlags = 84, kTimeSize = 88;
// the event list: count, reserved word, then the event pointers
constexpr size_t kNumEvents = 0, kEventsReserved = 8, kEventPointers = 16;
// a MIDI event
constexpr size_t kEvType = 0, kEvByteSize = 4, kEvDeltaFrames = 8, kEvFlags = 12, kNoteLength = 16;
// A MIDI event has six 4-byte fields (24 bytes) before midiData at 24 to 27; detune is at 28,
// noteOffVelocity at 29, and two reserved bytes close the event at 32.
constexpr size_t kNoteOffset = 20, kMidiData = 24, kDetune = 28, kNoteOffVelocity = 29, kMidiEventSize = 32;
// a system-exclusive event
constexpr size_t kDumpBytes = 16, kSysexResvd1 = 24, kSysexDump = 32, kSysexResvd2 = 40, kSysexEventSize = 48;
// pin properties
constexpr size_t kPinLabel = 0, kPinFlags = 64, kPinArrangementType = 68, kPinShortLabel = 72, kPinSize = 128;
// speaker properties and a speaker arrangement of eight speakers
constexpr size_t kSpeakerName = 16, kSpeakerType = 80, kSpeakerSize = 112;
// The arrangement holds exactly eight speaker records after its two 4-byte counts, so its size is
// 8 + 8 x 112 = 904 bytes.
constexpr size_t kArrType = 0, kArrNumChannels = 4, kArrSpeakers = 8, kArrangementSize = 8 + 8 * kSpeakerSize;
// the editor rectangle
constexpr size_t kRectTop = 0, kRectLeft = 2, kRectBottom = 4, kRectRight = 6, kRectSize = 8;
// a MIDI key name
constexpr size_t kKeyProgramIndex = 0, kKeyNumber = 4, kKeyName = 8, kKeyNameSize = 80;
} // namespace off

// ---------------------------------------------------------------------------------------------
// Records

struct AEffect
{
  // A 4-byte field followed by a pointer, so the compiler inserts 4 bytes of padding and
  // dispatcher lands at 8, as the table requires.
  VstInt32 magic;
  DispatcherProc dispatcher;
  ProcessProc process;
  SetParameterProc setParameter;
  GetParameterProc getParameter;
  VstInt32 numPrograms;
  VstInt32 numParams;
  VstInt32 numInputs;
  VstInt32 numOutputs;
  VstInt32 flags;
  VstIntPtr resvd1;
  VstIntPtr resvd2;
  VstInt32 initialDelay;
  VstInt32 realQualities;
  VstInt32 offQualities;
  float ioRatio;
  // Plugin::Create stores its Host in user as soon as the entry point returns.
  void* object;
  void* user;
  VstInt32 uniqueID;
  VstInt32 version;
  ProcessProc processReplacing;
  ProcessDoubleProc processDoubleReplacing;
  // A reserved tail that brings the record to the table's 192 bytes.
  char future[56];
};

struct VstTimeInfo
{
  double samplePos, sampleRate, nanoSeconds, ppqPos, tempo, barStartPos, cycleStartPos, cycleEndPos;
  VstInt32 timeSigNumerator, timeSigDenominator, smpteOffset, smpteFrameRate, samplesToNextClock, flags;
};

struct VstEvent
{
  // A generic header whose data bytes each typed event reinterprets; the 16 data bytes make
  // VstEvent exactly as large as a MIDI event, 32 bytes.
  VstInt32 type, byteSize, deltaFrames, flags;
  char data[16];
};

struct VstEvents
{
  VstInt32 numEvents;
  // Pointer-sized, so the padding after numEvents puts it at 8 and the pointer array at 16.
  VstIntPtr reserved;
  // Only two slots are declared, so sizeof(VstEvents) covers two pointers; a list with more events
  // needs memory beyond that size.
  VstEvent* events[2]; // as many as numEvents
};

struct VstMidiEvent
{
  VstInt32 type, byteSize, deltaFrames, flags, noteLength, noteOffset;
  unsigned char midiData[4];
  signed char detune;
  unsigned char noteOffVelocity, reserved1, reserved2;
};

struct VstMidiSysexEvent
{
  // The first four fields repeat VstEvent's header and dumpBytes sits at 16; bytes 20 to 23 are
  // padding so that resvd1 is pointer-aligned at 24.
  VstInt32 type, byteSize, deltaFrames, flags, dumpBytes;
  VstIntPtr resvd1;
  // CopyEvents reads through this pointer only when dumpBytes is positive, and copies at most
  // 65536 bytes.
  char* sysexDump;
  VstIntPtr resvd2;
};

struct VstPinProperties
{
  char label[64];
  VstInt32 flags, arrangementType;
  char shortLabel[8];
  char future[48];
};

struct VstSpeakerProperties
{
  // Four floats fill bytes 0 to 16, which puts name at 16.
  float azimuth, elevation, radius, reserved;
  char name[64];
  VstInt32 type;
  // type ends at 84, and future pads the record to 112.
  char future[28];
};

struct VstSpeakerArrangement
{
  VstInt32 type, numChannels;
  VstSpeakerProperties speakers[8];
};

struct ERect
{
  // Four 16-bit fields in the order top, left, bottom, right, at offsets 0, 2, 4 and 6.
  int16_t top, left, bottom, right;
};

struct MidiKeyName
{
  // keyName runs from 8 to 72, and reserved and flags then end the record at 80.
  VstInt32 thisProgramIndex, thisKeyNumber;
  char keyName[64];
  VstInt32 reserved, flags;
};

// The declarations follow the table.
#define HOST2_AT(type, field, at) static_assert(offsetof(type, field) == off::at, #type "." #field)
// Every offset in the table assumes 8-byte pointers; on a 32-bit build each field after magic
// would move, so the build stops here before any field check fails.
static_assert(sizeof(void*) == 8, "the host is built for x86-64 only");
HOST2_AT(AEffect, magic, kMagic);
HOST2_AT(AEffect, dispatcher, kDispatcher);
HOST2_AT(AEffect, process, kProcess);
HOST2_AT(AEffect, setParameter, kSetParameter);
HOST2_AT(AEffect, getParameter, kGetParameter);
HOST2_AT(AEffect, numPrograms, kNumPrograms);
HOST2_AT(AEffect, numParams, kNumParams);
HOST2_AT(AEffect, numInputs, kNumInputs);
HOST2_AT(AEffect, numOutputs, kNumOutputs);
HOST2_AT(AEffect, flags, kFlags);
HOST2_AT(AEffect, resvd1, kResvd1);
HOST2_AT(AEffect, resvd2, kResvd2);
HOST2_AT(AEffect, initialDelay, kInitialDelay);
HOST2_AT(AEffect, realQualities, kRealQualities);
HOST2_AT(AEffect, offQualities, kOffQualities);
HOST2_AT(AEffect, ioRatio, kIoRatio);
HOST2_AT(AEffect, object, kObject);
HOST2_AT(AEffect, user, kUser);
HOST2_AT(AEffect, uniqueID, kUniqueId);
HOST2_AT(AEffect, version, kVersion);
HOST2_AT(AEffect, processReplacing, kProcessReplacing);
HOST2_AT(AEffect, processDoubleReplacing, kProcessDoubleReplacing);
HOST2_AT(AEffect, future, kFuture);
static_assert(sizeof(AEffect) == off::kEffectSize, "AEffect size");

HOST2_AT(VstTimeInfo, samplePos, kSamplePos);
HOST2_AT(VstTimeInfo, sampleRate, kSampleRate);
HOST2_AT(VstTimeInfo, nanoSeconds, kNanoSeconds);
HOST2_AT(VstTimeInfo, ppqPos, kPpqPos);
HOST2_AT(VstTimeInfo, tempo, kTempo);
HOST2_AT(VstTimeInfo, barStartPos, kBarStartPos);
HOST2_AT(VstTimeInfo, cycleStartPos, kCycleStartPos);
HOST2_AT(VstTimeInfo, cycleEndPos, kCycleEndPos);
HOST2_AT(VstTimeInfo, timeSigNumerator, kTimeSigNumerator);
HOST2_AT(VstTimeInfo, timeSigDenominator, kTimeSigDenominator);
HOST2_AT(VstTimeInfo, smpteOffset, kSmpteOffset);
HOST2_AT(VstTimeInfo, smpteFrameRate, kSmpteFrameRate);
HOST2_AT(VstTimeInfo, samplesToNextClock, kSamplesToNextClock);
HOST2_AT(VstTimeInfo, flags, kTimeFlags);
static_assert(sizeof(VstTimeInfo) == off::kTimeSize, "VstTimeInfo size");

HOST2_AT(VstEvents, numEvents, kNumEvents);
HOST2_AT(VstEvents, reserved, kEventsReserved);
HOST2_AT(VstEvents, events, kEventPointers);
HOST2_AT(VstEvent, type, kEvType);
HOST2_AT(VstEvent, byteSize, kEvByteSize);
HOST2_AT(VstEvent, deltaFrames, kEvDeltaFrames);
HOST2_AT(VstEvent, flags, kEvFlags);
// VstEvent is checked against the MIDI event size because its header plus data bytes must span a
// whole MIDI event.
static_assert(sizeof(VstEvent) == off::kMidiEventSize, "VstEvent size");
HOST2_AT(VstMidiEvent, type, kEvType);
HOST2_AT(VstMidiEvent, byteSize, kEvByteSize);
HOST2_AT(VstMidiEvent, deltaFrames, kEvDeltaFrames);
HOST2_AT(VstMidiEvent, flags, kEvFlags);
HOST2_AT(VstMidiEvent, noteLength, kNoteLength);
HOST2_AT(VstMidiEvent, noteOffset, kNoteOffset);
HOST2_AT(VstMidiEvent, midiData, kMidiData);
HOST2_AT(VstMidiEvent, detune, kDetune);
HOST2_AT(VstMidiEvent, noteOffVelocity, kNoteOffVelocity);
static_assert(sizeof(VstMidiEvent) == off::kMidiEventSize, "VstMidiEvent size");
// For sysex only dumpBytes and the fields after it are checked; type through flags have no
// assertion on this record.
HOST2_AT(VstMidiSysexEvent, dumpBytes, kDumpBytes);
HOST2_AT(VstMidiSysexEvent, resvd1, kSysexResvd1);
HOST2_AT(VstMidiSysexEvent, sysexDump, kSysexDump);
HOST2_AT(VstMidiSysexEvent, resvd2, kSysexResvd2);
static_assert(sizeof(VstMidiSysexEvent) == off::kSysexEventSize, "VstMidiSysexEvent size");

HOST2_AT(VstPinProperties, label, kPinLabel);
HOST2_AT(VstPinProperties, flags, kPinFlags);
HOST2_AT(VstPinProperties, arrangementType, kPinArrangementType);
HOST2_AT(VstPinProperties, shortLabel, kPinShortLabel);
static_assert(sizeof(VstPinProperties) == off::kPinSize, "VstPinProperties size");
HOST2_AT(VstSpeakerProperties, name, kSpeakerName);
HOST2_AT(VstSpeakerProperties, type, kSpeakerType);
static_assert(sizeof(VstSpeakerProperties) == off::kSpeakerSize, "VstSpeakerProperties size");
HOST2_AT(VstSpeakerArrangement, type, kArrType);
HOST2_AT(VstSpeakerArrangement, numChannels, kArrNumChannels);
HOST2_AT(VstSpeakerArrangement, speakers, kArrSpeakers);
static_assert(sizeof(VstSpeakerArrangement) == off::kArrangementSize, "VstSpeakerArrangement size");
HOST2_AT(ERect, top, kRectTop);
HOST2_AT(ERect, left, kRectLeft);
HOST2_AT(ERect, bottom, kRectBottom);
HOST2_AT(ERect, right, kRectRight);
static_assert(sizeof(ERect) == off::kRectSize, "ERect size");
HOST2_AT(MidiKeyName, thisProgramIndex, kKeyProgramIndex);
HOST2_AT(MidiKeyName, thisKeyNumber, kKeyNumber);
HOST2_AT(MidiKeyName, keyName, kKeyName);
static_assert(sizeof(MidiKeyName) == off::kKeyNameSize, "MidiKeyName size");
#undef HOST2_AT

// ---------------------------------------------------------------------------------------------
// Numbers

constexpr VstInt32 kEffectMagic = 0x56737450; // 'VstP'

// Bits of AEffect.flags; several can be set together, so each one is tested by masking.
enum EffectFlag : VstInt32
{
  kFlagHasEditor = 1 << 0,
  kFlagCanMono = 1 << 3,
  kFlagCanReplacing = 1 << 4,
  kFlagProgramChunks = 1 << 5,
  kFlagIsSynth = 1 << 8,
  kFlagCanDoubleReplacing = 1 << 12,
};

// Requests to the plug-in through its dispatcher.
enum EffOpcode : VstInt32
{
  // These are the interface's own numbers; only the opcodes named here are declared, so the
  // sequence has gaps, such as 16 to 18 and 20 to 21.
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effGetVu = 9,
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditIdle = 19,
  effIdentify = 22,
  effGetChunk = 23,
  effSetChunk = 24,
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effString2Parameter = 27,
  effGetProgramNameIndexed = 29,
  effGetInputProperties = 33,
  effGetOutputProperties = 34,
  effGetPlugCategory = 35,
  effOfflineNotify = 38,
  effProcessVarIo = 41,
  effSetSpeakerArrangement = 42,
  effSetBypass = 44,
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effVendorSpecific = 50,
  effCanDo = 51,
  effGetTailSize = 52,
  effIdle = 53,
  effGetVstVersion = 58,
  effGetMidiKeyName = 66,
  effGetSpeakerArrangement = 69,
  effSetProcessPrecision = 77,
};

// Requests from the plug-in through the host callback.
enum AudioMasterOpcode : VstInt32
{
  // Only some numbers are declared; Host::Answer returns 0 for any opcode it has no case for,
  // including several listed here.
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterCurrentId = 2,
  audioMasterIdle = 3,
  audioMasterWantMidi = 6,
  audioMasterGetTime = 7,
  audioMasterProcessEvents = 8,
  audioMasterIOChanged = 13,
  audioMasterSizeWindow = 15,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetCurrentProcessLevel = 23,
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterCanDo = 37,
  audioMasterUpdateDisplay = 42,
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
};

enum TimeFlag : VstInt32
{
  // Bits of VstTimeInfo.flags; PlayingTime sets playing and the ppq, tempo, bars and
  // time-signature valid bits, and leaves changed, cycle-active and cycle-position clear.
  kVstTransportChanged = 1,
  kVstTransportPlaying = 1 << 1,
  kVstTransportCycleActive = 1 << 2,
  kVstPpqPosValid = 1 << 9,
  kVstTempoValid = 1 << 10,
  kVstBarsValid = 1 << 11,
  kVstCyclePosValid = 1 << 12,
  kVstTimeSigValid = 1 << 13,
};

// The event types CopyEvents decodes; an event of any other type is recorded with its header
// fields only.
constexpr VstInt32 kVstMidiType = 1, kVstSysExType = 6;
constexpr VstInt32 kVstPinIsActive = 1, kVstPinIsStereo = 2;
// The user-defined and empty arrangement types are negative, so they must stay signed.
constexpr VstInt32 kSpeakerArrUserDefined = -2, kSpeakerArrEmpty = -1, kSpeakerArrMono = 0, kSpeakerArrStereo = 1;
constexpr VstInt32 kVstProcessLevelRealtime = 2, kVstProcessLevelOffline = 4;
constexpr VstInt32 kPlugCategEffect = 1;

// Nominal sizes of the text buffers a host hands over.
constexpr size_t kParamTextSize = 8, kProgramNameSize = 24, kEffectNameSize = 32, kVendorTextSize = 64;

} // namespace host2
