#pragma once
// The interfaces of our own AAX layer: what the host implements for the plug-in (registration
// collection and descriptors, controller, automation delegate, transport, MIDI nodes, view
// container), what the plug-in implements for the host (effect parameters, parameters, effect
// GUI), the procedure types and the seven extern "C" entry points of a plug-in module.
//
// Interfaces are abstract classes without data; the slot order is the declaration order and
// never changes (additions go at the end of an interface). Objects are never deleted through
// an interface the other side implements: the plug-in's objects are reference counted
// (AddRef/Release) and the host's belong to the host.
#include "platform/aax/aaxtypes.h"

class AAX_IEffectDescriptor;
class AAX_IComponentDescriptor;
class AAX_IPropertyMap;
class AAX_ITransport;
class AAX_IEffectParameters;
class AAX_IEffectGUI;

// The per-instance render context that the host builds from a component's field declarations:
// one pointer-sized slot per field index. The plug-in declares the record it reads.
struct IAaxRenderContext;

// ---- Procedures ----
// The native process procedure: renders every context in [first, last) (last points just past
// the final one), on the host's audio thread.
typedef void (*AAX_CProcessProc)(IAaxRenderContext* const* first, IAaxRenderContext* const* last);
// Optional procedures of a component (the plug-ins here declare none).
typedef int32_t (*AAX_CInstanceInitProc)(const IAaxRenderContext* context, int32_t action);
typedef int32_t (*AAX_CBackgroundProc)();
// The create procedures registered with AddProcPtr: each returns a new object holding one
// reference for the caller, or null.
typedef AAX_IEffectParameters* (*AAX_CCreateEffectParametersProc)();
typedef AAX_IEffectGUI* (*AAX_CCreateEffectGUIProc)();

// =============================================================================================
// Implemented by the host
// =============================================================================================

// Registration: the collection that ACFRegisterPlugin fills. Descriptors, component
// descriptors and property maps belong to the collection; the plug-in never frees them.
class AAX_ICollection
{
public:
  // A new effect descriptor owned by the collection, or null.
  virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
  virtual AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) = 0;
  virtual AAX_Result SetManufacturerName(const char* name) = 0;
  virtual AAX_Result AddPackageName(const char* name) = 0;
  virtual AAX_Result SetPackageVersion(uint32_t version) = 0;

protected:
  ~AAX_ICollection() = default;
};

class AAX_IEffectDescriptor
{
public:
  // A new component descriptor owned by the collection, or null.
  virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
  virtual AAX_Result AddComponent(AAX_IComponentDescriptor* component) = 0;
  virtual AAX_Result AddName(const char* name) = 0;
  virtual AAX_Result AddCategory(AAX_ECategory category) = 0;
  // proc is an AAX_CCreateEffectParametersProc (id 0) or an AAX_CCreateEffectGUIProc (id 1).
  virtual AAX_Result AddProcPtr(void* proc, AAX_CProcPtrID procId) = 0;

protected:
  ~AAX_IEffectDescriptor() = default;
};

class AAX_IComponentDescriptor
{
public:
  virtual AAX_Result AddAudioIn(AAX_CFieldIndex field) = 0;
  virtual AAX_Result AddAudioOut(AAX_CFieldIndex field) = 0;
  virtual AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) = 0;
  virtual AAX_Result AddMeters(AAX_CFieldIndex field, const AAX_CTypeID* meterIds, uint32_t meterCount) = 0;
  virtual AAX_Result AddAuxOutputStem(AAX_CFieldIndex field, AAX_EStemFormat stemFormat, const char* name) = 0;
  virtual AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType nodeType, const char* name,
                                 uint32_t channelMask) = 0;
  // A block of dataSize bytes, handed to the instance through ResetFieldData before it renders.
  virtual AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t dataSize, uint32_t options) = 0;
  // A new property map owned by the collection, or null.
  virtual AAX_IPropertyMap* NewPropertyMap() = 0;
  // initProc, backgroundProc and outProcId may be null.
  virtual AAX_Result AddProcessProc_Native(AAX_CProcessProc processProc, AAX_IPropertyMap* properties,
                                           AAX_CInstanceInitProc initProc, AAX_CBackgroundProc backgroundProc,
                                           AAX_CTypeID* outProcId) = 0;

