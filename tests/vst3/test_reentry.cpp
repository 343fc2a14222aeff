// Hosts that answer the plug-in's calls out by calling it back: from a context's
// queryInterface, getName or release, from a component handler's own methods or its release,
// and from a peer's release. Whatever the host does from inside such a call, nothing is built
// twice, the object is left as the host's last call asked, every reference the plug-in takes on
// a host object is given back once, and nothing is called on a host object the plug-in no
// longer holds.
#include "vst3fakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// What the plug-in does with one host object. The host keeps a reference of its own all along,
// so the plug-in holds refs - 1 of them: a release below that is one release too many; a call
// (other than addRef and release) while the plug-in holds none is a call after its last
// release; and the plug-in's references falling to none while one of its calls on the object
// runs is the object freed under that call. One answer can be set: a call back into the
// plug-in, made once, from inside the named method.
struct Ledger
{
  int32 refs = 1;
  int taken = 0, given = 0, tooMany = 0, callsAfterRelease = 0, releasedInCall = 0;
  int callsRunning = 0;
  std::string answerFrom;
  std::function<void()> answer;

  uint32 Take()
  {
    ++taken;
    return (uint32)++refs;
  }
  uint32 Give()
  {
    ++given;
    --refs;
    if (refs < 1)
      ++tooMany;
    if (callsRunning > 0 && refs < 2)
      ++releasedInCall;
    int32 left = refs;
    AnswerFrom("release");
    return (uint32)left;
  }
  void AnswerFrom(const char* method)
  {
    if (!answer || answerFrom != method)
      return;
    std::function<void()> once = std::move(answer);
    answer = nullptr;
    once();
  }
  void Answer(const char* method, std::function<void()> a)
  {
    answerFrom = method;
    answer = std::move(a);
  }
  // One call of the plug-in on the object, for the scope.
  struct Call
  {
    Ledger& l;
    Call(Ledger& ledger, const char* method) : l(ledger)
    {
      if (l.refs < 2)
        ++l.callsAfterRelease;
      ++l.callsRunning;
      l.AnswerFrom(method);
    }
    ~Call() { --l.callsRunning; }
  };
  void ExpectSettled(const std::string& name) const
  {
    SCOPED_TRACE(name);
    EXPECT_EQ(0, tooMany) << "released more often than referenced";
    EXPECT_EQ(0, callsAfterRelease) << "called after the plug-in's last release";
    EXPECT_EQ(0, releasedInCall) << "released while the plug-in's call on it ran";
    EXPECT_EQ(taken, given) << "every reference taken is given back";
    EXPECT_EQ(1, refs);
  }
};

bool Is(const TUID iid, const FUID& id) { return id.matches(iid); }

