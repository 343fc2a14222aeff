// The plug-in factory and the exports of the VST3 library.
#include "adapters/vst3/vst3factory.h"
#include "effect/tolvane.h"

#include <mutex>

using namespace Steinberg;

namespace {

const char* const kVendor = "Skarvel";
const char* const kVendorUrl = "https://www.skarvel.com";
const char* const kVendorEmail = "support@skarvel.com";

// A function-local static exists before its first use, whatever order the files' statics are set
// up in. CreatePlugInstance holds it, so instances are constructed one at a time.
std::mutex& CreationMutex()
{
  static std::mutex m;
  return m;
}

const PFactoryInfo& FactoryInfo()
{
  // The lambda runs once, on the first call; later calls share the finished record. CopyField is
  // bounded by each field's own size.
  static const PFactoryInfo info = [] {
    PFactoryInfo i;
    CopyField(i.vendor, kVendor, (int32)sizeof(i.vendor));
    CopyField(i.url, kVendorUrl, (int32)sizeof(i.url));
    CopyField(i.email, kVendorEmail, (int32)sizeof(i.email));
    i.flags = PFactoryInfo::kUnicode;
    return i;
  }();
  return info;
}

const PClassInfo2& ClassInfo()
{
  static const PClassInfo2 info = [] {
    PClassInfo2 i;
    // Zeroing first leaves empty every field that is not set below.
    std::memset(&i, 0, sizeof(i));
    FUID cid = TolvaneClassId();
    std::memcpy(i.cid, cid.bytes, sizeof(i.cid));
    i.cardinality = PClassInfo::kManyInstances;
    CopyField(i.category, "Audio Module Class", (int32)sizeof(i.category));
    CopyField(i.name, "Tolvane", (int32)sizeof(i.name));
    i.classFlags = 2; // simple mode supported
    CopyField(i.subCategories, "Fx|Dynamics", (int32)sizeof(i.subCategories));
    CopyField(i.vendor, "", (int32)sizeof(i.vendor));
    CopyField(i.version, "1.1.0", (int32)sizeof(i.version));
    CopyField(i.sdkVersion, "VST 3.5.2", (int32)sizeof(i.sdkVersion));
    return i;
  }();
  return info;
}

} // namespace

namespace {
// Packs four characters high byte first: FourCC('A', 'B', 'C', 'D') gives 0x41424344. The unsigned
// char cast stops a character above 0x7F from sign-extending into the higher bytes.
constexpr uint32 FourCC(char a, char b, char c, char d)
{
  return ((uint32)(unsigned char)a << 24) | ((uint32)(unsigned char)b << 16) | ((uint32)(unsigned char)c << 8) |
         (uint32)(unsigned char)d;
}
} // namespace

// The maker code 'Skvl' and the unique code 'Tlvn' close the identifier.
FUID TolvaneClassId() { return MakeFUID(0xF2AEE70D, 0x00DE4F4E, FourCC('S', 'k', 'v', 'l'), FourCC('T', 'l', 'v', 'n')); }

FUnknown* CreatePlugInstance(void* context)
{
  std::lock_guard<std::mutex> lock(CreationMutex());
  Tolvane* plug = new Tolvane(IPlugCreateArgs());
  // The cast selects the IAudioProcessor base, so the FUnknown pointer returned is that face of
  // the new instance.
  return static_cast<Vst::IAudioProcessor*>(plug);
}

namespace {
// A new factory with the one class registered, or null.
CPluginFactory* MakeFactory()
{
  CPluginFactory* factory = new CPluginFactory(FactoryInfo());
  // If registration fails, the factory's reference is released and null is returned.
  if (!factory->registerClass(&ClassInfo(), CreatePlugInstance, nullptr))
  {
    factory->release();
    return nullptr;
  }
  return factory;
}
} // namespace

extern "C" IPluginFactory* PLUGIN_API GetPluginFactory()
{
  try
  {
    // Exceptions from building the factory stop here, so none crosses the C export into the host;
    // the host gets null instead.
    return CPluginFactory::shareProcessFactory(MakeFactory);
  }
  catch (...)
  {
    return nullptr;
  }
}
