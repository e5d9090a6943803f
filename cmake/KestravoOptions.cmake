# Every setting of the build, in one place: `cmake -D NAME=VALUE` changes
# one, and `cmake -N -LH BUILD` lists them with their help.

# How the code is built.
option(KESTRAVO_WERROR "Treat warnings as errors" OFF)
option(KESTRAVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# What is built beside the program. Each part is built where what it needs
# is found; CMake says in one line why a part is left out.
option(KESTRAVO_DOS "Build KESTRAVO.COM for DOS where the compiler can" ON)
set(KESTRAVO_COM_SIZE_LIMIT 8192 CACHE STRING "Largest size of KESTRAVO.COM in bytes")
option(KESTRAVO_PAGE "Build the web page (kestravo.html) where emscripten is found" ON)
option(KESTRAVO_TESTS "Build the tests" ${PROJECT_IS_TOP_LEVEL})
option(KESTRAVO_BENCH "Build the benchmarks" ${PROJECT_IS_TOP_LEVEL})
# A tier of tests whose tools are missing is left out, saying why; with this
# on, as ./build.sh test has it, that is an error instead, and so is a test
# that skips itself when the suite runs.
option(KESTRAVO_REQUIRE_ALL_TIERS "Fail the configure when a tier of tests cannot be built" OFF)

# The 8 x 16 VGA font in CP437 order that Debian's console-data package
# installs: kestravo-export draws with it unless told otherwise, the web
# page has it built in, and the tests draw their pictures with it.
set(KESTRAVO_FONT /usr/share/consolefonts/default8x16.psf.gz CACHE FILEPATH
    "The 8 x 16 PSF font that pictures are drawn with by default")
# The font's copyright and licence, shipped beside the page.
set(KESTRAVO_PAGE_FONT_COPYRIGHT /usr/share/doc/console-data/copyright CACHE FILEPATH
    "The copyright note of the page's font")
set(KESTRAVO_PAGE_FONT_LICENSE /usr/share/common-licenses/GPL-2 CACHE FILEPATH "The licence of the page's font")
