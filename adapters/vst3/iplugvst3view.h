#pragma once
// The editor view a VST3 host receives from createView: it opens the plug-in's editor window
// inside the window the host offers and reports the editor's size.
#include "platform/common/hostcall.h"
#include "framework/igraphics.h"
#include "platform/vst3/vst3sdk.h"

class IPlugVST3;

class IPlugVST3View : public Steinberg::CPluginView
{
public:
  // Takes one reference on the plug-in for the view's lifetime.
  explicit IPlugVST3View(IPlugVST3* plugin);
  ~IPlugVST3View() override;

  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  // Opens the editor's window inside parent; kResultOk only when the view holds a window
  // afterwards. The host may attach or remove this view from inside the calls out the opening
  // makes (the end of a drag on the window that moves): its later call holds. Removed from
  // inside, the view is left without a window (one made for it meanwhile closes again) and the
  // answer is kResultFalse.
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  // Closes the window this view opened, if it still has it; the view lies in no host window
  // afterwards, unless the host attached it again from inside.
  Steinberg::tresult PLUGIN_API removed() override;
  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;

  IPlugVST3* mOwningPlugin;
  bool mAwaitingResize = false;
  // Names the editor window attached() opened; it closes only that window (see
  // platform/common/hostcall.h). It names none once the window is gone, however it went.
  EditorWindowToken mWindowToken = 0;
  // Moves on with every attached() and removed(): a call that sees it moved after calling out
  // leaves the view as the host's later call made it.
  ReentryGeneration mViewGeneration;
};
