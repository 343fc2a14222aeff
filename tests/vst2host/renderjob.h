#pragma once
// The modes of vst2host for people and scripts.
#include "renderoptions.h"

#include <cstdio>

// render DLL IN.wav OUT.wav [options]: plays a WAV file through the library with a playing host
// transport; prints a message and answers non-zero on failure.
int RunRenderCommand(int argc, char** argv);
// info DLL: identity, flags, parameters, programs and can-do answers, written to out.
int RunInfoCommand(const char* dll, FILE* out);
