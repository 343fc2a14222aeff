// The VST2 dispatcher: every host request that is not audio or a parameter get or set, and the
// program and bank chunks.
#include "adapters/vst2/iplugvst.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "framework/igraphics.h"

namespace
{
// Answers that are numbers in a pointer-sized result, never sign-extended.
const VstIntPtr kVendorAnswer = 0xBEEF;
const VstIntPtr kExtensionsAnswer = static_cast<VstIntPtr>(static_cast<uintptr_t>(0xBEEF0000u));

// How much of a host's text is read: a host's text may lack its terminator.
constexpr int kHostTextLimit = 256;

// A pointer-sized index or count as an int: -1 for anything outside 0 .. INT_MAX.
int AsIndex(VstIntPtr value)
{
  return (value >= 0 && value <= INT_MAX) ? static_cast<int>(value) : -1;
}

// Copies text into a host buffer of size bytes (cut, always terminated); nothing for a null buffer.
void CopyToHost(void* ptr, int size, const char* text)
{
  CopyText(static_cast<char*>(ptr), size, text);
}

// Whether p points at one of the used bytes of chunk.
bool PointsInto(const IStateChunk& chunk, const void* p)
{
  const uintptr_t begin = reinterpret_cast<uintptr_t>(chunk.GetData());
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  return begin && at >= begin && at < begin + static_cast<uintptr_t>(chunk.GetSize());
}
}  // namespace

VstIntPtr VSTCALLBACK IPlugVST::VSTDispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                              void* ptr, float opt)
{
  IPlugVST* plug = FromEffect(effect);
  if (!plug) return 0;
  // Every entry is a scope of calls out: a host that closes the instance from inside one of our
  // calls to it (or from inside this very entry) finds it deleted only when the outermost
  // returns. The scope begins before the lock and ends after it, since the lock lives inside
  // the object.
  HostCallScope scope(plug);
  if (opcode == effClose)
  {
    {
      PlugMutexLock lock(&plug->mPlugMutex);
      LogTrace("IPlugVST::VSTDispatcher", __LINE__, "%d(%s):%d:%lld", static_cast<int>(opcode), "",
               static_cast<int>(index), static_cast<long long>(value));
      // Hosts close a project without closing the editor first: the window goes (and the host
      // hears the end of a drag still under way) while the whole instance is there.
      plug->CloseEditorWindow();
    }
    IPlugBase::DeleteWhenCallsReturn(plug);
    return 0;
  }
  PlugMutexLock lock(&plug->mPlugMutex);
  return plug->Dispatch(opcode, index, value, ptr, opt);
}

