// The scripted host, the library and the instances.
#include "hostplugin.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace host2 {

namespace {

// Maps each registered effect record to the Host that answers its callbacks; every function that
// reads or changes it takes gRegistryLock first.
std::mutex gRegistryLock;
std::vector<std::pair<AEffect*, Host*>> gRegistry;
// Counts callbacks that found no Host, either registered or being created; StrayHostCalls reads
// it.
std::atomic<int> gStrayCalls{0};

Host* HostOf(AEffect* effect)
{
  std::lock_guard<std::mutex> lock(gRegistryLock);
  for (auto& e : gRegistry)
    if (e.first == effect)
      return e.second;
  return nullptr;
}

// Copies the event list the plug-in hands over; the host must not keep its pointers.
void CopyEvents(const VstEvents* list, HostCall& call)
{
  if (!list)
    return;
  call.numEvents = list->numEvents;
  call.eventsReserved = list->reserved;
  call.secondEventNull = list->events[1] == nullptr;
  // At most 64 events are copied and null slots are skipped, so events can hold fewer entries than
  // numEvents.
  for (VstInt32 i = 0; i < list->numEvents && i < 64; ++i)
  {
    const VstEvent* ev = list->events[i];
    if (!ev)
      continue;
    RecordedEvent r;
    r.type = ev->type;
    r.byteSize = ev->byteSize;
    r.deltaFrames = ev->deltaFrames;
    r.flags = ev->flags;
    if (ev->type == kVstMidiType)
    {
      const VstMidiEvent* m = reinterpret_cast<const VstMidiEvent*>(ev);
      std::memcpy(r.midiData, m->midiData, 4);
      // True only when every field that a plain MIDI message leaves unset is zero; deltaFrames and
      // the MIDI bytes are recorded separately.
      r.otherFieldsZero = m->flags == 0 && m->noteLength == 0 && m->noteOffset == 0 && m->detune == 0 &&
                          m->noteOffVelocity == 0 && m->reserved1 == 0 && m->reserved2 == 0;
    }
    else if (ev->type == kVstSysExType)
    {
      const VstMidiSysexEvent* s = reinterpret_cast<const VstMidiSysexEvent*>(ev);
      if (s->sysexDump && s->dumpBytes > 0)
        r.sysex.assign(s->sysexDump, s->sysexDump + std::min(s->dumpBytes, 65536));
      r.otherFieldsZero = s->flags == 0 && s->resvd1 == 0 && s->resvd2 == 0;
    }
    call.events.push_back(std::move(r));
  }
}

void CopyText(const std::string& text, void* ptr, size_t size)
{
  // Truncates to size - 1 bytes and always writes a terminator, so with size 64 a 70-character
  // text keeps its first 63; size must be at least 1.
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(ptr, text.data(), n);
  static_cast<char*>(ptr)[n] = 0;
}

} // namespace

VstTimeInfo PlayingTime(double tempo, double ppq, double rate, double samplePos)
{
  VstTimeInfo t;
  std::memset(&t, 0, sizeof(t));
  t.samplePos = samplePos;
  t.sampleRate = rate;
  t.ppqPos = ppq;
  t.tempo = tempo;
  // Rounds ppq down to a multiple of four quarters, which matches the 4/4 signature set below: ppq
  // 9.5 gives 2.375, truncated to 2, so 8.0; a ppq of 0 or less gives 0.
  t.barStartPos = ppq > 0 ? (double)(long long)(ppq / 4.0) * 4.0 : 0.0;
  t.timeSigNumerator = 4;
  t.timeSigDenominator = 4;
  t.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
  return t;
}

// The default script is a playing transport at 120 beats per minute, at 0 ppq and 44100 Hz.
Host::Host() : mTime(sizeof(VstTimeInfo), "time record") { script.time = PlayingTime(120.0, 0.0, 44100.0); }

Host::~Host()
{
  // Drops every registry entry that points at this host, so later callbacks for its effects fall
  // back to Creating() or are counted as stray.
  std::lock_guard<std::mutex> lock(gRegistryLock);
  gRegistry.erase(std::remove_if(gRegistry.begin(), gRegistry.end(), [&](auto& e) { return e.second == this; }),
                  gRegistry.end());
}

std::vector<HostCall> Host::Calls() const
{
  std::lock_guard<std::mutex> lock(mLock);
  // Returns a copy made under the lock, so the caller can read it while callbacks keep appending.
  return mCalls;
}

void Host::ClearCalls()
{
  std::lock_guard<std::mutex> lock(mLock);
  mCalls.clear();
}

