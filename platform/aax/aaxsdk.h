#pragma once
// The plug-in side of our own AAX layer: reference counting (CACFUnknown), tapers and display
// delegates, the parameter class AAX_CParameter<T>, the effect-parameters base with its
// parameter manager, packet dispatcher and change count (AAX_CEffectParameters), and the GUI
// base (AAX_CEffectGUI). A host needs only aaxinterfaces.h.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/common/hostcall.h"
#include "platform/aax/aaxinterfaces.h"

// Supplied by the plug-in: describes its effects into the collection (ACFRegisterPlugin).
AAX_Result GetEffectDescriptions(AAX_ICollection* collection);

// Copies text into a field of textSize bytes, cut and always terminated (a null text gives "").
// False when nothing can be written (null field, size below 1).
bool AAX_CopyText(char* field, int32_t textSize, const char* text);

// =============================================================================================
// Reference counting
// =============================================================================================

// The reference count of a plug-in object. A new object holds one reference (the creator's);
// the last InternalRelease deletes it through the virtual destructor, so the whole object goes.
class CACFUnknown
{
public:
  CACFUnknown();
  virtual ~CACFUnknown();
  CACFUnknown(const CACFUnknown&) = delete;
  CACFUnknown& operator=(const CACFUnknown&) = delete;

  uint32_t InternalAddRef();
  uint32_t InternalRelease();
  uint32_t ReferenceCount() const { return mReferenceCount.load(); }

  // Objects of the module alive now (ACFCanUnloadNow).
  static int32_t LiveObjectCount();

private:
  std::atomic<uint32_t> mReferenceCount{1};
};

// =============================================================================================
// Tapers: real value <-> normalised value
// =============================================================================================

class AAX_ITaperDelegateBase
{
public:
  virtual ~AAX_ITaperDelegateBase() {}
};

template <class T>
class AAX_ITaperDelegate : public AAX_ITaperDelegateBase
{
public:
  virtual AAX_ITaperDelegate* Clone() const = 0;
  virtual T GetMaximumValue() const = 0;
  virtual T GetMinimumValue() const = 0;
  virtual T ConstrainRealValue(T value) const = 0;
  virtual T NormalizedToReal(double normalizedValue) const = 0;
  virtual double RealToNormalized(T realValue) const = 0;
};

// Normalised values from 0.5 up are true (NaN is false).
template <class T>
class AAX_CBinaryTaperDelegate : public AAX_ITaperDelegate<T>
{
public:
  AAX_ITaperDelegate<T>* Clone() const override { return new AAX_CBinaryTaperDelegate(*this); }
  T GetMaximumValue() const override { return T(1); }
  T GetMinimumValue() const override { return T(0); }
  T ConstrainRealValue(T value) const override { return value != T(0) ? T(1) : T(0); }
  T NormalizedToReal(double normalizedValue) const override { return normalizedValue >= 0.5 ? T(1) : T(0); }
  double RealToNormalized(T realValue) const override { return realValue != T(0) ? 1.0 : 0.0; }
};

// A straight line from the minimum (normalised 0) to the maximum (1). RealPrecision rounds the
// real value to multiples of 1 / RealPrecision; 0 leaves it as it is (an integer T still takes
// the nearest whole number).
template <class T, int RealPrecision = 0>
class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T>
{
public:
  AAX_CLinearTaperDelegate(T minValue, T maxValue) : mMinValue(minValue), mMaxValue(maxValue) {}

