#pragma once
// Wall-clock milliseconds for the test hosts' measure modes.
#include <chrono>

inline double HostNowMs()
{
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
