// Tolvane's AAX build: the instance the create procedure makes and the description registered
// for it.
#include <new>

#include "adapters/aax/aaxdescription.h"
#include "adapters/aax/aaxgui.h"
#include "adapters/aax/iplugaax.h"
#include "effect/tolvane.h"

namespace
{
// Native type ids of the mono and stereo configurations, then their AudioSuite type ids.
const AAX_CTypeID kTypeIds[] = {AAX_FourCC("EFN1"), AAX_FourCC("EFN2"), AAX_FourCC("EFA1"), AAX_FourCC("EFA2")};

IPlugAAX* MakeTolvane()
{
  return new (std::nothrow) Tolvane(IPlugCreateArgs());
}
}  // namespace

const IAaxEffectFacts& TolvaneEffectFacts()
{
  static const IAaxEffectFacts facts = {
      "Tolvane\n",
      "Tolvane",
      "1-1 2-2",
      "Skarvel\n",
      "com.Skarvel.aax.Tolvane",
      AAX_CTypeID(Tolvane::kMakerCode),
      AAX_CTypeID(Tolvane::kUniqueCode),
      uint32_t(Tolvane::kVersionCode),
      kTypeIds,
      2,
      &CreateEffectParametersProc,
      &CreateEffectGuiProc,
  };
  return facts;
}

IPlugAAX* CreatePlugInstance()
{
  return CreateUnderCreationLock(&MakeTolvane);
}

AAX_Result GetEffectDescriptions(AAX_ICollection* collection)
{
  return DescribeEffect(collection, TolvaneEffectFacts());
}
