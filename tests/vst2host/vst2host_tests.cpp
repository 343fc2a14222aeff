// Host scenarios: the library is driven only through its two exports and the record they answer,
// with the host's own declarations of the interface. Every buffer the host hands over ends at a
// guard page, so a read or write past its end fails the scenario that caused it.
#include "hostplugin.h"
#include "renderjob.h"
#include "rendertest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace host2;

namespace {

// The library every scenario shares, obtained through LoadedOnce for the path in TOLVANE_VST2_DLL.
// Callers check vstMain and print error, because a failed load leaves vstMain null with the reason
// in error.
Library& SharedLibrary() { return LoadedOnce<Library>("TOLVANE_VST2_DLL"); }

// An instance opened and started as a host does before audio: 44100 Hz, `block` frames.
bool StartFresh(Plugin& p, Host& h, int block = 512)
{
  // Answers false when the entry point gives no instance, so callers can ASSERT on it. Start then
  // sends effOpen, the rate, the block size and the switch-on, in that order.
  if (!p.Create(SharedLibrary(), &h))
    return false;
  p.Start(44100.0, block);
  return true;
}

// Each test gets its own Host and Plugin, created through VSTPluginMain and registered for that
// host, but not opened or started. Tests that need audio call Start themselves.
class Vst2Host : public testing::Test
{
protected:
  void SetUp() override
  {
    Library& lib = SharedLibrary();
    // An ASSERT in SetUp stops the test body, so a missing library fails every fixture test with
    // the load error and not with a null call.
    ASSERT_TRUE(lib.vstMain) << lib.error;
    ASSERT_TRUE(plug.Create(lib, &host));
  }
  void TearDown() override { plug.Close(); }

  Host host;
  Plugin plug;
};

// A text in host memory of exactly its length and the terminating zero.
struct HostText
{
  GuardedBuffer buf;
  // The buffer is the text's length plus one, so a plug-in that reads a single byte past the
  // terminating zero hits the guard page.
  explicit HostText(const std::string& s) : buf(s.size() + 1, "host text") { std::memcpy(buf.Data(), s.c_str(), s.size() + 1); }
  char* get() const { return buf.As<char>(); }
};

// The full check for a text reply: the answer, the text up to its zero, that a zero was written
// inside the buffer, and that nothing went past its end. `where` labels each failure.
void ExpectText(const TextReply& r, VstIntPtr answer, const std::string& text, const std::string& where)
{
  EXPECT_EQ(answer, r.answer) << where;
  EXPECT_EQ(text, r.text) << where;
  EXPECT_TRUE(r.terminated) << where;
  EXPECT_EQ("", r.overrun) << where;
}

// ---------------------------------------------------------------------------------------------
// Chunk bytes

void PutI32(std::vector<unsigned char>& b, int32_t v)
{
  // Writes the value least significant byte first. For example, 0x00010000 becomes 00 00 01 00,
  // which is what ChunkBytes expects at bytes 4 .. 7.
  for (int i = 0; i < 4; ++i)
    b.push_back((unsigned char)((uint32_t)v >> (8 * i)));
}

// Copies the double's bytes in the machine's own order, as the plug-in's chunk holds them, with no
// conversion.
void PutF64(std::vector<unsigned char>& b, double v)
{
  unsigned char raw[8];
  std::memcpy(raw, &v, 8);
  b.insert(b.end(), raw, raw + 8);
}

// The eight bytes that open every chunk: the fixed magic number, then a version. Version 0 is
// built for the case that checks an older header is still accepted.
std::vector<unsigned char> Header(int32_t version = 0x00010000)
{
  std::vector<unsigned char> b;
  PutI32(b, 0x70666674);
  PutI32(b, version);
  return b;
}

// Takes its first argument by value, so it appends the values to a copy and callers can pass an
// empty vector to get the values alone, with no header.
std::vector<unsigned char> Values(std::vector<unsigned char> b, const std::vector<double>& values)
{
  for (double v : values)
    PutF64(b, v);
  return b;
}

std::vector<unsigned char> ProgramChunk(const std::vector<double>& values) { return Values(Header(), values); }

// Bank layout: header, a 32-bit name length, the name bytes without a zero, one byte of 1, then
// the four doubles. For "-" that is 8 + 4 + 1 + 1 + 32 = 46 bytes, the size ChunkBytes checks.
std::vector<unsigned char> BankChunk(const std::string& name, const std::vector<double>& values)
{
  std::vector<unsigned char> b = Header();
  PutI32(b, (int32_t)name.size());
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(1);
  return Values(b, values);
}

// The plain values of a new instance: Sync. choice 2, Lenght 50 %, Smooth 50 %, Punch 100 %.
// Normalised, these are 0.4, 49/99, 49/99 and 1.
const std::vector<double> kDefaults = {2, 50, 50, 100};

// ---------------------------------------------------------------------------------------------
// Audio

enum class Path
{
  // Which processing entry PlayBlocks calls: processReplacing, process (adding) or
  // processDoubleReplacing.
  Replacing,
  Adding,
  Double
};

struct Playback
{
  Path path = Path::Replacing;
  bool inPlace = false;   // the input pointers are the output pointers
  bool noiseOver = false; // the outputs hold noise before each block
  // Differs from frames in the cases that pass more frames than were announced; blocks then says
  // how many such calls are made.
  int announced = 512;    // effSetBlockSize
  int frames = 512;       // per block
  int blocks = 2;
};

struct Played
{
  // Each list holds one channel, with every block appended in order, so two playbacks of the same
  // total length can be compared sample by sample whatever their block size.
  std::vector<std::vector<float>> in, before, out; // per channel, all blocks one after another
  std::string overrun;
};

// Noise of float values, the same for every path.
float NoiseAt(unsigned seed, int i)
{
  // A new engine is seeded from (seed, i) for each sample, so the value depends only on those two
  // numbers and not on call order. Playbacks on different paths therefore get bit-identical input.
  std::mt19937 rng(seed * 7919u + (unsigned)i);
  return (float)std::uniform_real_distribution<double>(-0.8, 0.8)(rng);
}

// For each block: builds fresh guarded buffers, fills the inputs with noise and the outputs with
// the scripted prior content, and records both. It then sets the transport for the block's first
// frame, calls the chosen entry, appends the outputs as float, and keeps the first overrun.
template <class T> void PlayBlocks(Plugin& p, Host& h, const Playback& r, Played& res)
{
  for (int k = 0; k < r.blocks; ++k)
  {
    HostBlock<T> b(2, 2, r.frames);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < r.frames; ++i)
      {
        // Input seeds are k*2+c and prior-content seeds start at 1000, so the two noises differ
        // for any playback of fewer than 500 blocks. In place, the output buffer starts with the
        // input itself.
        float x = NoiseAt((unsigned)(k * 2 + c), i), pre = r.noiseOver ? NoiseAt((unsigned)(1000 + k * 2 + c), i) : 0.0f;
        b.in[(size_t)c][(size_t)i] = (T)x;
        b.out[(size_t)c][(size_t)i] = (T)(r.inPlace ? x : pre);
        res.in[(size_t)c].push_back(x);
        res.before[(size_t)c].push_back(r.inPlace ? x : pre);
      }
    // From just before the end of a dip: its last frames, then the release.
    const long long done = (long long)k * r.frames;
    // At 120 beats per minute one frame is 2/44100 of a beat. Block 0 starts at 0.49 beats, and
    // block 1 of 512 frames starts at 0.49 + 512 * 2 / 44100 ≈ 0.513.
    h.script.time = PlayingTime(120.0, 0.49 + done * 120.0 / (60.0 * 44100.0), 44100.0, (double)done);
    // In place, the output pointer list is passed as the inputs too, so the plug-in reads and
    // writes the same host buffers.
    T** ins = r.inPlace ? b.outPtrs.data() : b.inPtrs.data();
    // The double instantiation always takes processDoubleReplacing; the float one chooses between
    // adding and replacing by path.
    if constexpr (std::is_same<T, double>::value)
      p.effect->processDoubleReplacing(p.effect, ins, b.outPtrs.data(), r.frames);
    else if (r.path == Path::Adding)
      p.effect->process(p.effect, ins, b.outPtrs.data(), r.frames);
    else
      p.effect->processReplacing(p.effect, ins, b.outPtrs.data(), r.frames);
    // Double outputs are narrowed to float so every path's result is stored and compared in the
    // same form.
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < r.frames; ++i)
        res.out[(size_t)c].push_back((float)b.out[(size_t)c][(size_t)i]);
    if (res.overrun.empty())
      res.overrun = b.Overruns();
  }
}

// Plays noise through a fresh instance, at 120 beats per minute.
Played Play(const Playback& r)
{
  // A fresh host and instance per playback, so no envelope or parameter state carries from one
  // playback to the next. The three result lists are sized first so a failed creation still
  // returns two empty channels.
  Host h;
  Plugin p;
  Played res;
  res.in.resize(2);
  res.before.resize(2);
  res.out.resize(2);
  if (!StartFresh(p, h, r.announced))
  {
    ADD_FAILURE() << "no instance";
    return res;
  }
  if (r.path == Path::Double)
    PlayBlocks<double>(p, h, r, res);
  else
    PlayBlocks<float>(p, h, r, res);
  return res;
}

// Index of the first sample where a and b differ in their bits, or -1.
long FirstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
  // Unequal lengths count as a difference at index 0, so a short result fails the comparison.
  if (a.size() != b.size())
    return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
      return (long)i;
  return -1;
}

// The sum of squares is accumulated in double so long lists of float samples lose no precision in
// the sum.
double Energy(const std::vector<float>& v)
{
  double e = 0;
  for (float x : v)
    e += (double)x * x;
  return e;
}

// ---------------------------------------------------------------------------------------------
// Module and record

std::vector<std::string> ExportNames(HMODULE m)
{
  // Walks the loaded image's own headers: the DOS header's e_lfanew leads to the 64-bit NT
  // headers, whose export entry leads to the export directory. Its AddressOfNames holds offsets
  // from the module base to each name. Exports without a name are not listed, and a module with no
  // export directory gives an empty list.
  const unsigned char* base = reinterpret_cast<const unsigned char*>(m);
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const IMAGE_NT_HEADERS64* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::vector<std::string> names;
  if (!dir.VirtualAddress)
    return names;
  const IMAGE_EXPORT_DIRECTORY* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  const DWORD* rvas = reinterpret_cast<const DWORD*>(base + exp->AddressOfNames);
  for (DWORD i = 0; i < exp->NumberOfNames; ++i)
    names.push_back(reinterpret_cast<const char*>(base + rvas[i]));
  return names;
}

bool InModule(HMODULE m, const void* p)
{
  MEMORY_BASIC_INFORMATION mbi;
  // VirtualQuery gives the allocation base of the region containing p. For an address inside the
  // loaded image that base is the module handle, so a pointer into other memory, or null, answers
  // false.
  return p && VirtualQuery(p, &mbi, sizeof(mbi)) && mbi.AllocationBase == (void*)m;
}

template <class T> T At(const AEffect* e, size_t offset)
{
  T v;
  // Reads through memcpy at a byte offset from the off:: table, so the check does not depend on
  // the host's AEffect declaration or on the field's alignment.
  std::memcpy(&v, reinterpret_cast<const char*>(e) + offset, sizeof(T));
  return v;
}

TEST(Vst2Module, ExportsAreExactlyTheTwoEntryPointsUndecorated)
{
  Library& lib = SharedLibrary();
  ASSERT_TRUE(lib.vstMain) << lib.error;
  // Sorted before comparing; "VSTPluginMain" sorts before "main" because capital letters come
  // first in ASCII. Any extra export, or a decorated name, makes the list differ.
  std::vector<std::string> names = ExportNames(lib.module);
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"VSTPluginMain", "main"}), names);
  EXPECT_TRUE(lib.legacyMain);
  EXPECT_NE((void*)lib.vstMain, (void*)nullptr);
}

