#pragma once
// Host-side doubles for the native tests of the VST3 layer and adapter, written against our
// platform/vst3 interfaces: a component handler with the context-menu extension, a plug frame,
// a memory stream, parameter changes, event lists, and an editor without a window.
#include "adapters/vst3/iplugvst3.h"
#include "adapters/vst3/iplugvst3view.h"
#include "framework/igraphics.h"
#include "tests/graphics/windowlesseditor.h"

#include <cstring>
#include <string>
#include <vector>

namespace fakes {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Reference counting that never frees: the test owns the object.
#define FAKE_REFCOUNT                                                                                              \
  uint32 PLUGIN_API addRef() override { return (uint32)++refs; }                                                   \
  uint32 PLUGIN_API release() override { return (uint32)--refs; }                                                  \
  int32 refs = 1;

struct ContextMenu : IContextMenu
{
  FAKE_REFCOUNT
  int popups = 0, x = -1, y = -1;
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  int32 PLUGIN_API getItemCount() override { return 0; }
  tresult PLUGIN_API getItem(int32, Item&, IContextMenuTarget**) override { return kResultFalse; }
  tresult PLUGIN_API addItem(const Item&, IContextMenuTarget*) override { return kResultOk; }
  tresult PLUGIN_API removeItem(const Item&, IContextMenuTarget*) override { return kResultOk; }
  tresult PLUGIN_API popup(UCoord px, UCoord py) override
  {
    ++popups;
    x = px;
    y = py;
    return kResultOk;
  }
};

struct Handler : IComponentHandler, IComponentHandler3
{
  uint32 PLUGIN_API addRef() override { return (uint32)++refs; }
  uint32 PLUGIN_API release() override { return (uint32)--refs; }
  int32 refs = 1;
  bool offersMenus = true;
  std::vector<std::string> calls; // "b1", "p1:0.5", "e1", "r8"
  ContextMenu menu;
  IPlugView* menuView = nullptr;
  ParamID menuParam = 0xFFFFFFFF;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (FUnknown::iid.matches(iid) || IComponentHandler::iid.matches(iid))
    {
      ++refs;
      *obj = static_cast<IComponentHandler*>(this);
      return kResultOk;
    }
    if (offersMenus && IComponentHandler3::iid.matches(iid))
    {
      ++refs;
      *obj = static_cast<IComponentHandler3*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult PLUGIN_API beginEdit(ParamID id) override
  {
    calls.push_back("b" + std::to_string(id));
    return kResultOk;
  }
  tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override
  {
    char t[64];
    std::snprintf(t, sizeof(t), "p%u:%g", (unsigned)id, v);
    calls.push_back(t);
    return kResultOk;
  }
  tresult PLUGIN_API endEdit(ParamID id) override
  {
    calls.push_back("e" + std::to_string(id));
    return kResultOk;
  }
  tresult PLUGIN_API restartComponent(int32 flags) override
  {
    calls.push_back("r" + std::to_string(flags));
    return kResultOk;
  }
  IContextMenu* PLUGIN_API createContextMenu(IPlugView* view, const ParamID* id) override
  {
    menuView = view;
    menuParam = id ? *id : 0xFFFFFFFF;
    menu.addRef();
    return &menu;
  }
};

struct Frame : IPlugFrame
{
  FAKE_REFCOUNT
  int resizes = 0;
  ViewRect last{0, 0, 0, 0};
  IPlugView* answerOn = nullptr; // calls onSize on this view, as hosts do
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* r) override
  {
    ++resizes;
    last = *r;
    if (answerOn)
      answerOn->onSize(r);
    return kResultOk;
  }
};

struct Stream : IBStream
{
  FAKE_REFCOUNT
  std::vector<unsigned char> data;
  int64 pos = 0;
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  tresult PLUGIN_API read(void* buffer, int32 n, int32* got) override
  {
    int64 take = std::min<int64>(n, (int64)data.size() - pos);
    if (take < 0)
      take = 0;
    if (take > 0)
      std::memcpy(buffer, data.data() + pos, (size_t)take);
    pos += take;
    if (got)
      *got = (int32)take;
    return take > 0 ? kResultOk : kResultFalse;
  }
  tresult PLUGIN_API write(void* buffer, int32 n, int32* written) override
  {
    data.insert(data.end(), (unsigned char*)buffer, (unsigned char*)buffer + n);
    if (written)
      *written = n;
    return kResultOk;
  }
  tresult PLUGIN_API seek(int64 p, int32, int64* r) override
  {
    pos = p;
    if (r)
      *r = p;
    return kResultOk;
  }
  tresult PLUGIN_API tell(int64* p) override
  {
    *p = pos;
    return kResultOk;
  }
};

struct Queue : IParamValueQueue
{
  FAKE_REFCOUNT
  ParamID id = 0;
  std::vector<double> points;
  int32 spacing = 1; // samples from one point to the next
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  ParamID PLUGIN_API getParameterId() override { return id; }
  int32 PLUGIN_API getPointCount() override { return (int32)points.size(); }
  tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override
  {
    if (index < 0 || index >= (int32)points.size())
      return kResultFalse;
    offset = index * spacing;
    value = points[(size_t)index];
    return kResultOk;
  }
  tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
};

struct Changes : IParameterChanges
{
  FAKE_REFCOUNT
  std::vector<Queue> queues;
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  void Add(ParamID id, std::vector<double> points)
  {
    Queue q;
    q.id = id;
    q.points = std::move(points);
    queues.push_back(q);
  }
  int32 PLUGIN_API getParameterCount() override { return (int32)queues.size(); }
  IParamValueQueue* PLUGIN_API getParameterData(int32 i) override
  {
    return (i >= 0 && i < (int32)queues.size()) ? &queues[(size_t)i] : nullptr;
  }
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }
};

