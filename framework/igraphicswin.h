#pragma once
// The Win32 editor window: the Windows form of IGraphics.
//
// IGraphicsWin owns the editor's child window inside the window the host provides, the window
// class all editors of the process share ("TolvaneWndClass", registered by the first window
// opened and unregistered when the last one closes), the 40 ms refresh timer that turns
// controls marked changed into repaints, the copy of the canvas to the screen, the optional
// hint window, the loading of the module's "PNG" resources, mouse and keyboard routing with
// the host's gestures, the text-entry box, pop-up menus, message boxes, the file and colour
// dialogs, folders, the clipboard and opening a web address.
//
// Everything here runs on the host's user-interface thread. The editor object lives as long
// as the plug-in object; its window exists from AttachToParentWindow to
// DetachFromParentWindow (or until the host destroys its own window, which closes ours too).

#ifndef _WIN32
#error "framework/igraphicswin.h belongs to the Windows builds"
#endif

#include <windows.h>

#include "framework/igraphics.h"

// The module handle of the loaded plug-in library, recorded by its entry code.
extern HINSTANCE gPluginModule;

// Number of editor windows open in the process, over all plug-in instances.
extern int gEditorWindowCount;
// The frame rate of the editor whose window is being created (read by its WM_CREATE).
extern double gTimerFrameRate;

// State of the text-entry box, acted on by the refresh timer.
enum EntryState : int
{
  kEntryIdle = 0,     // nothing pending
  kEntryTyping = 1,   // the box has the keyboard focus
  kEntryRefresh = 2,  // the editor was repainted while the box is open
  kEntryCancel = 3,   // close the box without applying it at the next tick
  kEntryCommit = 4,   // apply the text and close the box at the next tick
};

class IGraphicsWin : public IGraphics
{
public:
  // A frame rate of 0 or below selects 25 frames per second. No window is made until
  // AttachToParentWindow.
  IGraphicsWin(IPlugBase* plug, int width, int height, int frameRate = 0);
  ~IGraphicsWin() override;

  // ---- Virtual operations of IGraphics ----
  bool CopyToWindow(IBounds* area) override;
  void CancelTextEntry() override;
  void ResizeEditor(int width, int height) override;
  bool HasOpenWindow() override;
  const char* GetDrawingApiName() override;
  int PresentMessage(const char* text, const char* caption, int type) override;
  IChoiceMenu* RunChoiceMenu(IChoiceMenu* menu, IBounds* area) override;
  void OpenTextEntry(IControl* control, ITextStyle* style, IBounds* area, const char* text,
                     IPlugParameter* param) override;
  void GetHostDirectory(TextBuffer* out) override;
  void GetPluginDirectory(TextBuffer* out) override;
  void GetDesktopDirectory(TextBuffer* out) override;
  void GetAppDataDirectory(TextBuffer* out, bool allUsers) override;
  void GetUserAppDataDirectory(TextBuffer* out) override;
  void AskForFile(TextBuffer* file, int action, TextBuffer* directory, const char* extensions) override;
  bool AskForColour(IArgb* start, const char* title) override;
  bool OpenWebAddress(const char* address, const char* title, const char* confirmText,
                      const char* errorText) override;
  // Opens the editor window as a child of parentWindow (an HWND); returns it, or null. On an
  // open window it moves the editor to the new parent, keeping its size and its offset: the old
  // window closes first (ending a drag on it), and when the host answers that end by opening the
  // editor itself, the window it made is kept and returned, and no other is made; when it
  // answers by closing the editor (last), no window is made and null is answered.
  void* AttachToParentWindow(void* parentWindow) override;
  void ReservedHookA(void*) override {}
  void DetachFromParentWindow() override;
  void* GetWindowHandle() override;
  bool ReadClipboardText(TextBuffer* out) override;
  void ConcealCursor() override;
  void RevealCursor() override;
  void ReservedHookC() override {}
  LICE_IBitmap* FetchPngResource(int resourceId, const char* name) override;

