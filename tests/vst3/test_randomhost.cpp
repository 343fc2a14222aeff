// A random VST 3 host. It makes an instance, initialises it with a context, gives it component
// handlers, creates views and shows, hides and releases them, presses, drags and lets go of the
// editor's knobs, terminates, initialises again and releases the instance, in a seeded random
// order; and it answers every call the plug-in makes out to it (gesture begin, edit and end,
// restart, a handler's or context's query and name, a context menu, and every release of a host
// object) now and then with another of those actions, nested. After every step it checks that
// every gesture begun has its end (or is the editor's own open one), that the editor has at most
// one window and only in a view the host shows (the one shown last, while shown), that the
// instance holds exactly the handler and the context the host's last calls gave it (terminate as
// the adapter states it: see Driver::Terminate), that no host object is released twice or used
// after its last release, and that the parameters and buses are built once; once the instance
// is gone, that it let go of everything.
#include "adapters/vst3/iplugvst3.h"
#include "adapters/vst3/iplugvst3view.h"
#include "tests/graphics/randomhost.h"
#include "tests/graphics/randomseeds.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using randomhost::HostRefs;
using randomhost::ModelEditor;

namespace
{

class Driver;

// Four parameters as the shipped effect has them, the editor of the model, and a flag that
// tells the driver the instance is gone.
class DriverPlug : public IPlugVST3
{
public:
  DriverPlug(ModelEditor::Watch* watch, bool* alive)
      : IPlugVST3(IPlugCreateArgs(), 4, "1-1 2-2", 1, "Random", "", "Maker", 0x10100, FourCharCode("Tlvn"),
                  FourCharCode("Skvl"), 0, false, false, false, 0),
        mAlive(alive)
  {
    ParameterAt(0)->ConfigureChoice("Sync.", 2, 6);
    for (int i = 0; i < 6; ++i) ParameterAt(0)->AddDisplayText(i, "d");
    ParameterAt(1)->ConfigureContinuous("Lenght", 50, 1, 100, 1, "%");
    ParameterAt(2)->ConfigureContinuous("Smooth", 50, 1, 100, 1, "%");
    ParameterAt(3)->ConfigureContinuous("Punch", 100, 1, 100, 1, "%");
    AttachEditor(new ModelEditor(this, watch));
    StoreDefaultPresets("-", 1);
    *mAlive = true;
  }
  ~DriverPlug() override { *mAlive = false; }

private:
  bool* mAlive;
};

// A host object that counts its references and answers from the driver.
struct Tracked
{
  Tracked(Driver* d, randomhost::Record& record, std::string name) : driver(d), refs(record, std::move(name)) {}
  Driver* driver;
  HostRefs refs;
};

struct Menu;
struct HandlerObject;
struct ContextObject;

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

  // ---- Calls out, seen by the host objects ----
  void CallOut(const std::string& call)
  {
    if (answering) host.CallOut(call);
  }
  // The plug-in released a context or a handler (called before the host answers the release).
  // The release of the reference a terminate found kept on the context or handler the host gave
  // last is that terminate letting go (see Terminate).
  void PlugReleased(const ContextObject* object, int plugRefs)
  {
    if (TerminateCall* t = Closing(); t && object == context && plugRefs < t->contextRefs) TerminateLetsGo(t);
  }
  void PlugReleased(const HandlerObject* object, int plugRefs)
  {
    if (TerminateCall* t = Closing(); t && object == handler && plugRefs < t->handlerRefs) TerminateLetsGo(t);
  }

  randomhost::Host host;
  randomhost::GestureLedger gestures;
  std::deque<HandlerObject> handlers;
  std::deque<ContextObject> contexts;
  std::deque<Menu> menus;

private:
  struct View
  {
    IPlugView* view = nullptr;
    bool held = false;
    void* parent = nullptr;  // the host window it was attached to, until removed
    int calls = 0;           // host calls on the view under way
  };
  // A call of the host on a view: the host holds its reference across it.
  struct ViewCall
  {
    explicit ViewCall(View* v) : view(v) { ++view->calls; }
    ~ViewCall() { --view->calls; }
    View* view;
  };

