#pragma once
// The options every test host's render mode takes (the same as tolvane-render's), and the host
// transport they describe.
#include "wavfile.h"

#include <string>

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

// Parses the options that follow the three paths; false with a message on a bad option.
bool ParseRenderOptions(int argc, char** argv, RenderOptions& o, std::string& error);
// The "Sync." index of o.sync (0 for a text that is not known).
int RenderSyncIndex(const RenderOptions& o);
// Prints "usage: HOST render DLL IN.wav OUT.wav [options]" to stderr.
void PrintRenderUsage(const char* host);
// The quarter-note position of a frame: the transport plays from o.ppq at o.bpm.
double RenderPpqAt(const RenderOptions& o, long long frame, double sampleRate);

// The start of every host's render mode, args = DLL IN.wav OUT.wav [options]: reads the options
// and the input file (mono or stereo). Answers 0, or prints a message and answers the exit code
// (2 for a usage error, 1 otherwise).
int BeginRender(int argc, char** argv, const char* host, RenderOptions& o, WavData& in);
// Writes the result; prints a message and answers 1 on failure, else 0.
int EndRender(const char* path, const WavData& out);
