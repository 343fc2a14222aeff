#pragma once
// Base types of our own AAX interface layer: integer types, result codes, four-character
// codes, stem formats, parameter, node and property constants, and the plain records that
// cross the boundary between a plug-in module and its host (points, MIDI packets, chunks).
//
// This layer has a binary interface of its own: plug-in and host are compiled from these
// headers by the same compiler (mingw-w64 g++ for Windows, g++ natively) and meet only through
// the seven extern "C" ACF* entry points of aaxinterfaces.h. It is not the vendor's interface.
#include <cstddef>
#include <cstdint>

// Every call of the layer answers with a result code; 0 is success.
typedef int32_t AAX_Result;

enum : AAX_Result
{
  kAAXResult_Success = 0,
  kAAXResult_UnknownParameterId = -20001,   // no parameter has that identifier
  kAAXResult_NullObject = -20004,           // a pointer the call needs is null
  kAAXResult_ChunkIndexOutOfRange = -20006, // no chunk has that index
  kAAXResult_ForeignChunkId = -20007,       // the chunk is not this plug-in's (or it could not be made)
  kAAXResult_InvalidArgument = -20008,      // a size, count or value the call cannot use
  kAAXResult_WrongState = -20009,           // called before initialisation, or a second time
  kAAXResult_InternalFailure = -20010,      // an exception or a failed allocation stopped the call
  kAAXResult_NotProvided = -20011,          // the module does not offer this
};

// Four-character codes ('Tlvn') as 32-bit numbers, first character in the high byte.
typedef uint32_t AAX_CTypeID;

constexpr AAX_CTypeID AAX_FourCC(const char (&code)[5])
{
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
         uint32_t(uint8_t(code[3]));
}

// A type id of 'none' leaves the AudioSuite type out of a component's properties.
constexpr AAX_CTypeID kAAXTypeId_None = AAX_FourCC("none");
static_assert(kAAXTypeId_None == 0x6E6F6E65u, "'none' is 0x6E6F6E65");

// ---- Stem formats ----
// The channel count is in the low 16 bits, a layout number in the high 16 bits.
typedef uint32_t AAX_EStemFormat;

constexpr AAX_EStemFormat kAAXStemFormat_Mono = 0x00000001u;
constexpr AAX_EStemFormat kAAXStemFormat_Stereo = 0x00010002u;
constexpr AAX_EStemFormat kAAXStemFormat_None = 0xFF9C0000u;  // no stem: channel count 0

constexpr int32_t AAX_StemFormatChannelCount(AAX_EStemFormat format)
{
  return int32_t(format & 0xFFFFu);
}

// ---- Algorithm fields ----
// A component declares its render-context fields by index; the host gives every instance a
// context with one pointer-sized slot per index (slots never declared stay null).
typedef int32_t AAX_CFieldIndex;

// Parameter types reported to the host.
enum AAX_EParameterType : int32_t
{
  kAAXParameterType_Discrete = 0,
  kAAXParameterType_Continuous = 1,
};

// The value kind behind a parameter (AAX_CParameter<bool>, <int32_t>, <double>).
enum AAX_EParameterValueType : int32_t
{
  kAAXValueType_Bool = 0,
  kAAXValueType_Int32 = 1,
  kAAXValueType_Double = 2,
};

// MIDI node types.
enum AAX_EMIDINodeType : int32_t
{
  kAAXMIDINode_LocalInput = 0,
  kAAXMIDINode_Global = 2,
  kAAXMIDINode_Transport = 3,
};

// Component property ids and values.
typedef uint32_t AAX_EProperty;
typedef uint32_t AAX_CPropertyValue;

enum : AAX_EProperty
{
  kAAXProperty_ManufacturerId = 11,
  kAAXProperty_ProductId = 12,
  kAAXProperty_NativeTypeId = 13,
  kAAXProperty_AudioSuiteTypeId = 14,
  kAAXProperty_InputStemFormat = 51,
  kAAXProperty_OutputStemFormat = 52,
  kAAXProperty_56 = 56,
  kAAXProperty_60 = 60,
  kAAXProperty_151 = 151,
};

