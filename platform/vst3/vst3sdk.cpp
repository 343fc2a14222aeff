// Our own implementation classes for VST 3 plug-ins (see vst3sdk.h).
#include "platform/vst3/vst3sdk.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace Steinberg {

const char* const kPlatformTypeHWND = "HWND";
namespace Vst {
namespace ViewType {
const char* const kEditor = "editor";
}
} // namespace Vst

// Each byte is zero-extended into one code unit, so bytes 0x80 to 0xFF become units 0x80 to 0xFF;
// no multi-byte decoding is done. At most destUnits - 1 characters are copied and the result is
// always terminated, so destUnits 4 with "abcdef" gives "abc". A null src gives an empty string.
void WidenText(const char* src, TChar* dest, int32 destUnits)
{
  if (!dest || destUnits <= 0)
    return;
  int32 i = 0;
  if (src)
    for (; i < destUnits - 1 && src[i]; ++i)
      dest[i] = (TChar)(unsigned char)src[i];
  // The loop stops with i at most destUnits - 1, so the terminator always lands inside the buffer.
  dest[i] = 0;
}

// Keeps only the low 8 bits of each unit, so a unit above 0xFF loses its high byte (0x20AC becomes
// 0xAC). Truncation and termination follow the same rules as WidenText.
void NarrowText(const TChar* src, char* dest, int32 destBytes)
{
  if (!dest || destBytes <= 0)
    return;
  int32 i = 0;
  if (src)
    for (; i < destBytes - 1 && src[i]; ++i)
      dest[i] = (char)(src[i] & 0xFF);
  dest[i] = 0;
}

// Unlike WidenText, it zero-fills every byte after the copied text, so a fixed-size field carries
// no leftover bytes. For example, destBytes 5 with "ab" gives 'a', 'b', 0, 0, 0.
void CopyField(char* dest, const char* src, int32 destBytes)
{
  if (!dest || destBytes <= 0)
    return;
  int32 i = 0;
  if (src)
    for (; i < destBytes - 1 && src[i]; ++i)
      dest[i] = src[i];
  // When src filled destBytes - 1 bytes, this writes the single terminator.
  for (; i < destBytes; ++i)
    dest[i] = 0;
}

// A null name never matches, and the comparison is exact and case-sensitive.
static bool SameName(FClassID a, const char* b) { return a && std::strcmp(a, b) == 0; }

// Takes one reference from count; the object is deleted with the last one. The count left.
template <class T> static uint32 DropReference(T* object, std::atomic<int32>& count)
{
  // fetch_sub returns the value before the decrement, so subtracting 1 gives the count after this
  // release. Only the caller that brings it to 0 deletes the object.
  int32 left = count.fetch_sub(1) - 1;
  if (left == 0)
  {
    delete object;
    return 0;
  }
  return (uint32)left;
}

// Copies a text of up to 127 units into a 128-unit field, zero-filling the rest.
static void CopyString128(const TChar* src, String128 dest)
{
  int i = 0;
  if (src)
    for (; i < 127 && src[i]; ++i)
      dest[i] = src[i];
  // At this point i is at most 127, so at least the last unit is always set to 0.
  for (; i < 128; ++i)
    dest[i] = 0;
}

