# Benchmarks: plain executables under bench/, built with everything else so
# they cannot rot, and run only by `make bench` (target run-benchmarks).
# Each prints its figure, its same-run baseline and their ratio on one line.
#
#   zemvo_add_bench(name SOURCES a.cpp ... [LIBS lib ...] [ARGS arg ...] [HELPER])
#
# HELPER: a program another benchmark runs (a floor measured in a process
# of its own, say); it is built with the others but not run on its own.
function(zemvo_add_bench name)
  cmake_parse_arguments(B "HELPER" "" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  # Shared timing helpers (bench::median, bench::rate, bench::compare).
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/bench/common")
  zemvo_target_warnings(${name})
  if(B_HELPER)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY ZEMVO_BENCHES ${name})
  set_property(GLOBAL PROPERTY ZEMVO_BENCH_ARGS_${name} "${B_ARGS}")
endfunction()

# A benchmark that is a script run by an interpreter (a window driven on a
# private X server, say): `make bench` runs COMMAND once the DEPENDS
# targets are built.
#
#   zemvo_add_bench_script(name COMMAND interpreter script args... [DEPENDS target ...])
function(zemvo_add_bench_script name)
  cmake_parse_arguments(B "" "" "COMMAND;DEPENDS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ZEMVO_BENCH_SCRIPTS ${name})
  set_property(GLOBAL PROPERTY ZEMVO_BENCH_SCRIPT_COMMAND_${name} "${B_COMMAND}")
  set_property(GLOBAL PROPERTY ZEMVO_BENCH_SCRIPT_DEPENDS_${name} "${B_DEPENDS}")
endfunction()