struct Context : IHostApplication, Ledger
{
  const char* name;
  explicit Context(const char* hostName) : name(hostName) {}
  uint32 PLUGIN_API addRef() override { return Take(); }
  uint32 PLUGIN_API release() override { return Give(); }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    Call call(*this, "queryInterface");
    if (Is(iid, FUnknown::iid) || Is(iid, IHostApplication::iid))
    {
      Take();
      *obj = static_cast<IHostApplication*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult PLUGIN_API getName(String128 out) override
  {
    Call call(*this, "getName");
    WidenText(name, out, 128);
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
  {
    Call call(*this, "createInstance");
    *obj = nullptr;
    return kNoInterface;
  }
  FUnknown* Face() { return static_cast<IHostApplication*>(this); }
};

// A component handler with the context-menu extension; records "b0", "p0:0.5", "e0", "r8" and
// "menu".
struct Handler : IComponentHandler, IComponentHandler3, Ledger
{
  std::vector<std::string> calls;
  uint32 PLUGIN_API addRef() override { return Take(); }
  uint32 PLUGIN_API release() override { return Give(); }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    Call call(*this, "queryInterface");
    if (Is(iid, FUnknown::iid) || Is(iid, IComponentHandler::iid))
      *obj = static_cast<IComponentHandler*>(this);
    else if (Is(iid, IComponentHandler3::iid))
      *obj = static_cast<IComponentHandler3*>(this);
    else
    {
      *obj = nullptr;
      return kNoInterface;
    }
    Take();
    return kResultOk;
  }
  tresult PLUGIN_API beginEdit(ParamID id) override
  {
    Call call(*this, "beginEdit");
    calls.push_back("b" + std::to_string(id));
    return kResultOk;
  }
  tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override
  {
    Call call(*this, "performEdit");
    char t[64];
    std::snprintf(t, sizeof(t), "p%u:%g", (unsigned)id, v);
    calls.push_back(t);
    return kResultOk;
  }
  tresult PLUGIN_API endEdit(ParamID id) override
  {
    Call call(*this, "endEdit");
    calls.push_back("e" + std::to_string(id));
    return kResultOk;
  }
  tresult PLUGIN_API restartComponent(int32 flags) override
  {
    Call call(*this, "restartComponent");
    calls.push_back("r" + std::to_string(flags));
    return kResultOk;
  }
  IContextMenu* PLUGIN_API createContextMenu(IPlugView*, const ParamID*) override
  {
    Call call(*this, "createContextMenu");
    calls.push_back("menu");
    return nullptr;
  }
  IComponentHandler* Face() { return static_cast<IComponentHandler*>(this); }
};

struct Peer : IConnectionPoint, Ledger
{
  uint32 PLUGIN_API addRef() override { return Take(); }
  uint32 PLUGIN_API release() override { return Give(); }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    Call call(*this, "queryInterface");
    *obj = nullptr;
    return kNoInterface;
  }
  tresult PLUGIN_API connect(IConnectionPoint*) override
  {
    Call call(*this, "connect");
    return kResultOk;
  }
  tresult PLUGIN_API disconnect(IConnectionPoint*) override
  {
    Call call(*this, "disconnect");
    return kResultOk;
  }
  tresult PLUGIN_API notify(IMessage*) override
  {
    Call call(*this, "notify");
    return kResultOk;
  }
  IConnectionPoint* Face() { return this; }
};

// An editor whose window, when closed, ends a drag on parameter 0: the host hears endEdit.
class DraggedEditor : public WindowlessEditor
{
public:
  explicit DraggedEditor(IPlugBase* plug) : WindowlessEditor(plug, 100, 100, 0), mPlug(plug) {}
  void DetachFromParentWindow() override { mPlug->EndInformHostOfParamChange(0); }
  IPlugBase* mPlug;
};

// An editor with one window, moved as the window editor moves it: opening it while it is open
// closes the old window first, and a drag on it ends there (the host hears endEdit). When the
// host answers that end by opening or closing the editor itself, its call came last and this
// one opens nothing more. One knob over the whole editor drives parameter 0.
class MovedEditor : public WindowlessEditor
{
public:
  explicit MovedEditor(IPlugBase* plug) : WindowlessEditor(plug, 100, 100, 0) { AddControl(new Knob(plug)); }
  void* AttachToParentWindow(void* parent) override
  {
    ++mMoves;
    if (!parent)
      return nullptr;
    if (window)
    {
      const int before = mMoves;
      Close();
      if (mMoves != before)
        return window;
    }
    window = parent;
    NoteWindowOpened();
    return window;
  }
  void DetachFromParentWindow() override
  {
    ++mMoves;
    Close();
  }
  void* GetWindowHandle() override { return window; }
  // The user presses the knob: the host hears the gesture begin.
  void Press()
  {
    IMouseState mouse;
    mouse.mLeftButton = true;
    RouteMousePress(50, 50, &mouse);
  }
  void* window = nullptr; // the host window the editor's window lies in

private:
  struct Knob : IControl
  {
    explicit Knob(IPlugBase* plug) : IControl(plug, IBounds(0, 0, 100, 100), 0) {}
    bool PaintControl(IGraphics*) override { return true; }
  };
  void Close()
  {
    if (window)
    {
      window = nullptr;
      ReleaseControlCapture();
      NoteWindowClosed();
    }
    EndOpenGesture();
  }
  int mMoves = 0;
};