TEST(Vst2Module, RecordAfterCreation)
{
  Library& lib = SharedLibrary();
  ASSERT_TRUE(lib.vstMain) << lib.error;
  Host h;
  // The instance is created directly through the entry point rather than Plugin::Create, so the
  // record can be read before any dispatcher call. Creating is set around the call so host calls
  // made during creation reach h, and cleared right after.
  Host::Creating() = &h;
  AEffect* e = lib.vstMain(&Host::Callback);
  Host::Creating() = nullptr;
  ASSERT_TRUE(e);

  // Read through the offset table, byte for byte, before the host touches anything.
  struct Field
  {
    const char* name;
    size_t at;
    int32_t value;
  } ints[] = {
      {"magic", off::kMagic, kEffectMagic},
      {"numPrograms", off::kNumPrograms, 1},
      {"numParams", off::kNumParams, 4},
      {"numInputs", off::kNumInputs, 2},
      {"numOutputs", off::kNumOutputs, 2},
      {"flags", off::kFlags, 0x1019},
      {"initialDelay", off::kInitialDelay, 0},
      {"realQualities", off::kRealQualities, 0},
      {"offQualities", off::kOffQualities, 0},
      {"uniqueID", off::kUniqueId, 0x546C766E},
      {"version", off::kVersion, 10100},
  };
  for (const Field& f : ints)
    EXPECT_EQ(f.value, At<int32_t>(e, f.at)) << f.name;
  EXPECT_EQ(1.0f, At<float>(e, off::kIoRatio));
  EXPECT_EQ(0, At<int64_t>(e, off::kResvd1));
  EXPECT_EQ(0, At<int64_t>(e, off::kResvd2));
  EXPECT_EQ(0, At<int64_t>(e, off::kUser)) << "the host's field starts empty";
  EXPECT_NE(0, At<int64_t>(e, off::kObject));
  EXPECT_EQ(0, At<int32_t>(e, off::kMagic + 4)) << "padding after the magic";
  // Every byte from kFuture up to the record's end must be zero, checked one byte at a time.
  for (size_t i = off::kFuture; i < off::kEffectSize; ++i)
    EXPECT_EQ(0, reinterpret_cast<const char*>(e)[i]) << "future byte " << i;
  // Each function pointer must point into the library's own image, not into a trampoline
  // elsewhere.
  for (size_t at : {off::kDispatcher, off::kProcess, off::kSetParameter, off::kGetParameter, off::kProcessReplacing,
                    off::kProcessDoubleReplacing})
    EXPECT_TRUE(InModule(lib.module, At<void*>(e, at))) << "entry at offset " << at;

  // The host's declarations read the same record.
  EXPECT_EQ(kEffectMagic, e->magic);
  EXPECT_EQ(0x1019, e->flags);
  EXPECT_EQ(10100, e->version);
  // No Plugin owns this instance, so it is closed directly through its dispatcher after the
  // checks.
  EXPECT_EQ(0, e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f));
  EXPECT_EQ(0, e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f));
}

TEST(Vst2Module, MainGivesAnInstanceOfItsOwnAndANullCallbackIsServed)
{
  Library& lib = SharedLibrary();
  ASSERT_TRUE(lib.legacyMain) << lib.error;
  Host h1, h2;
  Plugin viaMain, viaEntry;
  // The third argument creates the first instance through "main". Each instance gets its own host,
  // so any host call from one would show up in the wrong host's record.
  ASSERT_TRUE(viaMain.Create(lib, &h1, true));
  ASSERT_TRUE(viaEntry.Create(lib, &h2));
  EXPECT_NE(viaMain.effect, viaEntry.effect);
  EXPECT_NE(viaMain.effect->object, viaEntry.effect->object);
  EXPECT_EQ(0x1019, viaMain.effect->flags);
  // Setting 1.0 on the second parameter gives 100 % and reads back exactly 1.0. The other instance
  // keeps its default 50 %, which reads 49/99.
  viaMain.Set(1, 1.0f);
  EXPECT_EQ(1.0f, viaMain.Get(1));
  EXPECT_FLOAT_EQ(49.0f / 99.0f, viaEntry.Get(1)) << "instances keep their own values";
  EXPECT_EQ(0, h2.Count(audioMasterAutomate)) << "nothing crosses over to the other host";

  // Without a callback every host call is skipped: no tempo, so no dip, and every answer holds.
  Plugin bare;
  // A null host means the entry point gets no callback. The stray count taken before and compared
  // after shows that none of this instance's calls reached the shared callback.
  ASSERT_TRUE(bare.Create(lib, nullptr));
  int stray = StrayHostCalls();
  bare.Start(44100.0, 256);
  EXPECT_EQ(10100, bare.Dispatch(effGetVendorVersion));
  HostBlock<float> b(2, 2, 256);
  b.in[0].FillWith(0.5f);
  b.in[1].FillWith(-0.25f);
  // With no host there is no tempo and so no dip: each output frame must equal its input exactly,
  // 0.5 on the first channel and -0.25 on the second.
  bare.effect->processReplacing(bare.effect, b.inPtrs.data(), b.outPtrs.data(), 256);
  EXPECT_EQ(0.5f, b.out[0][255]);
  EXPECT_EQ(-0.25f, b.out[1][0]);
  EXPECT_EQ("", b.Overruns());
  EXPECT_EQ(stray, StrayHostCalls());
}

