// The module handle of the VST2 library (Windows builds): the editor finds its window class and
// its image resources through it. The library's entry (vst2main_win.cpp) records it at load.
#include <windows.h>

HINSTANCE gPluginModule = nullptr;
