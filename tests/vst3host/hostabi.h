/*
 * Gives the test host its own result codes, identifier type, fixed-layout records and method
 * tables, enough to drive a plug-in and to implement the objects a plug-in calls back into. An
 * object is reached as an Obj whose first word points at one of the ...Vtbl tables. V reads that
 * word, and the caller passes the same Obj back as the first argument of every slot. Query hands
 * out further faces of an object, each with its own table. The static_asserts pin each record's
 * size per platform, so a layout change stops the build instead of corrupting calls at run time.
 */
#pragma once
// The host's own view of the VST 3 binary interface: identifiers, vtable slots and records,
// written as plain C structures with explicit function-pointer tables. It shares nothing with
// the plug-in's headers, so a wrong slot, identifier or offset on either side fails the tests.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows the callee pops its own arguments, and every other target uses the default
// convention; the macro has to appear on every slot and on every host function placed in a table,
// or caller and callee disagree about the stack.
#define HOSTCALL __stdcall
#else
#define HOSTCALL
#endif

namespace host {

typedef int32_t tresult;
const tresult kOk = 0;
const tresult kFalse = 1;
// The failure codes are 32-bit HRESULT patterns cast to tresult, so each is negative, while kOk
// and kFalse are both non-negative; Query below therefore compares against kOk rather than testing
// the sign, so kFalse counts as a failure.
const tresult kNoInterface = (tresult)0x80004002u;
const tresult kInvalidArgument = (tresult)0x80070057u;
const tresult kNotImplemented = (tresult)0x80004001u;

// A 16-byte identifier from its registry-style text "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"
// (the COM layout: first group little-endian, second and third groups little-endian 16-bit
// values, the rest in reading order).
struct Guid
{
  // Bytes in stored order; raw() hands them to plug-in slots, which take an identifier as a
  // pointer to these 16 bytes.
  unsigned char b[16];
  static Guid FromText(const char* text);
  // Compares all 16 bytes; two identifiers parsed from text that differs only in letter case
  // compare equal, since sscanf's %x accepts either case.
  bool operator==(const Guid& o) const { return std::memcmp(b, o.b, 16) == 0; }
  const char* raw() const { return reinterpret_cast<const char*>(b); }
};

namespace iid {
// Defined in hostobjects.cpp by parsing text during dynamic initialisation; a static initialiser
// in another file may run before they are filled in, because that order is unspecified across
// files.
extern const Guid FUnknown, IPluginBase, IPluginFactory, IPluginFactory2, IPluginFactory3, IComponent,
    IAudioProcessor, IEditController, IEditController2, IMidiMapping, IComponentHandler, IComponentHandler2,
    IComponentHandler3, IContextMenu, IUnitInfo, IConnectionPoint, IHostApplication, IPlugView, IPlugFrame, IBStream,
    IParameterChanges, IParamValueQueue, IEventList, IMessage, IProcessContextRequirements;
}

// Text in records and slots is 16-bit units; str128 is the fixed 128-unit buffer used for name and
// title fields, so its text and terminator must fit within 128 units.
typedef char16_t tchar;
typedef tchar str128[128];

// ---- records (plain layouts; offsets checked below) ----
#if defined(_WIN64) || !defined(_WIN32)
#pragma pack(push, 16)
#else
#pragma pack(push, 8)
#endif

// Pack 16 leaves every member at its natural alignment on 64-bit and non-Windows builds, while
// 32-bit Windows caps alignment at 8. The asserts below check the totals, e.g. 64 + 256 + 128 + 4
// = 452 here with no padding.
struct FactoryInfo
{
  char vendor[64];
  char url[256];
  char email[128];
  int32_t flags;
};
struct ClassInfo
{
  // Raw identifier bytes in the same order as Guid::b, so a Guid can be copied into it or compared
  // against it byte for byte.
  unsigned char cid[16];
  int32_t cardinality;
  char category[32];
  char name[64];
};
struct ClassInfo2
{
  unsigned char cid[16];
  int32_t cardinality;
  char category[32];
  char name[64];
  uint32_t classFlags;
  char subCategories[128];
  char vendor[64];
  char version[64];
  char sdkVersion[64];
};
// Same as ClassInfo2 except that name, vendor, version and sdkVersion hold 16-bit text, which
// doubles those four fields and gives 696 bytes instead of 440.
struct ClassInfoW
{
  unsigned char cid[16];
  int32_t cardinality;
  char category[32];
  tchar name[64];
  uint32_t classFlags;
  char subCategories[128];
  tchar vendor[64];
  tchar version[64];
  tchar sdkVersion[64];
};
struct BusInfo
{
  // Three 4-byte ints, a 256-byte name and two more 4-byte fields: 12 + 256 + 8 = 276 with no
  // padding.
  int32_t mediaType, direction, channelCount;
  str128 name;
  int32_t busType;
  uint32_t flags;
};
struct ParameterInfo
{
  uint32_t id;
  str128 title, shortTitle, units;
  int32_t stepCount;
  // After id, three 256-byte titles and stepCount this double lands at 4 + 768 + 4 = 776, already
  // 8-aligned, so the asserted offset holds under both pack settings.
  double defaultNormalizedValue;
  int32_t unitId;
  int32_t flags;
};
struct UnitInfo
{
  int32_t id, parentUnitId;
  str128 name;
  int32_t programListId;
};
struct ProgramListInfo
{
  int32_t id;
  str128 name;
  int32_t programCount;
};
struct ProcessSetup
{
  // The three ints end at 12, so four padding bytes put sampleRate at 16 and the size at 24.
  int32_t processMode, symbolicSampleSize, maxSamplesPerBlock;
  double sampleRate;
};
struct AudioBusBuffers
{
  // Four padding bytes follow numChannels, so silenceFlags sits at 8 and channelBuffers at 16; on
  // 32-bit builds the pointer ends at 20 and 8-byte alignment rounds the size back to 24.
  int32_t numChannels;
  uint64_t silenceFlags;
  void** channelBuffers; // float** or double**, by the set-up's sample size
};
struct ProcessContext
{
  // state is padded to 8, so the 64-bit times start at 16 and tempo, the fifth double, lands at
  // 72; the small fields after it end at 108, which alignment rounds to 112.
  uint32_t state;
  double sampleRate;
  int64_t projectTimeSamples, systemTime, continousTimeSamples;
  double projectTimeMusic, barPositionMusic, cycleStartMusic, cycleEndMusic, tempo;
  int32_t timeSigNumerator, timeSigDenominator;
  uint8_t keyNote, rootNote;
  int16_t chordMask;
  int32_t smpteOffsetSubframes;
  uint32_t framesPerSecond, frameRateFlags;
  int32_t samplesToNextClock;
};
struct ViewRect
{
  int32_t left, top, right, bottom;
};

// Event: header, then a union placed as the platform places it (the note-expression members
// are 4-byte packed on 32-bit Windows).
struct Event
{
  // The header is 4 + 4 + 8 + 2 + 2 = 20 bytes; on 32-bit Windows the payload follows at 20 for a
  // total of 40, and elsewhere pad moves it to 24 for a total of 48.
  int32_t busIndex;
  int32_t sampleOffset;
  double ppqPosition;
  uint16_t flags;
  uint16_t type;
#if defined(_WIN32) && !defined(_WIN64)
  unsigned char payload[20];
#else
  unsigned char pad[4];
  unsigned char payload[24];
#endif
};
struct NoteOn
{
  // Copied byte for byte into Event::payload; its 20 bytes fit both payload sizes, and the plug-in
  // reads the fields by position, so their order must not change.
  int16_t channel, pitch;
  float tuning, velocity;
  int32_t length, noteId;
};
struct NoteOff
{
  // 16 bytes, with tuning placed after noteId; like NoteOn, the fields are read by position.
  int16_t channel, pitch;
  float velocity;
  int32_t noteId;
  float tuning;
};
#pragma pack(pop)

struct ProcessData
{
  // Declared after the pack is popped, so it takes the default layout: five ints and seven
  // pointers make 20 + 28 = 48 on 32-bit Windows, and 20 padded to 24 plus 56 = 80 on 64-bit
  // targets. The void* members carry Obj pointers to host objects such as ParamChanges or
  // EventList.
  int32_t processMode, symbolicSampleSize, numSamples, numInputs, numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  void* inputParameterChanges;
  void* outputParameterChanges;
  void* inputEvents;
  void* outputEvents;
  ProcessContext* processContext;
};

static_assert(sizeof(FactoryInfo) == 452, "");
static_assert(sizeof(ClassInfo) == 116, "");
static_assert(sizeof(ClassInfo2) == 440, "");
static_assert(sizeof(ClassInfoW) == 696, "");
static_assert(sizeof(BusInfo) == 276, "");
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, defaultNormalizedValue) == 776, "");
static_assert(sizeof(UnitInfo) == 268, "");
static_assert(sizeof(ProgramListInfo) == 264, "");
static_assert(sizeof(ProcessSetup) == 24, "");
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, channelBuffers) == 16, "");
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, tempo) == 72, "");
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(Event) == 40, "");
static_assert(sizeof(ProcessData) == 48, "");
#else
static_assert(sizeof(Event) == 48, "");
static_assert(sizeof(ProcessData) == 80, "");
#endif