TEST(Vst2Module, TwoThreadsCreateInstancesAtOnce)
{
  Library& lib = SharedLibrary();
  ASSERT_TRUE(lib.vstMain) << lib.error;
  const int perThread = 8;
  Host hosts[2];
  std::vector<AEffect*> made[2];
  std::atomic<int> ready{0};
  int stray = StrayHostCalls();
  // Both threads spin until both have started, so their creations overlap. Each thread sets
  // Creating for its own host around every call, and alternates the two entry points through i %
  // 2.
  auto work = [&](int t) {
    ++ready;
    while (ready < 2)
      std::this_thread::yield();
    for (int i = 0; i < perThread; ++i)
    {
      Host::Creating() = &hosts[t];
      AEffect* e = (i % 2 ? lib.legacyMain : lib.vstMain)(&Host::Callback);
      Host::Creating() = nullptr;
      // Registered right after creation so later calls from this instance find its host, not the
      // stray counter.
      if (e)
        Host::Register(e, &hosts[t]);
      made[t].push_back(e);
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  std::vector<void*> objects;
  for (auto& list : made)
    for (AEffect* e : list)
    {
      ASSERT_TRUE(e);
      EXPECT_EQ(kEffectMagic, e->magic);
      EXPECT_EQ(1, e->numPrograms);
      EXPECT_EQ(0x1019, e->flags);
      // No two instances, across both threads, share an object pointer.
      EXPECT_EQ(std::find(objects.begin(), objects.end(), e->object), objects.end());
      objects.push_back(e->object);
    }
  // Each one works on its own.
  for (int t = 0; t < 2; ++t)
    for (size_t i = 0; i < made[t].size(); ++i)
    {
      AEffect* e = made[t][i];
      e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
      e->setParameter(e, 3, (float)i / 10.0f);
    }
  for (int t = 0; t < 2; ++t)
    for (size_t i = 0; i < made[t].size(); ++i)
    {
      AEffect* e = made[t][i];
      EXPECT_FLOAT_EQ(std::round(i * 9.9f) / 99.0f, e->getParameter(e, 3));
      e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
      // Each instance is unregistered only after effClose, so any host call it makes while closing
      // still finds its host.
      Host::Unregister(e);
    }
  EXPECT_EQ(stray, StrayHostCalls());
}

// ---------------------------------------------------------------------------------------------
// Dispatcher

TEST_F(Vst2Host, ConstantAnswersAndUnknownRequests)
{
  struct Case
  {
    VstInt32 opcode, index;
    VstIntPtr answer;
  } cases[] = {
      {effGetVstVersion, 0, 2400},    {effIdentify, 0, 0x4E764566}, {effGetVendorVersion, 0, 10100},
      {effGetPlugCategory, 0, 1},     {effGetTailSize, 0, 0},       {effProcessVarIo, 0, 0},
      {effCanBeAutomated, 0, 1},      {effCanBeAutomated, 99, 1},   {effCanBeAutomated, -1, 1},
      {effGetProgram, 0, 0},          {effEditIdle, 0, 0},          {effIdle, 0, 0},
      {effGetVu, 0, 0},               {effOfflineNotify, 0, 0},     {effSetBypass, 1, 0},
      {effSetProcessPrecision, 1, 0}, {70, 0, 0},                   {-1, 0, 0},
      {1000, 0, 0},                   {16, 0, 0},                   {20, 0, 0},
  };
  // The bank chunk is read before and after, so a request that changes any parameter, name or
  // program shows up as a byte difference.
  std::vector<unsigned char> before = plug.GetChunk(0);
  for (const Case& c : cases)
  {
    GuardedBuffer scratch(64, "request buffer");
    // Every request gets value 1, opt 1.0 and a fresh 64-byte guarded scratch buffer, so a request
    // that writes more than 64 bytes into ptr is caught.
    EXPECT_EQ(c.answer, plug.Dispatch(c.opcode, c.index, 1, scratch.Data(), 1.0f)) << c.opcode;
    EXPECT_EQ("", scratch.OverrunText()) << c.opcode;
  }
  EXPECT_EQ(before, plug.GetChunk(0)) << "no request changed the parameters, names or programs";
}

TEST_F(Vst2Host, NamesOfTheEffect)
{
  struct Case
  {
    VstInt32 opcode;
    size_t size;
    const char* text;
  } cases[] = {
      {effGetEffectName, kEffectNameSize, "Tolvane"},
      {effGetVendorString, kVendorTextSize, "Skarvel"},
      {effGetProductString, kVendorTextSize, ""},
  };
  for (const Case& c : cases)
  {
    // Each name is asked with its nominal buffer size. The product string answers 1 with an empty,
    // terminated text, and a null ptr answers 0 for every name.
    ExpectText(plug.AskText(c.opcode, 0, c.size), 1, c.text, std::to_string(c.opcode));
    EXPECT_EQ(0, plug.Dispatch(c.opcode, 0, 0, nullptr)) << c.opcode;
  }
}

TEST_F(Vst2Host, CapabilityAnswers)
{
  struct Case
  {
    const char* text;
    VstIntPtr answer;
  } cases[] = {
      {"receiveVstTimeInfo", 1},
      {"sendVstEvents", 1},
      {"sendVstMidiEvent", 1},
      {"receiveVstEvents", 1},
      {"receiveVstMidiEvent", 1},
      {"hasCockosExtensions", (VstIntPtr)0xBEEF0000u},
      {"hasCockosViewAsConfig", (VstIntPtr)0xBEEF0000u},
      {"receiveVstTimeinfo", 0},
      {"receiveVstTimeInfo ", 0},
      {"bypass", 0},
      {"offline", 0},
      {"", 0},
  };
  for (const Case& c : cases)
  {
    HostText q(c.text);
    // The query lives in a guarded buffer of exactly its length plus zero, so the match must stop
    // at the terminator. "receiveVstTimeinfo" and the version with a trailing space check that the
    // match is exact in case and length.
    EXPECT_EQ(c.answer, plug.Dispatch(effCanDo, 0, 0, q.get())) << '"' << c.text << '"';
    EXPECT_EQ("", q.buf.OverrunText()) << c.text;
  }
  EXPECT_EQ(0, plug.Dispatch(effCanDo, 0, 0, nullptr));
  // On a 64-bit VstIntPtr a 32-bit answer with the top bit set would turn negative if
  // sign-extended. A positive answer shows the full value is returned.
  EXPECT_GT(plug.Dispatch(effCanDo, 0, 0, HostText("hasCockosExtensions").get()), 0) << "not sign-extended";
}

TEST_F(Vst2Host, PinsArrangementsEditorRectAndKeyNames)
{
  struct Pin
  {
    VstInt32 opcode, index;
    VstIntPtr answer;
    VstInt32 flags;
    const char* label;
  } pins[] = {
      {effGetInputProperties, 0, 1, 3, "Input 1"},    {effGetInputProperties, 1, 1, 1, "Input 2"},
      {effGetInputProperties, 2, 0, 0, nullptr},      {effGetInputProperties, -1, 0, 0, nullptr},
      {effGetOutputProperties, 0, 1, 3, "Output 1"},  {effGetOutputProperties, 1, 1, 1, "Output 2"},
      {effGetOutputProperties, 2, 0, 0, nullptr},     {effGetOutputProperties, 1000, 0, 0, nullptr},
  };
  for (const Pin& p : pins)
  {
    GuardedBuffer rec(sizeof(VstPinProperties), "pin properties");
    // The record is filled with 0x55 first, so any field the plug-in leaves alone keeps that
    // pattern and shows what it wrote.
    rec.Fill(0x55);
    VstPinProperties* pp = rec.As<VstPinProperties>();
    EXPECT_EQ(p.answer, plug.Dispatch(p.opcode, p.index, 0, pp)) << p.opcode << " " << p.index;
    EXPECT_EQ("", rec.OverrunText());
    if (p.label)
    {
      EXPECT_EQ(p.flags, pp->flags) << p.label;
      EXPECT_STREQ(p.label, pp->label);
      EXPECT_EQ(0x55555555, pp->arrangementType) << "fields the plug-in does not fill stay the host's";
      EXPECT_EQ(0x55, (unsigned char)pp->shortLabel[0]);
    }
    else
      EXPECT_EQ(0x55, (unsigned char)pp->label[0]) << "an unknown pin leaves the record alone";
    // Each pin request with a null ptr answers 0, for valid and invalid pins alike.
    EXPECT_EQ(0, plug.Dispatch(p.opcode, p.index, 0, nullptr));
  }

  GuardedArray<VstSpeakerArrangement*> in(1, "input arrangement slot"), out(1, "output arrangement slot");
  // value and ptr are host slots, each one pointer wide; the plug-in writes pointers to its own
  // input and output arrangements into them. With no slots at all it still answers 1.
  EXPECT_EQ(1, plug.Dispatch(effGetSpeakerArrangement, 0, (VstIntPtr)in.data(), out.data()));
  ASSERT_TRUE(in[0] && out[0]);
  EXPECT_EQ(kSpeakerArrStereo, in[0]->type);
  EXPECT_EQ(2, in[0]->numChannels);
  EXPECT_EQ(kSpeakerArrStereo, out[0]->type);
  EXPECT_EQ(2, out[0]->numChannels);
  EXPECT_EQ(1, plug.Dispatch(effGetSpeakerArrangement, 0, 0, nullptr));

  GuardedArray<ERect*> rect(1, "rectangle slot");
  // The plug-in writes a pointer to its own rectangle into the one-pointer slot: 600 wide and 400
  // high, from 0, 0.
  EXPECT_EQ(1, plug.Dispatch(effEditGetRect, 0, 0, rect.data()));
  ASSERT_TRUE(rect[0]);
  EXPECT_EQ(0, rect[0]->top);
  EXPECT_EQ(0, rect[0]->left);
  EXPECT_EQ(400, rect[0]->bottom);
  EXPECT_EQ(600, rect[0]->right);
  EXPECT_EQ(0, plug.Dispatch(effEditGetRect, 0, 0, nullptr));

  GuardedBuffer key(sizeof(MidiKeyName), "key name");
  // Filled with 'U' so the zero the plug-in writes into keyName is visible even though the request
  // answers 0.
  key.Fill('U');
  key.As<MidiKeyName>()->thisKeyNumber = 60;
  EXPECT_EQ(0, plug.Dispatch(effGetMidiKeyName, 0, 0, key.Data())) << "no key has a name";
  EXPECT_EQ(0, key.As<MidiKeyName>()->keyName[0]);
  EXPECT_EQ("", key.OverrunText());
  EXPECT_EQ(0, plug.Dispatch(effGetMidiKeyName, 0, 0, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Parameters

TEST_F(Vst2Host, ParameterTextsAndValuesAfterCreation)
{
  struct Case
  {
    int index;
    const char *name, *display, *label;
    float normalized;
  } cases[] = {
      {0, "Sync.", "4th", "", 0.4f},
      {1, "Lenght", "50", "%", 49.0f / 99.0f},
      {2, "Smooth", "50", "%", 49.0f / 99.0f},
      {3, "Punch", "100", "%", 1.0f},
  };
  for (const Case& c : cases)
  {
    // The name, display and label requests answer 0 for valid parameters; the table checks texts
    // and normalised values of a new instance. Sync. choice 2 displays "4th" and normalises to
    // 0.4.
    ExpectText(plug.AskText(effGetParamName, c.index, kParamTextSize), 0, c.name, c.name);
    ExpectText(plug.AskText(effGetParamDisplay, c.index, kParamTextSize), 0, c.display, c.name);
    ExpectText(plug.AskText(effGetParamLabel, c.index, kParamTextSize), 0, c.label, c.name);
    EXPECT_FLOAT_EQ(c.normalized, plug.Get(c.index)) << c.name;
  }
  for (int bad : {4, -1, 1000})
  {
    for (VstInt32 op : {effGetParamName, effGetParamDisplay, effGetParamLabel})
    {
      // For an index outside 0 .. 3 each text request answers 0 and writes nothing (the 'U' fill
      // stays), and getParameter gives 0.
      TextReply r = plug.AskText(op, bad, kParamTextSize);
      EXPECT_EQ(0, r.answer);
      EXPECT_TRUE(r.untouched) << op << " " << bad;
    }
    EXPECT_EQ(0.0f, plug.Get(bad));
  }
}

TEST_F(Vst2Host, SetParameterTakesNormalisedValuesAndKeepsThemInRange)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case
  {
    int index;
    float value;
    std::vector<double> plain; // nan: as before
    const char* display;       // of the parameter set, or null
    bool orUnchanged;          // keeping the value as it was is as good
  } cases[] = {
      {0, 0.5f, {2.5, nan, nan, nan}, "4th", false},
      {0, 1.0f, {5, nan, nan, nan}, "1 bar", false},
      {0, 0.0f, {0, nan, nan, nan}, "8th", false},
      {0, 0.2f, {1, nan, nan, nan}, "8th dot", false},
      {1, 0.25f, {nan, 26, nan, nan}, "26", false},
      {1, 1.0f, {nan, 100, nan, nan}, "100", false},
      {3, 0.0f, {nan, nan, nan, 1}, "1", false},
      // Outside 0 .. 1: limited to the range (or kept as it was); NaN changes nothing.
      {1, -1.0f, {nan, 1, nan, nan}, nullptr, true},
      {1, 2.0f, {nan, 100, nan, nan}, nullptr, true},
      {1, -1e30f, {nan, 1, nan, nan}, nullptr, true},
      {1, std::numeric_limits<float>::quiet_NaN(), {nan, nan, nan, nan}, nullptr, false},
      {1, std::numeric_limits<float>::infinity(), {nan, 100, nan, nan}, nullptr, true},
      {7, 0.5f, {nan, nan, nan, nan}, nullptr, false},
      {-1, 0.5f, {nan, nan, nan, nan}, nullptr, false},
  };
  for (const Case& c : cases)
  {
    // Every case starts from the same values, loaded as a program chunk, and the host record is
    // cleared so any call setParameter makes back to the host shows up.
    ASSERT_EQ(1, plug.SetChunk(1, ProgramChunk({3, 40, 60, 80})));
    host.ClearCalls();
    plug.Set(c.index, c.value);
    std::vector<double> expected = {3, 40, 60, 80};
    for (size_t i = 0; i < 4; ++i)
      if (!std::isnan(c.plain[i]))
        expected[i] = c.plain[i];
    std::vector<double> got = plug.PlainValues();
    // For cases marked orUnchanged, getting the start values back also passes; otherwise the
    // values must match the expectation exactly. For example, 0.25 on Lenght gives 1 + 0.25 * 99 =
    // 25.75, stored as 26.
    if (!(c.orUnchanged && got == std::vector<double>{3, 40, 60, 80}))
    {
      EXPECT_EQ(expected, got) << c.index << " " << c.value;
    }
    if (c.display)
      ExpectText(plug.AskText(effGetParamDisplay, c.index, kParamTextSize), 0, c.display, c.display);
    for (int i = 0; i < 4; ++i)
    {
      float n = plug.Get(i);
      // Whatever value was set, every parameter must still read between 0 and 1.
      EXPECT_TRUE(n >= 0.0f && n <= 1.0f) << i << " after " << c.index << " " << c.value;
    }
    EXPECT_TRUE(host.Calls().empty()) << "setParameter sends nothing back";
  }
  plug.Set(0, 0.46f);
  // Sync. keeps tenths: 0.46 * 5 = 2.3 is stored as it is and reads back as 0.46.
  EXPECT_NEAR(0.46f, plug.Get(0), 1e-6) << "2.3 of 5: tenths are kept";
}

TEST_F(Vst2Host, TextToParameter)
{
  struct Case
  {
    int index;
    const char* text; // null: no text
    VstIntPtr answer;
    double plain; // nan: as before
  } cases[] = {
      {0, "4th", 1, 2},
      {0, "1/2 bar", 1, 4},
      {0, "4TH", 0, NAN},
      {0, "3", 0, NAN},
      {0, "", 0, NAN},
      {0, nullptr, 1, NAN},
      {1, "150", 1, 100},
      {1, "abc", 1, 1},
      {1, " 42xyz", 1, 42},
      {1, "12.5", 1, 12.5},
      {1, "-20", 1, 1},
      {1, nullptr, 1, NAN},
      {1, "nan", 0, NAN},
      {1, "-nan", 0, NAN},
      {4, "4th", 0, NAN},
      {-1, "50", 0, NAN},
  };
  for (const Case& c : cases)
  {
    ASSERT_EQ(1, plug.SetChunk(1, ProgramChunk({0, 30, 50, 100})));
    // The unique_ptr holds either a guarded text or null, so the null cases pass a null ptr
    // through the same call.
    std::unique_ptr<HostText> text(c.text ? new HostText(c.text) : nullptr);
    EXPECT_EQ(c.answer, plug.Dispatch(effString2Parameter, c.index, 0, text ? text->get() : nullptr))
        << c.index << " " << (c.text ? c.text : "(null)");
    std::vector<double> expected = {0, 30, 50, 100};
    // Only cases with a plain value change the expectation, so the cases with indexes 4 and -1
    // (all NAN) never index past the four values.
    if (!std::isnan(c.plain))
      expected[(size_t)c.index] = c.plain;
    EXPECT_EQ(expected, plug.PlainValues()) << c.index << " " << (c.text ? c.text : "(null)");
    if (text)
    {
      EXPECT_EQ("", text->buf.OverrunText());
    }
  }
  // Infinity is no number of the range either way: kept or limited, never stored as it is.
  ASSERT_EQ(1, plug.SetChunk(1, ProgramChunk({0, 30, 50, 100})));
  plug.Dispatch(effString2Parameter, 1, 0, HostText("inf").get());
  // The test accepts either the old 30 or the upper limit 100 for "inf", but never infinity
  // itself.
  double v = plug.PlainValues()[1];
  EXPECT_TRUE(v == 30 || v == 100) << v;
}

TEST_F(Vst2Host, VendorRequestsFitTheirBuffers)
{
  struct Case
  {
    VstInt32 index;
    VstIntPtr value;
    float opt;
    VstIntPtr answer;
    const char* text; // null: the buffer is left alone
  } cases[] = {
      {7, 1, 0.5f, 0xBEEF, "50"},
      {7, 0, 0.4f, 0xBEEF, "4th"},
      {7, 0, 1.0f, 0xBEEF, "1 bar"},
      {7, 3, 0.0f, 0xBEEF, "1"},
      {7, 9, 0.5f, 0xBEEF, nullptr},
      {7, -1, 0.5f, 0xBEEF, nullptr},
      {8, 0, 0.0f, 0xBEEF, nullptr},
      {8, 1, 0.0f, 0, nullptr},
      {8, 9, 0.0f, 0, nullptr},
      {3, 0, 0.0f, 0, nullptr},
  };
  for (const Case& c : cases)
  {
    // Index 7 turns a parameter (value) and a normalised value (opt) into display text: parameter
    // 0 at 0.4 gives "4th", and parameter 3 at 0 gives "1". A parameter out of range still answers
    // 0xBEEF but writes nothing. Index 8 answers 0xBEEF only for value 0 and writes nothing, and
    // other indexes answer 0.
    TextReply r = plug.AskText(effVendorSpecific, c.index, kParamTextSize, c.value, c.opt);
    std::string where = std::to_string(c.index) + "/" + std::to_string(c.value);
    if (c.text)
      ExpectText(r, c.answer, c.text, where);
    else
    {
      EXPECT_EQ(c.answer, r.answer) << where;
      EXPECT_TRUE(r.untouched) << where;
    }
  }
  EXPECT_EQ(0, plug.Dispatch(effVendorSpecific, 7, 1, nullptr, 0.5f));
  // Values far outside the range make long numbers; they must still fit the 8-byte buffer.
  for (float opt : {1e30f, -1e30f, 1e9f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()})
  {
    // Extreme, infinite and NaN values must still produce a terminated text inside the
    // kParamTextSize buffer, with no overrun.
    TextReply r = plug.AskText(effVendorSpecific, 7, kParamTextSize, 1, opt);
    EXPECT_EQ(0xBEEF, r.answer) << opt;
    EXPECT_TRUE(r.terminated) << opt;
    EXPECT_EQ("", r.overrun) << opt;
  }
}

// ---------------------------------------------------------------------------------------------
// Programs

TEST_F(Vst2Host, ProgramNamesFitTheirBuffers)
{
  EXPECT_EQ(0, plug.Dispatch(effGetProgram));
  // The instance has one program named "-". Asking by index answers 1 for slot 0, while asking for
  // the current name answers 0. Slots 5 and -1 answer 0 with an empty, terminated text.
  ExpectText(plug.AskText(effGetProgramName, 0, kProgramNameSize), 0, "-", "current");
  ExpectText(plug.AskText(effGetProgramNameIndexed, 0, kProgramNameSize), 1, "-", "slot 0");
  ExpectText(plug.AskText(effGetProgramNameIndexed, 5, kProgramNameSize), 0, "", "slot 5");
  ExpectText(plug.AskText(effGetProgramNameIndexed, -1, kProgramNameSize), 0, "", "slot -1");
  EXPECT_EQ(0, plug.Dispatch(effGetProgramName, 0, 0, nullptr));
  EXPECT_EQ(0, plug.Dispatch(effSetProgramName, 0, 0, nullptr));

  struct Case
  {
    // The cases run in order and share one instance, so the empty name relies on "Verse" being set
    // just before it. An empty read marks that the name read back is the set name cut to
    // kProgramNameSize - 1 characters.
    std::string set, read;
  } cases[] = {
      {"Verse", "Verse"},
      {"", "Verse"}, // an empty name keeps the old one
      {std::string(23, 'a'), std::string(23, 'a')},
      {std::string(30, 'b'), ""},
      {std::string(300, 'c'), ""},
  };
  for (const Case& c : cases)
  {
    HostText name(c.set);
    EXPECT_EQ(0, plug.Dispatch(effSetProgramName, 0, 0, name.get()));
    // The plug-in must stop reading the name at its terminating zero, inside the guarded buffer.
    EXPECT_EQ("", name.buf.OverrunText()) << c.set.size();
    for (VstInt32 op : {effGetProgramName, effGetProgramNameIndexed})
    {
      TextReply r = plug.AskText(op, 0, kProgramNameSize);
      EXPECT_TRUE(r.terminated) << c.set.size();
      EXPECT_EQ("", r.overrun) << c.set.size();
      EXPECT_EQ(c.read.empty() ? c.set.substr(0, kProgramNameSize - 1) : c.read, r.text) << "a long name is cut";
    }
  }
}

TEST_F(Vst2Host, SetProgramStoresTheCurrentValuesFirst)
{
  // Setting 0 on Lenght gives 1 %. Punch at 0.5 is 1 + 49.5 = 50.5, stored as 51, which gives the
  // values below.
  plug.Set(1, 0.0f);
  plug.Set(3, 0.5f);
  const std::vector<double> now = {2, 1, 50, 51};
  ASSERT_EQ(now, plug.PlainValues());
  for (VstIntPtr program : {(VstIntPtr)7, (VstIntPtr)-1, (VstIntPtr)0})
  {
    // Whatever program number is asked for (7, -1 or 0), the answer is 0, the current program
    // stays 0, the values stay, and slot 0 of the bank then holds them.
    EXPECT_EQ(0, plug.Dispatch(effSetProgram, 0, program)) << program;
    EXPECT_EQ(0, plug.Dispatch(effGetProgram)) << program;
    EXPECT_EQ(now, plug.PlainValues()) << program;
    EXPECT_EQ(BankChunk("-", now), plug.GetChunk(0)) << "slot 0 holds the values now";
  }
}

// ---------------------------------------------------------------------------------------------
// Chunks

TEST_F(Vst2Host, ChunkBytes)
{
  EXPECT_EQ(ProgramChunk(kDefaults), plug.GetChunk(1));
  // Any index other than 0 gives the 40-byte program chunk: an 8-byte header and four doubles.
  EXPECT_EQ(ProgramChunk(kDefaults), plug.GetChunk(5)) << "every index but 0 is the program";
  std::vector<unsigned char> bank = plug.GetChunk(0);
  // 8 header + 4 length + 1 name byte ("-") + 1 + 32 value bytes = 46.
  EXPECT_EQ(46u, bank.size());
  EXPECT_EQ(BankChunk("-", kDefaults), bank);
  // The magic written least significant byte first, then version 0x00010000 as 00 00 01 00.
  const unsigned char head[8] = {0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x01, 0x00};
  ASSERT_GE(bank.size(), 8u);
  EXPECT_EQ(0, std::memcmp(head, bank.data(), 8));

  // 1.0 on Sync. is choice 5 and 0.0 on Smooth is 1 %; the other two keep their defaults.
  plug.Set(0, 1.0f);
  plug.Set(2, 0.0f);
  EXPECT_EQ(ProgramChunk({5, 50, 1, 100}), plug.GetChunk(1));
  plug.Dispatch(effSetProgramName, 0, 0, HostText("Verse").get());
  EXPECT_EQ(BankChunk("Verse", {5, 50, 1, 100}), plug.GetChunk(0));
  // Without a pointer slot, effGetChunk answers 0 for both bank and program.
  EXPECT_EQ(0, plug.Dispatch(effGetChunk, 0, 0, nullptr));
  EXPECT_EQ(0, plug.Dispatch(effGetChunk, 1, 0, nullptr));
}

TEST_F(Vst2Host, ChunksLoadBack)
{
  struct Case
  {
    const char* what;
    VstInt32 index;
    std::vector<unsigned char> bytes;
    std::vector<double> values;
    const char* name; // of slot 0 afterwards
  } cases[] = {
      {"bank", 0, BankChunk("Chorus", {4, 10, 20, 30}), {4, 10, 20, 30}, "Chorus"},
      {"program", 1, ProgramChunk({1, 99, 2, 3}), {1, 99, 2, 3}, "-"},
      {"program without header", 1, Values({}, {3, 5, 6, 7}), {3, 5, 6, 7}, "-"},
      {"bank index without header", 0, Values({}, {3, 5, 6, 8}), {3, 5, 6, 8}, "-"},
      {"bank index, header of version 0", 0, Values(Header(0), {0, 4, 4, 4}), {0, 4, 4, 4}, "-"},
      {"bank with an empty name", 0, BankChunk("", {5, 1, 1, 1}), {5, 1, 1, 1}, ""},
      {"values outside the ranges", 1, ProgramChunk({9, -5, 1000, 0}), {5, 1, 100, 1}, "-"},
  };
  for (const Case& c : cases)
  {
    // A fresh instance per case, so the program name starts as "-" and each load is checked on its
    // own.
    Host h;
    Plugin p;
    ASSERT_TRUE(p.Create(SharedLibrary(), &h));
    std::string overrun;
    // Ranges are enforced on load: in the last case 9 becomes 5, -5 becomes 1, 1000 becomes 100
    // and 0 becomes 1. A bank with no header, or with a header of version 0, is still taken as
    // values.
    EXPECT_EQ(1, p.SetChunk(c.index, c.bytes, &overrun)) << c.what;
    EXPECT_EQ("", overrun) << c.what;
    EXPECT_EQ(c.values, p.PlainValues()) << c.what;
    ExpectText(p.AskText(effGetProgramName, 0, kProgramNameSize), 0, c.name, c.what);
    EXPECT_EQ(BankChunk(c.name, c.values), p.GetChunk(0)) << c.what << ": slot 0 stores what was loaded";
  }

  // A host may hand back the very bytes the plug-in gave it.
  plug.Set(1, 0.0f);
  for (VstInt32 index : {0, 1})
  {
    GuardedArray<void*> slot(1, "chunk pointer");
    VstIntPtr n = plug.Dispatch(effGetChunk, index, 0, slot.data());
    ASSERT_GT(n, 0);
    // The plug-in's own chunk memory is passed straight back as the chunk to load, so loading must
    // cope with reading from the buffer it may be replacing.
    EXPECT_EQ(1, plug.Dispatch(effSetChunk, index, n, slot[0])) << index;
    EXPECT_EQ((std::vector<double>{2, 1, 50, 100}), plug.PlainValues()) << index;
  }
  GuardedArray<void*> slot(1, "chunk pointer");
  VstIntPtr n = plug.Dispatch(effGetChunk, 1, 0, slot.data());
  // 40 = 8 header bytes + 4 doubles.
  ASSERT_EQ(40, n);
  // Skipping the 8-byte header leaves 32 bytes of values alone, the same form as the "program
  // without header" case above.
  EXPECT_EQ(1, plug.Dispatch(effSetChunk, 1, n - 8, static_cast<char*>(slot[0]) + 8))
      << "the values alone, out of the plug-in's own chunk";
  EXPECT_EQ((std::vector<double>{2, 1, 50, 100}), plug.PlainValues());
}

TEST_F(Vst2Host, DamagedChunksAreRefusedWithoutReadingPastThem)
{
  const std::vector<double> start = {3, 40, 60, 80};
  auto inRange = [](const std::vector<double>& v) {
    // The ranges of the plain values: Sync. 0 .. 5, the three percentages 1 .. 100.
    return v.size() == 4 && v[0] >= 0 && v[0] <= 5 && v[1] >= 1 && v[1] <= 100 && v[2] >= 1 && v[2] <= 100 &&
           v[3] >= 1 && v[3] <= 100;
  };
  // Every cut of a valid bank and a valid program: refused, and every value stays in its range.
  const std::vector<unsigned char> bank = BankChunk("-", {1, 2, 3, 4}), program = ProgramChunk({1, 2, 3, 4});
  for (VstInt32 index : {0, 1})
  {
    const std::vector<unsigned char>& whole = index == 0 ? bank : program;
    // Every length from 1 up to one byte short of the whole chunk must be refused with 0. SetChunk
    // copies the bytes into a buffer of exactly that length, so reading one byte past the cut hits
    // the guard page.
    for (size_t len = 1; len < whole.size(); ++len)
    {
      ASSERT_EQ(1, plug.SetChunk(1, ProgramChunk(start)));
      std::string overrun;
      EXPECT_EQ(0, plug.SetChunk(index, std::vector<unsigned char>(whole.begin(), whole.begin() + (long)len), &overrun))
          << index << " cut at " << len;
      EXPECT_EQ("", overrun) << index << " cut at " << len;
      EXPECT_TRUE(inRange(plug.PlainValues())) << index << " cut at " << len;
    }
  }

  // Chunks that load nothing leave every value as it was.
  auto bankWithLength = [](int32_t n) {
    // Header, the given name length, then just three bytes ('a', 'b' and the 1 byte) and 32 value
    // bytes. A length of 40 claims more than the 35 bytes that follow it.
    std::vector<unsigned char> b = Header();
    PutI32(b, n);
    b.insert(b.end(), {'a', 'b', 1});
    return Values(b, {1, 2, 3, 4});
  };
  std::vector<unsigned char> magicOnly(bank.begin(), bank.begin() + 4);
  struct Case
  {
    const char* what;
    VstInt32 index;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"the magic alone", 1, magicOnly},
      {"the magic alone as a bank", 0, magicOnly},
      {"negative name length", 0, bankWithLength(-4)},
      {"huge name length", 0, bankWithLength(0x7FFFFFFF)},
      {"name length past the end", 0, bankWithLength(40)},
  };
  for (const Case& c : cases)
  {
    ASSERT_EQ(1, plug.SetChunk(1, ProgramChunk(start)));
    std::string overrun;
    EXPECT_EQ(0, plug.SetChunk(c.index, c.bytes, &overrun)) << c.what;
    EXPECT_EQ("", overrun) << c.what;
    // A refused program must leave the values exactly as they were. For bank chunks only the
    // ranges are checked.
    if (c.index == 1)
      EXPECT_EQ(start, plug.PlainValues()) << c.what;
    else
      EXPECT_TRUE(inRange(plug.PlainValues())) << c.what;
  }

  // Sizes that are no size, and no bytes at all.
  GuardedBuffer chunk(program.size(), "chunk");
  std::memcpy(chunk.Data(), program.data(), program.size());
  // The buffer holds a valid 40-byte program, but the stated size is negative, 0, 2^40 or
  // INT32_MIN. Each must be refused without reading past the 40 bytes, for bank and program alike.
  for (VstIntPtr size : {(VstIntPtr)-1, (VstIntPtr)0, (VstIntPtr)1 << 40, (VstIntPtr)INT32_MIN, (VstIntPtr)-40})
    for (VstInt32 index : {0, 1})
    {
      ASSERT_EQ(1, plug.SetChunk(1, ProgramChunk(start)));
      EXPECT_EQ(0, plug.Dispatch(effSetChunk, index, size, chunk.Data())) << size;
      EXPECT_EQ("", chunk.OverrunText()) << size;
      EXPECT_EQ(start, plug.PlainValues()) << "size " << size << " index " << index;
    }
  EXPECT_EQ(0, plug.Dispatch(effSetChunk, 1, 40, nullptr));
  EXPECT_EQ(start, plug.PlainValues());

  // Values that are no numbers never reach the parameters; infinite ones are limited to the
  // range, or refused.
  for (double bad : {(double)NAN, (double)INFINITY, -(double)INFINITY})
  {
    ASSERT_EQ(1, plug.SetChunk(1, ProgramChunk(start)));
    // Smooth is a valid 50 in every case and must be taken. The NaNs must never land: they either
    // leave the start values or make the whole chunk refused. Infinities are either refused or
    // limited to the range ends.
    VstIntPtr answer = plug.SetChunk(1, ProgramChunk({bad, bad, 50, bad}));
    std::vector<double> v = plug.PlainValues();
    EXPECT_TRUE(inRange(v)) << bad;
    EXPECT_EQ(50, v[2]) << bad;
    if (std::isnan(bad) || answer == 0)
      EXPECT_TRUE(v[0] == start[0] && v[1] == start[1] && v[3] == start[3]) << bad << " answered " << answer;
    else
      EXPECT_TRUE(v[0] == (bad > 0 ? 5 : 0) && v[1] == (bad > 0 ? 100 : 1) && v[3] == (bad > 0 ? 100 : 1)) << bad;
  }
  std::vector<unsigned char> nanBank = BankChunk("-", {NAN, 2, 3, NAN});
  // The answer is not checked here; whatever the plug-in does with a bank holding NaN, slot 0 must
  // not store it.
  plug.SetChunk(0, nanBank);
  EXPECT_TRUE(inRange(plug.PlainValues()));
  std::vector<unsigned char> stored = plug.GetChunk(0);
  // A bank chunk ends with the four doubles, so the last 32 bytes are the stored values.
  for (size_t at = stored.size() - 32; at < stored.size(); at += 8)
  {
    double d;
    std::memcpy(&d, &stored[at], 8);
    EXPECT_FALSE(std::isnan(d)) << "slot 0 stores no NaN";
  }
}

// ---------------------------------------------------------------------------------------------
// Processing

TEST(Vst2Processing, ReplacingReplacesAddingAddsAndDoublesAgree)
{
  Playback replacing;
  Playback overNoise = replacing;
  overNoise.noiseOver = true;
  Playback adding = overNoise;
  adding.path = Path::Adding;
  Playback doubles;
  doubles.path = Path::Double;
  doubles.noiseOver = true;
  // Replacing over zeros, replacing over noise, adding over noise, and double over noise: all four
  // get the same input noise.
  Played r = Play(replacing), rn = Play(overNoise), a = Play(adding), d = Play(doubles);
  for (const Played* p : {&r, &rn, &a, &d})
    EXPECT_EQ("", p->overrun);
  for (int c = 0; c < 2; ++c)
  {
    EXPECT_EQ(-1, FirstDifference(r.out[(size_t)c], rn.out[(size_t)c])) << "replacing ignores what was there";
    EXPECT_EQ(-1, FirstDifference(r.out[(size_t)c], d.out[(size_t)c])) << "the double path computes the same";
    std::vector<float> sum(r.out[(size_t)c].size());
    // The expected adding result is computed in float, previous content plus the replacing output,
    // so "adding" must match that single-precision sum bit for bit.
    for (size_t i = 0; i < sum.size(); ++i)
      sum[i] = a.before[(size_t)c][i] + r.out[(size_t)c][i];
    EXPECT_EQ(-1, FirstDifference(sum, a.out[(size_t)c])) << "adding adds in single precision";
    EXPECT_LT(Energy(r.out[(size_t)c]), 0.5 * Energy(r.in[(size_t)c])) << "the pulse pulls the level down";
    EXPECT_GT(Energy(r.out[(size_t)c]), 0.001 * Energy(r.in[(size_t)c]));
  }
}

TEST(Vst2Processing, InPlaceAndLongerBlocksGiveTheSameAudio)
{
  struct Case
  {
    const char* what;
    Playback run, reference;
  };
  std::vector<Case> cases;
  for (Path path : {Path::Replacing, Path::Adding, Path::Double})
  {
    // Builds a playback for the current path; the cases compare runs that differ only in in-place
    // use or in the announced block size.
    auto playback = [&](bool inPlace, int announced, int frames) {
      Playback r;
      r.path = path;
      r.inPlace = inPlace;
      r.announced = announced;
      r.frames = frames;
      return r;
    };
    cases.push_back({"in place", playback(true, 512, 512), playback(false, 512, 512)});
    // More frames than announced: the plug-in makes room instead of writing past its buffers.
    cases.push_back({"1500 frames after announcing 64", playback(false, 64, 1500), playback(false, 1500, 1500)});
    // With 0 announced, the first block of 3000 frames is the plug-in's first knowledge of any
    // size.
    cases.push_back({"3000 frames after announcing 0", playback(false, 0, 3000), playback(false, 3000, 3000)});
  }
  for (const Case& c : cases)
  {
    Played got = Play(c.run), want = Play(c.reference);
    EXPECT_EQ("", got.overrun) << c.what << ", path " << (int)c.run.path;
    for (int ch = 0; ch < 2; ++ch)
    {
      // Adding in place adds the processed input to the input itself.
      std::vector<float> expected = want.out[(size_t)ch];
      // In place, the output buffer held the input before the call, so adding in place expects
      // input plus the processed output of the reference.
      if (c.run.inPlace && c.run.path == Path::Adding)
        for (size_t i = 0; i < expected.size(); ++i)
          expected[i] = got.before[(size_t)ch][i] + expected[i];
      EXPECT_EQ(-1, FirstDifference(expected, got.out[(size_t)ch]))
          << c.what << ", path " << (int)c.run.path << ", channel " << ch;
    }
  }
}

TEST_F(Vst2Host, EmptyAndNegativeBlocksTouchNothing)
{
  plug.Start(44100.0, 256);
  // Zero, negative and the most negative frame counts must write nothing. The 16-frame guarded
  // buffers would catch a count read as a huge unsigned number.
  for (VstInt32 frames : {0, -1, -512, INT32_MIN})
  {
    HostBlock<float> b(2, 2, 16);
    HostBlock<double> d(2, 2, 16);
    for (int c = 0; c < 2; ++c)
    {
      b.out[(size_t)c].FillWith(0.75f);
      d.out[(size_t)c].FillWith(0.75);
    }
    plug.effect->processReplacing(plug.effect, b.inPtrs.data(), b.outPtrs.data(), frames);
    plug.effect->process(plug.effect, b.inPtrs.data(), b.outPtrs.data(), frames);
    plug.effect->processDoubleReplacing(plug.effect, d.inPtrs.data(), d.outPtrs.data(), frames);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 16; ++i)
      {
        EXPECT_EQ(0.75f, b.out[(size_t)c][(size_t)i]) << frames;
        EXPECT_EQ(0.75, d.out[(size_t)c][(size_t)i]) << frames;
      }
    EXPECT_EQ("", b.Overruns());
    EXPECT_EQ("", d.Overruns());
  }
}

// A speaker arrangement of `channels` speakers, as long as a host allocates it.
struct Arrangement
{
  GuardedBuffer buf;
  // Sized for exactly `channels` speakers after the header, so a plug-in that reads a speaker
  // beyond numChannels hits the guard page. Only the header fields are written.
  explicit Arrangement(int channels) : buf(off::kArrSpeakers + off::kSpeakerSize * (size_t)channels, "arrangement")
  {
    VstSpeakerArrangement* a = buf.As<VstSpeakerArrangement>();
    a->type = channels == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
    a->numChannels = channels;
  }
  VstSpeakerArrangement* get() const { return buf.As<VstSpeakerArrangement>(); }
};

TEST_F(Vst2Host, MonoOutputLeavesTheSecondHostBufferAlone)
{
  plug.Start(44100.0, 512);
  Arrangement stereoIn(2), monoOut(1);
  EXPECT_EQ(1, plug.Dispatch(effSetSpeakerArrangement, 0, (VstIntPtr)stereoIn.get(), monoOut.get()));
  EXPECT_EQ("", stereoIn.buf.OverrunText());
  EXPECT_EQ("", monoOut.buf.OverrunText());
  EXPECT_EQ(2, plug.effect->numOutputs) << "the record keeps its count";
  GuardedArray<VstSpeakerArrangement*> in(1, "input arrangement slot"), out(1, "output arrangement slot");
  plug.Dispatch(effGetSpeakerArrangement, 0, (VstIntPtr)in.data(), out.data());
  ASSERT_TRUE(out[0]);
  EXPECT_EQ(2, out[0]->numChannels) << "and hands out its own stereo arrangement";

  // At 0.5 beats, between dips, the audio passes unchanged, so any difference on the outputs comes
  // from the plug-in writing there.
  host.script.time = PlayingTime(120.0, 0.5, 44100.0); // between dips: the audio passes as it is
  for (bool adding : {false, true})
  {
    HostBlock<float> b(2, 2, 512);
    for (int i = 0; i < 512; ++i)
    {
      b.in[0][(size_t)i] = NoiseAt(1, i);
      b.in[1][(size_t)i] = NoiseAt(2, i);
      b.out[0][(size_t)i] = NoiseAt(3, i);
      b.out[1][(size_t)i] = NoiseAt(4, i);
    }
    if (adding)
      plug.effect->process(plug.effect, b.inPtrs.data(), b.outPtrs.data(), 512);
    else
      plug.effect->processReplacing(plug.effect, b.inPtrs.data(), b.outPtrs.data(), 512);
    // At least 400 of 512 frames must change on the first output, rather than all of them, so
    // frames where the new value happens to equal the old one do not fail the test.
    int changedFirst = 0;
    for (int i = 0; i < 512; ++i)
    {
      // With a mono output the plug-in must leave the second host buffer exactly as the host
      // filled it, on both the replacing and the adding path.
      EXPECT_EQ(NoiseAt(4, i), b.out[1][(size_t)i]) << "adding " << adding << ", frame " << i;
      changedFirst += b.out[0][(size_t)i] != NoiseAt(3, i);
    }
    EXPECT_GT(changedFirst, 400) << "the first output receives the audio";
    EXPECT_EQ("", b.Overruns());
  }
}

TEST_F(Vst2Host, ArrangementsOfAnyChannelCountAreTakenSafely)
{
  plug.Start(44100.0, 256);
  host.script.time = PlayingTime(120.0, 0.5, 44100.0); // between dips: the audio passes as it is
  struct Case
  {
    int inputs, outputs;
  } cases[] = {{2, 2}, {1, 1}, {0, 0}, {-5, -5}, {7, 7}, {INT32_MIN, 3}, {2, INT32_MIN}};
  for (const Case& c : cases)
  {
    // Buffers hold between 0 and 8 speakers while numChannels states the raw count. For example,
    // {INT32_MIN, 3} gets 0 input speakers and 3 output speakers, so a plug-in that trusts a count
    // beyond the buffer reads into the guard page.
    auto speakers = [](int n) { return (size_t)std::max(0, std::min(n, 8)); };
    GuardedBuffer in(off::kArrSpeakers + off::kSpeakerSize * speakers(c.inputs), "input arrangement");
    GuardedBuffer out(off::kArrSpeakers + off::kSpeakerSize * speakers(c.outputs), "output arrangement");
    in.As<VstSpeakerArrangement>()->type = kSpeakerArrUserDefined;
    in.As<VstSpeakerArrangement>()->numChannels = c.inputs;
    out.As<VstSpeakerArrangement>()->type = kSpeakerArrUserDefined;
    out.As<VstSpeakerArrangement>()->numChannels = c.outputs;
    std::string where = std::to_string(c.inputs) + " in, " + std::to_string(c.outputs) + " out";
    EXPECT_EQ(1, plug.Dispatch(effSetSpeakerArrangement, 0, (VstIntPtr)in.Data(), out.Data())) << where;
    EXPECT_EQ("", in.OverrunText() + out.OverrunText()) << where;
    EXPECT_EQ(2, plug.effect->numInputs);
    EXPECT_EQ(2, plug.effect->numOutputs);

    HostBlock<float> b(2, 2, 256);
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < 256; ++i)
      {
        b.in[(size_t)ch][(size_t)i] = NoiseAt((unsigned)ch, i);
        b.out[(size_t)ch][(size_t)i] = 0.25f;
      }
    plug.effect->processReplacing(plug.effect, b.inPtrs.data(), b.outPtrs.data(), 256);
    EXPECT_EQ("", b.Overruns()) << where;
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < 256; ++i)
      {
        float got = b.out[(size_t)ch][(size_t)i];
        // Outputs at or past the stated output count must stay 0.25: both for {1, 1}'s second
        // channel and for every channel of {2, INT32_MIN}, {0, 0} and {-5, -5}. An output with a
        // matching input passes the noise unchanged. An output without one must only be finite.
        if (ch >= c.outputs)
          ASSERT_EQ(0.25f, got) << where << ": output " << ch << " is not the plug-in's";
        else if (ch < c.inputs)
          ASSERT_EQ(NoiseAt((unsigned)ch, i), got) << where << ": output " << ch << ", frame " << i;
        else
          ASSERT_TRUE(std::isfinite(got)) << where << ": output " << ch << ", frame " << i;
      }
  }
}

