# The program's own procedures and the console: the freestanding code that
# runs on whichever PC it is linked with. Read by the main build (the Linux
# program, KESTRAVO.COM) and by the page's build for the browser, each with
# its own compiler; the paths are absolute, so each uses them as they are.
set(KESTRAVO_CORE_SOURCES)
foreach(kestravo_source
    console/console.cpp
    palette/cycle.cpp
    run/run.cpp
    screen/advert.cpp
    screen/keyed.cpp)
  get_filename_component(kestravo_source ${CMAKE_CURRENT_LIST_DIR}/../${kestravo_source} ABSOLUTE)
  list(APPEND KESTRAVO_CORE_SOURCES ${kestravo_source})
endforeach()
