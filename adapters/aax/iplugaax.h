#pragma once
// The AAX adapter: one object that is at once the plug-in core (IPlugBase) and the effect
// parameters the AAX host talks to (AAX_CIPlugParameters on the layer's AAX_CEffectParameters).
// The host creates it through CreateEffectParametersProc, initialises it (EffectInit builds the
// host's parameters), renders it through RenderBatchProc, moves parameters
// (UpdateParameterNormalizedValue) and keeps its state as one chunk.
#include <cstddef>

#include "framework/iplugbase.h"
#include "platform/aax/aaxsdk.h"

// The algorithm fields of every configuration (see aaxdescription.h).
enum : AAX_CFieldIndex
{
  kAaxFieldAudioIn = 0,
  kAaxFieldAudioOut = 1,
  kAaxFieldBufferLength = 3,
  kAaxFieldMidiInput = 5,
  kAaxFieldGlobalMidi = 6,
  kAaxFieldTransport = 7,
  kAaxFieldInstance = 8,
  kAaxFieldMeters = 9,
};

class AAX_CIPlugParameters;

// The host's per-instance render context: one pointer-sized slot per field index.
struct IAaxRenderContext
{
  float** mInputBuffers;            // 0: one buffer per host input channel
  float** mOutputBuffers;           // 1: one buffer per host output channel
  void* mUndeclared2;               // 2
  int32_t* mFrameCount;             // 3: frames of this block
  void* mUndeclared4;               // 4
  AAX_IMIDINode* mMidiInputNode;    // 5
  void* mGlobalMidiBlock;           // 6: 4-byte private block, not read
  AAX_IMIDINode* mTransportNode;    // 7
  void* mInstanceBlock;             // 8: 8-byte private block holding the instance's AAX_CIPlugParameters*
  void* mMeterBlock;                // 9: 4-byte private block, not read
};
static_assert(offsetof(IAaxRenderContext, mInputBuffers) == kAaxFieldAudioIn * sizeof(void*) &&
                  offsetof(IAaxRenderContext, mOutputBuffers) == kAaxFieldAudioOut * sizeof(void*) &&
                  offsetof(IAaxRenderContext, mFrameCount) == kAaxFieldBufferLength * sizeof(void*) &&
                  offsetof(IAaxRenderContext, mMidiInputNode) == kAaxFieldMidiInput * sizeof(void*) &&
                  offsetof(IAaxRenderContext, mTransportNode) == kAaxFieldTransport * sizeof(void*) &&
                  offsetof(IAaxRenderContext, mInstanceBlock) == kAaxFieldInstance * sizeof(void*) &&
                  offsetof(IAaxRenderContext, mMeterBlock) == kAaxFieldMeters * sizeof(void*),
              "render context slots sit at their field index");

// The framework's AAX effect parameters: finds itself in a render context and renders a block.
class AAX_CIPlugParameters : public AAX_CEffectParameters
{
public:
  ~AAX_CIPlugParameters() override;

  // Field 8: the object's own address goes into the block (which must hold a pointer: smaller
  // blocks get kAAXResult_InvalidArgument). Other fields: the layer's zero fill.
  AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t dataSize) override;
  // Renders one block of the context; nothing here.
  virtual void RenderBlock(IAaxRenderContext* context) {}
};

