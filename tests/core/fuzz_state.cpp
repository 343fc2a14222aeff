// Fuzz target: arbitrary bytes as a saved state chunk and as the data of a state comparison, for a
// plug-in object with the shipped effect's four parameters. After every load each parameter must
// hold a finite value inside its range, and the position answered must follow from the size alone.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/iplugtest.h"

namespace
{
class FuzzPlug : public IPlugTest
{
public:
  FuzzPlug()
      : IPlugTest(IPlugCreateArgs(), 4, "1-1 2-2", 1, "Tolvane", "", "Skarvel", 0x10100, FourCharCode("Tlvn"),
                  FourCharCode("Skvl"), 0, true, false, false)
  {
    ParameterAt(0)->ConfigureChoice("Sync.", 2, 6);
    ParameterAt(1)->ConfigureContinuous("Lenght", 50, 1, 100, 1, "%");
    ParameterAt(2)->ConfigureContinuous("Smooth", 50, 1, 100, 1, "%");
    ParameterAt(3)->ConfigureContinuous("Punch", 100, 1, 100, 1, "%");
    StoreDefaultPresets("-", 1);
  }
  void HandleParamChange(int paramIdx, ParamChangeSource source) override
  {
    const IPlugParameter* p = ParameterAt(paramIdx);
    if (!p || !std::isfinite(p->mPlainValue) || p->mPlainValue < p->mRangeMin || p->mPlainValue > p->mRangeMax)
      abort();
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static FuzzPlug* plug = new FuzzPlug;
  if (size > (1u << 20)) return 0;
  const int bytes = static_cast<int>(size);

  IStateChunk chunk;
  if (chunk.AppendBytes(data, bytes) != bytes) return 0;
  // The first byte, when there is one, also picks a start position (some of them negative).
  const int start = size ? static_cast<int>(data[0] % 48) - 8 : 0;
  const int pos = plug->LoadState(&chunk, start);
  // Whatever the values hold (NaN and infinities included), 32 bytes from the start are a whole
  // load, fewer a short one, and a negative start reads nothing.
  const int whole = int64_t(start) + 32 <= bytes ? start + 32 : -1;
  if (pos != (start < 0 ? start : whole)) abort();
  plug->LoadState(&chunk, 0);

  // The comparison reads only the bytes it is given.
  plug->MatchesState(data, start < 0 ? 0 : start / 8, bytes);
  plug->MatchesState(data, 0, bytes);

  // What was loaded saves back and compares equal.
  IStateChunk saved;
  if (!plug->SaveState(&saved) || saved.GetSize() != 32) abort();
  if (!plug->MatchesState(saved.GetData(), 0, saved.GetSize())) abort();
  plug->RecallPreset(0);
  return 0;
}
