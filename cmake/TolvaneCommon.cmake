# Shared compile settings and helpers for every target of the tree.
#
# Build configurations (scripts/test-all.sh and scripts/build-all.sh create them under build/):
#   native-asan  g++, TOLVANE_SANITIZE=ON   unit tests under AddressSanitizer + UBSan
#   native-tsan  g++, TOLVANE_TSAN=ON       only the tests labelled "tsan" (thread hand-offs)
#   native       g++, release               native tools: the main job's renders, dist/native/bin
#   win64        cmake/toolchains/mingw-x86_64.cmake   shipped libraries + tests under wine
#   win32        cmake/toolchains/mingw-i686.cmake     shipped libraries + tests under wine
#   fuzz         clang, TOLVANE_FUZZ=ON     libFuzzer targets only
#   bench        g++, TOLVANE_BENCH=ON      Google Benchmark programs, compiled, not run
#
# Targets provided here for everybody:
#   tolvane_png      libpng + zlib. Natively the system package (PNG::PNG). In the Windows
#                    builds the static libpng built by scripts/build-libpng-mingw.sh into
#                    ${TOLVANE_DEPS_DIR}/libpng-<triplet>/ plus Debian's static mingw zlib.
#                    Link it PRIVATE/PUBLIC like any library: include <png.h> (and <zlib.h>).
#   tolvane_sndfile  libsndfile, native builds only (the render tool).
#   tolvane_tests    builds every unit test program of the configuration.
#   tolvane_fuzzers  builds every fuzz target (TOLVANE_FUZZ=ON).
#   tolvane_benches  builds every benchmark program (TOLVANE_BENCH=ON).
#
# Helpers:
#   tolvane_add_test(NAME SOURCES a.cpp ... LIBS lib ... [LABELS tsan window ...])
#   tolvane_add_fuzz(NAME SOURCES a.cpp ... LIBS lib ... CORPUS <seed folder in the repo>)
#   tolvane_add_bench(NAME SOURCES a.cpp ... LIBS lib ...)
#   tolvane_add_deliverable(TARGET [DESTINATION <subfolder of dist/<config>>])
#   tolvane_add_aax_variant(TARGET)   TARGET compiled again for the AAX build as TARGET_aax
include_guard(GLOBAL)

# Everything includes from the repository root: #include "framework/iplugbase.h".
include_directories(${PROJECT_SOURCE_DIR})

# Where scripts/install-deps.sh keeps what it builds itself (the mingw libpng). Outside the
# clone, so every clone of the repository (and CI's fresh one) reuses it.
if(DEFINED ENV{TOLVANE_DEPS})
  set(tolvane_deps_default "$ENV{TOLVANE_DEPS}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(tolvane_deps_default "$ENV{XDG_CACHE_HOME}/tolvane-deps")
else()
  set(tolvane_deps_default "$ENV{HOME}/.cache/tolvane-deps")
endif()
set(TOLVANE_DEPS_DIR "${tolvane_deps_default}" CACHE PATH "Cache folder of the dependencies built from source")

if(WIN32)
  add_compile_definitions(WIN32 _WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX)
  # Every DLL and program links libgcc, libstdc++ and winpthread statically, so it imports
  # only Windows system libraries (scripts/check-imports.py verifies this).
  add_link_options(-static -static-libgcc -static-libstdc++)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "i686|x86$")
    # SSE2 maths, no x87 extended precision: the 32-bit build computes what the 64-bit one does.
    add_compile_options(-msse2 -mfpmath=sse)
    set(tolvane_pure_virtual_handler ___cxa_pure_virtual)  # 32-bit symbols carry an underscore
  else()
    set(tolvane_pure_virtual_handler __cxa_pure_virtual)
  endif()
  # g++ refers to the handler of pure virtual calls only weakly, and a weak reference takes
  # nothing from a static library: unless something else brought it in, the slot of a pure
  # virtual function would hold 0 and such a call would jump to address 0. Requiring the symbol
  # links libstdc++'s handler, which writes "pure virtual method called" to stderr and
  # terminates the program.
  add_link_options(-Wl,--require-defined=${tolvane_pure_virtual_handler})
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
if(TOLVANE_FUZZ)
  # Coverage instrumentation for every library the fuzz targets link; the targets themselves
  # add libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# ---------------------------------------------------------------------------------------------
