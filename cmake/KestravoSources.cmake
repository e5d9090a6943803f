# The program's own procedures and the console, relative to the source tree:
# the freestanding code that runs on whichever PC it is linked with. Read by
# the main build and by the page's build for the browser.
set(KESTRAVO_CORE_SOURCE_FILES
  console/console.cpp
  palette/cycle.cpp
  run/run.cpp
  screen/advert.cpp
  screen/keyed.cpp
)