// Effect categories.
typedef uint32_t AAX_ECategory;
constexpr AAX_ECategory kAAXCategory_Dynamics = 2;

// Procedure ids of AAX_IEffectDescriptor::AddProcPtr.
typedef int32_t AAX_CProcPtrID;
enum : AAX_CProcPtrID
{
  kAAXProcPtr_CreateEffectParameters = 0,  // AAX_CCreateEffectParametersProc
  kAAXProcPtr_CreateEffectGUI = 1,         // AAX_CCreateEffectGUIProc
};

// Modifier bits of a press offered to the host's view container.
enum : uint32_t
{
  kAAXModifier_Shift = 1,
  kAAXModifier_Alt = 4,
  kAAXModifier_Control = 8,
  kAAXModifier_SecondaryButton = 16,
};

// Ticks per quarter note of the host's transport positions.
constexpr int64_t kAAXTicksPerQuarter = 960000;

// The identifier under which a plug-in registers its master bypass parameter.
constexpr const char kAAXMasterBypassId[] = "MasterBypassID";

// ---- Records ----

// A size: height in vert, width in horz.
struct AAX_Point
{
  float vert;
  float horz;
};
static_assert(sizeof(AAX_Point) == 8, "AAX_Point is two floats");

// One MIDI packet of a node's stream (16 bytes).
struct AAX_CMidiPacket
{
  uint32_t mTimestamp;        // frame offset within the block
  uint32_t mLength;           // bytes used of mData
  unsigned char mData[4];   // status byte, data bytes
  bool mIsImmediate;
};
static_assert(sizeof(AAX_CMidiPacket) == 16, "MIDI packets are 16 bytes");
static_assert(offsetof(AAX_CMidiPacket, mTimestamp) == 0 && offsetof(AAX_CMidiPacket, mLength) == 4 &&
                  offsetof(AAX_CMidiPacket, mData) == 8 && offsetof(AAX_CMidiPacket, mIsImmediate) == 12,
              "MIDI packet layout");

// The packets of one block on a MIDI node.
struct AAX_CMidiStream
{
  uint32_t mBufferSize;          // number of packets
  AAX_CMidiPacket* mBuffer;    // the packets, mBufferSize of them
};

// A chunk of saved state as the host keeps it: a 56-byte header, then fSize data bytes.
struct AAX_SPlugInChunk
{
  int32_t fSize;                  // number of data bytes in fData
  int32_t fVersion;
  AAX_CTypeID fManufacturerID;
  AAX_CTypeID fProductID;
  AAX_CTypeID fPlugInID;
  AAX_CTypeID fChunkID;
  unsigned char fName[32];
  char fData[1];                // fSize bytes in the host's allocation
};
static_assert(offsetof(AAX_SPlugInChunk, fSize) == 0 && offsetof(AAX_SPlugInChunk, fVersion) == 4 &&
                  offsetof(AAX_SPlugInChunk, fManufacturerID) == 8 && offsetof(AAX_SPlugInChunk, fProductID) == 12 &&
                  offsetof(AAX_SPlugInChunk, fPlugInID) == 16 && offsetof(AAX_SPlugInChunk, fChunkID) == 20 &&
                  offsetof(AAX_SPlugInChunk, fName) == 24,
              "chunk header layout");
static_assert(offsetof(AAX_SPlugInChunk, fData) == 56, "chunk data starts at byte 56");
constexpr int32_t kAAXChunkHeaderSize = 56;

// Version of this binary interface: the high 32 bits change when it changes incompatibly, the
// low 32 bits when something is only added. A host compares the high half with its own.
constexpr uint64_t kAAXInterfaceVersion = (uint64_t(1) << 32) | 0;
