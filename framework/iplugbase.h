#pragma once
// The format-independent plug-in object. Every adapter (VST3, AAX, VST2, and the test adapter
// IPlugTest) derives from IPlugBase, and the plug-in class derives from the adapter of its build.
// It holds the plug-in's fixed description, its parameters and preset slots, its audio connection
// records, the attached editor and the per-instance lock.

#include <atomic>
#include <cstdint>

#include "platform/common/hostcall.h"
#include "framework/iplugassert.h"
#include "framework/iplugdiag.h"
#include "framework/iplugparam.h"
#include "framework/iplugstructs.h"
#include "framework/iplugutil.h"

class IGraphics;

// Size of the plug-in, product and maker name fields (127 characters and a terminator).
constexpr int kPlugNameSize = 128;
// Size of a preset slot's name field (255 characters and a terminator).
constexpr int kPresetNameSize = 256;
// The two little-endian words that open a VST2 program or bank chunk: the magic 'pfft' and the
// format version.
constexpr int32_t kChunkHeaderMagic = 0x70666674;
constexpr int32_t kChunkHeaderVersion = 0x00010000;

// One input channel's connection record.
struct IInputChannel
{
  bool mIsConnected = false;
  double** mDataSlot = nullptr;  // the channel's entry in IPlugBase::mInputPointers
  GrowBuffer mScratch{4096};     // mMaxBlockFrames doubles
  TextBuffer mChannelLabel;
};

// One output channel's connection record.
struct IOutputChannel
{
  bool mIsConnected = false;
  double** mDataSlot = nullptr;  // the channel's entry in IPlugBase::mOutputPointers
  float* mFloatOutput = nullptr; // the host's 32-bit buffer of the current block
  GrowBuffer mScratch{4096};
  TextBuffer mChannelLabel;
};

// Keeps bypassed audio aligned with the reported latency.
struct LatencyDelayLine
{
  GrowBuffer mHistory{4096};  // mDelayFrames doubles per input channel, channel after channel
  int32_t mWritePosition = 0;
  int32_t mInputCount = 0;
  int32_t mOutputCount = 0;
  int32_t mDelayFrames = 0;
};

// One preset slot.
struct IPresetEntry
{
  bool mIsFilled = false;
  char mPresetName[kPresetNameSize] = "empty";
  IStateChunk mStateData;
};

class IPlugBase;

// The scope of one host block: BeginBlock on entry (Entered() tells whether the block may run),
// EndBlock on every way out.
class BlockScope
{
public:
  explicit BlockScope(IPlugBase* plug);
  ~BlockScope();
  BlockScope(const BlockScope&) = delete;
  BlockScope& operator=(const BlockScope&) = delete;
  bool Entered() const { return mEntered; }

private:
  IPlugBase* mPlug;
  bool mEntered;
};

// The scope of one call out to the host, or of an entry from the host or the window system that
// may make one (see platform/common/hostcall.h): while any is under way on an instance, a request to
// let the instance go (IPlugBase::DeleteWhenCallsReturn) waits, and the outermost scope's end
// deletes it. Nothing may touch the instance after a scope of its own ends. Safe from any
// thread; allocates nothing and waits on nothing.
class HostCallScope
{
public:
  explicit HostCallScope(IPlugBase* plug);
  ~HostCallScope();
  HostCallScope(const HostCallScope&) = delete;
  HostCallScope& operator=(const HostCallScope&) = delete;

  // For tests: called at the end of every scope that does not delete its instance, right after
  // the scope gave back its part, with nothing of the instance read since; a test puts another
  // thread's DeleteWhenCallsReturn there. Null (the default): nothing is called.
  using HostCallScopeEndHook = void (*)(IPlugBase* plug);
  static void SetEndHookForTesting(HostCallScopeEndHook hook);

private:
  IPlugBase* mPlug;
  static inline std::atomic<HostCallScopeEndHook> sEndHook{nullptr};
};

class IPlugBase
{
public:
  IPlugBase(int nParams, const char* channelIOText, int nPresets, const char* pluginName,
            const char* productName, const char* makerName, int versionCode, int pluginCode,
            int makerCode, int latency, bool handlesMidi, bool savesChunks, bool isInstrument,
            PluginApiKind apiKind);
  IPlugBase(const IPlugBase&) = delete;
  IPlugBase& operator=(const IPlugBase&) = delete;

