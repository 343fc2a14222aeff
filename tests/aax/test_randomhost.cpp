// A random AAX host. It makes an instance and initialises it with its controller and automation
// delegate, makes GUI objects and initialises, shows (in a new view container), moves, hides,
// uninitialises and releases them, presses, drags and lets go of the editor's knobs, applies
// the set requests it queued, uninitialises and releases the instance, in a seeded random
// order; and it answers every call the plug-in makes out to it (touch, set request, release,
// registration, the view container's pointer, modifiers, press offer and size, the controller's
// rate and latency) now and then with another of those actions, nested. After every step it
// checks that every touch has its release (or is the editor's own open gesture), that the
// editor has at most one window and only in a view some GUI shows (the one shown last, while
// shown), that no container, controller or delegate is used after the host let it go, and that
// the parameters are built once; once the instance is gone, that every object went with it.
#include "adapters/aax/aaxgui.h"
#include "adapters/aax/iplugaax.h"
#include "tests/graphics/randomhost.h"
#include "tests/graphics/randomseeds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <utility>
#include <vector>

using randomhost::HostRefs;
using randomhost::ModelEditor;

namespace
{

class Driver;

// Four parameters as the shipped effect has them, the editor of the model, and a flag that
// tells the driver the instance is gone.
class DriverPlug : public IPlugAAX
{
public:
  DriverPlug(ModelEditor::Watch* watch, bool* alive)
      : IPlugAAX(IPlugCreateArgs(), 4, "1-1 2-2", 1, "Random", "", "Maker", 0x10100, FourCharCode("Tlvn"),
                 FourCharCode("Skvl"), 0, true, false, false, 0),
        mAlive(alive)
  {
    ParameterAt(0)->ConfigureChoice("Sync.", 2, 6);
    for (int i = 0; i < 6; ++i) ParameterAt(0)->AddDisplayText(i, "d");
    ParameterAt(1)->ConfigureContinuous("Lenght", 50, 1, 100, 1, "%");
    ParameterAt(2)->ConfigureContinuous("Smooth", 50, 1, 100, 1, "%");
    ParameterAt(3)->ConfigureContinuous("Punch", 100, 1, 100, 1, "%");
    AttachEditor(new ModelEditor(this, watch));
    *mAlive = true;
  }
  ~DriverPlug() override { *mAlive = false; }

private:
  bool* mAlive;
};

// The host objects: each is alive until the host lets it go, and every call on it is a call out.
struct Controller : AAX_IController
{
  Controller(Driver* d, randomhost::Record& record, std::string name) : driver(d), refs(record, std::move(name)) {}
  AAX_Result GetSampleRate(float* rate) override;
  AAX_Result GetInputStemFormat(AAX_EStemFormat* format) override;
  AAX_Result GetOutputStemFormat(AAX_EStemFormat* format) override;
  AAX_Result SetSignalLatency(int32_t samples) override;
  Driver* driver;
  HostRefs refs;
};

struct Automation : AAX_IAutomationDelegate
{
  Automation(Driver* d, randomhost::Record& record, std::string name) : driver(d), refs(record, std::move(name)) {}
  AAX_Result RegisterParameter(const char* id) override;
  AAX_Result TouchParameter(const char* id) override;
  AAX_Result PostSetRequest(const char* id, double value) override;
  AAX_Result ReleaseParameter(const char* id) override;
  Driver* driver;
  HostRefs refs;
};

struct Container : AAX_IViewContainer
{
  Container(Driver* d, randomhost::Record& record, std::string name) : driver(d), refs(record, std::move(name)) {}
  void* GetPtr() override;
  AAX_Result GetModifiers(uint32_t* bits) override;
  AAX_Result SetViewSize(const AAX_Point& size) override;
  AAX_Result HandleParameterMouseDown(const char* id, uint32_t bits) override;
  Driver* driver;
  HostRefs refs;
  int window = 0;  // the host's own window, whose address is the native view
};

class Driver
{
public:
  explicit Driver(uint64_t seed) : host(seed), gestures(host.record) { host.SetActions(Actions()); }

  void Run(int steps)
  {
    for (int s = 0; s < steps && !host.record.Failed(); ++s)
    {
      if (!plugAlive)
      {
        if (plug) Finish();
        Start();
        Check();
      }
      host.Step();
      Check();
    }
    if (plug) Finish();
  }

  void CallOut(const std::string& call)
  {
    if (answering) host.CallOut(call);
  }
  // The parameter index of an identifier ("1" is index 0); -1 for others.
  static int IndexOf(const char* id) { return id && id[0] >= '1' && id[0] <= '9' ? std::atoi(id) - 1 : -1; }

