#pragma once
// The options of every render program: tolvane-render and the test hosts' render modes
// (vst3host, vst2host and aaxhost "render"). One table holds each option's name, meaning and
// range; the parser and the usage text are made from it, so the programs take the same options
// with the same ranges.
#include <string>
#include <vector>

struct RenderOptions
{
  double bpm = 120.0;
  double ppq = 0.0;
  int block = 512;
  std::string sync = "4th";
  double length = 50.0;
  double smooth = 50.0;
  double punch = 100.0;
};

// The "Sync." texts in index order.
extern const char* const kRenderSyncTexts[6];

// One option: a number from lo to hi (a whole one when `whole`) that goes to `number` or
// `integer`, or (--sync) one of the "Sync." texts.
struct RenderOptionSpec
{
  const char* name;    // "--bpm"
  const char* meaning; // "tempo in beats per minute"
  double lo, hi;
  bool whole;
  double RenderOptions::*number;
  int RenderOptions::*integer;
  bool syncText;
};
extern const RenderOptionSpec kRenderOptionSpecs[7];

enum class RenderArgs
{
  Ok,
  Help, // -h or --help: print the usage to standard output and end with 0
  Error
};

// Reads the options (each "--name value", anywhere among the other arguments) into o; every
// argument that is not an option goes to `paths`, in order. Error with a message naming the
// option and its range for an unknown option, a missing or refused value.
RenderArgs ParseRenderArgs(int argc, char* const* argv, RenderOptions& o, std::vector<std::string>& paths,
                           std::string& error);

// The lines that describe the options, their ranges and defaults, for a usage text.
std::string RenderOptionsHelp();
// The "Sync." index of o.sync (0 for a text that is not known).
int RenderSyncIndex(const RenderOptions& o);
// The quarter-note position of a frame: the transport plays from o.ppq at o.bpm.
double RenderPpqAt(const RenderOptions& o, long long frame, double sampleRate);
