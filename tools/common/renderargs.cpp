// The render options of tolvane-render and the test hosts.
#include "tools/common/renderargs.h"

#include "tools/common/numberarg.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// A text's position in this table is the index RenderSyncIndex answers, so reordering it changes
// what every caller of that index gets.
const char* const kRenderSyncTexts[6] = {"8th", "8th dot", "4th", "4th dot", "1/2 bar", "1 bar"};

// Each row gives lo, hi and whole to ParseNumberArg and has exactly one destination: a double
// member, an int member, or the sync text (whose 0 to 0 range is never read). The last flag rounds
// the value before it is stored.
const RenderOptionSpec kRenderOptionSpecs[7] = {
    {"--bpm", "tempo in beats per minute", 1, 999, false, &RenderOptions::bpm, nullptr, false, false},
    {"--ppq", "quarter-note position at the start", -1e9, 1e9, false, &RenderOptions::ppq, nullptr, false, false},
    {"--block", "frames per block", 1, 65536, true, nullptr, &RenderOptions::block, false, false},
    {"--sync", "\"Sync.\"", 0, 0, false, nullptr, nullptr, true, false},
    {"--length", "\"Lenght\" in percent", 1, 100, false, &RenderOptions::length, nullptr, false, true},
    {"--smooth", "\"Smooth\" in percent", 1, 100, false, &RenderOptions::smooth, nullptr, false, true},
    {"--punch", "\"Punch\" in percent", 1, 100, false, &RenderOptions::punch, nullptr, false, true},
};

namespace
{
// Exact, case-sensitive match on the option's name; nullptr sends the caller to its "unknown
// option" error.
const RenderOptionSpec* FindSpec(const char* name)
{
  for (const RenderOptionSpec& s : kRenderOptionSpecs)
    if (std::strcmp(s.name, name) == 0)
      return &s;
  return nullptr;
}

// Gives "\"8th\", \"8th dot\", \"4th\", \"4th dot\", \"1/2 bar\" or \"1 bar\"" for messages and
// help.
std::string SyncChoices()
{
  std::string text;
  for (int i = 0; i < 6; ++i)
    text += std::string(i == 0 ? "" : i == 5 ? " or " : ", ") + "\"" + kRenderSyncTexts[i] + "\"";
  return text;
}

// On any refusal `o` is left untouched and only `error` is set. A stepped value is rounded, so
// "--length 33.6" stores 34. The int cast is exact because "--block" is whole.
bool SetOption(const RenderOptionSpec& s, const char* value, RenderOptions& o, std::string& error)
{
  if (s.syncText)
  {
    for (const char* t : kRenderSyncTexts)
      if (std::strcmp(t, value) == 0)
      {
        o.sync = value;
        return true;
      }
    error = std::string(s.name) + ": \"" + value + "\" is not one of " + SyncChoices();
    return false;
  }
  double v = 0;
  if (!ParseNumberArg(value, s.lo, s.hi, s.whole, v))
  {
    error = NumberArgError(s.name, value, s.lo, s.hi, s.whole);
    return false;
  }
  if (s.integer)
    o.*s.integer = (int)v;
  else
    o.*s.number = s.stepped ? std::round(v) : v;
  return true;
}
} // namespace

// Scanning starts at argv[0], so the caller passes the arguments without the program's name.
// Options and paths may mix, and a repeated option keeps its last value. Help or the first error
// ends the scan, ignoring what follows.
RenderArgs ParseRenderArgs(int argc, char* const* argv, RenderOptions& o, std::vector<std::string>& paths,
                           std::string& error)
{
  bool options = true; // until "--"
  for (int i = 0; i < argc; ++i)
  {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0)
    {
      options = false;
      continue;
    }
    // A lone "-" is a path, which each program refuses with its own message.
    if (!options || arg[0] != '-' || arg[1] == '\0')
    {
      paths.push_back(arg);
      continue;
    }
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0)
      return RenderArgs::Help;
    const RenderOptionSpec* s = FindSpec(arg);
    if (!s)
    {
      error = std::string("unknown option ") + arg + " (a path that starts with \"-\" goes after \"--\")";
      return RenderArgs::Error;
    }
    // The next argument is taken as the value even when it starts with "-", as in "--ppq -4".
    if (i + 1 >= argc)
    {
      error = std::string(arg) + " needs a value";
      return RenderArgs::Error;
    }
    if (!SetOption(*s, argv[++i], o, error))
      return RenderArgs::Error;
  }
  return RenderArgs::Ok;
}

std::string RenderOptionsHelp()
{
  const RenderOptions defaults;
  std::string text;
  for (const RenderOptionSpec& s : kRenderOptionSpecs)
  {
    char line[256];
    if (s.syncText)
      std::snprintf(line, sizeof(line), "  %-8s TEXT  %s: %s (default \"%s\")\n", s.name, s.meaning, SyncChoices().c_str(),
                    defaults.sync.c_str());
    else
      std::snprintf(line, sizeof(line), "  %-8s N     %s, %s%.10g to %.10g%s (default %.10g)\n", s.name, s.meaning,
                    s.whole ? "a whole number from " : "", s.lo, s.hi,
                    s.stepped ? ", rounded to a whole number" : "",
                    s.integer ? (double)(defaults.*s.integer) : defaults.*s.number);
    text += line;
  }
  char line[128];
  std::snprintf(line, sizeof(line), "  %-8s       %s\n", "--",
                "ends the options: the arguments after it are paths, even one that starts with \"-\"");
  text += line;
  return text;
}

// Falls back to 0 for a text not in the table, though SetOption only ever stores one from it.
int RenderSyncIndex(const RenderOptions& o)
{
  for (int i = 0; i < 6; ++i)
    if (o.sync == kRenderSyncTexts[i])
      return i;
  return 0;
}

// The position is rounded to whole ticks. For example, ppq 0 at 120 bpm and 44100 Hz reaches 2
// quarters, or 2 * kRenderTicksPerQuarter ticks, at frame 44100.
long long RenderTicksAt(const RenderOptions& o, long long frame, double sampleRate)
{
  const double tpq = (double)kRenderTicksPerQuarter;
  return std::llround(o.ppq * tpq + (double)frame * o.bpm * tpq / (60.0 * sampleRate));
}

// The result is therefore a whole number of ticks, off from the exact position by at most half a
// tick.
double RenderPpqAt(const RenderOptions& o, long long frame, double sampleRate)
{
  // As the plug-in computes it from the ticks an AAX host reports.
  return (double)RenderTicksAt(o, frame, sampleRate) / (double)kRenderTicksPerQuarter;
}
