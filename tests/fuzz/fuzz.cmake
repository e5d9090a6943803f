# kestravo_fuzz_harness(<name> <sources>... [LIBRARIES <libraries>...]), as
# harnesses.cmake uses it. In the harnesses' own build (clang/, where
# KESTRAVO_FUZZ_BUILD is set) it makes the program fuzz_<name>; in the main
# build it adds the test that runs it, in the tier's label.
#
# A run is bounded and repeatable enough to be a test: a fixed seed and a
# fixed number of runs, cut by a few seconds of time on a busy machine
# (nothing is judged by how many it got through). The committed seeds are
# read from corpus/<name>/ and never written; what the run finds new goes
# into a corpus folder of its own in the build.
set(KESTRAVO_FUZZ_RUNS 300000)
set(KESTRAVO_FUZZ_SECONDS 5)

function(kestravo_fuzz_harness name)
  cmake_parse_arguments(PARSE_ARGV 1 harness "" "" "LIBRARIES")
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  if(KESTRAVO_FUZZ_BUILD)
    list(TRANSFORM harness_UNPARSED_ARGUMENTS PREPEND ${here}/../../)
    add_executable(fuzz_${name} ${here}/${name}.cpp ${harness_UNPARSED_ARGUMENTS})
    target_link_libraries(fuzz_${name} PRIVATE kestravo_fuzzing ${harness_LIBRARIES})
    return()
  endif()
  # Each run starts from the seeds alone, in a corpus folder emptied first.
  set(found ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
  add_test(NAME fuzz.${name}
           COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && shift && exec \"$@\"" fuzz ${found}
                   ${KESTRAVO_FUZZ_DIR}/fuzz_${name} -seed=1 -runs=${KESTRAVO_FUZZ_RUNS}
                   -max_total_time=${KESTRAVO_FUZZ_SECONDS} -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
                   ${found} ${here}/corpus/${name})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()
