// The create procedure of the effect parameters: the instance the plug-in's build makes
// (CreatePlugInstance), handed to the host through its AAX face.
#include "adapters/aax/iplugaax.h"

AAX_IEffectParameters* CreateEffectParametersProc()
{
  try
  {
    IPlugAAX* plug = CreatePlugInstance();
    return plug ? static_cast<AAX_CIPlugParameters*>(plug) : nullptr;
  }
  catch (...)
  {
    // A construction that throws gives the host no instance, never the exception.
    return nullptr;
  }
}
