#include "framework/iplugparam.h"
IPlugParameter::IPlugParameter() {}
void IPlugParameter::ConfigureContinuous(const char*, double, double, double, double, const char*, const char*, double) {}
void IPlugParameter::ConfigureChoice(const char*, int, int, const char*, const char*) {}
void IPlugParameter::AddDisplayText(int, const char*) {}
void IPlugParameter::SetFromNormalized(double) {}
double IPlugParameter::GetValueNormalized() const { return 0; }
double IPlugParameter::NormalizeValue(double) const { return 0; }
void IPlugParameter::FormatDisplayText(double, bool, char* t, bool, int) const { if (t) *t = 0; }
const char* IPlugParameter::GetUnitLabel() const { return ""; }
int IPlugParameter::DisplayTextCount() const { return 0; }
const char* IPlugParameter::DisplayTextForValue(int) const { return ""; }
bool IPlugParameter::ValueForDisplayText(const char*, int*) const { return false; }
const IDisplayTextEntry* IPlugParameter::FindRow(int) const { return nullptr; }
