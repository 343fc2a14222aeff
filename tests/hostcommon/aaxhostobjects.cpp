// The host's objects for an AAX plug-in.
#include "aaxhostobjects.h"

#include <cstdarg>
#include <cstdio>

namespace aaxhost {

// The four bytes are taken most significant first, so 0x546C766E gives "'Tlvn'". If any of them is
// not printable ASCII, the code is shown as hex instead, so 1 gives "0x00000001".
std::string FourCCText(uint32_t code)
{
  // Index 0 and 5 hold the quotes and index 6 the terminator, so only indexes 1 to 4 are checked
  // below. A byte of 128 or more fails the check whether char is signed (it is then below 32) or
  // unsigned (it is then above 126).
  char t[7] = {'\'', (char)(code >> 24), (char)(code >> 16), (char)(code >> 8), (char)code, '\'', 0};
  for (int i = 1; i < 5; ++i)
    if (t[i] < 32 || t[i] > 126)
    {
      // "0x" plus eight hex digits plus the terminator is 11 bytes, so 16 always fits.
      char hex[16];
      std::snprintf(hex, sizeof(hex), "0x%08X", code);
      return hex;
    }
  return t;
}

namespace {

// A null pointer is written as a bare null, so it reads differently from an empty string, which is
// written as "".
std::string Quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : std::string("null"); }

// The format attribute lets the compiler check each call's arguments against its printf format.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...)
{
  // vsnprintf cuts longer text to 511 characters and always ends it with a terminator, so one line
  // never overruns buf.
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, args);
  va_end(args);
  return buf;
}

// The object of owned that is the same as p, or null.
template <class T, class P> T* Owned(const std::deque<std::unique_ptr<T>>& owned, const P* p)
{
  // Each owned object is converted to P* before comparing, so an interface pointer the plug-in
  // hands back matches the derived object it came from. A pointer made anywhere else answers null.
  for (auto& o : owned)
    if (static_cast<const P*>(o.get()) == p)
      return o.get();
  return nullptr;
}

// The next object of made (numbered from 1), logged as "<caller>: <call> -> <kind> N"; with
// refuse, none ("-> null").
template <class T>
T* MakeNext(RecordingCollection* owner, std::deque<std::unique_ptr<T>>& made, bool refuse, const char* call,
            const std::string& caller, const char* kind)
{
  // Only the refuse flag stops creation here; an injected failure for the call name is logged but
  // its answer is dropped. A refused call consumes no number, so the next object made still gets
  // size + 1.
  if (refuse)
  {
    owner->Log(call, caller + ": " + call + " -> null");
    return nullptr;
  }
  // Numbers start at 1 and equal the object's position in made.
  made.emplace_back(new T(owner, (int)made.size() + 1));
  owner->Log(call, caller + ": " + call + " -> " + kind + " " + std::to_string(made.back()->mNumber));
  return made.back().get();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Registration

void RecordingCollection::FlushPrinted()
{
  // The text is split at each '\n', each piece becoming one "stdout: " line. "x\ny\n" gives two
  // lines, because the final newline moves at to the end. A last piece without a newline is still
  // written, and "a\n\nb" yields an empty line between them.
  if (!mPrinted)
    return;
  std::string text = mPrinted->Take();
  size_t at = 0;
  while (at < text.size())
  {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    transcript.push_back("stdout: " + text.substr(at, end - at));
    at = end + 1;
  }
}

// Flushing first puts what the plug-in printed before this call ahead of the call's own line. The
// call is recorded even when a failure is injected for it; the injected code is found by call
// name, and otherwise the answer is success.
AAX_Result RecordingCollection::Log(const char* call, const std::string& line)
{
  FlushPrinted();
  transcript.push_back(line);
  auto f = failures.find(call);
  return f == failures.end() ? kAAXResult_Success : f->second;
}

// Pointers are searched in order of first appearance and new ones are appended, so one pointer
// keeps one number. In the Tolvane transcript the process procedure is "procedure 1" for both
// components and the two create procedures are 2 and 3. Null is never numbered.
std::string RecordingCollection::ProcName(const void* proc)
{
  if (!proc)
    return "null";
  size_t i = 0;
  while (i < mProcs.size() && mProcs[i] != proc)
    ++i;
  if (i == mProcs.size())
    mProcs.push_back(proc);
  return Format("procedure %u", (unsigned)(i + 1));
}

AAX_IEffectDescriptor* RecordingCollection::NewDescriptor()
{
  return MakeNext(this, madeEffects, nullDescriptors, "NewDescriptor", "collection", "effect");
}

AAX_Result RecordingCollection::AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor)
{
  // A descriptor this collection did not make is logged as "an unknown descriptor".
  RecordedEffect* e = Owned(madeEffects, descriptor);
  AAX_Result r = Log("AddEffect", "collection: AddEffect " + Quoted(effectId) + ", " +
                                      (e ? Format("effect %d", e->mNumber) : std::string("an unknown descriptor")));
  // The effect lands in added only when no failure was injected, the descriptor is ours and the id
  // is not null. A failed or unknown AddEffect stays in the transcript only.
  if (r == 0 && e && effectId)
    added.emplace_back(effectId, e);
  return r;
}

