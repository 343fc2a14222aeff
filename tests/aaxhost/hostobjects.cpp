// The host's objects for the plug-in.
#include "hostobjects.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace host {

std::string FourCCText(uint32_t code)
{
  char t[7] = {'\'', (char)(code >> 24), (char)(code >> 16), (char)(code >> 8), (char)code, '\'', 0};
  for (int i = 1; i < 5; ++i)
    if (t[i] < 32 || t[i] > 126)
    {
      char hex[16];
      std::snprintf(hex, sizeof(hex), "0x%08X", code);
      return hex;
    }
  return t;
}

namespace {

std::string Quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : std::string("null"); }

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...)
{
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, args);
  va_end(args);
  return buf;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Standard output capture

StdoutCapture::StdoutCapture()
{
  char dir[MAX_PATH], path[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, dir) || !GetTempFileNameA(dir, "aax", 0, path))
    return;
  mPath = path;
  int fd = _open(path, _O_WRONLY | _O_BINARY | _O_TRUNC);
  if (fd < 0)
    return;
  std::fflush(stdout);
  mSaved = _dup(1);
  if (mSaved < 0 || _dup2(fd, 1) != 0)
  {
    if (mSaved >= 0)
      _close(mSaved);
    mSaved = -1;
    _close(fd);
    return;
  }
  _close(fd);
  mReader = std::fopen(path, "rb");
}

StdoutCapture::~StdoutCapture()
{
  if (mSaved >= 0)
  {
    std::fflush(stdout);
    _dup2(mSaved, 1);
    _close(mSaved);
  }
  if (mReader)
    std::fclose((FILE*)mReader);
  if (!mPath.empty())
    DeleteFileA(mPath.c_str());
}

std::string StdoutCapture::Take()
{
  std::string out;
  if (!mReader)
    return out;
  std::fflush(stdout);
  FILE* f = (FILE*)mReader;
  // A seek forgets the end of file the last read met (the C library keeps it per descriptor).
  std::fseek(f, 0, SEEK_CUR);
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof(buf), f)) > 0)
    out.append(buf, got);
  std::clearerr(f);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Registration

void RecordingCollection::FlushCapture()
{
  if (!mCapture)
    return;
  std::string text = mCapture->Take();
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

AAX_Result RecordingCollection::Log(const char* call, const std::string& line)
{
  FlushCapture();
  transcript.push_back(line);
  auto f = failures.find(call);
  return f == failures.end() ? kAAXResult_Success : f->second;
}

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
  if (nullDescriptors)
  {
    Log("NewDescriptor", "collection: NewDescriptor -> null");
    return nullptr;
  }
  ownedEffects.emplace_back(new RecordedEffect(this, (int)ownedEffects.size() + 1));
  Log("NewDescriptor", Format("collection: NewDescriptor -> effect %d", ownedEffects.back()->mNumber));
  return ownedEffects.back().get();
}

AAX_Result RecordingCollection::AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor)
{
  RecordedEffect* e = nullptr;
  for (auto& o : ownedEffects)
    if (o.get() == descriptor)
      e = o.get();
  AAX_Result r = Log("AddEffect", "collection: AddEffect " + Quoted(effectId) + ", " +
                                      (e ? Format("effect %d", e->mNumber) : std::string("an unknown descriptor")));
  if (r == 0 && e && effectId)
    effects.emplace_back(effectId, e);
  return r;
}

AAX_Result RecordingCollection::SetManufacturerName(const char* name)
{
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
  AAX_Result r = Log("SetPackageVersion", Format("collection: SetPackageVersion 0x%08X", version));
  packageVersions.push_back(version);
  return r;
}

RecordedEffect* RecordingCollection::Effect(const char* id) const
{
  for (auto& e : effects)
    if (e.first == id)
      return e.second;
  return nullptr;
}

AAX_IComponentDescriptor* RecordedEffect::NewComponentDescriptor()
{
  mOwner->ownedComponents.emplace_back(new RecordedComponent(mOwner, (int)mOwner->ownedComponents.size() + 1));
  RecordedComponent* c = mOwner->ownedComponents.back().get();
  mOwner->Log("NewComponentDescriptor", Format("effect %d: NewComponentDescriptor -> component %d", mNumber, c->mNumber));
  return c;
}

AAX_Result RecordedEffect::AddComponent(AAX_IComponentDescriptor* component)
{
  RecordedComponent* c = nullptr;
  for (auto& o : mOwner->ownedComponents)
    if (o.get() == component)
      c = o.get();
  AAX_Result r = mOwner->Log("AddComponent", Format("effect %d: AddComponent ", mNumber) +
                                                 (c ? Format("component %d", c->mNumber) : "an unknown component"));
  if (c)
    components.push_back(c);
  return r;
}

