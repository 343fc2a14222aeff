// ProcessAudio through the core's 64-bit block path, in ns per stereo frame, next to its floor:
// the envelope recursion alone over the same number of frames, the one step whose frames
// depend on each other. Also the decayed-envelope and silent cases, which must not be slower
// than the normal case, and the interleaved path that outputs overlapping the inputs take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "effect/tolvane.h"

namespace
{
constexpr double kRate = 44100.0;

struct Bench
{
  Tolvane plug{IPlugCreateArgs()};
  std::vector<double> l, r, ol, orr;
  int block;
  long long played = 0;

  Bench(int blockFrames, bool silent) : block(blockFrames)
  {
    plug.SetupProcessing(kRate, blockFrames);
    plug.SetTempo(120.0);
    plug.SetPlaying(true);
    l.resize(blockFrames);
    r.resize(blockFrames);
    ol.resize(blockFrames);
    orr.resize(blockFrames);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (int i = 0; i < blockFrames; ++i)
    {
      l[i] = silent ? 0.0 : dist(rng);
      r[i] = silent ? 0.0 : dist(rng);
    }
  }

  void SetParam(int index, double plain)
  {
    IPlugParameter* p = plug.ParameterAt(index);
    p->SetFromNormalized(p->NormalizeValue(plain));
    plug.HandleParamChange(index, kChangeFromHost);
  }

  void Block()
  {
    double* ins[2] = {l.data(), r.data()};
    double* outs[2] = {ol.data(), orr.data()};
    Block(ins, outs);
  }

  void Block(double** ins, double** outs)
  {
    plug.SetQuarterNotePosition(played * 120.0 / (60.0 * kRate));
    plug.ProcessBlock(ins, 2, outs, 2, block);
    played += block;
  }

  void Run(benchmark::State& state)
  {
    Run(state, [this] { Block(); });
  }

  template <class PlayBlock>
  void Run(benchmark::State& state, PlayBlock&& playBlock)
  {
    for (auto _ : state)
    {
      playBlock();
      benchmark::DoNotOptimize(ol.data());
      benchmark::ClobberMemory();
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
};

void BM_ProcessAudio(benchmark::State& state)
{
  Bench b(static_cast<int>(state.range(0)), false);
  b.Run(state);
}

// "Punch" 1 % after ten seconds of decay: the envelope has decayed below the normal range.
// With "Smooth" at 1 % (2 ms) it gets there within the ten seconds; at 50 % it is still normal.
void BM_ProcessAudioDecayed(benchmark::State& state)
{
  Bench b(static_cast<int>(state.range(0)), false);
  b.SetParam(kParamSmooth, static_cast<double>(state.range(1)));
  for (long long f = 0; f < static_cast<long long>(kRate); f += b.block)
    b.Block(); // ducking at full depth first
  b.SetParam(kParamPunch, 1);
  for (long long f = 0; f < 10 * static_cast<long long>(kRate); f += b.block)
    b.Block();
  state.SetLabel(b.plug.mDucker.mEnvelope == 0.0 ? "envelope 0" : "envelope > 0");
  b.Run(state);
}

// Each output starting three tenths of a block into its channel's input: the interleaved path.
// The host's copy of the block into its buffers is part of the figure.
void BM_ProcessAudioOverlapping(benchmark::State& state)
{
  Bench b(static_cast<int>(state.range(0)), false);
  const int n = b.block;
  std::vector<double> shared(4 * static_cast<size_t>(n));
  double* ins[2] = {&shared[0], &shared[2 * n]};
  double* outs[2] = {&shared[n * 3 / 10], &shared[2 * n + n * 3 / 10]};
  b.Run(state, [&] {
    std::copy(b.l.begin(), b.l.end(), ins[0]);
    std::copy(b.r.begin(), b.r.end(), ins[1]);
    b.Block(ins, outs);
  });
}

void BM_ProcessAudioSilence(benchmark::State& state)
{
  Bench b(static_cast<int>(state.range(0)), true);
  for (long long f = 0; f < 10 * static_cast<long long>(kRate); f += b.block)
    b.Block();
  b.Run(state);
}

// The gain stage's per-frame processing alone on an interleaved block.
void BM_GainStageFrames(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  Vennick v;
  v.SetProcessRate(44100);
  v.mReleaseCoef = std::exp(-1.0 / (kRate * 0.1));
  v.mDepth = 1.0;
  v.mPulse.mCyclePeriod = 22050;
  v.mPulse.mDutyCycle = 0.5;
  std::vector<double> frames(2 * n, 0.5);
  int sinceRefill = 0;
  for (auto _ : state)
  {
    v.ProcessFrames(frames.data(), n);
    benchmark::DoNotOptimize(frames.data());
    benchmark::ClobberMemory();
    // The gain keeps shrinking the same samples: start again before they get anywhere near the
    // subnormal range.
    if (++sinceRefill == 16)
    {
      std::fill(frames.begin(), frames.end(), 0.5);
      sinceRefill = 0;
    }
  }
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * n * 1e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The floor: the envelope recursion of the gain stage alone, fed with the pulse's levels, in
// the same form as the gain stage runs it.
void BM_EnvelopeFloor(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  const double attack = std::exp(-1.0 / (kRate * 0.001));
  const double release = std::exp(-1.0 / (kRate * 0.1));
  // 120 BPM "4th" with "Lenght" 50 at full depth: 11025 high frames in a 22051-frame cycle.
  std::vector<double> x(22051), attackIn(22051), releaseIn(22051);
  for (int i = 0; i < 22051; ++i)
  {
    x[i] = i < 11025 ? 1.0 : 0.0;
    attackIn[i] = (1.0 - attack) * x[i];
    releaseIn[i] = (1.0 - release) * x[i];
  }
  double envelope = 0.0;
  int at = 0;
  for (auto _ : state)
  {
    if (at + n > 22051)
      at = 0;
    const double* px = x.data() + at;
    const double* pa = attackIn.data() + at;
    const double* pr = releaseIn.data() + at;
    for (int i = 0; i < n; ++i)
      envelope = Vennick::NextEnvelope(envelope, px[i], pa[i], pr[i], attack, release);
    benchmark::DoNotOptimize(envelope);
    at += n;
  }
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * n * 1e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same recursion decaying below the normal range without flush-to-zero: what the effect
// would pay without it.
void BM_EnvelopeFloorSubnormal(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  const double release = std::exp(-1.0 / (kRate * 0.002));
  const double start = 1e-320;
  double envelope = start;
  for (auto _ : state)
  {
    envelope = start;
    for (int i = 0; i < n; ++i)
      envelope = Vennick::NextEnvelope(envelope, 0.0, 0.0, 0.0, 0.97, release);
    benchmark::DoNotOptimize(envelope);
  }
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * n * 1e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_EnvelopeFloor)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_GainStageFrames)->Arg(512);
BENCHMARK(BM_ProcessAudio)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_ProcessAudioOverlapping)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_ProcessAudioDecayed)->Args({512, 1})->Args({512, 50});
BENCHMARK(BM_ProcessAudioSilence)->Arg(512);
BENCHMARK(BM_EnvelopeFloorSubnormal)->Arg(512);

BENCHMARK_MAIN();