AAX_Result RecordingCollection::SetManufacturerName(const char* name)
{
  // The name is kept even when an injected failure answers; null is kept as an empty string.
  AAX_Result r = Log("SetManufacturerName", "collection: SetManufacturerName " + Quoted(name));
  manufacturerNames.push_back(name ? name : "");
  return r;
}

AAX_Result RecordingCollection::AddPackageName(const char* name)
{
  AAX_Result r = Log("AddPackageName", "collection: AddPackageName " + Quoted(name));
  packageNames.push_back(name ? name : "");
  return r;
}

AAX_Result RecordingCollection::SetPackageVersion(uint32_t version)
{
  // The version is logged as eight hex digits, e.g. 0x00010100.
  AAX_Result r = Log("SetPackageVersion", Format("collection: SetPackageVersion 0x%08X", version));
  packageVersions.push_back(version);
  return r;
}

RecordedEffect* RecordingCollection::Effect(const char* id) const
{
  // The first effect added under the id wins.
  for (auto& e : added)
    if (e.first == id)
      return e.second;
  return nullptr;
}

AAX_IComponentDescriptor* RecordedEffect::NewComponentDescriptor()
{
  // Components are numbered across the whole collection because madeComponents belongs to the
  // owner. Two configurations of one effect therefore give components 1 and 2.
  return MakeNext(mOwner, mOwner->madeComponents, mOwner->nullComponents, "NewComponentDescriptor",
                  Format("effect %d", mNumber), "component");
}

AAX_Result RecordedEffect::AddComponent(AAX_IComponentDescriptor* component)
{
  // Unlike AddEffect, a component of ours is kept in components even when an injected failure
  // answers.
  RecordedComponent* c = Owned(mOwner->madeComponents, component);
  AAX_Result r = mOwner->Log("AddComponent", Format("effect %d: AddComponent ", mNumber) +
                                                 (c ? Format("component %d", c->mNumber) : "an unknown component"));
  if (c)
    components.push_back(c);
  return r;
}

AAX_Result RecordedEffect::AddName(const char* name)
{
  // The name is stored before logging; null is stored as an empty string.
  names.push_back(name ? name : "");
  return mOwner->Log("AddName", Format("effect %d: AddName ", mNumber) + Quoted(name));
}

AAX_Result RecordedEffect::AddCategory(AAX_ECategory category)
{
  categories.push_back(category);
  return mOwner->Log("AddCategory", Format("effect %d: AddCategory %u", mNumber, (unsigned)category));
}

