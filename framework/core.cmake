# The plug-in core: parameters, plug-in object, state, audio connection, containers, lock.
add_library(tolvane_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/iplugassert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iplugdiag.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iplugutil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iplugparam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iplugbase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iplugeditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iplugaudio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iplugstate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iplughost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iplugmidi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iplugtest.cpp
)
target_include_directories(tolvane_core PUBLIC ${PROJECT_SOURCE_DIR})
if(WIN32)
  # C99 printf formatting (the same "%.*f" rounding as natively) in the Windows builds.
  target_compile_definitions(tolvane_core PUBLIC __USE_MINGW_ANSI_STDIO=1)
endif()
if(TOLVANE_SANITIZE OR TOLVANE_FUZZ)
  # The editor is reached through its virtual operations only; the vptr check would need the
  # editor library's type information, which the core does not link.
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/iplugeditor.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
endif()
