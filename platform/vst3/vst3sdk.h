#pragma once
// Our own implementation classes for VST 3 plug-ins: reference-counted objects, the plug-in
// factory, the single-object component/controller base with its bus lists and parameter
// container, the parameter classes and the editor-view base.
#include "platform/common/hostcall.h"
#include "platform/vst3/vst3interfaces.h"
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace Steinberg {

typedef const char* FClassID;

// A reference-counted object. The count starts at 1 and is changed atomically; the release
// that brings it to 0 destroys the object through its virtual destructor.
class FObject : public FUnknown
{
public:
  FObject() : mRefCount(1) {}
  FObject(const FObject&) = delete;
  FObject& operator=(const FObject&) = delete;
  virtual ~FObject() {}

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override;
  uint32 PLUGIN_API release() override;

  virtual FClassID isA() const { return "FObject"; }
  virtual bool isTypeOf(FClassID name, bool askBaseClass = true) const;
  // Dependency notifications: nothing in this layer uses them.
  virtual void update(FUnknown* changedUnknown, int32 message) {}

  uint32 getRefCount() const { return mRefCount.load(); }

protected:
  std::atomic<int32> mRefCount;
};

// Answers the query for one interface face: on a match stores the face, adds a reference
// and answers kResultOk.
#define TOLVANE_QUERY_FACE(iidArg, objArg, Interface, face)                                                        \
  if (Interface::iid.matches(iidArg))                                                                              \
  {                                                                                                                \
    addRef();                                                                                                      \
    *(objArg) = static_cast<Interface*>(face);                                                                     \
    return ::Steinberg::kResultOk;                                                                                 \
  }

// A small growable array of plain values (no references are held on pointer elements).
template <class T> class TArray
{
public:
  explicit TArray(int32 growBy = 10) : mGrowBy(growBy > 0 ? growBy : 1) {}
  int32 total() const { return (int32)mItems.size(); }
  bool isEmpty() const { return mItems.empty(); }
  T at(int32 index) const { return (index >= 0 && index < total()) ? mItems[(size_t)index] : T(); }
  T first() const { return at(0); }
  bool append(const T& item)
  {
    try
    {
      if (mItems.size() == mItems.capacity())
        mItems.reserve(mItems.capacity() + (size_t)mGrowBy);
      mItems.push_back(item);
      return true;
    }
    catch (...)
    {
      return false;
    }
  }
  // Removes the first element equal to item; true when one was found.
  bool remove(const T& item)
  {
    for (size_t i = 0; i < mItems.size(); ++i)
      if (mItems[i] == item)
      {
        mItems.erase(mItems.begin() + (std::ptrdiff_t)i);
        return true;
      }
    return false;
  }
  void removeAll() { mItems.clear(); }
  void freeStorage() { std::vector<T>().swap(mItems); }

private:
  std::vector<T> mItems;
  int32 mGrowBy;
};

// ---------------------------------------------------------------------------------------------
// Plug-in factory

typedef FUnknown* (*CreateFunction)(void* context);

class CPluginFactory : public IPluginFactory3
{
public:
  explicit CPluginFactory(const PFactoryInfo& info);
  virtual ~CPluginFactory();
  CPluginFactory(const CPluginFactory&) = delete;
  CPluginFactory& operator=(const CPluginFactory&) = delete;

  // Adds a class; false when the list cannot grow.
  bool registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context = nullptr);

  // Hands out the process-wide factory with one more reference for the caller. When there is
  // none, or its last reference has just been released and it is on its way out, make() builds a
  // new one (its first reference is the caller's) and that becomes the process-wide factory;
  // null when make() answers null. Hand-out and the factory's destructor, which forgets the
  // process-wide factory, hold the same lock, so a caller gets either a live factory or a new
  // one, never one that is being freed. make() runs under that lock.
  static IPluginFactory* shareProcessFactory(CPluginFactory* (*make)());

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override;
  uint32 PLUGIN_API release() override;

  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
  int32 PLUGIN_API countClasses() override;
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override;
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;
  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
  // Keeps one reference on the context (null drops the one kept) and releases the one it
  // replaces. Safe from any number of threads at once: each kept reference is released exactly
  // once, by the call that replaced it or by the destructor. No lock is held while the host's
  // object is called, so a host may call back in from its release; the context given last is
  // the one kept.
  tresult PLUGIN_API setHostContext(FUnknown* context) override;

private:
  struct ClassEntry
  {
    PClassInfo2 info;
    CreateFunction createFunc;
    void* context;
  };
  // The registered class at index, or null when there is none.
  const PClassInfo2* classAt(int32 index) const;
  // Adds a reference unless the last one is already gone; false then.
  bool addRefUnlessReleased();
  std::atomic<int32> mRefCount;
  PFactoryInfo mFactoryInfo;
  std::vector<ClassEntry> mClasses;
  std::atomic<FUnknown*> mHostContext;
};

