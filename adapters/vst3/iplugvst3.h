#pragma once
// The VST3 adapter: one object that is at once the VST 3 component (audio processor) and its
// edit controller, binding the plug-in core (IPlugBase) to the host's VST 3 interfaces.
#include "framework/iplugbase.h"
#include "platform/vst3/vst3sdk.h"

#include <vector>

class IPlugVST3View;

// Host identifiers of the two parameters the adapter adds: 'prst' and 'bpas'.
constexpr Steinberg::Vst::ParamID kPresetParamId = 0x70727374;
constexpr Steinberg::Vst::ParamID kBypassParamId = 0x62706173;

// The speaker arrangement the adapter uses for a channel count (0 for counts it has none for).
Steinberg::Vst::SpeakerArrangement ArrangementForChannelCount(int channels);

class IPlugVST3 : public IPlugBase,
                  public Steinberg::Vst::IUnitInfo,
                  public Steinberg::Vst::SingleComponentEffect,
                  public Steinberg::Vst::IMidiMapping
{
public:
  typedef Steinberg::tresult tresult;
  typedef Steinberg::int32 int32;
  typedef Steinberg::int16 int16;
  typedef Steinberg::uint32 uint32;
  typedef Steinberg::TBool TBool;
  typedef Steinberg::Vst::ParamID ParamID;
  typedef Steinberg::Vst::ParamValue ParamValue;

  IPlugVST3(IPlugCreateArgs createArgs, int nParams, const char* channelIoText, int nPresets,
            const char* pluginName, const char* productName, const char* makerName, int versionCode,
            int pluginCode, int makerCode, int latency, bool handlesMidi, bool savesChunks,
            bool isInstrument, int sideChainChannelCount = 0);
  ~IPlugVST3() override;

  // ---- FUnknown, on every face ----
  tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return Steinberg::FObject::addRef(); }
  uint32 PLUGIN_API release() override { return Steinberg::FObject::release(); }
  Steinberg::FClassID isA() const override { return "IPlugVST3"; }
  bool isTypeOf(Steinberg::FClassID name, bool askBaseClass = true) const override;

  // ---- IPluginBase / IComponent / IAudioProcessor ----
  // Builds the buses and parameters, takes the host name and recalls preset 0. A second call
  // before terminate is refused (kResultFalse) and changes nothing. A host that terminates the
  // object (and perhaps initialises it again) from inside the calls to its context (the query,
  // getName, the release of the query's reference) has the last word: this call then builds
  // nothing and answers kResultFalse.
  tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  // Two parts. First it closes the editor's window, and ends every gesture still open (one the
  // host began by answering an end with a new press included), so the handler hears the end
  // of each gesture it heard begin. While it does, the object is not terminated yet: an
  // initialize from inside is refused when it was initialised, a handler handed over is taken,
  // and a view shown keeps the editor's window. A host that answers one of these calls by
  // terminating the object, or by initialising it (accepted when it was terminated already),
  // has the last word: this call goes no further and lets go of nothing, the handler included.
  // Then it lets go: the object is terminated, and the views, buses, parameters, the context,
  // the peer and the handler held at that moment (one handed over during the first part
  // included) go. The host objects are taken out of their members before they are released;
  // what the host gives from inside those releases (a handler, an initialize) is kept.
  tresult PLUGIN_API terminate() override;
  tresult PLUGIN_API setActive(TBool state) override;
  tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
  tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
  tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                                        Steinberg::Vst::SpeakerArrangement* outputs, int32 numOuts) override;
  tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
  uint32 PLUGIN_API getLatencySamples() override;
  uint32 PLUGIN_API getTailSamples() override;
  tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;

  // ---- IEditController ----
  tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override { return setState(state); }
  tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                           Steinberg::Vst::String128 string) override;
  ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) override;
  ParamValue PLUGIN_API getParamNormalized(ParamID id) override;
  tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override;
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  // ---- IUnitInfo ----
  int32 PLUGIN_API getUnitCount() override;
  tresult PLUGIN_API getUnitInfo(int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
  int32 PLUGIN_API getProgramListCount() override;
  tresult PLUGIN_API getProgramListInfo(int32 listIndex, Steinberg::Vst::ProgramListInfo& info) override;
  tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId, int32 programIndex,
                                    Steinberg::Vst::String128 name) override;
  tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID listId, int32 programIndex,
                                    Steinberg::CString attributeId, Steinberg::Vst::String128 attributeValue) override
  {
    return Steinberg::kNotImplemented;
  }
  tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID listId, int32 programIndex) override
  {
    return Steinberg::kNotImplemented;
  }
  tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID listId, int32 programIndex, int16 midiPitch,
                                         Steinberg::Vst::String128 name) override
  {
    return Steinberg::kNotImplemented;
  }
  Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override { return Steinberg::Vst::kRootUnitId; }
  tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID unitId) override { return Steinberg::kNotImplemented; }
  tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir, int32 busIndex,
                                  int32 channel, Steinberg::Vst::UnitID& unitId) override
  {
    return Steinberg::kNotImplemented;
  }
  tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, Steinberg::IBStream* data) override
  {
    return Steinberg::kNotImplemented;
  }

  // ---- IMidiMapping ----
  tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                 Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                 ParamID& id) override;

  // ---- IPlugBase overrides ----
  void ShowHostParamMenu(int paramIdx, int x, int y) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void RequestHostDisplayUpdate() override {}
  bool HostRendersOffline() override;
  int GetHostSamplePosition() override;
  double GetHostTempo() override;
  void GetHostTimeSignature(int* numerator, int* denominator) override;
  void GetTransportInfo(ITransportInfo* info) override;
  void InformHostOfEditorResize(int width, int height) override;
  void ChangeLatency(int samples) override;
  bool SendMidiToHost(IMidiMessage* msg) override { return false; }

  // ---- Views (IPlugVST3View keeps this list current) ----
  void RemoveEditorView(IPlugVST3View* view);
  IPlugVST3View* FirstEditorView() const { return mEditorViews.first(); }
  int EditorViewCount() const { return mEditorViews.total(); }

  // ---- Data ----
  int32 mSideChainChannelCount;
  bool mSideChainWasActive = false;
  Steinberg::Vst::ProcessContext mProcessContextCopy;
  Steinberg::TArray<IPlugVST3View*> mEditorViews{10};

private:
  bool IsPluginParamId(ParamID id) const;
  tresult BuildBusesAndParameters();
  tresult RegisterParameters();
  // Binds one block's host buffers to the core's channel records (double or float pointers).
  void ConnectBlockInputs(const Steinberg::Vst::ProcessData& data, bool doubles);
  void ConnectBlockOutputs(const Steinberg::Vst::ProcessData& data, bool doubles);
  // Zeroes the host outputs of active buses for a block that cannot be processed.
  void SilenceBlockOutputs(const Steinberg::Vst::ProcessData& data, bool doubles);
  void ApplyParameterChanges(Steinberg::Vst::IParameterChanges* changes);
  void ApplyEvents(Steinberg::Vst::IEventList* events, int32 numSamples);

  // Zeroes the scratch buffers when an input whose scratch buffer holds converted host audio
  // of an earlier block is not fed this block, so it reads silence rather than stale audio.
  void ForgetStaleInputAudio(bool floats);

  // Per input channel: its scratch buffer holds host audio converted in an earlier block.
  std::vector<char> mInputScratchHoldsAudio;
  // Per-block pointer lists sized at construction, so a block allocates nothing.
  std::vector<void*> mBlockInputPtrs;
  std::vector<void*> mBlockOutputPtrs;
};
