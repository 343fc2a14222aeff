// The AAX adapter: construction, the host's parameters, parameter traffic, rendering, the state
// chunk, transport and latency.
#include "adapters/aax/iplugaax.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "framework/igraphics.h"

namespace
{
// The host version given with "ProTools": nothing of this build reads it.
constexpr int kAaxHostVersion = 0;

// A real value cut toward zero to an int32 (limited to its range; NaN gives 0).
int32_t TruncToInt32(double v)
{
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

// The host parameter of one core parameter, or null for kinds the host does not see.
std::unique_ptr<AAX_IParameter> MakeHostParameter(const IPlugParameter* param, const char* id)
{
  const char* name = param->GetParamName();
  const char* unit = param->GetUnitLabel();  // read once: "" while the value has a display text
  std::unique_ptr<AAX_IParameter> host;
  uint32_t steps = 128;
  switch (param->mKind)
  {
    case kKindBool:
    case kKindChoice:
      steps = uint32_t(param->DisplayTextCount());
      [[fallthrough]];  // the same double parameter as a continuous one
    case kKindContinuous:
      host.reset(new AAX_CParameter<double>(
          id, name, param->mInitialValue,
          AAX_CIPlugTaperDelegate<double>(param->mRangeMin, param->mRangeMax, param->mCurveExponent),
          AAX_CUnitDisplayDelegateDecorator<double>(AAX_CNumberDisplayDelegate<double, 2, 0>(), unit),
          param->mAutomatable));
      break;
    case kKindInteger:
      host.reset(new AAX_CParameter<int32_t>(
          id, name, TruncToInt32(param->mInitialValue),
          AAX_CLinearTaperDelegate<int32_t, 0>(TruncToInt32(param->mRangeMin), TruncToInt32(param->mRangeMax)),
          AAX_CUnitDisplayDelegateDecorator<int32_t>(AAX_CNumberDisplayDelegate<int32_t, 2, 0>(), unit),
          param->mAutomatable));
      break;
    default:
      return nullptr;
  }
  host->SetNumberOfSteps(steps);
  host->SetType(kAAXParameterType_Continuous);
  return host;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// AAX_CIPlugParameters

AAX_CIPlugParameters::~AAX_CIPlugParameters() = default;

AAX_Result AAX_CIPlugParameters::ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t dataSize)
{
  if (field != kAaxFieldInstance) return AAX_CEffectParameters::ResetFieldData(field, data, dataSize);
  if (!data) return kAAXResult_NullObject;
  AAX_CIPlugParameters* self = this;
  if (dataSize < sizeof(self)) return kAAXResult_InvalidArgument;
  std::memcpy(data, &self, sizeof(self));
  return kAAXResult_Success;
}

// ---------------------------------------------------------------------------------------------
// Construction

IPlugAAX::IPlugAAX(IPlugCreateArgs createArgs, int nParams, const char* channelIOText, int nPresets,
                   const char* pluginName, const char* productName, const char* makerName, int versionCode,
                   int pluginCode, int makerCode, int latency, bool handlesMidi, bool savesChunks,
                   bool isInstrument, int sideChainChannelCount)
    : IPlugBase(nParams, channelIOText, nPresets, pluginName, productName, makerName, versionCode, pluginCode,
                makerCode, latency, handlesMidi, savesChunks, isInstrument, kApiAAX)
{
  // Calls out and editor entries hold a reference on the instance while they last.
  SetHostReferenceHook([](IPlugBase* plug, bool hold) {
    IPlugAAX* self = static_cast<IPlugAAX*>(plug);
    if (hold)
      self->AddRef();
    else
      self->Release();
  });
  LogTrace("IPlugAAX::IPlugAAX", __LINE__, "%s %s", pluginName ? pluginName : "", channelIOText ? channelIOText : "");
  ConnectInputChannels(0, InputChannelCount(), true);
  ConnectOutputChannels(0, OutputChannelCount(), true);
  snprintf(mAttachInputLine, sizeof(mAttachInputLine), "attach input buffers: 0 - %d\n", InputChannelCount());
  if (InputChannelCount() >= 1) CreateLatencyDelay();
  ChangeBlockSize(1024);
  SetHost("ProTools", kAaxHostVersion);
}

IPlugAAX::~IPlugAAX()
{
  SetHostReferenceHook(nullptr);
  // Deleted with the editor shown (a plain delete): the window closes while this adapter is whole.
  CloseEditorWindow();
  mParamIdStrings.ClearAndDelete();
}

AAX_Result IPlugAAX::Uninitialize()
{
  CloseEditorWindow();
  return AAX_CIPlugParameters::Uninitialize();
}

// ---------------------------------------------------------------------------------------------
// The host's parameters

AAX_Result IPlugAAX::EffectInit()
{
  // Leaving before the end (a failed allocation throws) takes back the identifiers and the
  // bypass pointer; the layer then deletes the host parameters already added.
  struct Undo
  {
    IPlugAAX* self;
    bool keep;
    ~Undo()
    {
      if (keep) return;
      self->mMasterBypassParam = nullptr;
      self->mParamIdStrings.ClearAndDelete();
    }
  } undo{this, false};

  {
    std::unique_ptr<AAX_IParameter> bypass(new AAX_CParameter<bool>(
        kAAXMasterBypassId, "Master Bypass", false, AAX_CBinaryTaperDelegate<bool>(),
        AAX_CBinaryDisplayDelegate<bool>("bypass", "on"), true));
    bypass->SetNumberOfSteps(2);
    bypass->SetType(kAAXParameterType_Discrete);
    // The manager owns it from the call on, and deletes it when it refuses it or cannot keep it:
    // it is the bypass only once the manager has it.
    AAX_IParameter* added = bypass.release();
    if (AddParameter(added) == kAAXResult_Success) mMasterBypassParam = added;
  }

  const int n = ParameterCount();
  for (int i = 0; i < n; ++i)
  {
    std::unique_ptr<TextBuffer> id(new TextBuffer);
    // Without its text the parameter would reach the host under "".
    if (!id->FormatText(32, "%i", i + 1) || !mParamIdStrings.Append(id.get())) throw std::bad_alloc();
    const char* idText = id.release()->GetText();
    if (std::unique_ptr<AAX_IParameter> host = MakeHostParameter(ParameterAt(i), idText))
      AddParameter(host.release());
  }

  // Nothing from here on throws: the core's rate changes only with a whole registration.
  float rate = 0.0f;
  AAX_IController* controller = Controller();
  // A rate the host cannot give (or gives as 0, negative or not finite) keeps the core's own.
  if (controller && controller->GetSampleRate(&rate) == kAAXResult_Success && std::isfinite(rate) && rate > 0.0f)
    ChangeSampleRate(double(rate));
  ResetProcessing();
  undo.keep = true;
  return kAAXResult_Success;
}

const char* IPlugAAX::ParamIdText(int paramIdx) const
{
  const TextBuffer* id = mParamIdStrings.ItemAt(paramIdx);
  return id ? id->GetText() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Parameter traffic

AAX_Result IPlugAAX::UpdateParameterNormalizedValue(const char* parameterId, double normalizedValue)
{
  AAX_IParameter* param = FindParameter(parameterId);
  if (!param) return kAAXResult_UnknownParameterId;
  // A value that is not a number changes nothing; one outside 0..1 is limited (by the host
  // parameter and by the core's host path alike).
  if (std::isnan(normalizedValue)) return kAAXResult_InvalidArgument;
  param->UpdateNormalizedValue(normalizedValue);

  // The identifier read as a number the way atoi reads it (0 without digits): "3" is parameter
  // index 2, "MasterBypassID" names none.
  int number = 0;
  const char* digits = parameterId;
  if (!ReadDecimal(digits, &number)) number = 0;
  const int index = number - 1;
  if (index >= 0 && index < ParameterCount()) SetParameterFromHost(index, normalizedValue);
  const AAX_Result result = mPacketDispatcher.SetDirty(parameterId, true);
  CountChange();
  return result;
}

void IPlugAAX::BeginInformHostOfParamChange(int paramIdx)
{
  HostCallScope scope(this);
  if (const char* id = ParamIdText(paramIdx)) TouchParameter(id);
}

void IPlugAAX::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  HostCallScope scope(this);
  if (const char* id = ParamIdText(paramIdx)) SetParameterNormalizedValue(id, normalizedValue);
}

void IPlugAAX::EndInformHostOfParamChange(int paramIdx)
{
  HostCallScope scope(this);
  if (const char* id = ParamIdText(paramIdx)) ReleaseParameter(id);
}

// ---------------------------------------------------------------------------------------------
// Rendering

void RenderBatchProc(IAaxRenderContext* const* first, IAaxRenderContext* const* last)
{
  if (!first || !last) return;
  for (IAaxRenderContext* const* it = first; it < last; ++it)
  {
    IAaxRenderContext* context = *it;
    if (!context || !context->mInstanceBlock) continue;
    AAX_CIPlugParameters* instance = nullptr;
    std::memcpy(&instance, context->mInstanceBlock, sizeof(instance));
    if (!instance) continue;
    try
    {
      instance->RenderBlock(context);
    }
    catch (...)
    {
      // Nothing here throws; should anything, the host's audio thread never sees it.
    }
  }
}

void IPlugAAX::RenderBlock(IAaxRenderContext* context)
{
  if (!context) return;
  PlugMutexLock lock(&mPlugMutex);
  AAX_IController* controller = Controller();
  // Rendering needs the host's controller (from Initialize) and a block of at least one frame;
  // anything else is left alone: no resize, no reset, nothing written.
  const int nFrames = context->mFrameCount ? *context->mFrameCount : 0;
  if (!controller || nFrames <= 0) return;

  bool bypassed = false;
  if (mMasterBypassParam) mMasterBypassParam->GetValueAsBool(&bypassed);

  AAX_EStemFormat inputFormat = kAAXStemFormat_None, outputFormat = kAAXStemFormat_None;
  controller->GetInputStemFormat(&inputFormat);
  controller->GetOutputStemFormat(&outputFormat);
  const int hostIn = AAX_StemFormatChannelCount(inputFormat);
  const int hostOut = AAX_StemFormatChannelCount(outputFormat);
  // Buffers the host announces but does not hand over.
  if ((hostIn > 0 && !context->mInputBuffers) || (hostOut > 0 && !context->mOutputBuffers)) return;
  if (BlockRunning())
  {
    // A block the host starts from inside ours (answering a transport call, say) would bind its
    // buffers over the running block's: its outputs are silenced and nothing else is touched.
    for (int i = 0; i < hostOut; ++i)
      if (float* out = context->mOutputBuffers[i]) std::memset(out, 0, sizeof(float) * size_t(nFrames));
    return;
  }

  if (mHandlesMidi && context->mMidiInputNode)
  {
    const AAX_CMidiStream* stream = context->mMidiInputNode->GetNodeBuffer();
    if (stream && stream->mBuffer)
    {
      for (uint32_t i = 0; i < stream->mBufferSize; ++i)
      {
        const AAX_CMidiPacket& packet = stream->mBuffer[i];
        IMidiMessage msg;
        msg.mFrameOffset = int32_t(packet.mTimestamp);
        msg.mStatusByte = packet.mData[0];
        msg.mDataByte1 = packet.mData[1];
        msg.mDataByte2 = packet.mData[2];
        HandleMidiMessage(&msg);
      }
    }
  }

  mHostTransport = context->mTransportNode ? context->mTransportNode->GetTransport() : nullptr;

  if (nFrames != mMaxBlockFrames) ChangeHostBlockSize(nFrames);
  BlockScope block(this);
  // Every scratch buffer starts the block silent: the channels the host leaves out read
  // silence, and an output the plug-in class leaves unwritten gives the host silence, never an
  // earlier block.
  SilenceScratchBuffers();
  ConnectInputChannels(0, InputChannelCount(), false);
  ConnectInputChannels(0, hostIn, true);
  TolvaneDiagWrite(mAttachInputLine);
  BindInputFloats(0, hostIn, context->mInputBuffers, nFrames);
  ConnectOutputChannels(0, hostOut, true);
  ConnectOutputChannels(hostOut, OutputChannelCount() - hostOut, false);
  BindOutputFloats(0, OutputChannelCount(), context->mOutputBuffers);
  if (bypassed)
    BypassFloats(nFrames);
  else
    ProcessFloats(nFrames);
}

// ---------------------------------------------------------------------------------------------
// State chunk

AAX_Result IPlugAAX::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId)
{
  if (!chunkId) return kAAXResult_NullObject;
  if (index != 0)
  {
    *chunkId = 0;
    return kAAXResult_ChunkIndexOutOfRange;
  }
  *chunkId = AAX_CTypeID(mPluginCode);
  return kAAXResult_Success;
}

AAX_Result IPlugAAX::GetChunkSize(AAX_CTypeID chunkId, uint32_t* size)
{
  if (!size) return kAAXResult_NullObject;
  *size = 0;
  if (chunkId != AAX_CTypeID(mPluginCode)) return kAAXResult_ForeignChunkId;
  IStateChunk state;
  // A state that cannot be made is a failure, not a size.
  if (!SaveState(&state)) return kAAXResult_ForeignChunkId;
  *size = uint32_t(state.GetSize());
  return kAAXResult_Success;
}

AAX_Result IPlugAAX::GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk)
{
  if (chunkId != AAX_CTypeID(mPluginCode)) return kAAXResult_ForeignChunkId;
  if (!chunk) return kAAXResult_NullObject;
  IStateChunk state;
  if (!SaveState(&state)) return kAAXResult_ForeignChunkId;
  chunk->fSize = state.GetSize();
  if (state.GetSize() > 0) std::memcpy(chunk->fData, state.GetData(), size_t(state.GetSize()));
  return kAAXResult_Success;
}

