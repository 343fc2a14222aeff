/*
 * Declares the VST 3 plug-in interfaces and records in the binary form a host expects. Each
 * interface is an abstract class derived from FUnknown; its virtual slots follow declaration
 * order, and TOLVANE_VST3_IID gives it the 16-byte iid that queryInterface and createInstance
 * match. A host starts at IPluginFactory and creates classes by cid. The component then exchanges
 * ProcessSetup, ProcessData, events and parameter queues through IAudioProcessor, while
 * IEditController and IPlugView serve parameters and the editor. Records are packed per platform,
 * and the static_asserts at the end stop the build if any size or offset moves.
 */
#pragma once
// The VST 3 interfaces and records that Tolvane implements or calls, declared from the
// published binary interface (identifiers, slot order, record layouts).
#include "platform/vst3/vst3base.h"
#include <cstddef>

namespace Steinberg {

#if defined(_WIN64)
#pragma pack(push, 16)
#elif defined(_WIN32)
#pragma pack(push, 8)
#else
#pragma pack(push, 16)
#endif

class IBStream;

// ---------------------------------------------------------------------------------------------
// Factory

struct PFactoryInfo
{
  // Bits for PFactoryInfo::flags; kUnicode tells the host that class texts are available as
  // PClassInfoW through IPluginFactory3.
  enum { kNoFlags = 0, kClassesDiscardable = 1, kLicenseCheck = 2, kComponentNonDiscardable = 8, kUnicode = 16 };
  // Fixed-size 8-bit text fields: 64 + 256 + 128 bytes plus the flags make the 452 bytes checked
  // below.
  char vendor[64];
  char url[256];
  char email[128];
  int32 flags;
};

struct PClassInfo
{
  // Cardinality value for a class that can be instantiated any number of times.
  enum { kManyInstances = 0x7FFFFFFF };
  // The class id, 16 bytes in FUID order; createInstance later receives it as a FIDString.
  TUID cid;
  int32 cardinality;
  char category[32];
  char name[64];
};

// Adds class flags, subcategories and vendor, version and interface-version texts to PClassInfo's
// fields, 440 bytes in all.
struct PClassInfo2
{
  TUID cid;
  int32 cardinality;
  char category[32];
  char name[64];
  uint32 classFlags;
  char subCategories[128];
  char vendor[64];
  char version[64];
  char sdkVersion[64];
};

// PClassInfo2 with name, vendor and version texts in UTF-16: 16 + 4 + 32 + 128 + 4 + 128 + 3×128 =
// 696 bytes.
struct PClassInfoW
{
  TUID cid;
  int32 cardinality;
  char category[32];
  char16 name[64];
  uint32 classFlags;
  char subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

// Classes are enumerated by index 0..countClasses()−1; createInstance makes the class with the
// given cid and returns the interface asked for by iid in *obj.
class IPluginFactory : public FUnknown
{
public:
  virtual tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32 PLUGIN_API countClasses() = 0;
  virtual tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) = 0;
  virtual tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;
  TOLVANE_VST3_IID(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F)
};

// Each factory version extends the previous one by inheritance, so one object serves all three
// vtables and their iids.
class IPluginFactory2 : public IPluginFactory
{
public:
  virtual tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) = 0;
  TOLVANE_VST3_IID(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB)
};

class IPluginFactory3 : public IPluginFactory2
{
public:
  virtual tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
  // Hands the factory the host's context object, from which it can query host interfaces.
  virtual tresult PLUGIN_API setHostContext(FUnknown* context) = 0;
  TOLVANE_VST3_IID(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931)
};

// Hosts call initialize with their context before any other use and terminate before the final
// release.
class IPluginBase : public FUnknown
{
public:
  virtual tresult PLUGIN_API initialize(FUnknown* context) = 0;
  virtual tresult PLUGIN_API terminate() = 0;
  TOLVANE_VST3_IID(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625)
};

// ---------------------------------------------------------------------------------------------
// Streams

class IBStream : public FUnknown
{
public:
  // Origins for seek: stream start, current position, stream end.
  enum IStreamSeekMode { kIBSeekSet = 0, kIBSeekCur, kIBSeekEnd };
  // The byte counts actually transferred come back through the last argument and can be fewer than
  // asked.
  virtual tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
  virtual tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
  // The new absolute position is returned through result.
  virtual tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) = 0;
  virtual tresult PLUGIN_API tell(int64* pos) = 0;
  TOLVANE_VST3_IID(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B)
};