// ---------------------------------------------------------------------------------------------
// Editor view base

class CPluginView : public FObject, public IPlugView
{
public:
  explicit CPluginView(const ViewRect* rect = nullptr);
  virtual ~CPluginView();

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
  uint32 PLUGIN_API release() override { return FObject::release(); }
  FClassID isA() const override { return "CPluginView"; }
  bool isTypeOf(FClassID name, bool askBaseClass = true) const override;

  tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override { return kNotImplemented; }
  tresult PLUGIN_API attached(void* parent, FIDString type) override;
  tresult PLUGIN_API removed() override;
  tresult PLUGIN_API onWheel(float distance) override { return kResultFalse; }
  tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) override { return kResultFalse; }
  tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) override { return kResultFalse; }
  tresult PLUGIN_API getSize(ViewRect* size) override;
  tresult PLUGIN_API onSize(ViewRect* newSize) override;
  tresult PLUGIN_API onFocus(TBool state) override { return kResultFalse; }
  tresult PLUGIN_API setFrame(IPlugFrame* frame) override;
  tresult PLUGIN_API canResize() override { return kResultFalse; }
  tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override { return kResultFalse; }

  const ViewRect& getRect() const { return mRect; }
  void setRect(const ViewRect& r) { mRect = r; }
  void* getSystemWindow() const { return mSystemWindow; }
  IPlugFrame* getFrame() const { return mPlugFrame; }

protected:
  ViewRect mRect;
  void* mSystemWindow;
  IPlugFrame* mPlugFrame; // not referenced
};

namespace Vst {

// ---------------------------------------------------------------------------------------------
// Parameters

class Parameter : public FObject
{
public:
  Parameter(const TChar* title, ParamID tag, const TChar* units = nullptr, ParamValue defaultValueNormalized = 0.,
            int32 stepCount = 0, int32 flags = ParameterInfo::kCanAutomate, UnitID unitID = kRootUnitId,
            const TChar* shortTitle = nullptr);
  FClassID isA() const override { return "Parameter"; }

  const ParameterInfo& getInfo() const { return mInfo; }
  ParameterInfo& getInfo() { return mInfo; }
  virtual bool setNormalized(ParamValue v);
  virtual ParamValue getNormalized() const { return mValueNormalized; }
  // Text for a normalised value, always terminated within the 128 units.
  virtual void toString(ParamValue valueNormalized, String128 string) const;
  virtual bool fromString(const TChar* string, ParamValue& valueNormalized) const;
  virtual ParamValue toPlain(ParamValue valueNormalized) const;
  virtual ParamValue toNormalized(ParamValue plainValue) const;
  int32 getPrecision() const { return mPrecision; }
  void setPrecision(int32 val) { mPrecision = val < 0 ? 0 : (val > 16 ? 16 : val); }

protected:
  ParameterInfo mInfo;
  ParamValue mValueNormalized;
  int32 mPrecision;
};

// A parameter with a plain range; the text is the plain value with the set precision.
class RangeParameter : public Parameter
{
public:
  RangeParameter(const TChar* title, ParamID tag, const TChar* units = nullptr, ParamValue minPlain = 0.,
                 ParamValue maxPlain = 1., ParamValue defaultValuePlain = 0., int32 stepCount = 0,
                 int32 flags = ParameterInfo::kCanAutomate, UnitID unitID = kRootUnitId,
                 const TChar* shortTitle = nullptr);
  FClassID isA() const override { return "RangeParameter"; }
  void toString(ParamValue valueNormalized, String128 string) const override;
  ParamValue toPlain(ParamValue valueNormalized) const override;
  ParamValue toNormalized(ParamValue plainValue) const override;
  ParamValue getMin() const { return mMinPlain; }
  ParamValue getMax() const { return mMaxPlain; }

protected:
  ParamValue mMinPlain;
  ParamValue mMaxPlain;
};

// A parameter whose plain values are the indices of a list of texts.
class StringListParameter : public Parameter
{
public:
  StringListParameter(const TChar* title, ParamID tag, const TChar* units = nullptr,
                      int32 flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList,
                      UnitID unitID = kRootUnitId, const TChar* shortTitle = nullptr);
  FClassID isA() const override { return "StringListParameter"; }
  // Adds a text; the step count becomes the number of texts less one. False when out of memory.
  bool appendString(const TChar* string);
  int32 getStringCount() const { return (int32)mStrings.size(); }
  void toString(ParamValue valueNormalized, String128 string) const override;
  bool fromString(const TChar* string, ParamValue& valueNormalized) const override;
  ParamValue toPlain(ParamValue valueNormalized) const override;
  ParamValue toNormalized(ParamValue plainValue) const override;

protected:
  std::vector<std::vector<TChar>> mStrings;
};

// Owns the registered parameters in registration order.
class ParameterContainer
{
public:
  ParameterContainer() {}
  ~ParameterContainer() { removeAll(); }
  ParameterContainer(const ParameterContainer&) = delete;
  ParameterContainer& operator=(const ParameterContainer&) = delete;