  AAX_ITaperDelegate<T>* Clone() const override { return new AAX_CLinearTaperDelegate(*this); }
  T GetMaximumValue() const override { return mMaxValue; }
  T GetMinimumValue() const override { return mMinValue; }
  T ConstrainRealValue(T value) const override
  {
    if (value > mMaxValue) return mMaxValue;
    if (value < mMinValue) return mMinValue;
    return value;
  }
  T NormalizedToReal(double normalizedValue) const override
  {
    if (!(normalizedValue > 0.0)) normalizedValue = 0.0;  // NaN too
    if (normalizedValue > 1.0) normalizedValue = 1.0;
    double real = double(mMinValue) + normalizedValue * (double(mMaxValue) - double(mMinValue));
    if (RealPrecision > 0) real = std::round(real * RealPrecision) / RealPrecision;
    if (std::is_integral<T>::value) real = std::round(real);
    // Limited before the conversion, so an integer T never receives a value it cannot hold.
    real = std::min(std::max(real, double(mMinValue)), double(mMaxValue));
    return T(real);
  }
  double RealToNormalized(T realValue) const override
  {
    const double span = double(mMaxValue) - double(mMinValue);
    if (!(span > 0.0)) return 0.0;
    const double n = (double(ConstrainRealValue(realValue)) - double(mMinValue)) / span;
    return n > 0.0 ? (n < 1.0 ? n : 1.0) : 0.0;  // NaN gives 0
  }

private:
  T mMinValue;
  T mMaxValue;
};

// =============================================================================================
// Display delegates: real value -> text
// =============================================================================================

class AAX_IDisplayDelegateBase
{
public:
  virtual ~AAX_IDisplayDelegateBase() {}
};

template <class T>
class AAX_IDisplayDelegate : public AAX_IDisplayDelegateBase
{
public:
  virtual AAX_IDisplayDelegate* Clone() const = 0;
  // Writes the text of value into text (textSize bytes, cut, always terminated).
  virtual bool ValueToString(T value, char* text, int32_t textSize) const = 0;
};

template <class T>
class AAX_CBinaryDisplayDelegate : public AAX_IDisplayDelegate<T>
{
public:
  AAX_CBinaryDisplayDelegate(const char* falseText, const char* trueText)
      : mFalseText(falseText ? falseText : ""), mTrueText(trueText ? trueText : "")
  {
  }
  AAX_IDisplayDelegate<T>* Clone() const override { return new AAX_CBinaryDisplayDelegate(*this); }
  bool ValueToString(T value, char* text, int32_t textSize) const override
  {
    return AAX_CopyText(text, textSize, (value != T(0) ? mTrueText : mFalseText).c_str());
  }

private:
  std::string mFalseText;
  std::string mTrueText;
};

// The value as a decimal number with Precision decimals, followed by SpaceAfter spaces.
template <class T, int Precision = 2, int SpaceAfter = 0>
class AAX_CNumberDisplayDelegate : public AAX_IDisplayDelegate<T>
{
public:
  AAX_IDisplayDelegate<T>* Clone() const override { return new AAX_CNumberDisplayDelegate(*this); }
  bool ValueToString(T value, char* text, int32_t textSize) const override
  {
    char number[64];
    snprintf(number, sizeof(number), "%.*f%*s", Precision, double(value), SpaceAfter, "");
    return AAX_CopyText(text, textSize, number);
  }
};

// The text of another display followed by a unit.
template <class T>
class AAX_CUnitDisplayDelegateDecorator : public AAX_IDisplayDelegate<T>
{
public:
  AAX_CUnitDisplayDelegateDecorator(const AAX_IDisplayDelegate<T>& inner, const char* unit)
      : mInner(inner.Clone()), mUnit(unit ? unit : "")
  {
  }
  AAX_CUnitDisplayDelegateDecorator(const AAX_CUnitDisplayDelegateDecorator& other)
      : mInner(other.mInner->Clone()), mUnit(other.mUnit)
  {
  }
  AAX_IDisplayDelegate<T>* Clone() const override { return new AAX_CUnitDisplayDelegateDecorator(*this); }
  bool ValueToString(T value, char* text, int32_t textSize) const override
  {
    char inner[64];
    if (!mInner->ValueToString(value, inner, sizeof(inner))) return false;
    return AAX_CopyText(text, textSize, (std::string(inner) + mUnit).c_str());
  }

private:
  std::unique_ptr<AAX_IDisplayDelegate<T>> mInner;
  std::string mUnit;
};

// =============================================================================================
// Parameters
// =============================================================================================

