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

# kestravo_tier_needs_program(<list> <program> [<other name>...]): adds the
# program to the list unless it is found on the PATH, under its name or one
# of the others.
function(kestravo_tier_needs_program list program)
  string(MAKE_C_IDENTIFIER "KESTRAVO_PROGRAM_${program}" found)
  string(TOUPPER "${found}" found)
  find_program(${found} NAMES ${program} ${ARGN})
  mark_as_advanced(${found})
  if(NOT ${found})
    list(APPEND ${list} ${program})
    set(${list} ${${list}} PARENT_SCOPE)
  endif()
endfunction()

# kestravo_tier(<tier> [<what is missing>...]): with nothing missing the
# tier is on (KESTRAVO_TIER_<tier> is ON); otherwise it is off, and CMake
# says so in one line, or stops there under KESTRAVO_REQUIRE_ALL_TIERS.
function(kestravo_tier tier)
  if(NOT ARGN)
    set(KESTRAVO_TIER_${tier} ON PARENT_SCOPE)
    set_property(GLOBAL APPEND PROPERTY KESTRAVO_TIERS_ON ${tier})
    return()
  endif()
  set(KESTRAVO_TIER_${tier} OFF PARENT_SCOPE)
  list(JOIN ARGN ", " missing)
  kestravo_tier_packages(${tier} packages)
  set(line "Test tier ${tier} left out, missing: ${missing} (Debian: ${packages})")
  if(KESTRAVO_REQUIRE_ALL_TIERS)
    message(FATAL_ERROR "${line}; every tier is required (KESTRAVO_REQUIRE_ALL_TIERS)")
  endif()
  message(STATUS "${line}")
endfunction()
