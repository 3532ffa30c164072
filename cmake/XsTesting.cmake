# xs_add_gtest(NAME SOURCES... LIBS ... LABELS ... [TSAN] [WATCH] [TIMEOUT s] [SHARDS n])
# Builds one GoogleTest binary and registers it with CTest as a single test, labelled.
# TSAN marks suites that also run in the ThreadSanitizer build (see scripts/test.sh).
# WATCH: the suite prints each case's name as it starts and, shortly before its time-out, ends
# itself naming the case it was in (cmake/testing/xs_case_watch.cpp).
# SHARDS n: the binary is registered as n tests NAME.1 ... NAME.n (same labels and time-out),
# each running every n-th case (GoogleTest's sharding), so that CTest runs them side by side;
# `ctest -R NAME` still runs them all.
set_property(GLOBAL PROPERTY XS_TSAN_TESTS "")
# Where this machine lets a test have a network namespace of its own (root, as the test command
# runs), every suite runs in one: XS_TEST_NETNS prefixes the test commands. Elsewhere the
# suites that start the SDK's agent on its fixed ports take turns (xs_agent_ports).
set(XS_TEST_NETNS "")
execute_process(COMMAND unshare --net true RESULT_VARIABLE xs_netns_result OUTPUT_QUIET ERROR_QUIET)
if(xs_netns_result EQUAL 0)
  set(XS_TEST_NETNS ${PROJECT_SOURCE_DIR}/cmake/testing/own-netns.sh)
endif()

# xs_test_cost(test label...): a fresh build has no timings yet, so CTest starts the tests in
# the order of their COST: the soak, the software-GL suites (busy) and suites against peers
# (processes, servers, time-outs; mostly waiting) take longest, and start first so the run does
# not end waiting on them.
function(xs_test_cost name)
  if("soak" IN_LIST ARGN)
    set_tests_properties(${name} PROPERTIES COST 100)
  elseif("gl" IN_LIST ARGN)
    # Software GL drawing: the longest of the busy suites.
    set_tests_properties(${name} PROPERTIES COST 20)
    xs_test_draws(${name})
  elseif("peer" IN_LIST ARGN)
    set_tests_properties(${name} PROPERTIES COST 10)
  endif()
endfunction()

# xs_test_draws(test): a suite that draws in software (GL through llvmpipe, a real window on
# Xvfb) keeps about two processors busy while it draws, where the suites against peers mostly
# wait: it takes two of the "cores" that the test command's resource file offers (generated
# from the machine's processors, scripts/test.sh), so only as many drawing suites run together
# as the processors hold, and llvmpipe draws with two threads each (LP_NUM_THREADS, set there).
# Without the resource file (a plain ctest) nothing is held back.
function(xs_test_draws name)
  set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "cores:2")
endfunction()

# xs_agent_ports(test...): tests that start the SDK's relay agent on its fixed loopback ports.
function(xs_agent_ports)
  if(NOT XS_TEST_NETNS)
    set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK agent_ports)
  endif()
endfunction()
set_property(GLOBAL PROPERTY XS_TEST_TARGETS "")

