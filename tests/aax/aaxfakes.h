#pragma once
// Test doubles of an AAX host's side: a registration collection that records every call in
// order (with failures to inject), a controller, an automation delegate that can loop set
// requests back queued as a host does, a transport, MIDI nodes, a view container, a render
// context with its buffers, and a sink for the diagnostic lines.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "adapters/aax/iplugaax.h"
#include "framework/iplugdiag.h"
#include "platform/aax/aaxinterfaces.h"

namespace aaxfakes
{

inline std::string Hex(uint32_t v)
{
  char text[16];
  snprintf(text, sizeof(text), "0x%X", v);
  return text;
}

// ---- Registration ----

// What every recording object of one registration shares: the ordered call log, the results to
// answer (by call name; 0 when not listed) and the null answers to give.
struct Registry
{
  std::vector<std::string> log;
  std::map<std::string, AAX_Result> failures;
  bool nullDescriptor = false, nullComponent = false, nullPropertyMap = false;

  AAX_Result Record(const std::string& call, const std::string& args = "")
  {
    log.push_back(args.empty() ? call : call + " " + args);
    auto it = failures.find(call);
    return it == failures.end() ? 0 : it->second;
  }
};

struct PropertyMap : AAX_IPropertyMap
{
  Registry* r;
  std::vector<std::pair<uint32_t, uint32_t>> properties;
  explicit PropertyMap(Registry* registry) : r(registry) {}
  AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) override
  {
    properties.emplace_back(property, value);
    return r->Record("AddProperty", std::to_string(property) + " " + Hex(value));
  }
};

struct Component : AAX_IComponentDescriptor
{
  Registry* r;
  std::deque<PropertyMap> maps;
  std::map<int, std::string> fields;  // field index -> what it was declared as
  AAX_CProcessProc process = nullptr;
  PropertyMap* processProperties = nullptr;
  explicit Component(Registry* registry) : r(registry) {}

  AAX_Result Field(int field, const std::string& call, const std::string& args)
  {
    fields[field] = call;
    return r->Record(call, args);
  }
  AAX_Result AddAudioIn(AAX_CFieldIndex f) override { return Field(f, "AddAudioIn", std::to_string(f)); }
  AAX_Result AddAudioOut(AAX_CFieldIndex f) override { return Field(f, "AddAudioOut", std::to_string(f)); }
  AAX_Result AddAudioBufferLength(AAX_CFieldIndex f) override
  {
    return Field(f, "AddAudioBufferLength", std::to_string(f));
  }
  AAX_Result AddMeters(AAX_CFieldIndex f, const AAX_CTypeID*, uint32_t count) override
  {
    return Field(f, "AddMeters", std::to_string(f) + " " + std::to_string(count));
  }
  AAX_Result AddAuxOutputStem(AAX_CFieldIndex f, AAX_EStemFormat format, const char* name) override
  {
    return r->Record("AddAuxOutputStem", std::to_string(f) + " " + Hex(format) + " " + (name ? name : "(null)"));
  }
  AAX_Result AddMIDINode(AAX_CFieldIndex f, AAX_EMIDINodeType type, const char* name, uint32_t mask) override
  {
    return Field(f, "AddMIDINode",
                 std::to_string(f) + " " + std::to_string(int(type)) + " " + (name ? name : "(null)") + " " + Hex(mask));
  }
  AAX_Result AddPrivateData(AAX_CFieldIndex f, int32_t size, uint32_t options) override
  {
    return Field(f, "AddPrivateData", std::to_string(f) + " " + std::to_string(size) + " " + std::to_string(options));
  }
  AAX_IPropertyMap* NewPropertyMap() override
  {
    r->Record("NewPropertyMap");
    if (r->nullPropertyMap) return nullptr;
    maps.emplace_back(r);
    return &maps.back();
  }
  AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties, AAX_CInstanceInitProc init,
                                   AAX_CBackgroundProc background, AAX_CTypeID* outId) override
  {
    process = proc;
    processProperties = static_cast<PropertyMap*>(properties);
    return r->Record("AddProcessProc_Native", std::string(proc ? "proc" : "null") + (properties ? " map" : " null") +
                                                  (init || background || outId ? " extras" : ""));
  }
  // Property value by id, or -1 when absent.
  long long Property(uint32_t id) const
  {
    if (!processProperties) return -1;
    for (auto& p : processProperties->properties)
      if (p.first == id) return p.second;
    return -1;
  }
};