// Host value <-> real value with the core's power curve: real = min + normalised^e * (max - min).
// The real value is limited to the range; nothing is quantised.
template <class T>
class AAX_CIPlugTaperDelegate : public AAX_ITaperDelegate<T>
{
public:
  AAX_CIPlugTaperDelegate(double rangeMin, double rangeMax, double curveExponent)
      : mRangeMin(rangeMin), mRangeMax(rangeMax), mCurveExponent(curveExponent)
  {
  }
  ~AAX_CIPlugTaperDelegate() override {}
  AAX_ITaperDelegate<T>* Clone() const override { return new AAX_CIPlugTaperDelegate(*this); }
  T GetMaximumValue() const override { return T(mRangeMax); }
  T GetMinimumValue() const override { return T(mRangeMin); }
  // The upper end is tested first; NaN comes back unchanged.
  T ConstrainRealValue(T value) const override
  {
    if (value > mRangeMax) return T(mRangeMax);
    if (value < mRangeMin) return T(mRangeMin);
    return value;
  }
  T NormalizedToReal(double normalizedValue) const override
  {
    return ConstrainRealValue(T(std::pow(normalizedValue, mCurveExponent) * (mRangeMax - mRangeMin) + mRangeMin));
  }
  double RealToNormalized(T realValue) const override
  {
    const double c = double(ConstrainRealValue(realValue));
    const double n = std::pow((c - mRangeMin) / (mRangeMax - mRangeMin), 1.0 / mCurveExponent);
    return Clamp01(n);  // NaN gives 0
  }

  double mRangeMin;
  double mRangeMax;
  double mCurveExponent;
};

class IPlugAAX : public IPlugBase, public AAX_CIPlugParameters
{
public:
  // The side-chain channel count is not used by this adapter.
  IPlugAAX(IPlugCreateArgs createArgs, int nParams, const char* channelIOText, int nPresets, const char* pluginName,
           const char* productName, const char* makerName, int versionCode, int pluginCode, int makerCode,
           int latency, bool handlesMidi, bool savesChunks, bool isInstrument, int sideChainChannelCount = 0);
  ~IPlugAAX() override;

  // ---- IPlugBase: the host side ----
  void BeginInformHostOfParamChange(int paramIdx) override;
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void RequestHostDisplayUpdate() override {}
  // Read from the transport of the block being rendered. Without one (no block rendered yet, or
  // the host gave none), and for a call that fails: tempo 0, sample position 0, and the
  // other fields are left as they were.
  int GetHostSamplePosition() override;
  double GetHostTempo() override;
  void GetHostTimeSignature(int* numerator, int* denominator) override;
  void GetTransportInfo(ITransportInfo* info) override;
  void InformHostOfEditorResize(int width, int height) override;
  void ChangeLatency(int samples) override;
  bool SendMidiToHost(IMidiMessage* msg) override { return false; }
  void MarkStateChanged() override { CountChange(); }

  // ---- The AAX side ----
  // Closes the editor's window first (a drag under way ends while the host still listens),
  // whatever the GUI object does later.
  AAX_Result Uninitialize() override;
  AAX_Result UpdateParameterNormalizedValue(const char* parameterId, double normalizedValue) override;
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) override;
  AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) override;
  AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) override;
  AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) override;
  AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) override;
  void RenderBlock(IAaxRenderContext* context) override;

  // ---- Data ----
  AAX_IParameter* mMasterBypassParam = nullptr;  // owned by the parameter manager
  AAX_ITransport* mHostTransport = nullptr;      // of the latest block, not owned
  PointerList<TextBuffer> mParamIdStrings;       // "1", "2", ... per parameter index

protected:
  AAX_Result EffectInit() override;

private:
  // The identifier text of a parameter index; null when it has none (outside the parameters,
  // or before EffectInit).
  const char* ParamIdText(int paramIdx) const;

  // "attach input buffers: 0 - <input channel records>\n", printed by every block: the count
  // is fixed at construction, so the line is formatted once.
  char mAttachInputLine[48] = {};
};

// The native process procedure: renders each context whose field-8 block names an instance.
void RenderBatchProc(IAaxRenderContext* const* first, IAaxRenderContext* const* last);

// Runs make under the process-wide creation lock, which is released also when make throws.
IPlugAAX* CreateUnderCreationLock(IPlugAAX* (*make)());
// A new plug-in object (the plug-in class), made under the creation lock; null when it could
// not be had. Supplied by the plug-in's AAX build.
IPlugAAX* CreatePlugInstance();
// The create procedure of the effect parameters (procedure id 0): the new instance's
// AAX_CIPlugParameters face, or null. No exception leaves it.
AAX_IEffectParameters* CreateEffectParametersProc();
