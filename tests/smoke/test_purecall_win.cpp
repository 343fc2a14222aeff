// A pure virtual call, in a program or in a DLL linked as the shipped libraries are, ends the
// program with libstdc++'s message and a failing status: never a jump to address 0, which
// would end it as an access violation that names nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" void MakePureVirtualCall();

namespace
{
using Call = void (*)();

// The call as made inside the DLL built from the same source, next to this program.
void MakePureVirtualCallInDll()
{
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dll(path, n);
  dll = dll.substr(0, dll.find_last_of('\\') + 1) + "smoke_purecall_dll.dll";
  HMODULE module = LoadLibraryA(dll.c_str());
  if (!module)
  {
    std::fprintf(stderr, "cannot load %s\n", dll.c_str());
    std::exit(0);  // exits "successfully": the death test fails and says why
  }
  Call call = reinterpret_cast<Call>(GetProcAddress(module, "MakePureVirtualCall"));
  if (!call)
  {
    std::fprintf(stderr, "no MakePureVirtualCall in %s\n", dll.c_str());
    std::exit(0);
  }
  call();
}

// Ended by the runtime: a failing status that is not an exception code such as the access
// violation's (0xC0000005).
bool EndedWithFailingStatus(int status)
{
  return status != 0 && (DWORD(status) & 0xF0000000u) != 0xC0000000u;
}
}  // namespace

TEST(PureVirtualCall, EndsTheProgramWithAMessage)
{
  struct Case
  {
    const char* where;
    Call call;
  } cases[] = {{"program", MakePureVirtualCall}, {"DLL", MakePureVirtualCallInDll}};
  for (const Case& c : cases)
  {
    EXPECT_EXIT(c.call(), EndedWithFailingStatus, "pure virtual method called") << c.where;
  }
}
