/*
 * Moves audio between the host's buffers and per-channel entries and runs processing or bypass
 * over them. Each channel record has a connected flag, a scratch buffer sized to mMaxBlockFrames
 * doubles, and an entry (*mDataSlot) pointing at a host buffer or at that scratch. The Bind calls
 * set the entries for a block, then the Process and Bypass calls check them and run. Float hosts
 * are served through the scratch buffers. Channel and block-size changes made while a block runs
 * are held until EndBlock, and a new latency delay line is swapped in under the plug-in's lock.
 */
#include "framework/iplugbase.h"

#include <climits>
#include <new>

namespace
{
// The end (exclusive) of the channel range first .. first + count - 1, clipped to total; a
// negative first or a count below 1 gives an empty range.
int RangeEnd(int first, int count, int total)
{
  // Returning first makes the caller's loop run no times; a first past total is empty too, as the
  // end is clipped. Example: first 2, count 5, total 4 gives end 4, so channels 2 and 3.
  if (first < 0 || count < 1) return first;
  const int64_t end = int64_t(first) + count;
  return end < total ? static_cast<int>(end) : total;
}

void ZeroDoubles(double* samples, int count)
{
  if (samples && count > 0) memset(samples, 0, sizeof(double) * static_cast<size_t>(count));
}

// Resizes a channel's scratch buffer to frames doubles, zeroed, and re-points the channel's
// entry at it when the entry pointed at the old buffer or the channel is not connected (so no
// entry is left pointing at freed storage). Returns false when the buffer could not be had.
template <class Record>
bool ResizeScratch(Record* record, int frames)
{
  double** slot = record->mDataSlot;
  // Decided before the resize, while the old address can still be compared: a connected entry on a
  // host buffer is left alone.
  const bool onScratch = !record->mIsConnected || (slot && *slot == record->mScratch.GetData());
  const int bytes = frames * static_cast<int>(sizeof(double));
  record->mScratch.SetSize(bytes, true);
  const bool ok = record->mScratch.GetSize() == bytes;
  // A buffer shorter than asked is emptied, so every scratch buffer holds frames doubles or none.
  if (!ok) record->mScratch.SetSize(0, true);
  double* scratch = static_cast<double*>(record->mScratch.GetData());
  ZeroDoubles(scratch, record->mScratch.GetSize() / int(sizeof(double)));
  if (slot && onScratch) *slot = scratch;
  return ok;
}

// Sizes a delay line's history for a delay of frames (0 when it cannot be had) and clears it.
void SizeDelayLine(LatencyDelayLine* line, int frames)
{
  // One run of frames doubles per input channel, counted in 64 bits: 48000 frames x 2 inputs x 8
  // bytes = 768000 bytes.
  int64_t bytes = int64_t(frames > 0 ? frames : 0) * (line->mInputCount > 0 ? line->mInputCount : 0) *
                  int64_t(sizeof(double));
  if (bytes > INT_MAX) bytes = 0;
  line->mHistory.SetSize(static_cast<int>(bytes), true);
  // A failed or empty history gives a delay of 0, which RunBypass treats as a plain copy.
  if (line->mHistory.GetSize() != bytes || bytes == 0)
  {
    line->mHistory.SetSize(0, true);
    line->mDelayFrames = 0;
  }
  else
    line->mDelayFrames = frames;
  // Position 0 over a zeroed history makes the first delay frames of bypass output silent.
  line->mWritePosition = 0;
  ZeroDoubles(line->mHistory.DataAs<double>(), line->mHistory.GetSize() / int(sizeof(double)));
}
}  // namespace

