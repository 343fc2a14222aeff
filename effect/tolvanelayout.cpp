// Tolvane's editor: a 600 by 400 window drawn from three PNG resources, with three percentage
// knobs, the beat-division switch, two overlapping level histories and the version label.
//
// Control indices, in paint order (the last is front-most):
//   0 background, 1 "Lenght", 2 "Smooth", 3 "Punch", 4 "Sync.",
//   5 input level history, 6 output level history, 7 version label.
//
// The editor window is Win32; a native build has no editor object. The level histories are
// fed through SendLevelToHistory and MarkEditorControlsChanged (effect/ioscilloscopecontrol.cpp).
#include "effect/tolvaneeditor.h"

#include <new>

#include "effect/ioscilloscopecontrol.h"
#include "effect/tolvane.h"
#include "framework/icontrol.h"
#include "framework/igraphics.h"

#ifdef _WIN32
#include "framework/igraphicswin.h"
#endif

namespace
{
constexpr int kEditorWidth = 600;
constexpr int kEditorHeight = 400;

constexpr int kBackgroundId = 100;
constexpr int kKnobStripId = 101;
constexpr int kSyncStripId = 102;
constexpr int kKnobFrames = 100;
constexpr int kSyncFrames = 6;

constexpr int kKnobTop = 28;
const IBounds kHistoryBounds(0, 170, 600, 330);
const IArgb kInputBarColour(255, 255, 255, 255);
const IArgb kOutputBarColour(255, 93, 71, 146);
const IBounds kVersionBounds(530, 350, 600, 360);
const char kVersionText[] = "v1.1.0";
}  // namespace

IGraphics* CreateTolvaneEditor(IPlugBase* plug, int* inputScopeIndex, int* outputScopeIndex)
{
#ifdef _WIN32
  IGraphicsWin* editor = new (std::nothrow) IGraphicsWin(plug, kEditorWidth, kEditorHeight, 0);
  if (!editor) return nullptr;
  // The images and the window class belong to the library this code was loaded from.
  editor->mModuleHandle = gPluginModule;

  editor->AddBackground(kBackgroundId, "resources/img/bkg.png");
  IFilmStrip knob = editor->LoadFilmStrip(kKnobStripId, "resources/img/knob.png", kKnobFrames, false);
  IFilmStrip sync = editor->LoadFilmStrip(kSyncStripId, "resources/img/sync.png", kSyncFrames, false);

  struct KnobPlace
  {
    int x;
    int param;
    const IFilmStrip* strip;
  };
  const KnobPlace knobs[] = {
      {29, kParamLength, &knob},
      {176, kParamSmooth, &knob},
      {323, kParamPunch, &knob},
      {470, kParamSync, &sync},
  };
  for (const KnobPlace& k : knobs)
    editor->AddControl(new (std::nothrow) IKnobMultiControl(plug, k.x, kKnobTop, k.param, *k.strip));

  const int input = editor->AddControl(new (std::nothrow) IOscilloscopeControl(plug, kHistoryBounds, kInputBarColour));
  const int output =
      editor->AddControl(new (std::nothrow) IOscilloscopeControl(plug, kHistoryBounds, kOutputBarColour));

  ITextStyle versionStyle("Arial", 12, IArgb(255, 255, 255, 255), kEmphasisNone, kJustifyMiddle, 0, kSmoothDefault);
  editor->AddControl(new (std::nothrow) ITextControl(plug, kVersionBounds, versionStyle, kVersionText));

  if (inputScopeIndex) *inputScopeIndex = input;
  if (outputScopeIndex) *outputScopeIndex = output;
  return editor;
#else
  (void)plug;
  (void)inputScopeIndex;
  (void)outputScopeIndex;
  return nullptr;
#endif
}