AAX_Result RecordedEffect::AddProcPtr(void* proc, AAX_CProcPtrID procId)
{
  // A later AddProcPtr with the same id replaces the stored pointer, while the transcript keeps
  // both lines.
  procs[procId] = proc;
  return mOwner->Log("AddProcPtr", Format("effect %d: AddProcPtr %s, id %d", mNumber, mOwner->ProcName(proc).c_str(), (int)procId));
}

AAX_CCreateEffectParametersProc RecordedEffect::CreateEffect() const
{
  auto p = procs.find(kAAXProcPtr_CreateEffectParameters);
  // The stored pointer is cast back to the create procedure's type; a missing id answers null.
  return p == procs.end() ? nullptr : reinterpret_cast<AAX_CCreateEffectParametersProc>(p->second);
}

AAX_CCreateEffectGUIProc RecordedEffect::CreateGui() const
{
  auto p = procs.find(kAAXProcPtr_CreateEffectGUI);
  return p == procs.end() ? nullptr : reinterpret_cast<AAX_CCreateEffectGUIProc>(p->second);
}

AAX_Result RecordedComponent::AddAudioIn(AAX_CFieldIndex field)
{
  // Fields are kept in declaration order, one entry per call.
  fields.push_back(FieldDecl(FieldDecl::kAudioIn, field));
  return mOwner->Log("AddAudioIn", Format("component %d: AddAudioIn field %d", mNumber, field));
}

AAX_Result RecordedComponent::AddAudioOut(AAX_CFieldIndex field)
{
  fields.push_back(FieldDecl(FieldDecl::kAudioOut, field));
  return mOwner->Log("AddAudioOut", Format("component %d: AddAudioOut field %d", mNumber, field));
}

AAX_Result RecordedComponent::AddAudioBufferLength(AAX_CFieldIndex field)
{
  fields.push_back(FieldDecl(FieldDecl::kBufferLength, field));
  return mOwner->Log("AddAudioBufferLength", Format("component %d: AddAudioBufferLength field %d", mNumber, field));
}

AAX_Result RecordedComponent::AddMeters(AAX_CFieldIndex field, const AAX_CTypeID* meterIds, uint32_t meterCount)
{
  FieldDecl d{FieldDecl::kMeters, field};
  // The count is recorded as given, even when meterIds is null.
  d.count = meterCount;
  fields.push_back(d);
  std::string ids;
  // At most 64 ids are written, separated by spaces. A null meterIds leaves the brackets empty
  // while the count still shows.
  for (uint32_t i = 0; meterIds && i < meterCount && i < 64; ++i)
    ids += (i ? " " : "") + FourCCText(meterIds[i]);
  return mOwner->Log("AddMeters", Format("component %d: AddMeters field %d, %u meters [", mNumber, field, meterCount) + ids + "]");
}

AAX_Result RecordedComponent::AddAuxOutputStem(AAX_CFieldIndex field, AAX_EStemFormat stemFormat, const char* name)
{
  FieldDecl d{FieldDecl::kAuxOutputStem, field};
  d.name = name ? name : "";
  // The stem format is kept in mask.
  d.mask = stemFormat;
  fields.push_back(d);
  return mOwner->Log("AddAuxOutputStem",
                     Format("component %d: AddAuxOutputStem field %d, stem 0x%08X, ", mNumber, field, stemFormat) + Quoted(name));
}

AAX_Result RecordedComponent::AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType nodeType, const char* name,
                                          uint32_t channelMask)
{
  FieldDecl d{FieldDecl::kMidiNode, field};
  d.nodeType = nodeType;
  d.name = name ? name : "";
  // The channel mask is logged with four hex digits, e.g. 0xFFFF.
  d.mask = channelMask;
  fields.push_back(d);
  return mOwner->Log("AddMIDINode", Format("component %d: AddMIDINode field %d, type %d, ", mNumber, field, (int)nodeType) +
                                        Quoted(name) + Format(", mask 0x%04X", channelMask));
}

