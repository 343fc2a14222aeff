#include "framework/iplugbase.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <new>


namespace
{
// Makes count zeroed double pointers in buffer and one channel record per pointer.
template <class Record>
void MakeChannelRecords(GrowBuffer& pointers, PointerList<Record>& records, int count)
{
  if (count <= 0) return;
  const int64_t bytes = int64_t(count) * int64_t(sizeof(double*));
  if (bytes > INT_MAX) return;
  pointers.SetSize(static_cast<int>(bytes), false);
  if (pointers.GetSize() != bytes) return;
  double** entries = pointers.DataAs<double*>();
  for (int i = 0; i < count; ++i) entries[i] = nullptr;
  for (int i = 0; i < count; ++i)
  {
    Record* record = new (std::nothrow) Record;
    if (!record) break;
    record->mDataSlot = &entries[i];
    if (!records.Append(record))
    {
      delete record;
      break;
    }
  }
}
}  // namespace

IPlugBase::IPlugBase(int nParams, const char* channelIOText, int nPresets, const char* pluginName,
                     const char* productName, const char* makerName, int versionCode, int pluginCode,
                     int makerCode, int latency, bool handlesMidi, bool savesChunks, bool isInstrument,
                     PluginApiKind apiKind)
    : mPluginCode(pluginCode),
      mMakerCode(makerCode),
      mVersionCode(versionCode),
      mApiKind(apiKind),
      mSavesChunks(savesChunks),
      mActsAsInstrument(isInstrument),
      mHandlesMidi(handlesMidi),
      mReportedLatency(latency > 0 ? latency : 0)
{
  LogTrace("IPlugBase::IPlugBase", __LINE__, "%d %d", nParams, nPresets);

  for (int i = 0; i < nParams; ++i)
  {
    IPlugParameter* param = new (std::nothrow) IPlugParameter;
    if (!param) break;
    if (!mParameters.Append(param))
    {
      delete param;
      break;
    }
  }
  for (int i = 0; i < nPresets; ++i)
  {
    IPresetEntry* slot = new (std::nothrow) IPresetEntry;
    if (!slot) break;
    if (!mPresetSlots.Append(slot))
    {
      delete slot;
      break;
    }
  }

  CopyText(mPluginName, kPlugNameSize, pluginName);
  CopyText(mProductTitle, kPlugNameSize, productName);
  CopyText(mMakerName, kPlugNameSize, makerName);

  // Channel configurations: blank-separated "in-out" tokens.
  int maxIn = 0, maxOut = 0;
  if (channelIOText)
  {
    const char* token = channelIOText;
    for (;;)
    {
      int nIn = 0, nOut = 0;
      bool channelIOStrValid = ParseChannelConfigToken(token, &nIn, &nOut);
      TOLVANE_ASSERT(channelIOStrValid);
      IChannelConfig* config = new (std::nothrow) IChannelConfig;
      if (config)
      {
        config->mInputCount = nIn;
        config->mOutputCount = nOut;
        if (!mChannelConfigs.Append(config)) delete config;
      }
      if (nIn > maxIn) maxIn = nIn;
      if (nOut > maxOut) maxOut = nOut;
      const char* blank = strchr(token, ' ');
      if (!blank) break;
      token = blank + 1;
    }
  }

  MakeChannelRecords(mInputPointers, mInputChannelRecords, maxIn);
  MakeChannelRecords(mOutputPointers, mOutputChannelRecords, maxOut);
}

IPlugBase::~IPlugBase()
{
  DeleteEditor();
  mParameters.ClearAndDelete();
  mPresetSlots.ClearAndDelete();
  mInputChannelRecords.ClearAndDelete();
  mOutputChannelRecords.ClearAndDelete();
  mChannelConfigs.ClearAndDelete();
  mInputBusNames.ClearAndDelete();
  mOutputBusNames.ClearAndDelete();
  delete mLatencyDelay;
  mLatencyDelay = nullptr;
}

void IPlugBase::ResetProcessing()
{
  PlugMutexLock lock(&mPlugMutex);
}

void IPlugBase::HandleParamChange(int paramIdx, ParamChangeSource source)
{
  PlugMutexLock lock(&mPlugMutex);
}

void IPlugBase::HandleActivation(bool active)
{
  PlugMutexLock lock(&mPlugMutex);
}