// ---------------------------------------------------------------------------------------------
// Views

struct ViewRect
{
  // Edges in pixels; width and height are plain differences and turn negative if the edges are
  // swapped.
  int32 left, top, right, bottom;
  int32 getWidth() const { return right - left; }
  int32 getHeight() const { return bottom - top; }
};

// Type string for a Windows window handle, as passed to isPlatformTypeSupported and attached.
extern const char* const kPlatformTypeHWND; // "HWND"

class IPlugFrame;

// The editor view: the host checks the platform type, gives it a frame through setFrame, attaches
// it to a parent window with attached, and detaches it with removed. Sizes pass as ViewRect
// through getSize, onSize and checkSizeConstraint.
class IPlugView : public FUnknown
{
public:
  virtual tresult PLUGIN_API isPlatformTypeSupported(FIDString type) = 0;
  virtual tresult PLUGIN_API attached(void* parent, FIDString type) = 0;
  virtual tresult PLUGIN_API removed() = 0;
  virtual tresult PLUGIN_API onWheel(float distance) = 0;
  virtual tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult PLUGIN_API getSize(ViewRect* size) = 0;
  virtual tresult PLUGIN_API onSize(ViewRect* newSize) = 0;
  virtual tresult PLUGIN_API onFocus(TBool state) = 0;
  virtual tresult PLUGIN_API setFrame(IPlugFrame* frame) = 0;
  virtual tresult PLUGIN_API canResize() = 0;
  virtual tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) = 0;
  TOLVANE_VST3_IID(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29)
};

// Host side of a view: resizeView asks the host to give the view a new size.
class IPlugFrame : public FUnknown
{
public:
  virtual tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) = 0;
  TOLVANE_VST3_IID(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3)
};

