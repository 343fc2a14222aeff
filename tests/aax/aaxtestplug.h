#pragma once
// A plug-in object on the AAX adapter that records what reaches it, an editor without a window
// that records what the adapter does with it, and an instance held the way a host holds it.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "adapters/aax/iplugaax.h"
#include "framework/igraphics.h"
#include "tests/aax/aaxfakes.h"
#include "tests/graphics/windowlesseditor.h"

namespace aaxfakes
{

class RecordingEditor : public WindowlessEditor
{
public:
  explicit RecordingEditor(IPlugBase* plug) : WindowlessEditor(plug, 600, 400, 0) {}

  void PushParamToControls(int paramIndex, double value, bool isNormalized) override
  {
    mPushes.emplace_back(paramIndex, value);
    IGraphics::PushParamToControls(paramIndex, value, isNormalized);
  }
  // A window stands in as a real one does: it gets a token when made and gives it up when gone,
  // and its end ends a drag (the host hears it before the editor's own bookkeeping goes on). A
  // move closes the open window first; a window the host opened in answer is kept, and a close
  // that stops the move (IGraphics::MoveStopped) leaves none.
  void* AttachToParentWindow(void* parent) override
  {
    mAttachedTo.push_back(parent);
    if (mOpen)
    {
      const ReentryGeneration::Stamp stamp = MoveStamp();
      CloseStandIn();
      if (mOpen) return mWindow;
      if (MoveStopped(stamp)) return nullptr;
    }
    mOpen = true;
    mWindow = parent;
    NoteWindowOpened();
    return parent;
  }
  void DetachFromParentWindow() override
  {
    NoteCloseAsked();
    CloseStandIn();
    ++mDetaches;
  }
  void CloseStandIn()
  {
    const bool wasOpen = mOpen;
    mOpen = false;
    mWindow = nullptr;
    if (wasOpen) NoteWindowClosed();
    EndOpenGesture();
  }
  // The window is the parent of the last attach, until a detach.
  void* GetWindowHandle() override { return mWindow; }

  std::vector<std::pair<int, double>> mPushes;
  std::vector<void*> mAttachedTo;
  int mDetaches = 0;
  bool mOpen = false;
  void* mWindow = nullptr;
};

// Four parameters: a choice of three (index 0), a percentage 1..100 (1), one left unconfigured
// (2, kind none) and a shaped 0..100 with exponent 2 (3). Stereo and mono configurations.
class TestAaxPlug : public IPlugAAX
{
public:
  explicit TestAaxPlug(const char* channelIO = "1-1 2-2", bool withEditor = true)
      : IPlugAAX(IPlugCreateArgs(), 4, channelIO, 1, "Test", "", "Maker", 0x10100, FourCharCode("Tlvn"),
                 FourCharCode("Skvl"), 0, true, false, false, 0)
  {
    ParameterAt(0)->ConfigureChoice("Mode", 1, 3);
    ParameterAt(0)->AddDisplayText(0, "soft");
    ParameterAt(0)->AddDisplayText(1, "hard");
    ParameterAt(0)->AddDisplayText(2, "wild");
    ParameterAt(1)->ConfigureContinuous("Level", 50.0, 1.0, 100.0, 1.0, "%");
    ParameterAt(3)->ConfigureContinuous("Shaped", 25.0, 0.0, 100.0, 0.01, "", "", 2.0);
    if (withEditor)
    {
      mRecordingEditor = new RecordingEditor(this);
      AttachEditor(mRecordingEditor);
      mRecordingEditor->mPushes.clear();
    }
  }

  void HandleParamChange(int paramIdx, ParamChangeSource source) override
  {
    PlugMutexLock lock(&mPlugMutex);
    mChanges.emplace_back(paramIdx, source);
  }
  void ResetProcessing() override
  {
    PlugMutexLock lock(&mPlugMutex);
    ++mResets;
  }
  void HandleMidiMessage(IMidiMessage* msg) override { mMidi.push_back(*msg); }
  void ProcessAudio(double** inputs, double** outputs, int nFrames) override
  {
    mTempos.push_back(GetHostTempo());
    mBlocks.push_back(nFrames);
    double secondInput = 0.0;
    if (InputChannelCount() > 1)
      for (int i = 0; i < nFrames; ++i) secondInput += std::fabs(inputs[1][i]);
    mSecondInputSums.push_back(secondInput);
    if (!mLeaveOutputsUnwritten) IPlugBase::ProcessAudio(inputs, outputs, nFrames);
  }
  bool SaveState(IStateChunk* chunk) override { return !mFailSave && IPlugAAX::SaveState(chunk); }
  void HandleEditorResized() override { ++mResized; }

  std::vector<std::pair<int, ParamChangeSource>> TakeChanges()
  {
    PlugMutexLock lock(&mPlugMutex);
    std::vector<std::pair<int, ParamChangeSource>> out;
    out.swap(mChanges);
    return out;
  }

  RecordingEditor* mRecordingEditor = nullptr;
  std::vector<std::pair<int, ParamChangeSource>> mChanges;
  std::vector<IMidiMessage> mMidi;
  std::vector<double> mTempos;
  std::vector<int> mBlocks;
  std::vector<double> mSecondInputSums;
  int mResets = 0;
  int mResized = 0;
  bool mFailSave = false;
  bool mLeaveOutputsUnwritten = false;  // a block that writes none of its outputs
};

// An instance as a host holds it: one reference, initialised with the host's objects (unless
// asked not to) at 48 kHz (not the core's own 44.1 kHz), uninitialised and released at the end.
template <class Plug>
struct Hosted
{
  FakeController controller;
  AutomationHost automation;
  Plug* plug;
  AAX_IEffectParameters* face;

  explicit Hosted(Plug* p, bool initialize = true) : plug(p), face(p)
  {
    controller.sampleRate = 48000.0f;
    if (initialize)
    {
      EXPECT_EQ(face->Initialize(&controller, &automation), 0);
    }
  }
  ~Hosted()
  {
    face->Uninitialize();
    face->Release();
  }
  Hosted(const Hosted&) = delete;
  Hosted& operator=(const Hosted&) = delete;
  int32_t Changes()
  {
    int32_t n = -1;
    face->GetNumberOfChanges(&n);
    return n;
  }
};

}  // namespace aaxfakes
