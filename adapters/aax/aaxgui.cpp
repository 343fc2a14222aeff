// The AAX GUI object.
#include "adapters/aax/aaxgui.h"

#include <new>
#include <utility>

#include "adapters/aax/iplugaax.h"
#include "framework/igraphics.h"

AAX_CEffectGUI_Plug::~AAX_CEffectGUI_Plug()
{
  if (GetViewContainer()) DeleteViewContainer();
}

AAX_Result AAX_CEffectGUI_Plug::Uninitialize()
{
  // The instance stays until the editor pointer is forgotten; a host that bound the GUI again
  // from inside keeps the editor it found then.
  HostCallHold<AAX_IEffectParameters> effect(GetEffectParameters());
  const AAX_Result result = AAX_CEffectGUI::Uninitialize();
  if (!GetEffectParameters()) mAttachedEditor = nullptr;
  return result;
}

AAX_Result AAX_CEffectGUI_Plug::GetViewSize(AAX_Point* size)
{
  if (!size) return kAAXResult_NullObject;
  if (mAttachedEditor)
  {
    size->horz = float(mAttachedEditor->mEditorWidth);
    size->vert = float(mAttachedEditor->mEditorHeight);
  }
  return kAAXResult_Success;
}

void AAX_CEffectGUI_Plug::CreateViewContents()
{
  // Only an instance of this adapter has an editor to show; any other object gives none.
  IPlugAAX* plug = dynamic_cast<IPlugAAX*>(GetEffectParameters());
  mAttachedEditor = plug ? plug->GetEditor() : nullptr;
}

AAX_Result AAX_CEffectGUI_Plug::SetViewContainer(AAX_IViewContainer* container)
{
  HostCallHold<AAX_CEffectGUI_Plug> self(this);
  // A show the host makes from inside this one reads its own; this one's is back afterwards.
  const EditorWindowToken outer =
      std::exchange(mWindowBeforeShow, mAttachedEditor ? mAttachedEditor->OpenWindowToken() : EditorWindowToken(0));
  const AAX_Result result = AAX_CEffectGUI::SetViewContainer(container);
  mWindowBeforeShow = outer;
  return result;
}

void AAX_CEffectGUI_Plug::CreateViewContainer()
{
  // Asking the container for its view and opening the window are calls out: the host may hide,
  // move or uninitialise this GUI, or show another one, from inside; then the view it answered
  // is no longer this GUI's to fill. The GUI's generation tells whether it is still bound and
  // shown here (its editor, the instance's, stays while SetViewContainer holds the instance);
  // the editor's window token whether another GUI opened a window since this show began,
  // before its old view was hidden (tokens are never given twice): that window stays where the
  // host's later show put it.
  if (!mAttachedEditor) return;
  IGraphics* editor = mAttachedEditor;
  AAX_IViewContainer* const container = GetViewContainer();
  const ReentryGeneration::Stamp stamp = GuiGeneration().Now();
  const EditorWindowToken windowBefore = mWindowBeforeShow;
  void* nativeView = GetViewContainerPtr();
  if (GuiGeneration().Moved(stamp)) return;
  const EditorWindowToken windowAfter = editor->OpenWindowToken();
  if (windowAfter != 0 && windowAfter != windowBefore) return;
  if (!nativeView) return;
  editor->mHostViewContainer = container;
  // Moving the editor here from another GUI ends a drag on the old window; a window the host
  // opened for another GUI in answer stays that GUI's.
  EditorWindowToken opened = 0;
  editor->OpenWindowFor(nativeView, &opened);
  if (GuiGeneration().Moved(stamp))
  {
    // The host's later call on this GUI holds: the window this call opened goes (a window its
    // own later show opened is that show's, and stays).
    if (!editor->OwnsWindow(opened)) return;
    if (editor->mHostViewContainer == container) editor->mHostViewContainer = nullptr;
    editor->CloseWindowOf(opened);
    return;
  }
  if (!editor->OwnsWindow(opened)) return;
  mWindowToken = opened;
  // Another GUI shown and hidden while the window moved took the container from the editor.
  editor->mHostViewContainer = container;
}

void AAX_CEffectGUI_Plug::DeleteViewContainer()
{
  const EditorWindowToken token = std::exchange(mWindowToken, EditorWindowToken(0));
  IGraphics* editor = mAttachedEditor;
  if (!editor) return;
  // Closing ends a drag on the window: the host hears the end and may answer by hiding,
  // showing or uninitialising this GUI, or by letting the instance go.
  HostCallHold<AAX_IEffectParameters> effect(GetEffectParameters());
  const ReentryGeneration::Stamp stamp = GuiGeneration().Now();
  // Only the window this GUI opened closes: once another GUI of the instance has shown the
  // editor, its window is that GUI's.
  editor->CloseWindowOf(token);
  if (GuiGeneration().Moved(stamp)) return;
  if (editor->mHostViewContainer == GetViewContainer()) editor->mHostViewContainer = nullptr;
}

AAX_IEffectGUI* CreateEffectGuiProc()
{
  try
  {
    return new (std::nothrow) AAX_CEffectGUI_Plug;
  }
  catch (...)
  {
    return nullptr;
  }
}
