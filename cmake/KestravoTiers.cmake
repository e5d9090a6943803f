# The tests come in tiers, one ctest label each (`ctest -L unit`). A tier is
# built where what it needs is found; otherwise it is left out with one
# line that names the tier, what is missing and the tier's Debian packages
# (cmake/debian-packages.txt). With KESTRAVO_REQUIRE_ALL_TIERS that line is
# an error instead, so that a run meant to test everything cannot quietly
# test less.

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian-packages.txt kestravo_package_lines REGEX "^[a-z0-9]+:")

# kestravo_tier_packages(<tier> <variable>): the tier's Debian packages, as
# one line of text.
function(kestravo_tier_packages tier variable)
  set(packages "")
  foreach(line IN LISTS kestravo_package_lines)
    if(line MATCHES "^${tier}:(.*)$")
      string(STRIP "${CMAKE_MATCH_1}" packages)
    endif()
  endforeach()
  set(${variable} "${packages}" PARENT_SCOPE)
endfunction()

# kestravo_tier(<tier> [FIND <CMake package>...] [MODULES <pkg-config module>...]
#               [PROGRAMS <name>[|<other name>...]...] [FILES <path or pattern>...]
#               [TARGETS <target>...] [WHEN <variable> <what it stands for>...]):
# looks for what the tier needs and turns it on (KESTRAVO_TIER_<tier> ON)
# when everything is there. A program may go by any of the names joined
# with '|' ("mandoc|groff" is either); a file may be a pattern, which must
# match one at least; WHEN takes pairs, a variable of the build that must
# be true and the words that name it when it is not. Otherwise the tier is
# off, and CMake says so in one line naming what is missing, or stops there
# under KESTRAVO_REQUIRE_ALL_TIERS.
function(kestravo_tier tier)
  cmake_parse_arguments(PARSE_ARGV 1 need "" "" "FIND;MODULES;PROGRAMS;FILES;TARGETS;WHEN")
  set(missing)
  foreach(package IN LISTS need_FIND)
    find_package(${package} QUIET)
    if(NOT ${package}_FOUND)
      list(APPEND missing ${package})
    endif()
  endforeach()
  if(need_MODULES)
    find_package(PkgConfig QUIET)
  endif()
  foreach(module IN LISTS need_MODULES)
    string(MAKE_C_IDENTIFIER "KESTRAVO_MODULE_${module}" found)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(${found} QUIET ${module})
    endif()
    if(NOT ${found}_FOUND)
      list(APPEND missing "${module} (through pkg-config)")
    endif()
  endforeach()
  foreach(names IN LISTS need_PROGRAMS)
    string(REPLACE "|" ";" names "${names}")
    list(GET names 0 program)
    string(MAKE_C_IDENTIFIER "KESTRAVO_PROGRAM_${program}" found)
    string(TOUPPER "${found}" found)
    find_program(${found} NAMES ${names})
    mark_as_advanced(${found})
    if(NOT ${found})
      list(JOIN names " or " names)
      list(APPEND missing "${names}")
    endif()
  endforeach()
  foreach(pattern IN LISTS need_FILES)
    file(GLOB matches "${pattern}")
    if(NOT matches)
      list(APPEND missing "${pattern}")
    endif()
  endforeach()
  foreach(target IN LISTS need_TARGETS)
    if(NOT TARGET ${target})
      list(APPEND missing "${target}")
    endif()
  endforeach()
  set(when ${need_WHEN})
  while(when)
    list(POP_FRONT when variable what)
    if(NOT ${variable})
      list(APPEND missing "${what}")
    endif()
  endwhile()

  if(NOT missing)
    set(KESTRAVO_TIER_${tier} ON PARENT_SCOPE)
    set_property(GLOBAL APPEND PROPERTY KESTRAVO_TIERS_ON ${tier})
    return()
  endif()
  set(KESTRAVO_TIER_${tier} OFF PARENT_SCOPE)
  list(JOIN missing ", " missing)
  kestravo_tier_packages(${tier} packages)
  set(line "Test tier ${tier} left out, missing: ${missing} (Debian: ${packages})")
  if(KESTRAVO_REQUIRE_ALL_TIERS)
    message(FATAL_ERROR "${line}; every tier is required (KESTRAVO_REQUIRE_ALL_TIERS)")
  endif()
  message(STATUS "${line}")
endfunction()

# kestravo_gtest(<name> LABEL <tier> SOURCES <file>... [LIBRARIES <library>...]
#                [DEPENDS <target>...] [TIMEOUT <seconds>]): a GoogleTest
# program with the shared main, each of its tests a ctest test of its own
# (so that `ctest -j` runs them side by side) under the tier's label. The
# timeout is only a guard against a hang; DEPENDS names what it runs, so
# that a test never runs a stale one.
function(kestravo_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 test "" "LABEL;TIMEOUT" "SOURCES;LIBRARIES;DEPENDS")
  add_executable(${name} ${test_SOURCES})
  target_link_libraries(${name} PRIVATE ${test_LIBRARIES} GTest::gtest_main)
  if(test_DEPENDS)
    add_dependencies(${name} ${test_DEPENDS})
  endif()
  set(properties LABELS ${test_LABEL})
  if(test_TIMEOUT)
    list(APPEND properties TIMEOUT ${test_TIMEOUT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES ${properties})
endfunction()