// Appends an object whose reference the list takes over; when the list cannot grow the
// reference is released and false returned.
template <class T> static bool AppendOwned(std::vector<T*>& list, T* object)
{
  try
  {
    // If push_back throws, the vector is left as it was.
    list.push_back(object);
  }
  catch (...)
  {
    // The caller's reference is used up on both paths, so the caller must not touch object after a
    // false return.
    object->release();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// FObject

tresult PLUGIN_API FObject::queryInterface(const TUID iid, void** obj)
{
  // A null out pointer is rejected before anything is written.
  if (!obj)
    return kInvalidArgument;
  TOLVANE_QUERY_FACE(iid, obj, FUnknown, this)
  *obj = nullptr;
  return kNoInterface;
}

// fetch_add returns the old count, so adding 1 reports the new count.
uint32 PLUGIN_API FObject::addRef() { return (uint32)(mRefCount.fetch_add(1) + 1); }

uint32 PLUGIN_API FObject::release() { return DropReference(this, mRefCount); }

// FObject has no base to ask, so askBaseClass makes no difference here.
bool FObject::isTypeOf(FClassID name, bool askBaseClass) const { return SameName(name, "FObject"); }

// ---------------------------------------------------------------------------------------------
// CPluginFactory

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : mRefCount(1), mFactoryInfo(info), mHostContext(nullptr) {}

namespace {
// The process-wide factory and the lock under which it is handed out and forgotten. The lock is
// recursive: a factory that make() gives up on is destroyed while shareProcessFactory holds it.
CPluginFactory* gProcessFactory = nullptr;

std::recursive_mutex& ProcessFactoryLock()
{
  // A function-local static is constructed on first use, so the lock exists even when a factory is
  // shared or destroyed during static initialization.
  static std::recursive_mutex m;
  return m;
}
} // namespace

CPluginFactory::~CPluginFactory()
{
  {
    std::lock_guard<std::recursive_mutex> lock(ProcessFactoryLock());
    // The global is cleared only when it still names this factory, so a newer shared factory is
    // not forgotten by an older one being destroyed.
    if (gProcessFactory == this)
      gProcessFactory = nullptr;
  }
  // A host that gives a context again from inside the release gets that one released as well.
  while (FUnknown* context = TakeHostObject(mHostContext))
    HostRefDrop(context);
}

// Adds a reference only while the count is above 0, so a factory already on its way to deletion is
// never revived. On failure, compare_exchange_weak reloads count, and it may also fail spuriously;
// the loop retries either way.
bool CPluginFactory::addRefUnlessReleased()
{
  int32 count = mRefCount.load();
  while (count > 0)
    if (mRefCount.compare_exchange_weak(count, count + 1))
      return true;
  return false;
}

// Returns the shared factory with a new reference when it is still alive. Otherwise it calls make,
// and the new factory's initial count of 1 becomes the caller's reference. A null make, or a null
// result from it, returns null and leaves the global as it was.
IPluginFactory* CPluginFactory::shareProcessFactory(CPluginFactory* (*make)())
{
  std::lock_guard<std::recursive_mutex> lock(ProcessFactoryLock());
  // A factory whose count has reached 0 is still in memory here: its destructor waits for this
  // lock before it forgets the factory, and the memory is freed only after that.
  if (gProcessFactory && gProcessFactory->addRefUnlessReleased())
    return gProcessFactory;
  CPluginFactory* made = make ? make() : nullptr;
  // Only a successfully made factory replaces the global; a dying one stays recorded until its own
  // destructor clears it.
  if (made)
    gProcessFactory = made;
  return made;
}

// The info is copied by value and context is stored as given, without ownership. Duplicate class
// ids are accepted, but createInstance always uses the first entry with a matching id.
bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context)
{
  if (!info || !createFunc)
    return false;
  try
  {
    ClassEntry e;
    e.info = *info;
    e.createFunc = createFunc;
    e.context = context;
    // A failure to grow the list is reported as false instead of letting the exception escape.
    mClasses.push_back(e);
    return true;
  }
  catch (...)
  {
    return false;
  }
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  TOLVANE_QUERY_FACE(iid, obj, FUnknown, static_cast<IPluginFactory*>(this))
  TOLVANE_QUERY_FACE(iid, obj, IPluginFactory, this)
  TOLVANE_QUERY_FACE(iid, obj, IPluginFactory2, this)
  TOLVANE_QUERY_FACE(iid, obj, IPluginFactory3, this)
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef() { return (uint32)(mRefCount.fetch_add(1) + 1); }

uint32 PLUGIN_API CPluginFactory::release() { return DropReference(this, mRefCount); }

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
  if (!info)
    return kInvalidArgument;
  *info = mFactoryInfo;
  return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return (int32)mClasses.size(); }

// Bounds are checked and null is returned outside them. The returned pointer refers into mClasses,
// so a later registerClass that grows the vector can invalidate it.
const PClassInfo2* CPluginFactory::classAt(int32 index) const
{
  return (index >= 0 && index < (int32)mClasses.size()) ? &mClasses[(size_t)index].info : nullptr;
}

// Clears info and fills the fields every class info form has: class id, cardinality and
// category (terminated).
template <class Info> static void CopyCommonClassInfo(const PClassInfo2& src, Info* info)
{
  // Zeroing the whole struct first leaves padding and any unfilled fields at 0.
  std::memset(info, 0, sizeof(*info));
  std::memcpy(info->cid, src.cid, sizeof(TUID));
  info->cardinality = src.cardinality;
  std::memcpy(info->category, src.category, sizeof(info->category));
  // The last byte is forced to 0, so a source category that fills its field without a terminator
  // still ends inside the destination.
  info->category[sizeof(info->category) - 1] = 0;
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
  const PClassInfo2* src = classAt(index);
  if (!info || !src)
    return kInvalidArgument;
  CopyCommonClassInfo(*src, info);
  std::memcpy(info->name, src->name, sizeof(info->name));
  // Same termination rule as for category: a full-length name is cut by one byte.
  info->name[sizeof(info->name) - 1] = 0;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
  const PClassInfo2* src = classAt(index);
  if (!info || !src)
    return kInvalidArgument;
  *info = *src;
  return kResultOk;
}

// The source is a fixed-size byte field that may not be terminated. Up to 129 bytes are copied
// into tmp and terminated, then widened. Everything after the first terminator is then zeroed, so
// dest holds no stale units. For example, a 64-byte field widened into 64 units yields at most 63
// characters followed by zeros.
static void WidenField(const char* src, size_t srcBytes, char16* dest, int32 destUnits)
{
  char tmp[130];
  size_t n = srcBytes < sizeof(tmp) - 1 ? srcBytes : sizeof(tmp) - 1;
  std::memcpy(tmp, src, n);
  tmp[n] = 0;
  WidenText(tmp, dest, destUnits);
  for (int32 i = 0; i < destUnits; ++i)
    if (dest[i] == 0)
    {
      for (; i < destUnits; ++i)
        dest[i] = 0;
      break;
    }
}

// The byte fields are widened one byte per unit through WidenField, while subCategories stays an
// 8-bit string and is only copied and terminated.
tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
  const PClassInfo2* found = classAt(index);
  if (!info || !found)
    return kInvalidArgument;
  const PClassInfo2& src = *found;
  CopyCommonClassInfo(src, info);
  WidenField(src.name, sizeof(src.name), info->name, 64);
  info->classFlags = src.classFlags;
  std::memcpy(info->subCategories, src.subCategories, sizeof(info->subCategories));
  info->subCategories[sizeof(info->subCategories) - 1] = 0;
  WidenField(src.vendor, sizeof(src.vendor), info->vendor, 64);
  WidenField(src.version, sizeof(src.version), info->version, 64);
  WidenField(src.sdkVersion, sizeof(src.sdkVersion), info->sdkVersion, 64);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid)
    return kInvalidArgument;
  for (const ClassEntry& e : mClasses)
  {
    // The search is linear and compares the full id, so the first registered entry with this id
    // wins.
    if (std::memcmp(e.info.cid, cid, sizeof(TUID)) != 0)
      continue;
    FUnknown* instance = nullptr;
    try
    {
      instance = e.createFunc(e.context);
    }
    catch (...)
    {
      // An exception from the create function is treated the same as a null result and reported as
      // kOutOfMemory.
      instance = nullptr;
    }
    if (!instance)
      return kOutOfMemory;
    tresult r = instance->queryInterface(iid, obj);
    // The reference from the create function is dropped after queryInterface. The caller therefore
    // keeps only the reference that queryInterface added, and a failed query leaves no reference
    // held by the factory.
    instance->release();
    if (r != kResultOk)
      *obj = nullptr;
    return r;
  }
  // An id that matches no registered class ends up here.
  return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context)
{
  // The new reference is taken before the context is stored, and the replaced one is taken out
  // in the same atomic step that stores the new: two callers never both take out the same one.
  HostRefAdd(context);
  HostRefDrop(TakeHostObject(mHostContext, context));
  return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// CPluginView

CPluginView::CPluginView(const ViewRect* rect) : mRect{0, 0, 0, 0}, mSystemWindow(nullptr), mPlugFrame(nullptr)
{
  // A null rect leaves the view at all zeros.
  if (rect)
    mRect = *rect;
}

CPluginView::~CPluginView() {}

tresult PLUGIN_API CPluginView::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  TOLVANE_QUERY_FACE(iid, obj, FUnknown, static_cast<IPlugView*>(this))
  TOLVANE_QUERY_FACE(iid, obj, IPlugView, this)
  *obj = nullptr;
  return kNoInterface;
}