  randomhost::Host host;
  randomhost::GestureLedger gestures;
  std::deque<std::pair<std::string, double>> requests;  // set requests not yet applied

private:
  struct Gui
  {
    AAX_IEffectGUI* gui = nullptr;
    bool held = false;
    bool bound = false;             // initialised, as the host's last call the plug-in took asked
    Container* shown = nullptr;     // the container of the host's last call, null when hidden
    int calls = 0;                  // host calls on it under way
  };
  struct Call
  {
    explicit Call(int* depth) : count(depth) { ++*count; }
    ~Call() { --*count; }
    int* count;
  };

  std::vector<randomhost::Action> Actions();
  void Start();
  void Finish();
  void Check();

  bool NewGui();
  bool BindGui();
  bool UnbindGui();
  bool Show(bool again);
  bool Hide();
  bool ReleaseGui();
  bool UninitializeEffect();
  bool ReleaseEffect();
  bool Deliver();
  bool ChangeLatency();

  Gui* PickGui(bool shown);
  Container* NewContainer()
  {
    containers.emplace_back(this, host.record, "container " + std::to_string(containers.size()));
    return &containers.back();
  }

  DriverPlug* plug = nullptr;
  AAX_IEffectParameters* face = nullptr;
  bool plugAlive = false;
  bool hostHoldsEffect = false;
  bool effectBound = false;  // initialised and not uninitialised since
  int effectCalls = 0;
  std::deque<Gui> guis;
  std::deque<Controller> controllers;
  std::deque<Automation> automations;
  std::deque<Container> containers;
  Gui* owedWindow = nullptr;  // the GUI shown last, while nothing since closed the editor's window
  ModelEditor::Watch watch;
  int32_t expectedParams = -1;
  int32_t liveBefore = 0;
  bool answering = true;
};

AAX_Result Controller::GetSampleRate(float* rate)
{
  refs.Use("GetSampleRate");
  *rate = 48000.0f;
  driver->CallOut("GetSampleRate");
  return 0;
}
AAX_Result Controller::GetInputStemFormat(AAX_EStemFormat* format)
{
  refs.Use("GetInputStemFormat");
  *format = kAAXStemFormat_Stereo;
  return 0;
}
AAX_Result Controller::GetOutputStemFormat(AAX_EStemFormat* format)
{
  refs.Use("GetOutputStemFormat");
  *format = kAAXStemFormat_Stereo;
  return 0;
}
AAX_Result Controller::SetSignalLatency(int32_t)
{
  refs.Use("SetSignalLatency");
  driver->CallOut("SetSignalLatency");
  return 0;
}

AAX_Result Automation::RegisterParameter(const char* id)
{
  refs.Use("RegisterParameter");
  driver->CallOut(std::string("RegisterParameter ") + id);
  return 0;
}
AAX_Result Automation::TouchParameter(const char* id)
{
  refs.Use("TouchParameter");
  driver->gestures.Begin(Driver::IndexOf(id));
  driver->CallOut(std::string("TouchParameter ") + id);
  return 0;
}
AAX_Result Automation::PostSetRequest(const char* id, double value)
{
  refs.Use("PostSetRequest");
  driver->requests.emplace_back(id, value);
  driver->CallOut(std::string("PostSetRequest ") + id);
  return 0;
}
AAX_Result Automation::ReleaseParameter(const char* id)
{
  refs.Use("ReleaseParameter");
  driver->gestures.End(Driver::IndexOf(id));
  driver->CallOut(std::string("ReleaseParameter ") + id);
  return 0;
}

void* Container::GetPtr()
{
  refs.Use("GetPtr");
  driver->CallOut(refs.Name() + " GetPtr");
  return &window;
}
AAX_Result Container::GetModifiers(uint32_t* bits)
{
  refs.Use("GetModifiers");
  *bits = 0;
  driver->CallOut(refs.Name() + " GetModifiers");
  return 0;
}
AAX_Result Container::SetViewSize(const AAX_Point&)
{
  refs.Use("SetViewSize");
  driver->CallOut(refs.Name() + " SetViewSize");
  return 0;
}
AAX_Result Container::HandleParameterMouseDown(const char* id, uint32_t)
{
  refs.Use("HandleParameterMouseDown");
  driver->CallOut(refs.Name() + " HandleParameterMouseDown " + id);
  return driver->host.rng.Chance(20) ? 0 : 1;  // now and then the host takes the press
}

std::vector<randomhost::Action> Driver::Actions()
{
  return {
      {"a new GUI", [this] { return NewGui(); }},
      {"initialise a GUI", [this] { return BindGui(); }},
      {"uninitialise a GUI", [this] { return UnbindGui(); }},
      {"show a GUI in a new container", [this] { return Show(false); }},
      {"move a shown GUI to a new container", [this] { return Show(true); }},
      {"hide a GUI", [this] { return Hide(); }},
      {"release a GUI", [this] { return ReleaseGui(); }},
      {"uninitialise the instance", [this] { return UninitializeEffect(); }},
      {"release the instance", [this] { return ReleaseEffect(); }},
      {"apply the queued set requests", [this] { return Deliver(); }},
      {"press a knob", [this] { return randomhost::PressKnob(watch.editor, host.rng, false); }},
      {"press a knob with the right button", [this] { return randomhost::PressKnob(watch.editor, host.rng, true); }},
      {"drag", [this] { return randomhost::DragKnob(watch.editor, host.rng); }},
      {"let go of the mouse", [this] { return randomhost::LetGoOfMouse(watch.editor); }},
      {"the plug-in changes its latency", [this] { return ChangeLatency(); }},
  };
}

void Driver::Start()
{
  host.record.Step("--- a new instance");
  if (expectedParams < 0)
  {
    // What one build registers, from an instance of its own (no answers: its host is plain).
    liveBefore = CACFUnknown::LiveObjectCount();
    answering = false;
    bool otherAlive = false;
    ModelEditor::Watch otherWatch;
    Controller controller(this, host.record, "reference controller");
    DriverPlug* reference = new DriverPlug(&otherWatch, &otherAlive);
    AAX_IEffectParameters* referenceFace = reference;
    referenceFace->Initialize(&controller, nullptr);
    referenceFace->GetNumberOfParameters(&expectedParams);
    referenceFace->Uninitialize();
    referenceFace->Release();
    answering = true;
  }
  requests.clear();
  guis.clear();
  owedWindow = nullptr;
  plug = new DriverPlug(&watch, &plugAlive);
  face = plug;
  hostHoldsEffect = true;
  controllers.emplace_back(this, host.record, "controller " + std::to_string(controllers.size()));
  automations.emplace_back(this, host.record, "automation " + std::to_string(automations.size()));
  effectBound = true;
  Call call(&effectCalls);
  if (face->Initialize(&controllers.back(), &automations.back()) != 0) host.record.Fault("Initialize failed");
}

Driver::Gui* Driver::PickGui(bool shown)
{
  std::vector<Gui*> fit;
  for (Gui& g : guis)
    if (g.held && (g.shown != nullptr) == shown) fit.push_back(&g);
  return fit.empty() ? nullptr : fit[size_t(host.rng.Below(int(fit.size())))];
}

bool Driver::NewGui()
{
  if (!hostHoldsEffect) return false;
  AAX_IEffectGUI* made = CreateEffectGuiProc();
  if (!made) return false;
  guis.push_back(Gui{made, true, true, nullptr, 0});
  Gui& g = guis.back();
  Call call(&g.calls);
  if (g.gui->Initialize(face) != 0) host.record.Fault("GUI Initialize failed");
  return true;
}

bool Driver::BindGui()
{
  std::vector<Gui*> fit;
  for (Gui& g : guis)
    if (g.held && !g.bound) fit.push_back(&g);
  if (fit.empty() || !hostHoldsEffect) return false;
  Gui* g = fit[size_t(host.rng.Below(int(fit.size())))];
  Call call(&g->calls);
  // A GUI the plug-in still has bound refuses (kAAXResult_WrongState): initialised again from
  // inside its own Uninitialize, before that lets the instance go, which it then does. What the
  // plug-in refuses changes nothing here either.
  const AAX_Result result = g->gui->Initialize(face);
  if (result == kAAXResult_Success)
    g->bound = true;
  else if (result != kAAXResult_WrongState)
    host.record.Fault("GUI Initialize failed");
  return true;
}

bool Driver::UnbindGui()
{
  std::vector<Gui*> fit;
  for (Gui& g : guis)
    if (g.held && g.bound) fit.push_back(&g);
  if (fit.empty()) return false;
  Gui* g = fit[size_t(host.rng.Below(int(fit.size())))];
  g->bound = false;
  g->shown = nullptr;  // uninitialising hides it
  if (owedWindow == g) owedWindow = nullptr;
  Call call(&g->calls);
  g->gui->Uninitialize();
  return true;
}

bool Driver::Show(bool again)
{
  Gui* g = PickGui(again);
  if (!g) return false;
  Container* container = NewContainer();
  g->shown = container;
  owedWindow = g->bound ? g : nullptr;
  Call call(&g->calls);
  g->gui->SetViewContainer(container);
  return true;
}

bool Driver::Hide()
{
  Gui* g = PickGui(true);
  if (!g) return false;
  g->shown = nullptr;
  if (owedWindow == g) owedWindow = nullptr;
  Call call(&g->calls);
  g->gui->SetViewContainer(nullptr);
  return true;
}

bool Driver::ReleaseGui()
{
  std::vector<Gui*> fit;
  for (Gui& g : guis)
    if (g.held && g.calls == 0) fit.push_back(&g);  // never from inside the host's own call on it
  if (fit.empty()) return false;
  Gui* g = fit[size_t(host.rng.Below(int(fit.size())))];
  g->held = false;
  g->shown = nullptr;
  if (owedWindow == g) owedWindow = nullptr;
  g->gui->Release();
  return true;
}

bool Driver::UninitializeEffect()
{
  if (!hostHoldsEffect || !effectBound) return false;
  effectBound = false;
  owedWindow = nullptr;  // the instance closes the editor's window
  Call call(&effectCalls);
  face->Uninitialize();
  return true;
}

bool Driver::ReleaseEffect()
{
  // Never from inside the host's own call on the instance; the GUIs bound to it keep it.
  if (!hostHoldsEffect || effectCalls > 0) return false;
  hostHoldsEffect = false;
  face->Release();
  return true;
}

bool Driver::Deliver()
{
  if (!hostHoldsEffect || requests.empty()) return false;
  std::pair<std::string, double> request = requests.front();
  requests.pop_front();
  Call call(&effectCalls);
  face->UpdateParameterNormalizedValue(request.first.c_str(), request.second);
  return true;
}

bool Driver::ChangeLatency()
{
  if (!plugAlive) return false;
  // As a change the user makes in the editor would.
  HostCallScope scope(plug);
  Call call(&effectCalls);
  plug->ChangeLatency(host.rng.Below(64));
  return true;
}

void Driver::Check()
{
  randomhost::Record& record = host.record;
  ModelEditor* editor = watch.editor;
  gestures.Check(editor ? editor->OpenGestureParam() : -1, "after the step");
  if (watch.windows > 1) record.Fault(std::to_string(watch.windows) + " editor windows");

  if (editor && editor->GetWindowHandle())
  {
    bool inShownView = false;
    for (const Gui& g : guis)
      inShownView = inShownView || (g.held && g.shown && &g.shown->window == editor->Parent());
    if (!inShownView) record.Fault("the editor's window lies in no view a GUI shows");
  }
  if (owedWindow && owedWindow->shown && (!editor || editor->Parent() != &owedWindow->shown->window))
    record.Fault("the GUI shown last has lost the editor's window");

  if (plugAlive && hostHoldsEffect)
  {
    int32_t params = -1;
    face->GetNumberOfParameters(&params);
    if (params != expectedParams)
      record.Fault(std::to_string(params) + " parameters, not " + std::to_string(expectedParams));
  }

  // What no GUI shows any more the host may free now; so with the controller and the delegate
  // of an instance no longer initialised.
  for (Container& c : containers)
  {
    bool shown = false;
    for (const Gui& g : guis) shown = shown || (g.held && g.shown == &c);
    if (!shown) c.refs.HostLetsGo();
  }
  if (!effectBound || !plugAlive)
  {
    for (Controller& c : controllers) c.refs.HostLetsGo();
    for (Automation& a : automations) a.refs.HostLetsGo();
  }
}

void Driver::Finish()
{
  // A plain host ends: no answers any more; the GUIs go, then the instance.
  answering = false;
  host.record.Step("--- the host ends the instance");
  for (Gui& g : guis)
  {
    if (!g.held) continue;
    g.held = false;
    g.shown = nullptr;
    if (g.bound) g.gui->Uninitialize();
    g.gui->Release();
  }
  if (hostHoldsEffect)
  {
    hostHoldsEffect = false;
    if (effectBound) face->Uninitialize();
    face->Release();
  }
  effectBound = false;
  owedWindow = nullptr;
  if (plugAlive) host.record.Fault("the instance outlived every reference of the host");
  if (watch.editor) host.record.Fault("the editor outlived its instance");
  if (watch.windows != 0) host.record.Fault("an editor window outlived its instance");
  if (CACFUnknown::LiveObjectCount() != liveBefore)
    host.record.Fault(std::to_string(CACFUnknown::LiveObjectCount() - liveBefore) + " objects outlived the host");
  gestures.Check(-1, "once the instance is gone");
  Check();
  plug = nullptr;
  face = nullptr;
  answering = true;
}

TOLVANE_RANDOM_HOST_SEEDS(AaxRandomHost, Driver);

}  // namespace
