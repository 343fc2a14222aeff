// The VST2 plug-in object: its effect record, the creation path and the adaptation to the host.
#include "adapters/vst2/iplugvst.h"

#include <cstring>
#include <new>

#include "framework/igraphics.h"

// Maps a channel count to a speaker arrangement type: 0, 1 and 2 get their own types, and any
// other count (negative ones included) is user-defined, so 6 channels gives
// kSpeakerArrUserDefined.
VstInt32 SpeakerArrangementTypeFor(int channels)
{
  switch (channels)
  {
  case 0:
    return kSpeakerArrEmpty;
  case 1:
    return kSpeakerArrMono;
  case 2:
    return kSpeakerArrStereo;
  default:
    return kSpeakerArrUserDefined;
  }
}

namespace
{
// The process-wide creation lock: made on first use (thread-safe), gone when the library unloads.
PlugMutex& CreationLock()
{
  static PlugMutex lock;
  return lock;
}

void DescribeArrangement(VstSpeakerArrangement* arrangement, int channels)
{
  // The whole arrangement is zeroed before the count and type are set, so its speaker entries hold
  // no leftover bytes.
  memset(arrangement, 0, sizeof(*arrangement));
  arrangement->numChannels = channels;
  arrangement->type = SpeakerArrangementTypeFor(channels);
}
}  // namespace

IPlugVST::IPlugVST(IPlugCreateArgs args, int nParams, const char* channelIOText, int nPresets, const char* pluginName,
                   const char* productName, const char* makerName, int versionCode, int pluginCode, int makerCode,
                   int latency, bool handlesMidi, bool savesChunks, bool isInstrument)
    : IPlugBase(nParams, channelIOText, nPresets, pluginName, productName, makerName, versionCode, pluginCode,
                makerCode, latency, handlesMidi, savesChunks, isInstrument, kApiVST2),
      mEditorExtent{0, 0, 0, 0},
      mAudioMaster(args.mHostCallback)
{
  LogTrace("IPlugVST::IPlugVST", __LINE__, "%s", mPluginName);

  // Zeroing first leaves every record entry that is not set below at zero.
  memset(&mEffect, 0, sizeof(mEffect));
  mEffect.magic = kEffectMagic;
  mEffect.dispatcher = VSTDispatcher;
  mEffect.process = VSTRenderAdding;
  mEffect.setParameter = VSTApplyParameter;
  mEffect.getParameter = VSTGetParameter;
  mEffect.numPrograms = PresetCount();
  mEffect.numParams = ParameterCount();
  mEffect.numInputs = InputChannelCount();
  mEffect.numOutputs = OutputChannelCount();
  mEffect.flags = effFlagsCanReplacing | effFlagsCanDoubleReplacing;
  if (mSavesChunks) mEffect.flags |= effFlagsProgramChunks;
  if (LegalIO(1, -1)) mEffect.flags |= effFlagsCanMono;
  if (mActsAsInstrument) mEffect.flags |= effFlagsIsSynth;
  mEffect.initialDelay = mReportedLatency;
  mEffect.ioRatio = 1.0f;
  // FromEffect finds the adapter through this pointer, and the destructor clears it so that later
  // calls on the record find no object.
  mEffect.object = this;
  mEffect.uniqueID = mPluginCode;
  mEffect.version = VersionNumber(true);
  mEffect.processReplacing = VSTRenderFloats;
  mEffect.processDoubleReplacing = VSTRenderDoubles;

  DescribeArrangement(&mInputArrangement, InputChannelCount());
  DescribeArrangement(&mOutputArrangement, OutputChannelCount());

  // All channels start connected, and the block size is 1024 until the host announces one.
  ConnectInputChannels(0, InputChannelCount(), true);
  ConnectOutputChannels(0, OutputChannelCount(), true);
  ChangeBlockSize(1024);

  // The piece pointer lists are sized once to the channel counts, so processing pieces never
  // resizes them.
  mPieceInputs.resize(static_cast<size_t>(InputChannelCount()));
  mPieceOutputs.resize(static_cast<size_t>(OutputChannelCount()));
}

IPlugVST::~IPlugVST()
{
  // The record no longer leads here: a host that answers a call the destructor makes (the end
  // of a gesture still under way) by calling the record finds every entry refused, as after
  // effClose, instead of an instance half taken down.
  mEffect.object = nullptr;
  // Deleted without effClose (a plain delete): the editor's window still closes while this
  // adapter is whole.
  CloseEditorWindow();
  mBankChunk.ClearBytes();
  mProgramChunk.ClearBytes();
}

AEffect* IPlugVST::CreateEffect(IPlugVSTMaker make, audioMasterCallback hostCallback)
{
  if (!make) return nullptr;
  // The lock is held for the whole creation, and the code after it also runs under the lock.
  PlugMutexLock lock(&CreationLock());
  IPlugCreateArgs args;
  args.mHostCallback = hostCallback;
  IPlugVST* plug = nullptr;
  try
  {
    // Any exception from make is caught here, and the host then gets null instead of a record.
    plug = make(args);
  }
  catch (...)
  {
    plug = nullptr;
  }
  if (!plug) return nullptr;
  plug->FillEmptyPresets();
  // FillEmptyPresets runs first, and the record then reports at least one program even when the
  // plug-in declares none.
  if (plug->mEffect.numPrograms < 1) plug->mEffect.numPrograms = 1;
  return &plug->mEffect;
}

IPlugVST* IPlugVST::FromEffect(AEffect* effect)
{
  return effect ? static_cast<IPlugVST*>(effect->object) : nullptr;
}

void IPlugVST::AdaptToHost()
{
  // Runs only once per instance, however often effOpen arrives.
  if (mHostAdapted) return;
  mHostAdapted = true;
  const HostKind kind = GetHostKind();
  // For these host kinds the layout is cut to stereo and disconnected inputs are silenced.
  if (kind == kHostForte || kind == kHostAudition || kind == kHostOrion || kind == kHostSawStudio)
  {
    RestrictToStereo();
    SilenceDisconnectedInputs();
  }
  // The record and both arrangements are read again after any restriction, so the host sees the
  // counts actually in use.
  mEffect.numInputs = mInputArrangement.numChannels = InputChannelCount();
  mEffect.numOutputs = mOutputArrangement.numChannels = OutputChannelCount();
  HandleHostIdentified();
}

void IPlugVST::AttachEditor(IGraphics* editor)
{
  if (!editor) return;
  IPlugBase::AttachEditor(editor);
  mEffect.flags |= effFlagsHasEditor;
  // ERect lists top, left, bottom and right, so the height goes before the width.
  mEditorExtent = ERect{0, 0, static_cast<int16_t>(editor->Height()), static_cast<int16_t>(editor->Width())};
}

void IPlugVST::InformHostOfEditorResize(int width, int height)
{
  IGraphics* editor = GetEditor();
  if (!editor) return;
  // The width and height arguments are not read; the extent comes from the editor's own size.
  mEditorExtent = ERect{0, 0, static_cast<int16_t>(editor->Height()), static_cast<int16_t>(editor->Width())};
  HandleEditorResized();
}

void IPlugVST::ChangeLatency(int samples)
{
  IPlugBase::ChangeLatency(samples);
  // Copied after the base class updates mReportedLatency, so the record matches the latency the
  // core reports.
  mEffect.initialDelay = mReportedLatency;
}