bool CPluginView::isTypeOf(FClassID name, bool askBaseClass) const
{
  if (SameName(name, "CPluginView"))
    return true;
  return askBaseClass && FObject::isTypeOf(name, true);
}

tresult PLUGIN_API CPluginView::attached(void* parent, FIDString type)
{
  // The type string is ignored and the parent is stored as given; removed clears it.
  mSystemWindow = parent;
  return kResultOk;
}

tresult PLUGIN_API CPluginView::removed()
{
  mSystemWindow = nullptr;
  return kResultOk;
}

tresult PLUGIN_API CPluginView::getSize(ViewRect* size)
{
  if (!size)
    return kInvalidArgument;
  *size = mRect;
  return kResultOk;
}

tresult PLUGIN_API CPluginView::onSize(ViewRect* newSize)
{
  // A null size is ignored but still reported as kResultOk.
  if (newSize)
    mRect = *newSize;
  return kResultOk;
}

tresult PLUGIN_API CPluginView::setFrame(IPlugFrame* frame)
{
  // The frame pointer is stored without taking a reference.
  mPlugFrame = frame;
  return kResultOk;
}

namespace Vst {

// ---------------------------------------------------------------------------------------------
// Parameters

static double Clamp01(double v)
{
  // Every comparison with NaN is false, so NaN maps to 0 along with negative values; values above
  // 1 map to 1.
  if (!(v >= 0.0)) // NaN too
    return 0.0;
  return v > 1.0 ? 1.0 : v;
}

// Non-finite values print as 0. precision gives the digits after the point, so 0.5 with precision
// 4 prints "0.5000". Output longer than 127 characters is cut by snprintf.
static void FormatNumber(double v, int32 precision, String128 string)
{
  char text[128];
  if (!std::isfinite(v))
    v = 0.0;
  std::snprintf(text, sizeof(text), "%.*f", (int)precision, v);
  WidenText(text, string, 128);
}

// Text with no leading number is rejected, and so are infinities, NaN and overflow (strtod returns
// HUGE_VAL there). Trailing text is ignored, so "0.5dB" parses as 0.5.
static bool ParseNumber(const TChar* string, double& out)
{
  if (!string)
    return false;
  char text[128];
  NarrowText(string, text, sizeof(text));
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || !std::isfinite(v))
    return false;
  out = v;
  return true;
}

