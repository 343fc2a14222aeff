// Fuzz target: chunk records of every shape handed to SetChunk and CompareActiveChunk of an
// instance with the shipped effect's four parameters on the AAX adapter.
//
// Input: one byte of flags, then the record as the host hands it (header and data; a header cut
// short is completed with zeros). Flag 1: SetChunk is called with the record's own chunk id
// instead of 'Tlvn'; flag 2: the record's chunk id is made 'Tlvn'. The record's data area holds
// the input's data bytes, and never fewer than the 32 bytes of a whole state, whatever its fSize
// claims: the adapter must read no further than either.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "adapters/aax/iplugaax.h"

namespace
{
class FuzzPlug : public IPlugAAX
{
public:
  FuzzPlug()
      : IPlugAAX(IPlugCreateArgs(), 4, "1-1 2-2", 1, "Tolvane", "", "Skarvel", 0x10100, FourCharCode("Tlvn"),
                 FourCharCode("Skvl"), 0, true, false, false, 0)
  {
    ParameterAt(0)->ConfigureChoice("Sync.", 2, 6);
    ParameterAt(1)->ConfigureContinuous("Lenght", 50, 1, 100, 1, "%");
    ParameterAt(2)->ConfigureContinuous("Smooth", 50, 1, 100, 1, "%");
    ParameterAt(3)->ConfigureContinuous("Punch", 100, 1, 100, 1, "%");
  }
  void HandleParamChange(int paramIdx, ParamChangeSource source) override
  {
    const IPlugParameter* p = ParameterAt(paramIdx);
    if (!p || !std::isfinite(p->mPlainValue) || p->mPlainValue < p->mRangeMin || p->mPlainValue > p->mRangeMax)
      abort();
  }
};

struct Host : AAX_IController, AAX_IAutomationDelegate
{
  AAX_Result GetSampleRate(float* rate) override
  {
    *rate = 44100.0f;
    return 0;
  }
  AAX_Result GetInputStemFormat(AAX_EStemFormat* f) override
  {
    *f = kAAXStemFormat_Stereo;
    return 0;
  }
  AAX_Result GetOutputStemFormat(AAX_EStemFormat* f) override
  {
    *f = kAAXStemFormat_Stereo;
    return 0;
  }
  AAX_Result SetSignalLatency(int32_t) override { return 0; }
  AAX_Result RegisterParameter(const char*) override { return 0; }
  AAX_Result TouchParameter(const char*) override { return 0; }
  // Requests are applied at once, as a host that loops them back does.
  AAX_Result PostSetRequest(const char* id, double value) override
  {
    if (!(value >= 0.0 && value <= 1.0)) abort();
    return effect->UpdateParameterNormalizedValue(id, value);
  }
  AAX_Result ReleaseParameter(const char*) override { return 0; }
  AAX_IEffectParameters* effect = nullptr;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static Host* host = new Host;
  static AAX_IEffectParameters* effect = [] {
    FuzzPlug* plug = new FuzzPlug;
    host->effect = plug;
    plug->Initialize(host, host);
    return static_cast<AAX_IEffectParameters*>(plug);
  }();
  if (size == 0 || size > (1u << 16)) return 0;
  const uint8_t flags = data[0];
  ++data;
  --size;

  const size_t dataBytes = size > size_t(kAAXChunkHeaderSize) ? size - size_t(kAAXChunkHeaderSize) : 0;
  std::vector<unsigned char> record(size_t(kAAXChunkHeaderSize) + (dataBytes > 32 ? dataBytes : 32));
  std::memcpy(record.data(), data, size);
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  if (flags & 2) chunk->fChunkID = AAX_FourCC("Tlvn");
  const AAX_CTypeID id = (flags & 1) ? chunk->fChunkID : AAX_FourCC("Tlvn");

  int32_t before = 0, after = 0;
  effect->GetNumberOfChanges(&before);
  const AAX_Result loaded = effect->SetChunk(id, chunk);
  effect->GetNumberOfChanges(&after);
  if (loaded == 0 && after <= before) abort();
  if (loaded != 0 && after != before) abort();
  bool equal = false;
  if (effect->CompareActiveChunk(chunk, &equal) != 0) abort();

  // The live state still saves whole and compares equal with itself.
  uint32_t stateSize = 0;
  if (effect->GetChunkSize(AAX_FourCC("Tlvn"), &stateSize) != 0 || stateSize != 32) abort();
  std::vector<unsigned char> saved(size_t(kAAXChunkHeaderSize) + stateSize);
  auto* own = reinterpret_cast<AAX_SPlugInChunk*>(saved.data());
  own->fChunkID = AAX_FourCC("Tlvn");
  if (effect->GetChunk(AAX_FourCC("Tlvn"), own) != 0 || own->fSize != 32) abort();
  if (effect->CompareActiveChunk(own, &equal) != 0 || !equal) abort();
  return 0;
}
