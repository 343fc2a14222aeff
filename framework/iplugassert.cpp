#include "framework/iplugassert.h"
TolvaneAssertHandler SetTolvaneAssertHandler(TolvaneAssertHandler) { return nullptr; }
void TolvaneAssertFailed(const char*, int, const char*) {}
