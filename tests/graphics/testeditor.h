#pragma once
// Test doubles of the editor's surroundings: a plug-in object on the core's test adapter with
// four parameters, and an editor whose window-system operations are filled in without a window
// (images come from PNG bytes the test supplies, window copies and entries are recorded).

#include <map>
#include <string>
#include <vector>

#include "framework/igraphics.h"
#include "framework/iplugtest.h"
#include "platform/lice/lice.h"
#include "tests/graphics/windowlesseditor.h"

// Parameter indices of TestPlug.
enum
{
  kTestChoice = 0,     // 6 choices with display texts, default 2
  kTestPercent = 1,    // 1..100, step 1, default 50
  kTestShaped = 2,     // 0..100, shape 2 (exponent of the normalised mapping), default 25
  kTestFine = 3,       // -10..10, step 0.01, default 0
};

class TestPlug : public IPlugTest
{
public:
  explicit TestPlug(PluginApiKind kind = kApiVST3)
      : IPlugTest(IPlugCreateArgs(), 4, "1-1 2-2", 1, "Test", "", "Maker", 0x10100, FourCharCode("Tlvn"), FourCharCode("Skvl"), 0, true, false,
                  false, kind)
  {
    IPlugParameter* choice = ParameterAt(kTestChoice);
    choice->ConfigureChoice("Sync.", 2, 6);
    const char* texts[] = {"8th", "8th dot", "4th", "4th dot", "1/2 bar", "1 bar"};
    for (int i = 0; i < 6; ++i) choice->AddDisplayText(i, texts[i]);
    ParameterAt(kTestPercent)->ConfigureContinuous("Lenght", 50.0, 1.0, 100.0, 1.0, "%");
    ParameterAt(kTestShaped)->ConfigureContinuous("Shaped", 25.0, 0.0, 100.0, 0.1, "", "", 2.0);
    ParameterAt(kTestFine)->ConfigureContinuous("Fine", 0.0, -10.0, 10.0, 0.01);
  }

  void ShowHostParamMenu(int paramIdx, int x, int y) override { mMenuRequests.push_back(paramIdx); }

  std::vector<int> mMenuRequests;
};

// Bytes of a PNG image w by h whose pixel (x, y) is pixel(x, y).
template <class F>
std::vector<unsigned char> MakePng(int w, int h, F pixel)
{
  LICE_MemBitmap bm(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) LICE_PutPixel(&bm, x, y, pixel(x, y));
  std::vector<unsigned char> bytes;
  LICE_EncodePNG(&bm, &bytes);
  return bytes;
}

// An opaque colour that names a frame (or a row): distinct for every index below 65536.
inline LICE_pixel IndexColour(int index)
{
  return LICE_RGBA((index >> 8) & 0xff, index & 0xff, 0x5a, 255);
}

class TestEditor : public WindowlessEditor
{
public:
  explicit TestEditor(IPlugBase* plug, int width = 600, int height = 400, int frameRate = 0)
      : WindowlessEditor(plug, width, height, frameRate)
  {
  }

  // The PNG bytes that FetchPngResource decodes for a resource id.
  std::map<int, std::vector<unsigned char>> mResources;
  int mFetchCount = 0;
  std::vector<IBounds> mCopies;
  // RunChoiceMenu: the entry to pick (-1: close the menu without a pick); the menus it was shown.
  int mMenuPick = -1;
  std::vector<std::vector<std::pair<std::string, int>>> mShownMenus;
  // OpenTextEntry: the texts it was asked to show.
  std::vector<std::string> mEntryTexts;

  bool CopyToWindow(IBounds* area) override
  {
    mCopies.push_back(*area);
    return true;
  }
  IChoiceMenu* RunChoiceMenu(IChoiceMenu* menu, IBounds*) override
  {
    std::vector<std::pair<std::string, int>> shown;
    for (int i = 0; i < menu->GetItemCount(); ++i)
      shown.emplace_back(menu->ItemAt(i)->mItemText.GetText(), menu->ItemAt(i)->mItemFlags);
    mShownMenus.push_back(shown);
    if (mMenuPick < 0) return nullptr;
    menu->mPickedIndex = mMenuPick;
    return menu;
  }
  void OpenTextEntry(IControl*, ITextStyle*, IBounds*, const char* text, IPlugParameter*) override
  {
    mEntryTexts.push_back(text);
  }
  LICE_IBitmap* FetchPngResource(int resourceId, const char*) override
  {
    ++mFetchCount;
    auto it = mResources.find(resourceId);
    if (it == mResources.end()) return nullptr;
    return LICE_LoadPNGFromMemory(it->second.data(), it->second.size());
  }

  // Canvas pixel, or 0 outside it.
  LICE_pixel Pixel(int x, int y) const { return LICE_GetPixel(mCanvas, x, y); }
};

// A resource id of its own for every call, so tests never meet another test's cached images.
inline int FreshResourceId()
{
  static int next = 50000;
  return next++;
}
