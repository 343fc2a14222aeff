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
  std::atomic<uintptr_t> probe{0}; // emulated runs: the instruction of the first touch, until
                                   // it is known whether it wrote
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

// A touch of a guard page as the processor reported it: the address and whether it wrote.
LONG OnAccessViolation(const EXCEPTION_RECORD* rec)
{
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

#if defined(__i386__)
// Where 32-bit programs run under a user-mode emulator (a kernel without IA-32 emulation), the
// emulator hands wine a memory fault without its trap number, and the program sees an illegal
// instruction with neither the address nor the kind of access. The faulting instruction's
// memory operand is then read off the instruction itself and the registers; the page is opened
// for reading first, so that a write faults once more and is told from a read.

// The address of the memory operand of the instruction at the context's Eip, and whether it
// was found. Covers the one-, two- and three-byte opcode maps with a ModRM operand in 32-bit
// addressing, the moffs forms of mov and the string instructions, whose two operands ([esi] and
// [edi]) are both given for the caller to match against the guard pages.
// A 32-bit value of the instruction stream, and the stream moved past it.
uint32_t Take32(const unsigned char*& ip)
{
  uint32_t v;
  std::memcpy(&v, ip, 4);
  ip += 4;
  return v;
}

bool MemoryOperands(const CONTEXT* c, uintptr_t* first, uintptr_t* second)
{
  const unsigned char* ip = reinterpret_cast<const unsigned char*>(c->Eip);
  const DWORD regs[8] = {c->Eax, c->Ecx, c->Edx, c->Ebx, c->Esp, c->Ebp, c->Esi, c->Edi};
  int n = 0;
  for (;; ++ip, ++n)
  {
    if (n > 14)
      return false;
    const unsigned char b = *ip;
    if (b == 0x64 || b == 0x65 || b == 0x67) // fs:, gs: or 16-bit addressing: not ours
      return false;
    if (b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x66 || b == 0xF0 || b == 0xF2 || b == 0xF3)
      continue;
    break;
  }
  const unsigned char op = *ip++;
  bool modrm = false;
  if (op == 0x0F)
  {
    const unsigned char op2 = *ip++;
    if (op2 == 0x38 || op2 == 0x3A)
    {
      ++ip;
      modrm = true;
    }
    else
    {
      const bool none = (op2 >= 0x05 && op2 <= 0x09) || op2 == 0x0B || op2 == 0x0E || (op2 >= 0x30 && op2 <= 0x37) ||
                        op2 == 0x77 || (op2 >= 0x80 && op2 <= 0x8F) || (op2 >= 0xA0 && op2 <= 0xA2) ||
                        (op2 >= 0xA8 && op2 <= 0xAA) || (op2 >= 0xC8 && op2 <= 0xCF);
      modrm = !none;
    }
  }
  else if (op >= 0xA0 && op <= 0xA3) // mov al/eax <-> [moffs32]
  {
    *first = *second = Take32(ip);
    return true;
  }
  else if ((op >= 0xA4 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF)) // string instructions
  {
    *first = c->Esi;
    *second = c->Edi;
    return true;
  }
  else
  {
    modrm = (op < 0x40 && (op & 7) < 4) || op == 0x62 || op == 0x63 || op == 0x69 || op == 0x6B ||
            (op >= 0x80 && op <= 0x8F) || op == 0xC0 || op == 0xC1 || (op >= 0xC4 && op <= 0xC7) ||
            (op >= 0xD0 && op <= 0xD3) || (op >= 0xD8 && op <= 0xDF) || op == 0xF6 || op == 0xF7 || op == 0xFE ||
            op == 0xFF;
  }
  if (!modrm)
    return false;
  const unsigned char m = *ip++;
  const int mod = m >> 6, rm = m & 7;
  if (mod == 3)
    return false; // a register operand
  uint32_t address = 0;
  if (rm == 4)
  {
    const unsigned char sib = *ip++;
    const int scale = sib >> 6, index = (sib >> 3) & 7, base = sib & 7;
    if (index != 4)
      address += regs[index] << scale;
    address += base == 5 && mod == 0 ? Take32(ip) : regs[base];
  }
  else if (rm == 5 && mod == 0)
    address += Take32(ip);
  else
    address += regs[rm];
  if (mod == 1)
    address += (uint32_t)(int32_t)(signed char)*ip;
  else if (mod == 2)
    address += Take32(ip);
  *first = *second = address;
  return true;
}

// The guard page the faulting instruction's operand touches: an operand that starts within one
// vector's width before the page (an access that runs into it) or on the page itself.
LONG OnEmulatedFault(const CONTEXT* c)
{
  uintptr_t operands[2];
  if (!MemoryOperands(c, &operands[0], &operands[1]))
    return EXCEPTION_CONTINUE_SEARCH;
  const size_t page = PageSize();
  const uintptr_t kWidest = 64;
  LONG verdict = EXCEPTION_CONTINUE_SEARCH;
  AcquireSRWLockShared(&gRegionsLock);
  if (gRegions)
    for (uintptr_t at : operands)
    {
      for (GuardRegion* r : *gRegions)
      {
        const uintptr_t guard = reinterpret_cast<uintptr_t>(r->guard);
        if (at + kWidest <= guard || at >= guard + page)
          continue;
        MEMORY_BASIC_INFORMATION mbi;
        if (!VirtualQuery(r->guard, &mbi, sizeof(mbi)))
          break;
        DWORD old = 0;
        if (mbi.Protect == PAGE_NOACCESS)
        {
          // Opened for reading: a read goes through, a write faults again.
          if (!VirtualProtect(r->guard, page, PAGE_READONLY, &old))
            break;
          if (!r->overrun.exchange(true))
          {
            r->offset = at > guard ? (size_t)(at - guard) : 0;
            r->wrote = false;
            r->probe = c->Eip;
          }
          verdict = EXCEPTION_CONTINUE_EXECUTION;
        }
        else if (mbi.Protect == PAGE_READONLY)
        {
          if (!VirtualProtect(r->guard, page, PAGE_READWRITE, &old))
            break;
          // The first touch again: it writes. Another instruction's write changes no record.
          if (r->probe.exchange(0) == c->Eip)
            r->wrote = true;
          verdict = EXCEPTION_CONTINUE_EXECUTION;
        }
        break;
      }
      if (verdict == EXCEPTION_CONTINUE_EXECUTION)
        break;
    }
  ReleaseSRWLockShared(&gRegionsLock);
  return verdict;
}
#endif

LONG CALLBACK OnFault(EXCEPTION_POINTERS* info)
{
  const EXCEPTION_RECORD* rec = info->ExceptionRecord;
  if (rec->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && rec->NumberParameters >= 2)
    return OnAccessViolation(rec);
#if defined(__i386__)
  if (rec->ExceptionCode == EXCEPTION_ILLEGAL_INSTRUCTION)
    return OnEmulatedFault(info->ContextRecord);
#endif
  return EXCEPTION_CONTINUE_SEARCH;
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
  mRegion->probe = 0;
}
