#pragma once
// The host's side for the AAX tests: the host objects every AAX host of ours hands over
// (aaxhostobjects.h: recording registration collection, controller, automation, transport,
// MIDI nodes, view container), and what goes with this plug-in's own headers: a render context
// of the adapter with its buffers, and a sink for the diagnostic lines.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "adapters/aax/iplugaax.h"
#include "framework/iplugdiag.h"
#include "tests/hostcommon/aaxhostobjects.h"

namespace aaxfakes
{
using namespace aaxhost;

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
  FakeTransport transport;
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

// Collects the diagnostic lines while it lives (the standard output sink comes back after); as
// printed output, a recording collection takes them into its transcript.
struct DiagCapture : PrintedOutput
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
  std::string Take() override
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