void IPlugBase::ProcessAudio(double** inputs, double** outputs, int nFrames)
{
  if (nFrames <= 0 || !outputs) return;
  const int nIn = InputChannelCount(), nOut = OutputChannelCount();
  const size_t bytes = sizeof(double) * static_cast<size_t>(nFrames);
  // Default processing copies each present output from its matching input or zeroes it; memmove
  // allows one buffer to serve as both.
  for (int i = 0; i < nOut; ++i)
  {
    if (!outputs[i]) continue;
    if (i < nIn && inputs && inputs[i])
      memmove(outputs[i], inputs[i], bytes);
    else
      memset(outputs[i], 0, bytes);
  }
}

void IPlugBase::ConnectInputChannels(int first, int count, bool connected)
{
  const int end = RangeEnd(first, count, InputChannelCount());
  for (int i = first; i < end; ++i)
  {
    IInputChannel* record = mInputChannelRecords.ItemAt(i);
    // A disconnected entry points at its own scratch, so processing reads and writes that rather
    // than a host buffer.
    record->mIsConnected = connected;
    if (!connected) *record->mDataSlot = record->mScratch.DataAs<double>();
  }
}

void IPlugBase::ConnectOutputChannels(int first, int count, bool connected)
{
  const int end = RangeEnd(first, count, OutputChannelCount());
  for (int i = first; i < end; ++i)
  {
    IOutputChannel* record = mOutputChannelRecords.ItemAt(i);
    record->mIsConnected = connected;
    if (!connected) *record->mDataSlot = record->mScratch.DataAs<double>();
  }
}

void IPlugBase::BindInputDoubles(int first, int count, double** buffers)
{
  const int end = RangeEnd(first, count, InputChannelCount());
  // The host's array lists connected channels only: with channel 1 of 0..3 disconnected,
  // buffers[0], [1] and [2] go to channels 0, 2 and 3.
  int next = 0;
  for (int i = first; i < end; ++i)
  {
    IInputChannel* record = mInputChannelRecords.ItemAt(i);
    if (!record->mIsConnected) continue;
    double* buffer = buffers ? buffers[next] : nullptr;
    ++next;
    if (!buffer)
    {
      // A host buffer that is missing reads as silence.
      buffer = record->mScratch.DataAs<double>();
      ZeroDoubles(buffer, mMaxBlockFrames);
    }
    *record->mDataSlot = buffer;
  }
}

void IPlugBase::BindInputFloats(int first, int count, float** buffers, int nFrames)
{
  const int end = RangeEnd(first, count, InputChannelCount());
  // Conversion writes nFrames doubles into the scratch, so it runs only when the block fits it.
  const bool fits = nFrames > 0 && nFrames <= mMaxBlockFrames;
  int next = 0;
  for (int i = first; i < end; ++i)
  {
    TolvaneDiagPrintf("attaching channel %d ...", i);
    IInputChannel* record = mInputChannelRecords.ItemAt(i);
    if (record->mIsConnected)
    {
      const float* buffer = buffers ? buffers[next] : nullptr;
      ++next;
      double* scratch = record->mScratch.DataAs<double>();
      // A block longer than the scratch buffer is not converted (the processing silences it).
      if (fits && scratch)
      {
        if (buffer)
          for (int s = 0; s < nFrames; ++s) scratch[s] = buffer[s];
        else
          ZeroDoubles(scratch, nFrames);
      }
      *record->mDataSlot = scratch;
    }
    TolvaneDiagPrintf("done\n");
  }
}

void IPlugBase::BindOutputDoubles(int first, int count, double** buffers)
{
  const int end = RangeEnd(first, count, OutputChannelCount());
  int next = 0;
  for (int i = first; i < end; ++i)
  {
    IOutputChannel* record = mOutputChannelRecords.ItemAt(i);
    if (!record->mIsConnected) continue;
    double* buffer = buffers ? buffers[next] : nullptr;
    ++next;
    // Clearing it stops CopyScratchToFloatOutputs and ProcessFloatsAdding from writing to a float
    // buffer bound before.
    record->mFloatOutput = nullptr;
    *record->mDataSlot = buffer ? buffer : record->mScratch.DataAs<double>();
  }
}