namespace Vst {

typedef Steinberg::TChar TChar;
typedef Steinberg::String128 String128;
typedef int32 MediaType;
typedef int32 BusDirection;
typedef int32 BusType;
typedef int32 IoMode;
typedef int32 UnitID;
typedef int32 ProgramListID;
typedef int32 KnobMode;
// Parameters are addressed by an unsigned id; ParamValue carries normalized values in 0..1 unless
// named plain.
typedef uint32 ParamID;
typedef double ParamValue;
typedef double SampleRate;
typedef float Sample32;
typedef double Sample64;
typedef int64 TSamples;
typedef double TQuarterNotes;
typedef int16 CtrlNumber;
// One bit per speaker, so a channel layout is a set of bits.
typedef uint64 SpeakerArrangement;
typedef uint64 Speaker;

enum MediaTypes { kAudio = 0, kEvent = 1 };
enum BusDirections { kInput = 0, kOutput = 1 };
enum BusTypes { kMain = 0, kAux = 1 };
enum SymbolicSampleSizes { kSample32 = 0, kSample64 = 1 };
enum ProcessModes { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
// Controller numbers beyond the 0..127 MIDI range, used by IMidiMapping and LegacyMIDICCOutEvent.
enum ControllerNumbers { kAfterTouch = 128, kPitchBend = 129, kCountCtrlNumber = 130 };
// Bits for IComponentHandler::restartComponent that say what the host must reload.
enum RestartFlags { kReloadComponent = 1, kIoChanged = 2, kParamValuesChanged = 4, kLatencyChanged = 8 };
enum : int32 { kRootUnitId = 0, kNoParentUnitId = -1, kNoProgramListId = -1 };

namespace ViewType {
extern const char* const kEditor; // "editor"
}

struct BusInfo
{
  enum BusFlags { kDefaultActive = 1 };
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  // Zero-terminated UTF-16 text of at most 128 units (256 bytes).
  String128 name;
  BusType busType;
  uint32 flags;
};

struct RoutingInfo
{
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

// Three String128 fields after the id put stepCount at 4 + 3×256 = 772. The double is aligned to
// 776, followed by unitId at 784 and flags at 788, for 792 bytes.
struct ParameterInfo
{
  enum ParameterFlags
  {
    kNoFlags = 0,
    kCanAutomate = 1,
    kIsReadOnly = 2,
    kIsWrapAround = 4,
    kIsList = 8,
    kIsHidden = 16,
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16
  };
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // Zero means a continuous parameter; n means n+1 discrete values.
  int32 stepCount;
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};

struct UnitInfo
{
  UnitID id;
  UnitID parentUnitId;
  String128 name;
  ProgramListID programListId;
};

struct ProgramListInfo
{
  ProgramListID id;
  String128 name;
  int32 programCount;
};

// Three int32 fields take 12 bytes, so sampleRate is aligned to offset 16 and the record is 24
// bytes.
struct ProcessSetup
{
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};

// silenceFlags has one bit per channel. The union is read as 32- or 64-bit sample pointers
// according to the symbolicSampleSize of the processing call.
struct AudioBusBuffers
{
  int32 numChannels;
  uint64 silenceFlags;
  union
  {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};

struct Chord
{
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};

struct FrameRate
{
  uint32 framesPerSecond;
  uint32 flags;
};

// The state bits say which of the fields below hold valid values, and whether the transport is
// playing, cycling or recording.
struct ProcessContext
{
  enum StatesAndFlags
  {
    kPlaying = 1 << 1,
    kCycleActive = 1 << 2,
    kRecording = 1 << 3,
    kSystemTimeValid = 1 << 8,
    kContTimeValid = 1 << 17,
    kProjectTimeMusicValid = 1 << 9,
    kBarPositionValid = 1 << 11,
    kCycleValid = 1 << 12,
    kTempoValid = 1 << 10,
    kTimeSigValid = 1 << 13,
    kChordValid = 1 << 18,
    kSmpteValid = 1 << 14,
    kClockValid = 1 << 15
  };
  uint32 state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64 systemTime;
  // Spelled as in the published interface, since only the layout is binding.
  TSamples continousTimeSamples;
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};

// Five 4-byte members after two int16 give the 20 bytes checked below.
struct NoteOnEvent
{
  int16 channel;
  int16 pitch;
  float tuning;
  float velocity;
  int32 length;
  int32 noteId;
};

struct NoteOffEvent
{
  int16 channel;
  int16 pitch;
  float velocity;
  int32 noteId;
  float tuning;
};

struct DataEvent
{
  uint32 size;
  uint32 type;
  const uint8* bytes;
};

struct PolyPressureEvent
{
  int16 channel;
  int16 pitch;
  float pressure;
  int32 noteId;
};

struct ChordEvent
{
  int16 root;
  int16 bassNote;
  int16 mask;
  uint16 textLen;
  const TChar* text;
};

struct ScaleEvent
{
  int16 root;
  int16 mask;
  uint16 textLen;
  const TChar* text;
};

// controlNumber also takes the ControllerNumbers values above 127.
struct LegacyMIDICCOutEvent
{
  uint8 controlNumber;
  int8 channel;
  int8 value;
  int8 value2;
};

// The note-expression events are packed to 4 bytes on 32-bit Windows, which makes the whole
// Event record 40 bytes there (48 on 64-bit).
#if defined(_WIN32) && !defined(_WIN64)
#pragma pack(push, 4)
#endif
// With 4-byte packing on 32-bit Windows the double and uint64 members are not padded to 8, which
// lets the Event union start at 20.
struct NoteExpressionValueEvent
{
  uint32 typeId;
  int32 noteId;
  double value;
};

struct NoteExpressionIntValueEvent
{
  uint32 typeId;
  int32 noteId;
  uint64 value;
};

struct NoteExpressionTextEvent
{
  uint32 typeId;
  int32 noteId;
  uint32 textLen;
  const TChar* text;
};
#if defined(_WIN32) && !defined(_WIN64)
#pragma pack(pop)
#endif

// The type selects the active union member. ppqPosition sits at 8 and flags and type at 16 and 18;
// the union follows at 20 on 32-bit Windows and at 24 on 64-bit Windows.
struct Event
{
  enum EventFlags { kIsLive = 1 << 0, kUserReserved1 = 1 << 14, kUserReserved2 = 1 << 15 };
  enum EventTypes
  {
    kNoteOnEvent = 0,
    kNoteOffEvent = 1,
    kDataEvent = 2,
    kPolyPressureEvent = 3,
    kNoteExpressionValueEvent = 4,
    kNoteExpressionTextEvent = 5,
    kChordEvent = 6,
    kScaleEvent = 7,
    // The largest uint16 value, so it still fits Event::type.
    kLegacyMIDICCOutEvent = 65535
  };
  int32 busIndex;
  int32 sampleOffset;
  TQuarterNotes ppqPosition;
  uint16 flags;
  uint16 type;
  union
  {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    DataEvent data;
    PolyPressureEvent polyPressure;
    NoteExpressionValueEvent noteExpressionValue;
    NoteExpressionIntValueEvent noteExpressionIntValue;
    NoteExpressionTextEvent noteExpressionText;
    ChordEvent chord;
    ScaleEvent scale;
    LegacyMIDICCOutEvent midiCCOut;
  };
};

// The points of one parameter within a block, each a sample offset and a normalized value, read by
// index 0..getPointCount()−1.
class IParamValueQueue : public FUnknown
{
public:
  virtual ParamID PLUGIN_API getParameterId() = 0;
  virtual int32 PLUGIN_API getPointCount() = 0;
  virtual tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
  virtual tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
  TOLVANE_VST3_IID(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA)
};

// One value queue per changed parameter; addParameterData returns the queue for id and reports its
// index.
class IParameterChanges : public FUnknown
{
public:
  virtual int32 PLUGIN_API getParameterCount() = 0;
  virtual IParamValueQueue* PLUGIN_API getParameterData(int32 index) = 0;
  virtual IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) = 0;
  TOLVANE_VST3_IID(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D)
};

// getEvent copies the event at index into e; addEvent appends a copy of e.
class IEventList : public FUnknown
{
public:
  virtual int32 PLUGIN_API getEventCount() = 0;
  virtual tresult PLUGIN_API getEvent(int32 index, Event& e) = 0;
  virtual tresult PLUGIN_API addEvent(Event& e) = 0;
  TOLVANE_VST3_IID(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44)
};

// inputs and outputs point to numInputs and numOutputs bus buffers of numSamples frames each. Five
// int32 fields put inputs at 20 on 32-bit Windows; on 64-bit Windows pointer alignment moves it to
// 24, giving 24 + 7×8 = 80 bytes.
struct ProcessData
{
  int32 processMode;
  int32 symbolicSampleSize;
  int32 numSamples;
  int32 numInputs;
  int32 numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

// ---------------------------------------------------------------------------------------------
// Component, processor, controller

class IComponent : public IPluginBase
{
public:
  // Writes the 16-byte class id of the edit controller that belongs to this component.
  virtual tresult PLUGIN_API getControllerClassId(TUID classId) = 0;
  virtual tresult PLUGIN_API setIoMode(IoMode mode) = 0;
  virtual int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
  virtual tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
  virtual tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
  virtual tresult PLUGIN_API setActive(TBool state) = 0;
  // The component's own state stream; the same bytes reach the controller through
  // setComponentState.
  virtual tresult PLUGIN_API setState(IBStream* state) = 0;
  virtual tresult PLUGIN_API getState(IBStream* state) = 0;
  TOLVANE_VST3_IID(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802)
};

// setupProcessing comes before activation; setProcessing(true) and setProcessing(false) bracket
// the process calls.
class IAudioProcessor : public FUnknown
{
public:
  virtual tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                SpeakerArrangement* outputs, int32 numOuts) = 0;
  virtual tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
  // Answers kResultTrue for a SymbolicSampleSizes value the processor can handle.
  virtual tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
  virtual uint32 PLUGIN_API getLatencySamples() = 0;
  virtual tresult PLUGIN_API setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult PLUGIN_API setProcessing(TBool state) = 0;
  virtual tresult PLUGIN_API process(ProcessData& data) = 0;
  virtual uint32 PLUGIN_API getTailSamples() = 0;
  TOLVANE_VST3_IID(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D)
};

// Implemented by the host: performEdit reports a normalized value and belongs between beginEdit
// and endEdit of the same id.
class IComponentHandler : public FUnknown
{
public:
  virtual tresult PLUGIN_API beginEdit(ParamID id) = 0;
  virtual tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
  virtual tresult PLUGIN_API endEdit(ParamID id) = 0;
  // flags combine RestartFlags bits.
  virtual tresult PLUGIN_API restartComponent(int32 flags) = 0;
  TOLVANE_VST3_IID(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6)
};

// getParameterInfo takes an index 0..getParameterCount()−1; the other parameter calls take a
// ParamID.
class IEditController : public IPluginBase
{
public:
  virtual tresult PLUGIN_API setComponentState(IBStream* state) = 0;
  virtual tresult PLUGIN_API setState(IBStream* state) = 0;
  virtual tresult PLUGIN_API getState(IBStream* state) = 0;
  virtual int32 PLUGIN_API getParameterCount() = 0;
  virtual tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
  virtual tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
  virtual tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
  virtual ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
  virtual ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
  virtual ParamValue PLUGIN_API getParamNormalized(ParamID id) = 0;
  virtual tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) = 0;
  // Called with ViewType::kEditor to get the editor view, or null when none exists.
  virtual IPlugView* PLUGIN_API createView(FIDString name) = 0;
  TOLVANE_VST3_IID(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E)
};

class IEditController2 : public FUnknown
{
public:
  virtual tresult PLUGIN_API setKnobMode(KnobMode mode) = 0;
  virtual tresult PLUGIN_API openHelp(TBool onlyCheck) = 0;
  virtual tresult PLUGIN_API openAboutBox(TBool onlyCheck) = 0;
  TOLVANE_VST3_IID(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038)
};

class IMidiMapping : public FUnknown
{
public:
  // Maps a MIDI controller on one bus and channel, including aftertouch and pitch bend, to the
  // parameter that follows it.
  virtual tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                         CtrlNumber midiControllerNumber, ParamID& id) = 0;
  TOLVANE_VST3_IID(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5)
};

class IAttributeList;

class IMessage : public FUnknown
{
public:
  virtual FIDString PLUGIN_API getMessageID() = 0;
  virtual void PLUGIN_API setMessageID(FIDString id) = 0;
  virtual IAttributeList* PLUGIN_API getAttributes() = 0;
  TOLVANE_VST3_IID(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613)
};

// Lets two objects connect to each other and exchange IMessage records through notify.
class IConnectionPoint : public FUnknown
{
public:
  virtual tresult PLUGIN_API connect(IConnectionPoint* other) = 0;
  virtual tresult PLUGIN_API disconnect(IConnectionPoint* other) = 0;
  virtual tresult PLUGIN_API notify(IMessage* message) = 0;
  TOLVANE_VST3_IID(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1)
};

// Units group parameters; program lists give program names and per-key pitch names, addressed by
// list id and program index.
class IUnitInfo : public FUnknown
{
public:
  virtual int32 PLUGIN_API getUnitCount() = 0;
  virtual tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
  virtual int32 PLUGIN_API getProgramListCount() = 0;
  virtual tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
  virtual tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
  virtual tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                            String128 attributeValue) = 0;
  virtual tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
  virtual tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                 String128 name) = 0;
  virtual UnitID PLUGIN_API getSelectedUnit() = 0;
  virtual tresult PLUGIN_API selectUnit(UnitID unitId) = 0;
  virtual tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                          UnitID& unitId) = 0;
  virtual tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
  TOLVANE_VST3_IID(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1)
};