  // Takes over the caller's reference. On failure the parameter is released and null returned.
  Parameter* addParameter(Parameter* p);
  int32 getParameterCount() const { return (int32)mParams.size(); }
  Parameter* getParameterByIndex(int32 index) const;
  Parameter* getParameter(ParamID tag) const;
  void removeAll();

private:
  std::vector<Parameter*> mParams;
};

// ---------------------------------------------------------------------------------------------
// Buses

class Bus : public FObject
{
public:
  Bus(const TChar* name, BusType busType, int32 flags);
  FClassID isA() const override { return "Bus"; }
  bool isActive() const { return mActive; }
  void setActive(bool state) { mActive = state; }
  BusType getBusType() const { return mBusType; }
  int32 getFlags() const { return mFlags; }
  const TChar* getName() const { return mName; }
  virtual bool getInfo(BusInfo& info) const;

protected:
  String128 mName;
  BusType mBusType;
  int32 mFlags;
  bool mActive;
};

class AudioBus : public Bus
{
public:
  AudioBus(const TChar* name, BusType busType, int32 flags, SpeakerArrangement arr);
  FClassID isA() const override { return "AudioBus"; }
  SpeakerArrangement getArrangement() const { return mArrangement; }
  void setArrangement(SpeakerArrangement arr) { mArrangement = arr; }
  int32 getChannelCount() const;
  bool getInfo(BusInfo& info) const override;

protected:
  SpeakerArrangement mArrangement;
};

class EventBus : public Bus
{
public:
  EventBus(const TChar* name, BusType busType, int32 flags, int32 channelCount);
  FClassID isA() const override { return "EventBus"; }
  bool getInfo(BusInfo& info) const override;

protected:
  int32 mChannelCount;
};

// Owns its buses in order.
class BusList
{
public:
  BusList(MediaType type, BusDirection dir) : mType(type), mDirection(dir) {}
  ~BusList() { removeAll(); }
  BusList(const BusList&) = delete;
  BusList& operator=(const BusList&) = delete;

  // Takes over the caller's reference; on failure releases it and answers false.
  bool append(Bus* bus);
  int32 count() const { return (int32)mBuses.size(); }
  Bus* at(int32 index) const;
  // Removes the bus at index and releases it.
  bool removeAt(int32 index);
  void removeAll();
  MediaType getType() const { return mType; }
  BusDirection getDirection() const { return mDirection; }

private:
  MediaType mType;
  BusDirection mDirection;
  std::vector<Bus*> mBuses;
};

// Number of channels (set speaker bits) of an arrangement.
int32 SpeakerCount(SpeakerArrangement arr);

// ---------------------------------------------------------------------------------------------
// Component and controller bases

class ComponentBase : public FObject, public IPluginBase, public IConnectionPoint
{
public:
  ComponentBase();
  virtual ~ComponentBase();

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
  uint32 PLUGIN_API release() override { return FObject::release(); }
  FClassID isA() const override { return "ComponentBase"; }
  bool isTypeOf(FClassID name, bool askBaseClass = true) const override;

  // Stores the host context (null included); kResultFalse when already initialised and not
  // terminated since, whatever either context is, so what is built at initialize is built once.
  // Also kResultFalse when the host terminated the object from inside the reference taken on
  // the context: that terminate stands.
  tresult PLUGIN_API initialize(FUnknown* context) override;
  // Lets go of the host context and the peer connection; a new initialize is accepted after it.
  // Both are taken out of their members before either is released, so a host answering a
  // release by calling back in (initialize with a new context, connect, terminate) finds them
  // empty, and what it gives then is kept.
  tresult PLUGIN_API terminate() override;

  // Keeps one reference on the peer; kResultFalse when one is connected already.
  tresult PLUGIN_API connect(IConnectionPoint* other) override;
  // Lets go of the peer when other is the one connected.
  tresult PLUGIN_API disconnect(IConnectionPoint* other) override;
  tresult PLUGIN_API notify(IMessage* message) override;

