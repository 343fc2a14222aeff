#pragma once
// The process-wide caches of decoded images and fonts, shared by every editor of every
// instance. Each image is decoded once per resource id and each font made once per key; both
// live until the module unloads. Each cache has its own lock, held only while its list is
// searched or appended to: decoding and font creation run outside it, so two editors that miss
// at once may both decode, and the later entry is never found again (it is freed at unload all
// the same).

#include "framework/igraphicstypes.h"
#include "framework/iplugutil.h"

class LICE_IBitmap;
class LICE_CachedFont;

struct IBitmapCacheEntry
{
  int mResourceId = 0;
  LICE_IBitmap* mImage = nullptr;  // owned by the cache
};

class IBitmapCache
{
public:
  IBitmapCache() = default;
  // Frees every cached image, then the entries.
  ~IBitmapCache();
  IBitmapCache(const IBitmapCache&) = delete;
  IBitmapCache& operator=(const IBitmapCache&) = delete;

  // The image of the first entry for the resource id, or null.
  LICE_IBitmap* Find(int resourceId);
  // Adds an entry at the end (the cache owns the image from now on). When the entry cannot be
  // stored false is returned and the image stays with the caller's strips, never freed.
  bool Add(int resourceId, LICE_IBitmap* image);
  int EntryCount();

  PointerList<IBitmapCacheEntry> mCacheEntries;
  PlugMutex mCacheLock;
};

struct IFontCacheEntry
{
  int mCharHeight = 0;
  int mAngle = 0;
  int mEmphasis = 0;
  char mFaceName[kFaceNameSize] = {};
  LICE_CachedFont* mCachedFont = nullptr;  // owned by the cache
};

class IFontCache
{
public:
  IFontCache() = default;
  // Frees every cached font, then the entries.
  ~IFontCache();
  IFontCache(const IFontCache&) = delete;
  IFontCache& operator=(const IFontCache&) = delete;

  // The font of the first entry with the style's height, angle, emphasis and face (exact,
  // letter case significant; smoothing is not part of the key), or null.
  LICE_CachedFont* Find(const ITextStyle& style);
  // Adds an entry at the end (the cache owns the font from now on). When the entry cannot be
  // stored the font is freed and false returned.
  bool Add(const ITextStyle& style, LICE_CachedFont* font);
  int EntryCount();

  PointerList<IFontCacheEntry> mCacheEntries;
  PlugMutex mCacheLock;
};

// Both are static objects of the module, made in this order (so the font cache goes first at
// unload).
extern IBitmapCache gBitmapCache;
extern IFontCache gFontCache;