# Tests name the folders and programs of this checkout through "xs-src" and "xs-bin", two links
# in the folder they run in (see cmake/XsPathDefines.cmake): the names are the same in every
# clone, so a clone at another path gets the tests' objects from the compiler cache.
include(${CMAKE_CURRENT_LIST_DIR}/XsLinks.cmake)
function(xs_test_links)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  xs_make_link(${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/xs-src)
  xs_make_link(${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/xs-bin)
endfunction()

# xs_test_pixels(target): comparisons of drawn frames (cmake/testing/PixelCompare.h), compiled
# with optimisation and without the sanitizers' checks or the fuzzing coverage hooks (a check
# on every byte read, a call on every comparison): loops over two frames of a size the callers
# check, run for every view a GL suite draws.
function(xs_test_pixels target)
  if(NOT TARGET xs_test_pixels)
    add_library(xs_test_pixels STATIC ${PROJECT_SOURCE_DIR}/cmake/testing/PixelCompare.cpp)
    target_include_directories(xs_test_pixels PUBLIC ${PROJECT_SOURCE_DIR}/cmake/testing)
    target_compile_options(xs_test_pixels PRIVATE -O2)
    if(XS_SANITIZE STREQUAL "asan" OR XS_SANITIZE STREQUAL "tsan" OR XS_FUZZ)
      target_compile_options(xs_test_pixels PRIVATE -fno-sanitize=all)
      # (A shared precompiled header carries the sanitizers' options: this file does without.)
      set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/testing/PixelCompare.cpp
        TARGET_DIRECTORY xs_test_pixels PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endif()
  target_link_libraries(${target} PRIVATE xs_test_pixels)
endfunction()

# xs_raised_timeout(var): the sanitizer builds run several times slower, and CI runs them on
# busy machines: a suite gets three times its time there (up to 15 minutes) before CTest ends
# it. A hang still ends; a sound run on a loaded machine no longer does. (The steps inside
# raise their own deadlines by cmake/testing/XsDeadline.h.)
function(xs_raised_timeout var)
  set(t ${${var}})
  if(XS_SANITIZE STREQUAL "asan" OR XS_SANITIZE STREQUAL "tsan")
    math(EXPR raised "${t} * 3")
    if(raised GREATER 900)
      set(raised 900)
    endif()
    if(raised GREATER t)
      set(t ${raised})
    endif()
  endif()
  set(${var} ${t} PARENT_SCOPE)
endfunction()

function(xs_add_gtest name)
  cmake_parse_arguments(A "TSAN;WATCH" "TIMEOUT;SHARDS" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY XS_TEST_TARGETS ${name})
  set_target_properties(${name} PROPERTIES XS_KIND test)
  xs_test_code(${name})
  xs_test_links()
  # Run from another folder, a test first moves to its own (where the links are).
  if(NOT TARGET xs_test_home)
    add_library(xs_test_home OBJECT ${PROJECT_SOURCE_DIR}/cmake/testing/xs_test_home.cpp)
  endif()
  target_link_libraries(${name} PRIVATE xs_test_home)
  if(A_WATCH)
    if(NOT TARGET xs_case_watch)
      add_library(xs_case_watch OBJECT ${PROJECT_SOURCE_DIR}/cmake/testing/xs_case_watch.cpp)
      target_link_libraries(xs_case_watch PRIVATE GTest::gtest)
    endif()
    target_link_libraries(${name} PRIVATE xs_case_watch)
  endif()
  # XsRequire.h: XS_REQUIRE_PEER skips without a peer, and fails in CI.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/testing)
  set(labels ${A_LABELS})
  if(A_TSAN)
    list(APPEND labels tsan)
    set_property(GLOBAL APPEND PROPERTY XS_TSAN_TESTS ${name})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  xs_raised_timeout(A_TIMEOUT)
  set(tests ${name})
  if(A_SHARDS)
    set(tests "")
    foreach(i RANGE 1 ${A_SHARDS})
      list(APPEND tests ${name}.${i})
    endforeach()
  endif()
  set(index 0)
  foreach(test IN LISTS tests)
    add_test(NAME ${test} COMMAND ${XS_TEST_NETNS} $<TARGET_FILE:${name}> --gtest_brief=1)
    set_tests_properties(${test} PROPERTIES LABELS "${labels}" TIMEOUT ${A_TIMEOUT})
    set(env "")
    if(A_SHARDS)
      list(APPEND env GTEST_TOTAL_SHARDS=${A_SHARDS} GTEST_SHARD_INDEX=${index})
      math(EXPR index "${index} + 1")
    endif()
    if(A_WATCH)
      list(APPEND env XS_TEST_TIMEOUT=${A_TIMEOUT})
    endif()
    if(env)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${env})
    endif()
    xs_test_cost(${test} ${labels})
    # The whole SDK starts its relay agent on fixed local ports (127.0.0.1:24000 and up).
    if("teskapi" IN_LIST A_LIBS)
      xs_agent_ports(${test})
    endif()
  endforeach()
endfunction()

# Test code is compiled without optimisation in the sanitizer builds: it is not where time goes
# at run time, and its gtest-heavy files compile twice as fast. The libraries keep -O1.
# -fPIC for every test (Qt asks it of its users anyway), so all tests can share one
# precompiled header. UBSan checks the libraries and programs under test, not the test files
# themselves: its checks on every gtest assertion were a third of their compile time.
function(xs_test_code name)
  if(XS_SANITIZE STREQUAL "asan" OR XS_SANITIZE STREQUAL "tsan")
    target_compile_options(${name} PRIVATE -O0 -fPIC)
  endif()
  if(XS_SANITIZE STREQUAL "asan")
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# xs_add_program_test(NAME name COMMAND program args... [LABELS ...] [TIMEOUT s])
# A test that runs one of the project's programs (a demo, a benchmark, the application): the
# program is then built by the test build (target xs_tests) even though it is not a test itself.
function(xs_add_program_test)
  cmake_parse_arguments(A "" "NAME;TIMEOUT" "COMMAND;LABELS" ${ARGN})
  list(GET A_COMMAND 0 program)
  set(command ${A_COMMAND})
  if(TARGET ${program})
    list(POP_FRONT command)
    list(PREPEND command $<TARGET_FILE:${program}>)
  endif()
  add_test(NAME ${A_NAME} COMMAND ${XS_TEST_NETNS} ${command})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  xs_raised_timeout(A_TIMEOUT)
  set_tests_properties(${A_NAME} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT})
  xs_test_cost(${A_NAME} ${A_LABELS})
  if(TARGET ${program})
    set_property(GLOBAL APPEND PROPERTY XS_TEST_TARGETS ${program})
  endif()
