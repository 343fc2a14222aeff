#pragma once
// A small host for the plug-in class in tests: sets the plug-in up, plays stereo blocks through
// the core's 64-bit block processing with a transport that advances like a playing host's.
#include <vector>

#include "effect/tolvane.h"

struct TolvaneHost
{
  Tolvane plug{IPlugCreateArgs()};
  double rate = 44100.0;
  double bpm = 120.0;
  double startPpq = 0.0;
  long long framesPlayed = 0;
  bool advance = true; // false: the position stands still (stopped transport)

  void Setup(double sampleRate, int maxBlock)
  {
    rate = sampleRate;
    plug.SetupProcessing(sampleRate, maxBlock);
  }

  // Sets a parameter from a plain value as a host would, between blocks.
  void SetParam(int index, double plain)
  {
    IPlugParameter* p = plug.ParameterAt(index);
    p->SetFromNormalized(p->NormalizeValue(plain));
    plug.HandleParamChange(index, kChangeFromHost);
  }

  double PpqAtBlockStart() const
  {
    return advance ? startPpq + framesPlayed * bpm / (60.0 * rate) : startPpq;
  }

  // Processes frames [at, at + n) of left/right into outLeft/outRight.
  void Play(const double* left, const double* right, double* outLeft, double* outRight, int n)
  {
    plug.SetTempo(bpm);
    plug.SetQuarterNotePosition(PpqAtBlockStart());
    plug.SetPlaying(advance);
    double* ins[2] = {const_cast<double*>(left), const_cast<double*>(right)};
    double* outs[2] = {outLeft, outRight};
    plug.ProcessBlock(ins, 2, outs, 2, n);
    framesPlayed += n;
  }
};