void IPlugBase::BindOutputFloats(int first, int count, float** buffers)
{
  const int end = RangeEnd(first, count, OutputChannelCount());
  int next = 0;
  for (int i = first; i < end; ++i)
  {
    IOutputChannel* record = mOutputChannelRecords.ItemAt(i);
    if (!record->mIsConnected) continue;
    // Processing writes the scratch; the float calls then convert it into this buffer.
    record->mFloatOutput = buffers ? buffers[next] : nullptr;
    ++next;
    *record->mDataSlot = record->mScratch.DataAs<double>();
  }
}

bool IPlugBase::EntriesReady()
{
  bool ready = true;
  for (int i = 0; i < InputChannelCount(); ++i)
  {
    IInputChannel* record = mInputChannelRecords.ItemAt(i);
    // An empty entry falls back to the scratch; the block is refused only when the scratch is
    // missing too.
    if (!*record->mDataSlot) *record->mDataSlot = record->mScratch.DataAs<double>();
    if (!*record->mDataSlot) ready = false;
  }
  for (int i = 0; i < OutputChannelCount(); ++i)
  {
    IOutputChannel* record = mOutputChannelRecords.ItemAt(i);
    if (!*record->mDataSlot) *record->mDataSlot = record->mScratch.DataAs<double>();
    if (!*record->mDataSlot) ready = false;
  }
  return ready;
}

void IPlugBase::SilenceHostOutputs(int nFrames, bool floats)
{
  for (int i = 0; i < OutputChannelCount(); ++i)
  {
    IOutputChannel* record = mOutputChannelRecords.ItemAt(i);
    if (!record->mIsConnected) continue;
    if (floats)
    {
      if (record->mFloatOutput) memset(record->mFloatOutput, 0, sizeof(float) * static_cast<size_t>(nFrames));
    }
    else
    {
      double* entry = *record->mDataSlot;
      // Scratch entries are skipped: this also runs when nFrames exceeds mMaxBlockFrames, where
      // zeroing nFrames doubles would write past the scratch.
      if (entry && entry != record->mScratch.GetData()) ZeroDoubles(entry, nFrames);
    }
  }
}

void IPlugBase::CopyScratchToFloatOutputs(int nFrames)
{
  for (int i = 0; i < OutputChannelCount(); ++i)
  {
    IOutputChannel* record = mOutputChannelRecords.ItemAt(i);
    if (record->mIsConnected && record->mFloatOutput)
      CopyDoublesToFloats(record->mFloatOutput, *record->mDataSlot, nFrames);
  }
}

void IPlugBase::ProcessDoubles(int nFrames)
{
  if (nFrames <= 0) return;
  // Blocks longer than the scratch, or with a channel lacking any buffer, get silence instead.
  if (nFrames > mMaxBlockFrames || !EntriesReady())
  {
    SilenceHostOutputs(nFrames, false);
    return;
  }
  ProcessAudio(InputChannelCount() ? mInputPointers.DataAs<double*>() : nullptr,
               OutputChannelCount() ? mOutputPointers.DataAs<double*>() : nullptr, nFrames);
}

void IPlugBase::ProcessFloats(int nFrames)
{
  if (nFrames <= 0) return;
  if (nFrames > mMaxBlockFrames || !EntriesReady())
  {
    SilenceHostOutputs(nFrames, true);
    return;
  }
  ProcessAudio(InputChannelCount() ? mInputPointers.DataAs<double*>() : nullptr,
               OutputChannelCount() ? mOutputPointers.DataAs<double*>() : nullptr, nFrames);
  // Float results reach the host only through this copy.
  CopyScratchToFloatOutputs(nFrames);
}