  // ---- Virtual operations, in slot order ----
  virtual ~IPlugBase();
  // Processing hooks of the plug-in class. The base reset and parameter handler take the
  // instance lock and release it at once.
  virtual void ResetProcessing();
  virtual void HandleParamChange(int paramIdx, ParamChangeSource source);
  // Base: copies input i to output i for i below both channel counts, zeroes the other outputs.
  virtual void ProcessAudio(double** inputs, double** outputs, int nFrames);
  virtual void HandleEditorOpened() {}
  virtual void HandleEditorClosed() {}
  virtual void ReservedPlugHook() {}
  virtual void HandleActivation(bool active);
  // MIDI: the base passes short messages on to SendMidiToHost and drops system-exclusive ones.
  virtual void HandleMidiMessage(IMidiMessage* msg);
  virtual void HandleSysExMessage(ISysExMessage* msg) {}
  // name must hold at least one byte; the base writes "" and answers false.
  virtual bool DescribeMidiNote(int noteNumber, char* name);
  // Saved state: the parameter chunk, one little-endian double per parameter.
  virtual bool SaveState(IStateChunk* chunk);
  virtual int LoadState(IStateChunk* chunk, int startPos);
  // Whether the dataBytes bytes at data hold the current values, starting at value index startPos
  // (counted in 8-byte values). Data too short for every parameter never matches.
  virtual bool MatchesState(const unsigned char* data, int startPos, int dataBytes);
  virtual void HandleEditorResized() {}
  virtual bool ReservedPlugQuery() { return false; }
  virtual void HandleHostIdentified() {}
  virtual void ShowHostParamMenu(int paramIdx, int x, int y) {}
  // From the editor: sets the parameter, tells the host, then HandleParamChange (kChangeFromEditor).
  virtual void SetParameterFromGUI(int paramIdx, double normalizedValue);
  // From the host: sets the parameter (NaN ignored, limited to 0..1), hands it to the editor's
  // controls, then HandleParamChange (kChangeFromHost). Every adapter's host path goes through it.
  void SetParameterFromHost(int paramIdx, double normalizedValue);
  virtual void BeginInformHostOfParamChange(int paramIdx) = 0;
  virtual void InformHostOfParamChange(int paramIdx, double normalizedValue) = 0;
  virtual void EndInformHostOfParamChange(int paramIdx) = 0;
  virtual void RequestHostDisplayUpdate() = 0;
  virtual bool HostRendersOffline() { return false; }
  virtual int GetHostSamplePosition() = 0;
  virtual double GetHostTempo() = 0;
  virtual void GetHostTimeSignature(int* numerator, int* denominator) = 0;
  virtual void GetTransportInfo(ITransportInfo* info) = 0;
  virtual HostKind GetHostKind() { return mHostKind; }
  virtual PluginApiKind GetPluginApiKind() { return mApiKind; }
  virtual void InformHostOfEditorResize(int width, int height) = 0;
  virtual void AdaptToHost() {}
  // Hands every parameter to the editor, has it make its drawing bitmaps and owns it from then on.
  virtual void AttachEditor(IGraphics* editor);
  // Reports samples (0 for less) as the latency and gives the bypass delay line (when there is
  // one) that length. Safe while blocks run on another thread: the new line is made outside the
  // instance lock and takes over under it, between two blocks. It allocates: not for the audio
  // thread. The adapters tell the host, outside the lock.
  virtual void ChangeLatency(int samples);
  virtual bool SendMidiToHost(IMidiMessage* msg) = 0;
  virtual bool SendSysExToHost(ISysExMessage* msg) { return false; }
  virtual bool SerializeParamValues(IStateChunk* chunk);
  virtual int UnserializeParams(IStateChunk* chunk, int startPos);
  virtual void PushParamsToEditor();
  virtual void MarkStateChanged() {}
  virtual void HandlePresetsChanged() {}
  virtual void ChangeBlockSize(int frames);

