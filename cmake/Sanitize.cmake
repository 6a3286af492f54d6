# Sanitizer build (clang): the fuzz targets and the headless unit tests over
# the core with AddressSanitizer and UndefinedBehaviorSanitizer, the main
# window's interface tests on the same (MELVANE_SANITIZE_UI, on by default),
# and the threading stress tests under ThreadSanitizer. Nothing else is built
# here.
melvane_collect_sources(PLATFORM_SOURCES CORE_SOURCES UI_SOURCES)
melvane_unity_sources(PLATFORM_SOURCES platform ${PLATFORM_SOURCES})
melvane_unity_sources(CORE_SOURCES core ${CORE_SOURCES})

# The sanitizers' usual optimisation, and line tables only: the reports need
# no more, and full debug information would double the build.
foreach(lang C CXX)
  set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG")
endforeach()

set(MELVANE_QT_PRIVATE Qt6::Core Qt6::Gui Qt6::Pdf Qt6::Network Qt6::DBus
    PkgConfig::FLUIDSYNTH PkgConfig::RTMIDI PkgConfig::SNDFILE PkgConfig::PORTAUDIO PkgConfig::ALSA)

# ---- fuzz targets -------------------------------------------------------------
set(MELVANE_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
add_library(melvane_fuzz_core STATIC ${PLATFORM_SOURCES} ${CORE_SOURCES})
target_include_directories(melvane_fuzz_core PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(melvane_fuzz_core PUBLIC ${MELVANE_FUZZ_FLAGS} PRIVATE -fsanitize=fuzzer-no-link)
target_link_options(melvane_fuzz_core PUBLIC ${MELVANE_FUZZ_FLAGS})
target_link_libraries(melvane_fuzz_core PRIVATE ${MELVANE_QT_PRIVATE} pugixml::pugixml PUBLIC Threads::Threads)
# Each sanitized core and its tests parse the standard headers and the song
# once, from a precompiled header: that halves their compilation here.
target_precompile_headers(melvane_fuzz_core PRIVATE <cmake/pch/Core.h>)

# Inputs up to a few megabytes: a reader that is slow on long input (a walk
# over everything read so far for each record) times out. The fuzz runs may
# grow their inputs that far, and each target also reads one large input,
# its seeds repeated to 2 to 4 MB. That input takes a few seconds under the
# sanitizers on a busy machine; a reader that walks all it has read for each
# record takes minutes.
set(MELVANE_FUZZ_MAX_LEN 4194304 CACHE STRING "Largest input the fuzz targets try, in bytes")
set(MELVANE_FUZZ_LARGE_SEED_BYTES 2097152)

enable_testing()
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(src IN LISTS fuzz_sources)
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE melvane_fuzz_core)
  set(corpus ${CMAKE_BINARY_DIR}/corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  set(seeds ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  set(large)
  if(NOT EXISTS ${seeds})
    set(seeds)
  else()
    file(GLOB seed_files CONFIGURE_DEPENDS ${seeds}/*)
    set(large ${CMAKE_BINARY_DIR}/corpus-large/${name})
    add_custom_command(OUTPUT ${large}/seeds_repeated
      COMMAND ${CMAKE_COMMAND} -E make_directory ${large}
      COMMAND sh -c "cat \"$0\"/* > \"$1.part\" && test -s \"$1.part\" && \
                     while [ $(stat -c %s \"$1.part\") -lt $2 ]; do \
                       cat \"$1.part\" \"$1.part\" > \"$1.next\" && mv \"$1.next\" \"$1.part\"; done && \
                     mv \"$1.part\" \"$1\""
              ${seeds} ${large}/seeds_repeated ${MELVANE_FUZZ_LARGE_SEED_BYTES}
      DEPENDS ${seed_files}
      COMMENT "Large fuzz input for ${name}"
      VERBATIM)
    add_custom_target(${name}_large_input ALL DEPENDS ${large}/seeds_repeated)
  endif()
  # The large input joins the seeds and lengths are not grown step by step
  # from small, so the run mutates multi-megabyte inputs from the start.
  add_test(NAME fuzz.${name}
    COMMAND ${name} -max_total_time=${MELVANE_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
            -max_len=${MELVANE_FUZZ_MAX_LEN} -len_control=0 -print_final_stats=1 ${corpus} ${seeds} ${large})
  # Busy on a core from start to end, where ./test runs twice as many tests
  # as cores (most of them wait much of the time): two places each, so the
  # fuzz runs keep a core each within their budget.
  set_tests_properties(fuzz.${name} PROPERTIES PROCESSORS 2)
  if(large)
    add_test(NAME fuzz.${name}.large_input
      COMMAND ${name} -timeout=60 -rss_limit_mb=2048 ${large}/seeds_repeated)
    set_tests_properties(fuzz.${name}.large_input PROPERTIES PROCESSORS 2)
  endif()
endforeach()

# ---- unit tests -----------------------------------------------------------------
# The headless tests of every test folder, built on the fuzz targets' core
# library, so the core is compiled once here for both (its coverage counters
# cost the tests little). Each binary runs whole in one process, in shuffled
# order, split into shards that run side by side: this also checks that every
# test sets up and tears down what it shares with the others.
option(MELVANE_SANITIZE_UI "Build and run the main window's tests in the sanitizer build" ON)
if(MELVANE_SANITIZE_UI)
  # The interface reads the PNG images of the buttons and panes, which the
  # image tools draw through the platform and core libraries: here those stand
  # for the sanitized core, so the tools are built and the images drawn too.
  foreach(library melvane_platform melvane_core)
    add_library(${library} INTERFACE)
    target_link_libraries(${library} INTERFACE melvane_fuzz_core)
  endforeach()
endif()
add_subdirectory(tools)
foreach(tool melvane_images melvane_key_images melvane_pattern_songs melvane_activity_files)
  if(MELVANE_SANITIZE_UI AND TARGET ${tool})
    target_sources(${tool} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/SanitizedToolOptions.cpp)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/SanitizedToolOptions.cpp TARGET_DIRECTORY ${tool}
      PROPERTIES COMPILE_DEFINITIONS
      "MELVANE_LEAK_SUPPRESSIONS=\"${PROJECT_SOURCE_DIR}/cmake/LeakSuppressions.txt\"")
  endif()
endforeach()
add_subdirectory(resources)
include(${PROJECT_SOURCE_DIR}/cmake/Tests.cmake)
melvane_add_test_support(melvane_sanitize_test_support melvane_fuzz_core)
melvane_add_test_pch(melvane_sanitize_test_pch <cmake/pch/CoreTests.h>
  melvane_sanitize_test_support GTest::gtest_main)
set(MELVANE_SANITIZE_SHARDS_OF
  tests_app_ui=6 tests_activity=4 tests_notation=2 tests_core=2 tests_files=6 tests_generation=2)
# The font and PDF libraries keep caches for the life of the process, which
# the leak checker would report at exit.
set(MELVANE_SANITIZE_ENVIRONMENT
  QT_QPA_PLATFORM=offscreen
  LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/LeakSuppressions.txt:print_suppressions=0
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
melvane_test_folders(test_folders)
foreach(name IN LISTS test_folders)
  melvane_test_sources(${name} core_tests ui_tests)
  # The PNG images and the pattern songs come from generators of the normal
  # build only.
  list(FILTER core_tests EXCLUDE REGEX "ImageFiles_test\\.cpp$")
  list(FILTER core_tests EXCLUDE REGEX "PatternSongs_test\\.cpp$")
  if(NOT core_tests)
    continue()
  endif()
  melvane_unity_sources(core_tests tests_${name} ${core_tests})
  add_executable(tests_${name} ${core_tests})
  target_link_libraries(tests_${name} PRIVATE melvane_sanitize_test_support GTest::gtest_main)
  melvane_reuse_test_pch(tests_${name} melvane_sanitize_test_pch)
  add_dependencies(tests_${name} melvane_resources)
  melvane_test_shard_count(tests_${name} "${MELVANE_SANITIZE_SHARDS_OF}" shards)
  melvane_add_test_shards(sanitize.tests_${name} tests_${name} ${shards}
    ENVIRONMENT ${MELVANE_SANITIZE_ENVIRONMENT})
endforeach()

# ---- interface tests ------------------------------------------------------------
# The main window's tests, offscreen, over the interface built on the core
# above: its panels and tabs are made and destroyed many times in one process,
# where a freed widget or song still in use shows only under the sanitizer.
# The program itself is built too, for the tests that start it a second time.
if(MELVANE_SANITIZE_UI)
  melvane_unity_sources(UI_SOURCES ui ${UI_SOURCES})
  add_library(melvane_sanitize_ui STATIC ${UI_SOURCES})
  set_target_properties(melvane_sanitize_ui PROPERTIES AUTOMOC ON)
  target_link_libraries(melvane_sanitize_ui
    PUBLIC melvane_fuzz_core Qt6::Widgets Qt6::Gui Qt6::PrintSupport Qt6::Network Qt6::Pdf)
  target_precompile_headers(melvane_sanitize_ui PRIVATE <cmake/pch/Qt.h>)
  add_executable(melvane ${PROJECT_SOURCE_DIR}/app/main.cpp)
  target_link_libraries(melvane PRIVATE melvane_sanitize_ui)

  file(GLOB support_ui CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/ui/*.cpp)
  add_library(melvane_sanitize_test_support_ui STATIC ${support_ui})
  target_link_libraries(melvane_sanitize_test_support_ui
    PUBLIC melvane_sanitize_test_support melvane_sanitize_ui Qt6::DBus Qt6::Test)
  melvane_add_test_pch(melvane_sanitize_test_pch_ui <cmake/pch/UiTests.h> melvane_sanitize_test_support_ui)
  melvane_test_sources(app unused app_ui_tests)
  melvane_unity_sources(app_ui_tests tests_app_ui ${app_ui_tests})
  add_executable(tests_app_ui ${app_ui_tests})
  target_link_libraries(tests_app_ui PRIVATE melvane_sanitize_test_support_ui)
  melvane_reuse_test_pch(tests_app_ui melvane_sanitize_test_pch_ui)
  add_dependencies(tests_app_ui melvane_resources melvane)
  melvane_add_test_certificates(tests_app_ui)
  # Without the leak checker: the window system, input method and accessibility
  # layers of Qt keep allocations for the life of the process; what these tests
  # look for is memory used after it was freed.
  melvane_test_shard_count(tests_app_ui "${MELVANE_SANITIZE_SHARDS_OF}" shards)
  melvane_add_test_shards(sanitize.tests_app_ui tests_app_ui ${shards}
    ENVIRONMENT ${MELVANE_SANITIZE_ENVIRONMENT} ASAN_OPTIONS=detect_leaks=0)
endif()

# ---- thread stress tests --------------------------------------------------------
# The core (the framework's events and timers, the dispatch layer, the activity
# engine and the headless hub) built with ThreadSanitizer, under the stress
# tests of every test folder.
add_library(melvane_tsan_core STATIC ${PLATFORM_SOURCES} ${CORE_SOURCES})
target_include_directories(melvane_tsan_core PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(melvane_tsan_core PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
target_link_options(melvane_tsan_core PUBLIC -fsanitize=thread)
target_link_libraries(melvane_tsan_core PRIVATE ${MELVANE_QT_PRIVATE} pugixml::pugixml PUBLIC Threads::Threads)
target_precompile_headers(melvane_tsan_core PRIVATE <cmake/pch/Core.h>)
melvane_add_test_support(melvane_tsan_test_support melvane_tsan_core)
file(GLOB_RECURSE stress_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*_stress_test.cpp)
if(stress_sources)
  # In batches of their own: the sources are batched into their folders' test
  # programs too, which marks them as not compiled on their own.
  melvane_unity_sources(stress_sources tests_stress_tsan ${stress_sources})
  add_executable(tests_stress_tsan ${stress_sources})
  target_link_libraries(tests_stress_tsan PRIVATE melvane_tsan_test_support GTest::gtest_main)
  target_precompile_headers(tests_stress_tsan PRIVATE <cmake/pch/CoreTests.h>)
  melvane_add_test_shards(tsan.tests_stress tests_stress_tsan 2
    ENVIRONMENT QT_QPA_PLATFORM=offscreen
      TSAN_OPTIONS=halt_on_error=1:suppressions=${PROJECT_SOURCE_DIR}/cmake/ThreadSuppressions.txt)
endif()
