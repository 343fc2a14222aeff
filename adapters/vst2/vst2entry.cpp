/*
 * Creates a Tolvane instance for a VST2 host through IPlugVST::CreateEffect; a failed allocation
 * gives null instead of throwing.
 */
#include "adapters/vst2/vst2entry.h"

#include <new>

#include "effect/tolvane.h"

namespace
{
IPlugVST* MakeTolvane(IPlugCreateArgs args)
{
  return new (std::nothrow) Tolvane(args);
}
}  // namespace

AEffect* CreateTolvaneEffect(audioMasterCallback hostCallback)
{
  return IPlugVST::CreateEffect(MakeTolvane, hostCallback);
}