AAX_Result RecordedEffect::AddName(const char* name)
{
  names.push_back(name ? name : "");
  return mOwner->Log("AddName", Format("effect %d: AddName ", mNumber) + Quoted(name));
}

AAX_Result RecordedEffect::AddCategory(AAX_ECategory category)
{
  categories.push_back(category);
  return mOwner->Log("AddCategory", Format("effect %d: AddCategory %u", mNumber, category));
}

AAX_Result RecordedEffect::AddProcPtr(void* proc, AAX_CProcPtrID procId)
{
  procs[procId] = proc;
  return mOwner->Log("AddProcPtr", Format("effect %d: AddProcPtr %s, id %d", mNumber, mOwner->ProcName(proc).c_str(), procId));
}

AAX_Result RecordedComponent::AddAudioIn(AAX_CFieldIndex field)
{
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
  d.count = meterCount;
  fields.push_back(d);
  std::string ids;
  for (uint32_t i = 0; meterIds && i < meterCount && i < 64; ++i)
    ids += (i ? " " : "") + FourCCText(meterIds[i]);
  return mOwner->Log("AddMeters", Format("component %d: AddMeters field %d, %u meters [", mNumber, field, meterCount) + ids + "]");
}

AAX_Result RecordedComponent::AddAuxOutputStem(AAX_CFieldIndex field, AAX_EStemFormat stemFormat, const char* name)
{
  FieldDecl d{FieldDecl::kAuxOutputStem, field};
  d.name = name ? name : "";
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
  d.mask = channelMask;
  fields.push_back(d);
  return mOwner->Log("AddMIDINode", Format("component %d: AddMIDINode field %d, type %d, ", mNumber, field, (int)nodeType) +
                                        Quoted(name) + Format(", mask 0x%04X", channelMask));
}

AAX_Result RecordedComponent::AddPrivateData(AAX_CFieldIndex field, int32_t dataSize, uint32_t options)
{
  FieldDecl d{FieldDecl::kPrivateData, field};
  d.size = dataSize;
  fields.push_back(d);
  return mOwner->Log("AddPrivateData",
                     Format("component %d: AddPrivateData field %d, %d bytes, options %u", mNumber, field, dataSize, options));
}

AAX_IPropertyMap* RecordedComponent::NewPropertyMap()
{
  mOwner->ownedMaps.emplace_back(new RecordedPropertyMap(mOwner, (int)mOwner->ownedMaps.size() + 1));
  RecordedPropertyMap* m = mOwner->ownedMaps.back().get();
  mOwner->Log("NewPropertyMap", Format("component %d: NewPropertyMap -> properties %d", mNumber, m->mNumber));
  return m;
}

AAX_Result RecordedComponent::AddProcessProc_Native(AAX_CProcessProc processProc, AAX_IPropertyMap* map,
                                                    AAX_CInstanceInitProc initProc, AAX_CBackgroundProc backgroundProc,
                                                    AAX_CTypeID* outProcId)
{
  RecordedPropertyMap* m = nullptr;
  for (auto& o : mOwner->ownedMaps)
    if (o.get() == map)
      m = o.get();
  process = processProc;
  properties = m;
  std::string line = Format("component %d: AddProcessProc_Native %s, ", mNumber, mOwner->ProcName((const void*)processProc).c_str());
  line += m ? Format("properties %d", m->mNumber) : std::string(map ? "an unknown map" : "null");
  line += ", init " + std::string(initProc ? mOwner->ProcName((const void*)initProc) : "null");
  line += ", background " + std::string(backgroundProc ? mOwner->ProcName((const void*)backgroundProc) : "null");
  line += outProcId ? ", proc id out given" : ", proc id out null";
  return mOwner->Log("AddProcessProc_Native", line);
}

AAX_EStemFormat RecordedComponent::InputStem() const
{
  return properties ? properties->Get(kAAXProperty_InputStemFormat, kAAXStemFormat_None) : kAAXStemFormat_None;
}

AAX_EStemFormat RecordedComponent::OutputStem() const
{
  return properties ? properties->Get(kAAXProperty_OutputStemFormat, kAAXStemFormat_None) : kAAXStemFormat_None;
}

AAX_Result RecordedPropertyMap::AddProperty(AAX_EProperty property, AAX_CPropertyValue value)
{
  properties.emplace_back(property, value);
  std::string v;
  if (property >= kAAXProperty_ManufacturerId && property <= kAAXProperty_AudioSuiteTypeId)
    v = FourCCText(value);
  else if (property == kAAXProperty_InputStemFormat || property == kAAXProperty_OutputStemFormat)
    v = Format("0x%08X", value);
  else
    v = Format("%u", value);
  return mOwner->Log("AddProperty", Format("properties %d: AddProperty %u = ", mNumber, property) + v);
}