AAX_Result RecordedComponent::AddPrivateData(AAX_CFieldIndex field, int32_t dataSize, uint32_t options)
{
  FieldDecl d{FieldDecl::kPrivateData, field};
  // Only the size is stored; the options appear in the log alone.
  d.size = dataSize;
  fields.push_back(d);
  return mOwner->Log("AddPrivateData",
                     Format("component %d: AddPrivateData field %d, %d bytes, options %u", mNumber, field, dataSize, options));
}

AAX_IPropertyMap* RecordedComponent::NewPropertyMap()
{
  // Property maps are also numbered across the whole collection, with the component as caller.
  return MakeNext(mOwner, mOwner->madeMaps, mOwner->nullPropertyMaps, "NewPropertyMap", Format("component %d", mNumber),
                  "properties");
}

AAX_Result RecordedComponent::AddProcessProc_Native(AAX_CProcessProc processProc, AAX_IPropertyMap* map,
                                                    AAX_CInstanceInitProc initProc, AAX_CBackgroundProc backgroundProc,
                                                    AAX_CTypeID* outProcId)
{
  // Each call overwrites process and properties. A map not made here leaves properties null and
  // logs "an unknown map", while a null map logs "null".
  RecordedPropertyMap* m = Owned(mOwner->madeMaps, map);
  process = processProc;
  properties = m;
  std::string line = Format("component %d: AddProcessProc_Native %s, ", mNumber, mOwner->ProcName((const void*)processProc).c_str());
  line += m ? Format("properties %d", m->mNumber) : std::string(map ? "an unknown map" : "null");
  line += ", init " + mOwner->ProcName((const void*)initProc);
  line += ", background " + mOwner->ProcName((const void*)backgroundProc);
  // Only whether outProcId was given is logged; nothing is written through it.
  line += outProcId ? ", proc id out given" : ", proc id out null";
  return mOwner->Log("AddProcessProc_Native", line);
}

AAX_EStemFormat RecordedComponent::InputStem() const
{
  // No property map answers None, and a map without the property answers None through the default
  // given to Get.
  return properties ? properties->Get(kAAXProperty_InputStemFormat, kAAXStemFormat_None) : kAAXStemFormat_None;
}

AAX_EStemFormat RecordedComponent::OutputStem() const
{
  return properties ? properties->Get(kAAXProperty_OutputStemFormat, kAAXStemFormat_None) : kAAXStemFormat_None;
}

AAX_Result RecordedPropertyMap::AddProperty(AAX_EProperty property, AAX_CPropertyValue value)
{
  // Duplicates are kept in order; Get and Has see the first one.
  properties.emplace_back(property, value);
  std::string v;
  // Any id numerically between ManufacturerId and AudioSuiteTypeId is shown as a four-character
  // code (11 to 14 in the Tolvane transcript), stem formats as hex, and everything else in
  // decimal.
  if (property >= kAAXProperty_ManufacturerId && property <= kAAXProperty_AudioSuiteTypeId)
    v = FourCCText(value);
  else if (property == kAAXProperty_InputStemFormat || property == kAAXProperty_OutputStemFormat)
    v = Format("0x%08X", value);
  else
    v = Format("%u", value);
  return mOwner->Log("AddProperty", Format("properties %d: AddProperty %u = ", mNumber, (unsigned)property) + v);
}

uint32_t RecordedPropertyMap::Get(uint32_t property, uint32_t def) const
{
  // The first value added for the property wins.
  for (auto& p : properties)
    if (p.first == property)
      return p.second;
  return def;
}

