// Everything the plug-in object does with its editor, through the editor's virtual operations
// only, so the core links without the editor library.
#include "framework/iplugbase.h"

#include "framework/hostcall.h"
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

HostCallScope::HostCallScope(IPlugBase* plug) : mPlug(plug)
{
  if (!mPlug) return;
  mPlug->mHostCalls.fetch_add(IPlugBase::kHostCallScopeStep, std::memory_order_acq_rel);
  if (IPlugBase::HostReferenceHook hook = mPlug->mHostReferenceHook) hook(mPlug, true);
}

HostCallScope::~HostCallScope()
{
  if (!mPlug) return;
  IPlugBase* plug = mPlug;
  // Everything this end needs of the instance is read before its part is given back: from then
  // on another thread's scope may be the one that deletes it.
  IPlugBase::HostReferenceHook hook = plug->mHostReferenceHook;
  // One step gives back this scope's part and tells whether it was the last one under way with
  // a deletion waiting: exactly one scope sees that, and that one deletes.
  const uint32_t before = plug->mHostCalls.fetch_sub(IPlugBase::kHostCallScopeStep, std::memory_order_acq_rel);
  if (before == (IPlugBase::kHostCallScopeStep | IPlugBase::kHostCallDeletePending))
  {
    delete plug;
    return;
  }
  if (HostCallScopeEndHook testHook = sEndHook.load(std::memory_order_acquire)) testHook(plug);
  // The reference this scope held goes last: it may be the last one. (An instance the host
  // counts references on goes by its last reference, which this scope still held until here.)
  if (hook) hook(plug, false);
}

void HostCallScope::SetEndHookForTesting(HostCallScopeEndHook hook)
{
  sEndHook.store(hook, std::memory_order_release);
}

void IPlugBase::DeleteWhenCallsReturn(IPlugBase* plug)
{
  if (!plug) return;
  // A scope of its own: its end deletes the instance when no other scope is under way, else
  // the end of the last one does.
  HostCallScope scope(plug);
  plug->mHostCalls.fetch_or(kHostCallDeletePending, std::memory_order_acq_rel);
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
