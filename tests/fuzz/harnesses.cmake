# The fuzz tier's harnesses, one line each (see CMakeLists.txt beside this):
#   kestravo_fuzz_harness(<name> <product sources, from the source root>...
#                         [LIBRARIES <libraries>...])
# builds <name>.cpp here, with libFuzzer and the sanitizers, over those
# sources, and runs it as the ctest fuzz.<name> from the seeds in
# corpus/<name>/.
kestravo_fuzz_harness(psf pc/raster/font.cpp LIBRARIES ZLIB::ZLIB)
kestravo_fuzz_harness(gzip pc/raster/font.cpp LIBRARIES ZLIB::ZLIB)
kestravo_fuzz_harness(export_options export/options.cpp)
kestravo_fuzz_harness(tokenizer pc/terminal/tokenizer.cpp pc/terminal/sorting.cpp pc/terminal/terminals.cpp)
kestravo_fuzz_harness(profile pc/terminal/tokenizer.cpp pc/terminal/sorting.cpp pc/terminal/terminals.cpp)
