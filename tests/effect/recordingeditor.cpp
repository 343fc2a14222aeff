// The editor of the plug-in class in tests that look at its level histories: background, knobs
// and label are stand-ins that only paint nothing, at the indices the real editor gives them;
// the two histories are level histories that record what they receive.
#include "tests/effect/recordingeditor.h"

#include "effect/tolvaneeditor.h"

namespace
{
class StandInControl : public IControl
{
public:
  StandInControl(IPlugBase* plug, IBounds rect) : IControl(plug, rect) {}
  bool PaintControl(IGraphics*) override { return true; }
};
} // namespace

IGraphics* CreateTolvaneEditor(IPlugBase* plug, int* inputScopeIndex, int* outputScopeIndex)
{
  RecordingEditor* editor = new RecordingEditor(plug);
  editor->AddControl(new StandInControl(plug, IBounds(0, 0, 600, 400)));
  for (int x : {29, 176, 323, 470})
    editor->AddControl(new StandInControl(plug, IBounds(x, 28, x + 100, 128)));
  const IBounds history(0, 170, 600, 330);
  editor->mInputHistory = new RecordingHistory(plug, history, IArgb(255, 255, 255, 255));
  editor->mOutputHistory = new RecordingHistory(plug, history, IArgb(255, 93, 71, 146));
  *inputScopeIndex = editor->AddControl(editor->mInputHistory);
  *outputScopeIndex = editor->AddControl(editor->mOutputHistory);
  editor->AddControl(new StandInControl(plug, IBounds(530, 350, 600, 360)));
  return editor;
}
