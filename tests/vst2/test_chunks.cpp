// The VST2 program and bank chunks through effGetChunk and effSetChunk: their bytes, round trips,
// chunks from other sources (no header, an older header, cut short, damaged), the host's sizes
// and pointers, and the chunk header and preset-bank operations of the core.
#include "vst2fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace vst2test;

namespace {

typedef std::vector<uint8_t> Bytes;

// Writes the low byte first whatever the machine's byte order, so every expected chunk is
// little-endian; 0x10000, for example, becomes 00 00 01 00.
void PutInt(Bytes& b, int32_t v)
{
  for (int i = 0; i < 4; ++i)
    b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
// The double's bits are copied out with memcpy and written low byte first, giving the eight bytes
// a chunk stores per parameter value.
void PutDouble(Bytes& b, double v)
{
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i)
    b.push_back(uint8_t(bits >> (8 * i)));
}
// Eight bytes, the magic followed by a version; the default version is the one the shipped effect
// writes, as the first test compares against it.
void PutHeader(Bytes& b, int32_t version = 0x10000)
{
  PutInt(b, 0x70666674);
  PutInt(b, version);
}
void PutValues(Bytes& b, std::initializer_list<double> values)
{
  for (double v : values)
    PutDouble(b, v);
}
// One bank record: a 32-bit name length, the name bytes, a filled flag byte, then the values only
// when filled. The declared length is passed apart from the name so that cases can make the two
// disagree (negative, huge, past the chunk). A one-letter name with four values takes 4 + 1 + 1 +
// 32 = 38 bytes.
void PutRecord(Bytes& b, const std::string& name, int32_t declaredLength, bool filled, std::initializer_list<double> values)
{
  PutInt(b, declaredLength);
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(filled ? 1 : 0);
  if (filled)
    PutValues(b, values);
}

// The bytes are copied at once because the plug-in answers with its own buffer, which a later
// effGetChunk fills again; a size of zero or less, or a null pointer, gives an empty vector.
Bytes GetChunk(Instance& inst, int index)
{
  void* data = nullptr;
  const VstIntPtr size = inst.Dispatch(effGetChunk, index, 0, &data);
  if (size <= 0 || !data)
    return Bytes();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  return Bytes(p, p + size);
}

// The bytes come by value so the plug-in reads a buffer of exactly the handed size; an empty chunk
// is handed as a null pointer with size 0.
VstIntPtr SetChunk(Instance& inst, int index, Bytes bytes)
{
  return inst.Dispatch(effSetChunk, index, VstIntPtr(bytes.size()), bytes.empty() ? nullptr : bytes.data());
}

// Plain values in parameter order, compared whole against the expected vectors.
std::vector<double> Values(IPlugVST* plug)
{
  std::vector<double> v;
  for (int i = 0; i < plug->ParameterCount(); ++i)
    v.push_back(plug->ParameterAt(i)->mPlainValue);
  return v;
}

// The shipped effect's defaults are 2, 50, 50 and 100, so its program chunk is the header and four
// doubles: 8 + 32 = 40 bytes.
TEST(Vst2Chunks, ProgramAndBankBytesOfTheShippedEffect)
{
  Instance inst;
  Bytes program;
  PutHeader(program);
  PutValues(program, {2, 50, 50, 100});
  EXPECT_EQ(GetChunk(inst, 1), program);
  EXPECT_EQ(GetChunk(inst, 5), program); // every index but 0 is the program

  // The bank stores the current values into the current slot first.
  inst.effect->setParameter(inst.effect, 3, 0.0f);
  Bytes bank;
  PutHeader(bank);
  PutRecord(bank, "-", 1, true, {2, 50, 50, 1});
  const Bytes got = GetChunk(inst, 0);
  // 8 header bytes, 4 for the name length, 1 for the name "-", 1 for the filled flag and 32 for
  // four values.
  EXPECT_EQ(got.size(), 46u);
  EXPECT_EQ(got, bank);
  // The header is checked against literal bytes as well, so that a mistake shared by PutInt and
  // the plug-in cannot pass unseen.
  const uint8_t magic[] = {0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x01, 0x00};
  EXPECT_EQ(std::memcmp(got.data(), magic, 8), 0);

  // With no place to put the pointer the plug-in reports a size of 0.
  EXPECT_EQ(inst.Dispatch(effGetChunk, 0, 0, nullptr), 0);
}

TEST(Vst2Chunks, BankRoundTrip)
{
  // Slot 0 is renamed "Low" while current. Leaving slot 1 stores its value of 100 there under the
  // name "High". Reading the bank stores slot 2's lowered value, though slot 2 keeps its name.
  Instance source(MakeTestPlug<4, 3>);
  source.Dispatch(effSetProgramName, 0, 0, const_cast<char*>("Low"));
  source.Dispatch(effSetProgram, 0, 1);
  source.effect->setParameter(source.effect, 1, 1.0f);
  source.Dispatch(effSetProgramName, 0, 0, const_cast<char*>("High"));
  source.Dispatch(effSetProgram, 0, 2);
  source.effect->setParameter(source.effect, 2, 0.0f);
  const Bytes bank = GetChunk(source, 0);
  ASSERT_FALSE(bank.empty());

  Instance target(MakeTestPlug<4, 3>);
  TestPlug* plug = target.As<TestPlug>();
  // Pushes from construction are cleared, so only what the load sends is counted.
  plug->mFakeEditor->pushes.clear();
  EXPECT_EQ(SetChunk(target, 0, bank), 1);
  EXPECT_STREQ(plug->PresetNameAt(0), "Low");
  EXPECT_STREQ(plug->PresetNameAt(1), "High");
  // Slot 2 was never renamed, so it keeps the name it had when new.
  EXPECT_STREQ(plug->PresetNameAt(2), "Empty");
  // The live values are the current slot's (slot 0 of the target): the defaults.
  EXPECT_EQ(Values(plug), (std::vector<double>{2, 50, 50, 100}));
  // effSetProgram answers 0 even when it switches; each switch loads that slot's stored values.
  EXPECT_EQ(target.Dispatch(effSetProgram, 0, 1), 0);
  EXPECT_EQ(Values(plug), (std::vector<double>{2, 100, 50, 100}));
  EXPECT_EQ(target.Dispatch(effSetProgram, 0, 2), 0);
  EXPECT_EQ(Values(plug), (std::vector<double>{2, 50, 1, 100}));
  // The editor received every value, not normalised.
  ASSERT_GE(plug->mFakeEditor->pushes.size(), 4u);
  EXPECT_FALSE(plug->mFakeEditor->pushes.back().normalized);
  // And the bank reads back the same.
  target.Dispatch(effSetProgram, 0, 0);
  EXPECT_EQ(GetChunk(target, 0), bank);
}

TEST(Vst2Chunks, ChunksFromOtherSources)
{
  // Each case starts from a new default plug-in, so its expected values are the defaults where a
  // chunk is refused and nothing else was taken.
  const struct
  {
    const char* what;
    int index;
    Bytes bytes;
    VstIntPtr answer;
    std::vector<double> values; // the live values afterwards
  } cases[] = {
      {"program without header", 1, [] { Bytes b; PutValues(b, {5, 10, 20, 30}); return b; }(), 1, {5, 10, 20, 30}},
      {"program without header as bank", 0, [] { Bytes b; PutValues(b, {4, 11, 21, 31}); return b; }(), 1, {4, 11, 21, 31}},
      {"bank header of version 0", 0, [] { Bytes b; PutHeader(b, 0); PutValues(b, {3, 12, 22, 32}); return b; }(), 1,
       {3, 12, 22, 32}},
      {"newer bank version", 0, [] { Bytes b; PutHeader(b, 0x20000); PutRecord(b, "x", 1, true, {1, 2, 3, 4}); return b; }(),
       1, {1, 2, 3, 4}},
      {"values out of range", 1, [] { Bytes b; PutHeader(b); PutValues(b, {9, -5, 1000, 0.5}); return b; }(), 1,
       {5, 1, 100, 1}},
      {"magic without version", 1, [] { Bytes b; PutInt(b, 0x70666674); return b; }(), 0, {2, 50, 50, 100}},
      {"program cut short", 1, [] { Bytes b; PutHeader(b); PutValues(b, {1, 60}); b.resize(b.size() + 4); return b; }(), 0,
       {1, 60, 50, 100}},
      {"not a number", 1, [] { Bytes b; PutHeader(b); PutValues(b, {1, NAN, 70, -INFINITY}); return b; }(), 1,
       {1, 50, 70, 1}},
      {"bank name longer than the chunk", 0, [] { Bytes b; PutHeader(b); PutInt(b, 1000); b.push_back('a'); return b; }(), 0,
       {2, 50, 50, 100}},
      {"bank name length negative", 0, [] { Bytes b; PutHeader(b); PutRecord(b, "", -4, true, {1, 1, 1, 1}); return b; }(),
       0, {2, 50, 50, 100}},
      {"bank name length huge", 0,
       [] { Bytes b; PutHeader(b); PutRecord(b, "abc", 0x7FFFFFFF, true, {1, 1, 1, 1}); return b; }(), 0,
       {2, 50, 50, 100}},
  };
  // Expected results, traced from the cases: values out of range are clamped per parameter (9 to
  // 5, -5 to 1, 1000 to 100, 0.5 to 1). A NaN leaves the value it had, 50, and -INFINITY gives the
  // minimum, 1. A program cut mid-value is refused yet keeps the two whole values read before the
  // cut. Chunks without a header, or with version 0, are taken as bare values; a newer bank
  // version is still read as records.
  for (const auto& c : cases)
  {
    Instance inst(MakeDefaultTestPlug);
    EXPECT_EQ(SetChunk(inst, c.index, c.bytes), c.answer) << c.what;
    EXPECT_EQ(Values(inst.Plug()), c.values) << c.what;
    // What the current slot stores is what is live.
    Bytes program;
    PutHeader(program);
    for (double v : c.values)
      PutDouble(program, v);
    // Selecting the current slot again reloads its stored copy, so the check shows the load wrote
    // the slot and not only the live values.
    inst.Dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(GetChunk(inst, 1), program) << c.what;
  }
}

// Slot 0 is renamed "Before" first, so the expected names show what a load leaves in the name
// whether the chunk is refused or not. "name past the chunk" leaves it empty, and "name without
// flag" leaves "ok" though the answer is 0.
TEST(Vst2Chunks, BankNames)
{
  const struct
  {
    const char* what;
    Bytes bytes;
    const char* name; // of slot 0 afterwards
    VstIntPtr answer;
  } cases[] = {
      {"empty name", [] { Bytes b; PutHeader(b); PutRecord(b, "", 0, true, {1, 1, 1, 1}); return b; }(), "", 1},
      {"name with a zero inside", [] { Bytes b; PutHeader(b); PutRecord(b, std::string("ab\0cd", 5), 5, true, {1, 1, 1, 1}); return b; }(),
       "ab", 1},
      {"name past the chunk", [] { Bytes b; PutHeader(b); PutInt(b, 9); b.push_back('z'); return b; }(), "", 0},
      {"length only", [] { Bytes b; PutHeader(b); PutInt(b, 3); return b; }(), "", 0},
      {"name without flag", [] { Bytes b; PutHeader(b); PutInt(b, 2); b.push_back('o'); b.push_back('k'); return b; }(),
       "ok", 0},
  };
  for (const auto& c : cases)
  {
    Instance inst(MakeDefaultTestPlug);
    inst.Dispatch(effSetProgramName, 0, 0, const_cast<char*>("Before"));
    EXPECT_EQ(SetChunk(inst, 0, c.bytes), c.answer) << c.what;
    EXPECT_STREQ(inst.Plug()->PresetNameAt(0), c.name) << c.what;
  }
  // A name of 300 bytes is cut to 255 characters.
  Bytes b;
  PutHeader(b);
  // The record's name of 300 bytes is cut to fit the slot, and effGetProgramName cuts it again to
  // the host's smaller buffer.
  PutRecord(b, std::string(300, 'q'), 300, true, {1, 1, 1, 1});
  Instance inst(MakeDefaultTestPlug);
  EXPECT_EQ(SetChunk(inst, 0, b), 1);
  EXPECT_EQ(std::string(inst.Plug()->PresetNameAt(0)), std::string(255, 'q'));
  char shown[kVstProgramNameSize];
  inst.Dispatch(effGetProgramName, 0, 0, shown);
  EXPECT_EQ(std::string(shown), std::string(kVstProgramNameSize - 1, 'q'));
}

// Each prefix of a valid bank, from one byte to one short of the whole, must be refused. Whatever
// it leaves must still have every value within its range and every preset name terminated within
// kPresetNameSize.
TEST(Vst2Chunks, EveryCutOfABankFailsCleanly)
{
  Instance source(MakeTestPlug<4, 3>);
  source.effect->setParameter(source.effect, 1, 1.0f);
  const Bytes bank = GetChunk(source, 0);
  for (size_t length = 1; length < bank.size(); ++length)
  {
    Instance inst(MakeTestPlug<4, 3>);
    // The cast to long gives the iterator offset a signed type.
    Bytes cut(bank.begin(), bank.begin() + long(length));
    EXPECT_EQ(SetChunk(inst, 0, cut), 0) << length;
    for (int i = 0; i < 4; ++i)
    {
      const IPlugParameter* p = inst.Plug()->ParameterAt(i);
      EXPECT_TRUE(p->mPlainValue >= p->mRangeMin && p->mPlainValue <= p->mRangeMax) << length;
    }
    for (int s = 0; s < 3; ++s)
      EXPECT_NE(std::memchr(inst.Plug()->PresetNameAt(s), 0, kPresetNameSize), nullptr);
  }
}

TEST(Vst2Chunks, HostSizesAndPointers)
{
  Instance inst(MakeDefaultTestPlug);
  TestPlug* plug = inst.As<TestPlug>();
  Bytes valid;
  PutHeader(valid);
  PutValues(valid, {1, 2, 3, 4});
  plug->changes.clear();
  // Zero, negative, and on 64-bit builds a size beyond any int (2^40); on 32-bit builds -40 takes
  // its place.
  const VstIntPtr badSizes[] = {0, -1, VstIntPtr(INT_MIN),
                                sizeof(VstIntPtr) == 8 ? VstIntPtr(int64_t(1) << 40) : VstIntPtr(-40)};
  for (int index : {0, 1})
  {
    for (VstIntPtr size : badSizes)
      EXPECT_EQ(inst.Dispatch(effSetChunk, index, size, valid.data()), 0) << size;
    // A positive size with a null pointer is refused too.
    EXPECT_EQ(inst.Dispatch(effSetChunk, index, 40, nullptr), 0);
  }
  // No refused call may report a parameter change or alter a value.
  EXPECT_TRUE(plug->changes.empty());
  EXPECT_EQ(Values(plug), (std::vector<double>{2, 50, 50, 100}));
}

TEST(Vst2Chunks, TheHostHandsBackTheChunkItWasGiven)
{
  // Hosts pass the pointer effGetChunk answered straight back to effSetChunk, whole or in part.
  for (int index : {1, 0})
  {
    Instance inst(MakeDefaultTestPlug);
    // The chunk is read with the second parameter at 100 and handed back after it has dropped to
    // 1, so an answer of 1 and a value of 100 show that the host's own pointer was read.
    inst.effect->setParameter(inst.effect, 1, 1.0f);
    void* data = nullptr;
    const VstIntPtr size = inst.Dispatch(effGetChunk, index, 0, &data);
    ASSERT_GT(size, 8);
    inst.effect->setParameter(inst.effect, 1, 0.0f);
    EXPECT_EQ(inst.Dispatch(effSetChunk, index, size, data), 1) << index;
    EXPECT_EQ(inst.Plug()->ParameterAt(1)->mPlainValue, 100.0) << index;

    // More bytes than the plug-in gave: refused, nothing read past them.
    inst.Dispatch(effGetChunk, index, 0, &data);
    // One byte more than the plug-in gave is refused, as are 8 bytes starting 4 before the
    // buffer's end, which would reach 4 bytes past it.
    EXPECT_EQ(inst.Dispatch(effSetChunk, index, size + 1, data), 0) << index;
    EXPECT_EQ(inst.Dispatch(effSetChunk, index, 8, static_cast<uint8_t*>(data) + size - 4), 0) << index;
  }
  // The program's values without their header, from inside the buffer.
  Instance inst(MakeDefaultTestPlug);
  inst.effect->setParameter(inst.effect, 2, 1.0f);
  void* data = nullptr;
  // 40 bytes: the 8-byte header and four doubles.
  ASSERT_EQ(inst.Dispatch(effGetChunk, 1, 0, &data), 40);
  inst.effect->setParameter(inst.effect, 2, 0.0f);
  // Skipping the header leaves 32 bytes of bare values, which are taken as a headerless program.
  EXPECT_EQ(inst.Dispatch(effSetChunk, 1, 32, static_cast<uint8_t*>(data) + 8), 1);
  EXPECT_EQ(inst.Plug()->ParameterAt(2)->mPlainValue, 100.0);
  // Bank and program have buffers of their own: handing one back never touches the other.
  void* bank = nullptr;
  inst.Dispatch(effGetChunk, 0, 0, &bank);
  inst.Dispatch(effGetChunk, 1, 0, &data);
  EXPECT_NE(bank, data);
}

TEST(Vst2Chunks, ChunkHeader)
{
  // An int is appended before the header is written. The size of 8 and the leading bytes show the
  // header replaces what the chunk held instead of following it.
  IStateChunk chunk;
  chunk.AppendValue<int32_t>(123);
  IPlugBase::WriteChunkHeader(&chunk);
  ASSERT_EQ(chunk.GetSize(), 8);
  EXPECT_EQ(std::memcmp(chunk.GetData(), "\x74\x66\x66\x70\x00\x00\x01\x00", 8), 0);

  const struct
  {
    const char* what;
    Bytes bytes;
    int start;
    int version;
    int position;
  } cases[] = {
      {"whole header", [] { Bytes b; PutHeader(b, 0x10000); return b; }(), 0, 0x10000, 8},
      {"header further on", [] { Bytes b(3); PutHeader(b, 7); return b; }(), 3, 7, 11},
      {"magic only", [] { Bytes b; PutInt(b, 0x70666674); return b; }(), 0, 0, -1},
      {"magic and half a version", [] { Bytes b; PutInt(b, 0x70666674); b.push_back(1); return b; }(), 0, 0, -1},
      {"no magic", [] { Bytes b; PutInt(b, 0x70666675); PutInt(b, 0x10000); return b; }(), 0, 0, 0},
      {"too short", Bytes{0x74, 0x66}, 0, 0, 0},
      {"negative position", [] { Bytes b; PutHeader(b); return b; }(), -4, 0, -4},
      {"position past the end", [] { Bytes b; PutHeader(b); return b; }(), 9, 0, 9},
  };
  // On success the version is returned and the position moves past the 8 header bytes. A magic
  // followed by an incomplete version returns 0 and sets the position to -1. Without the magic,
  // with too few bytes or with a start outside the chunk, the answer is 0 and the position stays
  // where it was.
  for (const auto& c : cases)
  {
    IStateChunk in;
    in.AppendBytes(c.bytes.data(), int(c.bytes.size()));
    int position = c.start;
    EXPECT_EQ(IPlugBase::ReadChunkHeader(&in, &position), c.version) << c.what;
    EXPECT_EQ(position, c.position) << c.what;
  }
}

TEST(Vst2Chunks, PresetBankOperations)
{
  // Three slots of which only the middle one is filled.
  Instance inst(MakeTestPlug<4, 0>);
  IPlugVST* plug = inst.Plug();
  for (int i = 0; i < 3; ++i)
    plug->mPresetSlots.Append(new IPresetEntry);
  plug->mPresetSlots.ItemAt(1)->mIsFilled = true;
  CopyText(plug->mPresetSlots.ItemAt(1)->mPresetName, kPresetNameSize, "Kept");
  plug->ParameterAt(1)->mPlainValue = 33;
  // Slots not filled are given the name "Empty" and the live values as 32 bytes (four doubles);
  // slot 1, already filled, keeps its name and its empty data.
  plug->FillEmptyPresets();
  const char* names[] = {"Empty", "Kept", "Empty"};
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_STREQ(plug->PresetNameAt(i), names[i]);
    EXPECT_TRUE(plug->mPresetSlots.ItemAt(i)->mIsFilled);
    EXPECT_EQ(plug->mPresetSlots.ItemAt(i)->mStateData.GetSize(), i == 1 ? 0 : 32);
  }
  // Storing into the current slot without a name keeps its name.
  plug->mActivePresetIndex = 1;
  // Both an empty text and a null pointer store the live values into slot 1, now 32 bytes, and
  // keep its name.
  plug->ModifyCurrentPreset("");
  plug->ModifyCurrentPreset(nullptr);
  EXPECT_STREQ(plug->PresetNameAt(1), "Kept");
  EXPECT_EQ(plug->mPresetSlots.ItemAt(1)->mStateData.GetSize(), 32);
  // Outside the slots nothing happens.
  plug->mActivePresetIndex = 5;
  plug->ModifyCurrentPreset("Nowhere");
  for (int i = 0; i < 3; ++i)
    EXPECT_STRNE(plug->PresetNameAt(i), "Nowhere");
}

} // namespace