int Host::Count(VstInt32 opcode) const
{
  std::lock_guard<std::mutex> lock(mLock);
  return (int)std::count_if(mCalls.begin(), mCalls.end(), [&](const HostCall& c) { return c.opcode == opcode; });
}

Host*& Host::Creating()
{
  // Thread-local, so only callbacks on the thread running the entry point reach the host being
  // created; Plugin::Create sets it before that call and clears it after.
  thread_local Host* creating = nullptr;
  return creating;
}

void Host::Register(AEffect* effect, Host* host)
{
  std::lock_guard<std::mutex> lock(gRegistryLock);
  gRegistry.emplace_back(effect, host);
}

void Host::Unregister(AEffect* effect)
{
  std::lock_guard<std::mutex> lock(gRegistryLock);
  gRegistry.erase(std::remove_if(gRegistry.begin(), gRegistry.end(), [&](auto& e) { return e.first == effect; }),
                  gRegistry.end());
}

int StrayHostCalls() { return gStrayCalls; }

VstIntPtr Host::Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
  // A registered effect wins; the Creating() fallback covers calls the plug-in makes from inside
  // its entry point, before Register has run.
  Host* h = HostOf(effect);
  if (!h)
    h = Creating();
  if (!h)
  {
    ++gStrayCalls;
    return 0;
  }
  return h->Answer(effect, opcode, index, value, ptr, opt);
}

VstIntPtr Host::Answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
  HostCall call;
  call.effect = effect;
  call.opcode = opcode;
  call.index = index;
  call.value = value;
  call.ptr = ptr;
  call.opt = opt;
  call.thread = GetCurrentThreadId();
  // The events are copied here, while the plug-in's list is still valid.
  if (opcode == audioMasterProcessEvents)
    CopyEvents(static_cast<const VstEvents*>(ptr), call);
  {
    // The lock covers only the append and is released before react runs, so a react that
    // dispatches into the plug-in and triggers more callbacks cannot deadlock on this
    // non-recursive mutex.
    std::lock_guard<std::mutex> lock(mLock);
    mCalls.push_back(std::move(call));
  }
  if (script.react)
    script.react(effect, opcode);
  switch (opcode)
  {
  case audioMasterVersion:
    return 2400;
  case audioMasterWantMidi:
  case audioMasterBeginEdit:
  case audioMasterEndEdit:
  case audioMasterUpdateDisplay:
    return 1;
  case audioMasterGetTime:
    if (!script.answerTime)
      return 0;
    // The script's time is copied into the host's own buffer on every query, and the plug-in
    // receives a pointer to that buffer rather than to the script.
    std::memcpy(mTime.Data(), &script.time, sizeof(VstTimeInfo));
    return reinterpret_cast<VstIntPtr>(mTime.Data());
  case audioMasterProcessEvents:
    return script.processEventsAnswer;
  case audioMasterGetSampleRate:
    return script.sampleRate;
  case audioMasterGetBlockSize:
    return script.blockSize;
  case audioMasterGetCurrentProcessLevel:
    return script.processLevel;
  case audioMasterGetVendorString:
    if (!ptr)
      return 0;
    CopyText("Tolvane test hosts", ptr, kVendorTextSize);
    return 1;
  case audioMasterGetProductString:
    if (!ptr)
      return 0;
    // With productFill set, that many 'x' bytes are written with no terminator; otherwise the
    // product text is copied, truncated to 64 bytes including its terminator.
    if (script.productFill)
      std::memset(ptr, 'x', script.productFill);
    else
      CopyText(script.product, ptr, kVendorTextSize);
    return 1;
  case audioMasterGetVendorVersion:
    return script.vendorVersion;
  case audioMasterCanDo:
    // The first entry whose text equals the requested string decides the answer; a null or
    // unmatched request answers 0.
    if (ptr)
      for (auto& c : script.canDo)
        if (c.first == static_cast<const char*>(ptr))
          return c.second;
    return 0;
  default:
    return 0;
  }
}

// ---------------------------------------------------------------------------------------------

std::string PluginPathFromEnvironment() { return PluginPathFromVariable("TOLVANE_VST2_DLL"); }

bool Library::Load(const std::string& path)
{
  module = LoadLibraryA(path.c_str());
  if (!module)
  {
    error = "LoadLibrary failed for " + path;
    return false;
  }
  // The legacy main export is optional; only VSTPluginMain decides whether loading succeeds.
  vstMain = (PluginMainProc)(void*)GetProcAddress(module, "VSTPluginMain");
  legacyMain = (PluginMainProc)(void*)GetProcAddress(module, "main");
  if (!vstMain)
  {
    error = "no VSTPluginMain export in " + path;
    return false;
  }
  return true;
}

