// The plug-in side of our own AAX layer: reference counting, parameters, the effect-parameters
// base and the GUI base.
#include "platform/aax/aaxsdk.h"

#include <new>

namespace
{
// Number of CACFUnknown objects alive in the module: each constructor adds one and each destructor
// takes one away.
std::atomic<int32_t> gLiveObjects{0};

bool SameText(const char* a, const char* b)
{
  // A null on either side compares unequal, so a null identifier matches nothing, not even another
  // null.
  return a && b && std::strcmp(a, b) == 0;
}
}  // namespace

bool AAX_CopyText(char* field, int32_t textSize, const char* text)
{
  // The size is tested before textSize - 1 is taken, so the conversion to size_t below never sees
  // a negative number.
  if (!field || textSize < 1) return false;
  if (!text) text = "";
  size_t n = std::strlen(text);
  // For example, textSize 4 and text "abcdef" copy the 3 bytes "abc" plus the terminator, and
  // textSize 1 writes only the terminator.
  if (n > size_t(textSize - 1)) n = size_t(textSize - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
  return true;
}

// ---------------------------------------------------------------------------------------------
// CACFUnknown

CACFUnknown::CACFUnknown()
{
  gLiveObjects.fetch_add(1);
}

CACFUnknown::~CACFUnknown()
{
  gLiveObjects.fetch_sub(1);
}

uint32_t CACFUnknown::InternalAddRef()
{
  // fetch_add answers the count from before, so one is added: a new object at 1 answers 2.
  return mReferenceCount.fetch_add(1) + 1;
}

uint32_t CACFUnknown::InternalRelease()
{
  // A release beyond the last reference changes nothing (the count never wraps).
  uint32_t count = mReferenceCount.load();
  // When the exchange fails, count is reloaded with the current value and tested for zero again,
  // so two racing releases can never both take the count down from 1.
  do
  {
    if (count == 0) return 0;
  } while (!mReferenceCount.compare_exchange_weak(count, count - 1));
  // Only the call that moved the count from 1 to 0 deletes; the return uses the local copy and
  // never reads the member again.
  if (count == 1) delete this;
  return count - 1;
}

int32_t CACFUnknown::LiveObjectCount()
{
  return gLiveObjects.load();
}

// ---------------------------------------------------------------------------------------------
// Parameters

AAX_CParameterBase::AAX_CParameterBase(const char* identifier, const char* name, bool automatable)
    : mIdentifier(identifier ? identifier : ""), mName(name ? name : ""), mAutomatable(automatable)
{
}

void AAX_CParameterBase::SetNormalizedValue(double normalizedValue)
{
  // NaN is dropped here because the clamp below would turn it into 0.0 (std::max(0.0, NaN) answers
  // 0.0), so the value stays as it was.
  if (std::isnan(normalizedValue)) return;
  // For example, 1.3 becomes 1.0 and -0.2 becomes 0.0.
  normalizedValue = std::min(1.0, std::max(0.0, normalizedValue));
  AAX_IAutomationDelegate* automation = mAutomation.load();
  // A parameter that is not automatable, or that has no delegate yet or any more, takes the value
  // directly and the host is not asked.
  if (!mAutomatable || !automation)
  {
    UpdateNormalizedValue(normalizedValue);
    return;
  }
  // The host owns the value of an automated parameter: the request comes back as an update.
  // The touch and the request are calls out: a host that uninitialises the instance or gives
  // another delegate from inside has heard the touch's release then (SetAutomationDelegate), and
  // the value goes no further; otherwise the request goes to the delegate as it is now.
  const ReentryGeneration::Stamp stamp = mAutomationGeneration.Now();
  Touch();
  if (mAutomationGeneration.Moved(stamp)) return;
  automation->PostSetRequest(Identifier(), normalizedValue);
  if (mAutomationGeneration.Moved(stamp)) return;
  // This closes the touch opened above. When a gesture already holds a touch, the depth goes 1 to
  // 2 and back to 1, and the host hears neither the touch nor the release.
  ReleaseTouch();
}

void AAX_CParameterBase::SetAutomationDelegate(AAX_IAutomationDelegate* automation)
{
  // The exchange swaps the delegate in one step, so two concurrent calls each see a different
  // previous delegate.
  AAX_IAutomationDelegate* previous = mAutomation.exchange(automation);
  if (previous == automation) return;  // the same delegate again: nothing changes
  // The generation moves before the release goes out, so a SetNormalizedValue in progress sees
  // Moved and stops.
  mAutomationGeneration.Advance();
  // exchange(0) zeroes the depth in one step, so a later ReleaseTouch finds 0 and is dropped. The
  // release goes to the previous delegate, the one that heard the touch, not to the new one.
  if (mTouchDepth.exchange(0) > 0 && previous) previous->ReleaseParameter(Identifier());
}

void AAX_CParameterBase::Touch()
{
  // Only the move from 0 to 1 reaches the host; nested touches are only counted.
  if (mTouchDepth.fetch_add(1) != 0) return;
  if (AAX_IAutomationDelegate* automation = mAutomation.load()) automation->TouchParameter(Identifier());
}

void AAX_CParameterBase::ReleaseTouch()
{
  // Only the release of the outermost touch reaches the host; a release without a touch is
  // dropped.
  int32_t depth = mTouchDepth.load();
  do
  {
    if (depth <= 0) return;
  } while (!mTouchDepth.compare_exchange_weak(depth, depth - 1));
  // depth holds the value from before the decrement, so 1 means this release closed the outermost
  // touch.
  if (depth != 1) return;
  if (AAX_IAutomationDelegate* automation = mAutomation.load()) automation->ReleaseParameter(Identifier());
}

// ---------------------------------------------------------------------------------------------
// Packet dispatcher

void AAX_CPacketDispatcher::RegisterPacket(const char* parameterId)
{
  // A repeated identifier is ignored, and the order of registration is kept; Dispatch posts in
  // that order.
  std::lock_guard<std::mutex> lock(mLock);
  for (auto& packet : mPackets)
    if (packet.first == parameterId) return;
  mPackets.emplace_back(parameterId, false);
}

AAX_Result AAX_CPacketDispatcher::SetDirty(const char* parameterId, bool dirty)
{
  // Null is refused before any comparison, since comparing a std::string with a null char pointer
  // is undefined.
  if (!parameterId) return kAAXResult_NullObject;
  std::lock_guard<std::mutex> lock(mLock);
  for (auto& packet : mPackets)
  {
    if (packet.first == parameterId)
    {
      packet.second = dirty;
      return kAAXResult_Success;
    }
  }
  return kAAXResult_UnknownParameterId;
}

bool AAX_CPacketDispatcher::IsDirty(const char* parameterId) const
{
  if (!parameterId) return false;
  std::lock_guard<std::mutex> lock(mLock);
  for (auto& packet : mPackets)
    if (packet.first == parameterId) return packet.second;
  return false;
}

int AAX_CPacketDispatcher::Dispatch(const std::function<void(const char* parameterId)>& post)
{
  // The dirty ones are taken under the lock and posted outside it, so a post may mark packets.
  // All are taken before any is marked clean: when they cannot be, every packet stays as it was.
  std::vector<std::string> posted;
  {
    std::lock_guard<std::mutex> lock(mLock);
    for (auto& packet : mPackets)
      if (packet.second) posted.push_back(packet.first);
    // The flags are cleared only after every push_back has succeeded; a bad_alloc leaves the loop
    // through the lock_guard with no flag touched.
    for (auto& packet : mPackets) packet.second = false;
  }
  // The flags are already clear, so a post that calls SetDirty marks its packet for the next
  // Dispatch.
  if (post)
    for (const std::string& id : posted) post(id.c_str());
  // The answer is the number taken, also when post is null.
  return int(posted.size());
}

// ---------------------------------------------------------------------------------------------
// Effect parameters

AAX_CEffectParameters::AAX_CEffectParameters() = default;

AAX_CEffectParameters::~AAX_CEffectParameters()
{
  // The parameters are owned raw pointers, which is why AddParameter deletes any parameter it
  // refuses.
  for (AAX_IParameter* parameter : mParameters) delete parameter;
  mParameters.clear();
}

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller, AAX_IAutomationDelegate* automation)
{
  if (!controller) return kAAXResult_NullObject;
  // The exchange sets the flag and tests it in one step, so a repeated or concurrent call answers
  // WrongState without touching the stored objects. Uninitialize leaves the flag set, so a later
  // Initialize also answers WrongState; only a failed EffectInit clears it.
  if (mInitialized.exchange(true)) return kAAXResult_WrongState;
  // Both are stored before EffectInit, so each AddParameter inside it hands the new parameter this
  // automation delegate.
  mController.store(controller);
  mAutomation.store(automation);
  AAX_Result result;
  try
  {
    result = EffectInit();
  }
  catch (...)
  {
    // No exception goes back to the host: any exception becomes InternalFailure and leads to the
    // rollback below.
    result = kAAXResult_InternalFailure;
  }
  if (result != kAAXResult_Success)
  {
    // Taken back whole: the instance is as it was before the call, and may be initialised again.
    for (AAX_IParameter* parameter : mParameters) delete parameter;
    mParameters.clear();
    mAutomation.store(nullptr);
    mController.store(nullptr);
    mInitialized.store(false);
  }
  return result;
}