// ---- interfaces: an object is a pointer to its table pointer ----
typedef void* Obj;

struct UnknownVtbl
{
  // Every table starts with these three slots in this order. queryInterface takes the 16 raw
  // identifier bytes and writes the matching face to obj.
  tresult(HOSTCALL* queryInterface)(Obj self, const char* iid, void** obj);
  uint32_t(HOSTCALL* addRef)(Obj self);
  uint32_t(HOSTCALL* release)(Obj self);
};

struct FactoryVtbl
{
  // The slots of the three factory interfaces follow one another, so this table has the longest
  // version's layout; the host should reach getClassInfo2 and later slots only through a face that
  // Query returned for IPluginFactory2 or IPluginFactory3.
  UnknownVtbl u;
  tresult(HOSTCALL* getFactoryInfo)(Obj, FactoryInfo*);
  int32_t(HOSTCALL* countClasses)(Obj);
  tresult(HOSTCALL* getClassInfo)(Obj, int32_t, ClassInfo*);
  tresult(HOSTCALL* createInstance)(Obj, const char* cid, const char* iid, void** obj);
  tresult(HOSTCALL* getClassInfo2)(Obj, int32_t, ClassInfo2*);
  tresult(HOSTCALL* getClassInfoUnicode)(Obj, int32_t, ClassInfoW*);
  tresult(HOSTCALL* setHostContext)(Obj, Obj);
};

