#include "framework/iplugbase.h"
#include "framework/igraphics.h"
IPlugBase::IPlugBase(int, const char*, int, const char*, const char*, const char*, int, int, int, int, bool, bool, bool, PluginApiKind) {}
IPlugBase::~IPlugBase() {}
void IPlugBase::ResetProcessing() {}
void IPlugBase::HandleParamChange(int, ParamChangeSource) {}
void IPlugBase::HandleActivation(bool) {}
void IPlugBase::SetParameterFromGUI(int, double) {}
void IPlugBase::AttachEditor(IGraphics*) {}
bool IPlugBase::LegalIO(int, int) const { return false; }
