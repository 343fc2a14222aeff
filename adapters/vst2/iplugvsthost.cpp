// The VST2 record's audio and parameter entries, and every call the adapter makes to its host:
// gestures and automation, display update, process level, time queries, host identification,
// MIDI and system-exclusive output.
#include "adapters/vst2/iplugvst.h"

#include <climits>
#include <cmath>
#include <cstring>


namespace
{
// Rejects NaN and both infinities, so a host's tempo or position that is not a real number is
// ignored.
bool Finite(double v)
{
  return std::isfinite(v);
}
}  // namespace

// ---- Calls to the host ----

VstIntPtr IPlugVST::CallHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
  // The host may close the instance from inside (effClose): it goes once the outermost call
  // under way returns.
  HostCallScope scope(this);
  // With no host callback every call answers 0, which callers read as no answer: no time record, a
  // level that is not offline, no events taken.
  return mAudioMaster ? mAudioMaster(&mEffect, opcode, index, value, ptr, opt) : 0;
}

void IPlugVST::BeginInformHostOfParamChange(int paramIdx)
{
  CallHost(audioMasterBeginEdit, paramIdx);
}

void IPlugVST::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  // Begin, automate and end bracket one gesture; the host receives the normalized value as a
  // float, so precision beyond float is lost.
  CallHost(audioMasterAutomate, paramIdx, 0, nullptr, static_cast<float>(normalizedValue));
}

void IPlugVST::EndInformHostOfParamChange(int paramIdx)
{
  CallHost(audioMasterEndEdit, paramIdx);
}

void IPlugVST::RequestHostDisplayUpdate()
{
  CallHost(audioMasterUpdateDisplay);
}

bool IPlugVST::HostRendersOffline()
{
  // Any other level, including 0 from a missing host, counts as not offline.
  return CallHost(audioMasterGetCurrentProcessLevel) == kVstProcessLevelOffline;
}

bool IPlugVST::AskHostTime(VstIntPtr mask, VstTimeInfo* info)
{
  // The mask asks the host to fill those optional fields; its record comes back as a pointer in
  // the return value, null when it has none.
  const VstTimeInfo* answer = reinterpret_cast<const VstTimeInfo*>(CallHost(audioMasterGetTime, 0, mask));
  if (!answer) return false;
  *info = *answer;  // the host's record is read at once
  // mPieceOffset is nonzero only while RenderBlock splits a long block, whose host record
  // describes the block's first frame.
  if (mPieceOffset > 0)
  {
    // A piece of a longer block: where the host's clock stands at the piece's first frame.
    info->samplePos += mPieceOffset;
    const bool ppqAndTempo = (info->flags & kVstPpqPosValid) && (info->flags & kVstTempoValid);
    if (ppqAndTempo && Finite(info->tempo) && info->tempo > 0.0 && mSampleRateHz > 0.0)
      info->ppqPos += mPieceOffset * info->tempo / (60.0 * mSampleRateHz);
  }
  return true;
}

int IPlugVST::GetHostSamplePosition()
{
  VstTimeInfo t;
  // Mask 0 asks for no optional fields, since samplePos is always filled; a negative position
  // gives 0, and so does NaN, because the comparison is false for it.
  if (!AskHostTime(0, &t) || !(t.samplePos >= 0.0)) return 0;
  const double rounded = t.samplePos + 0.5;
  // Rounds half up, so 2.5 gives 3, and clamps positions at or beyond INT_MAX.
  return rounded < double(INT_MAX) ? static_cast<int>(rounded) : INT_MAX;
}

double IPlugVST::GetHostTempo()
{
  VstTimeInfo t;
  if (!AskHostTime(kVstTempoValid, &t)) return 0.0;
  // A flag without a finite, non-negative tempo gives 0, the same as no answer.
  if ((t.flags & kVstTempoValid) && t.tempo >= 0.0 && Finite(t.tempo)) return t.tempo;
  return 0.0;
}

void IPlugVST::GetHostTimeSignature(int* numerator, int* denominator)
{
  // Both outputs are zeroed first, so every early return leaves 0/0; either pointer may be null.
  if (numerator) *numerator = 0;
  if (denominator) *denominator = 0;
  VstTimeInfo t;
  if (!AskHostTime(kVstTimeSigValid, &t) || !(t.flags & kVstTimeSigValid)) return;
  if (t.timeSigNumerator < 0 || t.timeSigDenominator < 0) return;
  if (numerator) *numerator = t.timeSigNumerator;
  if (denominator) *denominator = t.timeSigDenominator;
}