# Third-party libraries
# ---------------------------------------------------------------------------------------------
if(NOT TARGET tolvane_png)
  add_library(tolvane_png INTERFACE)
  if(CMAKE_CROSSCOMPILING)
    set(tolvane_png_root ${TOLVANE_DEPS_DIR}/libpng-${TOLVANE_TRIPLET})
    set(tolvane_zlib_a /usr/${TOLVANE_TRIPLET}/lib/libz.a)
    if(NOT EXISTS ${tolvane_png_root}/lib/libpng16.a OR NOT EXISTS ${tolvane_png_root}/include/png.h)
      message(FATAL_ERROR "No static libpng for ${TOLVANE_TRIPLET} in ${TOLVANE_DEPS_DIR}: "
                          "run scripts/install-deps.sh (as root) or scripts/build-libpng-mingw.sh ${TOLVANE_DEPS_DIR}")
    endif()
    if(NOT EXISTS ${tolvane_zlib_a})
      message(FATAL_ERROR "No static mingw zlib at ${tolvane_zlib_a}: install libz-mingw-w64-dev")
    endif()
    add_library(tolvane_png_static STATIC IMPORTED GLOBAL)
    set_target_properties(tolvane_png_static PROPERTIES
      IMPORTED_LOCATION ${tolvane_png_root}/lib/libpng16.a
      INTERFACE_INCLUDE_DIRECTORIES ${tolvane_png_root}/include)
    add_library(tolvane_zlib_static STATIC IMPORTED GLOBAL)
    set_target_properties(tolvane_zlib_static PROPERTIES IMPORTED_LOCATION ${tolvane_zlib_a})
    # libpng first, zlib after it: static libraries resolve left to right.
    target_link_libraries(tolvane_png INTERFACE tolvane_png_static tolvane_zlib_static)
  else()
    find_package(PNG REQUIRED)
    target_link_libraries(tolvane_png INTERFACE PNG::PNG)
  endif()
endif()

if(NOT CMAKE_CROSSCOMPILING AND NOT TARGET tolvane_sndfile)
  find_path(TOLVANE_SNDFILE_INCLUDE sndfile.h)
  find_library(TOLVANE_SNDFILE_LIBRARY sndfile)
  if(TOLVANE_SNDFILE_INCLUDE AND TOLVANE_SNDFILE_LIBRARY)
    add_library(tolvane_sndfile UNKNOWN IMPORTED GLOBAL)
    set_target_properties(tolvane_sndfile PROPERTIES
      IMPORTED_LOCATION ${TOLVANE_SNDFILE_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${TOLVANE_SNDFILE_INCLUDE})
  else()
    message(WARNING "libsndfile not found (install libsndfile1-dev): tolvane_sndfile is not available")
  endif()
endif()

# ---------------------------------------------------------------------------------------------
# Unit tests: one GoogleTest program per area, registered with ctest. In the Windows builds
# ctest runs it through CMAKE_CROSSCOMPILING_EMULATOR (wine).
#   tolvane_add_test(NAME SOURCES a.cpp b.cpp LIBS tolvane_core [LABELS tsan window])
# Labels:
#   tsan    the test exercises a hand-off between threads; the ThreadSanitizer build
#           (TOLVANE_TSAN=ON) builds and runs only the tests that carry this label.
#   window  the test opens windows (in the Windows builds it runs on the Xvfb display that
#           scripts/test-all.sh starts).
# Each program gets at most TOLVANE_TEST_TIMEOUT seconds. scripts/test-all.sh counts the cases
# from the XML report each test writes (GTEST_OUTPUT; each test has its own, named after it by
# TOLVANE_GTEST_REPORT); a ctest test that is no GoogleTest program carries the label
# "not-googletest" and counts as one case. A GoogleTest program that registers no case fails.
# ---------------------------------------------------------------------------------------------
set(TOLVANE_TEST_TIMEOUT 300 CACHE STRING "Seconds one test program may run")
if(TOLVANE_TESTS AND NOT TOLVANE_FUZZ AND NOT TARGET tolvane_gtest_main)
  include(TolvaneGTest)
endif()
if(NOT TARGET tolvane_tests)
  add_custom_target(tolvane_tests)
endif()
function(tolvane_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT TOLVANE_TESTS OR TOLVANE_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tolvane_gtest_main)
  if(CMAKE_CROSSCOMPILING)
    # Run under wine by scripts/wine-run.sh (the toolchain's emulator), which says how a
    # failing program ended.
    add_test(NAME ${name} COMMAND ${name})
  else()
    # scripts/run-test.sh says how a failing program ended (its exit status or signal).
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-test.sh $<TARGET_FILE:${name}>)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${TOLVANE_TEST_TIMEOUT})
  # A GoogleTest report of its own (the runners name it after the test, not after the program):
  # a program registered as two tests writes two reports. A property of its own, so that an
  # ENVIRONMENT set later keeps it.
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION "TOLVANE_GTEST_REPORT=set:${name}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  # The labels are read once the folder is done, so a set_tests_properties(... LABELS tsan)
  # after this call counts as well.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _tolvane_test_done [[${name}]])")
