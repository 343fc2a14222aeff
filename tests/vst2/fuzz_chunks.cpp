// Fuzz target: arbitrary bytes and sizes handed to effSetChunk through the dispatcher, as a bank
// or as a program, of the shipped effect or of a plug-in with three preset slots. Afterwards
// every parameter must lie in its range, every preset name be terminated, and both chunks read
// back and load again to the same values.
//
// Input: byte 0 chooses: bit 0 bank (0) or program (1); bits 1-2 the size handed over (the
// rest of the input, fewer bytes by byte 1, a negative size, one beyond 2^31 - 1); bit 3 the
// plug-in. The chunk bytes follow byte 1.
#include "vst2fixture.h"

#include <climits>
#include <cmath>
#include <cstdlib>

using namespace vst2test;

namespace {

void Check(bool ok)
{
  if (!ok)
    abort();
}

std::vector<double> Values(AEffect* e)
{
  IPlugVST* plug = static_cast<IPlugVST*>(e->object);
  std::vector<double> values;
  for (int i = 0; i < plug->ParameterCount(); ++i)
  {
    const IPlugParameter* p = plug->ParameterAt(i);
    Check(std::isfinite(p->mPlainValue) && p->mPlainValue >= p->mRangeMin && p->mPlainValue <= p->mRangeMax);
    const float n = e->getParameter(e, i);
    Check(n >= 0.0f && n <= 1.0f);
    values.push_back(p->mPlainValue);
  }
  for (int s = 0; s < plug->PresetCount(); ++s)
    Check(std::memchr(plug->PresetNameAt(s), 0, kPresetNameSize) != nullptr);
  return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2 || size > (1u << 16))
    return 0;
  const int index = data[0] & 1;
  const int sizeMode = (data[0] >> 1) & 3;
  const bool shipped = (data[0] & 8) != 0;
  Instance inst(shipped ? nullptr : MakeTestPlug<4, 3>);
  AEffect* e = inst.effect;
  Check(e != nullptr);

  // The chunk in a buffer of its own size, so that any read past it is seen.
  const size_t length = size - 2;
  std::vector<uint8_t> chunk(data + 2, data + size);
  VstIntPtr handed = VstIntPtr(length);
  if (sizeMode == 1)
    handed = VstIntPtr(length > data[1] ? length - data[1] : 0);
  else if (sizeMode == 2)
    handed = -VstIntPtr(data[1]) - 1;
  else if (sizeMode == 3)
    handed = sizeof(VstIntPtr) == 8 ? VstIntPtr(INT_MAX) + 1 + data[1] : VstIntPtr(INT_MIN) + data[1];
  const std::vector<double> before = Values(e);
  const VstIntPtr answer = inst.Dispatch(effSetChunk, index, handed, chunk.empty() ? nullptr : chunk.data());
  Check(answer == 0 || answer == 1);
  if (handed <= 0 || sizeMode == 3)
    Check(answer == 0 && Values(e) == before);
  const std::vector<double> after = Values(e);

  // Both chunks read back, and each loads again without changing anything.
  for (int kind : {0, 1})
  {
    void* bytes = nullptr;
    const VstIntPtr got = inst.Dispatch(effGetChunk, kind, 0, &bytes);
    Check(got >= 8 && bytes != nullptr);
    if (kind == 1)
      Check(got == 8 + 8 * VstIntPtr(after.size()));
    const std::vector<uint8_t> copy(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + got);
    Check(inst.Dispatch(effSetChunk, kind, got, const_cast<uint8_t*>(copy.data())) == 1);
    Check(Values(e) == after);
  }
  return 0;
}
