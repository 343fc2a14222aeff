#pragma once
// Windows pieces every test host needs: library paths under wine, a top-level window to hold a
// plug-in editor, and the message pump.
#include <string>
#include <windows.h>

// A Unix path ("/x/y.dll") as wine's Z: drive path ("Z:\x\y.dll"); other paths unchanged.
std::string ToWindowsPath(const std::string& path);
// The library named by an environment variable, as a Windows path; "" when it is not set.
std::string PluginPathFromVariable(const char* variable);
// The library named by an environment variable, loaded once for the whole run: Lib has
// Load(path) and error (set here when the variable is missing).
template <class Lib> Lib& LoadedOnce(const char* variable)
{
  static Lib lib;
  static bool tried = false;
  if (!tried)
  {
    tried = true;
    std::string path = PluginPathFromVariable(variable);
    if (path.empty())
      lib.error = std::string(variable) + " is not set";
    else
      lib.Load(path);
  }
  return lib;
}
// A visible top-level window of 700 by 500 at (x, y) for an editor to open in; null on failure.
HWND MakeHostParentWindow(int x = 0, int y = 0);
// Dispatches every waiting message of the calling thread.
void PumpMessages();

// The window class of the plug-in's editor windows.
constexpr const char* kEditorWindowClass = "TolvaneWndClass";
// Editor windows of the plug-in (windows of its class) anywhere among the calling thread's
// windows: top-level ones and every window inside them.
int EditorWindowsOfThisThread();
// A copy of the library at path, under another file name in the temporary folder, so that it
// loads as a module of its own (and can be unloaded while the library itself stays loaded);
// "" when it cannot be made. The caller deletes the file once the copy is unloaded.
std::string CopyOfLibrary(const std::string& path, const char* copyName);

// The editor's "Lenght" knob (parameter 1) is centred at (79, 78). Presses on it and drags up to
// y = toY in steps of 4 pixels, without letting go.
void PressAndDragTheLengthKnob(HWND editorWindow, int toY = 60);
// Lets go of the mouse at y = atY above the knob.
void LetGoOfTheLengthKnob(HWND editorWindow, int atY = 60);

// While it lives, Alt is down for the system (GetAsyncKeyState, the key's state at the moment)
// but up in the calling thread's own key state (GetKeyState, what the thread's messages have
// brought): only a read of the state at the moment sees it. Alt goes up again at the end,
// whatever happened in between.
class AltDownForTheSystemOnly
{
public:
  AltDownForTheSystemOnly();
  ~AltDownForTheSystemOnly();
  AltDownForTheSystemOnly(const AltDownForTheSystemOnly&) = delete;
  AltDownForTheSystemOnly& operator=(const AltDownForTheSystemOnly&) = delete;
  // Both reads give what they should.
  bool Holds() const;
};
