#include "framework/iplugdiag.h"
TolvaneDiagSink SetTolvaneDiagSink(TolvaneDiagSink, void*, void**) { return nullptr; }
void TolvaneDiagPrintf(const char*, ...) {}
