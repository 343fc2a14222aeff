#pragma once
// What the window tests share: a top-level window standing in for the host's, a plug-in of the
// real Tolvane class (on the core's test adapter) whose editor is opened in it, a message pump,
// and a capture of a window's pixels from the screen.
//
// These tests open real windows: under wine they need an X display (Xvfb).

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "effect/tolvane.h"
#include "framework/igraphicswin.h"
#include "framework/iplugtest.h"
#include "tests/editorwin/winscreen.h"

namespace editorwin
{
// Where the controls of Tolvane's editor are.
constexpr int kLengthKnobX = 79, kLengthKnobY = 78;  // centre of the "Lenght" knob
constexpr int kSyncKnobX = 520, kSyncKnobY = 78;     // centre of the "Sync." knob
constexpr int kHistoryX = 300, kHistoryY = 250;      // inside both level histories

// Runs the thread's messages for the given time.
using winscreen::Pump;

// A top-level window that stands in for the host's window; it counts the keys it receives.
// Without a window manager, wine takes two seconds to take a shown top-level window off the
// display, so the tests share two host windows that live as long as the program
// (HostWindow(0) at the top-left corner of the display, HostWindow(1) below it) and make
// their own only to destroy it.
HWND CreateHostWindow(int x = 0, int y = 0);
HWND HostWindow(int which);
int HostKeyDownCount();
void ResetHostKeyCount();

// The pixels of a window's client area as seen on the screen (0x00RRGGBB, alpha cleared).
std::vector<uint32_t> CaptureWindow(HWND window, int width, int height);
// The pixels of the editor's canvas (0x00RRGGBB, alpha cleared).
std::vector<uint32_t> CanvasPixels(IGraphicsWin* editor);

// Runs a few seconds of a drum-like test signal at 120 beats per minute through the plug-in,
// so that both level histories are full. Without setUp the processing set-up of an earlier
// call goes on (as a running host's does).
void ProcessSeconds(IPlugTest* plug, double seconds, bool setUp = true);

// A plug-in with its editor, and a host window to open it in.
class EditorFixture : public ::testing::Test
{
protected:
  void SetUp() override;
  void TearDown() override;
  // Replaces mHost by a window of the test's own, which the test may destroy.
  void UseOwnHostWindow();

  // Opens the editor in mHost and lets it paint.
  HWND OpenEditor();
  // Posts a mouse message to the editor window (client coordinates).
  void PostMouse(UINT msg, WPARAM keys, int x, int y);
  // Posts a wheel turn over a client point.
  void PostWheel(int x, int y, int delta, WPARAM keys = 0);
  // The host calls made since the last call.
  std::vector<IPlugTest::HostCall> TakeCalls() { return mPlug->TakeHostCalls(); }
  // Counts calls of one kind.
  static int Count(const std::vector<IPlugTest::HostCall>& calls, IPlugTest::HostCall::Kind kind);
  double Normalized(int param) { return mPlug->ParameterAt(param)->GetValueNormalized(); }

  std::unique_ptr<Tolvane> mPlug;
  IGraphicsWin* mEditor = nullptr;
  HWND mHost = nullptr;
  HWND mWindow = nullptr;
  bool mOwnHost = false;
};

// The same with the editor already open in the host window and the host calls up to then
// taken.
class OpenEditorFixture : public EditorFixture
{
protected:
  void SetUp() override;
};
}  // namespace editorwin