// One parameter, stereo in and out, one preset; without an editor unless asked for one that
// is dragged when closed.
class SmallPlug : public IPlugVST3
{
public:
  explicit SmallPlug(bool draggedEditor = false)
      : IPlugVST3(IPlugCreateArgs(), 1, "2-2", 1, "Test", "", "Maker", 0x10100, FourCharCode("Tlvn"),
                  FourCharCode("Skvl"), 0, false, false, false, 0)
  {
    ParameterAt(0)->ConfigureContinuous("Level", 50, 0, 100, 1, "%", "");
    StoreDefaultPresets("-", 1);
    if (draggedEditor)
      AttachEditor(new DraggedEditor(this));
  }
  void HandleHostIdentified() override { ++mIdentified; }
  int mIdentified = 0;
};

// What initialize built: parameters and audio buses.
struct Built
{
  int32 params, inputs, outputs;
  bool operator==(const Built& o) const { return params == o.params && inputs == o.inputs && outputs == o.outputs; }
};

Built BuiltBy(SmallPlug* p)
{
  return {p->getParameterCount(), p->getBusCount(kAudio, kInput), p->getBusCount(kAudio, kOutput)};
}

std::ostream& operator<<(std::ostream& os, const Built& b)
{
  return os << b.params << " parameters, " << b.inputs << " in, " << b.outputs << " out";
}

// What one initialize builds.
Built BuiltOnce()
{
  SmallPlug* p = new SmallPlug;
  EXPECT_EQ(kResultOk, p->initialize(nullptr));
  Built b = BuiltBy(p);
  p->terminate();
  p->release();
  return b;
}

// The host terminates the object (and may initialise it again, or let go of it) from inside
// the initialize's own calls to the context: its queryInterface, its getName, or the release
// of the reference the query handed out. The outer initialize then goes no further: it answers
// kResultFalse and builds nothing, and the object is as the host's last call left it, built
// once or not at all. An initialize from inside that does not terminate first is refused and
// the outer one carries on.
TEST(Vst3Reentry, AnInitializeOvertakenFromTheContextBuildsNothingTwice)
{
  enum Answer { kNothing, kInitialize, kTerminate, kReinitSame, kReinitOther, kReinitNone, kTerminateAndLetGo };
  struct Case
  {
    const char* name;
    Answer answer;
    tresult outer;    // what the outer initialize answers
    bool initialised; // the object afterwards
    HostKind host;
  } cases[] = {
      {"answers nothing", kNothing, kResultOk, true, kHostReaper},
      {"initialises (refused)", kInitialize, kResultOk, true, kHostReaper},
      {"terminates", kTerminate, kResultFalse, false, kHostUninit},
      {"terminates, initialises with the same context", kReinitSame, kResultFalse, true, kHostReaper},
      {"terminates, initialises with another context", kReinitOther, kResultFalse, true, kHostCubase},
      {"terminates, initialises without a context", kReinitNone, kResultFalse, true, kHostUninit},
      {"terminates and lets go of the object", kTerminateAndLetGo, kResultFalse, false, kHostUninit},
  };
  const Built once = BuiltOnce();
  const Built none{0, 0, 0};
  for (const char* from : {"queryInterface", "getName", "release"})
    for (const Case& c : cases)
    {
      SCOPED_TRACE(std::string("the context's ") + from + " " + c.name);
      Context reaper("REAPER"), cubase("Cubase");
      SmallPlug* plug = new SmallPlug;
      tresult inner = kNotImplemented;
      bool gone = false;
      reaper.Answer(from, [&] {
        switch (c.answer)
        {
        case kNothing: break;
        case kInitialize: inner = plug->initialize(cubase.Face()); break;
        case kTerminate: plug->terminate(); break;
        case kReinitSame: plug->terminate(); inner = plug->initialize(reaper.Face()); break;
        case kReinitOther: plug->terminate(); inner = plug->initialize(cubase.Face()); break;
        case kReinitNone: plug->terminate(); inner = plug->initialize(nullptr); break;
        case kTerminateAndLetGo:
          plug->terminate();
          plug->release();
          gone = true;
          break;
        }
      });
      EXPECT_EQ(c.outer, plug->initialize(reaper.Face()));
      if (c.answer == kInitialize)
      {
        EXPECT_EQ(kResultFalse, inner) << "still initialised: refused";
      }
      else if (c.answer >= kReinitSame && c.answer <= kReinitNone)
      {
        EXPECT_EQ(kResultOk, inner);
      }
      if (!gone)
      {
        EXPECT_EQ(c.initialised ? once : none, BuiltBy(plug));
        EXPECT_EQ(c.initialised ? 1 : 0, plug->mIdentified);
        EXPECT_EQ(c.host, plug->GetHostKind());
        EXPECT_EQ(c.initialised ? kResultFalse : kResultOk, plug->initialize(nullptr))
            << "a further initialize is refused exactly when the object is initialised";
        EXPECT_EQ(once, BuiltBy(plug));
        EXPECT_EQ(kResultOk, plug->terminate());
        EXPECT_EQ(0u, plug->release());
      }
      reaper.ExpectSettled("REAPER");
      cubase.ExpectSettled("Cubase");
    }
}