AAX_Result IPlugAAX::SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk)
{
  if (chunkId != AAX_CTypeID(mPluginCode)) return kAAXResult_ForeignChunkId;
  if (!chunk) return kAAXResult_NullObject;
  // A negative size describes no data: refused, nothing changes.
  if (chunk->fSize < 0) return kAAXResult_ForeignChunkId;
  // No more is read than the live state holds: the loader reads no further, and the host's
  // record is never read past what the state can use, whatever size it claims.
  IStateChunk live;
  if (!SaveState(&live)) return kAAXResult_ForeignChunkId;
  const int bytes = chunk->fSize < live.GetSize() ? chunk->fSize : live.GetSize();
  IStateChunk state;
  if (state.AppendBytes(chunk->fData, bytes) != bytes) return kAAXResult_InternalFailure;
  LoadState(&state, 0);  // a short chunk keeps the values it does not reach

  // The values are read under the instance lock (the editor and the audio thread write them
  // under it); the host hears of them outside it, since its automation may answer at once.
  const int n = ParameterCount();
  for (int i = 0; i < n; ++i)
  {
    const char* id = ParamIdText(i);
    if (!id) continue;
    double normalized;
    {
      PlugMutexLock lock(&mPlugMutex);
      normalized = ParameterAt(i)->GetValueNormalized();
    }
    SetParameterNormalizedValue(id, normalized);
  }
  {
    PlugMutexLock lock(&mPlugMutex);
    PushParamsToEditor();
  }
  CountChange();
  return kAAXResult_Success;
}