  // ---- Description, parameters, host ----
  bool LegalIO(int nIn, int nOut) const;
  void SetHost(const char* hostName, int hostVersionCode);
  // The version code as stored (0xMMMMmmbb), or with decimal set as major * 10000 + minor * 100 +
  // bugfix (10100 for 1.1.0).
  int VersionNumber(bool decimal) const;
  // HandleParamChange (i, source) for every parameter, in index order.
  void AnnounceAllParams(ParamChangeSource source);
  void ChangeSampleRate(double rate) { mSampleRateHz = rate; }
  IPlugParameter* ParameterAt(int index) const { return mParameters.ItemAt(index); }
  int ParameterCount() const { return mParameters.GetSize(); }
  int PresetCount() const { return mPresetSlots.GetSize(); }
  int InputChannelCount() const { return mInputChannelRecords.GetSize(); }
  int OutputChannelCount() const { return mOutputChannelRecords.GetSize(); }
  IGraphics* GetEditor() const { return mEditor; }
  // Closes the editor's window while the whole instance still exists: a gesture still open ends
  // (the host hears its end) and the window goes; the editor object stays. Every way an instance
  // goes passes through it first: the adapters before they let the object go, and their
  // destructors for an instance that is simply deleted.
  void CloseEditorWindow();
  // Lets the instance go: deleted at once, or, when a call out to the host (or an entry that
  // makes one, HostCallScope) is under way on it, when the outermost such scope ends. A host
  // may close the instance from inside a call we made to it; the caller still on the stack
  // finds the instance whole until it returns. Whichever thread's scope ends last deletes it,
  // and no scope touches the instance after giving back its part. An instance the host counts
  // references on (SetHostReferenceHook) goes by its last reference instead: its scopes drop
  // theirs after giving back their part, so it is let go this way only on the thread of its
  // scopes.
  static void DeleteWhenCallsReturn(IPlugBase* plug);
  // Whether a HostCallScope is under way on the instance.
  bool HostCallsUnderWay() const
  {
    return (mHostCalls.load(std::memory_order_acquire) & ~(kHostCallDeleting | kHostCallDeletePending)) != 0;
  }
  // For an instance the host counts references on: takes (hold) or drops one reference. Every
  // HostCallScope holds one while it lasts, so the host's last release from inside a call
  // deletes the instance only when the scope ends. The adapter sets it in its constructor and
  // clears it first thing in its destructor.
  using HostReferenceHook = void (*)(IPlugBase* plug, bool hold);
  void SetHostReferenceHook(HostReferenceHook hook) { mHostReferenceHook = hook; }

  // Trace hook ("IPlugBase::UnserializeParams", line, format...): produces no output.
  static void LogTrace(const char* function, int line, const char* format, ...) TOLVANE_PRINTF_LIKE(3, 4) {}

  // ---- Host blocks (under the instance lock) ----
  // An adapter runs each host block between BeginBlock and EndBlock (BlockScope). A host may
  // answer one of the calls we make during a block (time, transport, MIDI wish) by calling
  // straight back into the instance on the same thread, which the recursive lock lets in. So
  // that a block finishes on the buffers and connections it started with, a change of the block
  // size or of the connected channels made then waits until the block ends, and a block begun
  // inside another is refused: BeginBlock answers false, and the caller processes nothing.
  bool BeginBlock();
  // Ends the block and makes the changes that waited for it: connections first, then the size.
  void EndBlock();
  bool BlockRunning() const { return mBlockRunning; }
  // The host's maximum block size: the scratch buffers are resized (when the new size cannot be
  // had the previous one stays) and the processing reset. A size below 1 is not taken.
  void ChangeHostBlockSize(int frames);
  // Connects the first nIn inputs and the first nOut outputs and disconnects the others (a
  // negative count leaves that side alone); inputs that are not connected read silence.
  void ConnectLeadingChannels(int nIn, int nOut);
  // Zeroes the scratch buffers of the inputs that are not connected, so that they read silence
  // rather than audio converted into them while they were.
  void SilenceDisconnectedInputs();

  // ---- Audio connection and processing (called under the instance lock) ----
  void ConnectInputChannels(int first, int count, bool connected);
  void ConnectOutputChannels(int first, int count, bool connected);
  void BindInputDoubles(int first, int count, double** buffers);
  void BindInputFloats(int first, int count, float** buffers, int nFrames);
  void BindOutputDoubles(int first, int count, double** buffers);
  void BindOutputFloats(int first, int count, float** buffers);
  // A block of 0 frames or less does nothing; a block longer than mMaxBlockFrames is not
  // processed: the host's outputs of that block are silenced instead.
  void ProcessDoubles(int nFrames);
  void ProcessFloats(int nFrames);
  // As ProcessFloats, but each connected output's result is added to what the host's float
  // buffer already holds; outputs that are not connected are left untouched.
  void ProcessFloatsAdding(int nFrames);
  void BypassDoubles(int nFrames);
  void BypassFloats(int nFrames);
  // For hosts that can only feed two channels: the inputs from the third on are disconnected
  // (their entries read their scratch buffers), and so are the outputs from the third on (they
  // take no host buffer). No channel record is removed.
  void RestrictToStereo();
  // Zeroes the scratch buffer of every input and every output channel.
  void SilenceScratchBuffers();
  static void CopyDoublesToFloats(float* dest, const double* src, int count);
  // Makes the bypass delay line (when the plug-in has inputs and has none yet), sized for the
  // current latency. Returns whether one exists afterwards.
  bool CreateLatencyDelay();
  void NameInputBus(int bus, const char* name);
  void NameOutputBus(int bus, const char* name);

