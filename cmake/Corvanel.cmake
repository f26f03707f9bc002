# Shared build rules: warnings, sanitizers, and the helpers every folder uses.

add_library(corvanel_options INTERFACE)
target_compile_options(corvanel_options INTERFACE
  -Wall -Wextra -Wno-multichar -Wno-missing-field-initializers
  $<$<BOOL:${CORVANEL_WERROR}>:-Werror>
  # GCC 12 reports these on correct code at higher optimisation levels and under sanitizers.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized -Wno-error=stringop-overflow -Wno-error=array-bounds -Wno-error=restrict>
  # A section per function and per object, so that a program linked with --gc-sections keeps
  # only the code it reaches (the whole-program harnesses in bench/).
  -ffunction-sections -fdata-sections)
if(CORVANEL_SANITIZE)
  target_compile_options(corvanel_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(corvanel_options INTERFACE -fsanitize=address,undefined)
endif()

# The fuzzing build: every library and program of the project carries libFuzzer's coverage
# instrumentation (without its main) and the sanitizers, so that a fuzz target's run sees the
# branches of the code under test. The system's libraries (libpng, FFmpeg, ...) are not
# instrumented; the movie target's corpus is replayed under valgrind in the ordinary build.
# FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION is the customary mark of such a build.
if(CORVANEL_LIBFUZZER AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(corvanel_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  target_link_options(corvanel_options INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(corvanel_options INTERFACE FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
endif()

# Every folder lists its subfolders that have a CMakeLists.txt.
function(corvanel_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# corvanel_library(name SOURCES ... [DEPS public libs] [PRIVATE_DEPS libs])
function(corvanel_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(A_SOURCES)
    add_library(${name} STATIC ${A_SOURCES})
    target_link_libraries(${name} PUBLIC corvanel_options ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE corvanel_options ${A_DEPS})
  endif()
endfunction()

# The folders a test program (or a helper shared by tests) is told about: the source tree, the
# build tree and the application bundle the build lays out.
function(corvanel_test_definitions target)
  target_compile_definitions(${target} PRIVATE
    CORVANEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CORVANEL_BINARY_DIR="${CMAKE_BINARY_DIR}"
    CORVANEL_TEST_BUNDLE_DIR="${CORVANEL_BUNDLE_DIR}")
endfunction()

# corvanel_test_support(name SOURCES ... [DEPS libs]): a helper that several test programs (or
# benchmarks) share, built once as a library that they link.
function(corvanel_test_support name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC corvanel_options ${A_DEPS})
  corvanel_test_definitions(${name})
endfunction()

# corvanel_test(name SOURCES ... DEPS ... [LABELS unit|gui|e2e] [ENVIRONMENT VAR=value ...]
#               [DESKTOPS wm:WIDTHxHEIGHT[:gtest-filter] ...])
# Unit and gui tests run with Qt's offscreen platform and a private HOME, so nothing of the
# developer's desktop or preferences is touched. DESKTOPS registers the tests of an end-to-end
# binary once per desktop (its window manager and screen size, optionally only the tests of a
# filter), named "<test>@<wm>-<WIDTHxHEIGHT>", with CORVANEL_E2E_DESKTOP=<wm>-<WIDTHxHEIGHT> as
# their only variable; tests/e2e/ProgramRunner.h makes that desktop.
function(corvanel_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS;ENVIRONMENT;DESKTOPS" ${ARGN})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE corvanel_options ${A_DEPS} GTest::gtest_main GTest::gmock)
  corvanel_test_definitions(${name})
  set(env QT_QPA_PLATFORM=offscreen ${A_ENVIRONMENT})
  if("e2e" IN_LIST A_LABELS)
    set(env ${A_ENVIRONMENT})
  endif()
  if(A_DESKTOPS)
    foreach(desktop ${A_DESKTOPS})
      # wm:screen, then an optional gtest filter (which may hold colons of its own).
      if(NOT desktop MATCHES "^([^:]+):([^:]+)(:(.*))?$")
        message(FATAL_ERROR "${name}: a desktop is wm:WIDTHxHEIGHT[:filter], not ${desktop}")
      endif()
      set(wm "${CMAKE_MATCH_1}")
      set(screen "${CMAKE_MATCH_2}")
      set(filter "*")
      if(CMAKE_MATCH_4)
        set(filter "${CMAKE_MATCH_4}")
      endif()
      # One variable: a list of them would not survive as one property value.
      gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_SUFFIX "@${wm}-${screen}"
        TEST_FILTER "${filter}"
        PROPERTIES LABELS "${A_LABELS}" ENVIRONMENT "CORVANEL_E2E_DESKTOP=${wm}-${screen}")
    endforeach()
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${A_LABELS}" ENVIRONMENT "${env}")
  endif()
  if(TARGET corvanel_bundle)
    add_dependencies(${name} corvanel_bundle)
  endif()
endfunction()