endfunction()
function(_tolvane_test_done name)
  get_test_property(${name} LABELS labels)
  if(TOLVANE_TSAN AND NOT "tsan" IN_LIST labels)
    # ThreadSanitizer build: only the thread hand-off tests are built (ctest -L tsan runs them).
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  add_dependencies(tolvane_tests ${name})
endfunction()

# ---------------------------------------------------------------------------------------------
# Fuzz targets (clang, TOLVANE_FUZZ=ON only): a libFuzzer program and its seed corpus folder.
#   tolvane_add_fuzz(fuzz_state SOURCES fuzz_state.cpp LIBS tolvane_core CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/state)
# scripts/test-all.sh runs each one for a bounded time on a copy of its corpus
# (${CMAKE_BINARY_DIR}/fuzz-targets.txt lists them: name|program|corpus); a target whose seed
# folder is missing or empty fails there.
# ---------------------------------------------------------------------------------------------
if(NOT TARGET tolvane_fuzzers)
  add_custom_target(tolvane_fuzzers)
endif()
function(tolvane_add_fuzz name)
  cmake_parse_arguments(T "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT TOLVANE_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY TOLVANE_FUZZ_TARGETS "${name}|${T_CORPUS}")
  add_dependencies(tolvane_fuzzers ${name})
endfunction()

# ---------------------------------------------------------------------------------------------
# Benchmarks (native, TOLVANE_BENCH=ON only): Google Benchmark programs, never run as tests.
#   tolvane_add_bench(bench_effect SOURCES bench_effect.cpp LIBS tolvane_effect_test)
# ${CMAKE_BINARY_DIR}/bench-targets.txt lists them (name|program): scripts/test-all.sh counts
# those, not whatever else lies in the folder.
# ---------------------------------------------------------------------------------------------
if(NOT TARGET tolvane_benches)
  add_custom_target(tolvane_benches)
endif()
function(tolvane_add_bench name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TOLVANE_BENCH OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY TOLVANE_BENCH_TARGETS ${name})
  add_dependencies(tolvane_benches ${name})
endfunction()

# ---------------------------------------------------------------------------------------------
# Deliverables: what scripts/build-all.sh copies into dist/<config>/ (dist/win64, dist/win32,
# dist/native). An adapter marks its shipped library; the native tools are marked in the
# top-level CMakeLists.txt:
#   tolvane_add_deliverable(Tolvane_vst3)                      -> dist/win64/Tolvane.vst3
#   tolvane_add_deliverable(tolvane-render DESTINATION bin)    -> dist/native/bin/tolvane-render
# scripts/build-all.sh fails unless every file that README.md names is there (scripts/lib.sh,
# tv_deliverables, lists them).
# It is an install rule of the component "deliverables" (the scripts run
#   cmake --install build/<config> --prefix dist/<config> --component deliverables)
# and the target is listed in the global property TOLVANE_DELIVERABLES; after configuring,
# ${CMAKE_BINARY_DIR}/deliverables.txt lists the built files.
# ---------------------------------------------------------------------------------------------
function(tolvane_add_deliverable target)
  cmake_parse_arguments(T "" "DESTINATION" "" ${ARGN})
  if(NOT T_DESTINATION)
    set(T_DESTINATION .)
  endif()
  install(TARGETS ${target}
    RUNTIME DESTINATION ${T_DESTINATION} COMPONENT deliverables
    LIBRARY DESTINATION ${T_DESTINATION} COMPONENT deliverables
    ARCHIVE DESTINATION ${T_DESTINATION}/lib COMPONENT deliverables_dev EXCLUDE_FROM_ALL)
  set_property(GLOBAL APPEND PROPERTY TOLVANE_DELIVERABLES ${target})
endfunction()

# Called once at the end of the top-level CMakeLists.txt: writes the lists the scripts read.
function(tolvane_write_manifests)
  get_property(fuzz GLOBAL PROPERTY TOLVANE_FUZZ_TARGETS)
  set(text "")
  foreach(entry IN LISTS fuzz)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(LENGTH parts n)
    set(corpus "")
    if(n GREATER 1)
      list(GET parts 1 corpus)
    endif()
    string(APPEND text "${name}|$<TARGET_FILE:${name}>|${corpus}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${text}")

  get_property(bench GLOBAL PROPERTY TOLVANE_BENCH_TARGETS)
  set(text "")
  foreach(t IN LISTS bench)
    string(APPEND text "${t}|$<TARGET_FILE:${t}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench-targets.txt CONTENT "${text}")

  get_property(deliv GLOBAL PROPERTY TOLVANE_DELIVERABLES)
  set(text "")
  foreach(t IN LISTS deliv)
    string(APPEND text "${t}|$<TARGET_FILE:${t}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/deliverables.txt CONTENT "${text}")
endfunction()

# ---------------------------------------------------------------------------------------------
# The AAX build compiles the core and the editor a second time with TOLVANE_API_AAX (the
# editor's host view container and press routing, Alt read asynchronously, no consistency
# checks), so the VST3 and VST2 builds keep theirs unchanged:
#   tolvane_add_aax_variant(tolvane_graphics)   -> tolvane_graphics_aax
# Call it in the folder that made the target, once all its sources are added. The variant has
# the same sources, include folders, definitions and options, TOLVANE_API_AAX as a public
# definition (everything that links it sees the same classes), and links the _aax variants of
# the libraries the target links where they exist (make those first).
# ---------------------------------------------------------------------------------------------
function(tolvane_add_aax_variant target)
  set(variant ${target}_aax)
  get_target_property(sources ${target} SOURCES)
  # Built only where something links it (not in the 32-bit build, which has no AAX plug-in).
  add_library(${variant} STATIC EXCLUDE_FROM_ALL ${sources})
  foreach(prop INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
               INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS)
    get_target_property(value ${target} ${prop})
    if(value)
      set_property(TARGET ${variant} PROPERTY ${prop} "${value}")
    endif()
  endforeach()
  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libs ${target} ${prop})
    set(mapped "")
    foreach(lib IN LISTS libs)
      if(lib MATCHES "^\\$<LINK_ONLY:([^>]+)>$" AND TARGET ${CMAKE_MATCH_1}_aax)
        set(lib "$<LINK_ONLY:${CMAKE_MATCH_1}_aax>")
      elseif(TARGET ${lib}_aax)
        set(lib ${lib}_aax)
      endif()
      list(APPEND mapped "${lib}")
    endforeach()
    if(libs)
      set_property(TARGET ${variant} PROPERTY ${prop} "${mapped}")
    endif()
  endforeach()
  target_compile_definitions(${variant} PUBLIC TOLVANE_API_AAX)
endfunction()
