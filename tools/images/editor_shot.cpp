// tolvane-editor-shot: a screenshot of Tolvane's editor with a few seconds of processed audio in
// its level histories, taken from the screen (Windows program; under wine it needs an X
// display).
//
//   tolvane-editor-shot output.png [seconds]
//
// The plug-in (the real Tolvane class on the core's test adapter) processes `seconds` (default
// 6) of the demo's test signal, a steady chord with a little noise, at 120 beats per minute
// from the start of the song with the default settings ("4th", "Lenght" 50 %, "Smooth" 50 %,
// "Punch" 100 %). Then its editor is opened in a top-level window, left to paint, and the
// window's pixels are written as a PNG image. The program checks that the screen shows what the
// editor painted and fails otherwise.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effect/tolvane.h"
#include "framework/igraphicswin.h"
#include "platform/lice/lice.h"
#include "tests/editorwin/winscreen.h"
#include "tools/common/numberarg.h"
#include "tools/common/replacefile.h"
#include "tools/common/samefile.h"

// This program is the "plug-in module": the editor's images are its own resources.
HINSTANCE gPluginModule = GetModuleHandleA(nullptr);

namespace
{
using winscreen::Pump;

// The demo's test signal (tools/render/testsignal.cpp): an A major chord, a few harmonics per
// note, spread over the two channels, with a little white noise.
void ProcessDemoSignal(Tolvane* plug, double seconds)
{
  const double rate = 44100.0;
  const int block = 512;
  plug->SetupProcessing(rate, block);
  plug->SetTempo(120.0);
  plug->SetPlaying(true);
  const double kPi = 3.14159265358979323846;
  const double notes[] = {110.0, 164.81, 220.0, 277.18, 329.63};
  std::vector<double> inL(block), inR(block), outL(block), outR(block);
  double* in[2] = {inL.data(), inR.data()};
  double* out[2] = {outL.data(), outR.data()};
  unsigned noise = 12345;
  const long long frames = (long long)(seconds * rate);
  for (long long at = 0; at < frames; at += block)
  {
    plug->SetSamplePosition(double(at));
    plug->SetQuarterNotePosition(double(at) / (rate * 60.0 / 120.0));
    for (int i = 0; i < block; ++i)
    {
      const double t = double(at + i) / rate;
      double l = 0.0, r = 0.0;
      for (int k = 0; k < 5; ++k)
      {
        double v = 0.0;
        for (int h = 1; h <= 4; ++h) v += std::sin(2 * kPi * notes[k] * h * t + k) / h;
        l += v * (0.6 + 0.08 * k);
        r += v * (0.92 - 0.08 * k);
      }
      noise = noise * 1664525u + 1013904223u;
      const double white = (double(noise >> 8) / 16777216.0 - 0.5) * 0.05;
      inL[size_t(i)] = 0.09 * l + white;
      inR[size_t(i)] = 0.09 * r + white;
    }
    plug->ProcessBlock(in, 2, out, 2, block);
  }
}

LRESULT CALLBACK HostProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  return DefWindowProcA(window, msg, wParam, lParam);
}

// The window's client pixels as the screen shows them, into a bitmap (alpha 255).
bool CaptureWindow(HWND window, LICE_MemBitmap* into)
{
  const int w = into->GetWidth(), h = into->GetHeight();
  std::vector<uint32_t> pixels;
  const bool ok = winscreen::CaptureClient(window, w, h, pixels);
  if (pixels.empty()) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) LICE_PutPixel(into, x, y, pixels[size_t(y) * w + x] | 0xff000000u);
  return ok;
}
}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 3)
  {
    std::fprintf(stderr, "usage: tolvane-editor-shot output.png [seconds (6)]\n");
    return 2;
  }
  double seconds = 6.0;
  if (argc > 2 && !ParseNumberArg(argv[2], 0.0, 600.0, false, seconds))
  {
    std::fprintf(stderr, "tolvane-editor-shot: %s\n", NumberArgError("seconds", argv[2], 0.0, 600.0, false).c_str());
    return 2;
  }
  // The image is written over whatever argv[1] names: never over this program itself.
  char self[MAX_PATH];
  const DWORD selfLength = GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (selfLength > 0 && selfLength < MAX_PATH && IsSameFile(argv[1], self))
  {
    std::fprintf(stderr, "tolvane-editor-shot: %s is this program (%s): name another output file\n", argv[1], self);
    return 2;
  }

  std::unique_ptr<Tolvane> plug(new Tolvane(IPlugCreateArgs()));
  IGraphicsWin* editor = dynamic_cast<IGraphicsWin*>(plug->GetEditor());
  if (!editor)
  {
    std::fprintf(stderr, "tolvane-editor-shot: the plug-in has no editor\n");
    return 1;
  }
  ProcessDemoSignal(plug.get(), seconds);

  WNDCLASSA wc = {};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = gPluginModule;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "TolvaneShotHost";
  RegisterClassA(&wc);
  const int w = editor->Width(), h = editor->Height();
  HWND host = CreateWindowExA(0, "TolvaneShotHost", "Tolvane", WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, w, h,
                              nullptr, nullptr, gPluginModule, nullptr);
  if (!host || !editor->AttachToParentWindow(host))
  {
    std::fprintf(stderr, "tolvane-editor-shot: no window could be opened (is there a display?)\n");
    return 1;
  }
  // Keep the pointer off the editor, then let the refresh timer paint everything.
  SetCursorPos(w + 50, h + 50);
  Pump(400);

  LICE_MemBitmap shot(w, h);
  if (shot.GetWidth() != w || !CaptureWindow(static_cast<HWND>(editor->GetWindowHandle()), &shot))
  {
    std::fprintf(stderr, "tolvane-editor-shot: the window could not be captured\n");
    return 1;
  }
  // The screen must show what the editor painted.
  GdiFlush();
  long differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (((LICE_GetPixel(&shot, x, y) ^ LICE_GetPixel(editor->mCanvas, x, y)) & 0x00ffffffu) != 0) ++differing;
  editor->DetachFromParentWindow();
  if (differing)
  {
    std::fprintf(stderr, "tolvane-editor-shot: %ld pixels on the screen differ from the editor's canvas\n", differing);
    return 1;
  }

  std::vector<unsigned char> png;
  if (!LICE_EncodePNG(&shot, &png))
  {
    std::fprintf(stderr, "tolvane-editor-shot: encoding the image failed\n");
    return 1;
  }
  // Written beside the output and renamed over it once complete: a failed write leaves neither
  // a cut image nor a damaged earlier one.
  ReplacementFile file(argv[1]);
  std::string error;
  if (!file.Create(error))
  {
    std::fprintf(stderr, "tolvane-editor-shot: %s\n", error.c_str());
    return 1;
  }
  FILE* f = std::fopen(file.TempPath().c_str(), "wb");
  bool written = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
  if (f && std::fclose(f) != 0) written = false;
  if (!written)
  {
    std::fprintf(stderr, "tolvane-editor-shot: cannot write %s (left as it was)\n", argv[1]);
    return 1;
  }
  if (!file.Commit(error))
  {
    std::fprintf(stderr, "tolvane-editor-shot: %s\n", error.c_str());
    return 1;
  }
  std::printf("tolvane-editor-shot: %s (%dx%d, %.1f s of audio)\n", argv[1], w, h, seconds);
  return 0;
}
