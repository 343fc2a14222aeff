// The module handle of the AAX library (Windows builds); the module entry records it.
#include <windows.h>

// The module handle the editor uses for its window class and its image resources.
HINSTANCE gPluginModule = nullptr;