template <class T> struct AAX_ValueTypeOf;
template <> struct AAX_ValueTypeOf<bool> { static constexpr AAX_EParameterValueType kType = kAAXValueType_Bool; };
template <> struct AAX_ValueTypeOf<int32_t> { static constexpr AAX_EParameterValueType kType = kAAXValueType_Int32; };
template <> struct AAX_ValueTypeOf<double> { static constexpr AAX_EParameterValueType kType = kAAXValueType_Double; };

// The gesture and request part every parameter shares: identifier, name, steps, type, the
// nesting count of touches and the automation delegate.
class AAX_CParameterBase : public AAX_IParameter
{
public:
  AAX_CParameterBase(const char* identifier, const char* name, bool automatable);

  const char* Identifier() const override { return mIdentifier.c_str(); }
  const char* Name() const override { return mName.c_str(); }
  bool Automatable() const override { return mAutomatable; }
  void SetNumberOfSteps(uint32_t steps) override { mSteps.store(steps); }
  uint32_t GetNumberOfSteps() const override { return mSteps.load(); }
  void SetType(AAX_EParameterType type) override { mType.store(type); }
  AAX_EParameterType GetType() const override { return mType.load(); }
  void SetNormalizedValue(double normalizedValue) override;
  void Touch() override;
  void ReleaseTouch() override;
  // A touch still open when the delegate that heard it goes (the instance uninitialised, or
  // another delegate given) is released to that delegate first: the host never keeps a touch it
  // never hears released. Later releases of that touch are dropped.
  void SetAutomationDelegate(AAX_IAutomationDelegate* automation) override;

  // Touches not yet released.
  int32_t TouchDepth() const { return mTouchDepth.load(); }

private:
  std::string mIdentifier;
  std::string mName;
  bool mAutomatable;
  std::atomic<uint32_t> mSteps{128};
  std::atomic<AAX_EParameterType> mType{kAAXParameterType_Continuous};
  std::atomic<int32_t> mTouchDepth{0};
  std::atomic<AAX_IAutomationDelegate*> mAutomation{nullptr};
  ReentryGeneration mAutomationGeneration;  // moves on with every SetAutomationDelegate
};

// A parameter whose value is a T (bool, int32_t or double). It keeps its own copies (Clone) of
// the taper and display it is given. The value is read and written without a lock.
template <class T>
class AAX_CParameter : public AAX_CParameterBase
{
public:
  AAX_CParameter(const char* identifier, const char* name, T defaultValue, const AAX_ITaperDelegate<T>& taper,
                 const AAX_IDisplayDelegate<T>& display, bool automatable)
      : AAX_CParameterBase(identifier, name, automatable), mTaper(taper.Clone()), mDisplay(display.Clone())
  {
    mDefaultValue = mTaper->ConstrainRealValue(defaultValue);
    mValue.store(mDefaultValue);
  }

  AAX_EParameterValueType ValueType() const override { return AAX_ValueTypeOf<T>::kType; }
  double GetNormalizedValue() const override { return mTaper->RealToNormalized(mValue.load()); }
  double GetNormalizedDefaultValue() const override { return mTaper->RealToNormalized(mDefaultValue); }
  void UpdateNormalizedValue(double normalizedValue) override
  {
    if (std::isnan(normalizedValue)) return;
    mValue.store(mTaper->NormalizedToReal(std::min(1.0, std::max(0.0, normalizedValue))));
  }
  bool GetValueAsBool(bool* value) const override
  {
    if (!value) return false;
    *value = mValue.load() != T(0);
    return true;
  }
  bool GetValueAsInt32(int32_t* value) const override
  {
    if (!value) return false;
    const double v = std::round(double(mValue.load()));
    *value = v >= 2147483647.0 ? INT32_MAX : (v <= -2147483648.0 ? INT32_MIN : (v == v ? int32_t(v) : 0));
    return true;
  }
  bool GetValueAsDouble(double* value) const override
  {
    if (!value) return false;
    *value = double(mValue.load());
    return true;
  }
  double GetMinimumValueAsDouble() const override { return double(mTaper->GetMinimumValue()); }
  double GetMaximumValueAsDouble() const override { return double(mTaper->GetMaximumValue()); }
  bool GetValueString(char* text, int32_t textSize) const override
  {
    return mDisplay->ValueToString(mValue.load(), text, textSize);
  }
  bool GetNormalizedValueString(double normalizedValue, char* text, int32_t textSize) const override
  {
    if (std::isnan(normalizedValue)) return false;
    return mDisplay->ValueToString(mTaper->NormalizedToReal(std::min(1.0, std::max(0.0, normalizedValue))), text,
                                   textSize);
  }