// The default is clamped before it is stored in both the live value and the info. The memset
// leaves any info field not set below at 0.
Parameter::Parameter(const TChar* title, ParamID tag, const TChar* units, ParamValue defaultValueNormalized,
                     int32 stepCount, int32 flags, UnitID unitID, const TChar* shortTitle)
    : mValueNormalized(Clamp01(defaultValueNormalized)), mPrecision(4)
{
  std::memset(&mInfo, 0, sizeof(mInfo));
  mInfo.id = tag;
  CopyString128(title, mInfo.title);
  CopyString128(shortTitle, mInfo.shortTitle);
  CopyString128(units, mInfo.units);
  mInfo.stepCount = stepCount;
  mInfo.defaultNormalizedValue = mValueNormalized;
  mInfo.unitId = unitID;
  mInfo.flags = flags;
}

bool Parameter::setNormalized(ParamValue v)
{
  v = Clamp01(v);
  if (v == mValueNormalized)
    return false;
  mValueNormalized = v;
  return true;
}

void Parameter::toString(ParamValue valueNormalized, String128 string) const
{
  if (!string)
    return;
  // A parameter with one step is shown as a switch: above 0.5 shows "On", so exactly 0.5 shows
  // "Off".
  if (mInfo.stepCount == 1)
  {
    WidenText(Clamp01(valueNormalized) > 0.5 ? "On" : "Off", string, 128);
    return;
  }
  FormatNumber(toPlain(valueNormalized), mPrecision, string);
}

bool Parameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
  double v;
  if (!ParseNumber(string, v))
    return false;
  valueNormalized = toNormalized(v);
  return true;
}

// For the plain base parameter, the plain value is the normalized value, unclamped in both
// directions.
ParamValue Parameter::toPlain(ParamValue valueNormalized) const { return valueNormalized; }
ParamValue Parameter::toNormalized(ParamValue plainValue) const { return plainValue; }

RangeParameter::RangeParameter(const TChar* title, ParamID tag, const TChar* units, ParamValue minPlain,
                               ParamValue maxPlain, ParamValue defaultValuePlain, int32 stepCount, int32 flags,
                               UnitID unitID, const TChar* shortTitle)
    : Parameter(title, tag, units, 0.0, stepCount, flags, unitID, shortTitle), mMinPlain(minPlain), mMaxPlain(maxPlain)
{
  // The base was built with default 0.0. Inside this constructor body the virtual call already
  // resolves to RangeParameter::toNormalized, so the stored default is mapped through the range.
  mInfo.defaultNormalizedValue = mValueNormalized = toNormalized(defaultValuePlain);
}

ParamValue RangeParameter::toPlain(ParamValue valueNormalized) const
{
  double v = Clamp01(valueNormalized);
  if (mInfo.stepCount > 0)
  {
    // The range is split into stepCount + 1 equal buckets. Take min 0, max 10 and 4 steps: v 0.5
    // gives floor(2.5) = 2, and 2 * 10 / 4 = 5. At v 1.0 the bucket index is 5, so it is capped to
    // 4, which gives 10.
    double steps = std::floor(v * (mInfo.stepCount + 1));
    if (steps > mInfo.stepCount)
      steps = mInfo.stepCount;
    return mMinPlain + steps * (mMaxPlain - mMinPlain) / mInfo.stepCount;
  }
  // A continuous parameter maps linearly: min 0, max 10 and v 0.25 give 2.5.
  return mMinPlain + v * (mMaxPlain - mMinPlain);
}

ParamValue RangeParameter::toNormalized(ParamValue plainValue) const
{
  double range = mMaxPlain - mMinPlain;
  // A zero or NaN range, or a non-finite plain value, maps to 0. The result is not snapped to
  // steps: plain 5 over 0..10 gives 0.5, and plain 15 clamps to 1.
  if (!(range != 0.0) || !std::isfinite(plainValue))
    return 0.0;
  return Clamp01((plainValue - mMinPlain) / range);
}