AAX_Result AAX_CEffectParameters::Uninitialize()
{
  // Each parameter drops its delegate, which releases any touch still open to it, before the
  // effect forgets the host's objects.
  for (AAX_IParameter* parameter : mParameters) parameter->SetAutomationDelegate(nullptr);
  mAutomation.store(nullptr);
  mController.store(nullptr);
  return kAAXResult_Success;
}

AAX_Result AAX_CEffectParameters::EffectInit()
{
  return kAAXResult_Success;
}

AAX_Result AAX_CEffectParameters::AddParameter(AAX_IParameter* parameter)
{
  if (!parameter) return kAAXResult_NullObject;
  // A parameter is deleted on every failure path, so the caller never keeps ownership after the
  // call.
  if (FindParameter(parameter->Identifier()))
  {
    delete parameter;
    return kAAXResult_InvalidArgument;
  }
  try
  {
    mParameters.push_back(parameter);
    mPacketDispatcher.RegisterPacket(parameter->Identifier());
  }
  catch (...)
  {
    // A failed push_back leaves the vector unchanged, so the back is checked to avoid popping
    // another parameter; when RegisterPacket throws, the parameter is popped. The rethrow lets
    // Initialize roll back.
    if (!mParameters.empty() && mParameters.back() == parameter) mParameters.pop_back();
    delete parameter;
    throw;
  }
  AAX_IAutomationDelegate* automation = mAutomation.load();
  // This is null when Initialize had no delegate, and the parameter then takes values directly.
  parameter->SetAutomationDelegate(automation);
  if (automation && parameter->Automatable()) automation->RegisterParameter(parameter->Identifier());
  return kAAXResult_Success;
}