  FUnknown* getHostContext() const { return mHostContext; }
  IConnectionPoint* getPeer() const { return mPeerConnection; }

protected:
  FUnknown* mHostContext;
  IConnectionPoint* mPeerConnection;
  bool mInitialized;
  // Moves on with every accepted initialize and every terminate: a caller that calls out to
  // the host while it initialises or terminates reads it before and goes no further when it
  // moved (the host terminated or initialised the object from inside).
  ReentryGeneration mLifeGeneration;
};

class EditController : public ComponentBase, public IEditController, public IEditController2
{
public:
  EditController();
  virtual ~EditController();

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
  uint32 PLUGIN_API release() override { return FObject::release(); }
  FClassID isA() const override { return "EditController"; }
  bool isTypeOf(FClassID name, bool askBaseClass = true) const override;

  tresult PLUGIN_API initialize(FUnknown* context) override;
  // Removes the registered parameters and takes the component handler out of its member, then
  // terminates the base; the handler is released last, when nothing points at it any more.
  tresult PLUGIN_API terminate() override;

  tresult PLUGIN_API setComponentState(IBStream* state) override { return kNotImplemented; }
  tresult PLUGIN_API setState(IBStream* state) override { return kNotImplemented; }
  tresult PLUGIN_API getState(IBStream* state) override { return kNotImplemented; }
  int32 PLUGIN_API getParameterCount() override;
  tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
  tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
  tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
  ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
  ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) override;
  ParamValue PLUGIN_API getParamNormalized(ParamID id) override;
  tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override;
  // Keeps one reference on the handler (null drops it). The replaced handler is released after
  // the new one is stored, so a host answering that release by giving yet another handler, or
  // none, or terminating, has its last call kept and every reference released once.
  tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override;
  IPlugView* PLUGIN_API createView(FIDString name) override { return nullptr; }

  tresult PLUGIN_API setKnobMode(KnobMode mode) override;
  tresult PLUGIN_API openHelp(TBool onlyCheck) override { return kResultFalse; }
  tresult PLUGIN_API openAboutBox(TBool onlyCheck) override { return kResultFalse; }

  // Gesture notifications to the host's component handler; kResultFalse without one. The
  // handler is held across the call, so a host that swaps or drops it from inside does not
  // have it released under the call.
  tresult beginEdit(ParamID tag);
  tresult performEdit(ParamID tag, ParamValue valueNormalized);
  tresult endEdit(ParamID tag);

  IComponentHandler* getComponentHandler() const { return mComponentHandler; }
  KnobMode getKnobMode() const { return mKnobMode; }

protected:
  ParameterContainer parameters;
  IComponentHandler* mComponentHandler;
  KnobMode mKnobMode;
};

// One object that is at once component, audio processor and edit controller.
class SingleComponentEffect : public EditController, public IComponent, public IAudioProcessor
{
public:
  SingleComponentEffect();
  virtual ~SingleComponentEffect();

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
  uint32 PLUGIN_API release() override { return FObject::release(); }
  FClassID isA() const override { return "SingleComponentEffect"; }
  bool isTypeOf(FClassID name, bool askBaseClass = true) const override;

  tresult PLUGIN_API initialize(FUnknown* context) override;
  // Removes every bus, then the controller part.
  tresult PLUGIN_API terminate() override;

  // IComponent
  tresult PLUGIN_API getControllerClassId(TUID classId) override { return kNotImplemented; }
  tresult PLUGIN_API setIoMode(IoMode mode) override { return kNotImplemented; }
  int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override;
  tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
  tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override { return kNotImplemented; }
  tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
  tresult PLUGIN_API setActive(TBool state) override { return kResultOk; }
  tresult PLUGIN_API setState(IBStream* state) override { return kNotImplemented; }
  tresult PLUGIN_API getState(IBStream* state) override { return kNotImplemented; }

  // IAudioProcessor
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts) override;
  tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
  tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
  uint32 PLUGIN_API getLatencySamples() override { return 0; }
  tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
  tresult PLUGIN_API setProcessing(TBool state) override { return kNotImplemented; }
  tresult PLUGIN_API process(ProcessData& data) override { return kNotImplemented; }
  uint32 PLUGIN_API getTailSamples() override { return 0; }

  // Bus building. Each answers the new bus, or null when it could not be added.
  AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                          int32 flags = BusInfo::kDefaultActive);
  AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                           int32 flags = BusInfo::kDefaultActive);
  EventBus* addEventInput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                          int32 flags = BusInfo::kDefaultActive);
  EventBus* addEventOutput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                           int32 flags = BusInfo::kDefaultActive);
  void removeAllBusses();

  BusList* getBusList(MediaType type, BusDirection dir);
  // The bus at index of that kind and direction, or null when there is none.
  Bus* getBus(MediaType type, BusDirection dir, int32 index);
  const ProcessSetup& getProcessSetup() const { return processSetup; }

protected:
  BusList audioInputs;
  BusList audioOutputs;
  BusList eventInputs;
  BusList eventOutputs;
  ProcessSetup processSetup;
};

} // namespace Vst
} // namespace Steinberg
