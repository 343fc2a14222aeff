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

# Fuzz targets (clang, TOLVANE_FUZZ=ON only): a libFuzzer program and its seed corpus folder.
#   tolvane_add_fuzz(fuzz_state SOURCES fuzz_state.cpp LIBS tolvane_core CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/state)
function(tolvane_add_fuzz name)
  cmake_parse_arguments(T "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT TOLVANE_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY TOLVANE_FUZZ_TARGETS "${name}|${T_CORPUS}")
endfunction()

# Benchmarks (native, TOLVANE_BENCH=ON only): Google Benchmark programs, never run as tests.
#   tolvane_add_bench(bench_effect SOURCES bench_effect.cpp LIBS tolvane_effect_test)
function(tolvane_add_bench name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TOLVANE_BENCH OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchmark::benchmark)
endfunction()
