// The render and info modes of the host.
#include "renderjob.h"
#include "hostplugin.h"
#include "renderloop.h"

#include <cstring>
#include <string>

using namespace host2;

namespace {

// Normalised value of a plain one: "Sync." is a choice of six (0 .. 5), the others run linearly
// from 1 to 100 percent.
float SyncNormalized(int index) { return (float)(index / 5.0); }
// Maps a plain percentage onto 0 .. 1 linearly from 1 to 100: 1 gives 0, 100 gives 1, and 50 gives
// 49/99, about 0.495. SyncNormalized does the same for the six choices, so index 2 gives 0.4.
float PercentNormalized(double percent) { return (float)((percent - 1.0) / 99.0); }

// Converts the path to Windows form before loading. On failure it prints the library's own error
// after the mode's name ("render" or "info"), and the caller exits with 1.
bool LoadLibraryFor(const char* what, const char* dll, Library& lib)
{
  if (lib.Load(ToWindowsPath(dll)))
    return true;
  std::fprintf(stderr, "%s: %s\n", what, lib.error.c_str());
  return false;
}

} // namespace

// Parses the options and reads the input through BeginRender, then loads the library and creates
// one instance with the scripted host. It starts the instance as a host does, sets the four
// parameters and plays every block through guarded host buffers. Any overrun is reported as a
// failure. Otherwise the instance is switched off and closed before EndRender writes the output
// file.
int RunRenderCommand(int argc, char** argv)
{
  RenderOptions o;
  RenderPaths paths;
  WavData in;
  // Holds the exit code that BeginRender chooses when it stops early, for example on an option it
  // refuses; it is returned as it is.
  int rc = 0;
  if (!BeginRender(argc, argv, "vst2host", o, paths, in, rc))
    return rc;
  Library lib;
  if (!LoadLibraryFor("render", paths.plugin.c_str(), lib))
    return 1;
  Host host;
  // The plug-in asks for this name with audioMasterGetProductString during effOpen, so it must be
  // set before the open below.
  host.script.product = "vst2host";
  Plugin plug;
  if (!plug.Create(lib, &host))
  {
    std::fprintf(stderr, "render: the plug-in could not be created\n");
    return 1;
  }
  // The file's rate is used both for effSetSampleRate and for every time record, so the tempo
  // position agrees with what the plug-in is told.
  const double rate = (double)in.sampleRate;
  // The order is open, sample rate, block size, arrangement, and only then switched on. The
  // plug-in sizes its processing from the rate and block size it knows when it is switched on.
  plug.Dispatch(effOpen);
  plug.Dispatch(effSetSampleRate, 0, 0, nullptr, (float)rate);
  plug.Dispatch(effSetBlockSize, 0, o.block);
  VstSpeakerArrangement arr;
  // Zeroing the record leaves every field not set below at 0. The same record is passed as both
  // the input (in value) and the output (in ptr) arrangement.
  std::memset(&arr, 0, sizeof(arr));
  arr.type = in.channels == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
  arr.numChannels = in.channels;
  plug.Dispatch(effSetSpeakerArrangement, 0, (VstIntPtr)&arr, &arr);
  plug.Dispatch(effMainsChanged, 0, 1);

  // The parameters, normalised, before the first block.
  plug.Set(0, SyncNormalized(RenderSyncIndex(o)));
  plug.Set(1, PercentNormalized(o.length));
  plug.Set(2, PercentNormalized(o.smooth));
  plug.Set(3, PercentNormalized(o.punch));

  // The plug-in always takes two inputs and two outputs; a mono file feeds silence to the second
  // input and leaves the second output aside. Every block goes through host buffers of exactly
  // its length against guard pages.
  std::string overrun;
  // The callback gets the frames rendered so far (done) and this block's length (n). Because the
  // time record is rebuilt before each block, the plug-in's audioMasterGetTime for that block sees
  // the position at its first frame.
  WavData out = RenderInBlocks<float>(in, o.block, [&](int done, int n, float** inputs, float** outputs) {
    host.script.time = PlayingTime(o.bpm, RenderPpqAt(o, done, rate), rate, (double)done);
    // A new block per call, exactly n frames long, so a plug-in that reads or writes past n frames
    // hits a guard page and not the next block's data.
    HostBlock<float> b(2, 2, n);
    for (int c = 0; c < in.channels; ++c)
      std::memcpy(b.in[(size_t)c].data(), inputs[c], sizeof(float) * (size_t)n);
    plug.effect->processReplacing(plug.effect, b.inPtrs.data(), b.outPtrs.data(), n);
    for (int c = 0; c < in.channels; ++c)
      std::memcpy(outputs[c], b.out[(size_t)c].data(), sizeof(float) * (size_t)n);
    // Only the first overrun is kept, so the message names the block where the plug-in first went
    // past a buffer.
    if (overrun.empty())
      overrun = b.Overruns();
  });
  // On an overrun no output file is written and the mode answers 1.
  if (!overrun.empty())
  {
    std::fprintf(stderr, "render: the plug-in %s\n", overrun.c_str());
    return 1;
  }
  plug.Dispatch(effMainsChanged, 0, 0);
  plug.Close();
  return EndRender(paths.output, out);
}

