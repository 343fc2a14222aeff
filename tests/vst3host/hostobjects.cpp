// Host-side objects of the test host.
#include "hostobjects.h"

#include <algorithm>
#include <cstdio>

namespace host {

// Reads eleven hex groups with sscanf, stores the first three as little-endian 32-, 16- and 16-bit
// values and keeps the last eight bytes in reading order. For example,
// 01020304-0506-0708-090A-0B0C0D0E0F10 gives 04 03 02 01 06 05 08 07 09 0A 0B 0C 0D 0E 0F 10.
// Groups that sscanf cannot match keep their zero start, so malformed text gives a partly zero
// identifier rather than an error.
Guid Guid::FromText(const char* t)
{
  unsigned int d1 = 0, d2 = 0, d3 = 0, d4[8] = {};
  std::sscanf(t, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d1, &d2, &d3, &d4[0], &d4[1], &d4[2], &d4[3], &d4[4],
              &d4[5], &d4[6], &d4[7]);
  Guid g;
  g.b[0] = d1 & 0xFF;
  g.b[1] = (d1 >> 8) & 0xFF;
  g.b[2] = (d1 >> 16) & 0xFF;
  g.b[3] = (d1 >> 24) & 0xFF;
  g.b[4] = d2 & 0xFF;
  g.b[5] = (d2 >> 8) & 0xFF;
  g.b[6] = d3 & 0xFF;
  g.b[7] = (d3 >> 8) & 0xFF;
  for (int i = 0; i < 8; ++i)
    g.b[8 + i] = (unsigned char)d4[i];
  return g;
}

namespace iid {
const Guid FUnknown = Guid::FromText("00000000-0000-0000-C000-000000000046");
const Guid IPluginBase = Guid::FromText("22888DDB-156E-45AE-8358-B34808190625");
const Guid IPluginFactory = Guid::FromText("7A4D811C-5211-4A1F-AED9-D2EE0B43BF9F");
const Guid IPluginFactory2 = Guid::FromText("0007B650-F24B-4C0B-A464-EDB9F00B2ABB");
const Guid IPluginFactory3 = Guid::FromText("4555A2AB-C123-4E57-9B12-291036878931");
const Guid IComponent = Guid::FromText("E831FF31-F2D5-4301-928E-BBEE25697802");
const Guid IAudioProcessor = Guid::FromText("42043F99-B7DA-453C-A569-E79D9AAEC33D");
const Guid IEditController = Guid::FromText("DCD7BBE3-7742-448D-A874-AACC979C759E");
const Guid IEditController2 = Guid::FromText("7F4EFE59-F320-4967-AC27-A3AEAFB63038");
const Guid IMidiMapping = Guid::FromText("DF0FF9F7-49B7-4669-B63A-B7327ADBF5E5");
const Guid IComponentHandler = Guid::FromText("93A0BEA3-0BD0-45DB-8E89-0B0CC1E46AC6");
const Guid IComponentHandler2 = Guid::FromText("F040B4B3-A360-45EC-ABCD-C045B4D5A2CC");
const Guid IComponentHandler3 = Guid::FromText("69F11617-D26B-400D-A4B6-B9647B6EBBAB");
const Guid IContextMenu = Guid::FromText("2E93C863-0C9C-4588-97DB-ECF5AD17817D");
const Guid IUnitInfo = Guid::FromText("3D4BD6B5-913A-4FD2-A886-E768A5EB92C1");
const Guid IConnectionPoint = Guid::FromText("70A4156F-6E6E-4026-9891-48BFAA60D8D1");
const Guid IHostApplication = Guid::FromText("58E595CC-DB2D-4969-8B6A-AF8C36A664E5");
const Guid IPlugView = Guid::FromText("5BC32507-D060-49EA-A615-1B522B755B29");
const Guid IPlugFrame = Guid::FromText("367FAF01-AFA9-4693-8D4D-A2A0ED0882A3");
const Guid IBStream = Guid::FromText("C3BF6EA2-3099-4752-9B6B-F9901EE33E9B");
const Guid IParameterChanges = Guid::FromText("A4779663-0BB6-4A56-B443-84A8466FEB9D");
const Guid IParamValueQueue = Guid::FromText("01263A18-ED07-4F6F-98C9-D3564686F9BA");
const Guid IEventList = Guid::FromText("3A2C4214-3463-49FE-B2C4-F397B9695A44");
const Guid IMessage = Guid::FromText("936F033B-C6C0-47DB-BB08-82F813C1E613");
const Guid IProcessContextRequirements = Guid::FromText("2A654303-EF76-4E3D-95B5-FE83730EF6D0");
} // namespace iid

// Widens each byte through unsigned char, so bytes 0x80 to 0xFF become U+0080 to U+00FF rather
// than negative values. The input is treated as Latin-1, not UTF-8, and a null pointer gives an
// empty string.
std::u16string U16(const char* s)
{
  std::u16string r;
  for (; s && *s; ++s)
    r.push_back((char16_t)(unsigned char)*s);
  return r;
}

// Keeps only the low byte of each unit, so characters above U+00FF do not survive. It stops at a
// null, or at 128 units (the str128 size) even without a terminator, and returns an empty string
// for a null pointer.
std::string Narrow(const tchar* s)
{
  std::string r;
  for (int i = 0; s && i < 128 && s[i]; ++i)
    r.push_back((char)(s[i] & 0xFF));
  return r;
}

namespace {

// The table pointer is each object's first member, so the face is the object's address.
template <class T> T* SelfOf(Obj self) { return reinterpret_cast<T*>(self); }

// These only count: neither frees anything, so each object's lifetime stays with the code that
// owns it. Both return the count after the change.
template <class T> uint32_t HOSTCALL AddRefT(Obj self) { return (uint32_t)++SelfOf<T>(self)->refs; }
template <class T> uint32_t HOSTCALL ReleaseT(Obj self) { return (uint32_t)--SelfOf<T>(self)->refs; }

// Compares the wanted 16 bytes with each listed identifier. On a match it adds a reference and
// returns the object itself, because every listed interface shares this one table. A null out
// pointer is refused before anything is written, and a miss writes null.
template <class T> tresult Answer(Obj self, const char* want, void** obj, std::initializer_list<const Guid*> ids)
{
  if (!obj)
    return kInvalidArgument;
  for (const Guid* g : ids)
    if (std::memcmp(g->b, want, 16) == 0)
    {
      ++SelfOf<T>(self)->refs;
      *obj = self;
      return kOk;
    }
  *obj = nullptr;
  return kNoInterface;
}

// ---- application ----
tresult HOSTCALL AppQuery(Obj self, const char* want, void** obj)
{
  return Answer<HostApplication>(self, want, obj, {&iid::FUnknown, &iid::IHostApplication});
}
tresult HOSTCALL AppGetName(Obj self, tchar* name)
{
  HostApplication* a = SelfOf<HostApplication>(self);
  // Copies at most 127 units so the terminator fits in the 128-unit buffer; a 200-unit name comes
  // back as its first 127 units with name[127] = 0.
  size_t n = std::min<size_t>(a->name.size(), 127);
  for (size_t i = 0; i < n; ++i)
    name[i] = a->name[i];
  name[n] = 0;
  // The hook runs only after the name has been written.
  a->fromName.Run();
  return kOk;
}
tresult HOSTCALL AppCreate(Obj, char*, char*, void** obj)
{
  if (obj)
    *obj = nullptr;
  return kNoInterface;
}
uint32_t HOSTCALL AppRelease(Obj self)
{
  HostApplication* a = SelfOf<HostApplication>(self);
  // The count is taken before the hook runs, so the value returned does not depend on what the
  // hook does.
  uint32_t left = (uint32_t)--a->refs;
  a->fromRelease.Run();
  return left;
}
const HostApplicationVtbl kAppVtbl = {{AppQuery, AddRefT<HostApplication>, AppRelease}, AppGetName, AppCreate};

tresult HOSTCALL BareQuery(Obj self, const char* want, void** obj)
{
  // Answers only FUnknown, which gives the plug-in a context offering no host interface.
  return Answer<BareContext>(self, want, obj, {&iid::FUnknown});
}
const UnknownVtbl kBareVtbl = {BareQuery, AddRefT<BareContext>, ReleaseT<BareContext>};

// ---- context menu ----
tresult HOSTCALL MenuQuery(Obj self, const char* want, void** obj)
{
  return Answer<ContextMenu>(self, want, obj, {&iid::FUnknown, &iid::IContextMenu});
}
// The menu stays empty and accepts adds and removes without storing them; only popup leaves a
// trace the test can read.
int32_t HOSTCALL MenuCount(Obj) { return 0; }
tresult HOSTCALL MenuGetItem(Obj, int32_t, void*, void**) { return kFalse; }
tresult HOSTCALL MenuAdd(Obj, const void*, Obj) { return kOk; }
tresult HOSTCALL MenuRemove(Obj, const void*, Obj) { return kOk; }
tresult HOSTCALL MenuPopup(Obj self, int32_t x, int32_t y)
{
  ContextMenu* m = SelfOf<ContextMenu>(self);
  ++m->popups;
  m->lastX = x;
  m->lastY = y;
  return kOk;
}
const ContextMenuVtbl kMenuVtbl = {{MenuQuery, AddRefT<ContextMenu>, ReleaseT<ContextMenu>}, MenuCount, MenuGetItem,
                                   MenuAdd, MenuRemove, MenuPopup};

// ---- component handler (two faces) ----
ComponentHandler* HandlerFrom3(Obj self)
{
  // Steps back one pointer from the vt3 face to the object's start; this holds only while vt3 is
  // declared directly after vt with no padding between them.
  return reinterpret_cast<ComponentHandler*>(static_cast<char*>(self) - sizeof(void*)); // vt3 follows vt
}
// Both faces answer through this function, so they give the same answers. FUnknown and
// IComponentHandler always return the vt face, so FUnknown pointers compare equal whichever face
// was queried. IComponentHandler3 is answered only while offersMenus is set, and both faces share
// one refs count.
tresult HandlerAnswer(ComponentHandler* h, const char* want, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  if (std::memcmp(want, iid::FUnknown.b, 16) == 0 || std::memcmp(want, iid::IComponentHandler.b, 16) == 0)
  {
    ++h->refs;
    *obj = &h->vt;
    return kOk;
  }
  if (h->offersMenus && std::memcmp(want, iid::IComponentHandler3.b, 16) == 0)
  {
    ++h->refs;
    *obj = &h->vt3;
    return kOk;
  }
  *obj = nullptr;
  return kNoInterface;
}
tresult HOSTCALL HandlerQuery(Obj self, const char* want, void** obj)
{
  return HandlerAnswer(SelfOf<ComponentHandler>(self), want, obj);
}
tresult HOSTCALL Handler3Query(Obj self, const char* want, void** obj) { return HandlerAnswer(HandlerFrom3(self), want, obj); }
// Each vt3 entry converts to the object first, so adds and releases through either face change the
// same counter and run the same release hook.
uint32_t HOSTCALL Handler3AddRef(Obj self) { return (uint32_t)++HandlerFrom3(self)->refs; }
uint32_t HandlerDrop(ComponentHandler* h)
{
  uint32_t left = (uint32_t)--h->refs;
  h->fromRelease.Run();
  return left;
}
uint32_t HOSTCALL HandlerRelease(Obj self) { return HandlerDrop(SelfOf<ComponentHandler>(self)); }
uint32_t HOSTCALL Handler3Release(Obj self) { return HandlerDrop(HandlerFrom3(self)); }
tresult HOSTCALL HandlerBegin(Obj self, uint32_t id)
{
  ComponentHandler* h = SelfOf<ComponentHandler>(self);
  h->calls.push_back({'b', id, 0});
  if (h->react)
  {
    // The callback and the entry are copied before the call, because react may replace itself or
    // log further calls; a push_back can reallocate calls, which would leave a reference into it
    // dangling.
    std::function<void(const ComponentHandler::Call&)> react = h->react;
    const ComponentHandler::Call call = h->calls.back();
    react(call);
  }
  return kOk;
}
tresult HOSTCALL HandlerPerform(Obj self, uint32_t id, double v)
{
  ComponentHandler* h = SelfOf<ComponentHandler>(self);
  // Same order as HandlerBegin: log first, then call a copy of react with a copy of the entry,
  // with the value kept in the third field.
  h->calls.push_back({'p', id, v});
  if (h->react)
  {
    std::function<void(const ComponentHandler::Call&)> react = h->react;
    const ComponentHandler::Call call = h->calls.back();
    react(call);
  }
  return kOk;
}
tresult HOSTCALL HandlerEnd(Obj self, uint32_t id)
{
  ComponentHandler* h = SelfOf<ComponentHandler>(self);
  // Same logging and callback order as HandlerBegin, with tag 'e'.
  h->calls.push_back({'e', id, 0});
  if (h->react)
  {
    std::function<void(const ComponentHandler::Call&)> react = h->react;
    const ComponentHandler::Call call = h->calls.back();
    react(call);
  }
  return kOk;
}
tresult HOSTCALL HandlerRestart(Obj self, int32_t flags)
{
  // Logged with tag 'r' and the flags in the id field; unlike the edit calls, this one does not
  // invoke react.
  SelfOf<ComponentHandler>(self)->calls.push_back({'r', (uint32_t)flags, 0});
  return kOk;
}
Obj HOSTCALL HandlerCreateMenu(Obj self, Obj view, const uint32_t* id)
{
  // Records the request and its view, logging a null paramId as 0xFFFFFFFF. It returns the same
  // embedded menu every time, with a reference taken here, so that menu's popups and refs build up
  // across requests.
  ComponentHandler* h = HandlerFrom3(self);
  ++h->menuRequests;
  h->lastMenuView = view;
  h->lastMenuParam = id ? *id : 0xFFFFFFFF;
  ++h->menu.refs;
  return Face(&h->menu);
}
const ComponentHandlerVtbl kHandlerVtbl = {{HandlerQuery, AddRefT<ComponentHandler>, HandlerRelease},
                                           HandlerBegin, HandlerPerform, HandlerEnd, HandlerRestart};
// The vt3 face needs entries that adjust the pointer, while the vt face can use the shared
// templates because vt is at the object's start.
const ComponentHandler3Vtbl kHandler3Vtbl = {{Handler3Query, Handler3AddRef, Handler3Release}, HandlerCreateMenu};

// ---- plug frame ----
tresult HOSTCALL FrameQuery(Obj self, const char* want, void** obj)
{
  return Answer<PlugFrame>(self, want, obj, {&iid::FUnknown, &iid::IPlugFrame});
}
// Counts every request and keeps the last rectangle. When a view is set and a rectangle is given,
// it passes that rectangle straight to the view's onSize, so the plug-in is resized inside its own
// resizeView call. A null rectangle is counted but otherwise ignored, and the result is always
// kOk.
tresult HOSTCALL FrameResize(Obj self, Obj view, ViewRect* r)
{
  PlugFrame* f = SelfOf<PlugFrame>(self);
  ++f->resizes;
  if (r)
    f->last = *r;
  if (f->view && r)
    V<PlugViewVtbl>(f->view)->onSize(f->view, r);
  return kOk;
}
const PlugFrameVtbl kFrameVtbl = {{FrameQuery, AddRefT<PlugFrame>, ReleaseT<PlugFrame>}, FrameResize};

// ---- stream ----
tresult HOSTCALL StreamQuery(Obj self, const char* want, void** obj)
{
  return Answer<MemStream>(self, want, obj, {&iid::FUnknown, &iid::IBStream});
}
tresult HOSTCALL StreamRead(Obj self, void* buffer, int32_t n, int32_t* got)
{
  MemStream* s = SelfOf<MemStream>(self);
  ++s->reads;
  // pos may be past the end after a seek, so a negative remainder is clamped to zero.
  int64_t left = (int64_t)s->data.size() - s->pos;
  if (left < 0)
    left = 0;
  // Takes the smallest of the request, the bytes left and maxPerRead. For example, 10 bytes with
  // pos 8, n 4 and maxPerRead 100 give take 2, leaving pos at 10.
  int64_t take = std::min<int64_t>({(int64_t)n, left, (int64_t)s->maxPerRead});
  if (take < 0)
    take = 0;
  if (take > 0)
    std::memcpy(buffer, s->data.data() + s->pos, (size_t)take);
  s->pos += take;
  if (got)
    *got = (int32_t)take;
  // A read that delivers nothing returns kFalse with *got set to 0. With falseOnFinalRead, a read
  // that reaches the end also returns kFalse even though it delivered bytes.
  if (take == 0)
    return kFalse;
  if (s->falseOnFinalRead && s->pos >= (int64_t)s->data.size())
    return kFalse;
  return kOk;
}
tresult HOSTCALL StreamWrite(Obj self, void* buffer, int32_t n, int32_t* written)
{
  MemStream* s = SelfOf<MemStream>(self);
  // failWrites rejects each write and reports 0 bytes written.
  if (s->failWrites)
  {
    if (written)
      *written = 0;
    return kFalse;
  }
  // shortWrites halves any request above one byte: n = 5 writes 2 and n = 1 writes 1; the result
  // is still kOk.
  int32_t take = s->shortWrites && n > 1 ? n / 2 : n;
  if (take > 0)
  {
    // A write past the end, including one after a seek beyond it, grows data and zero-fills any
    // gap before copying.
    if (s->pos + take > (int64_t)s->data.size())
      s->data.resize((size_t)(s->pos + take));
    std::memcpy(s->data.data() + s->pos, buffer, (size_t)take);
    s->pos += take;
  }
  if (written)
    *written = take;
  return kOk;
}
tresult HOSTCALL StreamSeek(Obj self, int64_t pos, int32_t mode, int64_t* result)
{
  MemStream* s = SelfOf<MemStream>(self);
  // Mode 0 counts from the start, 1 from pos and any other value from the end; for example, 20
  // bytes with mode 2 and pos -5 give 15.
  int64_t base = mode == 0 ? 0 : (mode == 1 ? s->pos : (int64_t)s->data.size());
  int64_t p = base + pos;
  // A target below zero is refused and leaves pos unchanged; a target past the end is accepted.
  if (p < 0)
    return kInvalidArgument;
  s->pos = p;
  if (result)
    *result = p;
  return kOk;
}
tresult HOSTCALL StreamTell(Obj self, int64_t* pos)
{
  if (pos)
    *pos = SelfOf<MemStream>(self)->pos;
  return kOk;
}
const StreamVtbl kStreamVtbl = {{StreamQuery, AddRefT<MemStream>, ReleaseT<MemStream>}, StreamRead, StreamWrite,
                                StreamSeek, StreamTell};

// ---- parameter changes ----
tresult HOSTCALL QueueQuery(Obj self, const char* want, void** obj)
{
  return Answer<ParamQueue>(self, want, obj, {&iid::FUnknown, &iid::IParamValueQueue});
}
uint32_t HOSTCALL QueueId(Obj self) { return SelfOf<ParamQueue>(self)->id; }
int32_t HOSTCALL QueueCount(Obj self) { return (int32_t)SelfOf<ParamQueue>(self)->points.size(); }
tresult HOSTCALL QueueGetPoint(Obj self, int32_t index, int32_t* offset, double* value)
{
  ParamQueue* q = SelfOf<ParamQueue>(self);
  // With failGetPoint set every read fails, and an index outside the points fails the same way
  // with kFalse.
  if (q->failGetPoint || index < 0 || index >= (int32_t)q->points.size())
    return kFalse;
  *offset = q->points[(size_t)index].first;
  *value = q->points[(size_t)index].second;
  return kOk;
}
// The host's queues and lists are input-only: adding points, parameters or events always fails.
tresult HOSTCALL QueueAddPoint(Obj, int32_t, double, int32_t*) { return kFalse; }
const ParamValueQueueVtbl kQueueVtbl = {{QueueQuery, AddRefT<ParamQueue>, ReleaseT<ParamQueue>}, QueueId, QueueCount,
                                        QueueGetPoint, QueueAddPoint};

tresult HOSTCALL ChangesQuery(Obj self, const char* want, void** obj)
{
  return Answer<ParamChanges>(self, want, obj, {&iid::FUnknown, &iid::IParameterChanges});
}
int32_t HOSTCALL ChangesCount(Obj self) { return (int32_t)SelfOf<ParamChanges>(self)->queues.size(); }
Obj HOSTCALL ChangesGet(Obj self, int32_t index)
{
  ParamChanges* c = SelfOf<ParamChanges>(self);
  // A null slot is still counted by ChangesCount but returned here as null.
  if (index < 0 || index >= (int32_t)c->queues.size() || !c->queues[(size_t)index])
    return nullptr;
  return Face(c->queues[(size_t)index]);
}
Obj HOSTCALL ChangesAdd(Obj, const uint32_t*, int32_t*) { return nullptr; }
const ParameterChangesVtbl kChangesVtbl = {{ChangesQuery, AddRefT<ParamChanges>, ReleaseT<ParamChanges>},
                                           ChangesCount, ChangesGet, ChangesAdd};

// ---- events ----
tresult HOSTCALL EventsQuery(Obj self, const char* want, void** obj)
{
  return Answer<EventList>(self, want, obj, {&iid::FUnknown, &iid::IEventList});
}
int32_t HOSTCALL EventsCount(Obj self) { return (int32_t)SelfOf<EventList>(self)->events.size(); }
tresult HOSTCALL EventsGet(Obj self, int32_t index, Event* e)
{
  EventList* l = SelfOf<EventList>(self);
  // Refuses an index out of range or a null destination; otherwise it copies the whole event,
  // payload included.
  if (index < 0 || index >= (int32_t)l->events.size() || !e)
    return kFalse;
  *e = l->events[(size_t)index];
  return kOk;
}
tresult HOSTCALL EventsAdd(Obj, Event*) { return kFalse; }
const EventListVtbl kEventsVtbl = {{EventsQuery, AddRefT<EventList>, ReleaseT<EventList>}, EventsCount, EventsGet,
                                   EventsAdd};

} // namespace

// Each constructor sets the table pointer. The host name is widened once here, so AppGetName
// copies the stored 16-bit text.
HostApplication::HostApplication(const char* hostName) : vt(&kAppVtbl), name(U16(hostName)) {}
BareContext::BareContext() : vt(&kBareVtbl) {}
ContextMenu::ContextMenu() : vt(&kMenuVtbl) {}
// The handler gets two tables, one for each face, in the order HandlerFrom3 relies on.
ComponentHandler::ComponentHandler() : vt(&kHandlerVtbl), vt3(&kHandler3Vtbl) {}
PlugFrame::PlugFrame() : vt(&kFrameVtbl) {}
MemStream::MemStream() : vt(&kStreamVtbl) {}
ParamQueue::ParamQueue() : vt(&kQueueVtbl) {}
ParamChanges::ParamChanges() : vt(&kChangesVtbl) {}
EventList::EventList() : vt(&kEventsVtbl) {}

void EventList::AddNoteOn(int32_t offset, int16_t channel, int16_t pitch, float velocity)
{
  Event e;
  // Zeroing the whole event first leaves busIndex, ppqPosition, flags and the padding at zero. The
  // note-on then gets no tuning or length, noteId -1, and fills the 20-byte Win32 payload exactly.
  std::memset(&e, 0, sizeof(e));
  e.sampleOffset = offset;
  e.type = 0;
  NoteOn n{channel, pitch, 0.0f, velocity, 0, -1};
  std::memcpy(e.payload, &n, sizeof(n));
  events.push_back(e);
}

void EventList::AddNoteOff(int32_t offset, int16_t channel, int16_t pitch)
{
  Event e;
  // Same zeroed start; the 16-byte NoteOff leaves the rest of the payload zero, and its velocity
  // is always 0.
  std::memset(&e, 0, sizeof(e));
  e.sampleOffset = offset;
  e.type = 1;
  NoteOff n{channel, pitch, 0.0f, -1, 0.0f};
  std::memcpy(e.payload, &n, sizeof(n));
  events.push_back(e);
}

} // namespace host
