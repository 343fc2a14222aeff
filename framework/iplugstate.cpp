#include "framework/iplugbase.h"
bool IPlugBase::SaveState(IStateChunk*) { return false; }
int IPlugBase::LoadState(IStateChunk*, int) { return -1; }
bool IPlugBase::MatchesState(const unsigned char*, int, int) { return false; }
bool IPlugBase::SerializeParamValues(IStateChunk*) { return false; }
int IPlugBase::UnserializeParams(IStateChunk*, int) { return -1; }
void IPlugBase::PushParamsToEditor() {}
void IPlugBase::StoreDefaultPresets(const char*, int) {}
bool IPlugBase::RecallPreset(int) { return false; }
const char* IPlugBase::PresetNameAt(int) const { return ""; }
void IPlugBase::ModifyCurrentPreset(const char*) {}
bool IPlugBase::SerializePresets(IStateChunk*) { return false; }
int IPlugBase::UnserializePresets(IStateChunk*, int) { return -1; }
void IPlugBase::FillEmptyPresets() {}