  // The real value.
  T GetValue() const { return mValue.load(); }
  const AAX_ITaperDelegate<T>* Taper() const { return mTaper.get(); }

private:
  std::unique_ptr<AAX_ITaperDelegate<T>> mTaper;
  std::unique_ptr<AAX_IDisplayDelegate<T>> mDisplay;
  T mDefaultValue{};
  std::atomic<T> mValue{};
};

// =============================================================================================
// Effect parameters
// =============================================================================================

// Marks parameters whose value changed for the algorithm; it has a lock of its own.
class AAX_CPacketDispatcher
{
public:
  void RegisterPacket(const char* parameterId);
  // 0, or -20001 for an identifier that was never registered.
  AAX_Result SetDirty(const char* parameterId, bool dirty);
  bool IsDirty(const char* parameterId) const;
  // Posts every dirty packet, in registration order, to post (when given) and marks it clean;
  // answers how many were posted. When the packets cannot be gathered (std::bad_alloc), none is
  // marked.
  int Dispatch(const std::function<void(const char* parameterId)>& post = nullptr);

private:
  mutable std::mutex mLock;
  std::vector<std::pair<std::string, bool>> mPackets;
};

class AAX_CEffectParameters : public AAX_IEffectParameters, public CACFUnknown
{
public:
  AAX_CEffectParameters();
  // Deletes every parameter of the manager.
  ~AAX_CEffectParameters() override;

  // ---- AAX_IACFUnknown ----
  uint32_t AddRef() override { return InternalAddRef(); }
  uint32_t Release() override { return InternalRelease(); }

  // ---- AAX_IACFEffectParameters ----
  AAX_Result Initialize(AAX_IController* controller, AAX_IAutomationDelegate* automation) override;
  AAX_Result Uninitialize() override;
  AAX_Result GetNumberOfParameters(int32_t* count) override;
  AAX_Result GetParameterIDFromIndex(int32_t index, char* text, int32_t textSize) override;
  AAX_IParameter* GetParameter(const char* parameterId) override;
  AAX_Result GetMasterBypassParameter(char* text, int32_t textSize) override;
  AAX_Result GetParameterNormalizedValue(const char* parameterId, double* normalizedValue) override;
  // Base: the parameter takes the value, it is marked dirty and one change is counted.
  AAX_Result UpdateParameterNormalizedValue(const char* parameterId, double normalizedValue) override;
  // Base: posts the dirty packets. The algorithms of this layer read their parameters from the
  // instance itself, so a post carries no data of its own: it marks the packet clean. When they
  // cannot be posted: kAAXResult_InternalFailure, and they stay dirty.
  AAX_Result GenerateCoefficients() override;
  AAX_Result GetNumberOfChanges(int32_t* changes) override;
  // Base: fills dataSize bytes with zeros.
  AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t dataSize) override;
  // Base: one chunk; a plug-in that keeps state overrides the chunk operations (the base ones
  // know no chunk).
  AAX_Result GetNumberOfChunks(int32_t* count) override;
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) override;
  AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) override;
  AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) override;
  AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) override;
  AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) override;

  // ---- AAX_IEffectParameters: gestures to the host (-20001 for an unknown identifier) ----
  AAX_Result TouchParameter(const char* parameterId) override;
  AAX_Result SetParameterNormalizedValue(const char* parameterId, double normalizedValue) override;
  AAX_Result ReleaseParameter(const char* parameterId) override;

  // The host's controller and automation delegate from Initialize (null before it and after
  // Uninitialize).
  AAX_IController* Controller() const { return mController.load(); }
  AAX_IAutomationDelegate* AutomationDelegate() const { return mAutomation.load(); }
  // The parameter with that identifier, or null.
  AAX_IParameter* FindParameter(const char* parameterId) const;
  // The packets of the parameters, dirty from an update until they are posted.
  const AAX_CPacketDispatcher& PacketDispatcher() const { return mPacketDispatcher; }