struct ComponentVtbl
{
  UnknownVtbl u;
  // initialize and terminate come first because the component interface extends the plug-in base
  // interface, whose two slots come before its own; the controller table starts the same way.
  tresult(HOSTCALL* initialize)(Obj, Obj context);
  tresult(HOSTCALL* terminate)(Obj);
  tresult(HOSTCALL* getControllerClassId)(Obj, char* cid);
  tresult(HOSTCALL* setIoMode)(Obj, int32_t);
  int32_t(HOSTCALL* getBusCount)(Obj, int32_t type, int32_t dir);
  tresult(HOSTCALL* getBusInfo)(Obj, int32_t type, int32_t dir, int32_t index, BusInfo* info);
  tresult(HOSTCALL* getRoutingInfo)(Obj, void*, void*);
  tresult(HOSTCALL* activateBus)(Obj, int32_t type, int32_t dir, int32_t index, uint8_t state);
  tresult(HOSTCALL* setActive)(Obj, uint8_t);
  tresult(HOSTCALL* setState)(Obj, Obj stream);
  tresult(HOSTCALL* getState)(Obj, Obj stream);
};

struct ProcessorVtbl
{
  UnknownVtbl u;
  // Takes arrays of nIn and nOut 64-bit arrangement values, one for each bus.
  tresult(HOSTCALL* setBusArrangements)(Obj, uint64_t* in, int32_t nIn, uint64_t* out, int32_t nOut);
  tresult(HOSTCALL* getBusArrangement)(Obj, int32_t dir, int32_t index, uint64_t* arr);
  tresult(HOSTCALL* canProcessSampleSize)(Obj, int32_t);
  uint32_t(HOSTCALL* getLatencySamples)(Obj);
  tresult(HOSTCALL* setupProcessing)(Obj, ProcessSetup*);
  tresult(HOSTCALL* setProcessing)(Obj, uint8_t);
  tresult(HOSTCALL* process)(Obj, ProcessData*);
  uint32_t(HOSTCALL* getTailSamples)(Obj);
};