// The host answers the release of a host object the plug-in lets go of (a handler replaced or
// dropped, the context, handler and peer at terminate, the peer at disconnect) by calling the
// plug-in back: with another handler or none, terminate, initialize with a new context, a
// connection to another peer, or a knob pressed in the editor. The pointer to the released
// object is gone from its member before the release, so the nested call finds it empty (or
// holding the successor), nothing is released twice, what the nested call gave is kept (the
// host's last call wins) and given back by the end, and the press goes to the handler held then.
TEST(Vst3Reentry, HostObjectsAreTakenOutBeforeTheyAreReleased)
{
  enum Trigger { kNewHandler, kNoHandler, kTerminate, kDisconnect };
  enum Whose { kHandler, kContext, kPeer };
  enum Answer { kGiveThirdHandler, kGiveNoHandler, kTerminateAgain, kInitializeOther, kConnectOther, kDisconnectAgain, kPress };
  struct Case
  {
    const char* name;
    Trigger trigger;
    Whose whose; // the object whose release answers
    Answer answer;
    int handler, context, peer; // what the plug-in holds afterwards (-1 none)
    int heard;                  // the handler that hears the press (-1 none)
  } cases[] = {
      {"new handler, the old one's release gives a third", kNewHandler, kHandler, kGiveThirdHandler, 2, 0, 0, -1},
      {"new handler, the old one's release gives none", kNewHandler, kHandler, kGiveNoHandler, -1, 0, 0, -1},
      {"new handler, the old one's release terminates", kNewHandler, kHandler, kTerminateAgain, -1, -1, -1, -1},
      {"new handler, the old one's release presses a knob", kNewHandler, kHandler, kPress, 1, 0, 0, 1},
      {"no handler, the old one's release gives a third", kNoHandler, kHandler, kGiveThirdHandler, 2, 0, 0, -1},
      {"terminate, the handler's release gives a third", kTerminate, kHandler, kGiveThirdHandler, 2, -1, -1, -1},
      {"terminate, the handler's release presses a knob", kTerminate, kHandler, kPress, -1, -1, -1, -1},
      {"terminate, the handler's release terminates", kTerminate, kHandler, kTerminateAgain, -1, -1, -1, -1},
      {"terminate, the context's release initialises", kTerminate, kContext, kInitializeOther, -1, 1, -1, -1},
      {"terminate, the context's release terminates", kTerminate, kContext, kTerminateAgain, -1, -1, -1, -1},
      {"terminate, the context's release gives a handler", kTerminate, kContext, kGiveThirdHandler, 2, -1, -1, -1},
      {"terminate, the peer's release connects another", kTerminate, kPeer, kConnectOther, -1, -1, 1, -1},
      {"disconnect, the peer's release connects another", kDisconnect, kPeer, kConnectOther, 0, 0, 1, -1},
      {"disconnect, the peer's release disconnects again", kDisconnect, kPeer, kDisconnectAgain, 0, 0, -1, -1},
  };
  const Built once = BuiltOnce();
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Handler handlers[3];
    Context contexts[2] = {Context("REAPER"), Context("Cubase")};
    Peer peers[2];
    SmallPlug* plug = new SmallPlug;
    ASSERT_EQ(kResultOk, plug->initialize(contexts[0].Face()));
    ASSERT_EQ(kResultTrue, plug->setComponentHandler(handlers[0].Face()));
    ASSERT_EQ(kResultOk, plug->connect(peers[0].Face()));

    Ledger& answering = c.whose == kHandler ? (Ledger&)handlers[0] : c.whose == kContext ? (Ledger&)contexts[0] : peers[0];
    answering.Answer("release", [&] {
      switch (c.answer)
      {
      case kGiveThirdHandler: plug->setComponentHandler(handlers[2].Face()); break;
      case kGiveNoHandler: plug->setComponentHandler(nullptr); break;
      case kTerminateAgain: plug->terminate(); break;
      case kInitializeOther: EXPECT_EQ(kResultOk, plug->initialize(contexts[1].Face())); break;
      case kConnectOther: EXPECT_EQ(kResultOk, plug->connect(peers[1].Face())); break;
      case kDisconnectAgain: EXPECT_EQ(kResultFalse, plug->disconnect(peers[0].Face())); break;
      case kPress:
        plug->BeginInformHostOfParamChange(0);
        plug->InformHostOfParamChange(0, 0.5);
        plug->EndInformHostOfParamChange(0);
        break;
      }
    });
    switch (c.trigger)
    {
    case kNewHandler: EXPECT_EQ(kResultTrue, plug->setComponentHandler(handlers[1].Face())); break;
    case kNoHandler: EXPECT_EQ(kResultTrue, plug->setComponentHandler(nullptr)); break;
    case kTerminate: EXPECT_EQ(kResultOk, plug->terminate()); break;
    case kDisconnect: EXPECT_EQ(kResultOk, plug->disconnect(peers[0].Face())); break;
    }
    EXPECT_FALSE(answering.answer) << "the release answered";

    EXPECT_EQ(c.handler < 0 ? nullptr : handlers[c.handler].Face(), plug->getComponentHandler());
    EXPECT_EQ(c.context < 0 ? nullptr : contexts[c.context].Face(), plug->getHostContext());
    EXPECT_EQ(c.peer < 0 ? nullptr : peers[c.peer].Face(), plug->getPeer());
    const Built none{0, 0, 0};
    EXPECT_EQ(c.context < 0 ? none : once, BuiltBy(plug));
    const std::vector<std::string> press = {"b0", "p0:0.5", "e0"};
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(k == c.heard ? press : std::vector<std::string>(), handlers[k].calls) << "handler " << k;

    plug->terminate();
    EXPECT_EQ(0u, plug->release());
    const char* names[] = {"handler 0", "handler 1", "handler 2", "context 0", "context 1", "peer 0", "peer 1"};
    Ledger* all[] = {&handlers[0], &handlers[1], &handlers[2], &contexts[0], &contexts[1], &peers[0], &peers[1]};
    for (int k = 0; k < 7; ++k)
      all[k]->ExpectSettled(names[k]);
  }
}