void IPlugVST::GetTransportInfo(ITransportInfo* info)
{
  const VstInt32 mask = kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid;
  VstTimeInfo t;
  // Info is left untouched when the host reports none of the requested fields.
  if (!info || !AskHostTime(mask, &t) || !(t.flags & mask)) return;
  // Every value taken must be a finite number; what the host leaves out or gets wrong keeps
  // what the record held.
  if (Finite(t.samplePos)) info->mSamplePosition = t.samplePos;
  if ((t.flags & kVstPpqPosValid) && t.ppqPos >= 0.0 && Finite(t.ppqPos)) info->mQuarterNotePosition = t.ppqPos;
  if ((t.flags & kVstTempoValid) && t.tempo > 0.0 && Finite(t.tempo)) info->mBeatsPerMinute = t.tempo;
  if ((t.flags & kVstBarsValid) && t.barStartPos >= 0.0 && Finite(t.barStartPos))
    info->mBarStartPosition = t.barStartPos;
  if ((t.flags & kVstCyclePosValid) && t.cycleStartPos >= 0.0 && t.cycleEndPos >= 0.0 && Finite(t.cycleStartPos) &&
      Finite(t.cycleEndPos))
  {
    info->mLoopStartPosition = t.cycleStartPos;
    info->mLoopEndPosition = t.cycleEndPos;
  }
  if ((t.flags & kVstTimeSigValid) && t.timeSigNumerator > 0 && t.timeSigDenominator > 0)
  {
    info->mMeterNumerator = t.timeSigNumerator;
    info->mMeterDenominator = t.timeSigDenominator;
  }
  // Running and loop state are overwritten on every answered query, unlike the guarded fields
  // above.
  info->mTransportRunning = (t.flags & kVstTransportPlaying) != 0;
  info->mLoopActive = (t.flags & kVstTransportCycleActive) != 0;
}

HostKind IPlugVST::GetHostKind()
{
  // The kind is cached after the first lookup; kHostUninit marks that the host has not been asked
  // yet.
  if (mHostKind != kHostUninit) return mHostKind;
  char name[kVstHostProductSize];
  memset(name, 0, sizeof(name));
  CallHost(audioMasterGetProductString, 0, 0, name);
  name[kVstHostProductSize - 1] = '\0';  // a host that fills the whole buffer leaves no end
  int code = 0;
  // The vendor version is asked for only when the host gave a product name; otherwise the code
  // stays 0.
  if (name[0])
  {
    // The host's version in decimal, major * 10000 + minor * 100 + bugfix, in the low 32 bits.
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(CallHost(audioMasterGetVendorVersion)));
    if (v > 0)
    {
      // For example, v = 20503 gives major 2, minor 5 and bugfix 3, packed as (2 << 16) + (5 << 8)
      // + 3 = 0x020503.
      const int32_t major = v / 10000, minor = (v % 10000) / 100, bugfix = v - major * 10000 - minor * 100;
      code = static_cast<int>((uint32_t(major) << 16) + (uint32_t(minor) << 8) + uint32_t(bugfix));
    }
  }
  SetHost(name, code);
  return mHostKind;
}

template <class Event>
bool IPlugVST::SendEventToHost(Event* event)
{
  // A list of one event on the stack; the host copies what it keeps.
  VstEvents events;
  memset(&events, 0, sizeof(events));
  events.numEvents = 1;
  events.events[0] = reinterpret_cast<VstEvent*>(event);
  // Only a return of 1 counts as accepted; anything else, including 0 with no host, reports
  // failure.
  return CallHost(audioMasterProcessEvents, 0, 0, &events) == 1;
}