void IPlugBase::ProcessFloatsAdding(int nFrames)
{
  // A block that cannot be processed adds nothing: the host's buffers keep what they hold.
  if (nFrames <= 0 || nFrames > mMaxBlockFrames || !EntriesReady()) return;
  ProcessAudio(InputChannelCount() ? mInputPointers.DataAs<double*>() : nullptr,
               OutputChannelCount() ? mOutputPointers.DataAs<double*>() : nullptr, nFrames);
  for (int i = 0; i < OutputChannelCount(); ++i)
  {
    IOutputChannel* record = mOutputChannelRecords.ItemAt(i);
    float* dest = record->mFloatOutput;
    const double* src = *record->mDataSlot;
    if (!record->mIsConnected || !dest || !src) continue;
    for (int s = 0; s < nFrames; ++s) dest[s] += static_cast<float>(src[s]);
  }
}

void IPlugBase::RestrictToStereo()
{
  const int nIn = InputChannelCount(), nOut = OutputChannelCount();
  // Disconnects channels from index 2 up, pointing their entries at scratch; channels 0 and 1 keep
  // their state.
  if (nIn > 2) ConnectInputChannels(2, nIn - 2, false);
  if (nOut > 2) ConnectOutputChannels(2, nOut - 2, false);
}

void IPlugBase::RunBypass(int nFrames)
{
  // Callers run EntriesReady first, so each entry read below is non-null.
  double** inputs = mInputPointers.DataAs<double*>();
  double** outputs = mOutputPointers.DataAs<double*>();
  const int nIn = InputChannelCount(), nOut = OutputChannelCount();
  LatencyDelayLine* line = mLatencyDelay;
  int copied = 0;  // outputs below this index have been written

  // Delay only while a latency is reported and the history was obtained; otherwise a plain copy.
  if (mReportedLatency != 0 && line && line->mDelayFrames > 0)
  {
    const int delay = line->mDelayFrames;
    // Channels beyond any side's count are not delayed; the extra outputs are zeroed below.
    int channels = line->mInputCount < line->mOutputCount ? line->mInputCount : line->mOutputCount;
    if (channels > nIn) channels = nIn;
    if (channels > nOut) channels = nOut;
    double* history = line->mHistory.DataAs<double>();
    int position = line->mWritePosition;
    for (int s = 0; s < nFrames; ++s)
    {
      for (int j = 0; j < channels; ++j)
      {
        // Read the input first: the host may hand the same buffer as input and output.
        const double in = inputs[j][s];
        // The history is a ring of delay frames per channel, its position shared by all channels
        // and kept across blocks: with delay 3, output frame 3 gets input frame 0, and frames 0 to
        // 2 give the zeros SizeDelayLine left.
        double& stored = history[int64_t(j) * delay + position];
        outputs[j][s] = stored;
        stored = in;
      }
      position = (position + 1) % delay;
    }
    line->mWritePosition = position;
    copied = channels;
  }
  else
  {
    copied = nIn < nOut ? nIn : nOut;
    for (int i = 0; i < copied; ++i)
      memmove(outputs[i], inputs[i], sizeof(double) * static_cast<size_t>(nFrames));
  }
  for (int i = copied; i < nOut; ++i) ZeroDoubles(outputs[i], nFrames);
}

void IPlugBase::BypassDoubles(int nFrames)
{
  if (nFrames <= 0) return;
  if (nFrames > mMaxBlockFrames || !EntriesReady())
  {
    SilenceHostOutputs(nFrames, false);
    return;
  }
  RunBypass(nFrames);
}

void IPlugBase::BypassFloats(int nFrames)
{
  if (nFrames <= 0) return;
  if (nFrames > mMaxBlockFrames || !EntriesReady())
  {
    SilenceHostOutputs(nFrames, true);
    return;
  }
  RunBypass(nFrames);
  CopyScratchToFloatOutputs(nFrames);
}