// The handler stays referenced across each of the plug-in's calls on it, so a host that
// answers the call by giving another handler, none, or terminating does not have it released
// under that call; the handler the host gave last is the one kept.
TEST(Vst3Reentry, TheHandlerIsHeldAcrossEachCallOnIt)
{
  enum Answer { kGiveOther, kGiveNone, kTerminate };
  struct CallCase
  {
    const char* method; // the handler's method that answers
    std::function<void(SmallPlug*)> call;
  } calls[] = {
      {"beginEdit", [](SmallPlug* p) { p->BeginInformHostOfParamChange(0); }},
      {"performEdit", [](SmallPlug* p) { p->InformHostOfParamChange(0, 0.5); }},
      {"endEdit", [](SmallPlug* p) { p->EndInformHostOfParamChange(0); }},
      {"queryInterface", [](SmallPlug* p) { p->ChangeLatency(16); }},
      {"restartComponent", [](SmallPlug* p) { p->ChangeLatency(16); }},
      {"createContextMenu", [](SmallPlug* p) { p->ShowHostParamMenu(0, 1, 2); }},
  };
  for (const CallCase& k : calls)
    for (Answer answer : {kGiveOther, kGiveNone, kTerminate})
    {
      SCOPED_TRACE(std::string(k.method) + " answers " +
                   (answer == kGiveOther ? "with another handler" : answer == kGiveNone ? "with none" : "terminate"));
      Handler first, second;
      Context context("REAPER");
      SmallPlug* plug = new SmallPlug;
      ASSERT_EQ(kResultOk, plug->initialize(context.Face()));
      ASSERT_EQ(kResultTrue, plug->setComponentHandler(first.Face()));
      IPlugView* view = plug->createView(ViewType::kEditor); // the menu needs a view to show on
      ASSERT_TRUE(view);
      first.Answer(k.method, [&] {
        if (answer == kGiveOther)
          plug->setComponentHandler(second.Face());
        else if (answer == kGiveNone)
          plug->setComponentHandler(nullptr);
        else
          plug->terminate();
      });
      k.call(plug);
      EXPECT_FALSE(first.answer) << "the call reached the handler";
      EXPECT_EQ(answer == kGiveOther ? second.Face() : nullptr, plug->getComponentHandler());
      EXPECT_TRUE(second.calls.empty());
      view->release();
      plug->terminate();
      EXPECT_EQ(0u, plug->release());
      first.ExpectSettled("first");
      second.ExpectSettled("second");
      context.ExpectSettled("context");
    }
}

