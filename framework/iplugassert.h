#pragma once
// Consistency checks of the framework. A failed check reports the source file, the line and
// the text of the failed expression through one replaceable handler and then carries on.
// The checks are left out of the AAX build (TOLVANE_API_AAX).

typedef void (*TolvaneAssertHandler)(const char* file, int line, const char* expression);

// Installs a handler (null restores the default one) and returns the one it replaced.
TolvaneAssertHandler SetTolvaneAssertHandler(TolvaneAssertHandler handler);

// Called by TOLVANE_ASSERT on a failed check; hands the failure to the current handler.
void TolvaneAssertFailed(const char* file, int line, const char* expression);

#if defined(TOLVANE_API_AAX)
// The expression is still seen by the compiler (no unused-variable warnings) but never evaluated.
#define TOLVANE_ASSERT(expr) ((void)sizeof(!(expr)))
#else
#define TOLVANE_ASSERT(expr) \
  ((expr) ? (void)0 : TolvaneAssertFailed(__FILE__, __LINE__, #expr))
#endif