void RangeParameter::toString(ParamValue valueNormalized, String128 string) const
{
  if (!string)
    return;
  // Unlike the base class, there is no on/off case, so a range with one step still prints numbers.
  FormatNumber(toPlain(valueNormalized), mPrecision, string);
}

// stepCount -1 marks a list with no entries; appendString keeps it at entry count minus 1.
StringListParameter::StringListParameter(const TChar* title, ParamID tag, const TChar* units, int32 flags,
                                         UnitID unitID, const TChar* shortTitle)
    : Parameter(title, tag, units, 0.0, -1, flags, unitID, shortTitle)
{
}

bool StringListParameter::appendString(const TChar* string)
{
  try
  {
    std::vector<TChar> s;
    // Entries are cut to 127 units and always stored terminated. A null string appends an empty
    // entry.
    if (string)
      for (int i = 0; i < 127 && string[i]; ++i)
        s.push_back(string[i]);
    s.push_back(0);
    mStrings.push_back(std::move(s));
  }
  catch (...)
  {
    return false;
  }
  // This runs only after a successful append, so a failed append leaves stepCount matching the
  // list.
  mInfo.stepCount = (int32)mStrings.size() - 1;
  return true;
}

ParamValue StringListParameter::toPlain(ParamValue valueNormalized) const
{
  // With zero or one entry there is nothing to choose between, so the index is always 0.
  if (mInfo.stepCount <= 0)
    return 0;
  // With 3 entries, stepCount is 2: v 0.5 gives floor(1.5) = 1, and v 1.0 gives 3, which is capped
  // to the last index, 2.
  double v = std::floor(Clamp01(valueNormalized) * (mInfo.stepCount + 1));
  return v > mInfo.stepCount ? mInfo.stepCount : v;
}

ParamValue StringListParameter::toNormalized(ParamValue plainValue) const
{
  if (mInfo.stepCount <= 0 || !std::isfinite(plainValue))
    return 0;
  // An index maps to index / stepCount, so index 1 of 3 entries gives 0.5; an index past the end
  // clamps to 1.
  return Clamp01(plainValue / mInfo.stepCount);
}

void StringListParameter::toString(ParamValue valueNormalized, String128 string) const
{
  if (!string)
    return;
  int32 index = (int32)toPlain(valueNormalized);
  // An index with no entry behind it, for example in an empty list, yields an empty string.
  if (index >= 0 && index < (int32)mStrings.size())
  {
    const std::vector<TChar>& s = mStrings[(size_t)index];
    size_t i = 0;
    for (; i < 127 && i < s.size() && s[i]; ++i)
      string[i] = s[i];
    string[i] = 0;
  }
  else
    string[0] = 0;
}

// The match is exact and case-sensitive over the whole text; among duplicate entries the first one
// wins.
bool StringListParameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
  if (!string)
    return false;
  for (size_t i = 0; i < mStrings.size(); ++i)
  {
    const std::vector<TChar>& s = mStrings[i];
    size_t k = 0;
    // The walk stops at the first differing unit or at the entry's terminator. A shorter input
    // stops where its own terminator meets a nonzero entry unit.
    while (k < s.size() && s[k] && string[k] == s[k])
      ++k;
    // A match needs both texts to end at the same position. Each stored entry ends with 0, so k is
    // always inside the entry here.
    if (k < s.size() && s[k] == 0 && string[k] == 0)
    {
      valueNormalized = toNormalized((double)i);
      return true;
    }
  }
  return false;
}

// Takes over the caller's reference. When the list cannot grow, that reference is already
// released, so the caller must not use p after a null result. Duplicate tags are accepted.
Parameter* ParameterContainer::addParameter(Parameter* p)
{
  if (!p)
    return nullptr;
  return AppendOwned(mParams, p) ? p : nullptr;
}

Parameter* ParameterContainer::getParameterByIndex(int32 index) const
{
  return (index >= 0 && index < (int32)mParams.size()) ? mParams[(size_t)index] : nullptr;
}

// The search is linear, so with duplicate tags the first added parameter is found.
Parameter* ParameterContainer::getParameter(ParamID tag) const
{
  for (Parameter* p : mParams)
    if (p->getInfo().id == tag)
      return p;
  return nullptr;
}

void ParameterContainer::removeAll()
{
  for (Parameter* p : mParams)
    p->release();
  mParams.clear();
}

// ---------------------------------------------------------------------------------------------
// Buses

int32 SpeakerCount(SpeakerArrangement arr)
{
  int32 n = 0;
  // Each pass clears the lowest set bit, so the loop runs once per speaker bit: 0b1011 gives 3.
  while (arr)
  {
    arr &= arr - 1;
    ++n;
  }
  return n;
}

Bus::Bus(const TChar* name, BusType busType, int32 flags)
    : mBusType(busType), mFlags(flags), mActive((flags & BusInfo::kDefaultActive) != 0)
{
  CopyString128(name, mName);
}

