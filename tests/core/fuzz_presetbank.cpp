// Fuzz target: arbitrary bytes as a preset bank for a plug-in object with four parameters and
// three preset slots. Names must stay terminated within their fields and values inside their ranges.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/iplugtest.h"

namespace
{
class FuzzPlug : public IPlugTest
{
public:
  FuzzPlug()
      : IPlugTest(IPlugCreateArgs(), 4, "1-1 2-2", 3, "Tolvane", "", "Skarvel", 0x10100, FourCharCode("Tlvn"),
                  FourCharCode("Skvl"), 0, true, false, false)
  {
    ParameterAt(0)->ConfigureChoice("Sync.", 2, 6);
    for (int i = 1; i < 4; ++i) ParameterAt(i)->ConfigureContinuous("p", 50, 1, 100, 1, "%");
    StoreDefaultPresets("-", 1);
    FillEmptyPresets();
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20)) return 0;
  FuzzPlug plug;
  plug.mActivePresetIndex = size ? data[0] % 4 : 0;  // 3 is outside the slots
  IStateChunk chunk;
  if (chunk.AppendBytes(data, static_cast<int>(size)) != static_cast<int>(size)) return 0;
  const int pos = plug.UnserializePresets(&chunk, 0);
  if (pos < -1 || pos > static_cast<int>(size)) abort();
  for (int i = 0; i < plug.PresetCount(); ++i)
    if (memchr(plug.PresetNameAt(i), 0, kPresetNameSize) == nullptr) abort();
  for (int i = 0; i < plug.ParameterCount(); ++i)
  {
    const IPlugParameter* p = plug.ParameterAt(i);
    if (!std::isfinite(p->mPlainValue) || p->mPlainValue < p->mRangeMin || p->mPlainValue > p->mRangeMax) abort();
  }
  IStateChunk bank;
  if (!plug.SerializePresets(&bank)) abort();
  return 0;
}
