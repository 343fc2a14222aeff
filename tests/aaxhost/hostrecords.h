#pragma once
// The two records whose byte layout the host and the plug-in must agree on, declared here by
// the host itself rather than taken from the plug-in's headers: a wrong offset on either side
// then fails the tests instead of agreeing with itself.
#include <cstddef>
#include <cstdint>

namespace host {

// The per-instance render context: one pointer-sized slot per algorithm field, addressed by the
// field index given at registration. The host sizes it from the highest declared index.
//   0 float** inputs          1 float** outputs        3 int32_t* frame count
//   5 MIDI input node         6 4-byte private block   7 transport node
//   8 8-byte private block holding the instance       9 4-byte private block (no meters)
const int kRenderFieldSlots = 10;
struct RenderContext
{
  void* slot[kRenderFieldSlots];
};
static_assert(sizeof(RenderContext) == kRenderFieldSlots * sizeof(void*), "slots are pointer-sized, unpadded");
static_assert(offsetof(RenderContext, slot) == 0, "slot 0 starts the record");

// The chunk record: a 56-byte header, then fSize data bytes.
struct ChunkHeader
{
  int32_t fSize;           // 0
  int32_t fVersion;        // 4
  uint32_t fManufacturerID; // 8
  uint32_t fProductID;     // 12
  uint32_t fPlugInID;      // 16
  uint32_t fChunkID;       // 20
  char fName[32];          // 24
  char fData[1];           // 56
};
static_assert(offsetof(ChunkHeader, fSize) == 0, "chunk layout");
static_assert(offsetof(ChunkHeader, fVersion) == 4, "chunk layout");
static_assert(offsetof(ChunkHeader, fManufacturerID) == 8, "chunk layout");
static_assert(offsetof(ChunkHeader, fProductID) == 12, "chunk layout");
static_assert(offsetof(ChunkHeader, fPlugInID) == 16, "chunk layout");
static_assert(offsetof(ChunkHeader, fChunkID) == 20, "chunk layout");
static_assert(offsetof(ChunkHeader, fName) == 24, "chunk layout");
static_assert(offsetof(ChunkHeader, fData) == 56, "chunk data at offset 56");
const size_t kChunkHeaderBytes = offsetof(ChunkHeader, fData);

// Four-character codes as 32-bit constants, and back to text for transcripts.
constexpr uint32_t FourCC(const char (&c)[5])
{
  return (uint32_t)(unsigned char)c[0] << 24 | (uint32_t)(unsigned char)c[1] << 16 |
         (uint32_t)(unsigned char)c[2] << 8 | (uint32_t)(unsigned char)c[3];
}

} // namespace host
