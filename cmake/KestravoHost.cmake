# A host is the PC the program runs on, chosen at link time: a library of
# the procedures of pc/pc.h, kestravo_host_<name>.
#
# kestravo_host(<name> SOURCES <file>... [LINK <library>...] [VIRTUAL_VGA]
#               [PROGRAM <executable>])
#
# SOURCES define the host's own services (its start, its waits, the break,
# the pause, the file attribute, the exit) over what LINK brings. A host
# that keeps a virtual VGA (VIRTUAL_VGA) links it and the services written
# over it once (pc/vga/services.h), and its sources define their hooks; it
# is listed in the global property KESTRAVO_VGA_HOSTS, and the contract
# test is run against each host listed there (tests/contract/). PROGRAM
# makes the program (run/main.cpp and the core) linked with the host.
function(kestravo_host name)
  cmake_parse_arguments(PARSE_ARGV 1 host "VIRTUAL_VGA" "PROGRAM" "SOURCES;LINK")
  add_library(kestravo_host_${name} STATIC ${host_SOURCES})
  target_include_directories(kestravo_host_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(kestravo_host_${name} PUBLIC ${host_LINK})
  if(host_VIRTUAL_VGA)
    target_link_libraries(kestravo_host_${name} PUBLIC kestravo_vga kestravo_vga_services)
    set_property(GLOBAL APPEND PROPERTY KESTRAVO_VGA_HOSTS ${name})
  endif()
  if(host_PROGRAM)
    add_executable(${host_PROGRAM} ${PROJECT_SOURCE_DIR}/run/main.cpp)
    target_link_libraries(${host_PROGRAM} PRIVATE kestravo_core kestravo_host_${name})
    # At the top of the build folder, where build.sh and the README run it.
    set_target_properties(${host_PROGRAM} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  endif()
endfunction()
