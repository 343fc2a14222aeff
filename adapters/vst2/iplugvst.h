#pragma once
// The VST2 adapter: binds the plug-in core (IPlugBase) to a host of the VST 2.4 interface. The
// host sees the AEffect record held inside the object; its dispatcher, process and parameter
// entries lead here, and every call to the host goes through the one callback received at
// creation.
#include "framework/iplugbase.h"
#include "platform/vst2/vst2sdk.h"

#include <vector>

class IPlugVST;

// Makes one plug-in object for the creation path (the plug-in class's constructor), or null.
typedef IPlugVST* (*IPlugVSTMaker)(IPlugCreateArgs args);

class IPlugVST : public IPlugBase
{
public:
  IPlugVST(IPlugCreateArgs args, int nParams, const char* channelIOText, int nPresets, const char* pluginName,
           const char* productName, const char* makerName, int versionCode, int pluginCode, int makerCode,
           int latency, bool handlesMidi, bool savesChunks, bool isInstrument);
  ~IPlugVST() override;

  // The creation path of the module entry: under the process-wide creation lock, makes the object,
  // fills its empty preset slots and answers its record (numPrograms at least 1), or null.
  static AEffect* CreateEffect(IPlugVSTMaker make, audioMasterCallback hostCallback);

  AEffect* GetEffect() { return &mEffect; }

  // ---- IPlugBase overrides ----
  void BeginInformHostOfParamChange(int paramIdx) override;
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void RequestHostDisplayUpdate() override;
  bool HostRendersOffline() override;
  int GetHostSamplePosition() override;
  double GetHostTempo() override;
  void GetHostTimeSignature(int* numerator, int* denominator) override;
  void GetTransportInfo(ITransportInfo* info) override;
  HostKind GetHostKind() override;
  void InformHostOfEditorResize(int width, int height) override;
  void AdaptToHost() override;
  void AttachEditor(IGraphics* editor) override;
  void ChangeLatency(int samples) override;
  bool SendMidiToHost(IMidiMessage* msg) override;
  bool SendSysExToHost(ISysExMessage* msg) override;

  // ---- Data (in this order) ----
  ERect mEditorExtent;
  EditorWindowToken mEditorWindowToken = 0;  // the window effEditOpen opened
  audioMasterCallback mAudioMaster;
  VstSpeakerArrangement mInputArrangement;
  VstSpeakerArrangement mOutputArrangement;
  bool mHostAdapted = false;
  IStateChunk mProgramChunk;
  IStateChunk mBankChunk;
  AEffect mEffect;

private:
  // ---- The record's entries ----
  static VstIntPtr VSTCALLBACK VSTDispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                             void* ptr, float opt);
  static void VSTCALLBACK VSTRenderAdding(AEffect* effect, float** inputs, float** outputs, VstInt32 nFrames);
  static void VSTCALLBACK VSTRenderFloats(AEffect* effect, float** inputs, float** outputs, VstInt32 nFrames);
  static void VSTCALLBACK VSTRenderDoubles(AEffect* effect, double** inputs, double** outputs, VstInt32 nFrames);
  static float VSTCALLBACK VSTGetParameter(AEffect* effect, VstInt32 index);
  static void VSTCALLBACK VSTApplyParameter(AEffect* effect, VstInt32 index, float value);

  // The object behind a record, or null.
  static IPlugVST* FromEffect(AEffect* effect);

  // One call to the host; 0 without a callback.
  VstIntPtr CallHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f);
  // audioMasterGetTime with mask; copies the host's answer into info (adjusted to the piece of the
  // block being processed) and answers false when there is none.
  bool AskHostTime(VstIntPtr mask, VstTimeInfo* info);
  // audioMasterProcessEvents with a list of this one event; true when the host answers 1.
  template <class Event> bool SendEventToHost(Event* event);

  // ---- Blocks ----
  enum class BlockKind
  {
    kReplacing,
    kAdding,
    kDoubles,
  };
  // One host block. A block longer than the announced block size is processed in pieces of that
  // size, the host position moved on for each piece, so no buffer is ever overrun or resized.
  void RenderBlock(void** inputs, void** outputs, int nFrames, BlockKind kind);
  void RenderPiece(void** inputs, void** outputs, int nFrames, BlockKind kind);
  void PrepareFloatBlock(float** inputs, float** outputs, int nFrames);
  // The host's outputs of a block that is not processed (one begun inside another): replacing
  // blocks give silence, an adding block adds nothing.
  void SilenceRefusedBlock(void** outputs, int nFrames, BlockKind kind);

  // ---- Dispatcher ----
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  VstIntPtr StringToParameter(int index, const char* text);
  VstIntPtr ProcessEvents(const VstEvents* events);
  VstIntPtr PinProperties(int index, VstPinProperties* pin, bool input);
  VstIntPtr SetSpeakerArrangement(const VstSpeakerArrangement* inputs, const VstSpeakerArrangement* outputs);
  VstIntPtr VendorSpecific(int index, VstIntPtr value, void* ptr, float opt);
  VstIntPtr CanDo(const char* question);
  VstIntPtr GetChunk(bool bank, void** data);
  VstIntPtr SetChunk(bool bank, VstIntPtr size, const void* data);
  bool ValidParam(int index) const { return index >= 0 && index < ParameterCount(); }

  // The frame of the host block at which the piece being processed starts (0 outside pieces).
  int mPieceOffset = 0;
  // Host pointers moved to a piece's start, one per channel, sized at construction.
  std::vector<void*> mPieceInputs;
  std::vector<void*> mPieceOutputs;
};

// The speaker arrangement type for a channel count: -1 for 0, mono, stereo, else user-defined.
VstInt32 SpeakerArrangementTypeFor(int channels);