// Creates and opens one instance, then prints its record fields and the answers of the dispatcher
// requests in a fixed order. Text requests go through AskText with the nominal buffer sizes. The
// instance is never switched on and gets no audio.
int RunInfoCommand(const char* dll, FILE* out)
{
  Library lib;
  if (!LoadLibraryFor("info", dll, lib))
    return 1;
  Host host;
  Plugin plug;
  if (!plug.Create(lib, &host))
  {
    std::fprintf(stderr, "info: the plug-in could not be created\n");
    return 1;
  }
  plug.Dispatch(effOpen);
  const AEffect* e = plug.effect;
  // Splits the unique ID from its most significant byte down into four characters plus a
  // terminating zero, so it prints as a four-character code next to its hex value.
  char id[5] = {(char)(e->uniqueID >> 24), (char)(e->uniqueID >> 16), (char)(e->uniqueID >> 8), (char)e->uniqueID, 0};
  std::fprintf(out, "effect:      %s\n", plug.AskText(effGetEffectName, 0, kEffectNameSize).text.c_str());
  std::fprintf(out, "vendor:      %s\n", plug.AskText(effGetVendorString, 0, kVendorTextSize).text.c_str());
  std::fprintf(out, "product:     %s\n", plug.AskText(effGetProductString, 0, kVendorTextSize).text.c_str());
  std::fprintf(out, "unique id:   '%s' (0x%08X), magic 0x%08X\n", id, (unsigned)e->uniqueID, (unsigned)e->magic);
  std::fprintf(out, "version:     %d, vendor version %lld, VST version %lld\n", e->version,
               (long long)plug.Dispatch(effGetVendorVersion), (long long)plug.Dispatch(effGetVstVersion));
  std::fprintf(out, "category:    %lld\n", (long long)plug.Dispatch(effGetPlugCategory));
  std::string flags;
  const std::pair<VstInt32, const char*> names[] = {
      {kFlagHasEditor, "editor"},       {kFlagCanMono, "mono"},         {kFlagCanReplacing, "replacing"},
      {kFlagProgramChunks, "chunks"},   {kFlagIsSynth, "instrument"},   {kFlagCanDoubleReplacing, "double"}};
  for (auto& n : names)
    if (e->flags & n.first)
      flags += std::string(" ") + n.second;
  std::fprintf(out, "flags:       0x%X%s\n", (unsigned)e->flags, flags.c_str());
  std::fprintf(out, "channels:    %d in, %d out; latency %d; tail %lld\n", e->numInputs, e->numOutputs,
               e->initialDelay, (long long)plug.Dispatch(effGetTailSize));
  // effEditGetRect writes a pointer to the plug-in's own rectangle into rect. The size is printed
  // only when the request answers non-zero and the pointer is set.
  ERect* rect = nullptr;
  if (plug.Dispatch(effEditGetRect, 0, 0, &rect) && rect)
    std::fprintf(out, "editor:      %d x %d\n", rect->right - rect->left, rect->bottom - rect->top);
  std::fprintf(out, "parameters:  %d\n", e->numParams);
  for (int i = 0; i < e->numParams; ++i)
    std::fprintf(out, "  %d %-8s %-8s %-4s normalised %.6f\n", i, plug.AskText(effGetParamName, i, kParamTextSize).text.c_str(),
                 plug.AskText(effGetParamDisplay, i, kParamTextSize).text.c_str(),
                 plug.AskText(effGetParamLabel, i, kParamTextSize).text.c_str(), (double)plug.Get(i));
  std::fprintf(out, "programs:    %d, current %lld\n", e->numPrograms, (long long)plug.Dispatch(effGetProgram));
  for (int i = 0; i < e->numPrograms; ++i)
    std::fprintf(out, "  %d %s\n", i, plug.AskText(effGetProgramNameIndexed, i, kProgramNameSize).text.c_str());
  std::fprintf(out, "can do:\n");
  // Each query is sent as a plain C string. The const_cast only fits the dispatcher's void*
  // parameter, and the answer is printed as a 64-bit number, so an answer with the top bit of 32
  // set shows as a positive value.
  for (const char* q : {"receiveVstTimeInfo", "sendVstEvents", "sendVstMidiEvent", "receiveVstEvents",
                        "receiveVstMidiEvent", "bypass", "offline", "midiProgramNames", "hasCockosExtensions",
                        "hasCockosViewAsConfig"})
    std::fprintf(out, "  %-22s %lld\n", q, (long long)plug.Dispatch(effCanDo, 0, 0, const_cast<char*>(q)));
  plug.Close();
  return 0;
}
