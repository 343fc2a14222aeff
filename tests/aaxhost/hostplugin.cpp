// Loading, registering, creating and rendering set-up.
#include "hostplugin.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace host {

// The effect id that Describe looks up in the collection once registration has run.
const char kEffectId[] = "com.Skarvel.aax.Tolvane";

// Resolves one export by name through a void* cast and returns whether it was found; the error
// text is written only while it is still empty, so it names the first missing export.
template <class T> static bool Entry(HMODULE m, const char* name, T& out, std::string& error)
{
  out = (T)(void*)GetProcAddress(m, name);
  if (!out && error.empty())
    error = std::string("no ") + name + " export";
  return out != nullptr;
}

bool Library::Load(const std::string& path)
{
  module = LoadLibraryA(path.c_str());
  if (!module)
  {
    error = "LoadLibrary failed for " + path;
    return false;
  }
  bool all = Entry(module, "ACFRegisterPlugin", registerPlugin, error);
  // Entry sits before "&& all" so every export is still looked up after an earlier one fails, and
  // each pointer is set or null.
  all = Entry(module, "ACFRegisterComponent", registerComponent, error) && all;
  all = Entry(module, "ACFGetClassFactory", getClassFactory, error) && all;
  all = Entry(module, "ACFCanUnloadNow", canUnloadNow, error) && all;
  all = Entry(module, "ACFStartup", startup, error) && all;
  all = Entry(module, "ACFShutdown", shutdown, error) && all;
  all = Entry(module, "ACFGetSDKVersion", getSdkVersion, error) && all;
  if (!all)
    return false;
  uint64_t version = 0;
  // Only the upper 32 bits must match kAAXInterfaceVersion; the lower half may differ. A nonzero
  // result from the version call also fails.
  if (getSdkVersion(&version) != 0 || (version >> 32) != (kAAXInterfaceVersion >> 32))
  {
    error = "the module was built for another interface version";
    return false;
  }
  // Startup runs only once every export is present and the version agrees.
  if (startup() != 0)
  {
    error = "ACFStartup failed";
    return false;
  }
  return true;
}

// Shutdown is called before the module is freed; clearing every pointer makes a second Unload
// return at once.
void Library::Unload()
{
  if (!module)
    return;
  if (shutdown)
    shutdown();
  FreeLibrary(module);
  module = nullptr;
  registerPlugin = nullptr;
  registerComponent = nullptr;
  getClassFactory = nullptr;
  canUnloadNow = nullptr;
  startup = shutdown = nullptr;
  getSdkVersion = nullptr;
}

// Answers the first component whose input stem has the given channel count and that has a process
// procedure, or null when there is no effect or no such component.
const RecordedComponent* Description::ComponentFor(int channels) const
{
  if (!effect)
    return nullptr;
  for (const RecordedComponent* c : effect->components)
    if (AAX_StemFormatChannelCount(c->InputStem()) == channels && c->process)
      return c;
  return nullptr;
}

bool Describe(Library& lib, Description& d, std::string& error, StdoutCapture* capture)
{
  // Each call replaces the previous collection, so the effect and create procedures must be read
  // from the same Description.
  d.collection.reset(new RecordingCollection(capture));
  d.result = lib.registerPlugin(d.collection.get());
  // Flushed before the result is checked, so lines printed during registration reach the
  // transcript even when registration fails.
  d.collection->FlushPrinted();
  if (d.result != 0)
  {
    error = "ACFRegisterPlugin answered " + std::to_string(d.result);
    return false;
  }
  d.effect = d.collection->Effect(kEffectId);
  if (!d.effect)
  {
    error = std::string("no effect ") + kEffectId + " was added";
    return false;
  }
  d.createEffect = d.effect->CreateEffect();
  d.createGui = d.effect->CreateGui();
  if (!d.createEffect || !d.createGui)
  {
    error = "the effect lacks a create procedure";
    return false;
  }
  return true;
}

bool Instance::Create(const Description& d)
{
  effect = d.createEffect ? d.createEffect() : nullptr;
  return effect != nullptr;
}

AAX_Result Instance::Initialize(bool withAutomation)
{
  if (!effect)
    return kAAXResult_NullObject;
  // The initialized flag records success so that Destroy calls Uninitialize only for an instance
  // that finished initializing.
  AAX_Result r = effect->Initialize(&controller, withAutomation ? &automation : nullptr);
  initialized = r == 0;
  return r;
}

void Instance::Destroy()
{
  if (!effect)
    return;
  if (initialized)
    effect->Uninitialize();
  initialized = false;
  effect->Release();
  effect = nullptr;
}

double Instance::Real(const char* id)
{
  AAX_IParameter* p = effect ? effect->GetParameter(id) : nullptr;
  // NaN is the answer when there is no effect or no such parameter.
  double v = NAN;
  if (p)
    p->GetValueAsDouble(&v);
  return v;
}

int32_t Instance::Changes()
{
  // Answers -1 when there is no effect.
  int32_t n = -1;
  if (effect)
    effect->GetNumberOfChanges(&n);
  return n;
}