AAX_IParameter* AAX_CEffectParameters::FindParameter(const char* parameterId) const
{
  if (!parameterId) return nullptr;
  for (AAX_IParameter* parameter : mParameters)
    if (SameText(parameter->Identifier(), parameterId)) return parameter;
  return nullptr;
}

AAX_Result AAX_CEffectParameters::GetNumberOfParameters(int32_t* count)
{
  if (!count) return kAAXResult_NullObject;
  *count = int32_t(mParameters.size());
  return kAAXResult_Success;
}

AAX_Result AAX_CEffectParameters::GetParameterIDFromIndex(int32_t index, char* text, int32_t textSize)
{
  if (!text) return kAAXResult_NullObject;
  // The negative test comes first, so the size_t conversion is only used on valid indices.
  if (index < 0 || size_t(index) >= mParameters.size() || textSize < 1) return kAAXResult_InvalidArgument;
  AAX_CopyText(text, textSize, mParameters[size_t(index)]->Identifier());
  return kAAXResult_Success;
}

AAX_IParameter* AAX_CEffectParameters::GetParameter(const char* parameterId)
{
  return FindParameter(parameterId);
}

AAX_Result AAX_CEffectParameters::GetMasterBypassParameter(char* text, int32_t textSize)
{
  if (!text) return kAAXResult_NullObject;
  if (textSize < 1) return kAAXResult_InvalidArgument;
  // An empty identifier is answered when no parameter carries the master-bypass identifier.
  AAX_CopyText(text, textSize, FindParameter(kAAXMasterBypassId) ? kAAXMasterBypassId : "");
  return kAAXResult_Success;
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(const char* parameterId, double* normalizedValue)
{
  if (!normalizedValue) return kAAXResult_NullObject;
  AAX_IParameter* parameter = FindParameter(parameterId);
  if (!parameter) return kAAXResult_UnknownParameterId;
  *normalizedValue = parameter->GetNormalizedValue();
  return kAAXResult_Success;
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(const char* parameterId, double normalizedValue)
{
  AAX_IParameter* parameter = FindParameter(parameterId);
  if (!parameter) return kAAXResult_UnknownParameterId;
  // NaN is refused here with an error, while the parameter itself would drop it silently.
  if (std::isnan(normalizedValue)) return kAAXResult_InvalidArgument;
  parameter->UpdateNormalizedValue(normalizedValue);
  AAX_Result result = mPacketDispatcher.SetDirty(parameterId, true);
  // The change is counted whatever SetDirty answered, once the value has been taken.
  CountChange();
  return result;
}

AAX_Result AAX_CEffectParameters::GenerateCoefficients()
{
  try
  {
    // With no post given, each dirty packet is only marked clean.
    mPacketDispatcher.Dispatch();
  }
  catch (...)
  {
    return kAAXResult_InternalFailure;  // the packets stay dirty for the next call
  }
  return kAAXResult_Success;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChanges(int32_t* changes)
{
  if (!changes) return kAAXResult_NullObject;
  *changes = mNumChanges.load();
  return kAAXResult_Success;
}

AAX_Result AAX_CEffectParameters::ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t dataSize)
{
  // A zero size succeeds even when data is null.
  if (dataSize == 0) return kAAXResult_Success;
  if (!data) return kAAXResult_NullObject;
  std::memset(data, 0, dataSize);
  return kAAXResult_Success;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count)
{
  if (!count) return kAAXResult_NullObject;
  *count = 1;
  return kAAXResult_Success;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId)
{
  if (!chunkId) return kAAXResult_NullObject;
  *chunkId = 0;
  // Every index answers out of range, with 0 written to the identifier.
  return kAAXResult_ChunkIndexOutOfRange;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID chunkId, uint32_t* size)
{
  if (!size) return kAAXResult_NullObject;
  *size = 0;
  return kAAXResult_ForeignChunkId;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk)
{
  return kAAXResult_ForeignChunkId;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk)
{
  return kAAXResult_ForeignChunkId;
}

AAX_Result AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual)
{
  if (!isEqual) return kAAXResult_NullObject;
  *isEqual = true;
  return kAAXResult_Success;
}

AAX_Result AAX_CEffectParameters::TouchParameter(const char* parameterId)
{
  AAX_IParameter* parameter = FindParameter(parameterId);
  if (!parameter) return kAAXResult_UnknownParameterId;
  parameter->Touch();
  return kAAXResult_Success;
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(const char* parameterId, double normalizedValue)
{
  AAX_IParameter* parameter = FindParameter(parameterId);
  if (!parameter) return kAAXResult_UnknownParameterId;
  if (std::isnan(normalizedValue)) return kAAXResult_InvalidArgument;
  // This path never marks the packet dirty or counts a change; that happens only through
  // UpdateParameterNormalizedValue.
  parameter->SetNormalizedValue(normalizedValue);
  return kAAXResult_Success;
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(const char* parameterId)
{
  AAX_IParameter* parameter = FindParameter(parameterId);
  if (!parameter) return kAAXResult_UnknownParameterId;
  parameter->ReleaseTouch();
  return kAAXResult_Success;
}

// ---------------------------------------------------------------------------------------------
// GUI

AAX_CEffectGUI::AAX_CEffectGUI() = default;

AAX_CEffectGUI::~AAX_CEffectGUI()
{
  mViewContainer = nullptr;
  // The member is cleared before Release, so a call made while the effect is released finds no
  // effect and cannot release it twice.
  if (AAX_IEffectParameters* effect = mEffectParameters)
  {
    mEffectParameters = nullptr;
    effect->Release();
  }
}

AAX_Result AAX_CEffectGUI::Initialize(AAX_IEffectParameters* effect)
{
  if (!effect) return kAAXResult_NullObject;
  // A bound GUI refuses another effect until its reference on the effect is dropped.
  if (mEffectParameters) return kAAXResult_WrongState;
  mGuiGeneration.Advance();
  // The reference is taken before the effect is stored. If CreateViewContents throws, the effect
  // stays bound with its reference and InternalFailure is answered.
  effect->AddRef();
  mEffectParameters = effect;
  try
  {
    CreateViewContents();
  }
  catch (...)
  {
    return kAAXResult_InternalFailure;
  }
  return kAAXResult_Success;
}

bool AAX_CEffectGUI::HideView()
{
  // Advance answers the stamp. If the host calls the GUI from inside DeleteViewContainer, the
  // generation moves again and the container is left as that call set it.
  const ReentryGeneration::Stamp stamp = mGuiGeneration.Advance();
  DeleteViewContainer();
  if (mGuiGeneration.Moved(stamp)) return false;
  mViewContainer = nullptr;
  return true;
}

AAX_Result AAX_CEffectGUI::Uninitialize()
{
  // The GUI and its effect stay alive until this returns, whatever the host releases meanwhile.
  HostCallHold<AAX_CEffectGUI> self(this);
  HostCallHold<AAX_IEffectParameters> effect(mEffectParameters);
  AAX_Result result = kAAXResult_Success;
  try
  {
    // A false from HideView means a call the host made from inside took over, so the effect is not
    // released here.
    if (mViewContainer && !HideView()) return result;
  }
  catch (...)
  {
    // An exception while the view closes is reported, but the effect is still released.
    result = kAAXResult_InternalFailure;
  }
  mGuiGeneration.Advance();
  ReleaseHostObject(mEffectParameters);
  return result;
}

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* container)
{
  HostCallHold<AAX_CEffectGUI> self(this);
  HostCallHold<AAX_IEffectParameters> effect(mEffectParameters);
  try
  {
    // The old container is closed first; when the host took over from inside, its call stands and
    // this one stops with Success.
    if (mViewContainer && !HideView()) return kAAXResult_Success;
    mGuiGeneration.Advance();
    mViewContainer = nullptr;
    if (container)
    {
      // The container is set before CreateViewContainer, so the override reaches it through
      // GetViewContainer.
      mViewContainer = container;
      CreateViewContainer();
    }
  }
  catch (...)
  {
    return kAAXResult_InternalFailure;
  }
  return kAAXResult_Success;
}

AAX_Result AAX_CEffectGUI::GetViewSize(AAX_Point* size)
{
  // The base writes nothing into size; only a null pointer is an error.
  return size ? kAAXResult_Success : kAAXResult_NullObject;
}
