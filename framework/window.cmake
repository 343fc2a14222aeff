# The Win32 editor window (IGraphicsWin), part of the editor framework in the Windows builds.
# Natively there is no window: the editor is only ever driven through IGraphics.
if(WIN32 AND TARGET tolvane_graphics)
  target_sources(tolvane_graphics PRIVATE ${CMAKE_CURRENT_LIST_DIR}/igraphicswin.cpp)
  target_link_libraries(tolvane_graphics PUBLIC user32 gdi32 comctl32 comdlg32 shell32 wininet)
endif()
