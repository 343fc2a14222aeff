/*
 * Keeps two process-wide caches: decoded images keyed by resource id, and fonts keyed by height,
 * angle, emphasis and face. Find and Add hold a cache's lock only while its list is searched or
 * appended to, so entries are filled in before the lock is taken. The destructors run at unload
 * without the lock and free each owned image or font before the entries.
 */
#include "framework/igraphicscache.h"

#include <cstring>
#include <new>

#include "platform/lice/lice.h"

// Made in this order when the module loads; destroyed in the reverse order when it unloads.
IBitmapCache gBitmapCache;
IFontCache gFontCache;

// ---- Images ----

IBitmapCache::~IBitmapCache()
{
  const int n = mCacheEntries.GetSize();
  for (int i = 0; i < n; ++i)
  {
    IBitmapCacheEntry* entry = mCacheEntries.ItemAt(i);
    // The entry struct frees nothing itself, so each image is deleted here before ClearAndDelete
    // removes the entries.
    delete entry->mImage;
    entry->mImage = nullptr;
  }
  mCacheEntries.ClearAndDelete();
}

LICE_IBitmap* IBitmapCache::Find(int resourceId)
{
  PlugMutexLock lock(&mCacheLock);
  const int n = mCacheEntries.GetSize();
  for (int i = 0; i < n; ++i)
  {
    IBitmapCacheEntry* entry = mCacheEntries.ItemAt(i);
    // The first match wins: a later entry for the same id is never returned.
    if (entry->mResourceId == resourceId) return entry->mImage;
  }
  return nullptr;
}

bool IBitmapCache::Add(int resourceId, LICE_IBitmap* image)
{
  // On allocation failure entry is null, and the shared failure path's delete of null does
  // nothing.
  IBitmapCacheEntry* entry = new (std::nothrow) IBitmapCacheEntry;
  if (entry)
  {
    entry->mResourceId = resourceId;
    entry->mImage = image;
    PlugMutexLock lock(&mCacheLock);
    if (mCacheEntries.Append(entry)) return true;
  }
  // Not stored: nobody else would free the image at unload, and the callers hold on to it, so
  // it is kept alive by leaking rather than freed under their feet.
  delete entry;
  return false;
}

int IBitmapCache::EntryCount()
{
  PlugMutexLock lock(&mCacheLock);
  return mCacheEntries.GetSize();
}

// ---- Fonts ----

IFontCache::~IFontCache()
{
  const int n = mCacheEntries.GetSize();
  for (int i = 0; i < n; ++i)
  {
    IFontCacheEntry* entry = mCacheEntries.ItemAt(i);
    delete entry->mCachedFont;
    entry->mCachedFont = nullptr;
  }
  mCacheEntries.ClearAndDelete();
}

LICE_CachedFont* IFontCache::Find(const ITextStyle& style)
{
  PlugMutexLock lock(&mCacheLock);
  const int n = mCacheEntries.GetSize();
  for (int i = 0; i < n; ++i)
  {
    IFontCacheEntry* entry = mCacheEntries.ItemAt(i);
    // Faces compare over at most kFaceNameSize characters, and entries without a font are skipped.
    if (entry->mCharHeight == style.mCharHeight && entry->mAngle == style.mAngle &&
        entry->mEmphasis == style.mEmphasis && strncmp(entry->mFaceName, style.mFaceName, kFaceNameSize) == 0 &&
        entry->mCachedFont)
      return entry->mCachedFont;
  }
  return nullptr;
}

bool IFontCache::Add(const ITextStyle& style, LICE_CachedFont* font)
{
  IFontCacheEntry* entry = new (std::nothrow) IFontCacheEntry;
  if (entry)
  {
    entry->mCharHeight = style.mCharHeight;
    entry->mAngle = style.mAngle;
    entry->mEmphasis = style.mEmphasis;
    CopyText(entry->mFaceName, kFaceNameSize, style.mFaceName);
    entry->mCachedFont = font;
    PlugMutexLock lock(&mCacheLock);
    if (mCacheEntries.Append(entry)) return true;
  }
  delete entry;
  // Unlike images, a font that cannot be stored is freed here, so the caller must drop its pointer
  // when false comes back.
  delete font;
  return false;
}

int IFontCache::EntryCount()
{
  PlugMutexLock lock(&mCacheLock);
  return mCacheEntries.GetSize();
}