  // A terminate under way. While it closes the editor (until it lets go of the host objects) the
  // object is still initialised; a terminate or an accepted initialize from inside that part
  // overtakes it, and it goes no further.
  struct TerminateCall
  {
    bool closing = true;
    bool overtaken = false;
    // The references the plug-in held on the context and on the handler when the terminate
    // began (or when the host handed that handler over since): its own, and those of its calls
    // under way further out. Closing the editor gives back what it takes; letting go drops one
    // below.
    int contextRefs = 0;
    int handlerRefs = 0;
  };

  // A call of the host on the instance itself: the host holds its reference across it.
  struct InstanceCall
  {
    explicit InstanceCall(Driver* d) : driver(d) { ++driver->instanceCalls; }
    ~InstanceCall() { --driver->instanceCalls; }
    Driver* driver;
  };

  std::vector<randomhost::Action> Actions();
  void Start();
  void Finish();
  void Check();

  bool Initialize();
  bool Terminate();
  bool NewHandler(bool none);
  bool ShowView(bool again);
  bool HideView();
  bool ReleaseView(bool removeFirst);
  bool ReleaseInstance();
  bool ChangeLatency();

  View* PickView(bool shown);
  // A terminate or an accepted initialize: every terminate still closing the editor goes no
  // further.
  void OvertakeTerminates();
  // The innermost terminate still closing the editor, unless it was overtaken.
  TerminateCall* Closing()
  {
    if (terminating.empty()) return nullptr;
    TerminateCall* t = terminating.back();
    return t->closing && !t->overtaken ? t : nullptr;
  }
  // A terminate that closed the editor lets go: the object is terminated and holds no handler
  // and no context.
  void TerminateLetsGo(TerminateCall* t);
  void* NewParent()
  {
    parents.push_back(0);
    return &parents.back();
  }

  DriverPlug* plug = nullptr;
  bool plugAlive = false;
  bool hostHoldsPlug = false;
  bool initialized = false;          // as the host's last call asked
  HandlerObject* handler = nullptr;  // the host's last handler for the instance
  ContextObject* context = nullptr;  // the context of the host's last initialize
  std::deque<View> views;
  std::vector<TerminateCall*> terminating;  // outermost first
  int instanceCalls = 0;
  View* owedWindow = nullptr;  // the view shown last, while nothing since closed the editor's window
  std::deque<int> parents;
  ModelEditor::Watch watch;
  int expectedParams = -1;
  bool answering = true;
};

struct Menu : IContextMenu, Tracked
{
  using Tracked::Tracked;
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    refs.Use("queryInterface");
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return uint32(refs.Add()); }
  uint32 PLUGIN_API release() override
  {
    uint32 left = uint32(refs.Drop());
    driver->CallOut("menu release");
    return left;
  }
  int32 PLUGIN_API getItemCount() override { return 0; }
  tresult PLUGIN_API getItem(int32, Item&, IContextMenuTarget**) override { return kResultFalse; }
  tresult PLUGIN_API addItem(const Item&, IContextMenuTarget*) override { return kResultOk; }
  tresult PLUGIN_API removeItem(const Item&, IContextMenuTarget*) override { return kResultOk; }
  tresult PLUGIN_API popup(UCoord, UCoord) override
  {
    refs.Use("popup");
    driver->CallOut("menu popup");
    return kResultOk;
  }
};

struct HandlerObject : IComponentHandler, IComponentHandler3, Tracked
{
  using Tracked::Tracked;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    refs.Use("queryInterface");
    *obj = nullptr;
    if (FUnknown::iid.matches(iid) || IComponentHandler::iid.matches(iid))
      *obj = static_cast<IComponentHandler*>(this);
    else if (IComponentHandler3::iid.matches(iid))
      *obj = static_cast<IComponentHandler3*>(this);
    if (!*obj) return kNoInterface;
    refs.Add();
    driver->CallOut(refs.Name() + " queryInterface");
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return uint32(refs.Add()); }
  uint32 PLUGIN_API release() override
  {
    uint32 left = uint32(refs.Drop());
    driver->PlugReleased(this, refs.PlugRefs());
    driver->CallOut(refs.Name() + " release");
    return left;
  }
  tresult PLUGIN_API beginEdit(ParamID id) override
  {
    refs.Use("beginEdit");
    driver->gestures.Begin(int(id));
    driver->CallOut("beginEdit " + std::to_string(id));
    return kResultOk;
  }
  tresult PLUGIN_API performEdit(ParamID id, ParamValue) override
  {
    refs.Use("performEdit");
    driver->CallOut("performEdit " + std::to_string(id));
    return kResultOk;
  }
  tresult PLUGIN_API endEdit(ParamID id) override
  {
    refs.Use("endEdit");
    driver->gestures.End(int(id));
    driver->CallOut("endEdit " + std::to_string(id));
    return kResultOk;
  }
  tresult PLUGIN_API restartComponent(int32) override
  {
    refs.Use("restartComponent");
    driver->CallOut("restartComponent");
    return kResultOk;
  }
  IContextMenu* PLUGIN_API createContextMenu(IPlugView*, const ParamID*) override;
};

