#include "framework/iplugbase.h"
void IMidiMessage::FillNoteOn(int, int, int, int) {}
void IMidiMessage::FillNoteOff(int, int, int) {}
void IMidiMessage::FillControlChange(int, double, int) {}
void IPlugBase::HandleMidiMessage(IMidiMessage*) {}
bool IPlugBase::DescribeMidiNote(int, char* n) { if (n) *n = 0; return false; }