// Switching off, a sample rate and a block size start the processing afresh (the envelope of a
// dip is let go); switching on does not. Rates and sizes that are none keep the processing sane.
TEST(Vst2Processing, RequestsThatResetTheProcessing)
{
  struct Case
  {
    const char* what;
    VstInt32 opcode;
    VstIntPtr value;
    float opt;
    int resets; // 1 yes, 0 no, -1 either
  } cases[] = {
      {"switching off", effMainsChanged, 0, 0.0f, 1},
      {"switching on", effMainsChanged, 1, 0.0f, 0},
      {"a sample rate", effSetSampleRate, 0, 48000.0f, 1},
      {"a block size", effSetBlockSize, 256, 0.0f, 1},
      {"an unknown request", 70, 0, 0.0f, 0},
      {"a sample rate of 0", effSetSampleRate, 0, 0.0f, -1},
      {"a negative sample rate", effSetSampleRate, 0, -44100.0f, -1},
      {"a sample rate that is no number", effSetSampleRate, 0, std::numeric_limits<float>::quiet_NaN(), -1},
      {"an infinite sample rate", effSetSampleRate, 0, std::numeric_limits<float>::infinity(), -1},
      {"a block size of 0", effSetBlockSize, 0, 0.0f, -1},
      {"a negative block size", effSetBlockSize, -64, 0.0f, -1},
  };
  for (const Case& c : cases)
  {
    Host h;
    Plugin p;
    ASSERT_TRUE(StartFresh(p, h, 512));
    // Each block feeds a constant 0.5 at the given beat position and returns the first output
    // channel.
    auto block = [&](double ppq) {
      h.script.time = PlayingTime(120.0, ppq, 44100.0);
      HostBlock<float> b(2, 2, 512);
      b.in[0].FillWith(0.5f);
      b.in[1].FillWith(0.5f);
      p.effect->processReplacing(p.effect, b.inPtrs.data(), b.outPtrs.data(), 512);
      EXPECT_EQ("", b.Overruns()) << c.what;
      return std::vector<float>(b.out[0].data(), b.out[0].data() + 512);
    };
    // Ending the first block at 0.49 + 1024/44100 beats, about 0.513, leaves the dip's envelope
    // high as the block ends.
    block(0.49); // the end of a dip: the envelope is high when the block ends
    p.Dispatch(c.opcode, 0, c.value, nullptr, c.opt);
    std::vector<float> after = block(0.6); // no dip here: only a kept envelope lowers the level
    for (float x : after)
      ASSERT_TRUE(std::isfinite(x) && x >= 0.0f && x <= 0.5f) << c.what << ": " << x;
    if (c.resets == 1)
    {
      // A reset lets go of the envelope, so the first frame at 0.6 beats is the input exactly. A
      // kept envelope holds it below half instead.
      EXPECT_EQ(0.5f, after[0]) << c.what;
    }
    else if (c.resets == 0)
    {
      EXPECT_LT(after[0], 0.25f) << c.what;
    }
    // Position 0 is the start of a dip; its last frame must fall below 0.005 whether or not the
    // request reset anything.
    EXPECT_LT(block(0.0)[511], 0.005f) << c.what << ": the next dip comes as before";
  }
}

