#pragma once
// The start and the end of every test host's render mode. The options are tolvane-render's
// (tools/common/renderargs.h: one table and one parser for all of them).
#include "wavfile.h"

#include "tools/common/renderargs.h"

#include <cstdio>
#include <string>

// Prints "usage: HOST render DLL IN.wav OUT.wav [options]" and the options to `to`.
void PrintRenderUsage(const char* host, FILE* to = stderr);

// The paths of a render command.
struct RenderPaths
{
  std::string plugin, input, output;
};

// The start of every host's render mode, args = DLL IN.wav OUT.wav [options] (an option may
// stand anywhere among the paths): reads the options and the input file (mono or stereo), and
// checks that the output is neither the input nor the plug-in and that the result fits a WAV
// file, all before anything is written. True to go on; else false, after a message, with the
// exit code: 2 for a usage error (an output that is an input is one), 1 otherwise, 0 after
// --help.
bool BeginRender(int argc, char** argv, const char* host, RenderOptions& o, RenderPaths& paths, WavData& in,
                 int& exitCode);
// Writes the result; prints a message and answers 1 on failure, else 0.
int EndRender(const std::string& path, const WavData& out);
