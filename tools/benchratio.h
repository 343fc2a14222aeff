#pragma once
// The adapter benchmarks' report: the console report on standard error, then one line with the
// ratio of the adapter's block path to the core's. Each benchmark is run in several repetitions
// and compared by its median, which keeps a busy machine's outliers out of the ratio.
#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace benchratio
{
class MedianReporter : public benchmark::ConsoleReporter
{
public:
  MedianReporter() : ConsoleReporter(OO_None) {}
  std::map<std::string, double> mSeconds;
  void ReportRuns(const std::vector<Run>& runs) override
  {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && run.iterations > 0)
        mSeconds[run.run_name.function_name] = run.real_accumulated_time / double(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
};

// Registers the two benchmarks (the core's path first), runs them and prints
// "<what> / core: <ratio> (medians: ...)".
inline int Run(int argc, char** argv, void (*core)(benchmark::State&), void (*adapter)(benchmark::State&),
               const char* what, const char* block)
{
  benchmark::RegisterBenchmark("core", core)->MinTime(0.5)->Repetitions(7)->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark(what, adapter)->MinTime(0.5)->Repetitions(7)->ReportAggregatesOnly(true);
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double c = reporter.mSeconds["core"], a = reporter.mSeconds[what];
  if (c > 0.0 && a > 0.0)
    std::cerr << what << " / core: " << a / c << " (medians: " << a * 1e6 << " us against " << c * 1e6 << " us per "
              << block << ")" << std::endl;
  benchmark::Shutdown();
  return 0;
}
} // namespace benchratio