  // ---- Window services ----
  // Sets the text of the hint window's tool; null clears it.
  void SetHintText(const char* text);
  // The window exists, has WS_CHILD and has not WS_EX_MDICHILD.
  static bool HasChildStyle(HWND window);
  static LRESULT CALLBACK EditorWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK TextEntryProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  static UINT_PTR CALLBACK ColourDialogHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

  // ---- Menus ----
  // The native pop-up menu of a menu tree. Command ids are numbered from *nextId through the
  // whole tree: a menu's own entries first (dividers included), then its sub-menus in entry
  // order. The ids of a sub-menu that cannot be made are used up all the same.
  static HMENU BuildNativeMenu(IChoiceMenu* menu, int* nextId);
  // The menu of the tree that owns commandId (numbered as BuildNativeMenu numbers it), with the
  // entry's index in it; null when none does.
  static IChoiceMenu* LocateMenuItem(int commandId, int* index, int* nextId, IChoiceMenu* menu);
  // The label of entry position (counted from 1) of a menu with the given numbering.
  static void FormatMenuLabel(int numbering, int position, const char* text, char* label, int labelSize);

  // ---- Helpers, also used by the tests ----
  // The directory of a module's file, with its trailing backslash; empty on any failure,
  // a name that does not fit the buffer included. A null module names the host's executable.
  static void GetModuleDirectory(HINSTANCE module, TextBuffer* out);
  // The editor key of a virtual-key code, or -1 for a key controls never receive.
  static int EditorKeyFromVirtualKey(int virtualKey);
  // Whether a resource name's extension (the text after its last '.') is "png" in any case.
  static bool IsPngResourceName(const char* name);
  // The wheel notches of a WM_MOUSEWHEEL wParam: the signed delta / 120, toward zero.
  static int WheelSteps(WPARAM wParam);
  // The open dialog's filter ("*.wav;*.aif", then the same pattern again, two zero bytes at the
  // end) and default extension ("wav") for a blank-separated list of extensions. An empty or
  // null list, or a pattern longer than 126 characters, gives neither (false); a first
  // extension longer than 15 characters gives no default extension.
  static bool BuildFileFilter(const char* extensions, char* filter, int filterSize, char* defaultExt,
                              int defaultExtSize);
  // The plain value that committed entry text stands for, for a parameter: a display text's own
  // value when the text is one (bool and choice parameters), else the number the text begins
  // with, negated for a negated display. False when the text gives no finite number.
  static bool ValueFromEnteredText(const IPlugParameter* param, const char* text, double* plainValue);

  // ---- Data (fields in order) ----
  HINSTANCE mModuleHandle = nullptr;  // instance of the class, the windows and the images
  HWND mEditorWindow = nullptr;
  HWND mEntryWindow = nullptr;        // edit box of an open text entry
  HWND mHintWindow = nullptr;
  IControl* mEntryControl = nullptr;
  IPlugParameter* mEntryParam = nullptr;
  WNDPROC mEntryDefaultProc = nullptr;
  int mEntryState = kEntryIdle;
  bool mHintShown = false;
  int mHintIndex = -1;
  COLORREF* mDialogColours = nullptr;  // 16 custom colours of the colour dialog, owned
  HWND mParentWindow = nullptr;        // the window last attached to
  HWND mTopWindow = nullptr;           // owner of message boxes

private:
  LRESULT HandleMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMouseMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleKeyMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleEntryMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  void RefreshTick(HWND window);
  void PaintWindow(HWND window);
  // Everything that ends with the window, however it is destroyed.
  void ForgetWindow();
  // Closes the window (a drag still open ends all the same); DetachFromParentWindow notes the
  // close first (NoteCloseAsked), a move does not.
  void CloseWindowNow();
  // The entry's commit, cancel or return to idle at a refresh tick.
  void ServeTextEntry();
  // Closes the box; with apply, its text is applied first (when it gives a value).
  void CloseTextEntry(bool apply);
  void ClearShownHint();
  void CreateHintWindow();

  HFONT mEntryFont = nullptr;      // the open entry's font, owned
  bool mReleasingCapture = false;  // our own ReleaseCapture is under way
  HWND mClosingWindow = nullptr;   // the window our DetachFromParentWindow is destroying
};
