#pragma once
// The plug-in's editor for tests without a window system: controls in the places of the real
// editor's, of which the two level histories record every level they receive.
#include "tests/graphics/recordinghistory.h"
#include "tests/graphics/windowlesseditor.h"

class RecordingEditor : public WindowlessEditor
{
public:
  explicit RecordingEditor(IPlugBase* plug) : WindowlessEditor(plug, 600, 400, 0) {}

  RecordingHistory* mInputHistory = nullptr;
  RecordingHistory* mOutputHistory = nullptr;
};
