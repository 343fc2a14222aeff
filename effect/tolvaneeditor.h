#pragma once
// What the plug-in class needs of its editor: building it with its controls, and handing the
// level histories their values from the audio thread.
//
// The editor's own build provides these; a build without an editor links
// tolvaneeditor_none.cpp, where the plug-in runs with no editor object.

class IGraphics;
class IPlugBase;

// Builds the editor of the plug-in with all its controls (not yet attached) and stores the
// control indices of the input and output level histories. Returns null when this build has
// no editor; the indices are then left as they were.
IGraphics* CreateTolvaneEditor(IPlugBase* plug, int* inputScopeIndex, int* outputScopeIndex);

// Hands one level to the level history at controlIndex of the editor's control list.
// Called on the audio thread under the instance lock while the user-interface thread may be
// painting: it must neither block nor allocate, and must ignore an index that names no level
// history.
void SendLevelToHistory(IGraphics* editor, int controlIndex, double level);

// Marks every control of the editor changed, from the audio thread (same rules as above).
void MarkEditorControlsChanged(IGraphics* editor);
