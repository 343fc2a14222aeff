#pragma once
// Base types of our VST 3 interface layer: integer types, result codes, 16-byte interface
// identifiers, the calling convention and FUnknown. Binary-compatible with the published
// VST 3 interface on Windows (COM-compatible identifiers and result codes).
#include <cstdint>
#include <cstring>

#if defined(_WIN32) && !defined(_WIN64)
#define PLUGIN_API __stdcall
#else
#define PLUGIN_API
#endif

namespace Steinberg {

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef int32 tresult;
typedef uint8 TBool;
typedef char16_t char16;
typedef char16 TChar;
typedef TChar String128[128];
typedef char TUID[16];
typedef const char* FIDString;
typedef const char* CString;
typedef int32 UCoord;

static_assert(sizeof(char16) == 2, "char16 is one UTF-16 unit");

enum : int32
{
  kResultOk = 0,
  kResultTrue = 0,
  kResultFalse = 1,
  kNoInterface = (int32)0x80004002,
  kInvalidArgument = (int32)0x80070057,
  kNotImplemented = (int32)0x80004001,
  kInternalError = (int32)0x80004005,
  kNotInitialized = (int32)0x8000FFFF,
  kOutOfMemory = (int32)0x8007000E
};

// A 16-byte identifier built from four 32-bit words in the COM-compatible byte order:
// word 1 least significant byte first; word 2 as bits 16-23, 24-31, 0-7, 8-15; words 3 and 4
// most significant byte first.
struct FUID
{
  unsigned char bytes[16];

  bool matches(const void* other) const { return other && std::memcmp(bytes, other, 16) == 0; }
  const char* toTUID() const { return reinterpret_cast<const char*>(bytes); }
};

constexpr FUID MakeFUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
{
  return FUID{{(unsigned char)(l1 & 0xFF), (unsigned char)((l1 >> 8) & 0xFF), (unsigned char)((l1 >> 16) & 0xFF),
               (unsigned char)((l1 >> 24) & 0xFF), (unsigned char)((l2 >> 16) & 0xFF),
               (unsigned char)((l2 >> 24) & 0xFF), (unsigned char)(l2 & 0xFF), (unsigned char)((l2 >> 8) & 0xFF),
               (unsigned char)((l3 >> 24) & 0xFF), (unsigned char)((l3 >> 16) & 0xFF),
               (unsigned char)((l3 >> 8) & 0xFF), (unsigned char)(l3 & 0xFF), (unsigned char)((l4 >> 24) & 0xFF),
               (unsigned char)((l4 >> 16) & 0xFF), (unsigned char)((l4 >> 8) & 0xFF), (unsigned char)(l4 & 0xFF)}};
}

#define TOLVANE_VST3_IID(l1, l2, l3, l4) static constexpr ::Steinberg::FUID iid = ::Steinberg::MakeFUID(l1, l2, l3, l4);

// Interfaces are pure abstract classes: no data, no virtual destructor, no overloads; the slot
// order is the declaration order.
class FUnknown
{
public:
  virtual tresult PLUGIN_API queryInterface(const TUID iid, void** obj) = 0;
  virtual uint32 PLUGIN_API addRef() = 0;
  virtual uint32 PLUGIN_API release() = 0;
  TOLVANE_VST3_IID(0x00000000, 0x00000000, 0xC0000000, 0x00000046)
};

// The address of a reference argument seen through an optimisation barrier, so that a host
// passing a null reference is caught instead of assumed away.
template <class T> inline T* AddressOfArgument(T& ref)
{
  T* p = &ref;
#if defined(__GNUC__)
  __asm__ volatile("" : "+r"(p));
#endif
  return p;
}

// Text helpers: 8-bit texts widen to UTF-16 one unit per byte; UTF-16 narrows by keeping the
// low byte of each unit. Both stop at the first zero and always terminate the destination.
void WidenText(const char* src, TChar* dest, int32 destUnits);
void NarrowText(const TChar* src, char* dest, int32 destBytes);
// Bounded copy that fills the rest of the field with zero bytes (always terminated).
void CopyField(char* dest, const char* src, int32 destBytes);

} // namespace Steinberg
