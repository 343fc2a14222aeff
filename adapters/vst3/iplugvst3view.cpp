// The VST3 editor view.
#include "adapters/vst3/iplugvst3view.h"
#include "adapters/vst3/iplugvst3.h"
#include "framework/igraphics.h"

#include <cstring>
#include <utility>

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
    // The plug-in stays alive through the calls out that closing makes.
    HostCallHold<IPlugVST3> hold(mOwningPlugin);
    mOwningPlugin->RemoveEditorView(this);
    IGraphics* editor = mOwningPlugin->GetEditor();
    const EditorWindowToken token = std::exchange(mWindowToken, EditorWindowToken(0));
    if (editor && editor->OwnsWindow(token))
    {
      mOwningPlugin->HandleEditorClosed();
      editor->CloseWindowOf(token);
    }
    IPlugVST3* plugin = TakeHostObject(mOwningPlugin);
    plugin->release();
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
    HostCallHold<IPlugVST3> hold(mOwningPlugin);
    const ReentryGeneration::Stamp stamp = mViewGeneration.Advance();
    // The view lies in parent from now on, until the host removes it.
    mSystemWindow = parent;
    // Moving the editor here from another view ends a drag on the old window: the host's answer
    // may attach or remove this very view. Whatever it did last holds.
    const bool opened = editor->OpenWindowFor(parent, &mWindowToken);
    if (mViewGeneration.Moved(stamp))
    {
      if (!mSystemWindow)
      {
        // Removed last: the view shows nothing. A window made for it after the removal (the
        // removal came while the old window closed) goes again; it was never announced as open.
        // Closing it calls out: nothing is done after it.
        editor->CloseWindowOf(std::exchange(mWindowToken, EditorWindowToken(0)));
        return kResultFalse;
      }
      return editor->OwnsWindow(mWindowToken) ? kResultOk : kResultFalse;
    }
    if (!opened)
    {
      mSystemWindow = nullptr;
      return kResultFalse;
    }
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
    HostCallHold<IPlugVST3> hold(mOwningPlugin);
    const ReentryGeneration::Stamp stamp = mViewGeneration.Advance();
    // The view lies in no host window from now on (an attached() still under way reads this).
    mSystemWindow = nullptr;
    const EditorWindowToken token = std::exchange(mWindowToken, EditorWindowToken(0));
    if (editor && editor->OwnsWindow(token))
    {
      mOwningPlugin->HandleEditorClosed();
      editor->CloseWindowOf(token);
      // The end of a drag on the window reached the host, which answered by attaching this view
      // again: the view stays attached, as the host's last call left it.
      if (mViewGeneration.Moved(stamp))
        return kResultOk;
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