struct ContextObject : IHostApplication, Tracked
{
  using Tracked::Tracked;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    refs.Use("queryInterface");
    *obj = nullptr;
    if (!FUnknown::iid.matches(iid) && !IHostApplication::iid.matches(iid)) return kNoInterface;
    *obj = static_cast<IHostApplication*>(this);
    refs.Add();
    driver->CallOut(refs.Name() + " queryInterface");
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return uint32(refs.Add()); }
  uint32 PLUGIN_API release() override
  {
    uint32 left = uint32(refs.Drop());
    driver->PlugReleased(this, refs.PlugRefs());
    driver->CallOut(refs.Name() + " release");
    return left;
  }
  tresult PLUGIN_API getName(String128 out) override
  {
    refs.Use("getName");
    WidenText("Random Host", out, 128);
    driver->CallOut(refs.Name() + " getName");
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
  {
    refs.Use("createInstance");
    *obj = nullptr;
    return kNoInterface;
  }
};

IContextMenu* PLUGIN_API HandlerObject::createContextMenu(IPlugView*, const ParamID*)
{
  refs.Use("createContextMenu");
  driver->menus.emplace_back(driver, driver->host.record, "menu " + std::to_string(driver->menus.size()));
  Menu* menu = &driver->menus.back();
  menu->refs.Add();  // handed over: the plug-in's reference, the host keeps none
  menu->refs.HostLetsGo();
  driver->CallOut("createContextMenu");
  return menu;  // with the host's reference, which the plug-in releases
}

