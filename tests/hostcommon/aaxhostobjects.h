#pragma once
// What an AAX host hands to the plug-in, as our AAX host (aaxhost) and the AAX tests give it: a
// recording registration collection (every call with its arguments, in order, what was
// declared, and failures and null answers to inject), a controller, an automation delegate
// that queues the plug-in's set requests until the host applies them, a transport, MIDI nodes
// and a view container. All of them belong to the host; the plug-in never frees them. They see
// only the AAX layer's interfaces, never a plug-in's own headers.
#include "platform/aax/aaxinterfaces.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace aaxhost {

// A four-character code as text ("'Tlvn'"), or as 0x%08X when a byte is not printable.
std::string FourCCText(uint32_t code);

// What the plug-in prints while the host registers it (its standard output, its diagnostic
// lines): Take() answers what was printed since the last call.
class PrintedOutput
{
public:
  virtual std::string Take() = 0;

protected:
  ~PrintedOutput() = default;
};

// ---- Registration ----

// One field declaration of a component, in declaration order.
struct FieldDecl
{
  enum Kind { kAudioIn, kAudioOut, kBufferLength, kMidiNode, kPrivateData, kMeters, kAuxOutputStem } kind;
  int32_t field = -1;
  int32_t size = 0;      // private data: bytes
  int32_t nodeType = -1; // MIDI node: AAX_EMIDINodeType
  std::string name;      // MIDI node, aux output stem
  uint32_t mask = 0;     // MIDI node: channel mask; aux output stem: stem format
  uint32_t count = 0;    // meters
  FieldDecl(Kind k, int32_t f) : kind(k), field(f) {}
};

class RecordingCollection;

class RecordedPropertyMap : public AAX_IPropertyMap
{
public:
  RecordedPropertyMap(RecordingCollection* owner, int number) : mNumber(number), mOwner(owner) {}
  AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) override;

  std::vector<std::pair<uint32_t, uint32_t>> properties; // in order
  // The value of a property, or def when it was not added.
  uint32_t Get(uint32_t property, uint32_t def = 0xFFFFFFFFu) const;
  bool Has(uint32_t property) const;
  const int mNumber;

private:
  RecordingCollection* mOwner;
};

class RecordedComponent : public AAX_IComponentDescriptor
{
public:
  RecordedComponent(RecordingCollection* owner, int number) : mNumber(number), mOwner(owner) {}
  AAX_Result AddAudioIn(AAX_CFieldIndex field) override;
  AAX_Result AddAudioOut(AAX_CFieldIndex field) override;
  AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override;
  AAX_Result AddMeters(AAX_CFieldIndex field, const AAX_CTypeID* meterIds, uint32_t meterCount) override;
  AAX_Result AddAuxOutputStem(AAX_CFieldIndex field, AAX_EStemFormat stemFormat, const char* name) override;
  AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType nodeType, const char* name,
                         uint32_t channelMask) override;
  AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t dataSize, uint32_t options) override;
  AAX_IPropertyMap* NewPropertyMap() override;
  AAX_Result AddProcessProc_Native(AAX_CProcessProc processProc, AAX_IPropertyMap* properties,
                                   AAX_CInstanceInitProc initProc, AAX_CBackgroundProc backgroundProc,
                                   AAX_CTypeID* outProcId) override;

  std::vector<FieldDecl> fields;
  AAX_CProcessProc process = nullptr;
  RecordedPropertyMap* properties = nullptr; // of AddProcessProc_Native (null: none or not ours)
  const int mNumber;

  // The stem formats of the properties (kAAXStemFormat_None when not declared).
  AAX_EStemFormat InputStem() const;
  AAX_EStemFormat OutputStem() const;

private:
  RecordingCollection* mOwner;
};

class RecordedEffect : public AAX_IEffectDescriptor
{
public:
  RecordedEffect(RecordingCollection* owner, int number) : mNumber(number), mOwner(owner) {}
  AAX_IComponentDescriptor* NewComponentDescriptor() override;
  AAX_Result AddComponent(AAX_IComponentDescriptor* component) override;
  AAX_Result AddName(const char* name) override;
  AAX_Result AddCategory(AAX_ECategory category) override;
  AAX_Result AddProcPtr(void* proc, AAX_CProcPtrID procId) override;