protected:
  ~AAX_IComponentDescriptor() = default;
};

class AAX_IPropertyMap
{
public:
  virtual AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) = 0;

protected:
  ~AAX_IPropertyMap() = default;
};

// The host's services for one effect instance, handed over by AAX_IEffectParameters::Initialize.
class AAX_IController
{
public:
  virtual AAX_Result GetSampleRate(float* sampleRate) = 0;
  virtual AAX_Result GetInputStemFormat(AAX_EStemFormat* format) = 0;
  virtual AAX_Result GetOutputStemFormat(AAX_EStemFormat* format) = 0;
  virtual AAX_Result SetSignalLatency(int32_t samples) = 0;

protected:
  ~AAX_IController() = default;
};

// The host's side of automation. The plug-in names every automatable parameter once
// (RegisterParameter); for those, a value the plug-in wants goes to the host as a set request
// (PostSetRequest, bracketed by TouchParameter and ReleaseParameter), and the host applies it
// through AAX_IEffectParameters::UpdateParameterNormalizedValue, at once or later.
// Touches nest: the plug-in sends TouchParameter for the outermost touch only and
// ReleaseParameter when that one ends.
class AAX_IAutomationDelegate
{
public:
  virtual AAX_Result RegisterParameter(const char* parameterId) = 0;
  virtual AAX_Result TouchParameter(const char* parameterId) = 0;
  virtual AAX_Result PostSetRequest(const char* parameterId, double normalizedValue) = 0;
  virtual AAX_Result ReleaseParameter(const char* parameterId) = 0;

protected:
  ~AAX_IAutomationDelegate() = default;
};

// The host's transport, valid during the render call that handed it over.
class AAX_ITransport
{
public:
  virtual AAX_Result GetCurrentTempo(double* beatsPerMinute) = 0;
  virtual AAX_Result IsTransportPlaying(bool* playing) = 0;
  virtual AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) = 0;
  // Positions in ticks, kAAXTicksPerQuarter per quarter note.
  virtual AAX_Result GetCurrentTickPosition(int64_t* ticks) = 0;
  virtual AAX_Result GetCurrentNativeSampleLocation(int64_t* sampleLocation) = 0;
  virtual AAX_Result GetCurrentLoopPosition(bool* looping, int64_t* loopStartTicks, int64_t* loopEndTicks) = 0;

protected:
  ~AAX_ITransport() = default;
};

// A MIDI node of a render context: its packets for this block, or (for a transport node) the
// transport. Either may be null.
class AAX_IMIDINode
{
public:
  virtual AAX_CMidiStream* GetNodeBuffer() = 0;
  virtual AAX_ITransport* GetTransport() = 0;

protected:
  ~AAX_IMIDINode() = default;
};

// The host's view that an effect GUI shows itself in.
class AAX_IViewContainer
{
public:
  // The native view (an HWND on Windows), or null.
  virtual void* GetPtr() = 0;
  // The host's current modifier bits (kAAXModifier_*).
  virtual AAX_Result GetModifiers(uint32_t* modifiers) = 0;
  virtual AAX_Result SetViewSize(const AAX_Point& size) = 0;
  // A press on the control of a parameter, offered to the host first: 0 means the host took it.
  virtual AAX_Result HandleParameterMouseDown(const char* parameterId, uint32_t modifiers) = 0;

protected:
  ~AAX_IViewContainer() = default;
};

// =============================================================================================
// Implemented by the plug-in
// =============================================================================================

