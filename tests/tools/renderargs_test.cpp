// The numeric arguments of the tools and the render options that tolvane-render and the three
// test hosts share: each option's range, the strict reading of numbers, the refusals' messages.
#include "tools/common/numberarg.h"
#include "tools/common/renderargs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{

TEST(NumberArg, TakesOnlyAWholeDecimalNumberInRange)
{
  struct Case
  {
    const char* text;
    double lo, hi;
    bool whole;
    bool ok;
    double value;
  } cases[] = {
      {"6", 0, 600, false, true, 6},
      {"0", 0, 600, false, true, 0},
      {"600", 0, 600, false, true, 600},
      {"2.5", 0, 600, false, true, 2.5},
      {".5", 0, 600, false, true, 0.5},
      {"1e2", 0, 600, false, true, 100},
      {"-3", -10, 10, false, true, -3},
      {"+3", -10, 10, false, true, 3},
      {"abc", 0, 600, false, false, 0},
      {"", 0, 600, false, false, 0},
      {"6s", 0, 600, false, false, 0},
      {" 6", 0, 600, false, false, 0},
      {"6 ", 0, 600, false, false, 0},
      {"0x10", 0, 600, false, false, 0},
      {"nan", 0, 600, false, false, 0},
      {"inf", 0, 1e308, false, false, 0},
      {"1e999", 0, 1e308, false, false, 0},
      {"600.001", 0, 600, false, false, 0},
      {"-0.001", 0, 600, false, false, 0},
      {"48000", 8000, 384000, true, true, 48000},
      {"48000.5", 8000, 384000, true, false, 0},
      // Below the smallest normal double: the tiny number it is, or 0, never "not a number".
      {"1e-320", -1e9, 1e9, false, true, 1e-320},
      {"-1e-320", -1e9, 1e9, false, true, -1e-320},
      {"1e-400", -1e9, 1e9, false, true, 0},
      {"1e-320", 0, 600, true, false, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    double v = -12345;
    EXPECT_EQ(c.ok, ParseNumberArg(c.text, c.lo, c.hi, c.whole, v));
    EXPECT_EQ(c.ok ? c.value : -12345, v) << "a refused text leaves the value as it was";
  }
  double unused = 0;
  EXPECT_FALSE(ParseNumberArg(nullptr, 0, 1, false, unused));
  EXPECT_EQ("seconds: \"abc\" is not a number from 0 to 600", NumberArgError("seconds", "abc", 0, 600, false));
  EXPECT_EQ("--block: \"1.5\" is not a whole number from 1 to 65536", NumberArgError("--block", "1.5", 1, 65536, true));
}

// Calls ParseRenderArgs on a list of arguments.
RenderArgs Parse(std::vector<std::string> args, RenderOptions& o, std::vector<std::string>& paths, std::string& error)
{
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(&a[0]);
  return ParseRenderArgs((int)argv.size(), argv.data(), o, paths, error);
}

// Every numeric option's range, as the usage texts state it: a change to the table must change
// this too.
struct Range
{
  const char* name;
  double lo, hi;
  bool whole;
  double RenderOptions::*number;
  int RenderOptions::*integer;
  bool stepped; // a fraction is taken rounded to a whole number
};
const Range kRanges[] = {
    {"--bpm", 1, 999, false, &RenderOptions::bpm, nullptr, false},
    {"--ppq", -1e9, 1e9, false, &RenderOptions::ppq, nullptr, false},
    {"--block", 1, 65536, true, nullptr, &RenderOptions::block, false},
    {"--length", 1, 100, false, &RenderOptions::length, nullptr, true},
    {"--smooth", 1, 100, false, &RenderOptions::smooth, nullptr, true},
    {"--punch", 1, 100, false, &RenderOptions::punch, nullptr, true},
};

std::string Num(double v)
{
  char text[64];
  std::snprintf(text, sizeof(text), "%.17g", v);
  return text;
}

TEST(RenderArgs, EachNumericOptionTakesItsRangeAndNothingElse)
{
  for (const Range& r : kRanges)
  {
    SCOPED_TRACE(r.name);
    const double step = r.whole ? 1.0 : (r.hi - r.lo) * 1e-6;
    struct Value
    {
      std::string text;
      bool ok;
    } values[] = {
        {Num(r.lo), true},
        {Num(r.hi), true},
        {Num((r.lo + r.hi) / 2 - (r.whole ? 0.5 : 0)), true},
        {Num(r.lo - step), false},
        {Num(r.hi + step), false},
        {"abc", false},
        {"", false},
        {"12abc", false},
        {"nan", false},
    };
    for (const Value& v : values)
    {
      SCOPED_TRACE(v.text);
      RenderOptions o;
      std::vector<std::string> paths;
      std::string error;
      const RenderArgs got = Parse({"in.wav", r.name, v.text, "out.wav"}, o, paths, error);
      EXPECT_EQ(v.ok ? RenderArgs::Ok : RenderArgs::Error, got) << error;
      if (v.ok)
      {
        const double given = std::stod(v.text);
        EXPECT_EQ(r.stepped ? std::round(given) : given, r.integer ? (double)(o.*r.integer) : o.*r.number);
        EXPECT_EQ((std::vector<std::string>{"in.wav", "out.wav"}), paths);
      }
      else
      {
        // The message names the option, the value and the range.
        EXPECT_NE(std::string::npos, error.find(r.name)) << error;
        EXPECT_NE(std::string::npos, error.find("\"" + v.text + "\"")) << error;
        EXPECT_NE(std::string::npos, error.find("from " + Num(r.lo) + " to " + Num(r.hi))) << error;
        EXPECT_EQ(RenderOptions().bpm, o.bpm);
      }
    }
  }
}

TEST(RenderArgs, TheTableAndTheUsageTextStateTheSameRanges)
{
  const std::string help = RenderOptionsHelp();
  for (const Range& r : kRanges)
  {
    SCOPED_TRACE(r.name);
    const RenderOptionSpec* option = nullptr;
    for (const RenderOptionSpec& s : kRenderOptionSpecs)
      if (std::strcmp(s.name, r.name) == 0)
        option = &s;
    ASSERT_NE(nullptr, option);
    EXPECT_EQ(r.lo, option->lo);
    EXPECT_EQ(r.hi, option->hi);
    EXPECT_EQ(r.whole, option->whole);
    EXPECT_EQ(r.stepped, option->stepped);
    const size_t line = help.find(std::string("  ") + r.name + " ");
    ASSERT_NE(std::string::npos, line) << help;
    const std::string text = help.substr(line, help.find('\n', line) - line);
    EXPECT_NE(std::string::npos, text.find(Num(r.lo) + " to " + Num(r.hi))) << text;
  }
  for (const char* sync : kRenderSyncTexts)
    EXPECT_NE(std::string::npos, help.find(std::string("\"") + sync + "\"")) << help;
}

// The percents step in whole numbers in the plug-in: a fraction is rounded once, here, as the
// parameter rounds it (a half away from zero), so every program hands the plug-in the same
// whole value, whether it sets a plain value, a normalised one or a saved state.
TEST(RenderArgs, PercentsAreRoundedToTheWholeNumbersTheParametersStepIn)
{
  const struct Case
  {
    const char* option;
    const char* text;
    double taken;
  } cases[] = {
      {"--length", "33.3", 33}, {"--length", "33.5", 34}, {"--smooth", "1.49", 1}, {"--smooth", "99.5", 100},
      {"--punch", "66.7", 67},  {"--punch", "100", 100},   {"--bpm", "33.3", 33.3}, {"--ppq", "0.5", 0.5},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.option) + " " + c.text);
    RenderOptions o;
    std::vector<std::string> paths;
    std::string error;
    ASSERT_EQ(RenderArgs::Ok, Parse({c.option, c.text}, o, paths, error)) << error;
    const double taken = std::strcmp(c.option, "--length") == 0   ? o.length
                         : std::strcmp(c.option, "--smooth") == 0 ? o.smooth
                         : std::strcmp(c.option, "--punch") == 0  ? o.punch
                         : std::strcmp(c.option, "--bpm") == 0    ? o.bpm
                                                                  : o.ppq;
    EXPECT_EQ(c.taken, taken);
  }
}