class IHostApplication : public FUnknown
{
public:
  // Writes the host's name as String128.
  virtual tresult PLUGIN_API getName(String128 name) = 0;
  // Lets the plug-in create host objects by class id and interface id, with the result in *obj.
  virtual tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) = 0;
  TOLVANE_VST3_IID(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5)
};

// A plain record despite the interface-style name: 256 + 4 + 4 = 264 bytes.
struct IContextMenuItem
{
  String128 name;
  int32 tag;
  int32 flags;
};

class IContextMenuTarget : public FUnknown
{
public:
  virtual tresult PLUGIN_API executeMenuItem(int32 tag) = 0;
  TOLVANE_VST3_IID(0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D)
};

class IContextMenu : public FUnknown
{
public:
  typedef IContextMenuItem Item;
  virtual int32 PLUGIN_API getItemCount() = 0;
  virtual tresult PLUGIN_API getItem(int32 index, Item& item, IContextMenuTarget** target) = 0;
  virtual tresult PLUGIN_API addItem(const Item& item, IContextMenuTarget* target) = 0;
  virtual tresult PLUGIN_API removeItem(const Item& item, IContextMenuTarget* target) = 0;
  // Shows the menu at the given coordinates.
  virtual tresult PLUGIN_API popup(UCoord x, UCoord y) = 0;
  TOLVANE_VST3_IID(0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D)
};

