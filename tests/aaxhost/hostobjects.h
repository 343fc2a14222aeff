#pragma once
// What the host hands to the plug-in: a recording registration collection (every call with its
// arguments, in order, and what was declared), a controller, an automation delegate that queues
// the plug-in's set requests and applies them later, a transport, MIDI nodes and a view
// container. All of them belong to the host; the plug-in never frees them.
#include "platform/aax/aaxinterfaces.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

std::string FourCCText(uint32_t code);

// Captures what the process writes to its standard output (the plug-in's diagnostic lines)
// into a file while it lives; Take() answers what arrived since the last call.
class StdoutCapture
{
public:
  StdoutCapture();
  ~StdoutCapture();
  bool Active() const { return mSaved >= 0; }
  std::string Take();

private:
  int mSaved = -1;
  std::string mPath;
  void* mReader = nullptr; // FILE*
};

// ---- Registration ----

// One field declaration of a component, in declaration order.
struct FieldDecl
{
  enum Kind { kAudioIn, kAudioOut, kBufferLength, kMidiNode, kPrivateData, kMeters, kAuxOutputStem } kind;
  int32_t field = -1;
  int32_t size = 0;      // private data: bytes
  int32_t nodeType = -1; // MIDI node: AAX_EMIDINodeType
  std::string name;
  uint32_t mask = 0;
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
  RecordedPropertyMap* properties = nullptr; // of AddProcessProc_Native
  const int mNumber;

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

private:
  RecordingCollection* mOwner;
};

// The collection the host hands to ACFRegisterPlugin. Every call becomes one line of the
// transcript ("effect 1: AddName \"Tolvane\""); objects are numbered in order of creation and
// procedures in order of first appearance. Lines the plug-in writes to standard output while it
// registers appear as "stdout: ..." where they were written, when a capture is given.
class RecordingCollection : public AAX_ICollection
{
public:
  explicit RecordingCollection(StdoutCapture* capture = nullptr) : mCapture(capture) {}
  AAX_IEffectDescriptor* NewDescriptor() override;
  AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) override;
  AAX_Result SetManufacturerName(const char* name) override;
  AAX_Result AddPackageName(const char* name) override;
  AAX_Result SetPackageVersion(uint32_t version) override;

  // Failure injection: a call named here ("AddName", "AddPrivateData", ...) answers the code;
  // with nullDescriptors NewDescriptor answers null.
  std::map<std::string, AAX_Result> failures;
  bool nullDescriptors = false;

  std::vector<std::string> transcript;
  std::vector<std::pair<std::string, RecordedEffect*>> effects; // AddEffect, in order
  std::vector<std::string> packageNames, manufacturerNames;
  std::vector<uint32_t> packageVersions;

  // The effect added under that id, or null.
  RecordedEffect* Effect(const char* id) const;
  // Log a line (after anything captured from standard output), and the answer for a call.
  AAX_Result Log(const char* call, const std::string& line);
  std::string ProcName(const void* proc);
  void FlushCapture();

  std::deque<std::unique_ptr<RecordedEffect>> ownedEffects;
  std::deque<std::unique_ptr<RecordedComponent>> ownedComponents;
  std::deque<std::unique_ptr<RecordedPropertyMap>> ownedMaps;

private:
  StdoutCapture* mCapture;
  std::vector<const void*> mProcs;
};

// ---- Run time ----

class FakeController : public AAX_IController
{
public:
  float sampleRate = 44100.0f;
  AAX_Result sampleRateResult = 0;
  AAX_EStemFormat inputStem = 0x00010002u, outputStem = 0x00010002u;
  std::vector<int32_t> latencies;
  AAX_Result GetSampleRate(float* rate) override;
  AAX_Result GetInputStemFormat(AAX_EStemFormat* format) override;
  AAX_Result GetOutputStemFormat(AAX_EStemFormat* format) override;
  AAX_Result SetSignalLatency(int32_t samples) override;
};

// The host's automation: registered parameters, the calls in order ("touch 1", "set 1 0.5",
// "release 1"), and the set requests queued until Deliver applies them to the instance through
// UpdateParameterNormalizedValue, as a host does on its own time. Safe to call from any thread.
class AutomationHost : public AAX_IAutomationDelegate
{
public:
  AAX_Result RegisterParameter(const char* parameterId) override;
  AAX_Result TouchParameter(const char* parameterId) override;
  AAX_Result PostSetRequest(const char* parameterId, double normalizedValue) override;
  AAX_Result ReleaseParameter(const char* parameterId) override;

  struct Call
  {
    char kind; // 'r' register, 't' touch, 's' set request, 'u' release
    std::string id;
    double value;
  };
  std::vector<Call> Calls() const;
  std::vector<std::string> Registered() const;
  // Ids with a touch not yet released.
  std::vector<std::string> Held() const;
  void ClearCalls();
  // Applies the queued requests in order; answers how many.
  int Deliver(AAX_IACFEffectParameters* effect);
  size_t Pending() const;

private:
  mutable std::mutex mLock;
  std::vector<Call> mCalls;
  std::vector<std::string> mRegistered;
  std::map<std::string, int> mHeld;
  std::deque<std::pair<std::string, double>> mQueue;
};

class FakeTransport : public AAX_ITransport
{
public:
  double tempo = 120.0;
  bool playing = true;
  int32_t numerator = 4, denominator = 4;
  int64_t ticks = 0, sampleLocation = 0;
  bool looping = false;
  int64_t loopStart = 0, loopEnd = 0;
  // The calls in order: 'T' tempo, 'P' playing, 'M' meter, 'K' ticks, 'S' sample location,
  // 'L' loop.
  std::string calls;
  AAX_Result GetCurrentTempo(double* bpm) override;
  AAX_Result IsTransportPlaying(bool* isPlaying) override;
  AAX_Result GetCurrentMeter(int32_t* num, int32_t* den) override;
  AAX_Result GetCurrentTickPosition(int64_t* t) override;
  AAX_Result GetCurrentNativeSampleLocation(int64_t* location) override;
  AAX_Result GetCurrentLoopPosition(bool* isLooping, int64_t* start, int64_t* end) override;
};

class MidiNode : public AAX_IMIDINode
{
public:
  std::vector<AAX_CMidiPacket> packets;
  bool nullStream = false;
  AAX_ITransport* transport = nullptr;
  int bufferCalls = 0, transportCalls = 0;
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
  struct Press
  {
    std::string id;
    uint32_t modifiers;
  };
  std::vector<Press> presses;
  std::vector<AAX_Point> sizes;
  void* GetPtr() override { return nativeView; }
  AAX_Result GetModifiers(uint32_t* bits) override;
  AAX_Result SetViewSize(const AAX_Point& size) override;
  AAX_Result HandleParameterMouseDown(const char* parameterId, uint32_t bits) override;
};

} // namespace host
