#pragma once
// A scripted VST 2.4 host: it loads the library through its exports, creates instances through
// the entry point, answers the plug-in's host calls from a script and records every one of them.
#include "guardedbuffer.h"
#include "hostabi.h"
#include "hostwin.h"

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

namespace host2 {

// One event of an audioMasterProcessEvents call, copied while the call lasted.
struct RecordedEvent
{
  VstInt32 type = 0, byteSize = 0, deltaFrames = 0, flags = 0;
  unsigned char midiData[4] = {0, 0, 0, 0};
  bool otherFieldsZero = false; // every field not named above is 0
  std::vector<unsigned char> sysex;
};

// One call the plug-in made to the host.
struct HostCall
{
  AEffect* effect = nullptr;
  VstInt32 opcode = 0, index = 0;
  VstIntPtr value = 0;
  void* ptr = nullptr;
  float opt = 0.0f;
  DWORD thread = 0;
  // audioMasterProcessEvents: the list as it arrived.
  VstInt32 numEvents = 0;
  VstIntPtr eventsReserved = 0;
  bool secondEventNull = false;
  std::vector<RecordedEvent> events;
};

// What the host answers.
struct HostScript
{
  bool answerTime = true; // false: audioMasterGetTime answers null
  VstTimeInfo time{};     // answered from a record against a guard page
  std::string product = "vst2host";
  size_t productFill = 0; // not 0: that many 'x' bytes and no terminating zero instead of product
  VstIntPtr vendorVersion = 10100;
  VstIntPtr processLevel = kVstProcessLevelRealtime;
  VstIntPtr processEventsAnswer = 1;
  VstIntPtr sampleRate = 44100, blockSize = 512;
  std::vector<std::pair<std::string, VstIntPtr>> canDo = {
      {"sendVstEvents", 1}, {"sendVstMidiEvent", 1}, {"sendVstTimeInfo", 1}, {"receiveVstEvents", 1},
      {"receiveVstMidiEvent", 1}, {"sizeWindow", 0}, {"supplyIdle", 1}};
  // Runs for every call, once it is recorded and before it is answered, on the plug-in's
  // thread: a host that calls back into the plug-in from inside one of its calls.
  std::function<void(AEffect* effect, VstInt32 opcode)> react;
};

// A time record of a playing transport: tempo and position valid, 4/4.
VstTimeInfo PlayingTime(double tempo, double ppq, double rate, double samplePos = 0.0);

class Host
{
public:
  HostScript script;

  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  std::vector<HostCall> Calls() const;
  void ClearCalls();
  // Calls with this opcode so far.
  int Count(VstInt32 opcode) const;
  // The plug-in's host callback: finds the host of the effect (or the one creating it on this
  // thread) and answers for it.
  static VstIntPtr Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

  // Instances this host answers for.
  static void Register(AEffect* effect, Host* host);
  static void Unregister(AEffect* effect);
  // The host answering calls made on this thread while an instance is being created.
  static Host*& Creating();

private:
  VstIntPtr Answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

  mutable std::mutex mLock;
  std::vector<HostCall> mCalls;
  GuardedBuffer mTime;
};

// Calls that reached the callback for an effect no host knows.
int StrayHostCalls();

struct Library
{
  HMODULE module = nullptr;
  PluginMainProc vstMain = nullptr; // "VSTPluginMain"
  PluginMainProc legacyMain = nullptr; // "main"
  std::string error;

  bool Load(const std::string& path);
  void Unload();
  ~Library() { Unload(); }
};

// A text the plug-in wrote into a host buffer of a nominal size (filled with 'U' beforehand).
struct TextReply
{
  VstIntPtr answer = 0;
  std::string text;       // up to the terminating zero, or the whole buffer without one
  bool terminated = false;
  bool untouched = false; // the plug-in wrote nothing
  std::string overrun;    // how the plug-in went past the end, or ""
};

// One instance. The host callback is the scripted host's, or null.
class Plugin
{
public:
  AEffect* effect = nullptr;
  Host* host = nullptr;

  Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  ~Plugin() { Close(); }

  // Creates the instance through VSTPluginMain (or "main"); with a host it is registered for it.
  bool Create(Library& lib, Host* h, bool throughLegacyMain = false);
  // effClose, then forgets the record.
  void Close();

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
  float Get(VstInt32 index) { return effect->getParameter(effect, index); }
  void Set(VstInt32 index, float value) { effect->setParameter(effect, index, value); }
  // effOpen, sample rate, block size, switched on: what a host does before audio.
  void Start(double rate, int block);

  // A dispatcher request that writes a text into ptr, with a buffer of exactly `size` bytes.
  TextReply AskText(VstInt32 opcode, VstInt32 index, size_t size, VstIntPtr value = 0, float opt = 0.0f);
  // effGetChunk: a copy of the bytes (empty for an answer of 0).
  std::vector<unsigned char> GetChunk(VstInt32 index);
  // effSetChunk with a copy of bytes in a buffer of exactly their size; an overrun is described
  // in *overrun.
  VstIntPtr SetChunk(VstInt32 index, const std::vector<unsigned char>& bytes, std::string* overrun = nullptr);
  // The plain parameter values, read from the program chunk.
  std::vector<double> PlainValues();
};

// The library named by TOLVANE_VST2_DLL, as a Windows path.
std::string PluginPathFromEnvironment();

// Host channel buffers of exactly `frames` samples each, and pointer lists of exactly as many
// entries as channels, all against guard pages.
template <class T> struct HostBlock
{
  std::vector<GuardedArray<T>> in, out;
  GuardedArray<T*> inPtrs, outPtrs;
  int frames = 0;

  HostBlock(int inputs, int outputs, int n)
      : inPtrs((size_t)inputs, "input pointer list"), outPtrs((size_t)outputs, "output pointer list"), frames(n)
  {
    for (int c = 0; c < inputs; ++c)
    {
      in.emplace_back((size_t)n, ("input " + std::to_string(c)).c_str());
      inPtrs[(size_t)c] = in.back().data();
    }
    for (int c = 0; c < outputs; ++c)
    {
      out.emplace_back((size_t)n, ("output " + std::to_string(c)).c_str());
      outPtrs[(size_t)c] = out.back().data();
    }
  }
  // The first overrun of any of the buffers, or "".
  std::string Overruns() const
  {
    for (auto* list : {&in, &out})
      for (auto& a : *list)
        if (a.Buffer().Overrun())
          return a.Buffer().OverrunText();
    for (auto* p : {&inPtrs, &outPtrs})
      if (p->Buffer().Overrun())
        return p->Buffer().OverrunText();
    return "";
  }
};

} // namespace host2