void IPlugBase::SilenceScratchBuffers()
{
  for (int i = 0; i < InputChannelCount(); ++i)
  {
    GrowBuffer& scratch = mInputChannelRecords.ItemAt(i)->mScratch;
    ZeroDoubles(scratch.DataAs<double>(), scratch.GetSize() / int(sizeof(double)));
  }
  for (int i = 0; i < OutputChannelCount(); ++i)
  {
    GrowBuffer& scratch = mOutputChannelRecords.ItemAt(i)->mScratch;
    ZeroDoubles(scratch.DataAs<double>(), scratch.GetSize() / int(sizeof(double)));
  }
}

void IPlugBase::CopyDoublesToFloats(float* dest, const double* src, int count)
{
  if (!dest || !src || count <= 0) return;
  for (int i = 0; i < count; ++i) dest[i] = static_cast<float>(src[i]);
}

void IPlugBase::ChangeBlockSize(int frames)
{
  // The running block's buffers stay as they are; the new size is made when it ends.
  if (mBlockRunning)
  {
    mDeferredBlockFrames = frames;
    return;
  }
  // A negative size, or one whose byte count overflows an int, becomes 0: no scratch.
  if (frames < 0 || int64_t(frames) * int64_t(sizeof(double)) > INT_MAX) frames = 0;
  if (frames == mMaxBlockFrames) return;
  bool ok = true;
  // ResizeScratch is called before && ok, so every channel is resized even after one fails.
  for (int i = 0; i < InputChannelCount(); ++i) ok = ResizeScratch(mInputChannelRecords.ItemAt(i), frames) && ok;
  for (int i = 0; i < OutputChannelCount(); ++i) ok = ResizeScratch(mOutputChannelRecords.ItemAt(i), frames) && ok;
  if (!ok && frames > 0)
  {
    // Without every scratch buffer no block can be processed safely: fall back to no block size.
    for (int i = 0; i < InputChannelCount(); ++i) ResizeScratch(mInputChannelRecords.ItemAt(i), 0);
    for (int i = 0; i < OutputChannelCount(); ++i) ResizeScratch(mOutputChannelRecords.ItemAt(i), 0);
    frames = 0;
  }
  mMaxBlockFrames = frames;
}

void IPlugBase::ChangeHostBlockSize(int frames)
{
  // Sizes of 0 or below are ignored, unlike in ChangeBlockSize, which would empty the scratch.
  if (frames <= 0) return;
  if (mBlockRunning)
  {
    mDeferredBlockFrames = frames;
    return;
  }
  const int previous = mMaxBlockFrames;
  ChangeBlockSize(frames);
  // A failed allocation emptied every buffer; the old size is asked for again so processing can
  // continue at it.
  if (mMaxBlockFrames <= 0 && previous > 0) ChangeBlockSize(previous);
  ResetProcessing();
}

bool IPlugBase::BeginBlock()
{
  // A nested call returns false, so only the outer caller, as BlockScope records, runs EndBlock.
  if (mBlockRunning) return false;
  mBlockRunning = true;
  return true;
}

void IPlugBase::EndBlock()
{
  if (!mBlockRunning) return;
  // Cleared before the held changes run, so they take effect now instead of being held again.
  mBlockRunning = false;
  const int nIn = mDeferredInputs, nOut = mDeferredOutputs, frames = mDeferredBlockFrames;
  // -1 marks nothing held. Channels are connected before the size changes, and a held size of 0 or
  // below is dropped, as only positive sizes are passed on.
  mDeferredInputs = mDeferredOutputs = mDeferredBlockFrames = -1;
  if (nIn >= 0 || nOut >= 0) ConnectLeadingChannels(nIn, nOut);
  if (frames > 0) ChangeHostBlockSize(frames);
}

// Ends the block at scope exit only if this scope began it; a null plug makes it do nothing.
BlockScope::BlockScope(IPlugBase* plug) : mPlug(plug), mEntered(plug && plug->BeginBlock()) {}

BlockScope::~BlockScope()
{
  if (mEntered) mPlug->EndBlock();
}

