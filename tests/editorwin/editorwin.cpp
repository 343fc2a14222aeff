#include "tests/editorwin/editorwin.h"

#include <cmath>
#include <cstring>

#include "platform/lice/lice.h"

// The test program is the "plug-in module": the images are its own resources.
HINSTANCE gPluginModule = GetModuleHandleA(nullptr);

namespace editorwin
{
namespace
{
// Raised by HostWindowProc for each WM_KEYDOWN that reaches a host window, and set back to zero in
// every fixture SetUp.
int gHostKeyDowns = 0;

LRESULT CALLBACK HostWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == WM_KEYDOWN) ++gHostKeyDowns;
  return DefWindowProcA(window, msg, wParam, lParam);
}

// The class is registered only once per program. If RegisterClassA fails, registered stays false
// so the next call tries again; the name is returned either way, and CreateWindowExA then fails
// and gives null.
const char* HostClassName()
{
  static bool registered = false;
  if (!registered)
  {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "TolvaneTestHost";
    registered = RegisterClassA(&wc) != 0;
  }
  return "TolvaneTestHost";
}
}  // namespace

HWND CreateHostWindow(int x, int y)
{
  // Big enough for the 600 by 400 editor in its client area.
  HWND host = CreateWindowExA(0, HostClassName(), "Host", WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE, x, y,
                              680, 480, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (host) UpdateWindow(host);
  return host;
}

HWND HostWindow(int which)
{
  static HWND hosts[2] = {nullptr, nullptr};
  if (which < 0 || which > 1) return nullptr;
  // A host that was never made or has since been destroyed is made anew. At y = which * 520, host
  // 1 starts below host 0's 480-pixel height.
  if (!hosts[which] || !IsWindow(hosts[which])) hosts[which] = CreateHostWindow(0, which * 520);
  return hosts[which];
}

int HostKeyDownCount()
{
  return gHostKeyDowns;
}

void ResetHostKeyCount()
{
  gHostKeyDowns = 0;
}

std::vector<uint32_t> CaptureWindow(HWND window, int width, int height)
{
  std::vector<uint32_t> pixels;
  winscreen::CaptureClient(window, width, height, pixels);
  // Clearing the top byte leaves only RGB, so comparisons do not depend on whatever alpha the
  // screen capture carries.
  for (uint32_t& v : pixels) v &= 0x00ffffffu;
  return pixels;
}

std::vector<uint32_t> CanvasPixels(IGraphicsWin* editor)
{
  std::vector<uint32_t> pixels;
  LICE_IBitmap* canvas = editor ? editor->mCanvas : nullptr;
  if (!canvas) return pixels;
  // Finishes pending GDI drawing into the canvas before its bits are read directly.
  GdiFlush();
  const int w = canvas->GetWidth(), h = canvas->GetHeight(), span = canvas->GetRowSpan();
  pixels.resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[size_t(y) * w + x] = canvas->GetBits()[size_t(y) * span + x] & 0x00ffffffu;
  return pixels;
}

void ProcessSeconds(IPlugTest* plug, double seconds, bool setUp)
{
  const double rate = 44100.0;
  const int block = 512;
  if (setUp) plug->SetupProcessing(rate, block);
  plug->SetTempo(120.0);
  plug->SetPlaying(true);
  std::vector<double> inL(block), inR(block), outL(block), outR(block);
  double* in[2] = {inL.data(), inR.data()};
  double* out[2] = {outL.data(), outR.data()};
  // For example, 3 seconds is 132300 samples, which takes 259 blocks of 512; the last block runs a
  // little past total.
  const long total = long(seconds * rate);
  // At 120 beats per minute this is 22050 samples per beat, and half of that per eighth note.
  const double samplesPerBeat = rate * 60.0 / 120.0;
  const double pi = 3.14159265358979323846;
  uint32_t noise = 12345;
  for (long start = 0; start < total; start += block)
  {
    plug->SetSamplePosition(double(start));
    // The transport position is set before each block, so the plug-in sees a steady clock that
    // advances by 512 samples each time.
    plug->SetQuarterNotePosition(double(start) / samplesPerBeat);
    for (int i = 0; i < block; ++i)
    {
      const double t = double(start + i) / rate;
      // The seconds since the last beat and since the last eighth note drive the decaying
      // envelopes of the kick and of the tick.
      const double beatPhase = std::fmod(double(start + i), samplesPerBeat) / rate;
      const double eighthPhase = std::fmod(double(start + i), samplesPerBeat / 2) / rate;
      // A held chord, a kick on every beat and a short noise tick on every eighth note.
      double chord = 0.08 * (std::sin(2 * pi * 220.0 * t) + std::sin(2 * pi * 277.2 * t) + std::sin(2 * pi * 329.6 * t));
      double kick = 0.45 * std::exp(-beatPhase * 18.0) * std::sin(2 * pi * (50.0 + 80.0 * std::exp(-beatPhase * 40.0)) * beatPhase);
      // A linear congruential step from the fixed seed 12345, so every run feeds the same signal.
      noise = noise * 1664525u + 1013904223u;
      // The top 24 bits of the state are scaled into [-1, 1).
      double tick = 0.12 * std::exp(-eighthPhase * 120.0) * (double(noise >> 8) / double(1u << 24) * 2.0 - 1.0);
      inL[size_t(i)] = chord + kick + tick;
      // The tick is added on the left and subtracted on the right, so the two channels differ.
      inR[size_t(i)] = chord + kick - tick;
    }
    plug->ProcessBlock(in, 2, out, 2, block);
  }
}

void EditorFixture::SetUp()
{
  // Keep the real pointer away from the windows: only the posted mouse messages count.
  SetCursorPos(1270, 1010);
  mPlug.reset(new Tolvane(IPlugCreateArgs()));
  mEditor = dynamic_cast<IGraphicsWin*>(mPlug->GetEditor());
  ASSERT_NE(mEditor, nullptr);
  mHost = HostWindow(0);
  ASSERT_NE(mHost, nullptr) << "no window could be made: is there an X display (Xvfb)?";
  ResetHostKeyCount();
  // Drops the host calls made while building the plug-in, so tests see only the ones they cause.
  mPlug->TakeHostCalls();
}

void EditorFixture::TearDown()
{
  // Detaching first takes the editor window out of the host before a host of the test's own is
  // destroyed.
  if (mEditor) mEditor->DetachFromParentWindow();
  if (mOwnHost && mHost && IsWindow(mHost)) DestroyWindow(mHost);
  // Lets the messages left by detaching and destroying run before the plug-in is freed.
  Pump(10);
  mPlug.reset();
}

void OpenEditorFixture::SetUp()
{
  EditorFixture::SetUp();
  // After a fatal failure in the base SetUp, mEditor may be null, so the editor is not opened.
  if (HasFatalFailure()) return;
  ASSERT_NE(OpenEditor(), nullptr);
  // Drops the host calls caused by opening the editor, so each test starts counting from zero.
  TakeCalls();
}

void EditorFixture::UseOwnHostWindow()
{
  mHost = CreateHostWindow(0, 0);
  mOwnHost = true;
}

HWND EditorFixture::OpenEditor()
{
  mWindow = static_cast<HWND>(mEditor->AttachToParentWindow(mHost));
  Pump(150);
  return mWindow;
}

void EditorFixture::PostMouse(UINT msg, WPARAM keys, int x, int y)
{
  // The point is packed in client coordinates, x in the low word and y in the high word.
  PostMessageA(mWindow, msg, keys, MAKELPARAM(x, y));
}

void EditorFixture::PostWheel(int x, int y, int delta, WPARAM keys)
{
  POINT p = {x, y};
  ClientToScreen(mWindow, &p);
  // Wheel messages carry screen coordinates, hence ClientToScreen. The delta goes as a signed
  // short into the high word of wParam, and the key flags go into the low word.
  PostMessageA(mWindow, WM_MOUSEWHEEL, MAKEWPARAM(keys, WORD(short(delta))), MAKELPARAM(p.x, p.y));
}

int EditorFixture::Count(const std::vector<IPlugTest::HostCall>& calls, IPlugTest::HostCall::Kind kind)
{
  int n = 0;
  for (const auto& c : calls)
    if (c.mKind == kind) ++n;
  return n;
}
}  // namespace editorwin