class IComponentHandler3 : public FUnknown
{
public:
  // Asks the host for a context menu for the view, optionally tied to one parameter through
  // paramID.
  virtual IContextMenu* PLUGIN_API createContextMenu(IPlugView* plugView, const ParamID* paramID) = 0;
  TOLVANE_VST3_IID(0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB)
};

} // namespace Vst

#pragma pack(pop)

// Layout checks: the records must match the published interface byte for byte.
static_assert(sizeof(PFactoryInfo) == 452, "PFactoryInfo");
// 16 + 4 + 32 + 64 = 116 bytes, so no padding is allowed.
static_assert(sizeof(PClassInfo) == 116, "PClassInfo");
static_assert(sizeof(PClassInfo2) == 440, "PClassInfo2");
static_assert(sizeof(PClassInfoW) == 696, "PClassInfoW");
static_assert(sizeof(ViewRect) == 16, "ViewRect");
// 4 + 4 + 4 + 256 + 4 + 4 = 276 bytes.
static_assert(sizeof(Vst::BusInfo) == 276, "BusInfo");
static_assert(sizeof(Vst::RoutingInfo) == 12, "RoutingInfo");
static_assert(sizeof(Vst::ParameterInfo) == 792, "ParameterInfo");
static_assert(offsetof(Vst::ParameterInfo, stepCount) == 772, "ParameterInfo::stepCount");
static_assert(offsetof(Vst::ParameterInfo, defaultNormalizedValue) == 776, "ParameterInfo::default");
static_assert(offsetof(Vst::ParameterInfo, unitId) == 784, "ParameterInfo::unitId");
static_assert(offsetof(Vst::ParameterInfo, flags) == 788, "ParameterInfo::flags");
static_assert(sizeof(Vst::UnitInfo) == 268, "UnitInfo");
static_assert(sizeof(Vst::ProgramListInfo) == 264, "ProgramListInfo");
static_assert(sizeof(Vst::ProcessSetup) == 24, "ProcessSetup");
static_assert(offsetof(Vst::ProcessSetup, sampleRate) == 16, "ProcessSetup::sampleRate");
// The uint64 aligns silenceFlags to 8 and the pointer to 16. On 32-bit Windows the 20 bytes of
// fields are padded to the same 24.
static_assert(sizeof(Vst::AudioBusBuffers) == 24, "AudioBusBuffers");
static_assert(offsetof(Vst::AudioBusBuffers, silenceFlags) == 8, "AudioBusBuffers::silenceFlags");
static_assert(offsetof(Vst::AudioBusBuffers, channelBuffers32) == 16, "AudioBusBuffers::buffers");
// sampleRate is aligned to 8, and the ten 8-byte fields end at 80. Two int32 fields, the chord,
// the SMPTE offset and the 8-byte frame rate bring samplesToNextClock to 104, padded to 112.
static_assert(sizeof(Vst::ProcessContext) == 112, "ProcessContext");
static_assert(offsetof(Vst::ProcessContext, sampleRate) == 8, "ProcessContext::sampleRate");
static_assert(offsetof(Vst::ProcessContext, projectTimeSamples) == 16, "ProcessContext::projectTimeSamples");
static_assert(offsetof(Vst::ProcessContext, projectTimeMusic) == 40, "ProcessContext::projectTimeMusic");
static_assert(offsetof(Vst::ProcessContext, tempo) == 72, "ProcessContext::tempo");
static_assert(offsetof(Vst::ProcessContext, timeSigNumerator) == 80, "ProcessContext::timeSigNumerator");
static_assert(offsetof(Vst::ProcessContext, samplesToNextClock) == 104, "ProcessContext::samplesToNextClock");
static_assert(sizeof(Vst::NoteOnEvent) == 20, "NoteOnEvent");
static_assert(sizeof(Vst::NoteOffEvent) == 16, "NoteOffEvent");
static_assert(sizeof(Vst::IContextMenuItem) == 264, "IContextMenuItem");
static_assert(offsetof(Vst::Event, ppqPosition) == 8, "Event::ppqPosition");
static_assert(offsetof(Vst::Event, flags) == 16, "Event::flags");
static_assert(offsetof(Vst::Event, type) == 18, "Event::type");
#if defined(_WIN32) && !defined(_WIN64)
// 20 bytes of header plus the largest member (the 20-byte NoteOnEvent or the 4-packed
// note-expression records) give 40.
static_assert(sizeof(Vst::Event) == 40, "Event (32-bit)");
static_assert(offsetof(Vst::Event, noteOn) == 20, "Event union (32-bit)");
static_assert(sizeof(Vst::ProcessData) == 48, "ProcessData (32-bit)");
static_assert(offsetof(Vst::ProcessData, inputs) == 20, "ProcessData::inputs (32-bit)");
#elif defined(_WIN64)
// The union is aligned to 8 at 24 and holds 24-byte members, so the record is 48 bytes.
static_assert(sizeof(Vst::Event) == 48, "Event (64-bit)");
static_assert(offsetof(Vst::Event, noteOn) == 24, "Event union (64-bit)");
static_assert(sizeof(Vst::ProcessData) == 80, "ProcessData (64-bit)");
static_assert(offsetof(Vst::ProcessData, inputs) == 24, "ProcessData::inputs (64-bit)");
#endif

} // namespace Steinberg
