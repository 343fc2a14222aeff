/*
 * Test build of the plug-in object: it runs blocks from buffers the caller gives and records every
 * host-bound call instead of reaching a host. Each call becomes a HostCall appended under
 * mCallsLock and then passed to mCallObserver, if one is set; TakeHostCalls hands the list over
 * and leaves it empty. Transport queries answer from mTestTransport. Block entry points lock
 * mPlugMutex, enter a BlockScope and connect channels before processing or bypassing.
 */
#include "framework/iplugtest.h"

#include <cmath>
#include <climits>

IPlugTest::IPlugTest(IPlugCreateArgs args, int nParams, const char* channelIOText, int nPresets,
                     const char* pluginName, const char* productName, const char* makerName, int versionCode,
                     int pluginCode, int makerCode, int latency, bool handlesMidi, bool savesChunks,
                     bool isInstrument, PluginApiKind apiKind)
    : IPlugBase(nParams, channelIOText, nPresets, pluginName, productName, makerName, versionCode, pluginCode,
                makerCode, latency, handlesMidi, savesChunks, isInstrument, apiKind)
{
}

IPlugTest::~IPlugTest()
{
  CloseEditorWindow();
}

void IPlugTest::SetupProcessing(double sampleRate, int maxBlockFrames)
{
  // Sample rate, block size and reset all change under one lock, so no block can run between them.
  PlugMutexLock lock(&mPlugMutex);
  ChangeSampleRate(sampleRate);
  ChangeBlockSize(maxBlockFrames);
  ResetProcessing();
}

void IPlugTest::ConnectBlockChannels(int& nIn, int& nOut)
{
  if (nIn < 0) nIn = 0;
  if (nOut < 0) nOut = 0;
  ConnectInputChannels(0, nIn, true);
  // The second call covers every index from nIn upward, with a count chosen so that nIn + count
  // stays at INT_MAX instead of overflowing.
  ConnectInputChannels(nIn, INT_MAX - nIn, false);
  ConnectOutputChannels(0, nOut, true);
  ConnectOutputChannels(nOut, INT_MAX - nOut, false);
}

void IPlugTest::ProcessBlock(double** inputs, int nIn, double** outputs, int nOut, int nFrames)
{
  PlugMutexLock lock(&mPlugMutex);
  BlockScope block(this);
  // When the BlockScope is not entered, the block is dropped and the output buffers are left
  // untouched.
  if (!block.Entered()) return;
  ConnectBlockChannels(nIn, nOut);
  BindInputDoubles(0, nIn, inputs);
  BindOutputDoubles(0, nOut, outputs);
  if (mBypassActive)
    BypassDoubles(nFrames);
  else
    ProcessDoubles(nFrames);
}

void IPlugTest::ProcessBlock(float** inputs, int nIn, float** outputs, int nOut, int nFrames)
{
  PlugMutexLock lock(&mPlugMutex);
  BlockScope block(this);
  if (!block.Entered()) return;
  ConnectBlockChannels(nIn, nOut);
  // Unlike the double path, binding covers every channel the plug-in has rather than only nIn, and
  // the input bind is also given the frame count.
  BindInputFloats(0, InputChannelCount(), inputs, nFrames);
  BindOutputFloats(0, OutputChannelCount(), outputs);
  if (mBypassActive)
    BypassFloats(nFrames);
  else
    ProcessFloats(nFrames);
}

void IPlugTest::DeliverMidi(IMidiMessage msg)
{
  PlugMutexLock lock(&mPlugMutex);
  HandleMidiMessage(&msg);
}

void IPlugTest::Record(const HostCall& call)
{
  {
    std::lock_guard<std::mutex> guard(mCallsLock);
    mHostCalls.push_back(call);
  }
  // The observer runs after the guard is released, so it may call TakeHostCalls or HostCallCount
  // without locking the non-recursive mutex twice.
  if (mCallObserver) mCallObserver(call);
}

std::vector<IPlugTest::HostCall> IPlugTest::TakeHostCalls()
{
  std::lock_guard<std::mutex> guard(mCallsLock);
  std::vector<HostCall> calls;
  calls.swap(mHostCalls);
  return calls;
}

size_t IPlugTest::HostCallCount()
{
  std::lock_guard<std::mutex> guard(mCallsLock);
  return mHostCalls.size();
}

void IPlugTest::BeginInformHostOfParamChange(int paramIdx)
{
  Record({HostCall::kBeginChange, paramIdx, 0.0, 0, 0, {}});
}

void IPlugTest::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  Record({HostCall::kInformChange, paramIdx, normalizedValue, 0, 0, {}});
}

void IPlugTest::EndInformHostOfParamChange(int paramIdx)
{
  Record({HostCall::kEndChange, paramIdx, 0.0, 0, 0, {}});
}

void IPlugTest::RequestHostDisplayUpdate()
{
  Record({HostCall::kDisplayUpdate, -1, 0.0, 0, 0, {}});
}

int IPlugTest::GetHostSamplePosition()
{
  const double position = mTestTransport.mSamplePosition;
  // A negative or NaN position reports 0, and positions at or above INT_MAX report INT_MAX.
  if (!(position >= 0.0)) return 0;
  return position < double(INT_MAX) ? static_cast<int>(position) : INT_MAX;
}

double IPlugTest::GetHostTempo()
{
  return mTestTransport.mBeatsPerMinute;
}

void IPlugTest::GetHostTimeSignature(int* numerator, int* denominator)
{
  if (numerator) *numerator = mTestTransport.mMeterNumerator;
  if (denominator) *denominator = mTestTransport.mMeterDenominator;
}

void IPlugTest::GetTransportInfo(ITransportInfo* info)
{
  // When transport reporting is off, info keeps whatever the caller put in it.
  if (info && mReportsTransport) *info = mTestTransport;
}

void IPlugTest::InformHostOfEditorResize(int width, int height)
{
  Record({HostCall::kEditorResize, -1, 0.0, width, height, {}});
}

bool IPlugTest::SendMidiToHost(IMidiMessage* msg)
{
  if (!msg) return false;
  Record({HostCall::kMidiOut, -1, 0.0, 0, 0, *msg});
  // The message is recorded even when mMidiOutAccepted makes the send report failure.
  return mMidiOutAccepted;
}

bool IPlugTest::SendSysExToHost(ISysExMessage* msg)
{
  if (!msg) return false;
  // Only the byte count is recorded, in the value field, because the bytes belong to the sender
  // and stay valid only during the call.
  Record({HostCall::kSysExOut, -1, double(msg->mByteCount), 0, 0, {}});
  return mMidiOutAccepted;
}