// Terminate closes the editor first, ending its drag; the host answers endEdit by terminating
// the object, or terminating and initialising it with another context, or initialising it
// (refused: still initialised). What the host did from inside stands and the outer terminate
// goes no further; otherwise it finishes.
TEST(Vst3Reentry, ATerminateOvertakenByTheHostsAnswerToTheDragEndStopsThere)
{
  enum Answer { kTerminate, kReinit, kInitialize };
  struct Case
  {
    const char* name;
    Answer answer;
    int context; // the context held afterwards (-1 none)
  } cases[] = {{"terminates", kTerminate, -1},
               {"terminates and initialises with another context", kReinit, 1},
               {"initialises (refused)", kInitialize, -1}};
  const Built once = BuiltOnce();
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Context contexts[2] = {Context("REAPER"), Context("Cubase")};
    Handler handler;
    SmallPlug* plug = new SmallPlug(true);
    ASSERT_EQ(kResultOk, plug->initialize(contexts[0].Face()));
    ASSERT_EQ(kResultTrue, plug->setComponentHandler(handler.Face()));
    tresult inner = kNotImplemented;
    handler.Answer("endEdit", [&] {
      if (c.answer != kInitialize)
        plug->terminate();
      if (c.answer != kTerminate)
        inner = plug->initialize(contexts[1].Face());
    });
    EXPECT_EQ(kResultOk, plug->terminate());
    EXPECT_FALSE(handler.answer) << "the drag's end reached the handler";
    if (c.answer != kTerminate)
    {
      EXPECT_EQ(c.answer == kReinit ? kResultOk : kResultFalse, inner);
    }
    EXPECT_EQ(c.context < 0 ? nullptr : contexts[c.context].Face(), plug->getHostContext());
    const Built none{0, 0, 0};
    EXPECT_EQ(c.context < 0 ? none : once, BuiltBy(plug));
    EXPECT_EQ(c.context < 0 ? kResultOk : kResultFalse, plug->initialize(nullptr));
    plug->terminate();
    EXPECT_EQ(0u, plug->release());
    contexts[0].ExpectSettled("context 0");
    contexts[1].ExpectSettled("context 1");
    handler.ExpectSettled("handler");
  }
}