AAX_Result IPlugAAX::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual)
{
  if (!isEqual) return kAAXResult_NullObject;
  if (!chunk)
  {
    *isEqual = false;
    return kAAXResult_NullObject;
  }
  if (chunk->fChunkID != AAX_CTypeID(mPluginCode))
  {
    *isEqual = true;
    return kAAXResult_Success;
  }
  // Only the fSize bytes the record holds are compared; fewer than the state needs never match.
  // The live values are read under the instance lock, which their writers hold.
  PlugMutexLock lock(&mPlugMutex);
  *isEqual = MatchesState(reinterpret_cast<const unsigned char*>(chunk->fData), 0, chunk->fSize);
  return kAAXResult_Success;
}

// ---------------------------------------------------------------------------------------------
// Transport and latency

int IPlugAAX::GetHostSamplePosition()
{
  int64_t location = 0;
  if (!mHostTransport || mHostTransport->GetCurrentNativeSampleLocation(&location) != kAAXResult_Success) return 0;
  return int(int32_t(uint32_t(uint64_t(location))));
}

double IPlugAAX::GetHostTempo()
{
  double tempo = 0.0;
  if (!mHostTransport || mHostTransport->GetCurrentTempo(&tempo) != kAAXResult_Success) return 0.0;
  return tempo;
}

