# The part of pc/dos/start.s that runs before the CPU is known is held to
# the 8086 by the assembler: each instruction below, which an 8086 cannot
# run, is put into that part and must be refused, and put after the
# decision, where a 386 runs on, it must be taken.
#
#   cmake -DCOMPILER=<assembler driver> -DSTART=<start.s> -DWORK=<dir> -P start_8086.cmake
set(newer_instructions
  "push $1"              # 186: push of an immediate
  "pusha"                # 186
  "shl $2, %ax"          # 186: a shift by a count other than 1
  "imul $3, %ax, %ax"    # 186
  "enter $4, $0"         # 186
  "smsw %ax"             # 286
  "movzx %sp, %sp"       # 386: the compiler's very first instruction
  "mov %esp, %ebp"       # 386: a 32-bit register
  "mov %ax, %fs"         # 386: FS, which the program's far accesses use
)

file(READ ${START} source)
file(MAKE_DIRECTORY ${WORK})

# Assembles the start with one line added after the label given; sets
# <result> to the assembler's status and <output> to what it said.
function(assemble name after line result output)
  string(FIND "${source}" "\n${after}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${START} has no line \"${after}\"")
  endif()
  string(REPLACE "\n${after}\n" "\n${after}\n    ${line}\n" changed "${source}")
  set(file ${WORK}/${name}.s)
  file(WRITE ${file} "${changed}")
  execute_process(COMMAND ${COMPILER} -m16 -c ${file} -o ${WORK}/${name}.o
                  RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_VARIABLE said_too)
  set(${result} ${status} PARENT_SCOPE)
  string(STRIP "${said}${said_too}" said)
  set(${output} "${said}" PARENT_SCOPE)
endfunction()

assemble(as_is "_start:" "" status said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "start.s itself does not assemble:\n${said}")
endif()

set(failures 0)
set(case 0)
foreach(line IN LISTS newer_instructions)
  math(EXPR case "${case} + 1")
  assemble(before_${case} "_start:" "${line}" refused said)
  assemble(after_${case} "kestravo_386:" "${line}" taken said_after)
  if(refused EQUAL 0)
    message(SEND_ERROR "\"${line}\" before the CPU decision was taken")
    math(EXPR failures "${failures} + 1")
  elseif(NOT taken EQUAL 0)
    message(SEND_ERROR "\"${line}\" after the CPU decision was refused too, so the case proves nothing:\n${said_after}")
    math(EXPR failures "${failures} + 1")
  else()
    string(REGEX REPLACE ".*Error: " "" said "${said}")
    message(STATUS "refused before the decision: ${line}  (${said})")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of the instructions were not held back")
endif()