bool IPlugVST::SendMidiToHost(IMidiMessage* msg)
{
  if (!msg) return false;
  VstMidiEvent event;
  memset(&event, 0, sizeof(event));
  event.type = kVstMidiType;
  event.byteSize = sizeof(VstMidiEvent);
  // Only the three MIDI bytes and the frame offset are carried; every other field stays zero from
  // the memset.
  event.deltaFrames = msg->mFrameOffset;
  event.midiData[0] = static_cast<char>(msg->mStatusByte);
  event.midiData[1] = static_cast<char>(msg->mDataByte1);
  event.midiData[2] = static_cast<char>(msg->mDataByte2);
  return SendEventToHost(&event);
}

bool IPlugVST::SendSysExToHost(ISysExMessage* msg)
{
  if (!msg) return false;
  VstMidiSysexEvent event;
  memset(&event, 0, sizeof(event));
  event.type = kVstSysExType;
  event.byteSize = sizeof(VstMidiSysexEvent);
  event.deltaFrames = msg->mFrameOffset;
  event.dumpBytes = msg->mByteCount;
  // The dump points at the message's own bytes, so msg must stay valid until the host call
  // returns.
  event.sysexDump = const_cast<char*>(reinterpret_cast<const char*>(msg->mBytes));
  return SendEventToHost(&event);
}

// ---- Audio entries ----

void IPlugVST::PrepareFloatBlock(float** inputs, float** outputs, int nFrames)
{
  // The host is told again for every block that MIDI is wanted, before the buffers are bound.
  if (mHandlesMidi) CallHost(audioMasterWantMidi);
  BindInputFloats(0, InputChannelCount(), inputs, nFrames);
  BindOutputFloats(0, OutputChannelCount(), outputs);
}

void IPlugVST::RenderPiece(void** inputs, void** outputs, int nFrames, BlockKind kind)
{
  // Replacing and adding both read floats and share the preparation; doubles bind directly without
  // a frame count.
  switch (kind)
  {
  case BlockKind::kReplacing:
    PrepareFloatBlock(reinterpret_cast<float**>(inputs), reinterpret_cast<float**>(outputs), nFrames);
    ProcessFloats(nFrames);
    break;
  case BlockKind::kAdding:
    PrepareFloatBlock(reinterpret_cast<float**>(inputs), reinterpret_cast<float**>(outputs), nFrames);
    ProcessFloatsAdding(nFrames);
    break;
  case BlockKind::kDoubles:
    if (mHandlesMidi) CallHost(audioMasterWantMidi);
    BindInputDoubles(0, InputChannelCount(), reinterpret_cast<double**>(inputs));
    BindOutputDoubles(0, OutputChannelCount(), reinterpret_cast<double**>(outputs));
    ProcessDoubles(nFrames);
    break;
  }
}

void IPlugVST::SilenceRefusedBlock(void** outputs, int nFrames, BlockKind kind)
{
  // Adding output is left as the host gave it, and null outputs leave nothing to clear.
  if (!outputs || kind == BlockKind::kAdding) return;
  const size_t bytes = (kind == BlockKind::kDoubles ? sizeof(double) : sizeof(float)) * static_cast<size_t>(nFrames);
  // next counts connected channels only, because the host passes one pointer per connected
  // channel; with channels 0 and 2 connected, outputs[0] and outputs[1] are cleared.
  int next = 0;
  for (int i = 0; i < OutputChannelCount(); ++i)
  {
    if (!mOutputChannelRecords.ItemAt(i)->mIsConnected) continue;
    if (outputs[next]) memset(outputs[next], 0, bytes);
    ++next;
  }
}