// The order many hosts use: a speaker arrangement, then a larger block size, then audio. The
// channels taken out by the arrangement must follow the plug-in's resized buffers.
TEST(Vst2Processing, BlockSizeChangeAfterAnArrangementChange)
{
  // 8192 frames, far more than the 512 announced at start. The changed instances switch off, take
  // the new size and switch on after the arrangement; the reference is created with the size from
  // the start.
  const int n = 8192;
  Arrangement mono(1);
  Host hosts[3];
  Plugin changed, changedDouble, reference;
  for (Plugin* p : {&changed, &changedDouble})
  {
    Host& h = hosts[p == &changed ? 0 : 1];
    ASSERT_TRUE(StartFresh(*p, h, 512));
    ASSERT_EQ(1, p->Dispatch(effSetSpeakerArrangement, 0, (VstIntPtr)mono.get(), mono.get()));
    p->Dispatch(effMainsChanged, 0, 0);
    p->Dispatch(effSetBlockSize, 0, n);
    p->Dispatch(effMainsChanged, 0, 1);
  }
  ASSERT_TRUE(StartFresh(reference, hosts[2], n));
  ASSERT_EQ(1, reference.Dispatch(effSetSpeakerArrangement, 0, (VstIntPtr)mono.get(), mono.get()));

  for (int k = 0; k < 3; ++k)
  {
    HostBlock<float> a(2, 2, n), b(2, 2, n);
    HostBlock<double> d(2, 2, n);
    for (int i = 0; i < n; ++i)
    {
      // Only the first input carries noise, and the second outputs are filled with 0.125
      // beforehand, because the mono arrangement must leave them alone.
      a.in[0][(size_t)i] = b.in[0][(size_t)i] = NoiseAt((unsigned)k, i);
      d.in[0][(size_t)i] = (double)NoiseAt((unsigned)k, i);
      a.out[1][(size_t)i] = b.out[1][(size_t)i] = 0.125f;
      d.out[1][(size_t)i] = 0.125;
    }
    for (Host& h : hosts)
      h.script.time = PlayingTime(120.0, k * n * 2.0 / 44100.0, 44100.0);
    changed.effect->processReplacing(changed.effect, a.inPtrs.data(), a.outPtrs.data(), n);
    changedDouble.effect->processDoubleReplacing(changedDouble.effect, d.inPtrs.data(), d.outPtrs.data(), n);
    reference.effect->processReplacing(reference.effect, b.inPtrs.data(), b.outPtrs.data(), n);
    for (int i = 0; i < n; ++i)
    {
      // The float results must equal the reference bit for bit, and the double path's results must
      // equal it once narrowed to float.
      ASSERT_EQ(b.out[0][(size_t)i], a.out[0][(size_t)i]) << "block " << k << " frame " << i;
      ASSERT_EQ(b.out[0][(size_t)i], (float)d.out[0][(size_t)i]) << "block " << k << " frame " << i;
      ASSERT_EQ(0.125f, a.out[1][(size_t)i]) << "block " << k << " frame " << i;
      ASSERT_EQ(0.125, d.out[1][(size_t)i]) << "block " << k << " frame " << i;
    }
    EXPECT_EQ("", a.Overruns());
    EXPECT_EQ("", d.Overruns());
  }
  // Whatever the plug-in wrote went into memory it owns.
  HANDLE heaps[64];
  // GetProcessHeaps may report more heaps than the 64 slots, so the loop stops at 64. HeapValidate
  // checks each heap's own blocks for damage.
  DWORD count = GetProcessHeaps(64, heaps);
  for (DWORD i = 0; i < count && i < 64; ++i)
    EXPECT_TRUE(HeapValidate(heaps[i], 0, nullptr)) << "heap " << i;
}

