#pragma once
// The render mode: plays a WAV file through the library with a playing host transport.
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

// args: DLL IN.wav OUT.wav [options]; prints a message and answers non-zero on failure.
int RunRenderCommand(int argc, char** argv);
// Parses the options after the three paths; false with a message on a bad option.
bool ParseRenderOptions(int argc, char** argv, RenderOptions& o, std::string& error);
