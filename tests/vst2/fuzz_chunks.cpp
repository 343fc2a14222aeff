// Fuzz target: arbitrary bytes and sizes handed to effSetChunk through the dispatcher, as a bank
// or as a program, of the shipped effect or of a plug-in with three preset slots. Afterwards
// every parameter must lie in its range, every preset name be terminated, and both chunks read
// back and load again to the same values.
//
// Input: byte 0 chooses: bit 0 bank (0) or program (1); bits 1-2 the size handed over (the
// rest of the input, fewer bytes by byte 1, a negative size, one beyond 2^31 - 1); bit 3 the
// plug-in. The chunk bytes follow byte 1.
//
// Each plug-in is made once per process. Before every input it is brought back the way a host
// restores a session, by loading the bank chunk it gave when new and selecting program 0, and
// its whole state (values, preset names, preset contents, current program, both chunks) must
// then be what it was when new: nothing one input did may reach the next.
#include "vst2fixture.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vst2test;

namespace {

typedef std::vector<uint8_t> Bytes;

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

// A chunk as effGetChunk gives it, copied out of the plug-in's buffer.
Bytes ChunkOf(Instance& inst, int kind)
{
  void* bytes = nullptr;
  const VstIntPtr got = inst.Dispatch(effGetChunk, kind, 0, &bytes);
  Check(got >= 8 && bytes != nullptr);
  return Bytes(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + got);
}

// Everything about an instance that a host or a later input can see.
struct State
{
  std::vector<uint64_t> plain; // each parameter's plain value, bit for bit
  std::vector<float> normalized;
  std::vector<std::string> names;
  std::vector<bool> filled;
  std::vector<Bytes> stored; // each preset slot's saved parameter bytes
  VstIntPtr program = -1;
  Bytes bank;
  Bytes programChunk;
};

// The chunks are read last: reading the bank saves the current values into the current preset.
State Observe(Instance& inst)
{
  IPlugVST* plug = inst.Plug();
  AEffect* e = inst.effect;
  State s;
  for (int i = 0; i < plug->ParameterCount(); ++i)
  {
    uint64_t bits;
    std::memcpy(&bits, &plug->ParameterAt(i)->mPlainValue, sizeof(bits));
    s.plain.push_back(bits);
    s.normalized.push_back(e->getParameter(e, i));
  }
  for (int i = 0; i < plug->PresetCount(); ++i)
  {
    const IPresetEntry* slot = plug->mPresetSlots.ItemAt(i);
    Check(slot != nullptr);
    s.names.push_back(std::string(slot->mPresetName, strnlen(slot->mPresetName, kPresetNameSize)));
    s.filled.push_back(slot->mIsFilled);
    const uint8_t* bytes = slot->mStateData.GetData();
    s.stored.push_back(bytes ? Bytes(bytes, bytes + slot->mStateData.GetSize()) : Bytes());
  }
  s.program = inst.Dispatch(effGetProgram);
  s.bank = ChunkOf(inst, 0);
  s.programChunk = ChunkOf(inst, 1);
  return s;
}

void Same(bool same, const char* what)
{
  if (same)
    return;
  std::fprintf(stderr, "fuzz_vst2_chunks: after the reset the %s differ from the new instance's\n", what);
  abort();
}

// One plug-in for the whole run and what it was when new.
class Subject
{
public:
  Subject(IPlugVSTMaker make, bool recordingPlug) : inst(make), recording(recordingPlug)
  {
    Check(inst.effect != nullptr);
    fresh = Observe(inst);
  }

  // Back to the state of the new instance, checked.
  void Reset()
  {
    Check(inst.Dispatch(effSetChunk, 0, VstIntPtr(fresh.bank.size()), const_cast<uint8_t*>(fresh.bank.data())) == 1);
    inst.Dispatch(effSetProgram, 0, 0);

    const State now = Observe(inst);
    Same(now.plain == fresh.plain, "parameter values");
    Same(now.normalized == fresh.normalized, "normalised parameter values");
    Same(now.names == fresh.names, "preset names");
    Same(now.filled == fresh.filled, "filled preset slots");
    Same(now.stored == fresh.stored, "stored presets");
    Same(now.program == fresh.program, "current programs");
    Same(now.bank == fresh.bank, "bank chunks");
    Same(now.programChunk == fresh.programChunk, "program chunks");

    // The chunk buffers empty, as in a new instance, so that every input meets them alike.
    IPlugVST* plug = inst.Plug();
    plug->mBankChunk.ClearBytes();
    plug->mProgramChunk.ClearBytes();
    // What the recording host and plug-in kept would grow with every input.
    inst.host.calls.clear();
    if (recording)
    {
      TestPlug* test = inst.As<TestPlug>();
      test->changes.clear();
      test->presetsChanged = 0;
      if (test->mFakeEditor)
        test->mFakeEditor->pushes.clear();
    }
  }

  Instance inst;

private:
  bool recording;
  State fresh;
};

Subject& SubjectFor(bool shipped)
{
  static Subject shippedEffect(nullptr, false);
  static Subject testPlug(MakeTestPlug<4, 3>, true);
  return shipped ? shippedEffect : testPlug;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2 || size > (1u << 16))
    return 0;
  const int index = data[0] & 1;
  const int sizeMode = (data[0] >> 1) & 3;
  const bool shipped = (data[0] & 8) != 0;
  Subject& subject = SubjectFor(shipped);
  subject.Reset();
  Instance& inst = subject.inst;
  AEffect* e = inst.effect;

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
    const Bytes copy = ChunkOf(inst, kind);
    const VstIntPtr got = VstIntPtr(copy.size());
    if (kind == 1)
      Check(got == 8 + 8 * VstIntPtr(after.size()));
    Check(inst.Dispatch(effSetChunk, kind, got, const_cast<uint8_t*>(copy.data())) == 1);
    Check(Values(e) == after);
  }
  return 0;
}