std::vector<randomhost::Action> Driver::Actions()
{
  return {
      {"initialize with a new context", [this] { return Initialize(); }},
      {"terminate", [this] { return Terminate(); }},
      {"a new handler", [this] { return NewHandler(false); }},
      {"no handler", [this] { return NewHandler(true); }},
      {"show a view", [this] { return ShowView(false); }},
      {"reopen a shown view elsewhere", [this] { return ShowView(true); }},
      {"hide a view", [this] { return HideView(); }},
      {"release a view after removing it", [this] { return ReleaseView(true); }},
      {"release a view still attached", [this] { return ReleaseView(false); }},
      {"release the instance", [this] { return ReleaseInstance(); }},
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
  plug = new DriverPlug(&watch, &plugAlive);
  hostHoldsPlug = true;
  initialized = false;
  handler = nullptr;
  context = nullptr;
  owedWindow = nullptr;
  views.clear();
  if (expectedParams < 0)
  {
    // What one build registers, from an instance of its own.
    bool otherAlive = false;
    ModelEditor::Watch otherWatch;
    DriverPlug* reference = new DriverPlug(&otherWatch, &otherAlive);
    reference->initialize(nullptr);
    expectedParams = reference->getParameterCount();
    reference->terminate();
    reference->release();
  }
}

bool Driver::Initialize()
{
  if (!hostHoldsPlug) return false;
  contexts.emplace_back(this, host.record, "context " + std::to_string(contexts.size()));
  ContextObject* fresh = &contexts.back();
  // While a terminate closes the editor the object is still initialised: an initialize from
  // inside is refused. One that is accepted overtakes every terminate still closing.
  const bool wasInitialized = initialized;
  const bool top = !host.Nested();
  if (!wasInitialized)
  {
    initialized = true;
    context = fresh;
    OvertakeTerminates();
  }
  tresult r;
  {
    InstanceCall call(this);
    r = plug->initialize(static_cast<IHostApplication*>(fresh));
  }
  // A second initialize is refused; a first one succeeds unless the host terminated or
  // initialised the object again from inside it.
  if (top && wasInitialized && r == kResultOk) host.record.Fault("a second initialize was not refused");
  if (top && !wasInitialized && initialized && context == fresh && r != kResultOk)
    host.record.Fault("initialize failed");
  fresh->refs.HostLetsGo();  // the host keeps no reference of its own on a context it handed over
  return true;
}

// Terminate as the adapter states it (IPlugVST3::terminate): first it closes the editor's
// window and ends every gesture still open; the object is still initialised meanwhile, so an
// initialize from inside is refused, a handler handed over is taken and a view shown keeps the
// editor's window. A terminate, or an accepted initialize, from inside that part overtakes it:
// it lets go of nothing, the handler included. Then it lets go: the object is terminated and
// holds neither the handler nor the context it held then; what the host gives from inside
// those releases is kept. The host sees it let go by the release of that context or handler;
// with neither held, by its return.
bool Driver::Terminate()
{
  if (!hostHoldsPlug) return false;
  OvertakeTerminates();
  owedWindow = nullptr;  // the editor's window closes first
  TerminateCall self;
  self.contextRefs = context ? context->refs.PlugRefs() : 0;
  self.handlerRefs = handler ? handler->refs.PlugRefs() : 0;
  terminating.push_back(&self);
  {
    InstanceCall call(this);
    plug->terminate();
  }
  terminating.pop_back();
  if (self.closing && !self.overtaken) TerminateLetsGo(&self);
  return true;
}

void Driver::OvertakeTerminates()
{
  for (TerminateCall* t : terminating)
    if (t->closing) t->overtaken = true;
}

void Driver::TerminateLetsGo(TerminateCall* t)
{
  t->closing = false;
  initialized = false;
  handler = nullptr;
  context = nullptr;
}

bool Driver::NewHandler(bool none)
{
  if (!hostHoldsPlug) return false;
  HandlerObject* fresh = nullptr;
  if (!none)
  {
    handlers.emplace_back(this, host.record, "handler " + std::to_string(handlers.size()));
    fresh = &handlers.back();
  }
  handler = fresh;
  gestures.LetGo(watch.editor ? watch.editor->OpenGestureParam() : -1);  // what the old handler heard ends with it
  {
    InstanceCall call(this);
    plug->setComponentHandler(fresh);
  }
  if (TerminateCall* t = Closing()) t->handlerRefs = handler ? handler->refs.PlugRefs() : 0;
  if (fresh) fresh->refs.HostLetsGo();
  return true;
}

Driver::View* Driver::PickView(bool shown)
{
  std::vector<View*> fit;
  for (View& v : views)
    if (v.held && (v.parent != nullptr) == shown) fit.push_back(&v);
  return fit.empty() ? nullptr : fit[size_t(host.rng.Below(int(fit.size())))];
}

bool Driver::ShowView(bool again)
{
  View* v = PickView(again);
  if (again)
  {
    if (!v) return false;
    // Removed, then attached to another window of the host.
    if (owedWindow == v) owedWindow = nullptr;
    v->parent = nullptr;
    {
      ViewCall call(v);
      v->view->removed();
    }
    if (!v->held || v->parent) return true;  // the host let it go, or showed it again, meanwhile
  }
  else if (!v)
  {
    if (!plugAlive || !hostHoldsPlug) return false;
    IPlugView* made;
    {
      InstanceCall call(this);
      made = plug->createView(ViewType::kEditor);
    }
    if (!made) return false;
    views.push_back(View{made, true, nullptr});
    v = &views.back();
  }
  void* parent = NewParent();
  v->parent = parent;
  owedWindow = v;
  ViewCall call(v);
  // It fails only when the host opened or closed the editor from inside the call: the view
  // then shows nothing.
  if (v->view->attached(parent, kPlatformTypeHWND) != kResultOk && v->parent == parent) v->parent = nullptr;
  return true;
}

bool Driver::HideView()
{
  View* v = PickView(true);
  if (!v) return false;
  if (owedWindow == v) owedWindow = nullptr;
  v->parent = nullptr;
  ViewCall call(v);
  v->view->removed();
  return true;
}

bool Driver::ReleaseView(bool removeFirst)
{
  View* v = PickView(removeFirst);
  if (!v) v = PickView(!removeFirst);
  // Never from inside the host's own call on that view.
  if (!v || v->calls > 0) return false;
  if (owedWindow == v) owedWindow = nullptr;
  IPlugView* view = v->view;
  const bool wasShown = v->parent != nullptr;
  v->parent = nullptr;
  if (removeFirst && wasShown)
  {
    ViewCall call(v);
    view->removed();
  }
  if (!v->held) return true;  // the host let it go meanwhile
  // Released: whatever the host's answers to the removal did with it, it shows nothing now.
  v->held = false;
  v->parent = nullptr;
  if (owedWindow == v) owedWindow = nullptr;
  view->release();
  return true;
}

bool Driver::ReleaseInstance()
{
  // Never from inside the host's own call on the instance; the views it holds keep it.
  if (!hostHoldsPlug || instanceCalls > 0) return false;
  hostHoldsPlug = false;
  plug->release();
  return true;
}

bool Driver::ChangeLatency()
{
  if (!plugAlive) return false;
  // As a change the user makes in the editor would.
  HostCallScope scope(plug);
  InstanceCall call(this);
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
    for (const View& v : views)
      inShownView = inShownView || (v.held && v.parent && v.parent == editor->Parent());
    if (!inShownView) record.Fault("the editor's window lies in no view the host shows");
  }
  if (owedWindow && owedWindow->parent && (!editor || editor->Parent() != owedWindow->parent))
    record.Fault("the view shown last has lost the editor's window");

  // The instance holds exactly the handler and the context of the host's last calls.
  for (HandlerObject& h : handlers)
  {
    const int expected = plugAlive && &h == handler ? 1 : 0;
    if (h.refs.PlugRefs() != expected)
      record.Fault(h.refs.Name() + " held " + std::to_string(h.refs.PlugRefs()) + " times, not " +
                   std::to_string(expected));
  }
  for (ContextObject& c : contexts)
  {
    const int expected = plugAlive && initialized && &c == context ? 1 : 0;
    if (c.refs.PlugRefs() != expected)
      record.Fault(c.refs.Name() + " held " + std::to_string(c.refs.PlugRefs()) + " times, not " +
                   std::to_string(expected));
  }
  for (Menu& m : menus)
    if (m.refs.PlugRefs() != 0) record.Fault(m.refs.Name() + " still held");

  // Built once, or not at all after terminate.
  if (plugAlive && hostHoldsPlug)
  {
    const int params = initialized ? expectedParams : 0;
    if (plug->getParameterCount() != params)
      record.Fault(std::to_string(plug->getParameterCount()) + " parameters, not " + std::to_string(params));
    const int buses = initialized ? 1 : 0;
    if (plug->getBusCount(kAudio, kInput) != buses || plug->getBusCount(kAudio, kOutput) != buses)
      record.Fault("buses built " + std::to_string(plug->getBusCount(kAudio, kInput)) + " times");
  }
}

void Driver::Finish()
{
  // A plain host ends: no answers any more; the views go, then the instance.
  answering = false;
  host.record.Step("--- the host ends the instance");
  for (View& v : views)
  {
    if (!v.held) continue;
    if (v.parent) v.view->removed();
    v.parent = nullptr;
    v.held = false;
    v.view->release();
  }
  if (hostHoldsPlug)
  {
    hostHoldsPlug = false;
    plug->terminate();
    plug->release();
  }
  handler = nullptr;
  context = nullptr;
  owedWindow = nullptr;
  if (plugAlive) host.record.Fault("the instance outlived every reference of the host");
  if (watch.editor) host.record.Fault("the editor outlived its instance");
  if (watch.windows != 0) host.record.Fault("an editor window outlived its instance");
  gestures.Check(-1, "once the instance is gone");
  Check();
  plug = nullptr;
  answering = true;
}

TOLVANE_RANDOM_HOST_SEEDS(Vst3RandomHost, Driver);

}  // namespace
