#include "framework/iplugbase.h"
HostKind HostKindFromName(const char*) { return kHostOther; }
void IPlugBase::SetHost(const char*, int) {}
