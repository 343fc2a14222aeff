// Everything the plug-in object does with its editor, through the editor's virtual operations
// only, so the core links without the editor library.
#include "framework/iplugbase.h"

#include "platform/common/hostcall.h"
#include "framework/igraphics.h"

void IPlugBase::AttachEditor(IGraphics* editor)
{
  if (!editor) return;
  HostCallScope scope(this);
  if (IGraphics* old = mEditor; old && old != editor)
  {
    // The editor being replaced closes its window and ends a drag while it is whole (closing
    // ends a gesture, window or none): the host hears that end before anything of it goes. A host that answers by attaching yet
    // another editor has the last word: the one given here is not used.
    const ReentryGeneration::Stamp stamp = mEditorGeneration.Advance();
    old->DetachFromParentWindow();
    if (mEditorGeneration.Moved(stamp))
    {
      editor->mPluginObject = nullptr;
      delete editor;
      return;
    }
  }
  IGraphics* old = nullptr;
  {
    PlugMutexLock lock(&mPlugMutex);
    const int n = ParameterCount();
    for (int i = 0; i < n; ++i) editor->PushParamToControls(i, ParameterAt(i)->GetValueNormalized(), true);
    editor->CreateDrawBitmaps();
    mEditorGeneration.Advance();
    old = TakeHostObject(mEditor, editor);
  }
  if (old && old != editor)
  {
    // Quiet from now on: its destructor reaches neither the host nor the instance.
    old->mPluginObject = nullptr;
    delete old;
  }
}

void IPlugBase::PushParamsToEditor()
{
  if (!mEditor) return;
  const int n = ParameterCount();
  for (int i = 0; i < n; ++i) mEditor->PushParamToControls(i, ParameterAt(i)->mPlainValue, false);
}

void IPlugBase::CloseEditorWindow()
{
  if (mEditor) mEditor->DetachFromParentWindow();
}

void IPlugBase::DeleteEditor()
{
  if (!mEditor) return;
  // Only the core part of the object is left by now: a window still open (an adapter that did
  // not close it first) goes without reaching back into the object.
  mEditor->mPluginObject = nullptr;
  delete mEditor;
  mEditor = nullptr;
}

void IPlugBase::SetParameterFromHost(int paramIdx, double normalizedValue)
{
  PlugMutexLock lock(&mPlugMutex);
  double value;
  if (!StoreNormalizedValue(paramIdx, normalizedValue, &value)) return;
  if (mEditor) mEditor->PushParamToControls(paramIdx, value, true);
  HandleParamChange(paramIdx, kChangeFromHost);
}
