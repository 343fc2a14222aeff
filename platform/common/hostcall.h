#pragma once
// Calls out to the host.
//
// (Here, below the framework, so that our SDK layers keep to the rule as well as the framework
// and the adapters, each including it from beneath.)
//
// Every call we make out to a host (gesture begin and end, a parameter's new value, a restart
// request, touch and release, a context's or a handler's own methods, and the release of a host
// object we held) may come back in before it returns: the host may close, reopen or move the
// editor, hide or uninitialise a GUI object, terminate and initialise the instance, hand us a new
// handler or context, release its last reference on us, or pump its message queue so that a
// waiting mouse press arrives. One rule covers every such call, and every path that calls out
// follows it:
//
//  1. The caller stays alive until the call returns: it holds a reference on itself (or on the
//     object that owns it) across the call (HostCallHold).
//  2. A stored pointer to a host object is taken out of its member before that object is
//     released, so a release that calls back in finds the member empty or already holding its
//     successor, never the object on its way out (TakeHostObject, ReleaseHostObject).
//  3. After the call the caller looks again at what it holds, by a generation it read before
//     the call (ReentryGeneration), never by comparing a pointer or a window handle, and goes no
//     further when the world moved.
//  4. A window belongs to whoever opened it, by the token the editor handed out with it
//     (IGraphics::OpenWindowFor, CloseWindowOf), never by comparing handle values: handles are
//     reused. Whoever opened a window is the one to close it.
//  5. An instance stays whole while a call out, or an entry that makes one, is under way on it:
//     such code runs inside a HostCallScope (framework/iplugbase.h), and a host that closes the
//     instance from inside has it deleted when the outermost scope ends
//     (IPlugBase::DeleteWhenCallsReturn). On an instance the host counts references on, each
//     scope holds one (IPlugBase::SetHostReferenceHook), so the host's last release from inside
//     takes effect when the scope ends as well. Nothing touches the instance after its own
//     scope ends. The instance is deleted once: the scopes of calls out that its destructor
//     makes are plain calls, and a close asked for from inside them changes nothing.
//
// Where to look: the editor's generation and window tokens (IGraphics), the instance's call
// scopes and editor replacement (IPlugBase), and each adapter's entries (VST3 views, AAX GUI
// objects, the VST2 dispatcher).

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

// Names one editor window for the view or GUI object that opened it: a count the editor hands
// out with each window it opens, never given twice, never a handle value. 0 names no window.
using EditorWindowToken = uint64_t;

// A counter that moves on with every change a caller must notice after calling out: read a
// stamp before the call, ask Moved(stamp) after it. Safe from any thread.
class ReentryGeneration
{
public:
  using Stamp = uint64_t;
  Stamp Now() const { return mValue.load(std::memory_order_acquire); }
  // Marks a change; returns the new stamp.
  Stamp Advance() { return mValue.fetch_add(1, std::memory_order_acq_rel) + 1; }
  bool Moved(Stamp since) const { return Now() != since; }

private:
  std::atomic<Stamp> mValue{1};
};

namespace hostcall_detail
{
template <class T, class = void>
struct HasLowerRefs : std::false_type
{
};
template <class T>
struct HasLowerRefs<T, std::void_t<decltype(std::declval<T*>()->addRef()), decltype(std::declval<T*>()->release())>>
    : std::true_type
{
};
template <class T, class = void>
struct HasUpperRefs : std::false_type
{
};
template <class T>
struct HasUpperRefs<T, std::void_t<decltype(std::declval<T*>()->AddRef()), decltype(std::declval<T*>()->Release())>>
    : std::true_type
{
};
}  // namespace hostcall_detail

// Takes a reference on a counted object (addRef/release, or AddRef/Release).
template <class T>
inline void HostRefAdd(T* object)
{
  if (!object) return;
  if constexpr (hostcall_detail::HasLowerRefs<T>::value)
    object->addRef();
  else
    object->AddRef();
}

// Drops a reference on a counted object (addRef/release, or AddRef/Release).
template <class T>
inline void HostRefDrop(T* object)
{
  if (!object) return;
  if constexpr (hostcall_detail::HasLowerRefs<T>::value)
    object->release();
  else
    object->Release();
}

// Holds one reference on a counted object for a scope: the caller of a host call stays alive
// until the call returns, whatever the host releases from inside it.
template <class T>
class HostCallHold
{
public:
  explicit HostCallHold(T* object) : mObject(object) { HostRefAdd(mObject); }
  ~HostCallHold() { HostRefDrop(mObject); }
  HostCallHold(const HostCallHold&) = delete;
  HostCallHold& operator=(const HostCallHold&) = delete;
  T* Get() const { return mObject; }

private:
  T* mObject;
};

// Puts replacement into slot and answers what it held: the caller owns that reference now and
// releases it after, when nothing points at it any more.
template <class T>
inline T* TakeHostObject(T*& slot, T* replacement = nullptr)
{
  T* previous = slot;
  slot = replacement;
  return previous;
}

template <class T>
inline T* TakeHostObject(std::atomic<T*>& slot, T* replacement = nullptr)
{
  return slot.exchange(replacement, std::memory_order_acq_rel);
}

// Empties slot, then releases the reference it held (a host whose release calls back in finds
// slot empty, or holding whatever it put there itself).
template <class Slot>
inline void ReleaseHostObject(Slot& slot)
{
  HostRefDrop(TakeHostObject(slot));
}