bool IPlugBase::LegalIO(int nIn, int nOut) const
{
  const int n = mChannelConfigs.GetSize();
  for (int i = 0; i < n; ++i)
  {
    const IChannelConfig* config = mChannelConfigs.ItemAt(i);
    if ((nIn < 0 || nIn == config->mInputCount) && (nOut < 0 || nOut == config->mOutputCount))
    {
      LogTrace("IPlugBase::LegalIO", __LINE__, "%d:%d:%s", nIn, nOut, "legal");
      return true;
    }
  }
  LogTrace("IPlugBase::LegalIO", __LINE__, "%d:%d:%s", nIn, nOut, "illegal");
  return false;
}

int IPlugBase::VersionNumber(bool decimal) const
{
  if (!decimal) return mVersionCode;
  const uint32_t v = static_cast<uint32_t>(mVersionCode);
  // At most 65535 * 10000 + 255 * 100 + 255: always an int.
  return static_cast<int>((v >> 16) * 10000u + ((v >> 8) & 0xFFu) * 100u + (v & 0xFFu));
}

void IPlugBase::AnnounceAllParams(ParamChangeSource source)
{
  const int n = ParameterCount();
  for (int i = 0; i < n; ++i) HandleParamChange(i, source);
}

bool IPlugBase::StoreNormalizedValue(int paramIdx, double normalizedValue, double* stored)
{
  IPlugParameter* param = ParameterAt(paramIdx);
  if (!param || std::isnan(normalizedValue)) return false;
  *stored = Clamp01(normalizedValue);
  param->SetFromNormalized(*stored);
  return true;
}

void IPlugBase::SetParameterFromGUI(int paramIdx, double normalizedValue)
{
  // The host may close the instance when it hears the value: it goes when this returns.
  HostCallScope scope(this);
  PlugMutexLock lock(&mPlugMutex);
  double value;
  if (!StoreNormalizedValue(paramIdx, normalizedValue, &value)) return;
  InformHostOfParamChange(paramIdx, value);
  HandleParamChange(paramIdx, kChangeFromEditor);
}

// ---- Call scopes (see platform/common/hostcall.h) ----

HostCallScope::HostCallScope(IPlugBase* plug) : mPlug(plug)
{
  if (!mPlug) return;
  mPlug->mHostCalls.fetch_add(IPlugBase::kHostCallScopeStep, std::memory_order_acq_rel);
  if (IPlugBase::HostReferenceHook hook = mPlug->mHostReferenceHook) hook(mPlug, true);
}

HostCallScope::~HostCallScope()
{
  if (!mPlug) return;
  IPlugBase* plug = mPlug;
  // Everything this end needs of the instance is read before its part is given back: from then
  // on another thread's scope may be the one that deletes it.
  IPlugBase::HostReferenceHook hook = plug->mHostReferenceHook;
  // One step gives back this scope's part and tells whether it was the last one under way with
  // a deletion waiting: exactly one scope sees that, and that one deletes. It takes the whole
  // word as it does so (no scope, nothing pending, the instance marked as being deleted), so
  // that a scope the destructor opens (a call out that ends a gesture) is a plain call, and a
  // close asked for from inside the destructor deletes nothing again.
  constexpr uint32_t kLastWithDeletePending = IPlugBase::kHostCallScopeStep | IPlugBase::kHostCallDeletePending;
  uint32_t before = plug->mHostCalls.load(std::memory_order_acquire);
  for (;;)
  {
    const bool deletes = before == kLastWithDeletePending;
    const uint32_t after = deletes ? IPlugBase::kHostCallDeleting : before - IPlugBase::kHostCallScopeStep;
    if (plug->mHostCalls.compare_exchange_weak(before, after, std::memory_order_acq_rel, std::memory_order_acquire))
      break;
  }
  if (before == kLastWithDeletePending)
  {
    delete plug;
    return;
  }
  if (HostCallScopeEndHook testHook = sEndHook.load(std::memory_order_acquire)) testHook(plug);
  // The reference this scope held goes last: it may be the last one. (An instance the host
  // counts references on goes by its last reference, which this scope still held until here.)
  if (hook) hook(plug, false);
}

void HostCallScope::SetEndHookForTesting(HostCallScopeEndHook hook)
{
  sEndHook.store(hook, std::memory_order_release);
}

void IPlugBase::DeleteWhenCallsReturn(IPlugBase* plug)
{
  if (!plug) return;
  // A scope of its own: its end deletes the instance when no other scope is under way, else
  // the end of the last one does.
  HostCallScope scope(plug);
  plug->mHostCalls.fetch_or(kHostCallDeletePending, std::memory_order_acq_rel);
}
