/*
 * Saves and restores parameter values and preset banks in IStateChunk byte buffers. A parameter
 * state is one little-endian double per parameter, in order; SaveState and LoadState wrap it, and
 * the preset functions use them to fill each slot's mStateData. Each bank record holds a 4-byte
 * name length, the name bytes, a filled flag byte and, for a filled slot, its parameter state.
 * Loaders return the position after what they read, or -1 when the chunk ends early.
 */
#include "framework/iplugbase.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>


namespace
{
// Parameter values travel as little-endian IEEE-754 doubles whatever the processor.
void EncodeDouble(double value, unsigned char* bytes)
{
  uint64_t bits;
  memcpy(&bits, &value, sizeof(bits));
  // Byte i takes bits 8i to 8i+7, so the lowest byte comes first: 1.0 is stored as six zero bytes,
  // then 0xF0, then 0x3F.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

double DecodeDouble(const unsigned char* bytes)
{
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t(bytes[i]) << (8 * i);
  double value;
  memcpy(&value, &bits, sizeof(value));
  return value;
}

int32_t DecodeInt32(const unsigned char* bytes)
{
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= uint32_t(bytes[i]) << (8 * i);
  return static_cast<int32_t>(bits);
}

// Doubles beyond float range become infinities of their sign here, so they never go through an
// out-of-range conversion to float.
float ToSingle(double value)
{
  if (value > double(FLT_MAX)) return INFINITY;
  if (value < -double(FLT_MAX)) return -INFINITY;
  return static_cast<float>(value);
}

const char kUserPresetName[] = "user preset";
}  // namespace

bool IPlugBase::SaveState(IStateChunk* chunk)
{
  return SerializeParamValues(chunk);
}

int IPlugBase::LoadState(IStateChunk* chunk, int startPos)
{
  return UnserializeParams(chunk, startPos);
}

bool IPlugBase::SerializeParamValues(IStateChunk* chunk)
{
  if (!chunk) return false;
  PlugMutexLock lock(&mPlugMutex);
  const int n = ParameterCount();
  if (n == 0) return true;
  // The whole chunk is made room for at once: either every value is saved or nothing is.
  const int start = chunk->GetSize();
  // The sum is taken in 64 bits so that a chunk near INT_MAX cannot wrap; a Resize that does not
  // reach the full size fails the save.
  const int64_t end = int64_t(start) + int64_t(n) * 8;
  if (end > INT_MAX || chunk->Resize(static_cast<int>(end)) != end) return false;
  unsigned char* bytes = chunk->GetData() + start;
  for (int i = 0; i < n; ++i) EncodeDouble(ParameterAt(i)->mPlainValue, bytes + 8 * i);
  return true;
}

int IPlugBase::UnserializeParams(IStateChunk* chunk, int startPos)
{
  PlugMutexLock lock(&mPlugMutex);
  const int n = ParameterCount();
  const int64_t size = chunk ? chunk->GetSize() : 0;
  const unsigned char* data = chunk ? chunk->GetData() : nullptr;
  int pos = startPos;
  // A negative startPos loads nothing and is returned unchanged; a null chunk counts as size 0 and
  // so ends at the first parameter.
  for (int i = 0; i < n && pos >= 0; ++i)
  {
    if (int64_t(pos) + 8 > size)
    {
      // The chunk ends early: this parameter and the later ones keep their values.
      pos = -1;
      break;
    }
    double v = DecodeDouble(data + pos);
    pos += 8;
    // A NaN has no place in the range: the parameter keeps its value and the load goes on.
    // Infinities clamp to the range's ends like any other value outside it.
    if (std::isnan(v)) continue;
    IPlugParameter* param = ParameterAt(i);
    if (v < param->mRangeMin)
      v = param->mRangeMin;
    else if (v > param->mRangeMax)
      v = param->mRangeMax;
    param->mPlainValue = v;
  }
  LogTrace("IPlugBase::UnserializeParams", __LINE__, "%d -> %d", startPos, pos);
  // Every parameter is announced as changed from state, including those that kept their value
  // because of a NaN or an early end.
  for (int i = 0; i < n; ++i) HandleParamChange(i, kChangeFromState);
  return pos;
}

bool IPlugBase::MatchesState(const unsigned char* data, int startPos, int dataBytes)
{
  const int n = ParameterCount();
  if (n == 0) return true;
  if (!data || startPos < 0 || dataBytes < 0) return false;
  // Here startPos counts doubles, not bytes: startPos 2 with 3 parameters needs 40 bytes and reads
  // from byte 16.
  if ((int64_t(startPos) + n) * 8 > dataBytes) return false;
  bool match = true;
  for (int i = 0; i < n; ++i)
  {
    // Values are compared at float precision; a NaN on either side, or two equal infinities (their
    // difference is NaN), counts as a mismatch.
    const float a = ToSingle(ParameterAt(i)->mPlainValue);
    const float b = ToSingle(DecodeDouble(data + (int64_t(startPos) + i) * 8));
    if (!(std::fabs(a - b) < 0.00001f)) match = false;
  }
  return match;
}

void IPlugBase::StoreDefaultPresets(const char* name, int count)
{
  for (int c = 0; c < count; ++c)
  {
    IPresetEntry* slot = nullptr;
    // Each round takes the first empty slot, so count rounds fill the next count empty slots in
    // index order with the current values and one shared name.
    for (int i = 0; i < PresetCount() && !slot; ++i)
      if (!mPresetSlots.ItemAt(i)->mIsFilled) slot = mPresetSlots.ItemAt(i);
    if (!slot) return;
    slot->mStateData.ClearBytes();
    if (!SaveState(&slot->mStateData))
    {
      slot->mStateData.ClearBytes();
      return;
    }
    slot->mIsFilled = true;
    CopyText(slot->mPresetName, kPresetNameSize, name ? name : "Empty");
  }
}

bool IPlugBase::RecallPreset(int index)
{
  IPresetEntry* slot = mPresetSlots.ItemAt(index);
  if (!slot) return false;
  bool ok;
  // Success needs an end position above 0: a short chunk (-1) fails, and so does a plug-in with no
  // parameters (0).
  if (slot->mIsFilled)
    ok = LoadState(&slot->mStateData, 0) > 0;
  else
  {
    // An empty slot is filled from the current values and named after the slots whose name
    // contains the user-preset text; with "user preset 1" and "user preset 2" already present, it
    // becomes "user preset 3".
    int userPresets = 0;
    for (int i = 0; i < PresetCount(); ++i)
      if (strstr(mPresetSlots.ItemAt(i)->mPresetName, kUserPresetName)) ++userPresets;
    slot->mStateData.ClearBytes();
    ok = SaveState(&slot->mStateData);
    if (ok)
    {
      slot->mIsFilled = true;
      snprintf(slot->mPresetName, kPresetNameSize, "%s %d", kUserPresetName, userPresets + 1);
    }
    else
      slot->mStateData.ClearBytes();
  }
  if (ok)
  {
    // Only a successful recall changes the active index and notifies the host and the editor.
    mActivePresetIndex = index;
    HandlePresetsChanged();
    PushParamsToEditor();
  }
  return ok;
}

const char* IPlugBase::PresetNameAt(int index) const
{
  IPresetEntry* slot = mPresetSlots.ItemAt(index);
  return slot ? slot->mPresetName : "";
}

// ---- Preset banks (VST2 build) ----

void IPlugBase::ModifyCurrentPreset(const char* name)
{
  IPresetEntry* slot = mPresetSlots.ItemAt(mActivePresetIndex);
  if (!slot) return;
  slot->mStateData.ClearBytes();
  SaveState(&slot->mStateData);
  LogTrace("IPlugBase::ModifyCurrentPreset", __LINE__, "%d %s", mActivePresetIndex, name ? name : "");
  if (name && name[0]) CopyText(slot->mPresetName, kPresetNameSize, name);
}

bool IPlugBase::SerializePresets(IStateChunk* chunk)
{
  if (!chunk) return false;
  const int start = chunk->GetSize();
  int64_t expected = start;
  for (int i = 0; i < PresetCount(); ++i)
  {
    IPresetEntry* slot = mPresetSlots.ItemAt(i);
    if (!slot) continue;
    const int32_t nameLength = static_cast<int32_t>(strlen(slot->mPresetName));
    unsigned char lengthBytes[4];
    for (int b = 0; b < 4; ++b) lengthBytes[b] = static_cast<unsigned char>(uint32_t(nameLength) >> (8 * b));
    chunk->AppendBytes(lengthBytes, 4);
    chunk->AppendBytes(slot->mPresetName, nameLength);
    LogTrace("IPlugBase::SerializePresets", __LINE__, "%d %s", i, slot->mPresetName);
    const unsigned char filled = slot->mIsFilled ? 1 : 0;
    chunk->AppendBytes(&filled, 1);
    // expected tracks what each append should add, so a size that differs shows that some append
    // fell short.
    expected += 4 + nameLength + 1;
    if (slot->mIsFilled)
    {
      chunk->AppendChunk(&slot->mStateData);
      expected += slot->mStateData.GetSize();
    }
    if (chunk->GetSize() != expected)
    {
      // A bank with a record missing is no bank: give back what was added and report it.
      chunk->Resize(start);
      return false;
    }
  }
  return true;
}

int IPlugBase::UnserializePresets(IStateChunk* chunk, int position)
{
  const int64_t size = chunk ? chunk->GetSize() : 0;
  const unsigned char* data = chunk ? chunk->GetData() : nullptr;
  for (int i = 0; i < PresetCount() && position >= 0; ++i)
  {
    IPresetEntry* slot = mPresetSlots.ItemAt(i);
    char name[kPresetNameSize] = "";
    if (int64_t(position) + 4 > size)
      position = -1;
    else
    {
      const int32_t nameLength = DecodeInt32(data + position);
      const int64_t next = int64_t(position) + 4 + nameLength;
      // A name is taken only when its length is positive and fits inside the chunk; it stops at 31
      // characters or at an embedded zero.
      if (nameLength > 0 && next <= size)
      {
        int n = 0;
        const char* src = reinterpret_cast<const char*>(data + position + 4);
        while (n < nameLength && n < kPresetNameSize - 1 && src[n]) ++n;
        memcpy(name, src, static_cast<size_t>(n));
        name[n] = '\0';
      }
      // A negative length or a position past INT_MAX ends the load; a length that overruns the
      // chunk gives a position past size, which the check below catches.
      position = (nameLength < 0 || next > INT_MAX) ? -1 : static_cast<int>(next);
    }
    CopyText(slot->mPresetName, kPresetNameSize, name);
    LogTrace("IPlugBase::UnserializePresets", __LINE__, "%d %s", i, name);
    if (position < 0 || position >= size)
    {
      position = -1;
      break;
    }
    slot->mIsFilled = data[position] != 0;
    ++position;
    if (slot->mIsFilled)
    {
      // A filled slot's state is loaded into the parameters, then saved back from them, so the
      // slot holds the clamped values.
      position = LoadState(chunk, position);
      if (position > 0)
      {
        slot->mStateData.ClearBytes();
        SaveState(&slot->mStateData);
      }
    }
  }
  // The active slot is recalled after any read, so the parameters end up as that slot's values; an
  // empty slot is instead saved as a user preset.
  RecallPreset(mActivePresetIndex);
  return position;
}

void IPlugBase::WriteChunkHeader(IStateChunk* chunk)
{
  if (!chunk) return;
  chunk->Resize(0);
  chunk->AppendValue<int32_t>(kChunkHeaderMagic);
  chunk->AppendValue<int32_t>(kChunkHeaderVersion);
}

int IPlugBase::ReadChunkHeader(IStateChunk* chunk, int* position)
{
  if (!chunk || !position) return 0;
  const int p = *position;
  const int64_t size = chunk->GetSize();
  // With no magic at the position, the result is 0 and the position is unchanged; with the magic
  // but no room for a version, the result is 0 and the position is -1.
  if (p < 0 || int64_t(p) + 4 > size || DecodeInt32(chunk->GetData() + p) != kChunkHeaderMagic) return 0;
  if (int64_t(p) + 8 > size)
  {
    *position = -1;
    return 0;
  }
  *position = p + 8;
  return DecodeInt32(chunk->GetData() + p + 4);
}

void IPlugBase::FillEmptyPresets()
{
  for (int i = 0; i < PresetCount(); ++i)
  {
    IPresetEntry* slot = mPresetSlots.ItemAt(i);
    if (slot->mIsFilled) continue;
    slot->mStateData.ClearBytes();
    if (!SaveState(&slot->mStateData)) continue;
    slot->mIsFilled = true;
    CopyText(slot->mPresetName, kPresetNameSize, "Empty");
  }
}