protected:
  // Builds the effect's parameters; Initialize calls it once, after storing the controller and
  // the automation delegate. When it throws or answers a failure, Initialize deletes every
  // parameter added and forgets the host's objects: an override takes back what it stored of
  // its own before it leaves.
  virtual AAX_Result EffectInit();

  // The parameter manager takes ownership. Null: -20004. An identifier already registered: the
  // parameter is deleted and kAAXResult_InvalidArgument answered.
  AAX_Result AddParameter(AAX_IParameter* parameter);
  // Adds one to the change count (from any thread).
  void CountChange() { mNumChanges.fetch_add(1); }

  AAX_CPacketDispatcher mPacketDispatcher;

private:
  std::atomic<AAX_IController*> mController{nullptr};
  std::atomic<AAX_IAutomationDelegate*> mAutomation{nullptr};
  std::vector<AAX_IParameter*> mParameters;  // owned; changes only inside Initialize
  std::atomic<int32_t> mNumChanges{0};
  std::atomic<bool> mInitialized{false};
};

// =============================================================================================
// GUI
// =============================================================================================

class AAX_CEffectGUI : public AAX_IEffectGUI, public CACFUnknown
{
public:
  AAX_CEffectGUI();
  // Drops the reference on the effect if Uninitialize did not. A derived GUI closes its view in
  // its own destructor.
  ~AAX_CEffectGUI() override;

  uint32_t AddRef() override { return InternalAddRef(); }
  uint32_t Release() override { return InternalRelease(); }

  AAX_Result Initialize(AAX_IEffectParameters* effect) override;
  // Hides a shown view, then drops the reference on the effect. The GUI and its effect stay
  // alive until it returns; when the host, answering the calls made while the view closes,
  // shows, hides, initialises or uninitialises the GUI itself, that later call holds and this
  // one goes no further.
  AAX_Result Uninitialize() override;
  // A container: the one shown before is deleted (DeleteViewContainer), then the new one made
  // (CreateViewContainer). Null: DeleteViewContainer, then the container is forgotten. As with
  // Uninitialize, a call the host makes on the GUI from inside the deletion holds: this one
  // then goes no further.
  AAX_Result SetViewContainer(AAX_IViewContainer* container) override;
  // Base: the size is left untouched.
  AAX_Result GetViewSize(AAX_Point* size) override;

  AAX_IEffectParameters* GetEffectParameters() const { return mEffectParameters; }
  AAX_IViewContainer* GetViewContainer() const { return mViewContainer; }
  // The container's native view (an HWND on Windows), or null.
  void* GetViewContainerPtr() const { return mViewContainer ? mViewContainer->GetPtr() : nullptr; }

protected:
  // Called by Initialize once the GUI is bound to its effect.
  virtual void CreateViewContents() {}
  // Called by SetViewContainer with the container set.
  virtual void CreateViewContainer() {}
  // Called by SetViewContainer(null) and Uninitialize, while the container is still set.
  virtual void DeleteViewContainer() {}
  // Moves on with every Initialize, Uninitialize and SetViewContainer: a derived GUI reads it
  // before a call out to the host and stops after the call when it moved.
  const ReentryGeneration& GuiGeneration() const { return mGuiGeneration; }

private:
  // DeleteViewContainer, then the container forgotten; false (the container left as the host's
  // own call left it) when the host called the GUI from inside.
  bool HideView();

  AAX_IEffectParameters* mEffectParameters = nullptr;  // one reference held while bound
  AAX_IViewContainer* mViewContainer = nullptr;
  ReentryGeneration mGuiGeneration;
};
