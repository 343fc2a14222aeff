// Our VST 3 layer on its own: identifiers, texts, parameter classes, reference counting and
// the factory.
#include "platform/vst3/vst3sdk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Converts through NarrowText into a 256-char buffer, so the returned string holds at most what
// NarrowText writes into that space.
std::string Narrow(const TChar* s)
{
  char t[256];
  NarrowText(s, t, sizeof(t));
  return t;
}

// Casts each byte to unsigned char before widening, so bytes above 0x7F become units 0x80 to 0xFF
// instead of sign-extended values.
std::u16string Wide(const char* s)
{
  std::u16string r;
  for (; *s; ++s)
    r.push_back((char16_t)(unsigned char)*s);
  return r;
}

TEST(Vst3Layer, IdentifiersUseTheComByteOrder)
{
  const unsigned char unknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  EXPECT_EQ(0, std::memcmp(unknown, FUnknown::iid.bytes, 16));
  const unsigned char component[16] = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                                       0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
  EXPECT_EQ(0, std::memcmp(component, IComponent::iid.bytes, 16));
  // matches compares against a raw 16-byte array and must reject a null pointer rather than read
  // through it.
  EXPECT_TRUE(IComponent::iid.matches(component));
  EXPECT_FALSE(IComponent::iid.matches(unknown));
  EXPECT_FALSE(IComponent::iid.matches(nullptr));
}

TEST(Vst3Layer, TextsStayInsideTheirFields)
{
  std::string longText(300, 'x');
  TChar wide[128];
  // A 300-character source into a 128-unit field keeps 127 characters plus the terminator.
  WidenText(longText.c_str(), wide, 128);
  EXPECT_EQ(127u, Narrow(wide).size());
  WidenText(nullptr, wide, 128);
  EXPECT_EQ(0, wide[0]);
  const TChar units[] = {0x141, 'a', 0};
  char narrow[4];
  // Narrowing keeps only the low byte of each unit: 0x141 becomes 0x41.
  NarrowText(units, narrow, sizeof(narrow));
  EXPECT_EQ('\x41', narrow[0]);
  EXPECT_EQ('a', narrow[1]);
  char field[8];
  // Filling with 0x55 first shows that CopyField writes the terminator itself and, for a short
  // text, zeroes the rest of the field.
  std::memset(field, 0x55, sizeof(field));
  CopyField(field, "abcdefghij", sizeof(field));
  EXPECT_STREQ("abcdefg", field);
  CopyField(field, "ab", sizeof(field));
  for (int i = 2; i < 8; ++i)
    EXPECT_EQ(0, field[i]);
}

