#pragma once
// The test adapter: an IPlugBase that runs without any host. It records the calls a host would
// receive (gestures, values, editor resizes, MIDI), answers tempo and transport from fields the
// caller sets, and drives construction, parameters, presets, state, channel binding and
// processing through the same core paths a real adapter uses.

#include <functional>
#include <mutex>
#include <vector>

#include "framework/iplugbase.h"

class IPlugTest : public IPlugBase
{
public:
  // One call the host would have received.
  struct HostCall
  {
    enum Kind
    {
      kBeginChange,
      kInformChange,
      kEndChange,
      kDisplayUpdate,
      kEditorResize,
      kMidiOut,
      kSysExOut,
    };
    Kind mKind;
    int mParamIdx;       // kBeginChange, kInformChange, kEndChange
    double mValue;       // kInformChange: the normalised value
    int mWidth, mHeight; // kEditorResize
    IMidiMessage mMidi;  // kMidiOut
  };

  // The same arguments as the other adapters; the API kind this instance reports comes last.
  IPlugTest(IPlugCreateArgs args, int nParams, const char* channelIOText, int nPresets,
            const char* pluginName, const char* productName, const char* makerName, int versionCode,
            int pluginCode, int makerCode, int latency, bool handlesMidi, bool savesChunks,
            bool isInstrument, PluginApiKind apiKind = kApiVST3);
  ~IPlugTest() override;

  // ---- Host side, set by the caller ----
  void SetHostName(const char* name, int versionCode = 0) { SetHost(name, versionCode); }
  void SetTempo(double bpm) { mTestTransport.mBeatsPerMinute = bpm; }
  void SetTransport(const ITransportInfo& info) { mTestTransport = info; }
  void SetQuarterNotePosition(double ppq) { mTestTransport.mQuarterNotePosition = ppq; }
  void SetSamplePosition(double samples) { mTestTransport.mSamplePosition = samples; }
  void SetPlaying(bool playing) { mTestTransport.mTransportRunning = playing; }
  void SetTimeSignature(int numerator, int denominator)
  {
    mTestTransport.mMeterNumerator = numerator;
    mTestTransport.mMeterDenominator = denominator;
  }
  // While false, GetTransportInfo leaves the caller's record as it was (a host that reports no
  // transport).
  bool mReportsTransport = true;
  // What SendMidiToHost answers.
  bool mMidiOutAccepted = true;
  // When set, also hears every host call as it is made (it outlives the instance, whose own
  // record goes with it).
  std::function<void(const HostCall&)> mCallObserver;
  ITransportInfo mTestTransport;

  // ---- Processing, each under the instance lock ----
  // Stores the sample rate and block size and resets the processing, as a host's set-up does.
  void SetupProcessing(double sampleRate, int maxBlockFrames);
  // One block: the first nIn inputs and nOut outputs are connected (the others are not), the
  // buffers are bound and the block is processed, or passed through while mBypassActive is set.
  void ProcessBlock(double** inputs, int nIn, double** outputs, int nOut, int nFrames);
  void ProcessBlock(float** inputs, int nIn, float** outputs, int nOut, int nFrames);
  // Delivers a MIDI message as an adapter does (under the lock).
  void DeliverMidi(IMidiMessage msg);

  // ---- Recorded host calls ----
  std::vector<HostCall> TakeHostCalls();
  size_t HostCallCount();

  // ---- Adapter overrides ----
  void BeginInformHostOfParamChange(int paramIdx) override;
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void RequestHostDisplayUpdate() override;
  int GetHostSamplePosition() override;
  double GetHostTempo() override;
  void GetHostTimeSignature(int* numerator, int* denominator) override;
  void GetTransportInfo(ITransportInfo* info) override;
  void InformHostOfEditorResize(int width, int height) override;
  bool SendMidiToHost(IMidiMessage* msg) override;
  bool SendSysExToHost(ISysExMessage* msg) override;

private:
  void Record(const HostCall& call);
  // Connects the first nIn inputs and nOut outputs and disconnects the rest, for ProcessBlock;
  // a negative count is made 0 first.
  void ConnectBlockChannels(int& nIn, int& nOut);

  std::mutex mCallsLock;
  std::vector<HostCall> mHostCalls;
};