void IPlugAAX::GetHostTimeSignature(int* numerator, int* denominator)
{
  int32_t num = 0, den = 0;
  if (!mHostTransport || mHostTransport->GetCurrentMeter(&num, &den) != kAAXResult_Success) return;
  if (numerator) *numerator = num;
  if (denominator) *denominator = den;
}

void IPlugAAX::GetTransportInfo(ITransportInfo* info)
{
  AAX_ITransport* transport = mHostTransport;
  if (!info || !transport) return;
  const double ticksPerQuarter = double(kAAXTicksPerQuarter);
  double tempo = 0.0;
  if (transport->GetCurrentTempo(&tempo) == kAAXResult_Success) info->mBeatsPerMinute = tempo;
  bool playing = false;
  if (transport->IsTransportPlaying(&playing) == kAAXResult_Success) info->mTransportRunning = playing;
  int32_t num = 0, den = 0;
  if (transport->GetCurrentMeter(&num, &den) == kAAXResult_Success)
  {
    info->mMeterNumerator = num;
    info->mMeterDenominator = den;
  }
  int64_t ticks = 0;
  if (transport->GetCurrentTickPosition(&ticks) == kAAXResult_Success)
    info->mQuarterNotePosition = double(ticks) / ticksPerQuarter;
  int64_t location = 0;
  if (transport->GetCurrentNativeSampleLocation(&location) == kAAXResult_Success)
    info->mSamplePosition = double(location);
  bool looping = false;
  int64_t loopStart = 0, loopEnd = 0;
  if (transport->GetCurrentLoopPosition(&looping, &loopStart, &loopEnd) == kAAXResult_Success)
  {
    info->mLoopActive = looping;
    info->mLoopStartPosition = double(loopStart) / ticksPerQuarter;
    info->mLoopEndPosition = double(loopEnd) / ticksPerQuarter;
  }
}

void IPlugAAX::ChangeLatency(int samples)
{
  if (AAX_IController* controller = Controller()) controller->SetSignalLatency(samples);
  IPlugBase::ChangeLatency(samples);
}

// ---------------------------------------------------------------------------------------------
// Editor

void IPlugAAX::InformHostOfEditorResize(int width, int height)
{
  if (!mEditor) return;
  if (AAX_IViewContainer* container = mEditor->mHostViewContainer)
  {
    AAX_Point size;
    size.vert = float(height);
    size.horz = float(width);
    container->SetViewSize(size);
  }
  HandleEditorResized();
}

// ---------------------------------------------------------------------------------------------
// Creation

IPlugAAX* CreateUnderCreationLock(IPlugAAX* (*make)())
{
  static PlugMutex creationLock;
  PlugMutexLock lock(&creationLock);
  return make ? make() : nullptr;
}
