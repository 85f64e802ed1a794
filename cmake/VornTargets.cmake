# Helpers shared by the folders' CMakeLists files.

# Sources of a folder: every .cpp directly in it. New files join the build
# when CMake is run again (CONFIGURE_DEPENDS makes the build do that itself).
function(vorn_glob_sources out dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# A plug-in loaded with dlopen: only the exported C entry points are visible.
function(vorn_plugin target)
  set_target_properties(${target} PROPERTIES
    PREFIX "lib"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# How test code is compiled. Test programs were three fifths of the build's
# processor time, and what they need to run fast is the code under test,
# which keeps the tree's flags in its libraries and plug-ins. So the test
# code is compiled without optimisation (a third less time, two fifths under
# the sanitizers), and eight test files at a time as one unit, which reads
# GoogleTest and the headers once for them all (half the time again).
# Each file's helpers stay in its own (anonymous) namespace; a file whose
# helper names would meet another's has a namespace named after it.
# -Wsubobject-linkage is meant for headers: in one unit every fixture of an
# included test file that uses a type of its anonymous namespace would set it
# off, and these files are never included by anything else.
function(vorn_test_compile_options target)
  target_compile_options(${target} PRIVATE -O0 -Wno-subobject-linkage)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# How long one test may run before CTest calls it hung. It only ends a hang:
# the manual's tests take minutes of a sanitizer build on a loaded machine
# (over 300 s at load 50 on eight cores), and a test never fails for being
# slow.
set(VORN_TEST_TIMEOUT 1500)

# One test program per folder of tests/: every *_test.cpp in it.
function(vorn_test_folder name)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT _tests)
    return()
  endif()
  add_executable(${name}_tests ${_tests})
  target_link_libraries(${name}_tests PRIVATE ${ARGN} GTest::gtest GTest::gtest_main Threads::Threads)
  # The test-only file layer (tests/CMakeLists.txt) beside the one it stands in for.
  if("vornsupport" IN_LIST ARGN)
    target_link_libraries(${name}_tests PRIVATE vorntestsupport)
  endif()
  target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name}_tests PRIVATE
    VORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VORN_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  vorn_test_compile_options(${name}_tests)
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 300
    PROPERTIES TIMEOUT ${VORN_TEST_TIMEOUT})
  # Every test of the folder is in the folder's tier (VORN_TEST_TIER, else
  # "unit") unless vorn_test_tier names its file. The labels are set when
  # CTest reads the discovered tests, by a script included after the
  # discovery's own: the tiers of named tests first, then (written when the
  # folder's CMakeLists.txt is done) one label set per test, since CTest adds
  # to a test's labels rather than replacing them.
  set(_default unit)
  if(VORN_TEST_TIER)
    set(_default ${VORN_TEST_TIER})
  endif()
  set(_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests_tiers.cmake)
  file(WRITE ${_script}
    "# Written by CMake (vorn_test_folder, vorn_test_tier): the tier labels of ${name}_tests.\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_script})
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _vorn_finish_tiers ${name} ${_default})")
endfunction()

function(_vorn_finish_tiers name default)
  file(APPEND ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests_tiers.cmake
    "foreach(_test IN LISTS ${name}_tests_TESTS)\n"
    "  string(REGEX REPLACE \"^([A-Za-z0-9_]+/)?([A-Za-z0-9_]+\\\\.[A-Za-z0-9_]+).*$\" \"\\\\2\" _key \"\${_test}\")\n"
    "  if(DEFINED \"_tier_\${_key}\")\n"
    "    set_tests_properties(\"\${_test}\" PROPERTIES LABELS \"\${_tier_\${_key}}\")\n"
    "  else()\n"
    "    set_tests_properties(\"\${_test}\" PROPERTIES LABELS \"${default}\")\n"
    "  endif()\n"
    "endforeach()\n")
endfunction()

# The tests of some files of a folder in other tiers than the folder's:
#   vorn_test_tier(<folder name> "<label>[;<label>...]" <file or Suite.Name>...)
# Each test of a file is found by its TEST/TEST_F/TEST_P line ("Suite.Name";
# a parameterised one by its suite and name whatever its instance and
# value); one test of a file may be named alone.
# Tiers: unit (no server, no browser: the libraries in process, small
# programs, temporary files), server (the real programs or servers on
# loopback), browser (Chromium), manual (over the PostgreSQL manual), gui
# (Qt windows).
function(vorn_test_tier name labels)
  set(_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests_tiers.cmake)
  foreach(_file ${ARGN})
    if(_file MATCHES "^[A-Za-z0-9_]+\\.[A-Za-z0-9_]+$" AND NOT _file MATCHES "\\.(cpp|h)$")
      file(APPEND ${_script} "set(\"_tier_${_file}\" \"${labels}\")\n")
      continue()
    endif()
    file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${_file} _text)
    string(REGEX MATCHALL "(TEST|TEST_F|TEST_P)\\([ \t\r\n]*[A-Za-z0-9_]+[ \t\r\n]*,[ \t\r\n]*[A-Za-z0-9_]+[ \t\r\n]*\\)"
           _found "${_text}")
    if(NOT _found)
      message(FATAL_ERROR "vorn_test_tier: no tests in ${_file}")
    endif()
    foreach(_macro ${_found})
      string(REGEX REPLACE "^[A-Z_]+\\([ \t\r\n]*([A-Za-z0-9_]+)[ \t\r\n]*,[ \t\r\n]*([A-Za-z0-9_]+).*$" "\\1.\\2"
             _key "${_macro}")
      file(APPEND ${_script} "set(\"_tier_${_key}\" \"${labels}\")\n")
    endforeach()
  endforeach()
endfunction()
