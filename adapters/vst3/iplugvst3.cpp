// The VST3 adapter: set-up, processing, controller side, state and host notifications.
#include "adapters/vst3/iplugvst3.h"
#include "adapters/vst3/iplugvst3view.h"
#include "framework/igraphics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Writes size bytes to the host's stream; true when it took them all. A host that leaves the
// count untouched is judged by its result alone.
bool WriteWhole(IBStream* stream, void* data, int32 size)
{
  int32 written = -1;
  return stream->write(data, size, &written) == kResultOk && (written == -1 || written == size);
}

// Host entries never let an exception through: each answers with a result code instead.
#define VST3_ENTRY_BEGIN try {
#define VST3_ENTRY_END(failure)                                                                                    \
  }                                                                                                                \
  catch (...) { return failure; }

} // namespace

SpeakerArrangement ArrangementForChannelCount(int channels)
{
  switch (channels)
  {
  case 1: return 0x80000;
  case 2: return 0x3;
  case 3: return 0x103;
  case 4: return 0xF00000;
  case 5: return 0x37;
  case 6: return 0x3F;
  default: return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Construction

IPlugVST3::IPlugVST3(IPlugCreateArgs createArgs, int nParams, const char* channelIoText, int nPresets,
                     const char* pluginName, const char* productName, const char* makerName, int versionCode,
                     int pluginCode, int makerCode, int latency, bool handlesMidi, bool savesChunks,
                     bool isInstrument, int sideChainChannelCount)
    : IPlugBase(nParams, channelIoText, nPresets, pluginName, productName, makerName, versionCode, pluginCode,
                makerCode, latency, handlesMidi, savesChunks, isInstrument, kApiVST3),
      mSideChainChannelCount(sideChainChannelCount)
{
  // Calls out and editor entries hold a reference on the instance while they last.
  SetHostReferenceHook([](IPlugBase* plug, bool hold) {
    IPlugVST3* self = static_cast<IPlugVST3*>(plug);
    if (hold)
      self->addRef();
    else
      self->release();
  });
  std::memset(&mProcessContextCopy, 0, sizeof(mProcessContextCopy));
  int nIn = InputChannelCount(), nOut = OutputChannelCount();
  mBlockInputPtrs.assign((size_t)(nIn > 0 ? nIn : 1), nullptr);
  mInputScratchHoldsAudio.assign((size_t)(nIn > 0 ? nIn : 1), 0);
  mBlockOutputPtrs.assign((size_t)(nOut > 0 ? nOut : 1), nullptr);

  ConnectInputChannels(0, nIn, true);
  ConnectOutputChannels(0, nOut, true);
  if (nIn >= 1)
    CreateLatencyDelay();

  NameInputBus(0, "Main Input");
  if (mSideChainChannelCount != 0)
    NameInputBus(1, "Aux Input");
  if (isInstrument)
  {
    for (int k = 0; 2 * k < nOut; ++k)
    {
      char name[32];
      std::snprintf(name, sizeof(name), "Output %i", k + 1);
      NameOutputBus(k, name);
    }
  }
  else
    NameOutputBus(0, "Output");
}

IPlugVST3::~IPlugVST3()
{
  SetHostReferenceHook(nullptr);
  // Deleted with the editor shown (a plain delete): the window closes while this adapter is whole.
  CloseEditorWindow();
  mEditorViews.freeStorage();
}

tresult PLUGIN_API IPlugVST3::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  TOLVANE_QUERY_FACE(iid, obj, IUnitInfo, this)
  TOLVANE_QUERY_FACE(iid, obj, IMidiMapping, this)
  return SingleComponentEffect::queryInterface(iid, obj);
}

bool IPlugVST3::isTypeOf(FClassID name, bool askBaseClass) const
{
  if (name && std::strcmp(name, "IPlugVST3") == 0)
    return true;
  return askBaseClass && SingleComponentEffect::isTypeOf(name, true);
}

bool IPlugVST3::IsPluginParamId(ParamID id) const
{
  int32 sid = (int32)id;
  return sid >= 0 && sid < ParameterCount() && ParameterAt(sid) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Initialisation and set-up

tresult PLUGIN_API IPlugVST3::initialize(FUnknown* context)
{
  VST3_ENTRY_BEGIN
  HostCallHold<IPlugVST3> self(this);
  tresult result = SingleComponentEffect::initialize(context);
  // Refused (already initialised and not terminated since): the call changes nothing. The host
  // name, the parameters and what a loaded state put into them stay as they are, and the
  // context is not asked for anything.
  if (result == kResultFalse)
    return result;

  // The host may answer the calls to its context by terminating this object (and initialising
  // it again): then that stands, and this call builds nothing and answers kResultFalse. The
  // context is held across its query; the name is asked and the query's reference given back
  // before anything is built.
  const ReentryGeneration::Stamp life = mLifeGeneration.Now();
  char name[128];
  bool named = false;
  if (context)
  {
    IHostApplication* app = nullptr;
    {
      HostCallHold<FUnknown> held(context);
      if (context->queryInterface(IHostApplication::iid.toTUID(), (void**)&app) != kResultOk)
        app = nullptr;
    }
    if (app && !mLifeGeneration.Moved(life))
    {
      String128 wide;
      std::memset(wide, 0, sizeof(wide));
      app->getName(wide);
      wide[127] = 0;
      NarrowText(wide, name, (int32)sizeof(name));
      named = true;
    }
    HostRefDrop(app);
    if (mLifeGeneration.Moved(life))
      return kResultFalse;
  }
  if (named)
    SetHost(name, 0);

  if (result == kResultOk)
  {
    tresult built = kInternalError;
    try
    {
      built = BuildBusesAndParameters();
    }
    catch (...)
    {
      built = kOutOfMemory;
    }
    if (built != kResultOk)
    {
      // Nothing half-built stays behind; the host releases the object after a failed initialize.
      removeAllBusses();
      parameters.removeAll();
      result = built;
    }
  }

  HandleHostIdentified();
  RecallPreset(0);
  // Terminated last, after a failed build: the release of the context calls out, and whatever
  // the host does from inside it stands.
  if (result != kResultOk)
    SingleComponentEffect::terminate();
  return result;
  VST3_ENTRY_END(kOutOfMemory)
}

tresult IPlugVST3::BuildBusesAndParameters()
{
  int nIn = InputChannelCount(), nOut = OutputChannelCount();
  auto busName = [](PointerList<TextBuffer>& names, int k, String128 out) {
    TextBuffer* t = names.ItemAt(k);
    WidenText(t ? t->GetText() : "", out, 128);
  };
  String128 name;

  int m = nIn - mSideChainChannelCount;
  if (m >= 1 && m <= 6)
  {
    busName(mInputBusNames, 0, name);
    if (!addAudioInput(name, ArrangementForChannelCount(m), kMain, BusInfo::kDefaultActive))
      return kOutOfMemory;
  }
  if (mActsAsInstrument)
  {
    for (int k = 0; 2 * k < nOut; ++k)
    {
      busName(mOutputBusNames, k, name);
      if (!addAudioOutput(name, 0x3, kMain, BusInfo::kDefaultActive))
        return kOutOfMemory;
    }
  }
  else
  {
    busName(mOutputBusNames, 0, name);
    if (!addAudioOutput(name, ArrangementForChannelCount(nOut), kMain, BusInfo::kDefaultActive))
      return kOutOfMemory;
  }
  if (mSideChainChannelCount != 0)
  {
    if (mSideChainChannelCount > 2)
      mSideChainChannelCount = 2;
    busName(mInputBusNames, 1, name);
    if (!addAudioInput(name, ArrangementForChannelCount(mSideChainChannelCount), kAux, 0))
      return kOutOfMemory;
  }
  if (mHandlesMidi)
  {
    WidenText("MIDI Input", name, 128);
    if (!addEventInput(name, 1, kMain, BusInfo::kDefaultActive))
      return kOutOfMemory;
  }
  return RegisterParameters();
}

tresult IPlugVST3::RegisterParameters()
{
  String128 title, units;
  auto add = [this](Parameter* p) { return parameters.addParameter(p) != nullptr; };

  if (PresetCount() >= 1)
  {
    WidenText("Preset", title, 128);
    WidenText("", units, 128);
    if (!add(new Parameter(title, kPresetParamId, units, 0.0, PresetCount(), ParameterInfo::kIsProgramChange,
                           kRootUnitId)))
      return kOutOfMemory;
  }
  if (!mActsAsInstrument)
  {
    WidenText("Bypass", title, 128);
    StringListParameter* bypass = new StringListParameter(
        title, kBypassParamId, nullptr, ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsBypass,
        kRootUnitId);
    String128 s;
    WidenText("off", s, 128);
    bool ok = bypass->appendString(s);
    WidenText("on", s, 128);
    ok = ok && bypass->appendString(s);
    if (!ok)
    {
      bypass->release();
      return kOutOfMemory;
    }
    if (!add(bypass))
      return kOutOfMemory;
  }

  int nParams = ParameterCount();
  for (int i = 0; i < nParams; ++i)
  {
    IPlugParameter* p = ParameterAt(i);
    if (!p || p->mKind == kKindNone)
      continue;

    // Unit: 0 for no group, else 1 + the position of the group among the distinct names.
    UnitID unit = kRootUnitId;
    const char* g = p->GetGroupName();
    if (g && g[0])
    {
      int count = mParamGroupNames.GetSize();
      for (int k = 0; k < count; ++k)
        if (std::strcmp(mParamGroupNames.ItemAt(k), g) == 0)
        {
          unit = k + 1;
          break;
        }
      if (unit == kRootUnitId)
      {
        if (!mParamGroupNames.Append(g))
          return kOutOfMemory;
        unit = mParamGroupNames.GetSize();
      }
    }

    int32 flags = p->mAutomatable ? ParameterInfo::kCanAutomate : 0;
    WidenText(p->GetParamName(), title, 128);
    WidenText(p->GetUnitLabel(), units, 128);
    if (p->mKind == kKindBool || p->mKind == kKindChoice)
    {
      StringListParameter* list = new StringListParameter(title, (ParamID)i, units, flags | ParameterInfo::kIsList, unit);
      int n = p->DisplayTextCount();
      for (int v = 0; v < n; ++v)
      {
        String128 s;
        const char* text = p->DisplayTextForValue(v);
        WidenText(text ? text : "", s, 128);
        if (!list->appendString(s))
        {
          list->release();
          return kOutOfMemory;
        }
      }
      if (!add(list))
        return kOutOfMemory;
    }
    else
    {
      RangeParameter* range = new RangeParameter(title, (ParamID)i, units, p->mRangeMin, p->mRangeMax,
                                                 p->mInitialValue, 0, flags, unit);
      range->setPrecision(p->mDecimals);
      if (!add(range))
        return kOutOfMemory;
    }
  }

  if (mHandlesMidi)
  {
    WidenText("MIDI CC", title, 128);
    WidenText("", units, 128);
    for (int j = 0; j < 128; ++j)
    {
      RangeParameter* cc =
          new RangeParameter(title, (ParamID)(nParams + j), units, 0, 127, 0, 0, ParameterInfo::kCanAutomate, 0);
      cc->setPrecision(1);
      if (!add(cc))
        return kOutOfMemory;
    }
  }
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::terminate()
{
  VST3_ENTRY_BEGIN
  HostCallHold<IPlugVST3> self(this);
  // An editor still shown closes while the host's handler is there to hear the end of a drag.
  // A host that answers that end by terminating the object or initialising it has the last
  // word: this call goes no further.
  const ReentryGeneration::Stamp life = mLifeGeneration.Now();
  CloseEditorWindow();
  if (mLifeGeneration.Moved(life))
    return kResultOk;
  // The host may have answered by showing the editor again and pressing a knob: the handler
  // heard that gesture begin, so it hears it end before it is let go. The window the host
  // showed stays (its call came last); each end is a call out, so the generation is read again
  // after each.
  for (IGraphics* editor = GetEditor(); editor && editor->OpenGestureParam() >= 0; editor = GetEditor())
  {
    editor->ReleaseControlCapture();
    editor->EndOpenGesture();
    if (mLifeGeneration.Moved(life))
      return kResultOk;
  }
  mEditorViews.removeAll();
  return SingleComponentEffect::terminate();
  VST3_ENTRY_END(kInternalError)
}

tresult PLUGIN_API IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                 int32 numOuts)
{
  VST3_ENTRY_BEGIN
  if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
    return kInvalidArgument;
  int nIn = InputChannelCount(), nOut = OutputChannelCount();
  ConnectInputChannels(0, nIn, false);
  ConnectOutputChannels(0, nOut, false);

  int ni = numIns > 0 ? SpeakerCount(inputs[0]) : 0;
  int no = numOuts > 0 ? SpeakerCount(outputs[0]) : 0;
  if (!LegalIO(ni, no))
    return kResultFalse;

  String128 name;
  AudioBus* in0 = static_cast<AudioBus*>(audioInputs.at(0));
  if (in0 && in0->getChannelCount() != ni)
  {
    audioInputs.removeAt(0);
    WidenText("Input", name, 128);
    addAudioInput(name, ArrangementForChannelCount(ni), kMain, BusInfo::kDefaultActive);
  }
  AudioBus* out0 = static_cast<AudioBus*>(audioOutputs.at(0));
  if (out0 && out0->getChannelCount() != no)
  {
    audioOutputs.removeAt(0);
    WidenText("Output", name, 128);
    addAudioOutput(name, ArrangementForChannelCount(no), kMain, BusInfo::kDefaultActive);
  }

  if (mSideChainChannelCount == 0)
    return numIns == 1 ? kResultOk : kResultFalse;
  if (numIns != 2)
    return kResultFalse;
  int s = SpeakerCount(inputs[1]);
  AudioBus* in1 = static_cast<AudioBus*>(audioInputs.at(1));
  if (in1 && in1->getChannelCount() != s)
  {
    audioInputs.removeAt(1);
    WidenText("Sidechain Input", name, 128);
    addAudioInput(name, ArrangementForChannelCount(s), kAux, 0);
  }
  return kResultOk;
  VST3_ENTRY_END(kOutOfMemory)
}

tresult PLUGIN_API IPlugVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
  return (symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64) ? kResultOk : kResultFalse;
}

uint32 PLUGIN_API IPlugVST3::getLatencySamples() { return (uint32)mReportedLatency; }
uint32 PLUGIN_API IPlugVST3::getTailSamples() { return (uint32)mTailSamples; }

tresult PLUGIN_API IPlugVST3::setupProcessing(ProcessSetup& setupRef)
{
  VST3_ENTRY_BEGIN
  ProcessSetup* setup = AddressOfArgument(setupRef);
  if (!setup)
    return kInvalidArgument;
  if (setup->symbolicSampleSize != kSample32 && setup->symbolicSampleSize != kSample64)
    return kResultFalse;
  if (setup->maxSamplesPerBlock < 0 || !std::isfinite(setup->sampleRate) || !(setup->sampleRate > 0.0))
    return kInvalidArgument;

  PlugMutexLock lock(&mPlugMutex);
  ChangeBlockSize(setup->maxSamplesPerBlock);
  if (mMaxBlockFrames != setup->maxSamplesPerBlock)
    return kOutOfMemory; // no scratch buffers: blocks are silenced until a set-up succeeds
  ChangeSampleRate(setup->sampleRate);
  // Bypass is left as it is: hosts set up processing after loading a state and at every change
  // of sample rate or block size, and what the host shows, the audio and the saved state must
  // keep agreeing.
  ResetProcessing();
  processSetup = *setup;
  return kResultOk;
  VST3_ENTRY_END(kOutOfMemory)
}

tresult PLUGIN_API IPlugVST3::setActive(TBool state)
{
  VST3_ENTRY_BEGIN
  HandleActivation(state != 0);
  return kResultOk;
  VST3_ENTRY_END(kInternalError)
}

// ---------------------------------------------------------------------------------------------
// Processing

tresult PLUGIN_API IPlugVST3::process(ProcessData& dataRef)
{
  ProcessData* data = AddressOfArgument(dataRef);
  if (!data)
    return kInvalidArgument;
  // The block's own sample size says what its buffers hold, whatever the set-up said: a host may
  // send 32-bit blocks after a 64-bit set-up and the other way round. A block of any other size
  // is refused before anything is read or written.
  const int32 sampleSize = data->symbolicSampleSize;
  if (sampleSize != kSample32 && sampleSize != kSample64)
    return kInvalidArgument;
  const bool doubles = sampleSize == kSample64;
  PlugMutexLock lock(&mPlugMutex);
  try
  {
    if (data->processContext)
      std::memcpy(&mProcessContextCopy, data->processContext, sizeof(ProcessContext));
    if (data->inputParameterChanges)
      ApplyParameterChanges(data->inputParameterChanges);
    if (mHandlesMidi && data->inputEvents)
      ApplyEvents(data->inputEvents, data->numSamples);

    int32 n = data->numSamples;
    if (n < 0)
      return kResultOk;
    if (n > mMaxBlockFrames)
    {
      // Longer than the set-up allows (or no set-up yet): the scratch buffers cannot hold it.
      SilenceBlockOutputs(*data, doubles);
      return kResultOk;
    }
    ConnectBlockInputs(*data, doubles);
    ConnectBlockOutputs(*data, doubles);
    if (mBypassActive)
    {
      if (doubles)
        BypassDoubles(n);
      else
        BypassFloats(n);
    }
    else
    {
      if (doubles)
        ProcessDoubles(n);
      else
        ProcessFloats(n);
    }
  }
  catch (...)
  {
  }
  return kResultOk;
}

void IPlugVST3::ApplyParameterChanges(IParameterChanges* changes)
{
  int32 count = changes->getParameterCount();
  int nParams = ParameterCount();
  for (int32 i = 0; i < count; ++i)
  {
    IParamValueQueue* queue = changes->getParameterData(i);
    if (!queue)
      continue;
    int32 points = queue->getPointCount();
    if (points <= 0)
      continue;
    int32 offset = 0;
    ParamValue value = 0.0;
    if (queue->getPoint(points - 1, offset, value) != kResultOk)
      continue;
    if (std::isnan(value))
      continue;
    value = Clamp01(value);
    int32 id = (int32)queue->getParameterId();

    if (id == (int32)kBypassParamId)
      mBypassActive = value > 0.5;
    else if (id == (int32)kPresetParamId)
      RecallPreset((int)(value * PresetCount()));
    else if (id >= 0 && id < nParams)
      SetParameterFromHost(id, value);
    else if (mHandlesMidi && id >= nParams && id - nParams < 128)
    {
      IMidiMessage msg;
      msg.FillControlChange(id - nParams, value, 0);
      HandleMidiMessage(&msg);
    }
  }
}

void IPlugVST3::ApplyEvents(IEventList* events, int32 numSamples)
{
  int32 count = events->getEventCount();
  int32 lastFrame = numSamples > 0 ? numSamples - 1 : 0;
  for (int32 i = 0; i < count; ++i)
  {
    Event e;
    std::memset(&e, 0, sizeof(e));
    if (events->getEvent(i, e) != kResultOk)
      continue;
    int32 offset = e.sampleOffset < 0 ? 0 : (e.sampleOffset > lastFrame ? lastFrame : e.sampleOffset);
    IMidiMessage msg;
    if (e.type == Event::kNoteOnEvent)
    {
      float velocity = (float)Clamp01(e.noteOn.velocity);
      msg.FillNoteOn(e.noteOn.pitch, (int)(velocity * 127.0f), offset, e.noteOn.channel);
    }
    else if (e.type == Event::kNoteOffEvent)
      msg.FillNoteOff(e.noteOff.pitch, offset, e.noteOff.channel);
    else
      continue;
    HandleMidiMessage(&msg);
  }
}

void IPlugVST3::ConnectBlockInputs(const ProcessData& data, bool doubles)
{
  int nIn = InputChannelCount();
  if (nIn <= 0)
    return;
  if (data.numInputs <= 0 || !data.inputs)
  {
    // Nothing from the host this block: every input reads its silent scratch buffer rather
    // than a buffer of an earlier block.
    ConnectInputChannels(0, nIn, false);
    ForgetStaleInputAudio(!doubles);
    return;
  }

  int side = mSideChainChannelCount;
  int mainCount = nIn - side;
  int used = 0;
  auto take = [&](const AudioBusBuffers& bus, bool active, int firstChannel, int count) {
    void** host = doubles ? (void**)bus.channelBuffers64 : (void**)bus.channelBuffers32;
    for (int ch = 0; ch < count; ++ch)
    {
      void* p = (active && host && ch < bus.numChannels) ? host[ch] : nullptr;
      ConnectInputChannels(firstChannel + ch, 1, p != nullptr);
      if (p)
        mBlockInputPtrs[(size_t)used++] = p;
    }
  };

  Bus* mainBus = audioInputs.at(0);
  take(data.inputs[0], mainBus && mainBus->isActive(), 0, mainCount);
  if (side > 0)
  {
    Bus* sideBus = audioInputs.at(1);
    bool sideActive = sideBus && sideBus->isActive() && data.numInputs > 1;
    if (sideActive)
      mSideChainWasActive = true;
    else if (mSideChainWasActive)
    {
      SilenceScratchBuffers();
      mSideChainWasActive = false;
    }
    if (sideActive)
      take(data.inputs[1], true, mainCount, side);
    else
      ConnectInputChannels(mainCount, side, false);
  }

  ForgetStaleInputAudio(!doubles);
  if (doubles)
    BindInputDoubles(0, nIn, reinterpret_cast<double**>(mBlockInputPtrs.data()));
  else
    BindInputFloats(0, nIn, reinterpret_cast<float**>(mBlockInputPtrs.data()), data.numSamples);
}

void IPlugVST3::ForgetStaleInputAudio(bool floats)
{
  int nIn = InputChannelCount();
  bool stale = false;
  for (int i = 0; i < nIn; ++i)
    if (!mInputChannelRecords.ItemAt(i)->mIsConnected && mInputScratchHoldsAudio[(size_t)i])
      stale = true;
  if (stale)
  {
    SilenceScratchBuffers();
    std::fill(mInputScratchHoldsAudio.begin(), mInputScratchHoldsAudio.end(), 0);
  }
  // On the float path a connected input's host audio is converted into its scratch buffer.
  if (floats)
    for (int i = 0; i < nIn; ++i)
      if (mInputChannelRecords.ItemAt(i)->mIsConnected)
        mInputScratchHoldsAudio[(size_t)i] = 1;
}

void IPlugVST3::ConnectBlockOutputs(const ProcessData& data, bool doubles)
{
  int nOut = OutputChannelCount();
  int k = 0;
  if (data.outputs && data.numOutputs > 0)
  {
    for (int32 j = 0; j < data.numOutputs && k < nOut; ++j)
    {
      const AudioBusBuffers& bus = data.outputs[j];
      int c = bus.numChannels > 0 ? bus.numChannels : 0;
      if (c > nOut - k)
        c = nOut - k;
      Bus* pbus = audioOutputs.at(j);
      bool active = pbus && pbus->isActive();
      void** host = doubles ? (void**)bus.channelBuffers64 : (void**)bus.channelBuffers32;
      int used = 0;
      for (int ch = 0; ch < c; ++ch)
      {
        void* p = (active && host) ? host[ch] : nullptr;
        ConnectOutputChannels(k + ch, 1, p != nullptr);
        if (p)
          mBlockOutputPtrs[(size_t)used++] = p;
      }
      if (c > 0)
      {
        if (doubles)
          BindOutputDoubles(k, c, reinterpret_cast<double**>(mBlockOutputPtrs.data()));
        else
          BindOutputFloats(k, c, reinterpret_cast<float**>(mBlockOutputPtrs.data()));
      }
      k += c;
    }
  }
  if (k < nOut)
    ConnectOutputChannels(k, nOut - k, false);
}

void IPlugVST3::SilenceBlockOutputs(const ProcessData& data, bool doubles)
{
  if (!data.outputs || data.numOutputs <= 0 || data.numSamples <= 0)
    return;
  for (int32 j = 0; j < data.numOutputs; ++j)
  {
    const AudioBusBuffers& bus = data.outputs[j];
    Bus* pbus = audioOutputs.at(j);
    if (!pbus || !pbus->isActive())
      continue;
    for (int32 ch = 0; ch < bus.numChannels; ++ch)
    {
      if (doubles)
      {
        if (bus.channelBuffers64 && bus.channelBuffers64[ch])
          std::memset(bus.channelBuffers64[ch], 0, sizeof(double) * (size_t)data.numSamples);
      }
      else if (bus.channelBuffers32 && bus.channelBuffers32[ch])
        std::memset(bus.channelBuffers32[ch], 0, sizeof(float) * (size_t)data.numSamples);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Controller side

tresult PLUGIN_API IPlugVST3::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
  VST3_ENTRY_BEGIN
  if (!string)
    return kInvalidArgument;
  if (!IsPluginParamId(id))
    return kResultFalse;
  char text[32];
  {
    PlugMutexLock lock(&mPlugMutex);
    ParameterAt((int)id)->FormatDisplayText(Clamp01(valueNormalized), true, text, true, (int)sizeof(text));
  }
  text[sizeof(text) - 1] = 0;
  WidenText(text, string, 128);
  return kResultOk;
  VST3_ENTRY_END(kInternalError)
}

ParamValue PLUGIN_API IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
  VST3_ENTRY_BEGIN
  if (!IsPluginParamId(id))
    return plainValue;
  if (std::isnan(plainValue))
    return 0.0;
  PlugMutexLock lock(&mPlugMutex);
  return Clamp01(ParameterAt((int)id)->NormalizeValue(plainValue));
  VST3_ENTRY_END(0.0)
}

ParamValue PLUGIN_API IPlugVST3::getParamNormalized(ParamID id)
{
  VST3_ENTRY_BEGIN
  PlugMutexLock lock(&mPlugMutex);
  if (id == kBypassParamId)
    return mBypassActive ? 1.0 : 0.0;
  if (IsPluginParamId(id))
    return ParameterAt((int)id)->GetValueNormalized();
  return 0.0;
  VST3_ENTRY_END(0.0)
}

tresult PLUGIN_API IPlugVST3::setParamNormalized(ParamID id, ParamValue value)
{
  VST3_ENTRY_BEGIN
  if (!IsPluginParamId(id))
    return kResultFalse;
  if (std::isnan(value))
    return kInvalidArgument;
  PlugMutexLock lock(&mPlugMutex);
  ParameterAt((int)id)->SetFromNormalized(Clamp01(value));
  return kResultOk;
  VST3_ENTRY_END(kInternalError)
}

int32 PLUGIN_API IPlugVST3::getUnitCount() { return mParamGroupNames.GetSize() + 1; }

tresult PLUGIN_API IPlugVST3::getUnitInfo(int32 unitIndex, UnitInfo& infoRef)
{
  UnitInfo* info = AddressOfArgument(infoRef);
  if (!info)
    return kInvalidArgument;
  if (unitIndex == 0)
  {
    info->id = kRootUnitId;
    info->parentUnitId = kNoParentUnitId;
    WidenText("Root Unit", info->name, 128);
    info->programListId = kNoProgramListId;
    return kResultOk;
  }
  if (unitIndex < 0 || unitIndex > mParamGroupNames.GetSize())
    return kResultFalse;
  info->id = unitIndex;
  info->parentUnitId = kRootUnitId;
  WidenText(mParamGroupNames.ItemAt(unitIndex - 1), info->name, 128);
  info->programListId = kNoProgramListId;
  return kResultOk;
}

int32 PLUGIN_API IPlugVST3::getProgramListCount() { return 0; }

tresult PLUGIN_API IPlugVST3::getProgramListInfo(int32 listIndex, ProgramListInfo& infoRef)
{
  ProgramListInfo* info = AddressOfArgument(infoRef);
  if (!info)
    return kInvalidArgument;
  if (listIndex != 0)
    return kResultFalse;
  info->id = (ProgramListID)kPresetParamId;
  WidenText("Factory Presets", info->name, 128);
  info->programCount = PresetCount();
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
{
  if (!name)
    return kInvalidArgument;
  if (listId != (ProgramListID)kPresetParamId)
    return kResultFalse;
  WidenText(PresetNameAt(programIndex), name, 128);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                          ParamID& idRef)
{
  ParamID* id = AddressOfArgument(idRef);
  if (!id)
    return kInvalidArgument;
  // Only the 128 controllers have parameters; aftertouch, pitch bend and the like map to none.
  if (!mHandlesMidi || midiControllerNumber < 0 || midiControllerNumber > 127)
    return kResultFalse;
  *id = (ParamID)(ParameterCount() + midiControllerNumber);
  return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// State: the parameter chunk followed by an int32 bypass flag

tresult PLUGIN_API IPlugVST3::getState(IBStream* state)
{
  VST3_ENTRY_BEGIN
  if (!state)
    return kInvalidArgument;
  PlugMutexLock lock(&mPlugMutex);
  IStateChunk chunk;
  if (!SaveState(&chunk))
    return kResultFalse;
  int32 size = chunk.GetSize();
  if (size > 0 && !WriteWhole(state, chunk.GetData(), size))
    return kResultFalse;
  int32 flag = mBypassActive ? 1 : 0;
  if (!WriteWhole(state, &flag, (int32)sizeof(flag)))
    return kResultFalse;
  return kResultOk;
  VST3_ENTRY_END(kOutOfMemory)
}

tresult PLUGIN_API IPlugVST3::setState(IBStream* state)
{
  VST3_ENTRY_BEGIN
  if (!state)
    return kInvalidArgument;
  PlugMutexLock lock(&mPlugMutex);

  // At most the bytes of one saved state are read, the parameter chunk and the flag, so a host
  // stream that holds more than ours is never read past our end.
  int need;
  {
    IStateChunk probe;
    if (!SaveState(&probe))
      return kResultFalse;
    need = probe.GetSize() + (int)sizeof(int32);
  }

  IStateChunk chunk;
  unsigned char portion[128];
  bool acceptsFailedReads = GetHostKind() == kHostWaveLab;
  while (chunk.GetSize() < need)
  {
    int32 want = need - chunk.GetSize();
    if (want > (int32)sizeof(portion))
      want = (int32)sizeof(portion);
    int32 got = 0;
    tresult r = state->read(portion, want, &got);
    if (got <= 0)
      break;
    if (got > want)
      got = want;
    if (r != kResultOk && !acceptsFailedReads)
      break; // a failed read's bytes are dropped; what came before is loaded
    int before = chunk.GetSize();
    if (chunk.AppendBytes(portion, got) != before + got)
      return kResultFalse;
  }

  // What arrived is loaded: a stream cut short sets the parameters it holds. The flag is taken
  // from the bytes already read, never from a second pass over the stream; without it the load
  // is reported as incomplete and the bypass and the editor stay as they were.
  int pos = LoadState(&chunk, 0);
  int32 flag = 0;
  if (pos < 0 || chunk.ReadValueAt(&flag, pos) < 0)
    return kResultFalse;
  mBypassActive = flag != 0;
  PushParamsToEditor();
  return kResultOk;
  VST3_ENTRY_END(kOutOfMemory)
}

// ---------------------------------------------------------------------------------------------
// Views

IPlugView* PLUGIN_API IPlugVST3::createView(FIDString name)
{
  VST3_ENTRY_BEGIN
  if (!name || std::strcmp(name, ViewType::kEditor) != 0)
    return nullptr;
  IPlugVST3View* view = new IPlugVST3View(this);
  if (!mEditorViews.append(view))
  {
    view->release();
    return nullptr;
  }
  return static_cast<IPlugView*>(view);
  VST3_ENTRY_END(nullptr)
}

void IPlugVST3::RemoveEditorView(IPlugVST3View* view) { mEditorViews.remove(view); }

void IPlugVST3::InformHostOfEditorResize(int width, int height)
{
  IPlugVST3View* view = FirstEditorView();
  if (!GetEditor() || !view || !view->getFrame())
    return;
  view->mAwaitingResize = true;
  ViewRect r{0, 0, width, height};
  view->getFrame()->resizeView(static_cast<IPlugView*>(view), &r);
}

// ---------------------------------------------------------------------------------------------
// Host notifications and transport

void IPlugVST3::BeginInformHostOfParamChange(int paramIdx)
{
  LogTrace("IPlugVST3::BeginInformHostOfParamChange", __LINE__, "%d", paramIdx);
  HostCallScope scope(this);
  beginEdit((ParamID)paramIdx);
}

void IPlugVST3::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  LogTrace("IPlugVST3::InformHostOfParamChange", __LINE__, "%d:%f", paramIdx, normalizedValue);
  HostCallScope scope(this);
  performEdit((ParamID)paramIdx, normalizedValue);
}

void IPlugVST3::EndInformHostOfParamChange(int paramIdx)
{
  LogTrace("IPlugVST3::EndInformHostOfParamChange", __LINE__, "%d", paramIdx);
  HostCallScope scope(this);
  endEdit((ParamID)paramIdx);
}

void IPlugVST3::ChangeLatency(int samples)
{
  IPlugBase::ChangeLatency(samples);
  // The handler is held across its query; the face the query answers holds its own reference.
  HostCallHold<IComponentHandler> handler(getComponentHandler());
  if (!handler.Get())
    return;
  IComponentHandler* h = nullptr;
  if (handler.Get()->queryInterface(IComponentHandler::iid.toTUID(), (void**)&h) == kResultOk && h)
  {
    h->restartComponent(kLatencyChanged);
    h->release();
  }
}

void IPlugVST3::ShowHostParamMenu(int paramIdx, int x, int y)
{
  HostCallHold<IComponentHandler> handler(getComponentHandler());
  if (!handler.Get() || !FirstEditorView())
    return;
  IComponentHandler3* h3 = nullptr;
  if (handler.Get()->queryInterface(IComponentHandler3::iid.toTUID(), (void**)&h3) != kResultOk || !h3)
    return;
  // The view is looked up again after the query: the host may have let go of it from inside.
  IPlugVST3View* view = FirstEditorView();
  if (!view)
  {
    h3->release();
    return;
  }
  ParamID id = (ParamID)paramIdx;
  IContextMenu* menu = h3->createContextMenu(static_cast<IPlugView*>(view), &id);
  if (menu)
  {
    menu->popup(x, y);
    menu->release();
  }
  h3->release();
}

bool IPlugVST3::HostRendersOffline() { return processSetup.processMode == kOffline; }

int IPlugVST3::GetHostSamplePosition() { return (int)(int32)(uint32)(uint64)mProcessContextCopy.projectTimeSamples; }

double IPlugVST3::GetHostTempo() { return mProcessContextCopy.tempo; }

void IPlugVST3::GetHostTimeSignature(int* numerator, int* denominator)
{
  if (numerator)
    *numerator = mProcessContextCopy.timeSigNumerator;
  if (denominator)
    *denominator = mProcessContextCopy.timeSigDenominator;
}

void IPlugVST3::GetTransportInfo(ITransportInfo* info)
{
  if (!info)
    return;
  const ProcessContext& c = mProcessContextCopy;
  info->mBeatsPerMinute = c.tempo;
  info->mSamplePosition = (double)c.projectTimeSamples;
  info->mQuarterNotePosition = c.projectTimeMusic;
  info->mBarStartPosition = c.barPositionMusic;
  info->mLoopStartPosition = c.cycleStartMusic;
  info->mLoopEndPosition = c.cycleEndMusic;
  info->mMeterNumerator = c.timeSigNumerator;
  info->mMeterDenominator = c.timeSigDenominator;
  info->mTransportRunning = (c.state & ProcessContext::kPlaying) != 0;
  info->mLoopActive = (c.state & ProcessContext::kCycleActive) != 0;
}