bool Instance::SetReal(const char* id, double real)
{
  AAX_IParameter* p = effect ? effect->GetParameter(id) : nullptr;
  if (!p)
    return false;
  const double lo = p->GetMinimumValueAsDouble(), hi = p->GetMaximumValueAsDouble();
  const double span = hi - lo, tolerance = 1e-9 * std::fabs(span);
  // First guess assumes a linear taper: lo 0, hi 100, real 25 gives x 0.25. Out-of-range targets
  // clamp to 0 or 1, and an empty span gives 0.
  double x = span > 0.0 ? (real - lo) / span : 0.0;
  x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
  if (effect->UpdateParameterNormalizedValue(id, x) != 0)
    return false;
  if (std::fabs(Real(id) - real) <= tolerance)
    return true;
  // Another curve: the taper only grows with the normalised value, so halve the interval.
  double a = 0.0, b = 1.0;
  // Sixty halvings shrink the interval to 2^-60; a reading below the target raises the lower
  // bound. The loop returns true without checking the final reading.
  for (int i = 0; i < 60; ++i)
  {
    x = 0.5 * (a + b);
    effect->UpdateParameterNormalizedValue(id, x);
    (Real(id) < real ? a : b) = x;
  }
  return true;
}

bool RenderSlots::Build(const RecordedComponent& component, AAX_IACFEffectParameters* effect, std::string& error)
{
  // Zeroing first lets a nonzero slot mark a field as already declared.
  std::memset(&ctx, 0, sizeof(ctx));
  transportNode.transport = &transport;
  for (const FieldDecl& f : component.fields)
  {
    if (f.field < 0 || f.field >= kRenderFieldSlots)
    {
      error = "field index " + std::to_string(f.field) + " is outside the render context";
      return false;
    }
    if (ctx.slot[f.field])
    {
      error = "field " + std::to_string(f.field) + " is declared twice";
      return false;
    }
    void*& slot = ctx.slot[f.field];
    switch (f.kind)
    {
    case FieldDecl::kAudioIn:
      // Eight pointer places, left null until Set fills them for each render.
      inputs.assign(8, nullptr);
      slot = inputs.data();
      break;
    case FieldDecl::kAudioOut:
      outputs.assign(8, nullptr);
      slot = outputs.data();
      break;
    case FieldDecl::kBufferLength:
      slot = &frames;
      break;
    case FieldDecl::kMidiNode:
      slot = f.nodeType == kAAXMIDINode_Transport ? (AAX_IMIDINode*)&transportNode
             : f.nodeType == kAAXMIDINode_Global  ? (AAX_IMIDINode*)&globalMidi
                                                  : (AAX_IMIDINode*)&midi;
      break;
    case FieldDecl::kPrivateData:
    {
      if (f.size < 0 || f.size > (1 << 20))
      {
        error = "private data of " + std::to_string(f.size) + " bytes";
        return false;
      }
      // Words are rounded up with one to spare: a size of 20 bytes gives 3 words, 24 bytes. Sizes
      // over 1 MiB are refused.
      mBlocks.emplace_back(f.field, std::vector<uint64_t>((size_t)f.size / 8 + 1, 0));
      slot = mBlocks.back().second.data();
      break;
    }
    case FieldDecl::kMeters:
      // One float beyond the declared meter count.
      mMeters.assign(f.count + 1, 0.0f);
      slot = mMeters.data();
      break;
    case FieldDecl::kAuxOutputStem:
      break;
    }
  }
  // The blocks have their places now (the vector no longer grows): each is filled by the
  // instance.
  for (size_t i = 0; i < mBlocks.size(); ++i)
  {
    // Each slot is set again from its block, and the block is reset by the effect; resetResults
    // holds one answer per matching declaration, in block order.
    ctx.slot[mBlocks[i].first] = mBlocks[i].second.data();
    for (const FieldDecl& f : component.fields)
      if (f.kind == FieldDecl::kPrivateData && f.field == mBlocks[i].first)
        resetResults.push_back(effect->ResetFieldData(f.field, mBlocks[i].second.data(), (uint32_t)f.size));
  }
  return true;
}

// Answers the first block made for the field, or null when none was declared.
void* RenderSlots::Block(int field)
{
  for (auto& b : mBlocks)
    if (b.first == field)
      return b.second.data();
  return nullptr;
}

// Places beyond nIn or nOut become null; at most eight are used, and none when the component
// declared no audio field.
void RenderSlots::Set(float* const* in, int nIn, float* const* out, int nOut, int32_t n)
{
  for (size_t i = 0; i < inputs.size(); ++i)
    inputs[i] = (int)i < nIn ? in[i] : nullptr;
  for (size_t i = 0; i < outputs.size(); ++i)
    outputs[i] = (int)i < nOut ? out[i] : nullptr;
  frames = n;
}

void RenderBatch(AAX_CProcessProc proc, const std::vector<IAaxRenderContext*>& contexts)
{
  // All contexts go to the process procedure in one call, as a begin and end pointer pair.
  proc(contexts.data(), contexts.data() + contexts.size());
}

} // namespace host
