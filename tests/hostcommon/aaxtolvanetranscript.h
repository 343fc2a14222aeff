#pragma once
// Tolvane's AAX registration (one effect, the channel configurations "1-1 2-2") as the
// recording collection of aaxhostobjects.h writes it, call by call, with the lines the plug-in
// prints ("stdout: ...") where it prints them. The AAX tests (registered in process) and
// aaxhost (the built module) expect the same.
#include <string>
#include <vector>

namespace aaxhost {

inline std::vector<std::string> TolvaneTranscript()
{
  std::vector<std::string> t = {
      "collection: NewDescriptor -> effect 1",
      "effect 1: AddName \"Tolvane\"",
      "collection: AddPackageName \"Tolvane\"",
      "effect 1: AddCategory 2",
  };
  struct Config
  {
    int channels;
    const char* stem;
    const char* native;
    const char* audioSuite;
  } configs[] = {{1, "0x00000001", "'EFN1'", "'EFA1'"}, {2, "0x00010002", "'EFN2'", "'EFA2'"}};
  int n = 0;
  for (const Config& c : configs)
  {
    const std::string k = std::to_string(++n), comp = "component " + k + ": ", props = "properties " + k + ": ";
    t.push_back("stdout: ***** inputs " + std::to_string(c.channels) + " *****");
    t.push_back("effect 1: NewComponentDescriptor -> component " + k);
    t.push_back(comp + "AddPrivateData field 6, 4 bytes, options 0");
    t.push_back(comp + "AddMIDINode field 5, type 0, \"Tolvane Midi\", mask 0x0001");
    t.push_back(comp + "AddMIDINode field 7, type 3, \"Transport\", mask 0xFFFF");
    t.push_back(comp + "AddAudioIn field 0");
    t.push_back(comp + "AddAudioOut field 1");
    t.push_back(comp + "AddAudioBufferLength field 3");
    t.push_back(comp + "AddPrivateData field 9, 4 bytes, options 0");
    t.push_back(comp + "AddPrivateData field 8, 8 bytes, options 0");
    t.push_back(comp + "NewPropertyMap -> properties " + k);
    t.push_back(props + "AddProperty 56 = 0");
    t.push_back(props + "AddProperty 51 = " + c.stem);
    t.push_back(props + "AddProperty 52 = " + c.stem);
    t.push_back(props + "AddProperty 60 = 1");
    t.push_back(props + "AddProperty 11 = 'Skvl'");
    t.push_back(props + "AddProperty 12 = 'Tlvn'");
    t.push_back(props + "AddProperty 13 = " + c.native);
    t.push_back(props + "AddProperty 14 = " + c.audioSuite);
    // One process procedure for every configuration.
    t.push_back(comp + "AddProcessProc_Native procedure 1, properties " + k +
                ", init null, background null, proc id out null");
    t.push_back("effect 1: AddComponent component " + k);
  }
  t.push_back("effect 1: AddProcPtr procedure 2, id 0");
  t.push_back("effect 1: AddProcPtr procedure 3, id 1");
  t.push_back("collection: AddEffect \"com.Skarvel.aax.Tolvane\", effect 1");
  t.push_back("collection: SetManufacturerName \"Skarvel\"");
  t.push_back("collection: SetPackageVersion 0x00010100");
  return t;
}

} // namespace aaxhost