bool RecordedPropertyMap::Has(uint32_t property) const
{
  for (auto& p : properties)
    if (p.first == property)
      return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Run time

AAX_Result FakeController::GetSampleRate(float* rate)
{
  // A null pointer answers NullObject before the injected result is looked at. A non-zero
  // sampleRateResult leaves *rate untouched.
  if (!rate)
    return kAAXResult_NullObject;
  if (sampleRateResult == 0)
    *rate = sampleRate;
  return sampleRateResult;
}

AAX_Result FakeController::GetInputStemFormat(AAX_EStemFormat* format)
{
  if (!format)
    return kAAXResult_NullObject;
  *format = inputStem;
  return 0;
}

AAX_Result FakeController::GetOutputStemFormat(AAX_EStemFormat* format)
{
  if (!format)
    return kAAXResult_NullObject;
  *format = outputStem;
  return 0;
}

AAX_Result FakeController::SetSignalLatency(int32_t samples)
{
  // Every latency is recorded in order of the calls.
  latencies.push_back(samples);
  return 0;
}

namespace {
// A null id is recorded as "(null)" so that it can go into strings and map keys.
std::string Id(const char* parameterId) { return parameterId ? parameterId : "(null)"; }
} // namespace

AAX_Result AutomationHost::RegisterParameter(const char* parameterId)
{
  std::lock_guard<std::mutex> lock(mLock);
  mRegistered.push_back(Id(parameterId));
  // Registrations are logged as 'r' calls, which TakeLog leaves out.
  mCalls.push_back({'r', mRegistered.back(), 0.0});
  return 0;
}

AAX_Result AutomationHost::TouchParameter(const char* parameterId)
{
  std::lock_guard<std::mutex> lock(mLock);
  mCalls.push_back({'t', Id(parameterId), 0.0});
  // Touches are counted per id, so nested touches need as many releases before the id stops being
  // held.
  ++mHeld[mCalls.back().id];
  return 0;
}

AAX_Result AutomationHost::PostSetRequest(const char* parameterId, double normalizedValue)
{
  std::lock_guard<std::mutex> lock(mLock);
  mCalls.push_back({'s', Id(parameterId), normalizedValue});
  // A set request goes both to the call log and to the queue that Deliver drains.
  mQueue.emplace_back(mCalls.back().id, normalizedValue);
  return 0;
}

AAX_Result AutomationHost::ReleaseParameter(const char* parameterId)
{
  std::function<void()> answer;
  {
    std::lock_guard<std::mutex> lock(mLock);
    mCalls.push_back({'u', Id(parameterId), 0.0});
    // A release without a touch finds no entry and changes nothing but the log. Two touches and
    // one release leave the id held with a count of 1.
    auto h = mHeld.find(mCalls.back().id);
    if (h != mHeld.end() && --h->second <= 0)
      mHeld.erase(h);
    // Swapping takes the hook and clears it, so it runs only once. It runs after the lock is
    // dropped, so it may call back into this host without blocking on the non-recursive mutex.
    answer.swap(answerRelease);
  }
  if (answer)
    answer();
  return 0;
}

std::vector<AutomationHost::Call> AutomationHost::Calls() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mCalls;
}

void AutomationHost::ClearCalls()
{
  std::lock_guard<std::mutex> lock(mLock);
  mCalls.clear();
}

std::vector<std::string> AutomationHost::TakeLog()
{
  std::vector<Call> calls;
  {
    std::lock_guard<std::mutex> lock(mLock);
    // The swap clears the calls under the lock; the lines are built afterwards.
    calls.swap(mCalls);
  }
  std::vector<std::string> lines;
  for (const Call& c : calls)
  {
    if (c.kind == 't')
      lines.push_back("touch " + c.id);
    else if (c.kind == 's')
      lines.push_back("set " + c.id + Format(" %.4f", c.value));
    else if (c.kind == 'u')
      lines.push_back("release " + c.id);
  }
  return lines;
}

std::vector<std::string> AutomationHost::Registered() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mRegistered;
}

std::vector<std::string> AutomationHost::Held() const
{
  std::lock_guard<std::mutex> lock(mLock);
  std::vector<std::string> ids;
  // mHeld is an ordered map, so ids come back sorted, not in touch order.
  for (auto& h : mHeld)
    ids.push_back(h.first);
  return ids;
}

size_t AutomationHost::Pending() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mQueue.size();
}