VstIntPtr IPlugVST::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
  if (opcode == effEditIdle || opcode == effIdle) return 0;
  LogTrace("IPlugVST::VSTDispatcher", __LINE__, "%d(%s):%d:%lld", static_cast<int>(opcode), "",
           static_cast<int>(index), static_cast<long long>(value));
  IGraphics* editor = GetEditor();
  switch (opcode)
  {
  case effOpen:
    AdaptToHost();
    AnnounceAllParams(kChangeFromOpen);
    return 0;
  case effSetProgram:
    if (!mSavesChunks) ModifyCurrentPreset();
    RecallPreset(AsIndex(value));
    return 0;
  case effGetProgram:
    return mActivePresetIndex;
  case effSetProgramName:
    if (ptr)
    {
      char name[kPresetNameSize];
      CopyText(name, kPresetNameSize, static_cast<const char*>(ptr));
      ModifyCurrentPreset(name);
      HandlePresetsChanged();
    }
    return 0;
  case effGetProgramName:
    CopyToHost(ptr, kVstProgramNameSize, PresetNameAt(mActivePresetIndex));
    return 0;
  case effGetParamLabel:
    if (ValidParam(index)) CopyToHost(ptr, kVstParamTextSize, ParameterAt(index)->GetUnitLabel());
    return 0;
  case effGetParamDisplay:
    if (ValidParam(index) && ptr)
    {
      const IPlugParameter* param = ParameterAt(index);
      param->FormatDisplayText(param->mPlainValue, false, static_cast<char*>(ptr), true, kVstParamTextSize);
    }
    return 0;
  case effGetParamName:
    if (ValidParam(index)) CopyToHost(ptr, kVstParamTextSize, ParameterAt(index)->GetParamName());
    return 0;
  case effSetSampleRate:
    // A rate that is no positive number would divide the processing by zero: it is not taken.
    if (std::isfinite(opt) && opt > 0.0f)
    {
      ChangeSampleRate(opt);
      ResetProcessing();
    }
    return 0;
  case effSetBlockSize:
    // A block size of no frames (or beyond an int) is not taken; one the scratch buffers cannot
    // be had for leaves the previous size. Asked for from inside a block, it is made when the
    // block ends.
    if (value > 0 && value <= INT_MAX) ChangeHostBlockSize(static_cast<int>(value));
    return 0;
  case effMainsChanged:
    if (value)
      HandleActivation(true);
    else
    {
      HandleActivation(false);
      ResetProcessing();
    }
    return 0;
  case effEditGetRect:
    if (!ptr || !editor) return 0;
    *static_cast<ERect**>(ptr) = &mEditorExtent;
    return 1;
  case effEditOpen:
    // The window belongs to the host's editor by its token (see platform/common/hostcall.h).
    if (!editor || !ptr || !editor->OpenWindowFor(ptr, &mEditorWindowToken)) return 0;
    HandleEditorOpened();
    return 1;
  case effEditClose:
  {
    if (!editor) return 0;
    HandleEditorClosed();
    // The window effEditOpen opened closes; without one, a drag still open ends all the same.
    const EditorWindowToken token = std::exchange(mEditorWindowToken, EditorWindowToken(0));
    if (!editor->CloseWindowOf(token) && !editor->HasOpenWindow()) editor->DetachFromParentWindow();
    return 1;
  }
  case effIdentify:
    return kEffectIdentity;
  case effGetChunk:
    return GetChunk(index == 0, static_cast<void**>(ptr));
  case effSetChunk:
    return SetChunk(index == 0, value, ptr);
  case effProcessEvents:
    return ProcessEvents(static_cast<const VstEvents*>(ptr));
  case effCanBeAutomated:
    return 1;
  case effString2Parameter:
    return StringToParameter(index, static_cast<const char*>(ptr));
  case effGetProgramNameIndexed:
  {
    const char* name = PresetNameAt(index);
    if (!ptr) return 0;
    CopyToHost(ptr, kVstProgramNameSize, name);
    return static_cast<const char*>(ptr)[0] ? 1 : 0;
  }
  case effGetInputProperties:
    return PinProperties(index, static_cast<VstPinProperties*>(ptr), true);
  case effGetOutputProperties:
    return PinProperties(index, static_cast<VstPinProperties*>(ptr), false);
  case effGetPlugCategory:
    return mActsAsInstrument ? kPlugCategSynth : kPlugCategEffect;
  case effProcessVarIo:
    return 0;
  case effSetSpeakerArrangement:
    return SetSpeakerArrangement(reinterpret_cast<const VstSpeakerArrangement*>(value),
                                 static_cast<const VstSpeakerArrangement*>(ptr));
  case effGetEffectName:
    if (!ptr) return 0;
    CopyToHost(ptr, kVstEffectNameSize, mPluginName);
    return 1;
  case effGetVendorString:
    if (!ptr) return 0;
    CopyToHost(ptr, kVstVendorTextSize, mMakerName);
    return 1;
  case effGetProductString:
    if (!ptr) return 0;
    CopyToHost(ptr, kVstVendorTextSize, mProductTitle);
    return 1;
  case effGetVendorVersion:
    return VersionNumber(true);
  case effVendorSpecific:
    return VendorSpecific(index, value, ptr, opt);
  case effCanDo:
    return CanDo(static_cast<const char*>(ptr));
  case effGetTailSize:
    return mTailSamples;
  case effGetVstVersion:
    return kVstVersion;
  case effGetMidiKeyName:
  {
    MidiKeyName* key = static_cast<MidiKeyName*>(ptr);
    if (!key) return 0;
    // The plug-in's name for the note is written into a field of our own, then cut to the host's.
    char name[kPresetNameSize] = "";
    const bool named = DescribeMidiNote(key->thisKeyNumber, name);
    name[kPresetNameSize - 1] = '\0';
    CopyText(key->keyName, kVstKeyNameSize, name);
    return named ? 1 : 0;
  }
  case effGetSpeakerArrangement:
    if (value) *reinterpret_cast<VstSpeakerArrangement**>(value) = &mInputArrangement;
    if (ptr) *static_cast<VstSpeakerArrangement**>(ptr) = &mOutputArrangement;
    return 1;
  default:
    return 0;
  }
}