// The begins and ends the handler heard, in the order it recorded them ("b0e0..."; a call is
// recorded after the host's answer from inside it).
std::string Edges(const Handler& h)
{
  std::string out;
  for (const std::string& call : h.calls)
    if (call[0] == 'b' || call[0] == 'e')
      out += call;
  return out;
}

// How many calls of one kind ('b' begin, 'e' end) the handler heard.
int Heard(const Handler& h, char kind)
{
  int n = 0;
  for (const std::string& call : h.calls)
    n += call[0] == kind ? 1 : 0;
  return n;
}

// The host moves the editor to a second view while a knob in the first is dragged: the old
// window closes and the drag ends there, and the host answers that end by removing the view
// being attached (perhaps attaching it again to a third window), by attaching it to a third
// window itself (perhaps removing it then), or by removing the first view. Whatever it did last
// holds: a view removed last has no window and its attached answers kResultFalse; one attached
// last has the one window, in the window it was attached to last, and takes it when removed.
TEST(Vst3Reentry, AViewRemovedFromInsideItsOwnAttachedIsLeftWithoutAWindow)
{
  enum Answer { kNothing, kRemove, kRemoveAndAttachElsewhere, kAttachElsewhere, kAttachElsewhereAndRemove, kRemoveFirst };
  enum Where { kNowhere, kSecond, kThird };
  struct Case
  {
    const char* name;
    Answer answer;
    tresult attached; // what the second view's attached answers
    Where window;     // the host window the editor's window lies in afterwards
  } cases[] = {
      {"answers nothing", kNothing, kResultOk, kSecond},
      {"removes the view", kRemove, kResultFalse, kNowhere},
      {"removes the view and attaches it to a third window", kRemoveAndAttachElsewhere, kResultOk, kThird},
      {"attaches the view to a third window", kAttachElsewhere, kResultOk, kThird},
      {"attaches the view to a third window and removes it", kAttachElsewhereAndRemove, kResultFalse, kNowhere},
      {"removes the first view", kRemoveFirst, kResultOk, kSecond},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Context context("REAPER");
    Handler handler;
    SmallPlug* plug = new SmallPlug;
    MovedEditor* editor = new MovedEditor(plug);
    plug->AttachEditor(editor);
    ASSERT_EQ(kResultOk, plug->initialize(context.Face()));
    ASSERT_EQ(kResultTrue, plug->setComponentHandler(handler.Face()));
    int parents[3] = {};
    void* windows[] = {nullptr, &parents[1], &parents[2]};
    IPlugView* first = plug->createView(ViewType::kEditor);
    IPlugView* second = plug->createView(ViewType::kEditor);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(kResultOk, first->attached(&parents[0], kPlatformTypeHWND));
    editor->Press();
    ASSERT_EQ("b0", Edges(handler));

    handler.Answer("endEdit", [&] {
      switch (c.answer)
      {
      case kNothing: break;
      case kRemove: second->removed(); break;
      case kRemoveAndAttachElsewhere:
        second->removed();
        EXPECT_EQ(kResultOk, second->attached(&parents[2], kPlatformTypeHWND));
        break;
      case kAttachElsewhere: EXPECT_EQ(kResultOk, second->attached(&parents[2], kPlatformTypeHWND)); break;
      case kAttachElsewhereAndRemove:
        EXPECT_EQ(kResultOk, second->attached(&parents[2], kPlatformTypeHWND));
        second->removed();
        break;
      case kRemoveFirst: first->removed(); break;
      }
    });
    EXPECT_EQ(c.attached, second->attached(&parents[1], kPlatformTypeHWND));
    EXPECT_FALSE(handler.answer) << "the drag's end reached the host";
    EXPECT_EQ("b0e0", Edges(handler));
    EXPECT_EQ(windows[c.window], editor->window);

    // The first view has no window to close; the second takes its window, if any, with it.
    first->removed();
    EXPECT_EQ(windows[c.window], editor->window);
    second->removed();
    EXPECT_EQ(nullptr, editor->window);
    first->release();
    second->release();
    plug->terminate();
    EXPECT_EQ(0u, plug->release());
    handler.ExpectSettled("handler");
    context.ExpectSettled("context");
  }
}