  std::vector<std::string> names;
  std::vector<uint32_t> categories;
  std::vector<RecordedComponent*> components; // added ones, in order
  std::map<int32_t, void*> procs;
  const int mNumber;

  // The create procedures added with AddProcPtr, or null.
  AAX_CCreateEffectParametersProc CreateEffect() const;
  AAX_CCreateEffectGUIProc CreateGui() const;

private:
  RecordingCollection* mOwner;
};

// The collection the host hands to ACFRegisterPlugin. Every call becomes one line of the
// transcript ("effect 1: AddName \"Tolvane\""); objects are numbered in order of creation and
// procedures in order of first appearance. When printed output is given, what the plug-in
// prints while it registers appears as "stdout: ..." lines where it was printed.
class RecordingCollection : public AAX_ICollection
{
public:
  explicit RecordingCollection(PrintedOutput* printed = nullptr) : mPrinted(printed) {}
  RecordingCollection(const RecordingCollection&) = delete;
  RecordingCollection& operator=(const RecordingCollection&) = delete;
  AAX_IEffectDescriptor* NewDescriptor() override;
  AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) override;
  AAX_Result SetManufacturerName(const char* name) override;
  AAX_Result AddPackageName(const char* name) override;
  AAX_Result SetPackageVersion(uint32_t version) override;

  // Failure injection: a call named here ("AddName", "AddPrivateData", ...) answers the code
  // (and is recorded as usual). The null answers: NewDescriptor, NewComponentDescriptor or
  // NewPropertyMap answers null.
  std::map<std::string, AAX_Result> failures;
  bool nullDescriptors = false, nullComponents = false, nullPropertyMaps = false;

  std::vector<std::string> transcript;
  std::vector<std::pair<std::string, RecordedEffect*>> added; // accepted by AddEffect, in order
  std::vector<std::string> packageNames, manufacturerNames;
  std::vector<uint32_t> packageVersions;
  // Every object made, added or not, in order of creation.
  std::deque<std::unique_ptr<RecordedEffect>> madeEffects;
  std::deque<std::unique_ptr<RecordedComponent>> madeComponents;
  std::deque<std::unique_ptr<RecordedPropertyMap>> madeMaps;

  // The effect added under that id, or null.
  RecordedEffect* Effect(const char* id) const;
  // Logs a line (after what was printed since the last line) and answers for the call.
  AAX_Result Log(const char* call, const std::string& line);
  // "procedure N", numbered in order of first appearance; "null" for none.
  std::string ProcName(const void* proc);
  // Moves what was printed into the transcript.
  void FlushPrinted();

private:
  PrintedOutput* mPrinted;
  std::vector<const void*> mProcs;
};

// ---- Run time ----

class FakeController : public AAX_IController
{
public:
  float sampleRate = 44100.0f;
  AAX_Result sampleRateResult = 0; // not 0: GetSampleRate answers it and writes nothing
  AAX_EStemFormat inputStem = kAAXStemFormat_Stereo, outputStem = kAAXStemFormat_Stereo;
  std::vector<int32_t> latencies;
  AAX_Result GetSampleRate(float* rate) override;
  AAX_Result GetInputStemFormat(AAX_EStemFormat* format) override;
  AAX_Result GetOutputStemFormat(AAX_EStemFormat* format) override;
  AAX_Result SetSignalLatency(int32_t samples) override;
};

// The host's automation: registered parameters, the calls in order, the parameters touched and
// not yet released, and the set requests queued until Deliver applies them to the instance
// through UpdateParameterNormalizedValue, as a host does on its own time. Safe to call from any
// thread.
class AutomationHost : public AAX_IAutomationDelegate
{
public:
  AAX_Result RegisterParameter(const char* parameterId) override;
  AAX_Result TouchParameter(const char* parameterId) override;
  AAX_Result PostSetRequest(const char* parameterId, double normalizedValue) override;
  AAX_Result ReleaseParameter(const char* parameterId) override;
  // When set, runs once at the next release, after it is recorded and outside the lock: a host
  // that answers the end of a gesture by calling the plug-in back. Set it while no other thread
  // calls the host.
  std::function<void()> answerRelease;

