# cmake -DCHECK=<CheckComSize.cmake> -DWORK=<folder> -P com_size_guard.cmake
#
# The build keeps every .COM file to its size limit through CheckComSize.cmake,
# which the build runs after each link: the limit itself is the build's, and
# is written nowhere else. What is tried here is the guard: a file one byte
# over a limit fails the build step and is removed (so that the next build
# links it again instead of taking it as done); a file at the limit is kept.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(limit 100)
string(REPEAT "x" ${limit} at_limit)

set(over "${WORK}/OVER.COM")
file(WRITE "${over}" "${at_limit}x")
execute_process(COMMAND ${CMAKE_COMMAND} -DFILE=${over} -DLIMIT=${limit} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(result EQUAL 0)
  message(FATAL_ERROR "a file of ${limit} + 1 bytes passed the limit of ${limit}")
endif()
if(EXISTS "${over}")
  message(FATAL_ERROR "a file over the limit was left for the next build to take as done")
endif()
if(NOT errors MATCHES "OVER.COM is 101 bytes, over the limit of 100")
  message(FATAL_ERROR "the build says of a file over the limit: ${errors}")
endif()

set(fits "${WORK}/FITS.COM")
file(WRITE "${fits}" "${at_limit}")
execute_process(COMMAND ${CMAKE_COMMAND} -DFILE=${fits} -DLIMIT=${limit} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT EXISTS "${fits}")
  message(FATAL_ERROR "a file at the limit was refused: ${errors}")
endif()
message(STATUS "the guard refuses 101 bytes over a limit of 100, and keeps 100")