struct ControllerVtbl
{
  UnknownVtbl u;
  tresult(HOSTCALL* initialize)(Obj, Obj);
  tresult(HOSTCALL* terminate)(Obj);
  tresult(HOSTCALL* setComponentState)(Obj, Obj);
  tresult(HOSTCALL* setState)(Obj, Obj);
  tresult(HOSTCALL* getState)(Obj, Obj);
  int32_t(HOSTCALL* getParameterCount)(Obj);
  tresult(HOSTCALL* getParameterInfo)(Obj, int32_t, ParameterInfo*);
  tresult(HOSTCALL* getParamStringByValue)(Obj, uint32_t id, double value, tchar* text);
  tresult(HOSTCALL* getParamValueByString)(Obj, uint32_t id, tchar* text, double* value);
  double(HOSTCALL* normalizedParamToPlain)(Obj, uint32_t id, double value);
  double(HOSTCALL* plainParamToNormalized)(Obj, uint32_t id, double value);
  double(HOSTCALL* getParamNormalized)(Obj, uint32_t id);
  tresult(HOSTCALL* setParamNormalized)(Obj, uint32_t id, double value);
  tresult(HOSTCALL* setComponentHandler)(Obj, Obj handler);
  // Takes a view name as C text and returns an Obj that is driven through PlugViewVtbl.
  Obj(HOSTCALL* createView)(Obj, const char* name);
};

struct Controller2Vtbl
{
  UnknownVtbl u;
  tresult(HOSTCALL* setKnobMode)(Obj, int32_t);
  tresult(HOSTCALL* openHelp)(Obj, uint8_t);
  tresult(HOSTCALL* openAboutBox)(Obj, uint8_t);
};

struct MidiMappingVtbl
{
  UnknownVtbl u;
  // On success, writes the parameter assigned to this bus, channel and controller to *id.
  tresult(HOSTCALL* getMidiControllerAssignment)(Obj, int32_t bus, int16_t channel, int16_t ctrl, uint32_t* id);
};

struct ConnectionPointVtbl
{
  UnknownVtbl u;
  tresult(HOSTCALL* connect)(Obj, Obj);
  tresult(HOSTCALL* disconnect)(Obj, Obj);
  tresult(HOSTCALL* notify)(Obj, Obj);
};

struct UnitInfoVtbl
{
  UnknownVtbl u;
  int32_t(HOSTCALL* getUnitCount)(Obj);
  tresult(HOSTCALL* getUnitInfo)(Obj, int32_t, UnitInfo*);
  int32_t(HOSTCALL* getProgramListCount)(Obj);
  tresult(HOSTCALL* getProgramListInfo)(Obj, int32_t, ProgramListInfo*);
  tresult(HOSTCALL* getProgramName)(Obj, int32_t listId, int32_t index, tchar* name);
  tresult(HOSTCALL* getProgramInfo)(Obj, int32_t, int32_t, const char*, tchar*);
  tresult(HOSTCALL* hasProgramPitchNames)(Obj, int32_t, int32_t);
  tresult(HOSTCALL* getProgramPitchName)(Obj, int32_t, int32_t, int16_t, tchar*);
  int32_t(HOSTCALL* getSelectedUnit)(Obj);
  tresult(HOSTCALL* selectUnit)(Obj, int32_t);
  tresult(HOSTCALL* getUnitByBus)(Obj, int32_t, int32_t, int32_t, int32_t, int32_t*);
  tresult(HOSTCALL* setUnitProgramData)(Obj, int32_t, int32_t, Obj);
};

struct PlugViewVtbl
{
  UnknownVtbl u;
  tresult(HOSTCALL* isPlatformTypeSupported)(Obj, const char*);
  tresult(HOSTCALL* attached)(Obj, void* parent, const char* type);
  tresult(HOSTCALL* removed)(Obj);
  tresult(HOSTCALL* onWheel)(Obj, float);
  tresult(HOSTCALL* onKeyDown)(Obj, tchar, int16_t, int16_t);
  tresult(HOSTCALL* onKeyUp)(Obj, tchar, int16_t, int16_t);
  tresult(HOSTCALL* getSize)(Obj, ViewRect*);
  tresult(HOSTCALL* onSize)(Obj, ViewRect*);
  tresult(HOSTCALL* onFocus)(Obj, uint8_t);
  tresult(HOSTCALL* setFrame)(Obj, Obj frame);
  tresult(HOSTCALL* canResize)(Obj);
  tresult(HOSTCALL* checkSizeConstraint)(Obj, ViewRect*);
};