// Fills only name, type and flags. Subclasses set channelCount before calling this, and mediaType
// and direction are left to the caller.
bool Bus::getInfo(BusInfo& info) const
{
  std::memcpy(info.name, mName, sizeof(String128));
  info.busType = mBusType;
  info.flags = (uint32)mFlags;
  return true;
}

AudioBus::AudioBus(const TChar* name, BusType busType, int32 flags, SpeakerArrangement arr)
    : Bus(name, busType, flags), mArrangement(arr)
{
}

// The channel count is derived from the current arrangement, so setArrangement changes it too.
int32 AudioBus::getChannelCount() const { return SpeakerCount(mArrangement); }

bool AudioBus::getInfo(BusInfo& info) const
{
  info.channelCount = getChannelCount();
  return Bus::getInfo(info);
}

EventBus::EventBus(const TChar* name, BusType busType, int32 flags, int32 channelCount)
    : Bus(name, busType, flags), mChannelCount(channelCount)
{
}

bool EventBus::getInfo(BusInfo& info) const
{
  info.channelCount = mChannelCount;
  return Bus::getInfo(info);
}

bool BusList::append(Bus* bus)
{
  if (!bus)
    return false;
  return AppendOwned(mBuses, bus);
}

Bus* BusList::at(int32 index) const { return (index >= 0 && index < count()) ? mBuses[(size_t)index] : nullptr; }

// The bus is erased before it is released, so the list never holds a pointer whose last reference
// is being dropped.
bool BusList::removeAt(int32 index)
{
  if (index < 0 || index >= count())
    return false;
  Bus* b = mBuses[(size_t)index];
  mBuses.erase(mBuses.begin() + index);
  b->release();
  return true;
}

void BusList::removeAll()
{
  for (Bus* b : mBuses)
    b->release();
  mBuses.clear();
}

// ---------------------------------------------------------------------------------------------
// ComponentBase

ComponentBase::ComponentBase() : mHostContext(nullptr), mPeerConnection(nullptr), mInitialized(false) {}

ComponentBase::~ComponentBase()
{
  // These release whatever is still held when terminate was never called.
  ReleaseHostObject(mPeerConnection);
  ReleaseHostObject(mHostContext);
}

tresult PLUGIN_API ComponentBase::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  TOLVANE_QUERY_FACE(iid, obj, FUnknown, static_cast<FObject*>(this))
  TOLVANE_QUERY_FACE(iid, obj, IPluginBase, this)
  TOLVANE_QUERY_FACE(iid, obj, IConnectionPoint, this)
  *obj = nullptr;
  return kNoInterface;
}

bool ComponentBase::isTypeOf(FClassID name, bool askBaseClass) const
{
  if (SameName(name, "ComponentBase"))
    return true;
  return askBaseClass && FObject::isTypeOf(name, true);
}

tresult PLUGIN_API ComponentBase::initialize(FUnknown* context)
{
  // A second initialize without terminate in between is refused.
  if (mInitialized)
    return kResultFalse;
  // The flag is set before any host call, so an initialize that re-enters from the host's addRef
  // is refused as well.
  mInitialized = true;
  ReentryGeneration::Stamp life = mLifeGeneration.Advance();
  // The reference is taken before the context is stored. A host that terminated the object
  // from inside addRef has the last word: the reference goes back and nothing is stored.
  HostRefAdd(context);
  if (mLifeGeneration.Moved(life))
  {
    HostRefDrop(context);
    return kResultFalse;
  }
  // Terminate left the member empty; anything it held otherwise goes once the new one is in.
  HostRefDrop(TakeHostObject(mHostContext, context));
  return kResultOk;
}

tresult PLUGIN_API ComponentBase::terminate()
{
  // Advancing the generation makes an initialize that is still inside its addRef call give up.
  mInitialized = false;
  mLifeGeneration.Advance();
  // Both members are emptied before any release, so host code that re-enters from a release sees
  // no context and no peer.
  FUnknown* context = TakeHostObject(mHostContext);
  IConnectionPoint* peer = TakeHostObject(mPeerConnection);
  HostRefDrop(context);
  HostRefDrop(peer);
  return kResultOk;
}

tresult PLUGIN_API ComponentBase::connect(IConnectionPoint* other)
{
  if (!other)
    return kInvalidArgument;
  // Only one peer is held at a time; connecting again without a disconnect is refused.
  if (mPeerConnection)
    return kResultFalse;
  HostRefAdd(other);
  // A host that connected another peer from inside addRef keeps that one.
  if (mPeerConnection)
  {
    HostRefDrop(other);
    return kResultFalse;
  }
  mPeerConnection = other;
  return kResultOk;
}

tresult PLUGIN_API ComponentBase::disconnect(IConnectionPoint* other)
{
  // Only the peer that is currently held, compared by address, can be disconnected.
  if (!mPeerConnection || other != mPeerConnection)
    return kResultFalse;
  ReleaseHostObject(mPeerConnection);
  return kResultOk;
}