// Reference counting of the plug-in's objects. A create procedure hands out one reference; the
// last Release deletes the object.
class AAX_IACFUnknown
{
public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

protected:
  ~AAX_IACFUnknown() = default;
};

// One parameter of an effect, owned by the effect. Its value lives in real units of its kind;
// the host speaks normalised values (0..1) through the parameter's taper.
class AAX_IParameter
{
public:
  virtual ~AAX_IParameter() {}

  virtual const char* Identifier() const = 0;
  virtual const char* Name() const = 0;
  virtual AAX_EParameterValueType ValueType() const = 0;
  virtual bool Automatable() const = 0;

  virtual void SetNumberOfSteps(uint32_t steps) = 0;
  virtual uint32_t GetNumberOfSteps() const = 0;
  virtual void SetType(AAX_EParameterType type) = 0;
  virtual AAX_EParameterType GetType() const = 0;

  virtual double GetNormalizedValue() const = 0;
  virtual double GetNormalizedDefaultValue() const = 0;
  // Takes the value at once (the host's update). Values outside 0..1 are limited; NaN is ignored.
  virtual void UpdateNormalizedValue(double normalizedValue) = 0;
  // The plug-in's wish for a value: for an automatable parameter with an automation delegate a
  // set request to the host (touch, request, release), which leaves the value as it is;
  // otherwise the value is taken at once as by UpdateNormalizedValue.
  virtual void SetNormalizedValue(double normalizedValue) = 0;
  // The current value converted to the asked kind (true: the conversion was made).
  virtual bool GetValueAsBool(bool* value) const = 0;
  virtual bool GetValueAsInt32(int32_t* value) const = 0;
  virtual bool GetValueAsDouble(double* value) const = 0;
  // The real range of the taper.
  virtual double GetMinimumValueAsDouble() const = 0;
  virtual double GetMaximumValueAsDouble() const = 0;
  // The display text of the current value, or of a normalised value (cut to textSize - 1
  // characters, always terminated). False when nothing could be written.
  virtual bool GetValueString(char* text, int32_t textSize) const = 0;
  virtual bool GetNormalizedValueString(double normalizedValue, char* text, int32_t textSize) const = 0;

  // Gestures; touches nest (see AAX_IAutomationDelegate).
  virtual void Touch() = 0;
  virtual void ReleaseTouch() = 0;
  virtual void SetAutomationDelegate(AAX_IAutomationDelegate* automation) = 0;
};

// What the host calls on an effect instance.
class AAX_IACFEffectParameters : public AAX_IACFUnknown
{
public:
  // Binds the instance to the host's controller (required) and automation delegate (may be
  // null) and builds its parameters. Once only, before the first render call. A call that fails
  // leaves the instance unbound and without parameters, as before it, so it may be made again.
  virtual AAX_Result Initialize(AAX_IController* controller, AAX_IAutomationDelegate* automation) = 0;
  // Forgets the controller and the automation delegate; call before the last Release.
  virtual AAX_Result Uninitialize() = 0;

  virtual AAX_Result GetNumberOfParameters(int32_t* count) = 0;
  // The identifier of the parameter at index (registration order), into text of textSize bytes.
  virtual AAX_Result GetParameterIDFromIndex(int32_t index, char* text, int32_t textSize) = 0;
  // The parameter with that identifier (owned by the instance), or null.
  virtual AAX_IParameter* GetParameter(const char* parameterId) = 0;
  // The identifier of the master bypass parameter, "" when there is none.
  virtual AAX_Result GetMasterBypassParameter(char* text, int32_t textSize) = 0;
  virtual AAX_Result GetParameterNormalizedValue(const char* parameterId, double* normalizedValue) = 0;
  virtual AAX_Result UpdateParameterNormalizedValue(const char* parameterId, double normalizedValue) = 0;
  // Called by the host after updates, before the next render call: the packet of every
  // parameter updated since the last call is posted and marked clean.
  virtual AAX_Result GenerateCoefficients() = 0;
  // Grows by one with every change of state the host should save (it only grows).
  virtual AAX_Result GetNumberOfChanges(int32_t* changes) = 0;