// Every render program hands the plug-in the same position at every block start: the AAX host
// reports whole ticks (1/960000 quarter note) and the plug-in divides them, so the position the
// others report is that quotient of the nearest tick. Checked where a block start falls between
// ticks: "8th dot" at 44.1 kHz, blocks of 7 and 128 frames.
TEST(RenderTransport, EveryBlockStartIsTheNearestWholeTickInEveryProgram)
{
  for (int block : {7, 128})
    for (double ppq : {0.0, 0.1, 3.25})
    {
      SCOPED_TRACE(testing::Message() << "block " << block << ", from " << ppq);
      RenderOptions o;
      std::vector<std::string> paths;
      std::string error;
      ASSERT_EQ(RenderArgs::Ok, Parse({"--sync", "8th dot", "--block", std::to_string(block)}, o, paths, error));
      o.ppq = ppq;
      int offGrid = 0;
      for (long long done = 0; done < 44100 * 4; done += block)
      {
        const double exactTicks = (ppq + (double)done * o.bpm / (60.0 * 44100.0)) * 960000.0;
        const long long ticks = RenderTicksAt(o, done, 44100.0);
        // What the plug-in computes from the AAX host's ticks, and what the others report.
        const double fromTicks = (double)ticks / 960000.0, reported = RenderPpqAt(o, done, 44100.0);
        if (fromTicks != reported || std::fabs((double)ticks - exactTicks) > 0.5 + 1e-6)
          ++offGrid;
      }
      EXPECT_EQ(0, offGrid) << "block starts whose reported position is not the nearest tick";
    }
}