void Library::Unload()
{
  if (module)
    FreeLibrary(module);
  module = nullptr;
  vstMain = legacyMain = nullptr;
}

bool Plugin::Create(Library& lib, Host* h, bool throughLegacyMain)
{
  // Closes and unregisters any effect this Plugin already holds.
  Close();
  PluginMainProc entry = throughLegacyMain ? lib.legacyMain : lib.vstMain;
  if (!entry)
    return false;
  // Set before the entry point so the callbacks it makes reach h, and cleared right after so later
  // unmatched calls on this thread are not charged to h.
  Host::Creating() = h;
  AEffect* e = entry(h ? &Host::Callback : nullptr);
  Host::Creating() = nullptr;
  if (!e)
    return false;
  effect = e;
  host = h;
  if (h)
  {
    Host::Register(e, h);
    e->user = h;
  }
  return true;
}

void Plugin::Close()
{
  if (!effect)
    return;
  AEffect* e = effect;
  // Cleared before effClose so that a Close re-entered from a callback returns at once; the effect
  // is unregistered only afterwards, so callbacks made during effClose still reach the host.
  effect = nullptr;
  e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
  Host::Unregister(e);
  host = nullptr;
}

VstIntPtr Plugin::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
  // Requires a held effect, that is, a successful Create.
  return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void Plugin::Start(double rate, int block)
{
  // The startup order: open, then sample rate (passed in opt), block size (passed in value), and
  // finally mains on.
  Dispatch(effOpen);
  Dispatch(effSetSampleRate, 0, 0, nullptr, (float)rate);
  Dispatch(effSetBlockSize, 0, block);
  Dispatch(effMainsChanged, 0, 1);
}

TextReply Plugin::AskText(VstInt32 opcode, VstInt32 index, size_t size, VstIntPtr value, float opt)
{
  GuardedBuffer buf(size, "text buffer");
  // The 'U' fill lets untouched detect that nothing was written. For example, "Hi" plus a
  // terminator written into 8 bytes gives text "Hi", terminated true and untouched false.
  buf.Fill('U');
  TextReply r;
  r.answer = Dispatch(opcode, index, value, buf.Data(), opt);
  const char* p = buf.As<char>();
  size_t n = 0;
  while (n < size && p[n])
    ++n;
  r.terminated = n < size;
  r.text.assign(p, n);
  r.untouched = true;
  for (size_t i = 0; i < size; ++i)
    r.untouched = r.untouched && p[i] == 'U';
  r.overrun = buf.OverrunText();
  return r;
}

std::vector<unsigned char> Plugin::GetChunk(VstInt32 index)
{
  // The plug-in stores its data pointer in this one-slot array and returns the byte count; a count
  // of zero or less, or a null pointer, yields an empty vector.
  GuardedArray<void*> slot(1, "chunk pointer");
  slot[0] = nullptr;
  VstIntPtr n = Dispatch(effGetChunk, index, 0, slot.data());
  const unsigned char* p = static_cast<const unsigned char*>(slot[0]);
  if (n <= 0 || !p)
    return {};
  return std::vector<unsigned char>(p, p + n);
}

VstIntPtr Plugin::SetChunk(VstInt32 index, const std::vector<unsigned char>& bytes, std::string* overrun)
{
  // Sized exactly to the chunk bytes; the buffer's overrun text is returned through overrun when
  // the caller asks for it.
  GuardedBuffer buf(bytes.size(), "chunk");
  if (!bytes.empty())
    std::memcpy(buf.Data(), bytes.data(), bytes.size());
  VstIntPtr r = Dispatch(effSetChunk, index, (VstIntPtr)bytes.size(), buf.Data());
  if (overrun)
    *overrun = buf.OverrunText();
  return r;
}

std::vector<double> Plugin::PlainValues()
{
  std::vector<unsigned char> c = GetChunk(1);
  std::vector<double> v;
  // Skips the first 8 bytes and reads each following full 8 bytes as a double, so a 40-byte chunk
  // gives 4 values and a trailing partial group is dropped.
  for (size_t at = 8; at + 8 <= c.size(); at += 8)
  {
    double d;
    std::memcpy(&d, &c[at], 8);
    v.push_back(d);
  }
  return v;
}

} // namespace host2