struct Events : IEventList
{
  FAKE_REFCOUNT
  std::vector<Event> events;
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  int32 PLUGIN_API getEventCount() override { return (int32)events.size(); }
  tresult PLUGIN_API getEvent(int32 i, Event& e) override
  {
    if (i < 0 || i >= (int32)events.size())
      return kResultFalse;
    e = events[(size_t)i];
    return kResultOk;
  }
  tresult PLUGIN_API addEvent(Event&) override { return kResultFalse; }
};

// A host application whose name fills the whole 128-unit field, without a terminator, or,
// when name is set, that name with its terminator. Counts the queries it answers.
struct HostApp : IHostApplication
{
  FAKE_REFCOUNT
  char16 fill = 'w';
  const char* name = nullptr;
  int queries = 0;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    ++queries;
    if (FUnknown::iid.matches(iid) || IHostApplication::iid.matches(iid))
    {
      ++refs;
      *obj = static_cast<IHostApplication*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult PLUGIN_API getName(String128 out) override
  {
    if (name)
      WidenText(name, out, 128);
    else
      for (int i = 0; i < 128; ++i)
        out[i] = fill;
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
};

// An editor without a window: AttachToParentWindow answers the parent back as its window (or
// null when told to fail) and records the calls.
class Editor : public WindowlessEditor
{
public:
  explicit Editor(IPlugBase* plug) : WindowlessEditor(plug, 600, 400, 0) {}
  bool failAttach = false;
  int attaches = 0, detaches = 0;
  std::vector<std::pair<int, double>> pushes;      // normalised values
  std::vector<std::pair<int, double>> plainPushes; // plain values (a refresh after a state load)

  void PushParamToControls(int paramIndex, double value, bool isNormalized) override
  {
    (isNormalized ? pushes : plainPushes).push_back({paramIndex, value});
    IGraphics::PushParamToControls(paramIndex, value, isNormalized);
  }
  void* AttachToParentWindow(void* parent) override
  {
    ++attaches;
    if (failAttach) return nullptr;
    // A window stands in as a real one does: it gets a token when made and gives it up when gone.
    if (window) NoteWindowClosed();
    window = parent;
    NoteWindowOpened();
    return window;
  }
  void DetachFromParentWindow() override
  {
    ++detaches;
    if (window) NoteWindowClosed();
    window = nullptr;
    EndOpenGesture();
  }
  void* GetWindowHandle() override { return window; }
  void* window = nullptr;  // the parent of the last attach, until a detach
};

} // namespace fakes
