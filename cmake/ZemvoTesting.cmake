# One helper registers every test with CTest.
#
#   zemvo_add_test(<name>
#     GTEST | QTEST                      which framework the sources use
#     SOURCES <file>...                  test sources
#     [LIBS <target>...]                 libraries to link
#     [ENV <VAR=value>...]               extra environment for the run
#     [LABELS <label>...]                CTest labels (e.g. slow, net)
#     [TIMEOUT <seconds>]                default 120
#     [RUN_SERIAL]                       for tests that own a shared resource
#     [LAUNCHER <command>...]            runs the test through this command (the
#                                        test's command line follows it)
#     [SKIP_REGEX <regex>]               output that marks the run as skipped, so
#                                        CTest reports it so instead of passed
#     [XVFB])                            run under xvfb-run on the xcb platform with
#                                        Mesa's software OpenGL (llvmpipe), for
#                                        tests that render, grab or use shaders
#
# GoogleTest executables link gtest_main (and gmock); QtTest executables link
# Qt5::Test and run on the offscreen platform. Every test gets
# ZEMVO_SOURCE_DIR, ZEMVO_BINARY_DIR and ZEMVO_PYTHON3 in its environment so
# it can find fixtures and the Debian interpreter used for cross-checks.
find_package(GTest REQUIRED)

# Every test, whichever helper or list registers it, runs under
# zemvo-test-reaper: the reaper adopts whatever the test starts, and when the
# test ends, well or by a crash, it stops the fixtures left running (servers,
# bus daemons, peers) and ends as the test did. Without it a crashed test's
# detached fixtures keep its output open and CTest waits for them until the
# test's time-out. CMake offers no per-project test launcher in this version,
# so add_test itself is wrapped; the built-in stays reachable as _add_test.
function(add_test)
  cmake_parse_arguments(A "COMMAND_EXPAND_LISTS" "NAME;WORKING_DIRECTORY" "COMMAND;CONFIGURATIONS" ${ARGN})
  if(NOT A_NAME OR NOT A_COMMAND)
    _add_test(${ARGN})
    return()
  endif()
  list(POP_FRONT A_COMMAND program)
  if(TARGET ${program})
    set(program "$<TARGET_FILE:${program}>")
  endif()
  set(args NAME ${A_NAME} COMMAND "$<TARGET_FILE:zemvo-test-reaper>" ${program} ${A_COMMAND})
  if(A_WORKING_DIRECTORY)
    list(APPEND args WORKING_DIRECTORY ${A_WORKING_DIRECTORY})
  endif()
  if(A_CONFIGURATIONS)
    list(APPEND args CONFIGURATIONS ${A_CONFIGURATIONS})
  endif()
  if(A_COMMAND_EXPAND_LISTS)
    list(APPEND args COMMAND_EXPAND_LISTS)
  endif()
  _add_test(${args})
endfunction()

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Test)

function(zemvo_add_test name)
  cmake_parse_arguments(T "GTEST;QTEST;RUN_SERIAL;XVFB" "TIMEOUT;SKIP_REGEX" "SOURCES;LIBS;ENV;LABELS;LAUNCHER" ${ARGN})
  if(NOT T_SOURCES)
    message(FATAL_ERROR "zemvo_add_test(${name}): SOURCES is required")
  endif()
  if((T_GTEST AND T_QTEST) OR (NOT T_GTEST AND NOT T_QTEST))
    message(FATAL_ERROR "zemvo_add_test(${name}): give exactly one of GTEST or QTEST")
  endif()

  add_executable(${name} ${T_SOURCES})
  zemvo_target_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  if(T_GTEST)
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock)
  else()
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE Qt5::Test Qt5::Core)
  endif()

  if(T_XVFB AND T_LAUNCHER)
    message(FATAL_ERROR "zemvo_add_test(${name}): XVFB and LAUNCHER cannot be combined")
  endif()
  if(T_XVFB)
    # -a retries on the next display when another run holds one.
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
  elseif(T_LAUNCHER)
    add_test(NAME ${name} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # Under the sanitizers a test runs several times slower (ASan's full
  # stacks on every allocation most of all): its time-out grows with it.
  if(ZEMVO_SANITIZE OR ZEMVO_TSAN)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  set(env
    "ZEMVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "ZEMVO_BINARY_DIR=${PROJECT_BINARY_DIR}"
    "ZEMVO_PYTHON3=${ZEMVO_PYTHON3}"
    "QT_QPA_PLATFORM=offscreen"
    ${T_ENV})
  if(T_XVFB)
    list(FILTER env EXCLUDE REGEX "^QT_QPA_PLATFORM=")
    list(APPEND env "QT_QPA_PLATFORM=xcb" "LIBGL_ALWAYS_SOFTWARE=1" "GALLIUM_DRIVER=llvmpipe")
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${env}"
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}")
  if(T_RUN_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
  if(T_SKIP_REGEX)
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "${T_SKIP_REGEX}")
  endif()
endfunction()

# A Python test of a probe program against headless peers in their own
# processes and the test server; the script is <name>.py next to the list.
#
#   zemvo_add_peer_test(<name>
#     PROBE <target>                     the probe program under test
#     [ARGS <arg>...]                    more arguments for the script
#     [LABELS <label>...]
#     [TIMEOUT <seconds>])               default 300
function(zemvo_add_peer_test name)
  cmake_parse_arguments(T "" "PROBE;TIMEOUT" "ARGS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name}
    COMMAND ${ZEMVO_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.py
      --headless $<TARGET_FILE:zemvo-headless>
      --probe $<TARGET_FILE:${T_PROBE}>
      --server $<TARGET_FILE:zemvo-test-server>
      ${T_ARGS})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "PYTHONPATH=${PROJECT_SOURCE_DIR}/tools/zemvo-headless/tests;QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;PYTHONDONTWRITEBYTECODE=1")
endfunction()
