/*
 * Keeps one handler for failed checks in an atomic pointer, so one thread may install a handler
 * while another reports; the default writes one line to the debugger on Windows and to stderr.
 */
#include "framework/iplugassert.h"

#include <atomic>
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
void DefaultAssertHandler(const char* file, int line, const char* expression)
{
  char text[512];
  // Longer reports are cut to 511 characters.
  snprintf(text, sizeof(text), "assertion failed: %s(%d): %s\n", file ? file : "?", line,
           expression ? expression : "?");
#if defined(_WIN32)
  OutputDebugStringA(text);
#endif
  fputs(text, stderr);
}

std::atomic<TolvaneAssertHandler> gAssertHandler{&DefaultAssertHandler};
}  // namespace

TolvaneAssertHandler SetTolvaneAssertHandler(TolvaneAssertHandler handler)
{
  return gAssertHandler.exchange(handler ? handler : &DefaultAssertHandler);
}

void TolvaneAssertFailed(const char* file, int line, const char* expression)
{
  TolvaneAssertHandler handler = gAssertHandler.load();
  handler(file, line, expression);
}