void IPlugBase::ConnectLeadingChannels(int nIn, int nOut)
{
  if (mBlockRunning)
  {
    if (nIn >= 0) mDeferredInputs = nIn;
    if (nOut >= 0) mDeferredOutputs = nOut;
    return;
  }
  if (nIn >= 0)
  {
    // With 4 inputs and nIn 2, channels 0 and 1 connect, while 2 and 3 disconnect and their
    // scratch is zeroed; an nIn above the count connects all.
    const int n = InputChannelCount(), k = nIn < n ? nIn : n;
    ConnectInputChannels(0, k, true);
    ConnectInputChannels(k, n - k, false);
    SilenceDisconnectedInputs();
  }
  if (nOut >= 0)
  {
    const int m = OutputChannelCount(), k = nOut < m ? nOut : m;
    ConnectOutputChannels(0, k, true);
    ConnectOutputChannels(k, m - k, false);
  }
}

void IPlugBase::SilenceDisconnectedInputs()
{
  for (int i = 0; i < InputChannelCount(); ++i)
  {
    IInputChannel* record = mInputChannelRecords.ItemAt(i);
    if (!record->mIsConnected)
      ZeroDoubles(record->mScratch.DataAs<double>(), record->mScratch.GetSize() / int(sizeof(double)));
  }
}

void IPlugBase::ChangeLatency(int samples)
{
  const int latency = samples > 0 ? samples : 0;
  // A block may be running on the audio thread, reading the delay line: the new line is made
  // beside it, outside the lock (the audio thread waits on nothing but the lock, and never on the
  // heap), handed over under the lock between two blocks, and the old one goes after.
  bool hasLine;
  {
    PlugMutexLock lock(&mPlugMutex);
    hasLine = mLatencyDelay != nullptr;
  }
  // A line is rebuilt only when one exists; otherwise just mReportedLatency changes, and
  // CreateLatencyDelay later sizes a line from it.
  LatencyDelayLine* line = hasLine ? new (std::nothrow) LatencyDelayLine : nullptr;
  if (line)
  {
    line->mInputCount = InputChannelCount();
    line->mOutputCount = OutputChannelCount();
    SizeDelayLine(line, latency);
  }
  {
    PlugMutexLock lock(&mPlugMutex);
    mReportedLatency = latency;
    if (line && mLatencyDelay)
    {
      LatencyDelayLine* old = mLatencyDelay;
      mLatencyDelay = line;
      // line now holds the old one, deleted below outside the lock.
      line = old;
    }
    else if (mLatencyDelay)
      mLatencyDelay->mDelayFrames = 0;  // no line for the new latency: plain copy, as when its history cannot be had
  }
  delete line;
}

bool IPlugBase::CreateLatencyDelay()
{
  if (mLatencyDelay) return true;
  if (InputChannelCount() < 1) return false;
  LatencyDelayLine* line = new (std::nothrow) LatencyDelayLine;
  if (!line) return false;
  line->mInputCount = InputChannelCount();
  line->mOutputCount = OutputChannelCount();
  SizeDelayLine(line, mReportedLatency);
  mLatencyDelay = line;
  return true;
}

void IPlugBase::NameInputBus(int bus, const char* name)
{
  // Only input buses 0 and 1 can be named; output buses take any non-negative index.
  if (bus != 0 && bus != 1) return;
  mInputBusNames.RemoveAndDeleteAt(bus);
  TextBuffer* text = new (std::nothrow) TextBuffer(name);
  // When the insert fails the list did not take the name, so it is deleted here.
  if (text && !mInputBusNames.InsertAt(bus, text)) delete text;
}

void IPlugBase::NameOutputBus(int bus, const char* name)
{
  if (bus < 0) return;
  mOutputBusNames.RemoveAndDeleteAt(bus);
  TextBuffer* text = new (std::nothrow) TextBuffer(name);
  if (text && !mOutputBusNames.InsertAt(bus, text)) delete text;
}
