#pragma once
// The AAX GUI object: shows the plug-in object's existing editor inside the host's view.
#include "framework/igraphics.h"
#include "platform/aax/aaxsdk.h"

class AAX_CEffectGUI_Plug : public AAX_CEffectGUI
{
public:
  // Closes the editor's window if the host never hid the view; the editor itself belongs to
  // the plug-in object.
  ~AAX_CEffectGUI_Plug() override;

  // Closes a view still shown and forgets the editor: the host may free the plug-in object once
  // the GUI lets go of it, so later calls answer without an editor.
  AAX_Result Uninitialize() override;
  // The editor's size (600 by 400 here); without an editor the size is left untouched.
  AAX_Result GetViewSize(AAX_Point* size) override;
  // As the base does, with the editor's window token read first, before the old view is hidden:
  // hiding it ends a drag on its window, and a window another GUI opened in the host's answer
  // stays that GUI's (the show goes no further).
  AAX_Result SetViewContainer(AAX_IViewContainer* container) override;

  IGraphics* mAttachedEditor = nullptr;  // the plug-in object's editor, not owned

protected:
  // Finds the editor of the plug-in object behind the GUI's effect parameters.
  void CreateViewContents() override;
  // Hands the editor the host's container and opens its window inside the container's view.
  // When the host hid, moved or uninitialised this GUI from inside one of the calls out made on
  // the way, that call came later and holds: a window this show opened closes again.
  void CreateViewContainer() override;
  // Closes the window this GUI opened, unless another GUI has shown the editor since; the
  // editor forgets the container, which the host may now free. The instance (and so its editor)
  // stays alive until the close's calls out to the host have returned; when the host called the
  // GUI from inside, the GUI goes no further.
  void DeleteViewContainer() override;

private:
  // Names the window CreateViewContainer opened (see platform/common/hostcall.h); it closes only that
  // one, and names none once the window is gone, however it went.
  EditorWindowToken mWindowToken = 0;
  // The editor's window token as SetViewContainer found it on entry (0: none), for the show it
  // makes.
  EditorWindowToken mWindowBeforeShow = 0;
};

// The create procedure of the GUI (procedure id 1): a new GUI object, or null. No exception
// leaves it.
AAX_IEffectGUI* CreateEffectGuiProc();
