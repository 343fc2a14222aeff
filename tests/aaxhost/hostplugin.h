#pragma once
// Loading the plug-in module through its seven entry points, registering it into a recording
// collection, creating and initialising instances through the registered procedures, and
// building their render contexts from the registered field declarations, as an AAX host does.
#include "hostobjects.h"
#include "hostrecords.h"
#include "hostwin.h"

#include <memory>
#include <string>
#include <vector>
#include <windows.h>

namespace host {

extern const char kEffectId[]; // "com.Skarvel.aax.Tolvane"

struct Library
{
  HMODULE module = nullptr;
  AAX_ACFRegisterPluginProc registerPlugin = nullptr;
  AAX_ACFRegisterComponentProc registerComponent = nullptr;
  AAX_ACFGetClassFactoryProc getClassFactory = nullptr;
  AAX_ACFCanUnloadNowProc canUnloadNow = nullptr;
  AAX_ACFStartupProc startup = nullptr;
  AAX_ACFShutdownProc shutdown = nullptr;
  AAX_ACFGetSDKVersionProc getSdkVersion = nullptr;
  std::string error;

  // LoadLibrary, the seven entry points by their undecorated names, the interface version and
  // ACFStartup.
  bool Load(const std::string& path);
  // ACFShutdown and FreeLibrary.
  void Unload();
  ~Library() { Unload(); }
};

// What one registration gave: the collection with its transcript, the effect and its
// procedures.
struct Description
{
  std::unique_ptr<RecordingCollection> collection;
  AAX_Result result = -1;
  RecordedEffect* effect = nullptr;
  AAX_CCreateEffectParametersProc createEffect = nullptr;
  AAX_CCreateEffectGUIProc createGui = nullptr;

  // The component whose input stem has that many channels, or null.
  const RecordedComponent* ComponentFor(int channels) const;
};

// Registers the module (ACFRegisterPlugin) into a new recording collection; with capture, the
// plug-in's standard output lines join the transcript. False with a message when the
// registration failed or declared no effect "com.Skarvel.aax.Tolvane" with both procedures.
bool Describe(Library& lib, Description& d, std::string& error, StdoutCapture* capture = nullptr);

// One instance with the host's controller and automation delegate.
struct Instance
{
  FakeController controller;
  AutomationHost automation;
  AAX_IEffectParameters* effect = nullptr; // one reference held
  bool initialized = false;

  bool Create(const Description& d);           // procedure 0
  AAX_Result Initialize(bool withAutomation = true);
  void Destroy();                              // Uninitialize, Release
  ~Instance() { Destroy(); }

  // Sets a parameter to a real value with the host's update call, the normalised value
  // following the parameter's taper (a straight line over its range, checked and searched for
  // where the parameter's value does not come out right). False when the id is not known.
  bool SetReal(const char* id, double real);
  double Real(const char* id);
  int32_t Changes();
};

// The render context of one instance, built from a component's field declarations: the audio
// buffer arrays, the frame count, the MIDI input node, the transport node (with its transport)
// and a private block for every private-data field, each filled through ResetFieldData.
class RenderSlots
{
public:
  RenderContext ctx{};
  MidiNode midi, globalMidi, transportNode;
  FakeTransport transport;
  int32_t frames = 0;
  std::vector<float*> inputs, outputs; // the arrays slots 0 and 1 point at
  std::vector<AAX_Result> resetResults;

  // False with a message for a declaration the host cannot follow.
  bool Build(const RecordedComponent& component, AAX_IACFEffectParameters* effect, std::string& error);
  // The channel buffers and frame count of the next call.
  void Set(float* const* in, int nIn, float* const* out, int nOut, int32_t n);
  // The private block of a field (null when the field is not private data).
  void* Block(int field);
  IAaxRenderContext* Context() { return reinterpret_cast<IAaxRenderContext*>(&ctx); }

private:
  std::vector<std::pair<int, std::vector<uint64_t>>> mBlocks;
  std::vector<float> mMeters;
};

// Calls the process procedure with the contexts, in order.
void RenderBatch(AAX_CProcessProc proc, const std::vector<IAaxRenderContext*>& contexts);

} // namespace host
