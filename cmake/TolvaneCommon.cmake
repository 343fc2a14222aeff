# Shared compile settings and helpers for every target of the tree.
include_guard(GLOBAL)

# Everything includes from the repository root: #include "framework/iplugbase.h".
include_directories(${PROJECT_SOURCE_DIR})

if(WIN32)
  add_compile_definitions(WIN32 _WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX)
  # Every DLL and program links libgcc, libstdc++ and winpthread statically, so it imports
  # only Windows system libraries.
  add_link_options(-static -static-libgcc -static-libstdc++)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "i686|x86$")
    # SSE2 maths, no x87 extended precision: the 32-bit build computes what the 64-bit one does.
    add_compile_options(-msse2 -mfpmath=sse)
  endif()
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(TOLVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TOLVANE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Unit tests: one GoogleTest program per area, registered with ctest. In the Windows builds
# ctest runs it through CMAKE_CROSSCOMPILING_EMULATOR (wine).
#   tolvane_add_test(NAME SOURCES a.cpp b.cpp LIBS tolvane_core)
if(TOLVANE_TESTS AND NOT TOLVANE_FUZZ AND NOT TARGET tolvane_gtest_main)
  include(TolvaneGTest)
endif()
function(tolvane_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TOLVANE_TESTS OR TOLVANE_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tolvane_gtest_main)
  add_test(NAME ${name} COMMAND ${name})
endfunction()
