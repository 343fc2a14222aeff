#pragma once
// Loading the plug-in library through its exports and creating instances through its factory,
// as a VST 3 host does.
#include "hostabi.h"
#include "hostobjects.h"
#include "hostwin.h"

#include <string>
#include <windows.h>

namespace host {

// The class identifier the host expects, from the words F2AEE70D 00DE4F4E 'Skvl' 'Tlvn'.
extern const Guid kTolvaneCid;

struct Library
{
  HMODULE module = nullptr;
  Obj factory = nullptr; // one reference held
  std::string error;

  bool Load(const std::string& path, bool callInitDll = true);
  void Unload();
  ~Library() { Unload(); }
};

// One plug-in instance and its faces (each face holds its own reference).
struct Instance
{
  Obj component = nullptr;
  Obj processor = nullptr;
  Obj controller = nullptr;
  bool initialized = false;

  // createInstance + the queries; initialize with context when it is given.
  bool Create(Library& lib, Obj context);
  void Destroy();
  ~Instance() { Destroy(); }

  const ComponentVtbl* C() const { return V<ComponentVtbl>(component); }
  const ProcessorVtbl* P() const { return V<ProcessorVtbl>(processor); }
  const ControllerVtbl* E() const { return V<ControllerVtbl>(controller); }

  tresult Setup(int32_t sampleSize, int32_t maxBlock, double rate, int32_t mode = 0);
};

// The library named by TOLVANE_VST3_DLL (a Unix path is turned into wine's Z: drive path).
std::string PluginPathFromEnvironment();

} // namespace host
