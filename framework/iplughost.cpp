/*
 * Turns the host name an adapter reports into a HostKind and stores it with the host's version
 * code. HostKindFromName tries the fragments of kHostTable in table order and takes the first one
 * that ContainsFragment finds anywhere in the name. SetHost records that kind and the version,
 * then traces both.
 */
#include "framework/iplugbase.h"

namespace
{
struct HostFragment
{
  const char* mFragment;
  HostKind mKind;
};

// Search order matters: the first fragment found wins.
const HostFragment kHostTable[] = {
    {"cubase", kHostCubase},
    {"reaper", kHostReaper},
    {"nuendo", kHostNuendo},
    {"cakewalk", kHostCakewalk},
    {"samplitude", kHostSamplitude},
    {"fruity", kHostFruity},
    {"live", kHostLive},
    {"melodyne", kHostMelodyne},
    {"vstmanlib", kHostVstManLib},
    {"aulab", kHostAULab},
    {"garageband", kHostGarageBand},
    {"forte", kHostForte},
    {"chainer", kHostChainer},
    {"audition", kHostAudition},
    {"orion", kHostOrion},
    {"sawstudio", kHostSawStudio},
    {"logic", kHostLogic},
    {"digital", kHostDigital},
    {"audiomulch", kHostAudioMulch},
    {"presonus", kHostPreSonus},
    {"vst3plugintesthost", kHostVst3TestHost},
    {"protools", kHostProTools},
    {"ardour", kHostArdour},
    {"openmpt", kHostOpenMPT},
    {"renoise", kHostRenoise},
    {"standalone", kHostStandalone},
    {"wavelab", kHostWaveLab},
};

// Folds only A to Z; every other byte, non-ASCII ones included, stays as it is, so a fragment
// matches only if it is written in lower case.
char AsciiLower(char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the lower-case fragment occurs in name, ASCII capitals in name read as small letters.
bool ContainsFragment(const char* name, const char* fragment)
{
  for (const char* start = name; *start; ++start)
  {
    int k = 0;
    while (fragment[k] && start[k] && AsciiLower(start[k]) == fragment[k]) ++k;
    if (!fragment[k]) return true;
    // Once the name runs out mid-match, every later start leaves even fewer characters, so none
    // can match: name "rea" with fragment "reaper" stops at the first start.
    if (!start[k]) return false;  // the rest of the name is shorter than the fragment
  }
  return false;
}
}  // namespace

HostKind HostKindFromName(const char* hostName)
{
  if (!hostName) return kHostOther;
  for (const HostFragment& entry : kHostTable)
    if (ContainsFragment(hostName, entry.mFragment)) return entry.mKind;
  return kHostOther;
}

void IPlugBase::SetHost(const char* hostName, int hostVersionCode)
{
  mHostKind = HostKindFromName(hostName);
  mHostVersionCode = hostVersionCode;
  LogTrace("IPlugBase::SetHost", __LINE__, "host %d version 0x%x", static_cast<int>(mHostKind), hostVersionCode);
}