endfunction()

# xs_test_needs(program...): programs a test runs by path ($<TARGET_FILE:...>), built by xs_tests.
function(xs_test_needs)
  foreach(t IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY XS_TEST_TARGETS ${t})
  endforeach()
endfunction()

# Target xs_tests: everything the test command runs (test binaries, programs that tests run,
# fuzz targets) and what they link, nothing else: benchmarks and demos are built by the
# release build of the main job.
function(xs_finish_test_target)
  get_property(tests GLOBAL PROPERTY XS_TEST_TARGETS)
  get_property(fuzz GLOBAL PROPERTY XS_FUZZ_TARGETS)
  add_custom_target(xs_tests)
  if(tests OR fuzz)
    add_dependencies(xs_tests ${tests} ${fuzz})
  endif()
endfunction()

function(xs_finish_tsan_target)
  get_property(tests GLOBAL PROPERTY XS_TSAN_TESTS)
  add_custom_target(tsan_tests)
  if(tests)
    add_dependencies(tsan_tests ${tests})
  endif()
endfunction()

# How a fuzz target's own files are compiled (shared with its precompiled header's donor).
function(xs_fuzz_code name)
  xs_test_code(${name})
  if(XS_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()

# xs_add_fuzzer(NAME SOURCES... LIBS ... CORPUS dir [RUNS n])
# A fuzz target defines LLVMFuzzerTestOneInput. In a clang build with -DXS_FUZZ=ON it links
# libFuzzer and is run by scripts/fuzz.sh and the test command's fuzz step. In the ordinary
# (gcc, sanitizer) builds it links a small replay driver that feeds every seed of CORPUS and
# a fixed number of deterministic mutations of them, registered with CTest under label "fuzz".
option(XS_FUZZ "Build fuzz targets with libFuzzer (clang only)" OFF)
set_property(GLOBAL PROPERTY XS_FUZZ_TARGETS "")
function(xs_add_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS;RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT A_RUNS)
    set(A_RUNS 20000)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} Threads::Threads)
  # The tests' helpers some targets share (the virtual clock's raised deadline, XsDeadline.h).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/testing)
  set_property(GLOBAL APPEND PROPERTY XS_FUZZ_TARGETS ${name})
  xs_fuzz_code(${name})
  set_target_properties(${name} PROPERTIES XS_CORPUS "${A_CORPUS}" XS_RUNS "${A_RUNS}")
  if(XS_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    add_test(NAME ${name} COMMAND ${name} ${A_CORPUS} ${A_RUNS})
    set_tests_properties(${name} PROPERTIES LABELS "fuzz;unit" TIMEOUT 600)
  endif()
endfunction()

# In the clang fuzz build (-DXS_FUZZ=ON): target fuzz_targets builds every registered fuzz
# target and fuzz_targets.tsv lists them (name, binary, seed corpus, runs) for scripts/fuzz.sh.
function(xs_finish_fuzz_targets)
  get_property(targets GLOBAL PROPERTY XS_FUZZ_TARGETS)
  add_custom_target(fuzz_targets)
  set(lines "")
  foreach(t IN LISTS targets)
    add_dependencies(fuzz_targets ${t})
    get_target_property(corpus ${t} XS_CORPUS)
    get_target_property(runs ${t} XS_RUNS)
    string(APPEND lines "${t}\t$<TARGET_FILE:${t}>\t${corpus}\t${runs}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.tsv CONTENT "${lines}")
endfunction()
