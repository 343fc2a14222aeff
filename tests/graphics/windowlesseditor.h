#pragma once
// An editor whose window-system services are answered without a window: copies to the window
// succeed, no message, menu or text entry is shown, no directory, file or colour is chosen, no
// image resource is found. The test doubles derive from it and override what they record.

#include "framework/igraphics.h"

class WindowlessEditor : public IGraphics
{
public:
  WindowlessEditor(IPlugBase* plug, int width, int height, int frameRate) : IGraphics(plug, width, height, frameRate) {}

  bool CopyToWindow(IBounds*) override { return true; }
  void CancelTextEntry() override {}
  int PresentMessage(const char*, const char*, int) override { return 0; }
  IChoiceMenu* RunChoiceMenu(IChoiceMenu*, IBounds*) override { return nullptr; }
  void OpenTextEntry(IControl*, ITextStyle*, IBounds*, const char*, IPlugParameter*) override {}
  void GetHostDirectory(TextBuffer*) override {}
  void GetPluginDirectory(TextBuffer*) override {}
  void GetDesktopDirectory(TextBuffer*) override {}
  void GetAppDataDirectory(TextBuffer*, bool) override {}
  void GetUserAppDataDirectory(TextBuffer*) override {}
  void AskForFile(TextBuffer*, int, TextBuffer*, const char*) override {}
  bool AskForColour(IArgb*, const char*) override { return false; }
  bool OpenWebAddress(const char*, const char*, const char*, const char*) override { return false; }
  void* AttachToParentWindow(void*) override { return nullptr; }
  // No window to close; a gesture still open ends, as the operation promises.
  void DetachFromParentWindow() override { EndOpenGesture(); }
  void* GetWindowHandle() override { return nullptr; }
  bool ReadClipboardText(TextBuffer*) override { return false; }
  void ReservedHookC() override {}
  LICE_IBitmap* FetchPngResource(int, const char*) override { return nullptr; }
};