VstIntPtr IPlugVST::StringToParameter(int index, const char* text)
{
  if (!ValidParam(index)) return 0;
  if (!text) return 1;
  char own[kHostTextLimit];
  CopyText(own, kHostTextLimit, text);
  IPlugParameter* param = ParameterAt(index);
  double v;
  if (param->DisplayTextCount() > 0)
  {
    int row = 0;
    if (!param->ValueForDisplayText(own, &row)) return 0;
    v = row;
  }
  else
  {
    v = strtod(own, nullptr);
    // "nan" and "inf" read as numbers, yet are no value for a parameter.
    if (!std::isfinite(v)) return 0;
    if (param->mNegatedDisplay) v = -v;
  }
  if (IGraphics* editor = GetEditor()) editor->PushParamToControls(index, v, false);
  param->mPlainValue = v < param->mRangeMin ? param->mRangeMin : (v < param->mRangeMax ? v : param->mRangeMax);
  HandleParamChange(index, kChangeFromHost);
  return 1;
}

VstIntPtr IPlugVST::ProcessEvents(const VstEvents* events)
{
  if (!events) return 0;
  // The host allocates as many event pointers as it announces, more than the two declared.
  VstEvent* const* list = events->events;
  for (int i = 0; i < events->numEvents; ++i)
  {
    const VstEvent* event = list[i];
    if (!event) continue;
    if (event->type == kVstMidiType)
    {
      const VstMidiEvent* midi = reinterpret_cast<const VstMidiEvent*>(event);
      IMidiMessage msg;
      msg.mFrameOffset = midi->deltaFrames;
      msg.mStatusByte = static_cast<uint8_t>(midi->midiData[0]);
      msg.mDataByte1 = static_cast<uint8_t>(midi->midiData[1]);
      msg.mDataByte2 = static_cast<uint8_t>(midi->midiData[2]);
      HandleMidiMessage(&msg);
    }
    else if (event->type == kVstSysExType)
    {
      const VstMidiSysexEvent* sysex = reinterpret_cast<const VstMidiSysexEvent*>(event);
      // A dump that claims bytes it does not have is not passed on.
      if (sysex->dumpBytes < 0 || (sysex->dumpBytes > 0 && !sysex->sysexDump)) continue;
      ISysExMessage msg;
      msg.mFrameOffset = sysex->deltaFrames;
      msg.mByteCount = sysex->dumpBytes;
      msg.mBytes = reinterpret_cast<const uint8_t*>(sysex->sysexDump);
      HandleSysExMessage(&msg);
    }
  }
  return 1;
}

VstIntPtr IPlugVST::PinProperties(int index, VstPinProperties* pin, bool input)
{
  const int n = input ? InputChannelCount() : OutputChannelCount();
  if (!pin || index < 0 || index >= n) return 0;
  pin->flags = kVstPinIsActive;
  if (index % 2 == 0 && index < n - 1) pin->flags |= kVstPinIsStereo;
  const TextBuffer& label =
      input ? mInputChannelRecords.ItemAt(index)->mChannelLabel : mOutputChannelRecords.ItemAt(index)->mChannelLabel;
  if (label.GetText()[0])
    snprintf(pin->label, sizeof(pin->label), "%s", label.GetText());
  else
    snprintf(pin->label, sizeof(pin->label), input ? "Input %d" : "Output %d", index + 1);
  return 1;
}