  // ---- Presets ----
  void StoreDefaultPresets(const char* name, int count);
  bool RecallPreset(int index);
  const char* PresetNameAt(int index) const;
  // Preset-bank operations used by the VST2 build.
  void ModifyCurrentPreset(const char* name = nullptr);
  bool SerializePresets(IStateChunk* chunk);
  int UnserializePresets(IStateChunk* chunk, int position);
  void FillEmptyPresets();
  // The chunk header: WriteChunkHeader empties chunk and appends the magic and the version.
  // ReadChunkHeader answers the version of a header at *position and moves *position past it;
  // without the magic it answers 0 and leaves *position; a magic without its version word
  // answers 0 and sets *position to -1.
  static void WriteChunkHeader(IStateChunk* chunk);
  static int ReadChunkHeader(IStateChunk* chunk, int* position);

  // ---- Data (fields in order) ----
  PointerList<IChannelConfig> mChannelConfigs;
  PlugMutex mPlugMutex;
  char mPluginName[kPlugNameSize] = {};
  char mProductTitle[kPlugNameSize] = {};
  char mMakerName[kPlugNameSize] = {};
  int32_t mPluginCode = 0;
  int32_t mMakerCode = 0;
  int32_t mVersionCode = 0;
  PluginApiKind mApiKind = kApiVST3;
  HostKind mHostKind = kHostUninit;
  int32_t mHostVersionCode = 0;
  bool mSavesChunks = false;
  bool mActsAsInstrument = false;
  bool mHandlesMidi = false;
  bool mBypassActive = false;
  int32_t mActivePresetIndex = 0;
  double mSampleRateHz = 44100.0;
  int32_t mMaxBlockFrames = 0;
  int32_t mReportedLatency = 0;
  int32_t mTailSamples = 0;
  LatencyDelayLine* mLatencyDelay = nullptr;
  PointerList<const char, false> mParamGroupNames;
  IGraphics* mEditor = nullptr;
  PointerList<IPlugParameter> mParameters;
  PointerList<IPresetEntry> mPresetSlots;
  GrowBuffer mInputPointers{4096};   // double* per input channel: what ProcessAudio receives
  GrowBuffer mOutputPointers{4096};  // double* per output channel
  PointerList<IInputChannel> mInputChannelRecords;
  PointerList<IOutputChannel> mOutputChannelRecords;
  PointerList<TextBuffer> mInputBusNames;
  PointerList<TextBuffer> mOutputBusNames;

private:
  friend class HostCallScope;
  // Host call scopes under way (kHostCallScopeStep each) and a deletion that waits for the last
  // of them to end (kHostCallDeletePending), in one word: a scope's end gives back its part and
  // learns whether it is the one to delete in one step, so no two parties decide apart. The
  // scope that deletes leaves only kHostCallDeleting: the scopes of the destructor's own calls
  // out count from there and never see a deletion waiting.
  static constexpr uint32_t kHostCallDeletePending = 1;
  static constexpr uint32_t kHostCallScopeStep = 2;
  static constexpr uint32_t kHostCallDeleting = 0x80000000u;
  std::atomic<uint32_t> mHostCalls{0};
  HostReferenceHook mHostReferenceHook = nullptr;
  // Moves on whenever another editor is attached.
  ReentryGeneration mEditorGeneration;

  // The host block under way, and the changes that wait for its end (-1: none).
  bool mBlockRunning = false;
  int32_t mDeferredBlockFrames = -1;
  int32_t mDeferredInputs = -1;
  int32_t mDeferredOutputs = -1;

  // Sets parameter paramIdx from a normalised value from outside (NaN refused, limited to 0..1)
  // and gives the value stored in *stored; false, with nothing changed, for a bad index or NaN.
  // The caller holds the instance lock.
  bool StoreNormalizedValue(int paramIdx, double normalizedValue, double* stored);
  void DeleteEditor();
  // Points every null entry at its channel's scratch buffer; false when some entry stays null.
  bool EntriesReady();
  // Silences the host outputs of a block that cannot be processed.
  void SilenceHostOutputs(int nFrames, bool floats);
  void CopyScratchToFloatOutputs(int nFrames);
  void RunBypass(int nFrames);
};