// Terminate closes the editor while a knob is dragged, and the host answers the drag's end by
// showing the editor in another view and pressing its knob: once, again at the next end, or
// once and then terminating the object itself. Every gesture the handler heard begin ends
// before terminate lets the handler go; the view the host showed keeps the editor's window
// (its call came last), unless the host's own terminate closed it; the object ends terminated.
TEST(Vst3Reentry, TerminateEndsEveryGestureTheHandlerHeardBeginBeforeLettingItGo)
{
  struct Case
  {
    const char* name;
    int presses;    // the ends the host answers by showing the editor and pressing
    bool terminate; // and then terminates the object itself
    bool shown;     // the editor's window lies in the view the host showed
  } cases[] = {
      {"answers nothing", 0, false, false},
      {"shows the editor and presses its knob", 1, false, true},
      {"does so again at the next end", 2, false, true},
      {"shows the editor, presses its knob and terminates", 1, true, false},
  };
  const Built none{0, 0, 0};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Context context("REAPER");
    Handler handler;
    SmallPlug* plug = new SmallPlug;
    MovedEditor* editor = new MovedEditor(plug);
    plug->AttachEditor(editor);
    ASSERT_EQ(kResultOk, plug->initialize(context.Face()));
    ASSERT_EQ(kResultTrue, plug->setComponentHandler(handler.Face()));
    int parents[2] = {};
    IPlugView* first = plug->createView(ViewType::kEditor);
    IPlugView* second = plug->createView(ViewType::kEditor);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(kResultOk, first->attached(&parents[0], kPlatformTypeHWND));
    editor->Press();

    int left = c.presses;
    bool secondShown = false;
    std::function<void()> answer = [&] {
      if (left == 0)
        return;
      if (--left > 0)
        handler.Answer("endEdit", answer);
      if (!secondShown)
        secondShown = second->attached(&parents[1], kPlatformTypeHWND) == kResultOk;
      editor->Press();
      if (c.terminate)
      {
        EXPECT_EQ(kResultOk, plug->terminate());
      }
    };
    handler.Answer("endEdit", answer);
    EXPECT_EQ(kResultOk, plug->terminate());
    EXPECT_EQ(1 + c.presses, Heard(handler, 'b'));
    EXPECT_EQ(1 + c.presses, Heard(handler, 'e')) << "every begin the handler heard has its end: " << Edges(handler);
    EXPECT_EQ(-1, editor->OpenGestureParam());
    EXPECT_EQ(nullptr, plug->getComponentHandler());
    EXPECT_EQ(nullptr, plug->getHostContext());
    EXPECT_EQ(none, BuiltBy(plug));
    EXPECT_EQ(c.shown ? (void*)&parents[1] : nullptr, editor->window);

    first->removed();
    if (secondShown)
      second->removed();
    EXPECT_EQ(nullptr, editor->window);
    first->release();
    second->release();
    EXPECT_EQ(0u, plug->release());
    EXPECT_EQ(2 * (1 + c.presses), Heard(handler, 'b') + Heard(handler, 'e')) << "nothing reached the handler once let go";
    handler.ExpectSettled("handler");
    context.ExpectSettled("context");
  }
}

} // namespace