struct Effect : AAX_IEffectDescriptor
{
  Registry* r;
  std::deque<Component> made;
  std::vector<Component*> components;
  std::map<int, void*> procs;
  explicit Effect(Registry* registry) : r(registry) {}
  AAX_IComponentDescriptor* NewComponentDescriptor() override
  {
    r->Record("NewComponentDescriptor");
    if (r->nullComponent) return nullptr;
    made.emplace_back(r);
    return &made.back();
  }
  AAX_Result AddComponent(AAX_IComponentDescriptor* c) override
  {
    components.push_back(static_cast<Component*>(c));
    return r->Record("AddComponent");
  }
  AAX_Result AddName(const char* name) override { return r->Record("AddName", name); }
  AAX_Result AddCategory(AAX_ECategory category) override { return r->Record("AddCategory", std::to_string(category)); }
  AAX_Result AddProcPtr(void* proc, AAX_CProcPtrID id) override
  {
    procs[id] = proc;
    return r->Record("AddProcPtr", std::to_string(id) + (proc ? "" : " null"));
  }
  AAX_CCreateEffectParametersProc CreateEffect() const
  {
    auto it = procs.find(kAAXProcPtr_CreateEffectParameters);
    return it == procs.end() ? nullptr : reinterpret_cast<AAX_CCreateEffectParametersProc>(it->second);
  }
  AAX_CCreateEffectGUIProc CreateGui() const
  {
    auto it = procs.find(kAAXProcPtr_CreateEffectGUI);
    return it == procs.end() ? nullptr : reinterpret_cast<AAX_CCreateEffectGUIProc>(it->second);
  }
};

struct Collection : AAX_ICollection
{
  Registry r;
  std::deque<Effect> effects;
  std::vector<std::pair<std::string, Effect*>> added;
  AAX_IEffectDescriptor* NewDescriptor() override
  {
    r.Record("NewDescriptor");
    if (r.nullDescriptor) return nullptr;
    effects.emplace_back(&r);
    return &effects.back();
  }
  AAX_Result AddEffect(const char* id, AAX_IEffectDescriptor* d) override
  {
    added.emplace_back(id, static_cast<Effect*>(d));
    return r.Record("AddEffect", id);
  }
  AAX_Result SetManufacturerName(const char* name) override { return r.Record("SetManufacturerName", name); }
  AAX_Result AddPackageName(const char* name) override { return r.Record("AddPackageName", name); }
  AAX_Result SetPackageVersion(uint32_t version) override { return r.Record("SetPackageVersion", Hex(version)); }
};

// ---- Host services ----

struct Controller : AAX_IController
{
  float sampleRate = 48000.0f;
  AAX_Result sampleRateResult = 0;
  AAX_EStemFormat input = kAAXStemFormat_Stereo, output = kAAXStemFormat_Stereo;
  std::vector<int32_t> latencies;
  AAX_Result GetSampleRate(float* rate) override
  {
    if (sampleRateResult == 0) *rate = sampleRate;
    return sampleRateResult;
  }
  AAX_Result GetInputStemFormat(AAX_EStemFormat* f) override
  {
    *f = input;
    return 0;
  }
  AAX_Result GetOutputStemFormat(AAX_EStemFormat* f) override
  {
    *f = output;
    return 0;
  }
  AAX_Result SetSignalLatency(int32_t samples) override
  {
    latencies.push_back(samples);
    return 0;
  }
};

// Records touch, set request and release; set requests can be kept and delivered later as the
// host's updates (Deliver), the way a host applies them. Usable from several threads.
struct Automation : AAX_IAutomationDelegate
{
  std::mutex lock;
  std::vector<std::string> log;
  std::vector<std::string> registered;
  std::deque<std::pair<std::string, double>> pending;
  bool keepRequests = true;