VstIntPtr IPlugVST::SetSpeakerArrangement(const VstSpeakerArrangement* inputs, const VstSpeakerArrangement* outputs)
{
  // A count below 0 connects none; one above the channels connects them all. Asked for from
  // inside a block, the change is made when the block ends.
  const int nIn = inputs ? (inputs->numChannels < 0 ? 0 : inputs->numChannels) : -1;
  const int nOut = outputs ? (outputs->numChannels < 0 ? 0 : outputs->numChannels) : -1;
  ConnectLeadingChannels(nIn, nOut);
  return 1;
}

VstIntPtr IPlugVST::VendorSpecific(int index, VstIntPtr value, void* ptr, float opt)
{
  const int param = ValidParam(AsIndex(value)) ? AsIndex(value) : -1;
  if (index == 7)
  {
    if (!ptr) return 0;
    if (param >= 0) ParameterAt(param)->FormatDisplayText(opt, true, static_cast<char*>(ptr), true, kVstParamTextSize);
    return kVendorAnswer;
  }
  if (index == 8)
  {
    if (param < 0) return 0;
    return ParameterAt(param)->mKind != kKindContinuous ? kVendorAnswer : 0;
  }
  return 0;
}

VstIntPtr IPlugVST::CanDo(const char* question)
{
  if (!question) return 0;
  LogTrace("VSTCanDo", __LINE__, "%s", question);
  if (!strcmp(question, "receiveVstTimeInfo")) return 1;
  if (!strcmp(question, "sendVstEvents") || !strcmp(question, "sendVstMidiEvent") ||
      !strcmp(question, "receiveVstEvents") || !strcmp(question, "receiveVstMidiEvent"))
    return mHandlesMidi ? 1 : 0;
  if (!strcmp(question, "hasCockosExtensions") || !strcmp(question, "hasCockosViewAsConfig")) return kExtensionsAnswer;
  return 0;
}

// ---- Chunks ----

VstIntPtr IPlugVST::GetChunk(bool bank, void** data)
{
  if (!data) return 0;
  IStateChunk& buffer = bank ? mBankChunk : mProgramChunk;
  WriteChunkHeader(&buffer);
  bool ok;
  if (bank)
  {
    ModifyCurrentPreset();
    ok = SerializePresets(&buffer);
  }
  else
    ok = SaveState(&buffer);
  if (!ok || buffer.GetSize() <= 0) return 0;
  *data = buffer.GetData();
  return buffer.GetSize();
}

VstIntPtr IPlugVST::SetChunk(bool bank, VstIntPtr size, const void* data)
{
  // A size of no bytes, or of more than a chunk can hold, is no chunk.
  if (!data || size <= 0 || size > INT_MAX) return 0;
  const int count = static_cast<int>(size);
  IStateChunk& buffer = bank ? mBankChunk : mProgramChunk;
  if (PointsInto(buffer, data))
  {
    // The host hands back (part of) the very bytes effGetChunk gave it: they are moved to the
    // front of the buffer, never read from storage a resize may have freed. A size reaching past
    // those bytes is no chunk of ours.
    const int offset = static_cast<int>(static_cast<const unsigned char*>(data) - buffer.GetData());
    if (count > buffer.GetSize() - offset) return 0;
    memmove(buffer.GetData(), data, static_cast<size_t>(count));
    buffer.Resize(count);
  }
  else
  {
    if (buffer.Resize(count) != count) return 0;
    memcpy(buffer.GetData(), data, static_cast<size_t>(count));
  }

  int position = 0;
  const int version = ReadChunkHeader(&buffer, &position);
  if (bank && version >= kChunkHeaderVersion)
    position = UnserializePresets(&buffer, position);
  else
  {
    position = LoadState(&buffer, position);
    ModifyCurrentPreset();
  }
  if (position < 0) return 0;
  PushParamsToEditor();
  return 1;
}