  struct Call
  {
    char kind; // 'r' register, 't' touch, 's' set request, 'u' release
    std::string id;
    double value;
  };
  std::vector<Call> Calls() const;
  void ClearCalls();
  // The gestures among the calls as lines ("touch 2", "set 2 0.4000", "release 2"); the calls
  // are cleared.
  std::vector<std::string> TakeLog();
  std::vector<std::string> Registered() const;
  // Ids with a touch not yet released.
  std::vector<std::string> Held() const;
  // Applies the requests queued at the call, in order, outside the lock (one the plug-in posts
  // meanwhile waits for the next Deliver); answers how many.
  int Deliver(AAX_IACFEffectParameters* effect);
  size_t Pending() const;

private:
  mutable std::mutex mLock;
  std::vector<Call> mCalls;
  std::vector<std::string> mRegistered;
  std::map<std::string, int> mHeld;
  std::deque<std::pair<std::string, double>> mQueue;
};

// A transport with the values to answer. result not 0: every call answers it and writes
// nothing.
class FakeTransport : public AAX_ITransport
{
public:
  double tempo = 120.0;
  bool playing = true;
  int32_t numerator = 4, denominator = 4;
  int64_t ticks = 0, sampleLocation = 0;
  bool looping = false;
  int64_t loopStart = 0, loopEnd = 0;
  AAX_Result result = 0;
  // The calls in order: 'T' tempo, 'P' playing, 'M' meter, 'K' ticks, 'S' sample location,
  // 'L' loop. It grows with every call: a host that renders on and on clears it.
  std::string calls;
  AAX_Result GetCurrentTempo(double* bpm) override;
  AAX_Result IsTransportPlaying(bool* isPlaying) override;
  AAX_Result GetCurrentMeter(int32_t* num, int32_t* den) override;
  AAX_Result GetCurrentTickPosition(int64_t* t) override;
  AAX_Result GetCurrentNativeSampleLocation(int64_t* location) override;
  AAX_Result GetCurrentLoopPosition(bool* isLooping, int64_t* start, int64_t* end) override;

private:
  // Records the call; answers whether the values may be written (else *answer is the result).
  bool Answer(char call, bool pointersGiven, AAX_Result* answer);
  // The same for a call with one value to write.
  template <class T> AAX_Result AnswerOne(char call, T* out, T value);
};

// A MIDI node: its packets for the block (nullStream: no stream at all) and its transport.
class MidiNode : public AAX_IMIDINode
{
public:
  std::vector<AAX_CMidiPacket> packets;
  bool nullStream = false;
  AAX_ITransport* transport = nullptr;
  int bufferCalls = 0, transportCalls = 0;
  // A three-byte packet at the end.
  void Add(uint32_t timestamp, unsigned char status, unsigned char data1, unsigned char data2);
  AAX_CMidiStream* GetNodeBuffer() override;
  AAX_ITransport* GetTransport() override;

private:
  AAX_CMidiStream mStream{0, nullptr};
};

class ViewContainer : public AAX_IViewContainer
{
public:
  void* nativeView = nullptr;
  uint32_t modifiers = 0;
  AAX_Result mouseDownAnswer = 1; // 0: the host takes presses
  // A press offered with HandleParameterMouseDown.
  struct Press
  {
    std::string id;
    uint32_t modifiers;
    bool operator==(const Press& other) const { return id == other.id && modifiers == other.modifiers; }
    friend std::ostream& operator<<(std::ostream& out, const Press& p)
    {
      return out << "{\"" << p.id << "\", " << p.modifiers << "}";
    }
  };
  std::vector<Press> presses;
  std::vector<AAX_Point> sizes;
  void* GetPtr() override { return nativeView; }
  AAX_Result GetModifiers(uint32_t* bits) override;
  AAX_Result SetViewSize(const AAX_Point& size) override;
  AAX_Result HandleParameterMouseDown(const char* parameterId, uint32_t bits) override;
};

} // namespace aaxhost
