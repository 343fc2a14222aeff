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
// `integer`, or (--sync) one of the "Sync." texts. A `stepped` option is a parameter that steps
// in whole percents: a fraction in its range is taken rounded to the nearest whole number (a
// half away from zero), as the parameter rounds it, once here, so that every program hands the
// plug-in the same whole value whichever way it sets the parameter.
struct RenderOptionSpec
{
  const char* name;    // "--bpm"
  const char* meaning; // "tempo in beats per minute"
  double lo, hi;
  bool whole;
  double RenderOptions::*number;
  int RenderOptions::*integer;
  bool syncText;
  bool stepped;
};
extern const RenderOptionSpec kRenderOptionSpecs[7];

enum class RenderArgs
{
  Ok,
  Help, // -h or --help: print the usage to standard output and end with 0
  Error
};

// Reads the options (each "--name value", anywhere among the other arguments) into o; every
// argument that is not an option goes to `paths`, in order. Before "--", every argument that
// starts with "-" is an option (but a lone "-", a path that each program refuses itself); after
// it, every argument is a path. The value of an option is the argument after it, whatever it
// starts with ("--ppq -4"). Error with a message naming the option and its range for an unknown
// option, a missing or refused value.
RenderArgs ParseRenderArgs(int argc, char* const* argv, RenderOptions& o, std::vector<std::string>& paths,
                           std::string& error);

// The lines that describe the options, their ranges and defaults, for a usage text.
std::string RenderOptionsHelp();
// The "Sync." index of o.sync (0 for a text that is not known).
int RenderSyncIndex(const RenderOptions& o);
// The transport of every render program plays from o.ppq at o.bpm and reports its position in
// whole ticks of 1/960000 quarter note, the finest position an AAX host can give: the nearest
// tick to the exact position. The native tool, vst3host and vst2host report
// RenderPpqAt = ticks / 960000 as a quarter-note position, aaxhost the ticks themselves, from
// which the plug-in computes the same quarter-note position: all four render programs hand the
// plug-in the same position at every block start, whatever the block size.
constexpr long long kRenderTicksPerQuarter = 960000;
// The position of a frame in ticks.
long long RenderTicksAt(const RenderOptions& o, long long frame, double sampleRate);
// The quarter-note position of a frame: (double)RenderTicksAt / kRenderTicksPerQuarter.
double RenderPpqAt(const RenderOptions& o, long long frame, double sampleRate);
