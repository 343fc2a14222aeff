#pragma once
// The host-side objects the test host hands to the plug-in: application, component handler
// (with the context-menu extension), plug frame, streams, parameter changes and event lists.
// Each keeps a reference count for checks but is owned by the test (release never frees).
#include "hostabi.h"

#include <functional>
#include <string>
#include <vector>

namespace host {

// Every host object starts with its table pointer (then its reference count); `Face` turns the object into the pointer the
// plug-in receives.
template <class T> Obj Face(T* t) { return static_cast<Obj>(&t->vt); }

// A call back into the plug-in that a host object makes once, from inside one of its methods.
struct OneAnswer
{
  std::function<void()> call;
  void Run()
  {
    std::function<void()> once = std::move(call);
    call = nullptr;
    if (once)
      once();
  }
};

struct HostApplication
{
  const HostApplicationVtbl* vt;
  int32_t refs = 1;
  std::u16string name;
  OneAnswer fromName, fromRelease; // answers from inside getName, and from inside a release
  explicit HostApplication(const char* hostName);
};

// A context without IHostApplication.
struct BareContext
{
  const UnknownVtbl* vt;
  int32_t refs = 1;
  BareContext();
};

struct ContextMenu
{
  const ContextMenuVtbl* vt;
  int32_t refs = 1;
  int popups = 0;
  int lastX = -1, lastY = -1;
  ContextMenu();
};

struct ComponentHandler
{
  const ComponentHandlerVtbl* vt;
  const ComponentHandler3Vtbl* vt3; // the IComponentHandler3 face, when offered; follows vt
  int32_t refs = 1;
  bool offersMenus = true;
  OneAnswer fromRelease; // answers from inside a release
  struct Call
  {
    char kind; // 'b' begin, 'p' perform, 'e' end, 'r' restart
    uint32_t id;
    double value;
  };
  std::vector<Call> calls;
  // When set, hears each begin, perform and end after it is recorded, before it is answered: a
  // host that calls back in from inside (it may clear itself).
  std::function<void(const Call&)> react;
  ContextMenu menu;
  int menuRequests = 0;
  uint32_t lastMenuParam = 0xFFFFFFFF;
  Obj lastMenuView = nullptr;
  ComponentHandler();
};

struct PlugFrame
{
  const PlugFrameVtbl* vt;
  int32_t refs = 1;
  int resizes = 0;
  ViewRect last{0, 0, 0, 0};
  Obj view = nullptr; // answers onSize on this view when set
  PlugFrame();
};

// A memory stream. Reads hand out at most maxPerRead bytes; the read that delivers the last
// bytes can answer kResultFalse (as some hosts do); writes can be made to fail.
struct MemStream
{
  const StreamVtbl* vt;
  int32_t refs = 1;
  std::vector<unsigned char> data;
  int64_t pos = 0;
  int32_t maxPerRead = 1 << 30;
  bool falseOnFinalRead = false;
  bool failWrites = false;
  bool shortWrites = false;
  int reads = 0;
  MemStream();
};

struct ParamQueue
{
  const ParamValueQueueVtbl* vt;
  int32_t refs = 1;
  uint32_t id = 0;
  std::vector<std::pair<int32_t, double>> points;
  bool failGetPoint = false;
  ParamQueue();
};

struct ParamChanges
{
  const ParameterChangesVtbl* vt;
  int32_t refs = 1;
  std::vector<ParamQueue*> queues; // not owned
  ParamChanges();
};

struct EventList
{
  const EventListVtbl* vt;
  int32_t refs = 1;
  std::vector<Event> events;
  EventList();
  void AddNoteOn(int32_t offset, int16_t channel, int16_t pitch, float velocity);
  void AddNoteOff(int32_t offset, int16_t channel, int16_t pitch);
};

std::u16string U16(const char* s);
std::string Narrow(const tchar* s);

} // namespace host
