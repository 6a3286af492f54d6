# Test executables, shared by the normal build (tests/CMakeLists.txt) and the
# sanitizer build (cmake/Sanitize.cmake), which builds the same core tests on
# its own core library.

# The test support library on `core_library`: helpers, fixtures and where the
# tests find the source tree, the outside test material and the resource folder.
function(melvane_add_test_support target core_library)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC ${core_library} melvane_one_page_pdf GTest::gtest GTest::gmock)
  # The paths stay private to the support library: a define on every test's
  # command line would tie each object to this checkout and defeat the
  # compiler cache in a fresh clone.
  target_compile_definitions(${target} PRIVATE
    MELVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    MELVANE_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/../shared/testdata"
    MELVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# Test executables parse the standard and test framework headers once, from
# the precompiled header of a donor executable on the same support library
# (an executable, since the header must be made with the executables' code
# model, not a library's). Without MELVANE_PCH (see CMakeLists.txt) the test
# executables parse their headers themselves.
function(melvane_add_test_pch donor header)
  if(NOT MELVANE_PCH)
    return()
  endif()
  add_executable(${donor} ${PROJECT_SOURCE_DIR}/cmake/pch/PchDonor.cpp)
  target_link_libraries(${donor} PRIVATE ${ARGN})
  target_precompile_headers(${donor} PRIVATE ${header})
  melvane_test_compile_options(${donor})
endfunction()

function(melvane_reuse_test_pch target donor)
  if(MELVANE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
  melvane_test_compile_options(${target})
endfunction()

# Test bodies are compiled without optimisation and with line tables only
# (enough for every backtrace): the code under test is optimised in its own
# libraries, and optimising and describing the expanded test macros costs
# more than the rest of their compilation (tenfold for the longest lists).
function(melvane_test_compile_options target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -O0 -g1)
  else()
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# The top-level test folders (tests/<name>), without the support folder.
function(melvane_test_folders out)
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*)
  set(names)
  foreach(entry IN LISTS entries)
    get_filename_component(name ${entry} NAME)
    if(IS_DIRECTORY ${entry} AND NOT name STREQUAL "support")
      list(APPEND names ${name})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The tests of one folder, split into core tests (headless, no widgets) and
# interface tests (Qt offscreen).
function(melvane_test_sources name out_core out_ui)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*_test.cpp)
  set(core)
  set(ui)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH r ${PROJECT_SOURCE_DIR}/tests ${f})
    if(r MATCHES "${MELVANE_UI_SUBDIR_REGEX}" OR name IN_LIST MELVANE_UI_DIRS)
      list(APPEND ui ${f})
    else()
      list(APPEND core ${f})
    endif()
  endforeach()
  set(${out_core} ${core} PARENT_SCOPE)
  set(${out_ui} ${ui} PARENT_SCOPE)
endfunction()

# The update check's test server: a certificate for 127.0.0.1 that only that
# test trusts, and another one it does not, made at build time for `target`.
function(melvane_add_test_certificates target)
  # One set of certificates for every program that asks.
  if(NOT TARGET melvane_test_certificates)
    find_program(OPENSSL_PROGRAM openssl REQUIRED)
    set(certs ${CMAKE_BINARY_DIR}/testcerts)
    set(outputs)
    foreach(cert IN ITEMS trusted untrusted)
      add_custom_command(
        OUTPUT ${certs}/${cert}.pem ${certs}/${cert}.key
        COMMAND ${CMAKE_COMMAND} -E make_directory ${certs}
        COMMAND ${OPENSSL_PROGRAM} req -x509 -newkey rsa:2048 -nodes -days 3650 -subj /CN=127.0.0.1
                -addext subjectAltName=IP:127.0.0.1
                -keyout ${certs}/${cert}.key -out ${certs}/${cert}.pem
        COMMENT "Making the ${cert} test certificate"
        VERBATIM)
      list(APPEND outputs ${certs}/${cert}.pem)
    endforeach()
    add_custom_target(melvane_test_certificates DEPENDS ${outputs})
  endif()
  add_dependencies(${target} melvane_test_certificates)
endfunction()

# How many shards a test program runs in: the longest programs are split
# further, so that ctest keeps every core busy to the end of the run, and the
# others run in one process (each process start costs, under the sanitizers
# most). An entry "program=N" of the build's list, else the default.
set(MELVANE_TEST_SHARDS 1 CACHE STRING "Shards a test program runs in, unless listed in Tests.cmake or Sanitize.cmake")
set(MELVANE_TEST_SHARDS_OF
  tests_app_ui=8 tests_notation=4 tests_core=2 tests_activity=2 tests_panels_ui=2 tests_files=2)
function(melvane_test_shard_count program counts out)
  set(count ${MELVANE_TEST_SHARDS})
  foreach(entry IN LISTS counts)
    if(entry MATCHES "^${program}=([0-9]+)$")
      set(count ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# A test program run whole, in shuffled order, split into `shards` processes
# that ctest runs side by side. One process per program part instead of one
# per test: starting a program (its libraries, fonts and application object)
# cost more than most of its tests, and running whole also checks that every
# test sets up and tears down what it shares with the others. Each shard keeps
# its settings in a folder of its own (one shard's restoring a setting would
# take away another's) and writes its results to test-results/<name>.xml,
# which tools/test_summary.py adds up into one count of tests.
#   melvane_add_test_shards(<test name prefix> <program> <shards>
#                           [ENVIRONMENT <var=value>...] [ARGS <argument>...])
function(melvane_add_test_shards prefix program shards)
  cmake_parse_arguments(arg "" "" "ENVIRONMENT;ARGS" ${ARGN})
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    set(test ${prefix}.${shard})
    add_test(NAME ${test}
      COMMAND ${program} --gtest_shuffle --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${test}.xml ${arg_ARGS})
    set(environment ${arg_ENVIRONMENT} GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${shard}
        XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${test})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}")
  endforeach()
endfunction()
