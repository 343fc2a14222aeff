// Guarded host memory: VirtualAlloc'ed pages whose last one is PAGE_NOACCESS, and one vectored
// exception handler for the whole process that records and opens a guard page on its first touch.
#include "guardedbuffer.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

struct GuardRegion
{
  char* base = nullptr;  // the allocation
  char* data = nullptr;  // the buffer: it ends where the guard page starts
  char* guard = nullptr; // the inaccessible page
  size_t size = 0;
  std::string name;
  std::atomic<bool> overrun{false};
  std::atomic<bool> wrote{false};
  std::atomic<size_t> offset{0}; // bytes past the end of the first touch
};

namespace {

SRWLOCK gRegionsLock = SRWLOCK_INIT;
std::vector<GuardRegion*>* gRegions = nullptr; // never freed: the handler may outlive statics
INIT_ONCE gHandlerOnce = INIT_ONCE_STATIC_INIT;

size_t PageSize()
{
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  return si.dwPageSize;
}

LONG CALLBACK OnFault(EXCEPTION_POINTERS* info)
{
  const EXCEPTION_RECORD* rec = info->ExceptionRecord;
  if (rec->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || rec->NumberParameters < 2)
    return EXCEPTION_CONTINUE_SEARCH;
  char* at = reinterpret_cast<char*>(rec->ExceptionInformation[1]);
  const size_t page = PageSize();
  LONG verdict = EXCEPTION_CONTINUE_SEARCH;
  AcquireSRWLockShared(&gRegionsLock);
  if (gRegions)
    for (GuardRegion* r : *gRegions)
      if (at >= r->guard && at < r->guard + page)
      {
        DWORD old = 0;
        if (VirtualProtect(r->guard, page, PAGE_READWRITE, &old))
        {
          if (!r->overrun.exchange(true))
          {
            r->offset = (size_t)(at - r->guard);
            r->wrote = rec->ExceptionInformation[0] == 1;
          }
          verdict = EXCEPTION_CONTINUE_EXECUTION;
        }
        break;
      }
  ReleaseSRWLockShared(&gRegionsLock);
  return verdict;
}

BOOL CALLBACK InstallHandler(PINIT_ONCE, PVOID, PVOID*)
{
  gRegions = new std::vector<GuardRegion*>();
  AddVectoredExceptionHandler(1, OnFault);
  return TRUE;
}

} // namespace

GuardedBuffer& GuardedBuffer::operator=(GuardedBuffer&& other) noexcept
{
  if (this != &other)
  {
    Free();
    mRegion = other.mRegion;
    other.mRegion = nullptr;
  }
  return *this;
}

bool GuardedBuffer::Allocate(size_t bytes, const char* name)
{
  Free();
  InitOnceExecuteOnce(&gHandlerOnce, InstallHandler, nullptr, nullptr);
  const size_t page = PageSize();
  const size_t dataPages = (bytes + page - 1) / page;
  char* base = static_cast<char*>(VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!base)
    return false;
  DWORD old = 0;
  if (!VirtualProtect(base + dataPages * page, page, PAGE_NOACCESS, &old))
  {
    VirtualFree(base, 0, MEM_RELEASE);
    return false;
  }
  GuardRegion* r = new GuardRegion();
  r->base = base;
  r->guard = base + dataPages * page;
  r->data = r->guard - bytes;
  r->size = bytes;
  r->name = name ? name : "";
  AcquireSRWLockExclusive(&gRegionsLock);
  gRegions->push_back(r);
  ReleaseSRWLockExclusive(&gRegionsLock);
  mRegion = r;
  return true;
}

void GuardedBuffer::Free()
{
  if (!mRegion)
    return;
  AcquireSRWLockExclusive(&gRegionsLock);
  gRegions->erase(std::remove(gRegions->begin(), gRegions->end(), mRegion), gRegions->end());
  ReleaseSRWLockExclusive(&gRegionsLock);
  VirtualFree(mRegion->base, 0, MEM_RELEASE);
  delete mRegion;
  mRegion = nullptr;
}

void* GuardedBuffer::Data() const { return mRegion ? mRegion->data : nullptr; }

size_t GuardedBuffer::Size() const { return mRegion ? mRegion->size : 0; }

void GuardedBuffer::Fill(unsigned char byte)
{
  if (mRegion && mRegion->size)
    std::memset(mRegion->data, byte, mRegion->size);
}

bool GuardedBuffer::Overrun() const { return mRegion && mRegion->overrun; }

std::string GuardedBuffer::OverrunText() const
{
  if (!Overrun())
    return "";
  return std::string(mRegion->wrote ? "wrote" : "read") + " byte " + std::to_string(mRegion->offset.load()) +
         " past the end of " + mRegion->name + " (" + std::to_string(mRegion->size) + " bytes)";
}

void GuardedBuffer::Rearm()
{
  if (!mRegion)
    return;
  DWORD old = 0;
  VirtualProtect(mRegion->guard, PageSize(), PAGE_NOACCESS, &old);
  mRegion->overrun = false;
  mRegion->wrote = false;
  mRegion->offset = 0;
}
