# The editor framework: the editor object, its controls, drawing primitives, film strips and the
# process-wide image and font caches. Portable; the Win32 window derives from IGraphics.
add_library(tolvane_graphics STATIC
  ${CMAKE_CURRENT_LIST_DIR}/igraphics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/igraphicsdraw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/igraphicscache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icontrol.cpp
)
target_include_directories(tolvane_graphics PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tolvane_graphics PUBLIC tolvane_core tolvane_lice)
