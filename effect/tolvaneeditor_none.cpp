// A build without an editor: the plug-in runs with no editor object.
#include "effect/tolvaneeditor.h"

IGraphics* CreateTolvaneEditor(IPlugBase*, int*, int*)
{
  return nullptr;
}

void SendLevelToHistory(IGraphics*, int, double)
{
}

void MarkEditorControlsChanged(IGraphics*)
{
}