// ---------------------------------------------------------------------------------------------
// Time queries

TEST_F(Vst2Host, EachBlockAsksForTempoAndTransport)
{
  plug.Start(44100.0, 128);
  for (Path path : {Path::Replacing, Path::Adding, Path::Double})
  {
    host.ClearCalls();
    HostBlock<float> f(2, 2, 128);
    HostBlock<double> d(2, 2, 128);
    if (path == Path::Double)
      plug.effect->processDoubleReplacing(plug.effect, d.inPtrs.data(), d.outPtrs.data(), 128);
    else if (path == Path::Adding)
      plug.effect->process(plug.effect, f.inPtrs.data(), f.outPtrs.data(), 128);
    else
      plug.effect->processReplacing(plug.effect, f.inPtrs.data(), f.outPtrs.data(), 128);
    std::vector<HostCall> calls = host.Calls();
    // Each block makes exactly three host calls, in this order, on all three paths:
    // audioMasterWantMidi, a time request for the tempo, and a time request for position and the
    // rest.
    ASSERT_EQ(3u, calls.size()) << "path " << (int)path;
    EXPECT_EQ(audioMasterWantMidi, calls[0].opcode);
    EXPECT_EQ(audioMasterGetTime, calls[1].opcode);
    EXPECT_EQ(0x400, calls[1].value) << "the tempo";
    EXPECT_EQ(audioMasterGetTime, calls[2].opcode);
    EXPECT_EQ(0x3E00, calls[2].value) << "position, tempo, bars, cycle and signature";
    for (const HostCall& c : calls)
    {
      EXPECT_EQ(plug.effect, c.effect);
      EXPECT_EQ(0, c.index);
      EXPECT_EQ(nullptr, c.ptr);
      EXPECT_EQ(0.0f, c.opt);
    }
  }
}

TEST(Vst2Processing, TheTimeAnswersDecideTheDip)
{
  const VstInt32 all = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
  struct Case
  {
    const char* what;
    bool answer;
    double tempo, ppq;
    VstInt32 flags;
    bool dips;
  } cases[] = {
      {"playing at 120 from the start", true, 120, 0, all, true},
      {"no answer", false, 120, 0, all, false},
      {"tempo 0 marked valid", true, 0, 0, all, false},
      {"negative tempo", true, -120, 0, all, false},
      {"tempo without its flag", true, 120, 0, all & ~kVstTempoValid, false},
      {"only the playing flag", true, 120, 0, kVstTransportPlaying, false},
      {"half way through the beat", true, 120, 0.5, all, false},
      {"three and a half beats in", true, 120, 3.5, all, false},
      {"a position without its flag", true, 120, 0.5, all & ~kVstPpqPosValid, true},
      {"a negative position", true, 120, -0.5, all, true},
      {"stopped, position valid", true, 120, 0, all & ~kVstTransportPlaying, true},
  };
  for (const Case& c : cases)
  {
    Host h;
    Plugin p;
    ASSERT_TRUE(StartFresh(p, h, 512));
    // The flags are overwritten after PlayingTime, so each case controls which fields the plug-in
    // may treat as valid.
    h.script.answerTime = c.answer;
    h.script.time = PlayingTime(c.tempo, c.ppq, 44100.0);
    h.script.time.flags = c.flags;
    HostBlock<float> b(2, 2, 512);
    b.in[0].FillWith(0.5f);
    b.in[1].FillWith(0.5f);
    p.effect->processReplacing(p.effect, b.inPtrs.data(), b.outPtrs.data(), 512);
    // A dip drives the last frame of the block below 0.005. Without one, every frame is exactly
    // the 0.5 input.
    if (c.dips)
      EXPECT_LT(b.out[0][511], 0.005f) << c.what;
    else
      for (int i = 0; i < 512; ++i)
        ASSERT_EQ(0.5f, b.out[0][(size_t)i]) << c.what << ", frame " << i;
    EXPECT_EQ("", b.Overruns());
  }
}

// ---------------------------------------------------------------------------------------------
// Host identification

TEST_F(Vst2Host, OpenAsksTheHostForItsNameAndVersionOnce)
{
  struct Case
  {
    const char* what;
    std::string product;
    size_t fill;
    bool asksVersion;
  } cases[] = {
      {"a name", "vst2host", 0, true},
      {"a known host's name", "REAPER", 0, true},
      {"no name", "", 0, false},
      {"64 bytes without a terminating zero", "", 64, true},
      // The plug-in hands over a 256-byte buffer; a host that fills it all leaves no zero.
      {"the whole 256-byte buffer without a zero", "", 256, true},
  };
  for (const Case& c : cases)
  {
    Host h;
    h.script.product = c.product;
    h.script.productFill = c.fill;
    // A host vendor version of -7 shows that the plug-in's own effGetVendorVersion answer does not
    // depend on what the host answers.
    h.script.vendorVersion = -7;
    Plugin p;
    ASSERT_TRUE(p.Create(SharedLibrary(), &h));
    // Cleared after creation, so only effOpen's calls are counted. With an empty name only the
    // product string is asked; otherwise the vendor version follows it.
    h.ClearCalls();
    EXPECT_EQ(0, p.Dispatch(effOpen)) << c.what;
    std::vector<HostCall> calls = h.Calls();
    // A product name filled without a zero, up to the whole buffer the plug-in hands over, must
    // still lead to the version question and no overrun.
    ASSERT_EQ(c.asksVersion ? 2u : 1u, calls.size()) << c.what;
    EXPECT_EQ(audioMasterGetProductString, calls[0].opcode) << c.what;
    EXPECT_NE(nullptr, calls[0].ptr);
    if (c.asksVersion)
    {
      EXPECT_EQ(audioMasterGetVendorVersion, calls[1].opcode) << c.what;
    }
    h.ClearCalls();
    EXPECT_EQ(0, p.Dispatch(effOpen));
    EXPECT_TRUE(h.Calls().empty()) << c.what << ": asked once per instance";
    EXPECT_EQ(10100, p.Dispatch(effGetVendorVersion));
  }
}

// ---------------------------------------------------------------------------------------------
// MIDI

struct HostEvents
{
  GuardedBuffer list, note, sysex, off, dump;
  // The list has room for exactly four event pointers after its header. The sysex bytes get a
  // buffer of exactly 5, so reading a fifth pointer or a sixth byte hits a guard page.
  HostEvents()
      : list(off::kEventPointers + 4 * sizeof(void*), "event list"), note(sizeof(VstMidiEvent), "MIDI event"),
        sysex(sizeof(VstMidiSysexEvent), "system-exclusive event"), off(sizeof(VstMidiEvent), "MIDI event"),
        dump(5, "system-exclusive bytes")
  {
    VstMidiEvent* n = note.As<VstMidiEvent>();
    n->type = kVstMidiType;
    n->byteSize = sizeof(VstMidiEvent);
    n->deltaFrames = 12;
    // flags, noteLength and the fourth data byte are set only on the incoming note. The echo must
    // carry just status, key and velocity, with every other field zero.
    n->flags = 1;
    n->noteLength = 500;
    const unsigned char on[4] = {0x90, 60, 100, 0x7F};
    std::memcpy(n->midiData, on, 4);
    VstMidiEvent* o = off.As<VstMidiEvent>();
    o->type = kVstMidiType;
    o->byteSize = sizeof(VstMidiEvent);
    o->deltaFrames = 40;
    o->midiData[0] = 0x80;
    o->midiData[1] = 60;
    const unsigned char bytes[5] = {0xF0, 1, 2, 3, 0xF7};
    std::memcpy(dump.Data(), bytes, 5);
    VstMidiSysexEvent* s = sysex.As<VstMidiSysexEvent>();
    s->type = kVstSysExType;
    s->byteSize = sizeof(VstMidiSysexEvent);
    s->deltaFrames = 3;
    s->dumpBytes = 5;
    s->sysexDump = dump.As<char>();
    VstEvents* e = Events();
    e->numEvents = 4;
    void** slots = reinterpret_cast<void**>(list.As<char>() + off::kEventPointers);
    slots[0] = note.Data();
    // A null slot between real events must be skipped, not dereferenced.
    slots[1] = nullptr;
    slots[2] = sysex.Data();
    slots[3] = off.Data();
  }
  VstEvents* Events() const { return list.As<VstEvents>(); }
  std::string Overruns() const
  {
    for (const GuardedBuffer* b : {&list, &note, &sysex, &off, &dump})
      if (b->Overrun())
        return b->OverrunText();
    return "";
  }
};

