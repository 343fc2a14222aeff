#include "framework/iplugdiag.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace
{
void StdoutSink(const char* text, void*)
{
  fputs(text, stdout);
}

// The sink and its context change together; a test installs them before the code under test runs.
std::atomic<TolvaneDiagSink> gSink{&StdoutSink};
std::atomic<void*> gSinkContext{nullptr};
}  // namespace

TolvaneDiagSink SetTolvaneDiagSink(TolvaneDiagSink sink, void* context, void** previousContext)
{
  if (previousContext) *previousContext = gSinkContext.load();
  gSinkContext.store(sink ? context : nullptr);
  return gSink.exchange(sink ? sink : &StdoutSink);
}

void TolvaneDiagPrintf(const char* format, ...)
{
  char text[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (n < 0) return;
  gSink.load()(text, gSinkContext.load());
}

void TolvaneDiagWrite(const char* text)
{
  if (text) gSink.load()(text, gSinkContext.load());
}
