#pragma once
// Diagnostic lines of the plug-in (the per-channel lines printed while a float block is bound,
// and the AAX render and registration lines). They all go through one sink, standard output
// unless a test installs its own. Formatting uses a fixed stack buffer: no heap allocation.

#if defined(__clang__)
#define TOLVANE_PRINTF_LIKE(fmtIndex, argIndex) __attribute__((format(printf, fmtIndex, argIndex)))
#elif defined(__GNUC__)
#define TOLVANE_PRINTF_LIKE(fmtIndex, argIndex) __attribute__((format(gnu_printf, fmtIndex, argIndex)))
#else
#define TOLVANE_PRINTF_LIKE(fmtIndex, argIndex)
#endif

// Receives one already formatted piece of text (which carries its own line end when it has one).
typedef void (*TolvaneDiagSink)(const char* text, void* context);

// Installs a sink with its context (null restores standard output); returns the sink it replaced
// and, when previousContext is not null, that sink's context.
TolvaneDiagSink SetTolvaneDiagSink(TolvaneDiagSink sink, void* context, void** previousContext = nullptr);

// Formats (at most 511 characters, longer output is cut) and hands the text to the sink.
void TolvaneDiagPrintf(const char* format, ...) TOLVANE_PRINTF_LIKE(1, 2);
// Hands text that is formatted already to the sink (a line that does not change from block to
// block is formatted once).
void TolvaneDiagWrite(const char* text);
