#pragma once
// The render mode: plays a WAV file through the plug-in with a playing host transport.
#include "renderoptions.h"

// args: DLL IN.wav OUT.wav [options]; prints a message and answers non-zero on failure.
int RunRenderCommand(int argc, char** argv);