  AAX_Result RegisterParameter(const char* id) override
  {
    std::lock_guard<std::mutex> g(lock);
    registered.push_back(id);
    return 0;
  }
  AAX_Result TouchParameter(const char* id) override
  {
    std::lock_guard<std::mutex> g(lock);
    log.push_back(std::string("touch ") + id);
    return 0;
  }
  AAX_Result PostSetRequest(const char* id, double value) override
  {
    std::lock_guard<std::mutex> g(lock);
    char v[32];
    snprintf(v, sizeof(v), "%.4f", value);
    log.push_back(std::string("set ") + id + " " + v);
    if (keepRequests) pending.emplace_back(id, value);
    return 0;
  }
  AAX_Result ReleaseParameter(const char* id) override
  {
    std::lock_guard<std::mutex> g(lock);
    log.push_back(std::string("release ") + id);
    return 0;
  }
  // Applies the kept requests as the host's updates; returns how many.
  int Deliver(AAX_IACFEffectParameters* effect)
  {
    std::deque<std::pair<std::string, double>> requests;
    {
      std::lock_guard<std::mutex> g(lock);
      requests.swap(pending);
    }
    for (auto& r : requests) effect->UpdateParameterNormalizedValue(r.first.c_str(), r.second);
    return int(requests.size());
  }
  std::vector<std::string> TakeLog()
  {
    std::lock_guard<std::mutex> g(lock);
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
};

struct Transport : AAX_ITransport
{
  double tempo = 120.0;
  bool playing = true;
  int32_t numerator = 4, denominator = 4;
  int64_t ticks = 0, sampleLocation = 0, loopStart = 0, loopEnd = 0;
  bool looping = false;
  AAX_Result result = 0;  // answered by every call; not 0: nothing is written
  std::vector<std::string> calls;

  AAX_Result GetCurrentTempo(double* v) override { return Answer("tempo", v, tempo); }
  AAX_Result IsTransportPlaying(bool* v) override { return Answer("playing", v, playing); }
  AAX_Result GetCurrentMeter(int32_t* n, int32_t* d) override
  {
    calls.push_back("meter");
    if (result == 0)
    {
      *n = numerator;
      *d = denominator;
    }
    return result;
  }
  AAX_Result GetCurrentTickPosition(int64_t* v) override { return Answer("ticks", v, ticks); }
  AAX_Result GetCurrentNativeSampleLocation(int64_t* v) override { return Answer("samples", v, sampleLocation); }
  AAX_Result GetCurrentLoopPosition(bool* l, int64_t* s, int64_t* e) override
  {
    calls.push_back("loop");
    if (result == 0)
    {
      *l = looping;
      *s = loopStart;
      *e = loopEnd;
    }
    return result;
  }
  template <class T>
  AAX_Result Answer(const char* call, T* out, T value)
  {
    calls.push_back(call);
    if (result == 0) *out = value;
    return result;
  }
};

struct MidiNode : AAX_IMIDINode
{
  AAX_CMidiStream stream{0, nullptr};
  std::vector<AAX_CMidiPacket> packets;
  AAX_ITransport* transport = nullptr;
  bool noBuffer = false;
  void Add(uint32_t timestamp, unsigned char status, unsigned char d1, unsigned char d2)
  {
    AAX_CMidiPacket p{};
    p.mTimestamp = timestamp;
    p.mLength = 3;
    p.mData[0] = status;
    p.mData[1] = d1;
    p.mData[2] = d2;
    packets.push_back(p);
  }
  AAX_CMidiStream* GetNodeBuffer() override
  {
    if (noBuffer) return nullptr;
    stream.mBufferSize = uint32_t(packets.size());
    stream.mBuffer = packets.empty() ? nullptr : packets.data();
    return &stream;
  }
  AAX_ITransport* GetTransport() override { return transport; }
};

struct ViewContainer : AAX_IViewContainer
{
  void* view = nullptr;
  uint32_t modifiers = 0;
  AAX_Result mouseDownAnswer = 1;  // not 0: the host leaves the press to the plug-in
  std::vector<std::pair<std::string, uint32_t>> mouseDowns;
  std::vector<AAX_Point> sizes;
  void* GetPtr() override { return view; }
  AAX_Result GetModifiers(uint32_t* m) override
  {
    *m = modifiers;
    return 0;
  }
  AAX_Result SetViewSize(const AAX_Point& size) override
  {
    sizes.push_back(size);
    return 0;
  }
  AAX_Result HandleParameterMouseDown(const char* id, uint32_t m) override
  {
    mouseDowns.emplace_back(id, m);
    return mouseDownAnswer;
  }
};

// ---- Rendering ----

// One instance's render context with its host buffers: channels in and out of frames each, the
// input a ramp per channel, the output filled with a marker value.
struct Block
{
  static constexpr float kUntouched = -7.0f;
  std::vector<std::vector<float>> in, out;
  std::vector<float*> inPtrs, outPtrs;
  int32_t frames = 0;
  alignas(8) unsigned char instance[8] = {};
  uint32_t global = 0, meters = 0;
  MidiNode midi, transportNode;
  Transport transport;
  IAaxRenderContext ctx{};

