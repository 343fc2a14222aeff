// The seven entry points of a plug-in module built on our AAX layer. None lets an exception
// through: a failure becomes a result code.
#include "platform/aax/aaxsdk.h"

extern "C" AAX_Result ACFRegisterPlugin(AAX_ICollection* collection)
{
  if (!collection) return kAAXResult_NullObject;
  try
  {
    return GetEffectDescriptions(collection);
  }
  catch (...)
  {
    return kAAXResult_InternalFailure;
  }
}

extern "C" AAX_Result ACFRegisterComponent(AAX_ICollection* collection)
{
  return collection ? kAAXResult_Success : kAAXResult_NullObject;
}

extern "C" AAX_Result ACFGetClassFactory(AAX_CProcPtrID procId, void** proc)
{
  if (!proc) return kAAXResult_NullObject;
  *proc = nullptr;
  return kAAXResult_NotProvided;
}

extern "C" AAX_Result ACFCanUnloadNow(void)
{
  return CACFUnknown::LiveObjectCount() == 0 ? 0 : 1;
}

extern "C" AAX_Result ACFStartup(void)
{
  return kAAXResult_Success;
}

extern "C" AAX_Result ACFShutdown(void)
{
  return kAAXResult_Success;
}

extern "C" AAX_Result ACFGetSDKVersion(uint64_t* version)
{
  if (!version) return kAAXResult_NullObject;
  *version = kAAXInterfaceVersion;
  return kAAXResult_Success;
}