// A command line, what parsing it gives, the paths it leaves (when Ok), a part of the message,
// and the --ppq it sets (when given; the tempo then stays at its default).
struct ParseCase
{
  std::vector<std::string> args;
  RenderArgs result;
  std::vector<std::string> paths;
  const char* error;
  std::optional<double> ppq = std::nullopt;
};

void ExpectParses(const std::vector<ParseCase>& cases)
{
  for (const ParseCase& c : cases)
  {
    std::string line;
    for (const std::string& a : c.args)
      line += a + " ";
    SCOPED_TRACE(line);
    RenderOptions o;
    std::vector<std::string> paths;
    std::string error;
    EXPECT_EQ(c.result, Parse(c.args, o, paths, error)) << error;
    if (c.result == RenderArgs::Ok)
    {
      EXPECT_EQ(c.paths, paths);
      if (c.ppq)
      {
        EXPECT_EQ(*c.ppq, o.ppq);
        EXPECT_EQ(RenderOptions().bpm, o.bpm);
      }
    }
    EXPECT_NE(std::string::npos, error.find(c.error)) << error;
  }
}

TEST(RenderArgs, SyncTextsPathsHelpAndMalformedCommandLines)
{
  ExpectParses({
      {{"dll", "in", "out", "--bpm", "128", "--ppq", "3.5", "--block", "64", "--sync", "1/2 bar"},
       RenderArgs::Ok, {"dll", "in", "out"}, ""},
      {{"--sync", "8th dot", "in", "--punch", "42", "out"}, RenderArgs::Ok, {"in", "out"}, ""},
      {{"in", "out"}, RenderArgs::Ok, {"in", "out"}, ""},
      {{"--sync", "3rd", "in", "out"}, RenderArgs::Error, {}, "--sync: \"3rd\" is not one of \"8th\""},
      {{"--sync", "4TH", "in", "out"}, RenderArgs::Error, {}, "\"4TH\""},
      {{"in", "out", "--bpm"}, RenderArgs::Error, {}, "--bpm needs a value"},
      {{"--colour", "red", "in", "out"}, RenderArgs::Error, {}, "unknown option --colour"},
      {{"in", "--help", "out"}, RenderArgs::Help, {}, ""},
      {{"-h"}, RenderArgs::Help, {}, ""},
  });
  RenderOptions o;
  std::vector<std::string> paths;
  std::string error;
  ASSERT_EQ(RenderArgs::Ok, Parse({"--sync", "1 bar", "--block", "256"}, o, paths, error));
  EXPECT_EQ(5, RenderSyncIndex(o));
  EXPECT_EQ(256, o.block);
}

// "--" ends the options: every argument after it is a path, whatever it starts with. Before it,
// an argument that starts with "-" is an option (a lone "-" is a path, which each program
// refuses with its own message), so a misspelt option or "-v" is never taken for a file name;
// the value of an option is its value, even one that starts with "-".
TEST(RenderArgs, DashArgumentsAreOptionsUntilTheEndOfOptions)
{
  ExpectParses({
      {{"in", "-x.wav"}, RenderArgs::Error, {}, "unknown option -x.wav", 0},
      {{"-v", "in", "out"}, RenderArgs::Error, {}, "unknown option -v", 0},
      {{"in", "out", "--version"}, RenderArgs::Error, {}, "unknown option --version", 0},
      {{"in", "out", "-H"}, RenderArgs::Error, {}, "unknown option -H", 0},
      {{"in", "--", "-x.wav"}, RenderArgs::Ok, {"in", "-x.wav"}, "", 0},
      {{"--", "-x.wav", "out"}, RenderArgs::Ok, {"-x.wav", "out"}, "", 0},
      {{"in", "--", "--help", "-h"}, RenderArgs::Ok, {"in", "--help", "-h"}, "", 0},
      {{"--", "--bpm", "5"}, RenderArgs::Ok, {"--bpm", "5"}, "", 0},
      {{"--ppq", "2", "--", "in", "--", "--ppq"}, RenderArgs::Ok, {"in", "--", "--ppq"}, "", 2},
      {{"in", "out", "--"}, RenderArgs::Ok, {"in", "out"}, "", 0},
      {{"-", "out"}, RenderArgs::Ok, {"-", "out"}, "", 0},
      {{"--", "in", "-"}, RenderArgs::Ok, {"in", "-"}, "", 0},
      {{"--ppq", "-4", "in", "out"}, RenderArgs::Ok, {"in", "out"}, "", -4},
      {{"in", "--ppq", "-0.5", "out"}, RenderArgs::Ok, {"in", "out"}, "", -0.5},
      {{"--ppq", "-h", "in", "out"}, RenderArgs::Error, {}, "--ppq: \"-h\" is not a number", 0},
      {{"--sync", "--", "in", "out"}, RenderArgs::Error, {}, "--sync: \"--\" is not one of", 0},
      {{"-h", "--", "in"}, RenderArgs::Help, {}, "", 0},
  });
}

} // namespace
