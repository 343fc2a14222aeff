// Loading the plug-in library and creating instances.
#include "hostplugin.h"

namespace host {

// Parsed from its text form once, at static initialisation. Create passes its raw bytes to
// createInstance as the class to make.
const Guid kTolvaneCid = Guid::FromText("F2AEE70D-00DE-4F4E-536B-766C546C766E");

std::string PluginPathFromEnvironment() { return PluginPathFromVariable("TOLVANE_VST3_DLL"); }

typedef Obj(HOSTCALL* GetFactoryProc)();
typedef bool (*InitProc)();

// The steps run in order: load the module, call InitDll when asked, then take the factory. A
// failing step stores its reason in error and answers false with the module still loaded. Unload,
// which the destructor calls, frees it.
bool Library::Load(const std::string& path, bool callInitDll)
{
  module = LoadLibraryA(path.c_str());
  if (!module)
  {
    error = "LoadLibrary failed for " + path;
    return false;
  }
  if (callInitDll)
  {
    InitProc init = (InitProc)(void*)GetProcAddress(module, "InitDll");
    // A library without an InitDll export still loads; only an InitDll that answers false stops
    // the load.
    if (init && !init())
    {
      error = "InitDll answered false";
      return false;
    }
  }
  GetFactoryProc get = (GetFactoryProc)(void*)GetProcAddress(module, "GetPluginFactory");
  if (!get)
  {
    error = "no GetPluginFactory export";
    return false;
  }
  // The reference this call returns is the one factory holds and Unload gives back.
  factory = get();
  if (!factory)
  {
    error = "GetPluginFactory answered null";
    return false;
  }
  return true;
}

void Library::Unload()
{
  // The factory is released before ExitDll and FreeLibrary, while the plug-in's code is still
  // mapped.
  if (factory)
  {
    Release(factory);
    factory = nullptr;
  }
  if (module)
  {
    InitProc exitDll = (InitProc)(void*)GetProcAddress(module, "ExitDll");
    if (exitDll)
      exitDll();
    FreeLibrary(module);
    module = nullptr;
  }
}

// Each of component, processor and controller holds its own reference. A failure part way leaves
// what was obtained for Destroy to release. With a null context initialized stays false, so
// Destroy skips terminate.
bool Instance::Create(Library& lib, Obj context)
{
  void* obj = nullptr;
  if (V<FactoryVtbl>(lib.factory)->createInstance(lib.factory, kTolvaneCid.raw(), iid::IComponent.raw(), &obj) != kOk ||
      !obj)
    return false;
  component = obj;
  processor = Query(component, iid::IAudioProcessor);
  controller = Query(component, iid::IEditController);
  if (!processor || !controller)
    return false;
  if (context)
  {
    if (C()->initialize(component, context) != kOk)
      return false;
    initialized = true;
  }
  return true;
}

void Instance::Destroy()
{
  if (initialized && component)
    C()->terminate(component);
  initialized = false;
  if (controller)
    Release(controller);
  if (processor)
    Release(processor);
  if (component)
    Release(component);
  controller = processor = component = nullptr;
}

tresult Instance::Setup(int32_t sampleSize, int32_t maxBlock, double rate, int32_t mode)
{
  // The brace order follows ProcessSetup's fields: process mode, symbolic sample size, largest
  // block, sample rate.
  ProcessSetup s{mode, sampleSize, maxBlock, rate};
  return P()->setupProcessing(processor, &s);
}

} // namespace host