  // Fills the private-data block of a field before the instance renders.
  virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t dataSize) = 0;

  virtual AAX_Result GetNumberOfChunks(int32_t* count) = 0;
  virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) = 0;
  virtual AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) = 0;
  // chunk must hold a header and at least the size GetChunkSize gave.
  virtual AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) = 0;
  virtual AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) = 0;
  virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) = 0;

protected:
  ~AAX_IACFEffectParameters() = default;
};

// The effect instance as the plug-in's own code and its GUI see it: the host's interface plus
// the gestures the plug-in sends to the host.
class AAX_IEffectParameters : public AAX_IACFEffectParameters
{
public:
  virtual AAX_Result TouchParameter(const char* parameterId) = 0;
  virtual AAX_Result SetParameterNormalizedValue(const char* parameterId, double normalizedValue) = 0;
  virtual AAX_Result ReleaseParameter(const char* parameterId) = 0;

protected:
  ~AAX_IEffectParameters() = default;
};

// The GUI object of an effect instance.
class AAX_IEffectGUI : public AAX_IACFUnknown
{
public:
  // Binds the GUI to its instance (taking a reference on it) and prepares its contents.
  virtual AAX_Result Initialize(AAX_IEffectParameters* effect) = 0;
  // Closes the view if it is shown and drops the reference on the instance.
  virtual AAX_Result Uninitialize() = 0;
  // A container shows the GUI inside it; null hides it again.
  virtual AAX_Result SetViewContainer(AAX_IViewContainer* container) = 0;
  // The GUI's size; left untouched when the GUI has none. Always 0 (-20004 for a null size).
  virtual AAX_Result GetViewSize(AAX_Point* size) = 0;

protected:
  ~AAX_IEffectGUI() = default;
};

// =============================================================================================
// The entry points of a plug-in module (extern "C", undecorated)
// =============================================================================================
extern "C" {
// Asks the plug-in to describe its effects into the host's collection. 0: the collection holds
// a complete description; any other value: registration failed and the host discards what the
// collection received. Null collection: -20004.
AAX_Result ACFRegisterPlugin(AAX_ICollection* collection);
// The module has no components apart from its effects: 0, the collection stays untouched
// (-20004 for a null collection).
AAX_Result ACFRegisterComponent(AAX_ICollection* collection);
// Objects are created only through the procedures of the registered description: *proc is set
// to null and the answer is kAAXResult_NotProvided (-20004 for a null proc).
AAX_Result ACFGetClassFactory(AAX_CProcPtrID procId, void** proc);
// 0 when no object of the module is alive (the module may be unloaded), 1 otherwise.
AAX_Result ACFCanUnloadNow(void);
// Before the first and after the last use of the module; both answer 0.
AAX_Result ACFStartup(void);
AAX_Result ACFShutdown(void);
// kAAXInterfaceVersion of the module (-20004 for a null version).
AAX_Result ACFGetSDKVersion(uint64_t* version);
}

// The entry points as the host finds them in a loaded module.
typedef AAX_Result (*AAX_ACFRegisterPluginProc)(AAX_ICollection* collection);
typedef AAX_Result (*AAX_ACFRegisterComponentProc)(AAX_ICollection* collection);
typedef AAX_Result (*AAX_ACFGetClassFactoryProc)(AAX_CProcPtrID procId, void** proc);
typedef AAX_Result (*AAX_ACFCanUnloadNowProc)(void);
typedef AAX_Result (*AAX_ACFStartupProc)(void);
typedef AAX_Result (*AAX_ACFShutdownProc)(void);
typedef AAX_Result (*AAX_ACFGetSDKVersionProc)(uint64_t* version);