TEST_F(Vst2Host, IncomingMidiGoesStraightBackToTheHost)
{
  plug.Start(44100.0, 512);
  HostEvents ev;
  host.ClearCalls();
  EXPECT_EQ(1, plug.Dispatch(effProcessEvents, 0, 0, ev.Events()));
  EXPECT_EQ("", ev.Overruns());
  std::vector<HostCall> calls = host.Calls();
  // Each short message goes back as its own audioMasterProcessEvents call with a list of one. The
  // null slot is skipped and the system-exclusive event is not sent.
  ASSERT_EQ(2u, calls.size()) << "the two short messages, not the system-exclusive one";
  struct Want
  {
    VstInt32 delta;
    unsigned char data[4];
  } want[] = {{12, {0x90, 60, 100, 0}}, {40, {0x80, 60, 0, 0}}};
  for (size_t i = 0; i < 2; ++i)
  {
    const HostCall& c = calls[i];
    EXPECT_EQ(audioMasterProcessEvents, c.opcode);
    EXPECT_EQ(plug.effect, c.effect);
    EXPECT_EQ(1, c.numEvents);
    EXPECT_EQ(0, c.eventsReserved);
    EXPECT_TRUE(c.secondEventNull);
    ASSERT_EQ(1u, c.events.size());
    const RecordedEvent& e = c.events[0];
    EXPECT_EQ(kVstMidiType, e.type);
    // 32 is the size of the event the plug-in builds, whatever byteSize the incoming one had.
    EXPECT_EQ(32, e.byteSize);
    EXPECT_EQ(want[i].delta, e.deltaFrames);
    EXPECT_EQ(0, std::memcmp(want[i].data, e.midiData, 4)) << i;
    EXPECT_TRUE(e.otherFieldsZero) << i;
  }

  // A host that refuses the events changes nothing for the request.
  host.script.processEventsAnswer = 0;
  EXPECT_EQ(1, plug.Dispatch(effProcessEvents, 0, 0, ev.Events()));
  host.ClearCalls();
  // A count of 0 or a negative count is accepted (answer 1) but sends nothing back; a null list
  // answers 0.
  for (VstInt32 count : {0, -3})
  {
    ev.Events()->numEvents = count;
    EXPECT_EQ(1, plug.Dispatch(effProcessEvents, 0, 0, ev.Events())) << count;
  }
  EXPECT_TRUE(host.Calls().empty());
  EXPECT_EQ(0, plug.Dispatch(effProcessEvents, 0, 0, nullptr));
  EXPECT_EQ("", ev.Overruns());
}

// ---------------------------------------------------------------------------------------------
// Editor

int EditorWindowsIn(HWND parent)
{
  int n = 0;
  // Walks every direct child of parent with the editor's window class through FindWindowExA, each
  // search starting after the last window found.
  for (HWND w = FindWindowExA(parent, nullptr, "TolvaneWndClass", nullptr); w;
       w = FindWindowExA(parent, w, "TolvaneWndClass", nullptr))
    ++n;
  return n;
}

TEST_F(Vst2Host, EditorOpensInTheHostWindowAndCloses)
{
  HWND a = MakeHostParentWindow(), b = MakeHostParentWindow(40, 40);
  ASSERT_TRUE(a && b);
  // Without a parent window the open answers 0 and makes no window.
  EXPECT_EQ(0, plug.Dispatch(effEditOpen, 0, 0, nullptr)) << "no parent, no window";
  EXPECT_EQ(1, plug.Dispatch(effEditOpen, 0, 0, a));
  PumpMessages();
  ASSERT_EQ(1, EditorWindowsIn(a));
  RECT rc;
  GetClientRect(FindWindowExA(a, nullptr, "TolvaneWndClass", nullptr), &rc);
  EXPECT_EQ(600, rc.right - rc.left);
  EXPECT_EQ(400, rc.bottom - rc.top);
  // A second open into the same window answers 1 and still leaves one editor window there.
  EXPECT_EQ(1, plug.Dispatch(effEditOpen, 0, 0, a)) << "a second open";
  PumpMessages();
  EXPECT_EQ(1, EditorWindowsIn(a));
  EXPECT_EQ(1, plug.Dispatch(effEditOpen, 0, 0, b)) << "an open into another window moves the editor";
  PumpMessages();
  EXPECT_EQ(0, EditorWindowsIn(a));
  EXPECT_EQ(1, EditorWindowsIn(b));
  EXPECT_EQ(0, plug.Dispatch(effEditIdle));
  EXPECT_EQ(1, plug.Dispatch(effEditClose));
  PumpMessages();
  EXPECT_EQ(0, EditorWindowsIn(b));
  // Closing an editor that is already closed still answers 1.
  EXPECT_EQ(1, plug.Dispatch(effEditClose)) << "closing a closed editor";
  // Open again, and close the instance after its editor.
  EXPECT_EQ(1, plug.Dispatch(effEditOpen, 0, 0, a));
  PumpMessages();
  EXPECT_EQ(1, EditorWindowsIn(a));
  EXPECT_EQ(1, plug.Dispatch(effEditClose));
  // The instance is closed after its editor; the pump then lets any pending destruction finish
  // before the count.
  plug.Close();
  PumpMessages();
  EXPECT_EQ(0, EditorWindowsIn(a));
  DestroyWindow(a);
  DestroyWindow(b);
}

// The instance opened (effOpen) with its editor in a new host window: the editor's window, or
// null.
HWND OpenEditorInANewHostWindow(Plugin& plug, HWND* parent)
{
  // The instance is opened first. The answer is null if no host window could be made or the open
  // did not answer 1; otherwise messages are pumped before the editor's child window is looked up.
  plug.Dispatch(effOpen);
  *parent = MakeHostParentWindow();
  if (!*parent || plug.Dispatch(effEditOpen, 0, 0, *parent) != 1)
    return nullptr;
  PumpMessages();
  return FindWindowExA(*parent, nullptr, "TolvaneWndClass", nullptr);
}

TEST_F(Vst2Host, KnobDragIsOneBalancedGesture)
{
  HWND parent = nullptr;
  HWND child = OpenEditorInANewHostWindow(plug, &parent);
  ASSERT_TRUE(child);
  host.ClearCalls();

  // A drag up on the "Lenght" knob (parameter 1, centred at 79, 78).
  PressAndDragTheLengthKnob(child, 40);
  LetGoOfTheLengthKnob(child, 40);
  PumpMessages();
  std::vector<HostCall> gesture;
  // Only begin, automate and end calls are kept, so other host calls made in between (time, MIDI)
  // do not break the order checks.
  for (const HostCall& c : host.Calls())
    if (c.opcode == audioMasterBeginEdit || c.opcode == audioMasterAutomate || c.opcode == audioMasterEndEdit)
      gesture.push_back(c);
  ASSERT_GE(gesture.size(), 3u);
  EXPECT_EQ(audioMasterBeginEdit, gesture.front().opcode);
  EXPECT_EQ(audioMasterEndEdit, gesture.back().opcode);
  int automates = 0;
  for (size_t i = 0; i < gesture.size(); ++i)
  {
    const HostCall& c = gesture[i];
    EXPECT_EQ(1, c.index) << i;
    EXPECT_EQ(plug.effect, c.effect);
    // Each gesture call must come on the test's own thread, the one that sent the mouse messages.
    EXPECT_EQ(GetCurrentThreadId(), c.thread);
    if (i > 0 && i + 1 < gesture.size())
    {
      EXPECT_EQ(audioMasterAutomate, c.opcode) << "one begin and one end around the values";
      EXPECT_GE(c.opt, 0.0f);
      EXPECT_LE(c.opt, 1.0f);
      ++automates;
    }
  }
  EXPECT_GT(automates, 0);
  EXPECT_GT(plug.Get(1), 49.0f / 99.0f) << "dragging up raises the value";
  // The host hears the knob's value; the plug-in keeps it rounded to a whole percent.
  EXPECT_NEAR(gesture[gesture.size() - 2].opt, plug.Get(1), 0.5 / 99 + 1e-6);

  EXPECT_EQ(1, plug.Dispatch(effEditClose));
  DestroyWindow(parent);
}

// The begin and end calls of host gestures, in the order the host heard them.
std::vector<VstInt32> GestureEdges(const Host& h)
{
  std::vector<VstInt32> edges;
  for (const HostCall& c : h.Calls())
    if (c.opcode == audioMasterBeginEdit || c.opcode == audioMasterEndEdit)
      edges.push_back(c.opcode);
  return edges;
}

// Messages of the calling thread for a while (the editor's refresh timer runs every 40 ms).
void PumpFor(int milliseconds)
{
  // The unsigned subtraction is taken modulo 2^32 and read as signed, so the loop still ends
  // correctly if GetTickCount wraps during the wait.
  const DWORD end = GetTickCount() + DWORD(milliseconds);
  while (int(end - GetTickCount()) > 0)
  {
    PumpMessages();
    Sleep(10);
  }
}

// One drag heard as exactly one begin followed by one end.
const std::vector<VstInt32> kOneGesture = {audioMasterBeginEdit, audioMasterEndEdit};

TEST_F(Vst2Host, ClosingTheInstanceMidDragEndsTheGestureWhileTheInstanceIsWhole)
{
  // Hosts close a project or a track with effClose alone, the editor still open.
  HWND parent = nullptr;
  HWND child = OpenEditorInANewHostWindow(plug, &parent);
  ASSERT_TRUE(child);
  host.ClearCalls();
  PressAndDragTheLengthKnob(child);
  // Mid-drag the editor holds the mouse capture; a begin has been sent and no end yet.
  ASSERT_EQ(child, GetCapture()) << "the editor holds the mouse mid-drag";
  ASSERT_EQ(std::vector<VstInt32>{audioMasterBeginEdit}, GestureEdges(host));

  plug.Close();
  // The pump gives any timer or deferred destruction a chance to run after the close; the end must
  // already have reached the host.
  PumpFor(100);
  EXPECT_EQ(kOneGesture, GestureEdges(host)) << "the host hears the end of the drag";
  EXPECT_EQ(0, EditorWindowsIn(parent));
  EXPECT_EQ(nullptr, GetCapture());
  DestroyWindow(parent);
}

TEST_F(Vst2Host, AHostThatClosesTheEditorWhenADragBeginsHearsItsEnd)
{
  HWND parent = nullptr;
  HWND child = OpenEditorInANewHostWindow(plug, &parent);
  ASSERT_TRUE(child);
  host.ClearCalls();

  VstIntPtr closeAnswer = -1;
  // Runs inside the host callback for the first begin only. It closes the editor from within the
  // plug-in's own call, and the -1 guard keeps it from firing again.
  host.script.react = [&](AEffect* e, VstInt32 opcode) {
    if (opcode == audioMasterBeginEdit && closeAnswer == -1)
      closeAnswer = e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
  };
  PressAndDragTheLengthKnob(child);
  LetGoOfTheLengthKnob(child);
  // Cleared before pumping, so no later begin closes the editor again.
  host.script.react = nullptr;
  PumpMessages();
  EXPECT_EQ(1, closeAnswer);
  EXPECT_EQ(kOneGesture, GestureEdges(host));
  EXPECT_EQ(0, EditorWindowsIn(parent));
  EXPECT_EQ(nullptr, GetCapture());

  // Opened again, and the instance closed with it open: one gesture all along, nothing left.
  ASSERT_EQ(1, plug.Dispatch(effEditOpen, 0, 0, parent));
  PumpMessages();
  EXPECT_EQ(1, EditorWindowsIn(parent));
  plug.Close();
  PumpFor(100);
  EXPECT_EQ(kOneGesture, GestureEdges(host));
  EXPECT_EQ(0, EditorWindowsIn(parent));
  DestroyWindow(parent);
}

TEST_F(Vst2Host, AHostThatReopensTheEditorWhenADragEndsGetsOneWindowTheEditorOwns)
{
  HWND parent = nullptr;
  HWND child = OpenEditorInANewHostWindow(plug, &parent);
  ASSERT_TRUE(child);
  host.ClearCalls();
  PressAndDragTheLengthKnob(child);

  // The close ends the drag; the host answers its end by opening the editor again at once.
  VstIntPtr reopenAnswer = -1;
  // Reopens the editor into the same parent from inside the end call, the first time an end
  // arrives.
  auto reopenOnTheEnd = [&](AEffect* e, VstInt32 opcode) {
    if (opcode == audioMasterEndEdit && reopenAnswer == -1)
      reopenAnswer = e->dispatcher(e, effEditOpen, 0, 0, parent, 0.0f);
  };
  host.script.react = reopenOnTheEnd;
  EXPECT_EQ(1, plug.Dispatch(effEditClose));
  host.script.react = nullptr;
  PumpFor(100);
  EXPECT_EQ(1, reopenAnswer);
  EXPECT_EQ(kOneGesture, GestureEdges(host));
  // After the close and the reopen from inside it, exactly one editor window exists. It is a new
  // handle, and the old window no longer exists.
  ASSERT_EQ(1, EditorWindowsIn(parent)) << "exactly the new window";
  HWND reopened = FindWindowExA(parent, nullptr, "TolvaneWndClass", nullptr);
  EXPECT_NE(child, reopened);
  EXPECT_FALSE(IsWindow(child));

  // The new window is the editor's: the next close takes it away, and the class is still there
  // for the next open.
  EXPECT_EQ(1, plug.Dispatch(effEditClose));
  PumpMessages();
  EXPECT_EQ(0, EditorWindowsIn(parent));
  EXPECT_FALSE(IsWindow(reopened));
  // A later open must still succeed, so the window class must still be registered.
  ASSERT_EQ(1, plug.Dispatch(effEditOpen, 0, 0, parent));
  PumpMessages();
  EXPECT_EQ(1, EditorWindowsIn(parent));

  // Reopened once more the same way, then the instance closed: no window outlives it, and its
  // timer reaches nothing afterwards.
  child = FindWindowExA(parent, nullptr, "TolvaneWndClass", nullptr);
  PressAndDragTheLengthKnob(child);
  reopenAnswer = -1;
  host.script.react = reopenOnTheEnd;
  EXPECT_EQ(1, plug.Dispatch(effEditClose));
  host.script.react = nullptr;
  EXPECT_EQ(1, EditorWindowsIn(parent));
  // The instance is closed while the reopened editor is still open. The 200 ms pump spans several
  // 40 ms timer periods, so a timer left behind would fire.
  plug.Close();
  PumpFor(200);
  EXPECT_EQ(0, EditorWindowsIn(parent));
  DestroyWindow(parent);
}