TEST(Vst3Layer, RangeAndListParametersConvertBothWays)
{
  std::u16string title = Wide("Lenght"), units = Wide("%");
  RangeParameter* range = new RangeParameter(title.c_str(), 1, units.c_str(), 1, 100, 50);
  range->setPrecision(1);
  // Range 1 to 100 with default 50 gives the normalized default (50 - 1) / (100 - 1) = 49/99.
  EXPECT_NEAR(49.0 / 99.0, range->getInfo().defaultNormalizedValue, 1e-12);
  EXPECT_DOUBLE_EQ(100.0, range->toPlain(1.0));
  // Normalized input below 0, and NaN, clamp to the minimum plain value 1.
  EXPECT_DOUBLE_EQ(1.0, range->toPlain(-3.0));
  EXPECT_DOUBLE_EQ(1.0, range->toPlain(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_DOUBLE_EQ(1.0, range->toNormalized(1e9));
  String128 text;
  // 0.5 maps to 1 + 0.5 * 99 = 50.5, printed with the single decimal set by setPrecision.
  range->toString(0.5, text);
  EXPECT_EQ("50.5", Narrow(text));
  range->toString(1e300, text);
  EXPECT_EQ("100.0", Narrow(text));
  double v = -1;
  std::u16string input = Wide("25");
  EXPECT_TRUE(range->fromString(input.c_str(), v));
  // "25" parses to plain 25, stored normalized as (25 - 1) / 99.
  EXPECT_NEAR(24.0 / 99.0, v, 1e-12);
  std::u16string junk = Wide("many");
  EXPECT_FALSE(range->fromString(junk.c_str(), v));
  EXPECT_EQ("Lenght", Narrow(range->getInfo().title));
  EXPECT_EQ("%", Narrow(range->getInfo().units));
  // A return of 0 shows the new object began with one reference and is destroyed by this release.
  EXPECT_EQ(0u, range->release());

  std::u16string sync = Wide("Sync.");
  StringListParameter* list = new StringListParameter(sync.c_str(), 0);
  // An empty list reports stepCount -1, one less than its zero entries.
  EXPECT_EQ(-1, list->getInfo().stepCount);
  for (const char* t : {"8th", "8th dot", "4th", "4th dot", "1/2 bar", "1 bar"})
  {
    std::u16string w = Wide(t);
    ASSERT_TRUE(list->appendString(w.c_str()));
  }
  EXPECT_EQ(5, list->getInfo().stepCount);
  // Six entries give stepCount 5, so 0.4 maps to index 0.4 * 5 = 2.
  EXPECT_DOUBLE_EQ(2.0, list->toPlain(0.4));
  EXPECT_DOUBLE_EQ(5.0, list->toPlain(1.0));
  list->toString(1.0, text);
  EXPECT_EQ("1 bar", Narrow(text));
  // A normalized value below 0 clamps to the first entry.
  list->toString(-1.0, text);
  EXPECT_EQ("8th", Narrow(text));
  std::u16string fourth = Wide("4th"), missing = Wide("3rd");
  EXPECT_TRUE(list->fromString(fourth.c_str(), v));
  // "4th" is index 2, normalized as 2 / 5 = 0.4.
  EXPECT_DOUBLE_EQ(0.4, v);
  EXPECT_FALSE(list->fromString(missing.c_str(), v));
  EXPECT_EQ(0u, list->release());
}

struct Counted : FObject
{
  explicit Counted(int* deaths) : mDeaths(deaths) {}
  // Counts destructions through the pointer, so the test can see exactly when the last release
  // frees the object.
  ~Counted() override { ++*mDeaths; }
  int* mDeaths;
};

TEST(Vst3Layer, ObjectsLiveUntilTheirLastRelease)
{
  int deaths = 0;
  Counted* c = new Counted(&deaths);
  void* face = nullptr;
  // A successful query adds a reference, which is why the first release below returns 1 and does
  // not destroy.
  ASSERT_EQ(kResultOk, c->queryInterface(FUnknown::iid.toTUID(), &face));
  EXPECT_EQ(face, static_cast<FUnknown*>(c));
  EXPECT_EQ(kNoInterface, c->queryInterface(IComponent::iid.toTUID(), &face));
  // A refused query must also clear the out pointer.
  EXPECT_EQ(nullptr, face);
  EXPECT_EQ(1u, c->release());
  EXPECT_EQ(0, deaths);
  EXPECT_EQ(0u, c->release());
  EXPECT_EQ(1, deaths);
}

FUnknown* CreateCounted(void* deaths) { return static_cast<FObject*>(new Counted(static_cast<int*>(deaths))); }
// Lets the test check that an exception from a creator comes back as kOutOfMemory instead of
// escaping the factory.
FUnknown* CreateThrowing(void*) { throw std::runtime_error("no memory"); }

CPluginFactory* MakeEmptyFactory()
{
  PFactoryInfo info;
  CopyField(info.vendor, "Skarvel", 64);
  CopyField(info.url, "", 256);
  CopyField(info.email, "", 128);
  info.flags = PFactoryInfo::kUnicode;
  return new CPluginFactory(info);
}

// If shareProcessFactory built a new factory instead of reusing the live one, it would get null
// from here.
CPluginFactory* MakeNoFactory() { return nullptr; }

TEST(Vst3Layer, FactoryCreatesRegisteredClassesAndNeverThrows)
{
  CPluginFactory* f = static_cast<CPluginFactory*>(CPluginFactory::shareProcessFactory(MakeEmptyFactory));
  ASSERT_TRUE(f);
  EXPECT_EQ(static_cast<IPluginFactory*>(f), CPluginFactory::shareProcessFactory(MakeNoFactory));
  // Returning 1 shows the second share added a reference to the same object.
  EXPECT_EQ(1u, f->release());
  int deaths = 0;
  PClassInfo2 good, bad;
  std::memset(&good, 0, sizeof(good));
  std::memset(&bad, 0, sizeof(bad));
  // The two class IDs differ only in their first byte; the rest stay zero from memset.
  good.cid[0] = 1;
  bad.cid[0] = 2;
  CopyField(good.name, "Good", 64);
  CopyField(good.version, "1.1.0", 64);
  ASSERT_TRUE(f->registerClass(&good, CreateCounted, &deaths));
  ASSERT_TRUE(f->registerClass(&bad, CreateThrowing, nullptr));
  EXPECT_EQ(2, f->countClasses());

  // A non-null start value shows that createInstance overwrites the out pointer on every path.
  void* obj = (void*)1;
  EXPECT_EQ(kResultOk, f->createInstance(good.cid, FUnknown::iid.toTUID(), &obj));
  ASSERT_TRUE(obj);
  static_cast<FUnknown*>(obj)->release();
  EXPECT_EQ(1, deaths);
  EXPECT_EQ(kNoInterface, f->createInstance(good.cid, IComponent::iid.toTUID(), &obj));
  EXPECT_EQ(nullptr, obj);
  // The created object is destroyed when the factory drops it after the refused query.
  EXPECT_EQ(2, deaths) << "an instance whose interface is refused is released";
  EXPECT_EQ(kOutOfMemory, f->createInstance(bad.cid, FUnknown::iid.toTUID(), &obj));
  EXPECT_EQ(nullptr, obj);
  char unknownCid[16] = {9};
  EXPECT_NE(kResultOk, f->createInstance(unknownCid, FUnknown::iid.toTUID(), &obj));
  EXPECT_NE(kResultOk, f->createInstance(nullptr, FUnknown::iid.toTUID(), &obj));
  EXPECT_NE(kResultOk, f->createInstance(good.cid, FUnknown::iid.toTUID(), nullptr));

  PClassInfoW w;
  ASSERT_EQ(kResultOk, f->getClassInfoUnicode(0, &w));
  EXPECT_EQ("Good", Narrow(w.name));
  EXPECT_EQ("1.1.0", Narrow(w.version));
  // With two registered classes, index 2 is out of range.
  EXPECT_EQ(kInvalidArgument, f->getClassInfoUnicode(2, &w));

  EXPECT_EQ(0u, f->release());
  // Once the last release destroys the factory, the next share calls the maker again.
  EXPECT_EQ(nullptr, CPluginFactory::shareProcessFactory(MakeNoFactory)) << "the freed factory is forgotten";
}

} // namespace