uint32_t RecordedPropertyMap::Get(uint32_t property, uint32_t def) const
{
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
  latencies.push_back(samples);
  return 0;
}

AAX_Result AutomationHost::RegisterParameter(const char* parameterId)
{
  std::lock_guard<std::mutex> lock(mLock);
  mRegistered.push_back(parameterId ? parameterId : "(null)");
  mCalls.push_back({'r', mRegistered.back(), 0.0});
  return 0;
}

AAX_Result AutomationHost::TouchParameter(const char* parameterId)
{
  std::lock_guard<std::mutex> lock(mLock);
  std::string id = parameterId ? parameterId : "(null)";
  mCalls.push_back({'t', id, 0.0});
  ++mHeld[id];
  return 0;
}

AAX_Result AutomationHost::PostSetRequest(const char* parameterId, double normalizedValue)
{
  std::lock_guard<std::mutex> lock(mLock);
  std::string id = parameterId ? parameterId : "(null)";
  mCalls.push_back({'s', id, normalizedValue});
  mQueue.emplace_back(id, normalizedValue);
  return 0;
}

AAX_Result AutomationHost::ReleaseParameter(const char* parameterId)
{
  std::lock_guard<std::mutex> lock(mLock);
  std::string id = parameterId ? parameterId : "(null)";
  mCalls.push_back({'u', id, 0.0});
  auto h = mHeld.find(id);
  if (h != mHeld.end() && --h->second <= 0)
    mHeld.erase(h);
  return 0;
}

std::vector<AutomationHost::Call> AutomationHost::Calls() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mCalls;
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
  for (auto& h : mHeld)
    ids.push_back(h.first);
  return ids;
}

void AutomationHost::ClearCalls()
{
  std::lock_guard<std::mutex> lock(mLock);
  mCalls.clear();
}

size_t AutomationHost::Pending() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mQueue.size();
}

int AutomationHost::Deliver(AAX_IACFEffectParameters* effect)
{
  int n = 0;
  for (;;)
  {
    std::pair<std::string, double> request;
    {
      std::lock_guard<std::mutex> lock(mLock);
      if (mQueue.empty())
        return n;
      request = mQueue.front();
      mQueue.pop_front();
    }
    // Outside the lock: the plug-in may post again from inside the update.
    effect->UpdateParameterNormalizedValue(request.first.c_str(), request.second);
    ++n;
  }
}

AAX_Result FakeTransport::GetCurrentTempo(double* bpm)
{
  calls += 'T';
  if (!bpm)
    return kAAXResult_NullObject;
  *bpm = tempo;
  return 0;
}

AAX_Result FakeTransport::IsTransportPlaying(bool* isPlaying)
{
  calls += 'P';
  if (!isPlaying)
    return kAAXResult_NullObject;
  *isPlaying = playing;
  return 0;
}

AAX_Result FakeTransport::GetCurrentMeter(int32_t* num, int32_t* den)
{
  calls += 'M';
  if (!num || !den)
    return kAAXResult_NullObject;
  *num = numerator;
  *den = denominator;
  return 0;
}

AAX_Result FakeTransport::GetCurrentTickPosition(int64_t* t)
{
  calls += 'K';
  if (!t)
    return kAAXResult_NullObject;
  *t = ticks;
  return 0;
}

AAX_Result FakeTransport::GetCurrentNativeSampleLocation(int64_t* location)
{
  calls += 'S';
  if (!location)
    return kAAXResult_NullObject;
  *location = sampleLocation;
  return 0;
}

AAX_Result FakeTransport::GetCurrentLoopPosition(bool* isLooping, int64_t* start, int64_t* end)
{
  calls += 'L';
  if (!isLooping || !start || !end)
    return kAAXResult_NullObject;
  *isLooping = looping;
  *start = loopStart;
  *end = loopEnd;
  return 0;
}

AAX_CMidiStream* MidiNode::GetNodeBuffer()
{
  ++bufferCalls;
  if (nullStream)
    return nullptr;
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
  if (!bits)
    return kAAXResult_NullObject;
  *bits = modifiers;
  return 0;
}

AAX_Result ViewContainer::SetViewSize(const AAX_Point& size)
{
  sizes.push_back(size);
  return 0;
}

AAX_Result ViewContainer::HandleParameterMouseDown(const char* parameterId, uint32_t bits)
{
  presses.push_back({parameterId ? parameterId : "(null)", bits});
  return mouseDownAnswer;
}

} // namespace host