// How a drag's gesture is ended from outside the drag, while the button is still down.
enum class DragEnd
{
  SecondPress, // the right button goes down too (a press while the gesture is open)
  MoveToB,     // the host opens the editor in its other window B (effEditOpen while open)
};

// What the host does when it hears that end (audioMasterEndEdit).
enum class EndAnswer
{
  CloseTheEditor,   // effEditClose
  OpenTheEditorInA, // effEditOpen in A, the window the drag began in
  OpenTheEditorInB, // effEditOpen in the host's other window B
  PressTheSmoothKnob, // the host pumps its queue: a press waiting on another knob arrives
};

// A copy of the library, loaded as a module of its own for one scenario: unloading it at the end
// shows that nothing of ours is left behind that would run its code afterwards.
struct OwnLibraryCopy
{
  // A separate copy per scenario, so unloading it at the end does not touch the shared library.
  Library lib;
  std::string path;

  // The copy's file name: a copy left loaded keeps its file.
  bool Load(const std::string& copyName)
  {
    // CopyOfLibrary gives an empty path on failure, and then nothing is loaded.
    path = CopyOfLibrary(PluginPathFromEnvironment(), copyName.c_str());
    return !path.empty() && lib.Load(path);
  }
  // Unloads the copy when the thread has no more editor windows than `before`; otherwise it stays
  // loaded for the rest of the run (a window whose code is gone would take the whole program down
  // at its next message).
  bool UnloadIfNothingIsLeft(int before)
  {
    if (!lib.module)
      return false;
    // If this thread has more editor windows than before, the handle is forgotten so Library's
    // destructor does not unload it, and the file is kept with it.
    if (EditorWindowsOfThisThread() > before)
    {
      lib.module = nullptr;
      return false;
    }
    // The file is deleted only after the module is unloaded, since Windows keeps a loaded module's
    // file in use.
    lib.Unload();
    DeleteFileA(path.c_str());
    return true;
  }
  // With before = 0, any editor window left on the thread keeps the copy loaded.
  ~OwnLibraryCopy() { UnloadIfNothingIsLeft(0); }
};

TEST(Vst2EditorAnswers, EveryBeginHasItsEndAndTheEditorHasOneWindowWhateverTheHostAnswersAtTheEnd)
{
  struct Case
  {
    const char* name;
    DragEnd end;
    EndAnswer answer;
  } cases[] = {
      {"second press, host closes the editor", DragEnd::SecondPress, EndAnswer::CloseTheEditor},
      {"second press, host opens the editor again in A", DragEnd::SecondPress, EndAnswer::OpenTheEditorInA},
      {"second press, host opens the editor in B", DragEnd::SecondPress, EndAnswer::OpenTheEditorInB},
      {"moved to B, host closes the editor", DragEnd::MoveToB, EndAnswer::CloseTheEditor},
      {"moved to B, host opens the editor in A", DragEnd::MoveToB, EndAnswer::OpenTheEditorInA},
      {"moved to B, host opens the editor in B", DragEnd::MoveToB, EndAnswer::OpenTheEditorInB},
      {"second press, host delivers a press on another knob", DragEnd::SecondPress, EndAnswer::PressTheSmoothKnob},
  };
  // The host's two windows, shared by the cases (a case that leaves a window of ours behind gets
  // the next case two new ones).
  HWND a = nullptr, b = nullptr;
  // The number of editor windows under either host window, used to check that there is never more
  // than one.
  auto ours = [&] { return EditorWindowsIn(a) + EditorWindowsIn(b); };
  int round = 0;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // A case that left a window of ours behind gets two new host windows, so the next case starts
    // from none.
    if (!a || !b || ours() != 0)
    {
      a = MakeHostParentWindow();
      b = MakeHostParentWindow(40, 40);
      ASSERT_TRUE(a && b);
    }
    const int before = EditorWindowsOfThisThread();
    OwnLibraryCopy copy;
    // A numbered file name per case, so each case loads a separate module and one left loaded does
    // not block the next copy.
    ASSERT_TRUE(copy.Load("TolvaneOwnCopy" + std::to_string(++round) + ".dll")) << copy.lib.error;
    Host host;
    Plugin plug;
    ASSERT_TRUE(plug.Create(copy.lib, &host));
    plug.Dispatch(effOpen);
    ASSERT_EQ(1, plug.Dispatch(effEditOpen, 0, 0, a));
    PumpMessages();
    HWND child = FindWindowExA(a, nullptr, kEditorWindowClass, nullptr);
    ASSERT_TRUE(child);
    host.ClearCalls();
    PressAndDragTheLengthKnob(child);
    ASSERT_EQ(std::vector<VstInt32>{audioMasterBeginEdit}, GestureEdges(host));

    // The host answers the first end it hears. The most windows of ours seen at any point:
    int most = ours();
    VstIntPtr answered = -1;
    HWND madeByTheHost = nullptr;
    // Only the first end is answered. The press on the other knob is sent synchronously from
    // inside the end call, so it arrives while the plug-in is still inside its host call.
    host.script.react = [&](AEffect* e, VstInt32 opcode) {
      if (opcode != audioMasterEndEdit || answered != -1)
        return;
      if (c.answer == EndAnswer::CloseTheEditor)
      {
        answered = e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
      }
      else if (c.answer == EndAnswer::PressTheSmoothKnob)
      {
        answered = 1;
        SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(226, 78));
      }
      else
      {
        HWND into = c.answer == EndAnswer::OpenTheEditorInA ? a : b;
        answered = e->dispatcher(e, effEditOpen, 0, 0, into, 0.0f);
        madeByTheHost = FindWindowExA(into, nullptr, kEditorWindowClass, nullptr);
      }
      most = std::max(most, ours());
    };
    // The right button goes down at the Lenght knob with both button flags set, as a second press
    // during the drag. For the move, the editor is opened into B mid-drag.
    if (c.end == DragEnd::SecondPress)
      SendMessageA(child, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(79, 78));
    else
    {
      // A close the host answers with is its last word: the move makes no window and says so.
      const VstIntPtr opened = c.answer == EndAnswer::CloseTheEditor ? 0 : 1;
      // When the host's answer to the end is a close, the open into B must answer 0 and leave no
      // editor window.
      EXPECT_EQ(opened, plug.Dispatch(effEditOpen, 0, 0, b));
      if (!opened)
      {
        EXPECT_EQ(0, ours()) << "the host's close stands";
      }
    }
    most = std::max(most, ours());
    // Both buttons go up over an editor window of ours, where there is one.
    for (HWND parent : {a, b})
      if (HWND under = FindWindowExA(parent, nullptr, kEditorWindowClass, nullptr))
      {
        SendMessageA(under, WM_RBUTTONUP, MK_LBUTTON, MAKELPARAM(79, 60));
        SendMessageA(under, WM_LBUTTONUP, 0, MAKELPARAM(79, 60));
        break;
      }
    host.script.react = nullptr;
    PumpFor(100);
    most = std::max(most, ours());

    // answered is still -1 if no end was ever heard, so this also checks that the end arrived.
    EXPECT_EQ(1, answered);
    // The drag is one gesture and the press that ended it begins none; a press the host delivers
    // in its answer begins one of its own, which the buttons going up end.
    const std::vector<VstInt32> heard =
        c.answer == EndAnswer::PressTheSmoothKnob
            ? std::vector<VstInt32>{audioMasterBeginEdit, audioMasterEndEdit, audioMasterBeginEdit, audioMasterEndEdit}
            : kOneGesture;
    EXPECT_EQ(heard, GestureEdges(host));
    EXPECT_LE(most, 1) << "never more than one editor window";
    if (madeByTheHost)
    {
      EXPECT_TRUE(IsWindow(madeByTheHost)) << "the window the host made is the one kept";
      EXPECT_EQ(1, ours());
    }

    EXPECT_EQ(1, plug.Dispatch(effEditClose));
    PumpMessages();
    EXPECT_EQ(0, ours()) << "after effEditClose";
    plug.Close();
    PumpFor(100);
    EXPECT_EQ(0, ours()) << "after effClose";
    EXPECT_EQ(heard, GestureEdges(host)) << "after effClose";
    EXPECT_EQ(nullptr, GetCapture());
    WNDCLASSA wc;
    // After the last window is gone the editor's window class is no longer registered for the
    // copy's module.
    EXPECT_FALSE(GetClassInfoA(copy.lib.module, kEditorWindowClass, &wc)) << "the window class goes with the last window";

    // No window or timer of ours is left to reach the library's code once it is gone.
    EXPECT_TRUE(copy.UnloadIfNothingIsLeft(before)) << "a window of ours outlives the instance: the library stays loaded";
    // A pump after unloading, so a timer or window of the copy left behind would run into unloaded
    // code here.
    PumpFor(150);
  }
  DestroyWindow(a);
  DestroyWindow(b);
}

// ---------------------------------------------------------------------------------------------
// Modes

std::string TempPath(const char* name)
{
  char tmp[MAX_PATH];
  // The system temporary directory, which GetTempPathA returns with a trailing backslash, so the
  // name is appended directly.
  GetTempPathA(MAX_PATH, tmp);
  return std::string(tmp) + name;
}

TEST(Vst2Modes, RenderPlaysAWavFileThroughTheLibrary)
{
  ASSERT_TRUE(SharedLibrary().vstMain) << SharedLibrary().error;
  std::string in = TempPath("vst2host_in.wav"), out = TempPath("vst2host_out.wav");
  // Stereo and mono files each go through the render mode with a 300-frame block and 8th sync. The
  // output must keep the channel count, the rate and the sample count.
  for (int channels : {2, 1})
  {
    WavData src = ToneWav(channels);
    std::string error;
    ASSERT_TRUE(WriteWavFloat(in, src, error)) << error;
    ASSERT_EQ(0, CallWithArgs(RunRenderCommand, {PluginPathFromEnvironment(), in, out, "--bpm", "120", "--block", "300",
                                                 "--sync", "8th", "--punch", "90"}));
    WavData res;
    ASSERT_TRUE(ReadWav(out, res, error)) << error;
    EXPECT_EQ(channels, res.channels);
    EXPECT_EQ(44100, res.sampleRate);
    ASSERT_EQ(src.samples.size(), res.samples.size());
    EXPECT_LT(WavEnergy(res), 0.9 * WavEnergy(src)) << "the pulse pulls the level down";
    EXPECT_GT(WavEnergy(res), 0.05 * WavEnergy(src));
  }
  // An unknown sync name makes the mode answer 2.
  EXPECT_EQ(2, CallWithArgs(RunRenderCommand, {PluginPathFromEnvironment(), in, out, "--sync", "3rd"}));
  DeleteFileA(in.c_str());
  DeleteFileA(out.c_str());
}

TEST(Vst2Modes, InfoListsTheRecordParametersAndAnswers)
{
  ASSERT_TRUE(SharedLibrary().vstMain) << SharedLibrary().error;
  std::string path = TempPath("vst2host_info.txt");
  // Opened for writing and reading, so the same handle can be rewound and read back after the mode
  // writes to it.
  FILE* f = std::fopen(path.c_str(), "w+");
  ASSERT_TRUE(f);
  ASSERT_EQ(0, RunInfoCommand(PluginPathFromEnvironment().c_str(), f));
  std::rewind(f);
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof(buf), f))
    text += buf;
  std::fclose(f);
  DeleteFileA(path.c_str());
  // 3203334144 is the 0xBEEF0000 can-do answer printed as a positive decimal through %lld; it
  // appears only if the answer is not sign-extended.
  for (const char* want : {"effect:      Tolvane", "vendor:      Skarvel", "'Tlvn'", "version:     10100",
                           "0x1019 editor mono replacing double", "editor:      600 x 400", "Sync.", "Lenght", "4th",
                           "hasCockosExtensions", "3203334144"})
    EXPECT_NE(std::string::npos, text.find(want)) << want << " in\n" << text;
}

} // namespace