  Block(int channelsIn, int channelsOut, int nFrames)
  {
    Resize(channelsIn, channelsOut, nFrames);
    transportNode.transport = &transport;
    ctx.mMidiInputNode = &midi;
    ctx.mTransportNode = &transportNode;
    ctx.mGlobalMidiBlock = &global;
    ctx.mMeterBlock = &meters;
    ctx.mInstanceBlock = instance;
  }
  void Resize(int channelsIn, int channelsOut, int nFrames)
  {
    frames = nFrames;
    in.assign(size_t(channelsIn), std::vector<float>(size_t(nFrames > 0 ? nFrames : 0)));
    out.assign(size_t(channelsOut), std::vector<float>(size_t(nFrames > 0 ? nFrames : 0), kUntouched));
    inPtrs.clear();
    outPtrs.clear();
    for (size_t c = 0; c < in.size(); ++c)
    {
      for (size_t i = 0; i < in[c].size(); ++i) in[c][i] = 0.001f * float(i + 1) * float(c + 1);
      inPtrs.push_back(in[c].data());
    }
    for (auto& o : out) outPtrs.push_back(o.data());
    ctx.mInputBuffers = inPtrs.data();
    ctx.mOutputBuffers = outPtrs.data();
    ctx.mFrameCount = &frames;
  }
  void MarkOutputs()
  {
    for (auto& o : out) std::fill(o.begin(), o.end(), kUntouched);
  }
  // Has the effect fill the instance block, as the host does before rendering.
  AAX_Result Bind(AAX_IACFEffectParameters* effect)
  {
    return effect->ResetFieldData(kAaxFieldInstance, instance, sizeof(instance));
  }
  void Render()
  {
    IAaxRenderContext* one[1] = {&ctx};
    RenderBatchProc(one, one + 1);
  }
};

// ---- Diagnostic lines ----

// Collects the diagnostic lines while it lives (the standard output sink comes back after).
struct DiagCapture
{
  std::mutex lock;
  std::string text;
  DiagCapture() { SetTolvaneDiagSink(&Sink, this); }
  ~DiagCapture() { SetTolvaneDiagSink(nullptr, nullptr); }
  static void Sink(const char* t, void* self)
  {
    auto* c = static_cast<DiagCapture*>(self);
    std::lock_guard<std::mutex> g(c->lock);
    c->text += t;
  }
  std::string Take()
  {
    std::lock_guard<std::mutex> g(lock);
    std::string out;
    out.swap(text);
    return out;
  }
  // How often line occurs as a whole line.
  int Count(const std::string& line)
  {
    std::lock_guard<std::mutex> g(lock);
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
      n += (at == 0 || text[at - 1] == '\n') && (at + line.size() < text.size() && text[at + line.size()] == '\n');
    return n;
  }
};

}  // namespace aaxfakes
