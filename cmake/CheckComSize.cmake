# cmake -DFILE=<.COM> -DLIMIT=<bytes> -P CheckComSize.cmake
# A file over the limit is removed, so that the next build tries again.
file(SIZE "${FILE}" size)
get_filename_component(name "${FILE}" NAME)
if(size GREATER LIMIT)
  file(REMOVE "${FILE}")
  message(FATAL_ERROR "${name} is ${size} bytes, over the limit of ${LIMIT}")
endif()
message(STATUS "${name}: ${size} of ${LIMIT} bytes")
