// A pure virtual call made as a teardown fault makes it: a base class's destructor reaches a
// function that only the (already destroyed) derived class implements. Built into the test
// program and, with PURECALL_EXPORT, into a DLL of its own, each linked as the shipped ones.
#include <cstdio>

#ifdef PURECALL_EXPORT
#define PURECALL_API extern "C" __declspec(dllexport)
#else
#define PURECALL_API extern "C"
#endif

// The classes have external linkage, as the plug-in's do: within an unnamed namespace the
// compiler would see every class that could implement the function and call the only one
// there is directly.
namespace purecall
{
struct Listener
{
  virtual void Notify() = 0;

protected:
  ~Listener() = default;
};

// Out of line, with the pointer hidden from the optimiser: the call goes through the object's
// virtual table as a real one does, not to a target the compiler worked out.
__attribute__((noinline)) static void NotifyListener(Listener* listener)
{
  __asm__ volatile("" : "+r"(listener));
  listener->Notify();
}

class Sender : public Listener
{
public:
  virtual ~Sender() { NotifyListener(this); }  // by now only Listener's part is left
};

class Receiver : public Sender
{
public:
  void Notify() override { std::puts("notified"); }
};
}  // namespace purecall

PURECALL_API void MakePureVirtualCall()
{
  purecall::Sender* s = new purecall::Receiver;
  delete s;
  std::puts("the program went on after a pure virtual call");
  std::fflush(stdout);
}
