// The AAX GUI object.
#include "adapters/aax/aaxgui.h"

#include <new>

#include "adapters/aax/iplugaax.h"
#include "framework/igraphics.h"

AAX_CEffectGUI_Plug::~AAX_CEffectGUI_Plug()
{
  if (GetViewContainer()) DeleteViewContainer();
}

AAX_Result AAX_CEffectGUI_Plug::Uninitialize()
{
  const AAX_Result result = AAX_CEffectGUI::Uninitialize();
  mAttachedEditor = nullptr;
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

void AAX_CEffectGUI_Plug::CreateViewContainer()
{
  void* nativeView = GetViewContainerPtr();
  if (!nativeView || !mAttachedEditor) return;
  mAttachedEditor->mHostViewContainer = GetViewContainer();
  mEditorWindow = mAttachedEditor->AttachToParentWindow(nativeView);
}

void AAX_CEffectGUI_Plug::DeleteViewContainer()
{
  void* window = mEditorWindow;
  mEditorWindow = nullptr;
  if (!mAttachedEditor) return;
  // Only the window this GUI opened closes: once another GUI of the instance has shown the
  // editor, its window is that GUI's.
  if (window && mAttachedEditor->GetWindowHandle() == window) mAttachedEditor->DetachFromParentWindow();
  if (mAttachedEditor->mHostViewContainer == GetViewContainer()) mAttachedEditor->mHostViewContainer = nullptr;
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