// Every message is ignored and reported as not handled.
tresult PLUGIN_API ComponentBase::notify(IMessage* message) { return kResultFalse; }

// ---------------------------------------------------------------------------------------------
// EditController

EditController::EditController() : mComponentHandler(nullptr), mKnobMode(0) {}

EditController::~EditController()
{
  parameters.removeAll();
  ReleaseHostObject(mComponentHandler);
}

tresult PLUGIN_API EditController::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  // Only the controller interfaces are answered here; FUnknown, IPluginBase and IConnectionPoint
  // come from the base.
  TOLVANE_QUERY_FACE(iid, obj, IEditController, this)
  TOLVANE_QUERY_FACE(iid, obj, IEditController2, this)
  return ComponentBase::queryInterface(iid, obj);
}

bool EditController::isTypeOf(FClassID name, bool askBaseClass) const
{
  if (SameName(name, "EditController"))
    return true;
  return askBaseClass && ComponentBase::isTypeOf(name, true);
}

tresult PLUGIN_API EditController::initialize(FUnknown* context) { return ComponentBase::initialize(context); }

tresult PLUGIN_API EditController::terminate()
{
  parameters.removeAll();
  // The handler is taken out before the base terminates, so a call that re-enters during that step
  // finds no handler. Its reference is dropped only after the context and peer are gone.
  IComponentHandler* handler = TakeHostObject(mComponentHandler);
  tresult result = ComponentBase::terminate();
  HostRefDrop(handler);
  return result;
}

int32 PLUGIN_API EditController::getParameterCount() { return parameters.getParameterCount(); }

tresult PLUGIN_API EditController::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
  if (!AddressOfArgument(info))
    return kInvalidArgument;
  Parameter* p = parameters.getParameterByIndex(paramIndex);
  if (!p)
    return kResultFalse;
  info = p->getInfo();
  return kResultOk;
}

tresult PLUGIN_API EditController::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
  Parameter* p = parameters.getParameter(id);
  // An unknown id or a null buffer gives kResultFalse without writing anything.
  if (!p || !string)
    return kResultFalse;
  p->toString(valueNormalized, string);
  return kResultOk;
}

tresult PLUGIN_API EditController::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
  if (!AddressOfArgument(valueNormalized))
    return kInvalidArgument;
  Parameter* p = parameters.getParameter(id);
  if (!p || !string)
    return kResultFalse;
  return p->fromString(string, valueNormalized) ? kResultOk : kResultFalse;
}

ParamValue PLUGIN_API EditController::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
  Parameter* p = parameters.getParameter(id);
  // An unknown id passes the value through unchanged.
  return p ? p->toPlain(valueNormalized) : valueNormalized;
}

ParamValue PLUGIN_API EditController::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
  Parameter* p = parameters.getParameter(id);
  return p ? p->toNormalized(plainValue) : plainValue;
}

ParamValue PLUGIN_API EditController::getParamNormalized(ParamID id)
{
  Parameter* p = parameters.getParameter(id);
  // An unknown id reads as 0.
  return p ? p->getNormalized() : 0.0;
}

tresult PLUGIN_API EditController::setParamNormalized(ParamID id, ParamValue value)
{
  Parameter* p = parameters.getParameter(id);
  if (!p)
    return kResultFalse;
  // The value is clamped, and the result is kResultOk even when nothing changed. The component
  // handler is not told.
  p->setNormalized(value);
  return kResultOk;
}

tresult PLUGIN_API EditController::setComponentHandler(IComponentHandler* handler)
{
  // Passing the handler that is already held changes nothing.
  if (handler == mComponentHandler)
    return kResultTrue;
  HostRefAdd(handler);
  HostRefDrop(TakeHostObject(mComponentHandler, handler));
  return kResultTrue;
}

tresult PLUGIN_API EditController::setKnobMode(KnobMode mode)
{
  mKnobMode = mode;
  return kResultTrue;
}

tresult EditController::beginEdit(ParamID tag)
{
  HostCallHold<IComponentHandler> handler(mComponentHandler);
  // Without a component handler, the edit is not reported and kResultFalse is returned.
  return handler.Get() ? handler.Get()->beginEdit(tag) : kResultFalse;
}

tresult EditController::performEdit(ParamID tag, ParamValue valueNormalized)
{
  HostCallHold<IComponentHandler> handler(mComponentHandler);
  return handler.Get() ? handler.Get()->performEdit(tag, valueNormalized) : kResultFalse;
}

tresult EditController::endEdit(ParamID tag)
{
  HostCallHold<IComponentHandler> handler(mComponentHandler);
  return handler.Get() ? handler.Get()->endEdit(tag) : kResultFalse;
}

