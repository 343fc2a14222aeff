#pragma once
// The effect written down plainly, frame by frame, for the tests to compare the plug-in with:
// the cycle from tempo and position at each block start, then per frame the cycle index, the
// pulse, the envelope and the gain, and the two level histories' peak trackers with every level
// they hand on.
#include <cmath>
#include <random>
#include <vector>

inline std::vector<double> Noise(size_t n, unsigned seed, double amplitude = 1.0)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-amplitude, amplitude);
  std::vector<double> v(n);
  for (double& x : v)
    x = dist(rng);
  return v;
}

struct ReferenceModel
{
  int rate = 44100;
  double sync = 2, length = 50, smooth = 50, punch = 100;
  double envelope = 0.0;
  double inPeak = 0.0, outPeak = 0.0;
  int inCount = 0, outCount = 0;
  int perBar = 0;
  // The levels handed to the input and the output history, in order.
  std::vector<double> inLevels, outLevels;

  static int Nearest(double v) { return static_cast<int>(std::round(v)); }

  // One sample of the left channel: it raises the bar's peak; the sample after perBar counted
  // ones completes the bar, which hands on twice its peak.
  void Track(double sample, double& peak, int& count, std::vector<double>& levels) const
  {
    const double x = std::fabs(sample);
    if (x > peak)
      peak = x;
    if (count < perBar)
      ++count;
    else
    {
      levels.push_back(2 * peak);
      peak = 0.0;
      count = 0;
    }
  }

  void Block(const double* l, const double* r, double* ol, double* orr, int n, double bpm, double ppq)
  {
    static const int kSixteenths[] = {2, 3, 4, 6, 8, 16};
    if (ppq <= 0)
      ppq = 0;
    const double beats = kSixteenths[static_cast<int>(sync)] * 0.25;
    const int sixteenthFrames = Nearest(rate * (60 / (bpm * 4)));
    perBar = Nearest(sixteenthFrames * 128.0 / 600);
    const double frequency = 1 / ((60 / bpm) * beats);
    const int period = Nearest(rate * (1 / frequency));
    const double q = ppq / beats;
    int position = Nearest(period * (q - static_cast<int>(q)));
    const double duty = ((length / 100 * 0.8) * 100 + 10) / 100;
    const int threshold = Nearest(period * duty);
    const double attack = std::exp(-1.0 / (rate * 0.001));
    const double release = std::exp(-1 / (rate * ((smooth / 100) * 200 / 1000)));
    const double depth = (punch - 1) / 99;
    for (int i = 0; i < n; ++i)
    {
      const double left = l[i], right = r[i];
      Track(left, inPeak, inCount, inLevels);
      int index;
      if (position == 0)
      {
        position = 1;
        index = 0;
      }
      else if (++position > period)
      {
        position = 0;
        index = 0;
      }
      else
        index = position;
      const double level = index < threshold ? 1.0 : 0.0;
      const double x = std::fabs(level * depth);
      const double c = x > envelope ? attack : release;
      envelope = (1 - c) * x + envelope * c;
      ol[i] = left * (1 - envelope);
      orr[i] = right * (1 - envelope);
      Track(ol[i], outPeak, outCount, outLevels);
    }
  }
};
