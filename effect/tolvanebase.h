#pragma once
// Picks the adapter class that Tolvane derives from in this build. The effect library is
// compiled once per adapter with one of the TOLVANE_API_<name> definitions; without one it is
// built on the core's test adapter, which runs without a host.
//
// TOLVANE_BASE_EXTRA_ARGS are the arguments that an adapter's constructor takes after the
// plug-in's fixed description.

#if defined(TOLVANE_API_VST3)
#include "adapters/vst3/iplugvst3.h"
typedef IPlugVST3 TolvaneBase;
#define TOLVANE_BASE_EXTRA_ARGS , 0 /* side-chain channels */
#elif defined(TOLVANE_API_AAX)
#include "adapters/aax/iplugaax.h"
typedef IPlugAAX TolvaneBase;
#define TOLVANE_BASE_EXTRA_ARGS , 0 /* side-chain channels */
#elif defined(TOLVANE_API_VST2)
#include "adapters/vst2/iplugvst.h"
typedef IPlugVST TolvaneBase;
#define TOLVANE_BASE_EXTRA_ARGS
#else
#include "framework/iplugtest.h"
typedef IPlugTest TolvaneBase;
#define TOLVANE_BASE_EXTRA_ARGS
#endif