int AutomationHost::Deliver(AAX_IACFEffectParameters* effect)
{
  std::deque<std::pair<std::string, double>> requests;
  {
    std::lock_guard<std::mutex> lock(mLock);
    // The swap empties the queue, so requests posted during the updates below stay queued for the
    // next Deliver. The count answered is only of the requests taken here.
    requests.swap(mQueue);
  }
  // Outside the lock: the plug-in may post again from inside the update.
  for (auto& r : requests)
    effect->UpdateParameterNormalizedValue(r.first.c_str(), r.second);
  return (int)requests.size();
}

// Every call is recorded, even a failing one. A missing pointer answers NullObject whatever result
// is, otherwise the answer is result, and values are written only when it is 0.
bool FakeTransport::Answer(char call, bool pointersGiven, AAX_Result* answer)
{
  calls += call;
  *answer = pointersGiven ? result : kAAXResult_NullObject;
  return *answer == 0;
}

template <class T> AAX_Result FakeTransport::AnswerOne(char call, T* out, T value)
{
  AAX_Result r;
  // The pointer converts to bool for the pointersGiven test.
  if (Answer(call, out, &r))
    *out = value;
  return r;
}

AAX_Result FakeTransport::GetCurrentTempo(double* bpm) { return AnswerOne('T', bpm, tempo); }

AAX_Result FakeTransport::IsTransportPlaying(bool* isPlaying) { return AnswerOne('P', isPlaying, playing); }

AAX_Result FakeTransport::GetCurrentMeter(int32_t* num, int32_t* den)
{
  AAX_Result r;
  // Both pointers must be given, or neither value is written.
  if (Answer('M', num && den, &r))
  {
    *num = numerator;
    *den = denominator;
  }
  return r;
}

AAX_Result FakeTransport::GetCurrentTickPosition(int64_t* t) { return AnswerOne('K', t, ticks); }

AAX_Result FakeTransport::GetCurrentNativeSampleLocation(int64_t* location)
{
  return AnswerOne('S', location, sampleLocation);
}

AAX_Result FakeTransport::GetCurrentLoopPosition(bool* isLooping, int64_t* start, int64_t* end)
{
  AAX_Result r;
  if (Answer('L', isLooping && start && end, &r))
  {
    *isLooping = looping;
    *start = loopStart;
    *end = loopEnd;
  }
  return r;
}

void MidiNode::Add(uint32_t timestamp, unsigned char status, unsigned char data1, unsigned char data2)
{
  // The braces zero the rest of the packet before the three bytes are set.
  AAX_CMidiPacket p{};
  p.mTimestamp = timestamp;
  p.mLength = 3;
  p.mData[0] = status;
  p.mData[1] = data1;
  p.mData[2] = data2;
  packets.push_back(p);
}

AAX_CMidiStream* MidiNode::GetNodeBuffer()
{
  // Every call is counted, including those that answer a null stream.
  ++bufferCalls;
  if (nullStream)
    return nullptr;
  // The stream points into packets as it stands now and is refreshed on each call. No packets
  // gives a size of 0 and a null buffer.
  mStream.mBufferSize = (uint32_t)packets.size();
  mStream.mBuffer = packets.empty() ? nullptr : packets.data();
  return &mStream;
}

AAX_ITransport* MidiNode::GetTransport()
{
  ++transportCalls;
  return transport;
}

AAX_Result ViewContainer::GetModifiers(uint32_t* bits)
{
  // A null pointer answers NullObject and nothing is written.
  if (!bits)
    return kAAXResult_NullObject;
  *bits = modifiers;
  return 0;
}

AAX_Result ViewContainer::SetViewSize(const AAX_Point& size)
{
  // Every requested size is recorded in order; the call always succeeds.
  sizes.push_back(size);
  return 0;
}

AAX_Result ViewContainer::HandleParameterMouseDown(const char* parameterId, uint32_t bits)
{
  // The press is recorded whatever the answer. With the default answer of 1 the host declines it,
  // and 0 means the host takes it.
  presses.push_back({Id(parameterId), bits});
  return mouseDownAnswer;
}

} // namespace aaxhost