void IPlugVST::RenderBlock(void** inputs, void** outputs, int nFrames, BlockKind kind)
{
  // A count of zero or less does nothing, not even silencing.
  if (nFrames <= 0) return;
  // A block the host starts from inside one of ours (answering our time query, say) would bind
  // its buffers over the running block's: it is not processed.
  BlockScope block(this);
  if (!block.Entered())
  {
    SilenceRefusedBlock(outputs, nFrames, kind);
    return;
  }
  const int piece = mMaxBlockFrames;
  // A limit of 0 or less means no block size is known, so the block goes through whole.
  if (piece <= 0 || nFrames <= piece)
  {
    RenderPiece(inputs, outputs, nFrames, kind);
    return;
  }
  // The host passes one pointer per connected channel; only those are moved on.
  int nIn = 0, nOut = 0;
  for (int i = 0; i < InputChannelCount(); ++i) nIn += mInputChannelRecords.ItemAt(i)->mIsConnected ? 1 : 0;
  for (int i = 0; i < OutputChannelCount(); ++i) nOut += mOutputChannelRecords.ItemAt(i)->mIsConnected ? 1 : 0;
  const size_t sampleBytes = kind == BlockKind::kDoubles ? sizeof(double) : sizeof(float);
  // For example, 1000 frames with a piece size of 256 run as 256, 256, 256 and 232 frames at
  // offsets 0, 256, 512 and 768.
  for (int done = 0; done < nFrames; done += piece)
  {
    const int n = nFrames - done < piece ? nFrames - done : piece;
    // Offsets are in bytes because the pointers are untyped; a double piece at offset 256 skips
    // 2048 bytes.
    const size_t skip = sampleBytes * static_cast<size_t>(done);
    for (int i = 0; i < nIn; ++i)
      mPieceInputs[size_t(i)] = (inputs && inputs[i]) ? static_cast<char*>(inputs[i]) + skip : nullptr;
    for (int i = 0; i < nOut; ++i)
      mPieceOutputs[size_t(i)] = (outputs && outputs[i]) ? static_cast<char*>(outputs[i]) + skip : nullptr;
    // AskHostTime reads this, so time queries made during the piece refer to its first frame.
    mPieceOffset = done;
    // A null host array stays null instead of pointing at the piece arrays.
    RenderPiece(inputs ? mPieceInputs.data() : nullptr, outputs ? mPieceOutputs.data() : nullptr, n, kind);
  }
  // Reset, so time queries made outside a split block are not shifted.
  mPieceOffset = 0;
}

void VSTCALLBACK IPlugVST::VSTRenderAdding(AEffect* effect, float** inputs, float** outputs, VstInt32 nFrames)
{
  IPlugVST* plug = FromEffect(effect);
  if (!plug) return;
  // The scope keeps the instance alive if the host closes it during the block; the mutex
  // serializes the block with the parameter entries.
  HostCallScope scope(plug);
  PlugMutexLock lock(&plug->mPlugMutex);
  plug->RenderBlock(reinterpret_cast<void**>(inputs), reinterpret_cast<void**>(outputs), nFrames, BlockKind::kAdding);
}

void VSTCALLBACK IPlugVST::VSTRenderFloats(AEffect* effect, float** inputs, float** outputs, VstInt32 nFrames)
{
  IPlugVST* plug = FromEffect(effect);
  if (!plug) return;
  HostCallScope scope(plug);
  PlugMutexLock lock(&plug->mPlugMutex);
  plug->RenderBlock(reinterpret_cast<void**>(inputs), reinterpret_cast<void**>(outputs), nFrames,
                    BlockKind::kReplacing);
}

void VSTCALLBACK IPlugVST::VSTRenderDoubles(AEffect* effect, double** inputs, double** outputs, VstInt32 nFrames)
{
  IPlugVST* plug = FromEffect(effect);
  if (!plug) return;
  HostCallScope scope(plug);
  PlugMutexLock lock(&plug->mPlugMutex);
  plug->RenderBlock(reinterpret_cast<void**>(inputs), reinterpret_cast<void**>(outputs), nFrames, BlockKind::kDoubles);
}

// ---- Parameter entries ----

float VSTCALLBACK IPlugVST::VSTGetParameter(AEffect* effect, VstInt32 index)
{
  LogTrace("IPlugVST::VSTGetParameter", __LINE__, "%d", static_cast<int>(index));
  IPlugVST* plug = FromEffect(effect);
  if (!plug) return 0.0f;
  PlugMutexLock lock(&plug->mPlugMutex);
  // An index that fails ValidParam, or a missing parameter, reads as 0.
  IPlugParameter* param = plug->ValidParam(index) ? plug->ParameterAt(index) : nullptr;
  return param ? static_cast<float>(param->GetValueNormalized()) : 0.0f;
}

void VSTCALLBACK IPlugVST::VSTApplyParameter(AEffect* effect, VstInt32 index, float value)
{
  IPlugVST* plug = FromEffect(effect);
  if (!plug) return;
  HostCallScope scope(plug);
  PlugMutexLock lock(&plug->mPlugMutex);
  // The index and the value are passed on unchecked here.
  plug->SetParameterFromHost(index, value);
}
