# The level-history control and the functions that feed it from the plug-in's processing
# (SendLevelToHistory, MarkEditorControlsChanged of effect/tolvaneeditor.h).
add_library(tolvane_oscilloscope STATIC ${CMAKE_CURRENT_LIST_DIR}/ioscilloscopecontrol.cpp)
target_include_directories(tolvane_oscilloscope PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tolvane_oscilloscope PUBLIC tolvane_graphics)

# The editor's layout (CreateTolvaneEditor of effect/tolvaneeditor.h) completes the editor
# build. When effect/tolvanelayout.cpp exists, the plug-in class is built with it and this
# library instead of the editor-less tolvaneeditor_none.cpp.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tolvanelayout.cpp)
  set(TOLVANE_EFFECT_EDITOR_SOURCES ${CMAKE_CURRENT_LIST_DIR}/tolvanelayout.cpp)
  set(TOLVANE_EFFECT_EDITOR_LIBS tolvane_oscilloscope)
endif()
