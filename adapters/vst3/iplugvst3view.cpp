// The VST3 editor view.
#include "adapters/vst3/iplugvst3view.h"
#include "adapters/vst3/iplugvst3.h"
#include "framework/igraphics.h"

#include <cstring>

using namespace Steinberg;

namespace {
bool IsHwndType(FIDString type) { return type && std::strcmp(type, kPlatformTypeHWND) == 0; }
} // namespace

IPlugVST3View::IPlugVST3View(IPlugVST3* plugin) : mOwningPlugin(plugin)
{
  if (mOwningPlugin)
    mOwningPlugin->addRef();
}

IPlugVST3View::~IPlugVST3View()
{
  if (mOwningPlugin)
  {
    // Released while still attached (the host never called removed): the window this view
    // opened closes now, while the plug-in is whole; this view's reference may be its last.
    IGraphics* editor = mOwningPlugin->GetEditor();
    if (editor && mEditorWindow && editor->GetWindowHandle() == mEditorWindow)
    {
      mOwningPlugin->HandleEditorClosed();
      editor->DetachFromParentWindow();
    }
    mEditorWindow = nullptr;
    mOwningPlugin->RemoveEditorView(this);
    mOwningPlugin->release();
    mOwningPlugin = nullptr;
  }
}

tresult PLUGIN_API IPlugVST3View::isPlatformTypeSupported(FIDString type)
{
  return (mOwningPlugin && mOwningPlugin->GetEditor() && IsHwndType(type)) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::attached(void* parent, FIDString type)
{
  try
  {
    IGraphics* editor = mOwningPlugin ? mOwningPlugin->GetEditor() : nullptr;
    // Success only when an editor window was actually made inside the host's window.
    if (!editor || !IsHwndType(type) || !parent)
      return kResultFalse;
    mEditorWindow = editor->AttachToParentWindow(parent);
    if (!mEditorWindow)
      return kResultFalse;
    mOwningPlugin->HandleEditorOpened();
    return kResultOk;
  }
  catch (...)
  {
    return kResultFalse;
  }
}

tresult PLUGIN_API IPlugVST3View::removed()
{
  try
  {
    // Only the window this view opened closes: once another view of the instance has taken the
    // editor, its window is that view's.
    IGraphics* editor = mOwningPlugin ? mOwningPlugin->GetEditor() : nullptr;
    void* window = mEditorWindow;
    mEditorWindow = nullptr;
    if (editor && window && editor->GetWindowHandle() == window)
    {
      mOwningPlugin->HandleEditorClosed();
      editor->DetachFromParentWindow();
    }
  }
  catch (...)
  {
  }
  return CPluginView::removed();
}

tresult PLUGIN_API IPlugVST3View::getSize(ViewRect* size)
{
  IGraphics* editor = mOwningPlugin ? mOwningPlugin->GetEditor() : nullptr;
  if (!editor)
    return kResultFalse;
  if (!size)
    return kInvalidArgument;
  *size = ViewRect{0, 0, editor->Width(), editor->Height()};
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3View::onSize(ViewRect* newSize)
{
  if (!newSize)
    return kResultOk;
  mRect = *newSize;
  if (mAwaitingResize)
  {
    if (mOwningPlugin)
      mOwningPlugin->HandleEditorResized();
    mAwaitingResize = false;
  }
  return kResultOk;
}