// Calls through an object's table: V<Table>(obj)->method(obj, ...).
template <class Table> inline const Table* V(Obj o) { return *reinterpret_cast<const Table* const*>(o); }
inline uint32_t Release(Obj o) { return V<UnknownVtbl>(o)->release(o); }
inline uint32_t AddRef(Obj o) { return V<UnknownVtbl>(o)->addRef(o); }
inline Obj Query(Obj o, const Guid& g)
{
  // Any result other than kOk, including kFalse, yields null. A non-null result carries a
  // reference that the caller must Release.
  void* out = nullptr;
  if (V<UnknownVtbl>(o)->queryInterface(o, g.raw(), &out) != kOk)
    return nullptr;
  return out;
}

// ---- host-side tables (objects the host implements) ----
struct HostApplicationVtbl
{
  UnknownVtbl u;
  // The host's version writes at most 127 units plus a terminator.
  tresult(HOSTCALL* getName)(Obj, tchar* name);
  // The host's version refuses every request.
  tresult(HOSTCALL* createInstance)(Obj, char*, char*, void**);
};
struct ComponentHandlerVtbl
{
  UnknownVtbl u;
  tresult(HOSTCALL* beginEdit)(Obj, uint32_t);
  tresult(HOSTCALL* performEdit)(Obj, uint32_t, double);
  tresult(HOSTCALL* endEdit)(Obj, uint32_t);
  tresult(HOSTCALL* restartComponent)(Obj, int32_t);
};
struct ComponentHandler3Vtbl
{
  UnknownVtbl u;
  // paramId may be null; the host logs that case separately.
  Obj(HOSTCALL* createContextMenu)(Obj, Obj view, const uint32_t* paramId);
};
struct ContextMenuVtbl
{
  UnknownVtbl u;
  int32_t(HOSTCALL* getItemCount)(Obj);
  tresult(HOSTCALL* getItem)(Obj, int32_t, void*, void**);
  tresult(HOSTCALL* addItem)(Obj, const void*, Obj);
  tresult(HOSTCALL* removeItem)(Obj, const void*, Obj);
  tresult(HOSTCALL* popup)(Obj, int32_t x, int32_t y);
};
struct PlugFrameVtbl
{
  UnknownVtbl u;
  // r is the size the view asks for; the host passes it on to the attached view.
  tresult(HOSTCALL* resizeView)(Obj, Obj view, ViewRect* r);
};
struct StreamVtbl
{
  UnknownVtbl u;
  tresult(HOSTCALL* read)(Obj, void* buffer, int32_t n, int32_t* got);
  tresult(HOSTCALL* write)(Obj, void* buffer, int32_t n, int32_t* written);
  // MemStream treats mode 0 as counting from the start, 1 from the current position and any other
  // value from the end.
  tresult(HOSTCALL* seek)(Obj, int64_t pos, int32_t mode, int64_t* result);
  tresult(HOSTCALL* tell)(Obj, int64_t* pos);
};
struct ParamValueQueueVtbl
{
  UnknownVtbl u;
  uint32_t(HOSTCALL* getParameterId)(Obj);
  int32_t(HOSTCALL* getPointCount)(Obj);
  tresult(HOSTCALL* getPoint)(Obj, int32_t index, int32_t* offset, double* value);
  tresult(HOSTCALL* addPoint)(Obj, int32_t offset, double value, int32_t* index);
};
struct ParameterChangesVtbl
{
  UnknownVtbl u;
  int32_t(HOSTCALL* getParameterCount)(Obj);
  Obj(HOSTCALL* getParameterData)(Obj, int32_t index);
  // Takes the parameter id by pointer; the host's lists refuse every addition.
  Obj(HOSTCALL* addParameterData)(Obj, const uint32_t* id, int32_t* index);
};
struct EventListVtbl
{
  UnknownVtbl u;
  int32_t(HOSTCALL* getEventCount)(Obj);
  tresult(HOSTCALL* getEvent)(Obj, int32_t index, Event* e);
  tresult(HOSTCALL* addEvent)(Obj, Event* e);
};

} // namespace host