// ---------------------------------------------------------------------------------------------
// SingleComponentEffect

SingleComponentEffect::SingleComponentEffect()
    : audioInputs(kAudio, kInput), audioOutputs(kAudio, kOutput), eventInputs(kEvent, kInput),
      eventOutputs(kEvent, kOutput), processSetup{kRealtime, kSample32, 1024, 44100.0}
{
}

SingleComponentEffect::~SingleComponentEffect() { removeAllBusses(); }

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  // Only the processing interfaces are added here; everything else falls through to the
  // controller's list.
  TOLVANE_QUERY_FACE(iid, obj, IComponent, this)
  TOLVANE_QUERY_FACE(iid, obj, IAudioProcessor, this)
  return EditController::queryInterface(iid, obj);
}

bool SingleComponentEffect::isTypeOf(FClassID name, bool askBaseClass) const
{
  if (SameName(name, "SingleComponentEffect"))
    return true;
  return askBaseClass && EditController::isTypeOf(name, true);
}

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context) { return EditController::initialize(context); }

tresult PLUGIN_API SingleComponentEffect::terminate()
{
  // Buses are removed before the controller part releases parameters and host objects.
  removeAllBusses();
  return EditController::terminate();
}

BusList* SingleComponentEffect::getBusList(MediaType type, BusDirection dir)
{
  // Any other direction gives null, and so does any other media type below.
  if (type == kAudio)
    return dir == kInput ? &audioInputs : (dir == kOutput ? &audioOutputs : nullptr);
  if (type == kEvent)
    return dir == kInput ? &eventInputs : (dir == kOutput ? &eventOutputs : nullptr);
  return nullptr;
}

Bus* SingleComponentEffect::getBus(MediaType type, BusDirection dir, int32 index)
{
  BusList* list = getBusList(type, dir);
  return list ? list->at(index) : nullptr;
}

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir)
{
  BusList* list = getBusList(type, dir);
  return list ? list->count() : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
  Bus* b = getBus(type, dir, index);
  if (!b || !AddressOfArgument(bus))
    return kInvalidArgument;
  // The bus does not store its media type or direction, so they are copied from the query.
  bus.mediaType = type;
  bus.direction = dir;
  b->getInfo(bus);
  return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
  Bus* b = getBus(type, dir, index);
  if (!b)
    return kInvalidArgument;
  // Any nonzero state activates the bus.
  b->setActive(state != 0);
  return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                             SpeakerArrangement* outputs, int32 numOuts)
{
  if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
    return kInvalidArgument;
  // The counts must equal the existing audio bus counts exactly; no arrangement is checked beyond
  // that.
  if (numIns != audioInputs.count() || numOuts != audioOutputs.count())
    return kResultFalse;
  for (int32 i = 0; i < numIns; ++i)
    static_cast<AudioBus*>(audioInputs.at(i))->setArrangement(inputs[i]);
  for (int32 i = 0; i < numOuts; ++i)
    static_cast<AudioBus*>(audioOutputs.at(i))->setArrangement(outputs[i]);
  return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
  // Only audio buses have arrangements, so the media type is fixed to audio.
  Bus* b = getBus(kAudio, dir, index);
  if (!b || !AddressOfArgument(arr))
    return kInvalidArgument;
  arr = static_cast<AudioBus*>(b)->getArrangement();
  return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
  return symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup)
{
  // A rejected setup leaves the previous processSetup in place.
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultOk)
    return kResultFalse;
  processSetup = setup;
  return kResultOk;
}

template <class BusT, class... Args> static BusT* AddBus(BusList& list, Args... args)
{
  // With nothrow new, a failed allocation returns null instead of throwing.
  BusT* bus = new (std::nothrow) BusT(args...);
  if (!bus)
    return nullptr;
  // When append fails, it has already released the new bus, so the pointer is dropped and null
  // returned.
  return list.append(bus) ? bus : nullptr;
}

AudioBus* SingleComponentEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType, int32 flags)
{
  return AddBus<AudioBus>(audioInputs, name, busType, flags, arr);
}

AudioBus* SingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType, int32 flags)
{
  return AddBus<AudioBus>(audioOutputs, name, busType, flags, arr);
}

EventBus* SingleComponentEffect::addEventInput(const TChar* name, int32 channels, BusType busType, int32 flags)
{
  return AddBus<EventBus>(eventInputs, name, busType, flags, channels);
}

EventBus* SingleComponentEffect::addEventOutput(const TChar* name, int32 channels, BusType busType, int32 flags)
{
  return AddBus<EventBus>(eventOutputs, name, busType, flags, channels);
}

void SingleComponentEffect::removeAllBusses()
{
  audioInputs.removeAll();
  audioOutputs.removeAll();
  eventInputs.removeAll();
  eventOutputs.removeAll();
}

} // namespace Vst
} // namespace Steinberg
